// Row and column operations: insertion and deletion limits, band moves around rows 255..257,
// the used columns, formats and sizes of moved rows, formulas and the recalculation list after
// each operation, clearing, swapping, copying formats, sizes and their sums; and a randomised run
// of insertions and deletions against a model of every cell and every formula reference.
#include "core/rowcol.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "core/mapping.h"
#include "core/settings.h"
#include "formula/recalc.h"
#include "formula/tests/formula_fixture.h"

namespace {

class RowColTest : public FormulaTableTest {
 protected:
  // Row and column operations as the commands run them: the store, then the references.
  int InsertRowsAndAdjust(int row, int count) {
    const int result = InsertRows(S16(row), S16(count));
    if (result != 0) AdjustFormulaRefs(row, 1, count);
    return result;
  }
  int DeleteRowsAndAdjust(int first, int last) {
    const int result = DeleteRows(S16(first), S16(last));
    if (result != 0) AdjustFormulaRefs(first, 1, -(last - first + 1));
    return result;
  }
  int InsertColumnsAndAdjust(int column, int count) {
    const int result = InsertColumns(S16(column), S16(count));
    if (result != 0) AdjustFormulaRefs(column, 0, count);
    return result;
  }
  void DeleteColumnsAndAdjust(int first, int last) {
    DeleteColumns(S16(first), S16(last));
    AdjustFormulaRefs(first, 0, -(last - first + 1));
  }
  // The band heap that holds the cell's record.
  bool InBandHeap(int column, int row) {
    CellRecord* cell = FindCell(S16(column), S16(row), false);
    return cell != nullptr && IsHeapBlock(table->cellHeaps[(row - 1) / ROWS_PER_BAND], cell) != 0;
  }
};

TEST_F(RowColTest, InsertionLimits) {
  PutNumber(1, 16384, 1);
  EXPECT_EQ(InsertRows(5, 1), 0);
  EXPECT_EQ(CellText(1, 16384), "1");
  SetCellValue(1, 16384, VALUE_EMPTY, nullptr);
  DeleteRowCells(FindRow(16383, false), 0, 255);
  PutNumber(1, 100, 7);
  EXPECT_EQ(InsertRows(16384, 1), 1);
  EXPECT_EQ(CellText(1, 100), "7");
  EXPECT_EQ(InsertRows(16385, 1), 0);
  EXPECT_EQ(InsertColumns(256, 1), 0);  // even in a table whose cells end at column A
  EXPECT_EQ(InsertColumns(255, 1), 1);
  PutNumber(255, 1, 2);  // last used column key 254: one more column fits
  EXPECT_EQ(InsertColumns(1, 1), 1);
  EXPECT_EQ(CellText(256, 1), "2");
  EXPECT_EQ(InsertColumns(1, 1), 0);
  EXPECT_EQ(InsertColumns(1, 0), 0);
  EXPECT_EQ(StoreProblem(), "");
}

TEST_F(RowColTest, InsertingRowsMovesCellsAcrossTheBand) {
  for (int row = 250; row <= 260; ++row) {
    PutNumber(2, row, row);
    ASSERT_EQ(SetCellNumberFormat(3, S16(row), static_cast<BYTE>(row % 7 + 1)), 1);
  }
  ASSERT_NE(SetRowHeight(254, 500), 0);
  PutFormula(4, 255, "B255+SUM(B250:B260)");
  ASSERT_EQ(InsertRowsAndAdjust(250, 3), 1);
  for (int row = 250; row <= 252; ++row) EXPECT_EQ(FindRow(S16(row - 1), false), nullptr);
  for (int row = 250; row <= 260; ++row) {
    EXPECT_EQ(CellText(2, row + 3), std::to_string(row)) << row;
    EXPECT_EQ(GetCellNumberFormat(3, S16(row + 3)), row % 7 + 1) << row;
    EXPECT_TRUE(InBandHeap(2, row + 3)) << row;
    EXPECT_TRUE(InBandHeap(3, row + 3)) << row;
  }
  EXPECT_EQ(FindRow(256, false)->height, 500);  // row 254 is now row 257
  EXPECT_EQ(CellText(4, 258), "=B258+SUM(B253:B263)");
  EXPECT_EQ(ListText(), "4:258");
  EXPECT_EQ(StoreProblem(), "");
  // And back: deleting rows 250..252 restores every cell to its band.
  ASSERT_EQ(DeleteRowsAndAdjust(250, 252), 1);
  for (int row = 250; row <= 260; ++row) {
    EXPECT_EQ(CellText(2, row), std::to_string(row));
    EXPECT_TRUE(InBandHeap(2, row)) << row;
  }
  EXPECT_EQ(CellText(4, 255), "=B255+SUM(B250:B260)");
  EXPECT_EQ(StoreProblem(), "");
}

// Shifts of every size, across many bands: each cell keeps its value and lies in the band heap of
// its new row, and no two bands share a heap (a shared heap would hide a misplaced cell).
TEST_F(RowColTest, LargeShiftsKeepEveryCellInItsOwnBandsHeap) {
  struct Case {
    int line;
    int count;
    bool insert;
  };
  const Case cases[] = {{1, 1, true},      {300, 129, true},   {700, 256, true},  {40, 1000, true},
                        {2000, 3000, true}, {5000, 1000, false}, {129, 300, false}, {1, 256, false},
                        {200, 127, false}, {600, 2600, false}};
  for (const Case& c : cases) {
    if (&c != cases) {  // a fresh table for each case
      TearDown();
      SetUp();
    }
    std::map<int, int> rows;  // row -> value in columns A and C
    for (int row = 1; row <= 9000; row += 7) {
      PutNumber(1, row, row);
      PutNumber(3, row, -row);
      rows[row] = row;
    }
    if (c.insert) {
      ASSERT_EQ(InsertRows(S16(c.line), S16(c.count)), 1) << c.line;
    } else {
      ASSERT_EQ(DeleteRows(S16(c.line), S16(c.line + c.count - 1)), 1) << c.line;
    }
    std::map<int, int> expected;
    for (const auto& [row, value] : rows) {
      if (row < c.line) {
        expected[row] = value;
      } else if (c.insert) {
        expected[row + c.count] = value;
      } else if (row >= c.line + c.count) {
        expected[row - c.count] = value;
      }
    }
    ASSERT_EQ(StoreProblem(), "") << c.line;
    int cells = 0;
    for (RowRecord* row = FirstRowInRange(1, MAX_ROWS); row != nullptr; row = NextRowInRange(row)) {
      for (CellRecord* cell = FirstCellInRow(1, MAX_COLUMNS, row); cell != nullptr; cell = NextCellInRow(cell)) ++cells;
    }
    EXPECT_EQ(cells, 2 * static_cast<int>(expected.size())) << c.line;
    for (const auto& [row, value] : expected) {
      ASSERT_EQ(CellText(1, row), std::to_string(value)) << c.line << " row " << row;
      ASSERT_EQ(CellText(3, row), std::to_string(-value)) << c.line << " row " << row;
      ASSERT_TRUE(InBandHeap(1, row) && InBandHeap(3, row)) << c.line << " row " << row;
    }
    std::set<WORD> heaps;
    for (int band = 0; band < BAND_HEAP_COUNT; ++band) {
      if (table->cellHeaps[band] != 0) {
        EXPECT_TRUE(heaps.insert(table->cellHeaps[band]).second) << c.line << " band " << band;
      }
    }
  }
}

TEST_F(RowColTest, DeletingRowsAndColumns) {
  for (int row = 1; row <= 8; ++row) PutNumber(1, row, row);
  PutFormula(2, 1, "A6+SUM(A1:A8)");
  PutFormula(2, 4, "A1");  // in a deleted row: leaves the list
  ASSERT_EQ(DeleteRowsAndAdjust(3, 5), 1);
  EXPECT_EQ(CellText(1, 3), "6");
  EXPECT_EQ(CellText(1, 5), "8");
  EXPECT_EQ(CellText(1, 6), "");
  EXPECT_EQ(CellText(2, 1), "=A3+SUM(A1:A5)");
  EXPECT_EQ(ListText(), "2:1");
  EXPECT_EQ(DeleteRows(7, 9), 0);  // below the last used row
  // Columns 3..5 (keys 2..4) of a table whose last used column is key 7.
  for (int column = 1; column <= 8; ++column) PutNumber(column, 10, column);
  PutFormula(1, 11, "H10+G10+SUM(B10:D10)");
  DeleteColumnsAndAdjust(3, 5);
  EXPECT_EQ(table->lastUsedColumn, 4);
  EXPECT_EQ(CellText(3, 10), "6");
  EXPECT_EQ(CellText(5, 10), "8");
  EXPECT_EQ(CellText(6, 10), "");
  EXPECT_EQ(CellText(1, 11), "=E10+D10+SUM(B10:B10)");
  EXPECT_EQ(StoreProblem(), "");
  // Column records and their formats go with the columns.
  ASSERT_EQ(SetColumnWidth(4, 2000), 1);
  DeleteColumnsAndAdjust(4, 4);
  EXPECT_EQ(FindColumn(3, false), nullptr);
  EXPECT_EQ(CellText(4, 10), "8");
  EXPECT_EQ(StoreProblem(), "");
}

// A formula cell freed by a row or column operation leaves the recalculation list at once, so
// that a formula stored there again has one node and is adjusted once by the next insertion.
TEST_F(RowColTest, AFreedFormulaCellLeavesTheListSoTheNextFormulaIsAdjustedOnce) {
  struct Case {
    const char* name;
    void (*free)();
  };
  const Case cases[] = {
      {"DeleteCells", [] { DeleteCells(2, 1, 2, 1); }},
      {"DeleteRowCells (clearing one cell)", [] { DeleteRowCells(FindRow(0, false), 1, 1); }},
      {"ResetRows with cells", [] { ResetRows(1, 1, 1); }},
      {"ResetColumns with cells", [] { ResetColumns(2, 2, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DestroyCellStore();
    ASSERT_EQ(CreateCellStore(), 1);
    PutFormula(2, 1, "A5");
    c.free();
    EXPECT_EQ(CellText(2, 1), "");
    EXPECT_EQ(ListText(), "");
    PutFormula(2, 1, "A5");
    ASSERT_EQ(InsertRowsAndAdjust(3, 1), 1);
    EXPECT_EQ(CellText(2, 1), "=A6");
    EXPECT_EQ(ListText(), "2:1");
  }
  // A cell that two nodes name is adjusted once, and keeps no mark of it.
  DestroyCellStore();
  ASSERT_EQ(CreateCellStore(), 1);
  PutFormula(2, 1, "A5");
  const BYTE flags = GetValueBlock(2, 1)[1];
  AddToRecalcList(GetValueBlock(2, 1) + 1, 2, 1);
  ASSERT_EQ(InsertRowsAndAdjust(3, 1), 1);
  EXPECT_EQ(CellText(2, 1), "=A6");
  EXPECT_EQ(GetValueBlock(2, 1)[1], flags);
  // A deleted row's formula, then a formula stored where the row below moved up.
  DestroyCellStore();
  ASSERT_EQ(CreateCellStore(), 1);
  PutFormula(2, 2, "A9");
  PutNumber(2, 3, 1);
  ASSERT_EQ(DeleteRows(2, 2), 1);  // the store alone: the list must not wait for the adjustment
  EXPECT_EQ(ListText(), "");
  AdjustFormulaRefs(2, 1, -1);
  PutFormula(2, 2, "A9");
  ASSERT_EQ(InsertRowsAndAdjust(1, 2), 1);
  EXPECT_EQ(CellText(2, 4), "=A11");
  EXPECT_EQ(ListText(), "2:4");
}

TEST_F(RowColTest, InsertingColumnsShiftsCellsAndColumnRecords) {
  PutNumber(2, 1, 1);
  PutNumber(3, 300, 2);
  ASSERT_EQ(SetColumnWidth(3, 1500), 1);
  PutFormula(1, 1, "B1+C300+SUM(B1:C300)");
  ASSERT_EQ(InsertColumnsAndAdjust(3, 2), 1);
  EXPECT_EQ(CellText(2, 1), "1");
  EXPECT_EQ(CellText(5, 300), "2");
  EXPECT_EQ(FindColumn(4, false)->width, 1500);
  EXPECT_EQ(table->lastUsedColumn, 4);
  EXPECT_EQ(CellText(1, 1), "=B1+E300+SUM(B1:E300)");
  EXPECT_EQ(StoreProblem(), "");
}

TEST_F(RowColTest, SizesAndSums) {
  EXPECT_EQ(SumRowHeightsTwips(1, 16384), 16384 * 320);
  EXPECT_EQ(SetRowHeight(7, DEFAULT_ROW_HEIGHT), 1);
  EXPECT_EQ(FindRow(6, false), nullptr);
  ASSERT_EQ(SetRowHeight(4, 0), 1);  // a hidden row is a success
  EXPECT_EQ(FindRow(3, false)->displayHeight, 0);
  // The result is the display height of the stored height.
  EXPECT_EQ(SetRowHeight(5, 600), RoundHeightToPixels(600));
  EXPECT_EQ(FindRow(4, false)->displayHeight, RoundHeightToPixels(600));
  EXPECT_GT(RoundHeightToPixels(600), 1);
  EXPECT_EQ(SumRowHeightsTwips(1, 5), 3 * 320 + 0 + 600);
  EXPECT_EQ(SumRowHeightsTwips(5, 3), -0);
  EXPECT_EQ(SumRowHeightsTwips(6, 3), -(0 + 600));
  EXPECT_EQ(SumRowHeightsTwips(4, 3), 0);
  EXPECT_EQ(SumRowHeights(1, 3), 3 * 21);
  ASSERT_EQ(SetColumnWidth(2, DEFAULT_COLUMN_WIDTH), 1);
  EXPECT_NE(FindColumn(1, false), nullptr);  // made even for the default
  ASSERT_EQ(SetColumnWidth(3, 2000), 1);
  EXPECT_EQ(SumColumnWidthsTwips(1, 4), 3 * 1160 + 2000);
  EXPECT_EQ(SumColumnWidths(1, 2), 77 + FindColumn(1, false)->displayWidth);
}

TEST_F(RowColTest, ClearingValuesCreatesNothing) {
  PutNumber(1, 3, 1);
  PutText(2, 5, "x");
  ASSERT_EQ(SetCellNumberFormat(2, 5, 3), 1);
  ASSERT_EQ(ClearRows(1, 16384, 0), 1);
  EXPECT_EQ(CellText(1, 3), "");
  EXPECT_EQ(CellText(2, 5), "");
  EXPECT_NE(FindCell(2, 5, false), nullptr);  // the cell keeps its format
  EXPECT_EQ(GetCellNumberFormat(2, 5), 3);
  int rows = 0;
  for (RowRecord* row = FirstRowInRange(1, 16384); row != nullptr; row = NextRowInRange(row)) ++rows;
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(ClearRows(0, 3, 0), 0);
  EXPECT_EQ(StoreProblem(), "");
}

TEST_F(RowColTest, ClearingByOptions) {
  ClearCutOptions& options = engineSettings.clearCutOptions;
  options = {};
  options.remove[CC_FORMULAS] = 1;
  std::uint8_t record[MAX_FORMULA_RECORD];
  ASSERT_EQ(CompileFormulaCode("A1*2", record, MAX_FORMULA_RECORD), CE_NONE);
  WriteCodeDouble(record + record[1], 12.5);
  ASSERT_EQ(SetCellValue(2, 2, VALUE_FORMULA, record), 1);
  PutNumber(3, 2, 4);
  PutText(4, 2, "t");
  const CellRange range{1, 1, 10, 10};
  ASSERT_EQ(ClearRange(&range, 1), 1);
  EXPECT_EQ(CellText(2, 2), "12.5");  // the formula became its result
  EXPECT_EQ(CellText(3, 2), "4");
  EXPECT_EQ(CellText(4, 2), "t");
  options.remove[CC_VALUES] = 1;
  options.remove[CC_TEXT] = 1;
  ClearRangeCells(&range, 1);
  EXPECT_EQ(CellText(2, 2), "");
  EXPECT_EQ(CellText(3, 2), "");
  EXPECT_EQ(CellText(4, 2), "");
  options = {};
  EXPECT_EQ(StoreProblem(), "");
}

// Formulas on, values off: a formula becomes its cached result, a text as a text and any other
// result (an error too) as the number cached with it.
TEST_F(RowColTest, ClearingFormulasKeepsTheirResultsByKind) {
  ClearCutOptions& options = engineSettings.clearCutOptions;
  options = {};
  options.remove[CC_FORMULAS] = 1;
  PutNumber(1, 1, 0);
  PutText(1, 2, "name");
  PutFormula(2, 1, "1/A1");  // the division error
  PutFormula(2, 2, "A2");    // a text result
  PutFormula(2, 3, "A1+2.5");
  table->autoRecalc = 1;
  ASSERT_EQ(RecalcTable(), 1);
  ASSERT_EQ(GetFormulaErrorCode(2, 1), FE_DIV_ZERO);
  const CellRange column{2, 1, 2, 3};
  ASSERT_EQ(ClearRange(&column, 1), 1);
  EXPECT_EQ(GetValueKind(2, 1), VALUE_NUMBER);
  EXPECT_EQ(CellText(2, 1), "0");
  EXPECT_EQ(GetValueKind(2, 2), VALUE_TEXT);
  EXPECT_EQ(CellText(2, 2), "name");
  EXPECT_EQ(CellText(2, 3), "2.5");
  EXPECT_EQ(ListText(), "");
  options = {};
  EXPECT_EQ(StoreProblem(), "");
}

TEST_F(RowColTest, SwappingAndCopyingFormats) {
  SwapCells(1, 1, 2, 2, false);
  EXPECT_EQ(FindCell(1, 1, false), nullptr);
  EXPECT_EQ(FindCell(2, 2, false), nullptr);
  std::string longText(300, 'x');
  PutText(1, 1, longText.c_str());
  ASSERT_EQ(SwapCells(1, 1, 2, 2, false), 1);
  EXPECT_EQ(CellText(1, 1), "");
  EXPECT_EQ(CellText(2, 2), longText);
  PutFormula(3, 3, "B2+1");
  ASSERT_EQ(SetCellNumberFormat(3, 3, 4), 1);
  const BYTE plain = GetCellNumberFormat(5, 5);
  ASSERT_EQ(SwapCells(3, 3, 5, 5, true), 1);
  EXPECT_EQ(CellText(5, 5), "=B2+1");
  EXPECT_EQ(GetCellNumberFormat(5, 5), 4);
  EXPECT_EQ(GetCellNumberFormat(3, 3), plain);
  // A row with a format and no cells copies only the row format.
  ASSERT_EQ(SetRowAttribute(8, 5, 0, 0, FC_NUMBER_FORMAT), 1);
  CopyRowFormats(8, 9);
  ASSERT_NE(FindRow(8, false), nullptr);
  EXPECT_EQ(FindRow(8, false)->formatId, FindRow(7, false)->formatId);
  EXPECT_EQ(FindRow(8, false)->cells, nullptr);
  ASSERT_EQ(SetCellNumberFormat(6, 12, 2), 1);
  CopyColumnFormats(6, 7);
  EXPECT_EQ(GetCellNumberFormat(7, 12), 2);
  EXPECT_EQ(StoreProblem(), "");
}

// ---- randomised run against a model ---------------------------------------------------------------

struct Span {  // one dimension of a reference: a single number or a range low..high; 0 = deleted
  int low = 0, high = 0;
};
struct ModelFormula {
  Span row, column;            // the single reference
  Span rangeRows, rangeColumns;  // the range
};

// Adjusts a span for an insertion (count > 0) or a deletion at line, as sets of lines.
void AdjustSpan(Span* span, int line, int count, int limit, bool single) {
  if (span->low == 0) return;
  if (count > 0) {
    if (span->low >= line) span->low += count;
    if (span->high >= line) span->high += count;
    if (span->low > limit) {
      *span = {};
    } else if (span->high > limit) {
      if (single) *span = {};
      else span->high = limit;
    }
    return;
  }
  const int c = -count;
  auto after = [&](int v) { return v >= line + c ? v - c : v; };
  int low = span->low, high = span->high;
  if (low >= line && low < line + c) low = line;  // the first line left inside
  else low = after(low);
  if (high >= line && high < line + c) high = line - 1;
  else high = after(high);
  if (low > high) *span = {};
  else *span = {low, high};
}

std::string Letters(int column) {
  char text[4];
  FormatColumnLetters(column, text);
  return text;
}
std::string Render(const ModelFormula& f) {
  std::string single = f.row.low == 0 || f.column.low == 0
                           ? "?????"
                           : Letters(f.column.low) + std::to_string(f.row.low);
  std::string range = f.rangeRows.low == 0 || f.rangeColumns.low == 0
                          ? "?????:?????"
                          : Letters(f.rangeColumns.low) + std::to_string(f.rangeRows.low) + ":" +
                                Letters(f.rangeColumns.high) + std::to_string(f.rangeRows.high);
  return "=" + single + "+SUM(" + range + ")";
}

TEST_F(RowColTest, RandomInsertionsAndDeletionsMatchAModel) {
  std::mt19937 random(20261222);
  std::map<std::pair<int, int>, double> numbers;           // (column, row)
  std::map<std::pair<int, int>, ModelFormula> formulas;
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int i = 0; i < 400; ++i) {
    const int column = pick(1, 12), row = pick(1, 700);
    if (numbers.count({column, row}) != 0 || formulas.count({column, row}) != 0) continue;
    if (pick(0, 3) == 0) {
      ModelFormula f;
      f.row = {pick(1, 700), 0};
      f.row.high = f.row.low;
      f.column = {pick(1, 12), 0};
      f.column.high = f.column.low;
      const int r1 = pick(1, 700), r2 = pick(1, 700), c1 = pick(1, 12), c2 = pick(1, 12);
      f.rangeRows = {std::min(r1, r2), std::max(r1, r2)};
      f.rangeColumns = {std::min(c1, c2), std::max(c1, c2)};
      formulas[{column, row}] = f;
      PutFormula(column, row, Render(f).c_str() + 1);
    } else {
      numbers[{column, row}] = i;
      PutNumber(column, row, i);
    }
  }
  auto moveKeys = [&](auto& cells, bool rows, int line, int count, int limit) {
    std::remove_reference_t<decltype(cells)> moved;
    for (auto& [position, value] : cells) {
      Span span{rows ? position.second : position.first, 0};
      span.high = span.low;
      AdjustSpan(&span, line, count, limit, true);
      if (span.low == 0) continue;
      moved[rows ? std::make_pair(position.first, span.low) : std::make_pair(span.low, position.second)] = value;
    }
    cells = std::move(moved);
  };
  for (int step = 0; step < 300; ++step) {
    const bool rows = pick(0, 1) == 0;
    const bool insert = pick(0, 1) == 0;
    const int limit = rows ? MAX_ROWS : MAX_COLUMNS;
    const int line = rows ? pick(1, 720) : pick(1, 14);
    const int count = rows ? pick(1, 40) : pick(1, 3);
    int applied = 0;
    if (rows && insert) applied = InsertRowsAndAdjust(line, count) != 0 ? count : 0;
    if (rows && !insert) applied = DeleteRowsAndAdjust(line, line + count - 1) != 0 ? -count : 0;
    if (!rows && insert) applied = InsertColumnsAndAdjust(line, count) != 0 ? count : 0;
    if (!rows && !insert) {
      DeleteColumnsAndAdjust(line, line + count - 1);
      applied = -count;
    }
    if (applied == 0) continue;
    moveKeys(numbers, rows, line, applied, limit);
    moveKeys(formulas, rows, line, applied, limit);
    for (auto& [position, f] : formulas) {
      AdjustSpan(rows ? &f.row : &f.column, line, applied, limit, true);
      if (f.rangeRows.low != 0 && f.rangeColumns.low != 0)
        AdjustSpan(rows ? &f.rangeRows : &f.rangeColumns, line, applied, limit, false);
    }
    ASSERT_EQ(StoreProblem(), "") << step;
    std::set<std::pair<int, int>> seen;
    for (RowRecord* row = FirstRowInRange(1, MAX_ROWS); row != nullptr; row = NextRowInRange(row)) {
      for (CellRecord* cell = FirstCellInRow(1, MAX_COLUMNS, row); cell != nullptr; cell = NextCellInRow(cell)) {
        const std::pair<int, int> position{ColumnKeyOf(cell) + 1, RowKeyOf(row) + 1};
        seen.insert(position);
        ASSERT_TRUE(IsHeapBlock(table->cellHeaps[RowKeyOf(row) / ROWS_PER_BAND], cell) != 0) << step;
      }
    }
    ASSERT_EQ(seen.size(), numbers.size() + formulas.size()) << step;
    for (const auto& [position, value] : numbers) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "%.17g", value);
      ASSERT_EQ(CellText(position.first, position.second), expected) << step;
    }
    std::multiset<std::string> listed;
    for (auto* n = static_cast<const RecalcNodeLayout*>(table->recalcList); n != nullptr; n = n->next)
      listed.insert(std::to_string(n->column) + ":" + std::to_string(n->row));
    std::multiset<std::string> expectedList;
    for (const auto& [position, f] : formulas) {
      ASSERT_EQ(CellText(position.first, position.second), Render(f)) << step;
      expectedList.insert(std::to_string(position.first) + ":" + std::to_string(position.second));
    }
    ASSERT_EQ(listed, expectedList) << step;
  }
}

}  // namespace

namespace {

// The direct index of the cells through operations that renumber or free whole rows: a row
// operation that cannot get the index's page changes nothing, resets and deletions leave no slot
// behind, and a cell moved to another band is found at its new place.
TEST_F(RowColTest, TheDirectIndexFollowsRowOperationsAndRefusesWhatItCannotHold) {
  PutNumber(3, 1, 31);
  PutNumber(200, 2, 2002);
  ASSERT_EQ(StoreProblem(), "");
  // Rows 1 and 2 move to rows 301 and 302: the index needs the page of their new band.
  SetHeapFailureCountdown(1);
  EXPECT_EQ(InsertRows(1, 300), 0);
  SetHeapFailureCountdown(0);
  EXPECT_EQ(CellText(3, 1), "31");
  EXPECT_EQ(CellText(200, 2), "2002");
  ASSERT_EQ(StoreProblem(), "");
  ASSERT_EQ(InsertRows(1, 300), 1);
  EXPECT_EQ(FindCell(3, 1, false), nullptr);
  EXPECT_EQ(CellText(3, 301), "31");
  EXPECT_EQ(CellText(200, 302), "2002");
  EXPECT_TRUE(InBandHeap(200, 302));
  ASSERT_EQ(StoreProblem(), "");
  // Columns moving right need room in every row's slots.
  ASSERT_EQ(InsertColumns(1, 50), 1);
  EXPECT_EQ(CellText(53, 301), "31");
  EXPECT_EQ(CellText(250, 302), "2002");
  ASSERT_EQ(StoreProblem(), "");
  DeleteColumns(1, 50);
  EXPECT_EQ(CellText(3, 301), "31");
  ASSERT_EQ(StoreProblem(), "");
  ResetRows(301, 301, 1);
  EXPECT_EQ(FindCell(3, 301, false), nullptr);
  ASSERT_EQ(StoreProblem(), "");
  DeleteCells(1, 1, 256, 16384);
  EXPECT_EQ(FindCell(200, 302, false), nullptr);
  ASSERT_EQ(StoreProblem(), "");
  PutNumber(4, 302, 4);  // the row's slots come again with its first cell
  EXPECT_EQ(CellText(4, 302), "4");
  ASSERT_EQ(DeleteRows(1, 302), 1);
  EXPECT_EQ(FindCell(4, 302, false), nullptr);
  ASSERT_EQ(StoreProblem(), "");
}

}  // namespace
