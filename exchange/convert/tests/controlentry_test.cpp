// The converter callback: command numbers, the bounds of cells and ranges, the cell walk, typed
// entries, values of formula cells, the format blocks and the used range.
#include <cstring>
#include <string>

#include "core/fonts.h"
#include "core/rowcol.h"
#include "exchange/convert/tests/convert_fixture.h"
#include "formula/compiler.h"
#include "formula/recalc.h"

namespace {

using ControlEntry = ConvertTest;

// Calls the converter callback as a converter would, through the fixture's Ctrl, and checks both
// the status and what became of the table. Cells come in through PutNumber, PutText or the
// callback itself. SetTransferRange sets the area for the cell walk and the used range, so it has
// to come before them. This first test passes a valid cell and number with command numbers outside
// the table of commands, so the refusal can come only from the command, and the 7 has to survive.
TEST_F(ControlEntry, CommandsOutsideTheTableOfCommandsAreBad) {
  PutNumber(1, 1, 7);
  double number = 1;
  for (WORD command : {0, 24, 0xFFFF}) EXPECT_EQ(Ctrl(command, 1, 1, &number), CTRL_BAD_COMMAND) << command;
  EXPECT_EQ(GetCellValueView(1, 1).number, 7);
}

TEST_F(ControlEntry, CoordinatesOutsideTheTableFail) {
  double number = 2;
  struct Case {
    WORD command, first, second;
  };
  // 257 and 16385 test the upper limits from outside. 0xFFFF and 0x8000 are -1 and -32768 as
  // signed 16-bit numbers, which an upper limit alone would let pass. The row height command takes
  // its row first, the column width command its column.
  const Case cases[] = {{CTRL_PUT_NUMBER, 0, 1},     {CTRL_PUT_NUMBER, 257, 1},   {CTRL_PUT_NUMBER, 1, 0},
                        {CTRL_PUT_NUMBER, 1, 16385}, {CTRL_PUT_TEXT, 0xFFFF, 2},  {CTRL_PUT_TYPED, 3, 0x8000},
                        {CTRL_GET_VALUE, 0, 0},      {CTRL_SET_ROW_HEIGHT, 0, 300}, {CTRL_SET_COLUMN_WIDTH, 300, 300},
                        {CTRL_GET_CELL_TEXT, 257, 1}};
  for (const Case& c : cases) {
    // Each command gets data of the kind it works with, so that a failure comes from the
    // coordinates and not from the pointer.
    void* data = c.command == CTRL_PUT_TEXT || c.command == CTRL_PUT_TYPED ? static_cast<void*>(const_cast<char*>("5"))
                                                                              : static_cast<void*>(&number);
    char text[256];
    if (c.command == CTRL_GET_CELL_TEXT) data = text;
    EXPECT_EQ(Ctrl(c.command, c.first, c.second, data), CTRL_FAILED) << c.command << " " << c.first << " " << c.second;
  }
  EXPECT_EQ(GetLastUsedRow(), 1);
  EXPECT_EQ(GetValueKind(1, 1), VALUE_EMPTY);
  // The range of CTRL_SET_RANGE must lie inside the table and be ordered.
  const ConverterRange ranges[] = {{0, 1, 2, 2}, {1, 1, 257, 2}, {1, 1, 2, 16385}, {3, 1, 2, 2}, {1, 5, 2, 4}};
  // Each range breaks one rule: left 0, right 257, bottom 16385, left 3 beyond right 2, top 5
  // beyond bottom 4.
  for (const ConverterRange& r : ranges) {
    ConverterRangeRecord record{SEL_CELLS, r};
    EXPECT_EQ(Ctrl(CTRL_SET_RANGE, 1, 1, &record), CTRL_FAILED) << r.left << "," << r.top << "," << r.right;
  }
  ConverterRangeRecord good{SEL_CELLS, {2, 3, 4, 5}};
  // The two words are the cursor here, column 3 and row 4, which lies inside columns 2 to 4 and
  // rows 3 to 5.
  EXPECT_EQ(Ctrl(CTRL_SET_RANGE, 3, 4, &good), CTRL_OK);
  EXPECT_EQ(Table()->selection, (CellRange{2, 3, 4, 5}));
  EXPECT_EQ(Table()->cursorColumn, 3);
  EXPECT_EQ(Table()->cursorRow, 4);
}

TEST_F(ControlEntry, TheWalkEndsAndStaysEnded) {
  const CellRange range = {1, 1, 5, 5};
  SetTransferRange(SEL_CELLS, &range);
  ConverterCellInfo info{};
  // Nothing is filled yet, so the walk ends at its first step; CTRL_FIRST_CELL below starts a new
  // walk once the cells are in.
  EXPECT_EQ(Ctrl(CTRL_FIRST_CELL, 0, 0, &info), CTRL_NO_MORE_CELLS);
  PutNumber(2, 2, 1);
  PutText(4, 2, "b");
  PutNumber(1, 4, 3);
  PutNumber(6, 4, 9);  // outside the range
  std::vector<std::pair<int, int>> seen;
  for (WORD status = Ctrl(CTRL_FIRST_CELL, 0, 0, &info); status == CTRL_OK;
       status = Ctrl(CTRL_NEXT_CELL, 0, 0, &info)) {
    seen.emplace_back(info.column, info.row);
  }
  // The order is by row, then by column, so (4,2) comes before (1,4). The cell in column 6 lies
  // outside the range and is passed over.
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 2}, {4, 2}, {1, 4}}));
  EXPECT_EQ(Ctrl(CTRL_NEXT_CELL, 0, 0, &info), CTRL_NO_MORE_CELLS);
  EXPECT_EQ(Ctrl(CTRL_NEXT_CELL, 0, 0, &info), CTRL_NO_MORE_CELLS);
}

TEST_F(ControlEntry, TheWalkKeepsAPositionNotACell) {
  const CellRange range = {1, 1, 5, 5};
  SetTransferRange(SEL_CELLS, &range);
  PutNumber(1, 1, 1);
  PutNumber(3, 1, 2);
  PutNumber(2, 2, 3);
  ConverterCellInfo info{};
  ASSERT_EQ(Ctrl(CTRL_FIRST_CELL, 0, 0, &info), CTRL_OK);
  EXPECT_EQ(info.kind, CELL_KIND_NUMBER);
  double number = 0;
  std::memcpy(&number, info.value, sizeof number);
  EXPECT_EQ(number, 1);
  // The cell handed out goes (its record is freed); the walk goes on after its position.
  DeleteRowCells(FindRow(0, false), 0, 0);
  // DeleteRowCells and FindRow count from 0, FindCell from 1: this is the same cell.
  ASSERT_EQ(FindCell(1, 1, false), nullptr);
  PutNumber(2, 1, 5);  // a new cell after the position
  // The walk stands at (1,1), so the new (2,1) comes next, then (3,1), then (2,2). A walk that
  // held on to the cell would follow a freed record, and one that had noted its successor in
  // advance would miss (2,1).
  ASSERT_EQ(Ctrl(CTRL_NEXT_CELL, 0, 0, &info), CTRL_OK);
  EXPECT_EQ(info.column, 2);
  EXPECT_EQ(info.row, 1);
  ASSERT_EQ(Ctrl(CTRL_NEXT_CELL, 0, 0, &info, WALK_POSITION_ONLY), CTRL_OK);
  EXPECT_EQ(info.column, 3);
  ASSERT_EQ(Ctrl(CTRL_NEXT_CELL, 0, 0, &info, WALK_DISPLAY_TEXT), CTRL_OK);
  EXPECT_EQ(info.row, 2);
  EXPECT_STREQ(info.displayText, "3");
}

TEST_F(ControlEntry, TypedAndPlainEntries) {
  PutNumber(1, 1, 4);
  EXPECT_EQ(Ctrl(CTRL_PUT_TEXT, 1, 1, const_cast<char*>("")), CTRL_OK);
  EXPECT_EQ(GetValueKind(1, 1), VALUE_EMPTY);
  struct Case {
    const char* typed;
    BYTE kind;
    double number;
    int formatted;  // -1: whatever the typing implies
  };
  // The percent and comma entries have to bring a number format with them: "50%" is stored as 0.5
  // and "1,234" as 1234. "=A1+1" is answered with CTRL_OK too, yet the view shows nothing stored.
  const Case cases[] = {{"12.5", VALUE_NUMBER, 12.5, -1}, {"50%", VALUE_NUMBER, 0.5, 1},
                        {"abc", VALUE_TEXT, 0, 0},       {"1,234", VALUE_NUMBER, 1234, 1},
                        {"=A1+1", VALUE_EMPTY, 0, 0}};
  // A row of its own for each case keeps a format set by one entry from reaching the next.
  std::int16_t row = 2;
  for (const Case& c : cases) {
    EXPECT_EQ(Ctrl(CTRL_PUT_TYPED, 2, static_cast<WORD>(row), const_cast<char*>(c.typed)), CTRL_OK) << c.typed;
    const CellValueView value = GetCellValueView(2, row);
    EXPECT_EQ(value.stored, c.kind) << c.typed;
    if (c.kind == VALUE_NUMBER) {
      EXPECT_EQ(value.number, c.number) << c.typed;
    }
    if (c.kind == VALUE_TEXT) {
      EXPECT_STREQ(value.text, c.typed);
    }
    if (c.formatted >= 0) {
      EXPECT_EQ(GetCellNumberFormat(2, row) != FMT_GENERAL, c.formatted == 1) << c.typed;
    }
    ++row;
  }
}

TEST_F(ControlEntry, AFormulaGivesItsCachedResult) {
  std::uint8_t record[MAX_FORMULA_RECORD];
  // Stored as typed entries compute them once.
  ASSERT_EQ(CompileFormula("2*3", record), 0);
  ASSERT_EQ(StoreFormulaEntry(1, 1, record), 1);
  ASSERT_EQ(CompileFormula("\"ab\"", record), 0);
  ASSERT_EQ(StoreFormulaEntry(1, 2, record), 1);
  ConverterValue value{};
  ASSERT_EQ(Ctrl(CTRL_GET_VALUE, 1, 1, &value), CTRL_OK);
  // The value command answers with the kind of the result, a number for 2*3 and a text for the
  // quoted ab, while the walk below reports a formula.
  EXPECT_EQ(value.kind, CELL_KIND_NUMBER);
  double number = 0;
  std::memcpy(&number, value.value, sizeof number);
  EXPECT_EQ(number, 6);
  ASSERT_EQ(Ctrl(CTRL_GET_VALUE, 1, 2, &value), CTRL_OK);
  EXPECT_EQ(value.kind, CELL_KIND_TEXT);
  EXPECT_STREQ(static_cast<const char*>(value.value), "ab");
  // The walk tells the formula apart.
  SetTransferRange(SEL_TABLE, nullptr);
  ConverterCellInfo info{};
  ASSERT_EQ(Ctrl(CTRL_FIRST_CELL, 0, 0, &info), CTRL_OK);
  EXPECT_EQ(info.kind, CELL_KIND_FORMULA);
  // The callback stores a record as it is, with its cached result.
  ASSERT_EQ(CompileFormula("7", record), 0);
  ASSERT_EQ(Ctrl(CTRL_PUT_FORMULA, 3, 3, record), CTRL_OK);
  EXPECT_EQ(GetValueKind(3, 3), VALUE_FORMULA);
  // A record that fails the check is not stored.
  std::uint8_t bad[16] = {0, 250};
  EXPECT_EQ(Ctrl(CTRL_PUT_FORMULA, 2, 2, bad), CTRL_FAILED);
  EXPECT_EQ(GetValueKind(2, 2), VALUE_EMPTY);
}

TEST_F(ControlEntry, CellTextStopsAt255Characters) {
  const std::string longText(400, 'x');
  PutText(1, 1, longText.c_str());
  char buffer[CTRL_CELL_TEXT_SIZE + 8];
  // The '#' filling shows how far the callback writes: 255 characters, the NUL at position 255,
  // and position 256 untouched.
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_EQ(Ctrl(CTRL_GET_CELL_TEXT, 1, 1, buffer), CTRL_OK);
  EXPECT_EQ(std::strlen(buffer), 255u);
  EXPECT_EQ(buffer[256], '#');
  EXPECT_EQ(Ctrl(CTRL_GET_CELL_TEXT, 1, 1, nullptr), CTRL_OK);
}

TEST_F(ControlEntry, FormatBlocks) {
  PutText(2, 3, "plain");
  SetColumnWidth(1, 1000);
  SetColumnWidth(2, 1500);
  const CellRange range = {1, 1, 4, 4};
  SetTransferRange(SEL_CELLS, &range);
  BYTE block[FORMAT_BLOCK_SIZE];
  // Filling with 0xAA tells a field that was written as 0 from one that was never written.
  std::memset(block, 0xAA, sizeof block);
  ASSERT_EQ(Ctrl(CTRL_GET_CELL_FORMAT, 2, 3, block), CTRL_OK);
  EXPECT_EQ(block[FB_NUMBER_FORMAT], FMT_GENERAL);
  EXPECT_EQ(GetAbiWord(block + FB_PATTERN), FB_NO_SHADING);
  EXPECT_EQ(GetAbiWord(block + FB_COLUMN_WIDTH), 1500);
  // The offset is the width of what lies to the left of the cell: column 1 with its 1000.
  EXPECT_EQ(GetAbiDword(block + FB_OFFSET), 1000u);
  EXPECT_EQ(block[FB_FONT_SIZE], 10);
  EXPECT_EQ(block[39], 0);
  BYTE runs[RUNS_BLOCK_SIZE];
  ASSERT_EQ(Ctrl(CTRL_GET_CELL_RUNS, 2, 3, runs), CTRL_OK);
  EXPECT_EQ(GetAbiWord(runs + RB_RUNS + RE_LENGTH), RUN_TO_END);
  EXPECT_EQ(GetAbiWord(runs + RB_COUNTER), 0);
  EXPECT_EQ(GetAbiWord(runs + RB_PATTERN), FB_NO_SHADING);
  EXPECT_EQ(GetAbiWord(runs + RB_COLUMN_WIDTH), 1500);
  BYTE ex[FORMAT_EX_BLOCK_SIZE];
  ASSERT_EQ(Ctrl(CTRL_GET_CELL_FORMAT_EX, 2, 3, ex), CTRL_OK);
  EXPECT_EQ(GetAbiWord(ex + FX_COUNT), 1);
  EXPECT_EQ(GetAbiWord(ex + FX_RUNS + RE_LENGTH), RUN_TO_END);
  EXPECT_EQ(GetAbiDword(ex + FX_OFFSET), 1000u);
  EXPECT_EQ(Ctrl(CTRL_GET_CELL_FORMAT, 2, 3, nullptr), CTRL_OK);
}

TEST_F(ControlEntry, AttributesAreChecked) {
  BorderBlock borders{};
  borders.borderFlags = BORDER_LEFT | BORDER_SHADED;
  borders.sides[0].lineStyle = 1;
  borders.shading.pattern = 3;
  ConverterAttribute attribute{CTRL_ATTR_BORDERS, &borders};
  ASSERT_EQ(Ctrl(CTRL_SET_ATTRIBUTE, 1, 1, &attribute), CTRL_OK);
  BYTE block[FORMAT_BLOCK_SIZE];
  ASSERT_EQ(Ctrl(CTRL_GET_CELL_FORMAT, 1, 1, block), CTRL_OK);
  EXPECT_EQ(GetAbiWord(block + FB_PATTERN), 3);
  EXPECT_EQ(block[FB_SIDE_STYLES], 1);
  borders.shading.pattern = 15;
  EXPECT_EQ(Ctrl(CTRL_SET_ATTRIBUTE, 1, 2, &attribute), CTRL_FAILED);
  // The pattern goes back to the accepted 3, so that line style 8 alone can cause the next
  // refusal.
  borders.shading.pattern = 3;
  borders.sides[2].lineStyle = 8;
  EXPECT_EQ(Ctrl(CTRL_SET_ATTRIBUTE, 1, 2, &attribute), CTRL_FAILED);
  ConverterFaceRecord face{};
  face.faceName = "Courier New";
  face.pitchAndFamily = 0x31;
  ConverterAttribute faceAttribute{CTRL_ATTR_FACE, &face};
  ASSERT_EQ(Ctrl(CTRL_SET_ATTRIBUTE, 1, 1, &faceAttribute), CTRL_OK);
  // The call writes the index back into the record; the font table read below must have the face
  // at that index.
  EXPECT_GE(face.faceIndex, 1);
  ConverterFontTable fonts{};
  ASSERT_EQ(Ctrl(CTRL_GET_FONT_TABLE, 0, 0, &fonts), CTRL_OK);
  EXPECT_EQ(fonts.count, Table()->faceCount);
  EXPECT_STREQ(static_cast<const FontFaceEntry*>(fonts.faces)[face.faceIndex].faceName, "Courier New");
}

TEST_F(ControlEntry, UsedRangeShrinksUntilItsColumnsFit) {
  // Four columns of 10000 twips: 40000 in all; three of them stay below 32000.
  for (std::int16_t c = 1; c <= 4; ++c) SetColumnWidth(c, 10000);
  const CellRange range = {1, 1, 4, 10};
  SetTransferRange(SEL_CELLS, &range);
  ConverterRangeRecord record{};
  WORD columns = 0;
  // The column count comes back through the last argument, which carries a pointer as a number.
  ASSERT_EQ(Ctrl(CTRL_GET_USED_RANGE, 0, 0, &record, reinterpret_cast<std::uintptr_t>(&columns)), CTRL_OK);
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(record.range.right, 3);
  EXPECT_EQ(converterState.transferRange.right, 3);
  // Later walks use the shrunk range.
  PutNumber(4, 1, 1);
  ConverterCellInfo info{};
  // Column 4 was in the range as first set; the shrunk one ends at 3, so the cell is not found.
  EXPECT_EQ(Ctrl(CTRL_FIRST_CELL, 0, 0, &info), CTRL_NO_MORE_CELLS);
  // Narrower columns: those whose widths stay below 32000 display units remain.
  for (std::int16_t c = 1; c <= 4; ++c) SetColumnWidth(c, 12000);
  // The call above shrank the stored range, so it is set anew. The two comparisons then pin the
  // widest fit: the columns kept stay below 32000, and one more would reach it.
  SetTransferRange(SEL_CELLS, &range);
  ASSERT_EQ(Ctrl(CTRL_GET_USED_RANGE, 0, 0, &record, reinterpret_cast<std::uintptr_t>(&columns)), CTRL_OK);
  EXPECT_LT(SumColumnWidths(1, record.range.right), 32000);
  EXPECT_GE(SumColumnWidths(1, static_cast<std::int16_t>(record.range.right + 1)), 32000);
  EXPECT_EQ(columns, record.range.right);
}

TEST_F(ControlEntry, SizesGridAndView) {
  EXPECT_EQ(Ctrl(CTRL_SET_ROW_HEIGHT, 5, 600, nullptr), CTRL_OK);
  EXPECT_EQ(SumRowHeightsTwips(5, 5), 600);
  EXPECT_EQ(Ctrl(CTRL_SET_COLUMN_WIDTH, 3, 2000, nullptr), CTRL_OK);
  EXPECT_EQ(SumColumnWidthsTwips(3, 3), 2000);
  EXPECT_EQ(Ctrl(CTRL_SET_GRID_LINES, 0, 0, nullptr), CTRL_OK);
  EXPECT_EQ(Table()->gridLines, 0);
  PutNumber(3, 7, 1);
  EXPECT_EQ(Ctrl(CTRL_SELECT_USED, 0, 0, nullptr), CTRL_OK);
  BYTE view[VIEW_RECORD_SIZE];
  ASSERT_EQ(Ctrl(CTRL_GET_VIEW, 0, 0, view), CTRL_OK);
  EXPECT_EQ(GetAbiWord(view + VR_KIND), SEL_CELLS);
  // The selection is four words, left, top, right and bottom; offsets 4 and 6 give column 3 and
  // row 7 of the one filled cell.
  EXPECT_EQ(GetAbiWord(view + VR_SELECTION + 4), 3);
  EXPECT_EQ(GetAbiWord(view + VR_SELECTION + 6), 7);
  EXPECT_EQ(view[VR_GRID], 0);
  EXPECT_EQ(GetAbiWord(view + VR_CURSOR_COLUMN), 1);
}

}  // namespace
