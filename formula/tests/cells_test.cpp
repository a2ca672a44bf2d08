// Cell store: creating records, storing and reading values, texts resized in place or moved,
// formats inherited from rows and columns, walks over ranges, failures that leave the store as it
// was, and a randomised run across band boundaries checked against a model.
#include "core/cells.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/cellformat.h"
#include "core/messages.h"
#include "core/subheap.h"
#include "core/table.h"
#include "formula/keywords.h"
#include "formula/opcodes.h"
#include "numfmt/formattable.h"
#include "formula/tests/formula_fixture.h"
#include "module/testreset.h"
#include "platform/kernel/memory.h"
#include "platform/suite/suite.h"

namespace {

// A formula record without code: flags, valueOffset 4, OP_END, the result tag and the result.
std::vector<BYTE> NumberFormula(double result, BYTE tag = 0) {
  // The buffer is 12 bytes: four head bytes and the eight bytes of a double. Byte 2 is not written
  // below because the zero fill already supplies the end byte.
  std::vector<BYTE> record(12, 0);
  record[0] = FORMULA_HAS_REFS;
  record[1] = 4;
  record[3] = tag;
  std::memcpy(record.data() + 4, &result, 8);
  return record;
}

std::vector<BYTE> TextFormula(const std::string& text, BYTE tag = FORMULA_RESULT_TEXT) {
  // The text area is the length plus a NUL, rounded up to a multiple of 8. For the 11 characters
  // of "result text" that is (11 + 8) / 8 * 8 = 16, so the record has 20 bytes. Eight characters
  // also give 16, not 8, so at least one zero byte always follows the text.
  std::vector<BYTE> record(4 + (text.size() + 8) / 8 * 8, 0);
  record[1] = 4;
  record[3] = tag;
  std::memcpy(record.data() + 4, text.data(), text.size());
  return record;
}

std::string Text(std::int16_t column, std::int16_t row) {
  // Texts read through this helper must fit in 300 bytes with their NUL; the longest one used here
  // has 60 characters.
  char buffer[300];
  GetCellText(column, row, buffer, sizeof buffer);
  return buffer;
}

// Turns the null that stands for a consistent store into "", since a std::string must not be built
// from a null pointer. Comparing with "" then prints the reported problem when a check fails.
std::string Problem() {
  const char* problem = CheckCellStore();
  return problem != nullptr ? problem : "";
}

// Cell positions are 16-bit; the tests keep them as int in tables and loops and narrow them here,
// which also avoids narrowing errors in braces.
std::int16_t S16(int v) { return static_cast<std::int16_t>(v); }

// Gives each test a fresh module state, a default heap and a current table with an empty cell
// store. Cell functions take one-based columns and rows, while FindRow, FindColumn, DeleteRowCells
// and the key functions are zero-based, so row 7 is FindRow(6).
class CellStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleForTests();
    SetQuietMode(1);
    ASSERT_EQ(CreateDefaultHeap(), 1);
    // Taken after the default heap exists and before the table does, so TableBlocks leaves the
    // default heap out and counts what was allocated since.
    baseline = GetGlobalBlockCount();
    ASSERT_NO_FATAL_FAILURE(StartCurrentTable(table, 315, 1155));
  }
  void TearDown() override {
    DestroyCellStore();
    // The store goes before the record that holds its heap handles and indexes.
    FreeTableRecord(table);
    ResetSubHeapState();
    // A failed ASSERT leaves a test at once, possibly with the countdown still armed; clearing it
    // here keeps the next test from inheriting the failure.
    SetGlobalFailureCountdown(0);
  }

  // The number of holders of a format. Cells, rows and columns each hold one reference for the id
  // they store.
  std::int32_t RefCount(CellFormatId id) const { return PoolRefCount(table, id); }

  // The global blocks of the table's heaps.
  int TableBlocks() const { return GetGlobalBlockCount() - baseline; }

  TableRecord* table = nullptr;
  int baseline = 0;
};

TEST_F(CellStoreTest, NewStoreIsEmptyWithItsHeapsAndBitmaps) {
  EXPECT_EQ(Problem(), "");
  EXPECT_NE(table->recordHeap, 0);
  EXPECT_NE(table->formatHeap, 0);
  EXPECT_NE(table->recalcListHeap, 0);
  EXPECT_NE(table->valueHeap, 0);
  EXPECT_NE(table->cellIndexHeap, 0);
  // Band heaps are made on demand: a new store has none, and the first cell of a band brings its
  // heap.
  for (int band = 0; band < BAND_HEAP_COUNT; ++band) EXPECT_EQ(table->cellHeaps[band], 0) << band;
  EXPECT_EQ(GetSubHeap(table->valueHeap)->id, 1);
  EXPECT_EQ(GetSubHeap(table->recordHeap)->id, 0);
  for (const BYTE* bitmap : {table->manualColumnBreaks, table->autoColumnBreaks}) {
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(IsHeapBlock(table->recordHeap, bitmap));
    // The low bit of sizeAndUse is not part of the size and is masked off. The expected size is
    // the request plus a 4-byte header, rounded up to 8: a request of 32 bytes would give (32 + 4
    // + 7) / 8 * 8 = 40. The const_cast only satisfies the parameter type.
    EXPECT_EQ(GetHeapBlock(const_cast<BYTE*>(bitmap))->sizeAndUse & ~1u, (COLUMN_BREAK_BYTES + 4u + 7u) / 8u * 8u);
  }
  EXPECT_EQ(GetHeapBlock(table->manualRowBreaks)->sizeAndUse & ~1u, (ROW_BREAK_BYTES + 4u + 7u) / 8u * 8u);
  EXPECT_EQ(table->rowIndex->bucketCount, ROW_BUCKETS);
  EXPECT_EQ(table->columnIndex->bucketCount, COLUMN_BUCKETS);
  // The column bound is zero-based and the row bound one-based, so an empty store reports the same
  // bounds as one whose only cell is column 1, row 1. The bounds alone cannot tell whether a cell
  // exists.
  EXPECT_EQ(table->lastUsedColumn, 0);
  EXPECT_EQ(GetLastUsedRow(), 1);
  EXPECT_EQ(FindCell(1, 1, false), nullptr);
}

TEST_F(CellStoreTest, ClearingAMissingCellCreatesNothing) {
  // Clearing what is not there counts as success, and it must not leave a row record behind as a
  // side effect.
  EXPECT_EQ(SetCellValue(3, 7, VALUE_EMPTY, nullptr), 1);
  EXPECT_EQ(FindRow(6, false), nullptr);
  const double value = 2.5;
  ASSERT_EQ(SetCellValue(3, 7, VALUE_NUMBER, &value), 1);
  const RowRecord* row = FindRow(6, false);
  ASSERT_NE(row, nullptr);
  // The record keeps the default height, while displayHeight carries the 315 that SetUp passed to
  // StartCurrentTable.
  EXPECT_EQ(row->height, DEFAULT_ROW_HEIGHT);
  EXPECT_EQ(row->displayHeight, 315);
  EXPECT_EQ(row->formatId, 0);
  EXPECT_EQ(*GetCellNumber(3, 7), 2.5);
  EXPECT_EQ(GetValueKind(3, 7), VALUE_NUMBER);
  EXPECT_EQ(table->lastUsedColumn, 2);
  EXPECT_EQ(GetLastUsedRow(), 7);
  // Clearing keeps the cell and its format.
  EXPECT_EQ(SetCellValue(3, 7, VALUE_EMPTY, nullptr), 1);
  ASSERT_NE(FindCell(3, 7, false), nullptr);
  EXPECT_EQ(GetValueKind(3, 7), VALUE_EMPTY);
  // A cell without a value still gives a readable 0.0, so the pointer can be dereferenced without
  // a kind check.
  EXPECT_EQ(*GetCellNumber(3, 7), 0.0);
  EXPECT_EQ(Problem(), "");
}

TEST_F(CellStoreTest, CellsOutsideTheTableAreRefused) {
  const double value = 1;
  // One step past each upper limit, zero for each coordinate, and a negative column. The limits
  // are 256 columns and 16384 rows, both inclusive.
  struct Case {
    int column, row;
  } cases[] = {{257, 1}, {1, 16385}, {0, 1}, {1, 0}, {-3, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(FindCell(S16(c.column), S16(c.row), true), nullptr) << c.column << "," << c.row;
    EXPECT_EQ(SetCellValue(S16(c.column), S16(c.row), VALUE_NUMBER, &value), 0) << c.column << "," << c.row;
  }
  // The last valid corner must be accepted. The bounds then read 255 and 16384, which shows their
  // different bases again.
  EXPECT_NE(FindCell(256, 16384, true), nullptr);
  EXPECT_EQ(table->lastUsedColumn, 255);
  EXPECT_EQ(GetLastUsedRow(), 16384);
  EXPECT_EQ(Problem(), "");
}

TEST_F(CellStoreTest, UnknownKindFailsAndCreatesNothing) {
  const double value = 1;
  EXPECT_EQ(SetCellValue(2, 2, 4, &value), 0);
  EXPECT_EQ(SetCellValue(2, 2, 255, &value), 0);
  // A refused kind leaves neither a row record nor a wider column bound, although the target cell
  // would have needed both.
  EXPECT_EQ(FindRow(1, false), nullptr);
  EXPECT_EQ(table->lastUsedColumn, 0);
  // A formula record whose value offset leaves no room for the end byte and the tag.
  std::vector<BYTE> broken = NumberFormula(1.0);
  // The smallest offset with room is 4: flags, the offset itself, the end byte and the tag. Offset
  // 3 would put the result on top of the tag. The rest of the record stays valid, so only the
  // offset can cause the refusal.
  for (BYTE offset : {0, 1, 3, 243}) {
    broken[1] = offset;
    EXPECT_EQ(SetCellValue(2, 2, VALUE_FORMULA, broken.data()), 0) << int{offset};
  }
  EXPECT_EQ(FindCell(2, 2, false), nullptr);
  // Over an existing value it leaves the value as it was.
  ASSERT_EQ(SetCellValue(2, 2, VALUE_TEXT, "keep"), 1);
  // The kind must be rejected before the old value is released, or "keep" would be lost on a
  // failed call.
  EXPECT_EQ(SetCellValue(2, 2, 9, &value), 0);
  EXPECT_EQ(Text(2, 2), "keep");
}

TEST_F(CellStoreTest, TextsShrinkInPlaceAndMoveWhenTheyGrow) {
  const std::string thirty(30, 'x');
  ASSERT_EQ(SetCellValue(1, 1, VALUE_TEXT, thirty.c_str()), 1);
  // The address is kept only for comparison. After the text has moved, the block may belong to
  // something else and must not be read through this pointer.
  const BYTE* first = GetValueBlock(1, 1);
  ASSERT_EQ(SetCellValue(1, 1, VALUE_TEXT, std::string(20, 'y').c_str()), 1);
  EXPECT_EQ(GetValueBlock(1, 1), first) << "a shorter text keeps its block";
  EXPECT_EQ(Text(1, 1), std::string(20, 'y'));
  // A neighbour right above the block keeps it from growing in place.
  ASSERT_EQ(SetCellValue(2, 1, VALUE_TEXT, "neighbour"), 1);
  ASSERT_EQ(SetCellValue(1, 1, VALUE_TEXT, std::string(60, 'z').c_str()), 1);
  EXPECT_NE(GetValueBlock(1, 1), first) << "a longer text moves";
  EXPECT_EQ(Text(1, 1), std::string(60, 'z'));
  EXPECT_EQ(Text(2, 1), "neighbour");
  // A number over a number stays in its block.
  const double a = 1.5, b = -7.25;
  // Two numbers need the same space, so the second store can overwrite the first block instead of
  // allocating another.
  ASSERT_EQ(SetCellValue(3, 1, VALUE_NUMBER, &a), 1);
  const BYTE* number = GetValueBlock(3, 1);
  ASSERT_EQ(SetCellValue(3, 1, VALUE_NUMBER, &b), 1);
  EXPECT_EQ(GetValueBlock(3, 1), number);
  EXPECT_EQ(*GetCellNumber(3, 1), -7.25);
  EXPECT_EQ(Problem(), "");
}

TEST_F(CellStoreTest, ValuesReadBackByKind) {
  ASSERT_EQ(SetCellValue(1, 1, VALUE_TEXT, "hello"), 1);
  const double pi = 3.25;
  ASSERT_EQ(SetCellValue(2, 1, VALUE_NUMBER, &pi), 1);
  const std::vector<BYTE> numberFormula = NumberFormula(42.0);
  ASSERT_EQ(SetCellValue(3, 1, VALUE_FORMULA, numberFormula.data()), 1);
  const std::vector<BYTE> textFormula = TextFormula("result text");
  ASSERT_EQ(SetCellValue(4, 1, VALUE_FORMULA, textFormula.data()), 1);
  const std::vector<BYTE> errorFormula = NumberFormula(0.0, FE_DIV_ZERO);
  ASSERT_EQ(SetCellValue(5, 1, VALUE_FORMULA, errorFormula.data()), 1);

  const void* result = nullptr;
  // The return value tells how to read the pointer: 1 means a NUL-terminated text, 0 a double.
  // Reading it without looking at the return value would mix the two types.
  EXPECT_EQ(GetCellResult(1, 1, &result), 1);
  EXPECT_STREQ(static_cast<const char*>(result), "hello");
  EXPECT_EQ(GetCellResult(2, 1, &result), 0);
  EXPECT_EQ(*static_cast<const double*>(result), 3.25);
  EXPECT_EQ(GetCellResult(3, 1, &result), 0);
  EXPECT_EQ(*static_cast<const double*>(result), 42.0);
  EXPECT_EQ(GetCellResult(4, 1, &result), 1);
  EXPECT_STREQ(static_cast<const char*>(result), "result text");
  // A missing cell counts as an empty text, and the result points to "" rather than being null.
  EXPECT_EQ(GetCellResult(9, 9, &result), 1);
  EXPECT_STREQ(static_cast<const char*>(result), "");

  EXPECT_EQ(*GetFormulaNumber(3, 1), 42.0);
  char buffer[40];
  GetFormulaText(4, 1, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "result text");
  // The buffer still holds "result text" from the call before, so this also shows that a numeric
  // result actively empties it.
  GetFormulaText(3, 1, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
  // The answer is the text bit of the tag itself, not 1, so callers should test for nonzero.
  EXPECT_EQ(FormulaHasTextResult(4, 1), FORMULA_RESULT_TEXT);
  EXPECT_EQ(FormulaHasTextResult(3, 1), 0);
  EXPECT_EQ(GetFormulaErrorCode(5, 1), FE_DIV_ZERO);
  EXPECT_EQ(GetFormulaErrorCode(3, 1), 0);
  EXPECT_EQ(GetFormulaErrorCode(8, 8), 7) << "a cell without value";

  // An error result is an error even with the text bit set.
  const std::vector<BYTE> textError = TextFormula("stale", FORMULA_RESULT_TEXT | FE_VALUE);
  ASSERT_EQ(SetCellValue(6, 1, VALUE_FORMULA, textError.data()), 1);
  // The codes seen here are 3 for an error tag with the text bit, 2 for an error tag without it,
  // and 4 for a block that is not a formula.
  EXPECT_EQ(GetFormulaResult(GetValueBlock(6, 1), &result), 3);
  EXPECT_EQ(GetFormulaResult(GetValueBlock(5, 1), &result), 2);
  EXPECT_EQ(GetFormulaResult(GetValueBlock(1, 1), &result), 4);

  // CopyValueData copies the data without the kind byte and adds a NUL.
  BYTE copy[64];
  WORD length = 0;
  EXPECT_EQ(CopyValueData(FindCell(1, 1, false), copy, &length), VALUE_TEXT);
  // The reported length leaves out the added NUL: "hello" gives 5, while six bytes are written.
  // The destination therefore needs one byte more than the data; the 20-byte formula record below
  // fits easily in 64.
  EXPECT_EQ(length, 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(copy), "hello");
  EXPECT_EQ(CopyValueData(FindCell(4, 1, false), copy, &length), VALUE_FORMULA);
  EXPECT_EQ(length, textFormula.size());
  EXPECT_EQ(std::memcmp(copy, textFormula.data(), textFormula.size()), 0);
  // A null cell is allowed and still writes the length and the NUL, so the caller never sees data
  // left by the previous copy.
  EXPECT_EQ(CopyValueData(nullptr, copy, &length), VALUE_EMPTY);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(copy[0], 0);
  EXPECT_EQ(Problem(), "");
}

// The text shown for a cell depends on its kind, and for formulas on the result tag. Numbers pass
// through the number format module, which needs a selected client first.
TEST_F(CellStoreTest, DisplayTextsByKind) {
  ResetNumberFormatState();
  const FontCallbackTable callbacks{};
  const BYTE client = RegisterFormatClient(&callbacks);
  // 255 is the answer when no client could be registered.
  ASSERT_NE(client, 255);
  SelectFormatClient(client);
  const double number = 25;  // whole numbers: no decimal separator of the settings involved
  ASSERT_EQ(SetCellValue(1, 1, VALUE_NUMBER, &number), 1);
  ASSERT_EQ(SetCellValue(2, 1, VALUE_TEXT, "words"), 1);
  const std::vector<BYTE> numberFormula = NumberFormula(-4.0);
  ASSERT_EQ(SetCellValue(3, 1, VALUE_FORMULA, numberFormula.data()), 1);
  const std::vector<BYTE> textFormula = TextFormula("cached");
  ASSERT_EQ(SetCellValue(4, 1, VALUE_FORMULA, textFormula.data()), 1);
  // The tag carries both the text bit and an error. The error wins, so "stale" must not be shown.
  const std::vector<BYTE> errorText = TextFormula("stale", FORMULA_RESULT_TEXT | FE_DIV_ZERO);
  ASSERT_EQ(SetCellValue(5, 1, VALUE_FORMULA, errorText.data()), 1);
  // Error texts count as text, as does the never stored column 6, which gives an empty text.
  struct Case {
    int column;
    std::string text;
    BYTE isText;
  } cases[] = {
      {1, "25", 0},     {2, "words", 1}, {3, "-4", 0}, {4, "cached", 1},
      {5, GetFormulaErrorText(FE_DIV_ZERO), 1}, {6, "", 1},
  };
  for (const Case& c : cases) {
    CellView view;
    GetCellView(S16(c.column), 1, &view);
    // 9 is neither of the two expected answers, so a call that left the flag untouched would fail
    // the check.
    BYTE isText = 9;
    EXPECT_EQ(GetCellDisplayText(&view, &isText, false), c.text) << c.column;
    EXPECT_EQ(isText, c.isText) << c.column;
  }
  // The format state is module-wide; resetting it drops the client registered by this test.
  ResetNumberFormatState();
}

TEST_F(CellStoreTest, CellsTakeTheRowFormatThenTheColumnFormat) {
  CellFormatId rowFormat = 0;
  ASSERT_EQ(ChangeFormat(&rowFormat, FC_NUMBER_FORMAT, 10, 0, 0), 1);
  CellFormatId columnFormat = 0;
  ResetFormatChangeCache();
  ASSERT_EQ(ChangeFormat(&columnFormat, FC_NUMBER_FORMAT, 11, 0, 0), 1);
  ASSERT_NE(rowFormat, columnFormat);
  // The reference obtained from ChangeFormat passes to the row, so no AddRefFormat is needed. The
  // column below takes over its own in the same way.
  FindRow(4, true)->formatId = rowFormat;      // row 5
  FindColumn(2, true)->formatId = columnFormat;  // column C
  // A column record alone moves the bound, even though no cell has been stored yet.
  EXPECT_EQ(table->lastUsedColumn, 2);

  // Not stored: the default with the row's groups, else the column's.
  CellView view;
  // Row 5 and column 3 both have a format here and the row wins with 10. One row further down only
  // the column applies, which gives 11, and column 4 has neither.
  EXPECT_EQ(GetCellView(3, 5, &view), 0);
  EXPECT_EQ(view.format.numberFormat, 10);
  EXPECT_EQ(view.value, nullptr);
  EXPECT_EQ(GetCellNumberFormat(3, 6), 11);
  EXPECT_EQ(GetCellNumberFormat(4, 6), FMT_GENERAL);

  // Created: the row's id in a formatted row, the column's in an unformatted one.
  CellRecord* inRow = FindCell(3, 5, true);
  CellRecord* inColumn = FindCell(3, 6, true);
  CellRecord* plain = FindCell(4, 6, true);
  EXPECT_EQ(inRow->formatId, rowFormat);
  EXPECT_EQ(inColumn->formatId, columnFormat);
  EXPECT_EQ(plain->formatId, 0);
  // The row and its new cell make two holders. The column format likewise has the column and the
  // cell in row 6.
  EXPECT_EQ(RefCount(rowFormat), 2);
  EXPECT_EQ(RefCount(columnFormat), 2);

  // A stored cell shows its own format only: one made before its row got a format stays default.
  CellRecord* early = FindCell(7, 8, true);
  // A second row takes the same id, so it must add its own reference; without it the count would
  // drop too far when the holders are released.
  FindRow(7, false)->formatId = AddRefFormat(rowFormat);
  EXPECT_EQ(early->formatId, 0);
  EXPECT_EQ(GetCellView(7, 8, &view), 1);
  EXPECT_EQ(view.format.numberFormat, FMT_GENERAL);
  // This lookup falls back to the row when the stored cell has id 0, so it disagrees on purpose
  // with the view above, which shows the cell's own default format.
  EXPECT_EQ(GetCellFormatIdInherited(7, 8), rowFormat);
  EXPECT_EQ(GetCellFormatIdInherited(3, 9), columnFormat);

  // GetRowCellView: a stored cell without own format gives the row's format and no value.
  const double one = 1;
  ASSERT_EQ(SetCellValue(7, 8, VALUE_NUMBER, &one), 1);
  // The column argument is zero-based here: 6 is column 7. The number 1 stored there is not
  // reported, because the cell has no format of its own.
  EXPECT_EQ(GetRowCellView(FindRow(7, false), 6, &view), 1);
  EXPECT_EQ(view.value, nullptr);
  EXPECT_EQ(view.format.numberFormat, 10);
  EXPECT_EQ(GetRowCellView(FindRow(5, false), 2, &view), 1);
  EXPECT_EQ(view.format.numberFormat, 11);
  EXPECT_EQ(Problem(), "");

  // Freeing the cells gives their references back.
  EXPECT_EQ(DeleteRowCells(FindRow(4, false), 0, 255), 1) << "the formatted row stays";
  // Before the deletion there were three holders: rows 5 and 8 and the cell in column 3 of row 5.
  // Only the cell's reference is returned.
  EXPECT_EQ(RefCount(rowFormat), 2);  // the two rows
  EXPECT_EQ(FindRow(4, false)->cells, nullptr);
}

TEST_F(CellStoreTest, AttributesChangeTheCellsOwnFormat) {
  EXPECT_EQ(SetCellNumberFormat(2, 3, 12), 1);
  EXPECT_EQ(GetCellNumberFormat(2, 3), 12);
  EXPECT_EQ(SetCellAlignment(2, 3, 0x62), 1);
  EXPECT_EQ(GetCellAlignment(2, 3), 0x62);
  // Each attribute change builds on the cell's current format, so setting the alignment must carry
  // the number format 12 along.
  EXPECT_EQ(GetCellNumberFormat(2, 3), 12);
  BorderBlock borders{};
  borders.borderFlags = BORDER_LEFT | BORDER_TOP;
  borders.sides[0].lineStyle = 2;
  borders.shading.background = 0xFFFFFF;
  EXPECT_EQ(SetCellBorders(2, 3, &borders), 1);
  BorderBlock read{};
  GetCellBorders(2, 3, &read);
  // Only the side bits are compared, since borderFlags may hold other bits as well.
  EXPECT_EQ(read.borderFlags & BORDER_SIDES, BORDER_LEFT | BORDER_TOP);
  EXPECT_EQ(read.sides[0].lineStyle, 2);
  const CellFormatId id = FindCell(2, 3, false)->formatId;
  EXPECT_EQ(SetCellFormatId(5, 5, id), 1);
  EXPECT_EQ(FindCell(5, 5, false)->formatId, id);
  // An attribute without a change kind makes the cell and changes nothing.
  EXPECT_EQ(SetCellAttribute(6, 6, 10, 0, 0, 0), 0);
  ASSERT_NE(FindCell(6, 6, false), nullptr);
  EXPECT_EQ(FindCell(6, 6, false)->formatId, 0);
  // Column 0 is outside the table, so no cell can be made and the call fails.
  EXPECT_EQ(SetCellAttribute(0, 6, 2, 5, 0, 0), 0);
}

TEST_F(CellStoreTest, SpillBitsAndMergeTriState) {
  SetCellSpill(4, 4, 0);
  EXPECT_EQ(FindCell(4, 4, false), nullptr) << "state 0 makes no cell";
  SetCellSpill(4, 4, 6);
  EXPECT_EQ(FindCell(4, 4, false)->flags, 6);
  // The new state replaces the old one instead of being added: 6 followed by 2 gives 2.
  SetCellSpill(4, 4, 2);
  EXPECT_EQ(FindCell(4, 4, false)->flags, 2);
  // State 0 clears the bits of an existing cell but does not remove the cell.
  SetCellSpill(4, 4, 0);
  EXPECT_EQ(FindCell(4, 4, false)->flags, 0);
  EXPECT_EQ(MergeTriState(2, 0x04, 0x11), 0x11);
  // State 1 sets the mask bits, 0x11 | 0x04 = 0x15. State 0 clears them, 0x11 & ~0x01 = 0x10, and
  // the unlisted state 7 acts like 0. State 2 hands back 0x11 as it was passed.
  EXPECT_EQ(MergeTriState(1, 0x04, 0x11), 0x15);
  EXPECT_EQ(MergeTriState(0, 0x01, 0x11), 0x10);
  EXPECT_EQ(MergeTriState(7, 0x01, 0x11), 0x10);
}

TEST_F(CellStoreTest, IntersectionsTakeTheFormatTheyShowed) {
  CellFormatId columnFormat = 0;
  ASSERT_EQ(ChangeFormat(&columnFormat, FC_NUMBER_FORMAT, 9, 0, 0), 1);
  FindColumn(1, true)->formatId = columnFormat;
  // Two columns now share one pool entry, so the second needs a reference of its own.
  FindColumn(3, true)->formatId = AddRefFormat(columnFormat);
  FindColumn(2, true);  // a column record without format
  // Keys 1 and 3 are columns 2 and 4, and these get cells in row 10. Column 1 has no record and
  // column 3 no format, so nothing would be gained by a cell there.
  MaterializeRowIntersections(nullptr, 10, 1, 4);
  EXPECT_EQ(FindCell(1, 10, false), nullptr);
  ASSERT_NE(FindCell(2, 10, false), nullptr);
  EXPECT_EQ(FindCell(2, 10, false)->formatId, columnFormat);
  EXPECT_EQ(FindCell(3, 10, false), nullptr) << "the column without format gets no cell";
  ASSERT_NE(FindCell(4, 10, false), nullptr);

  CellFormatId rowFormat = 0;
  ResetFormatChangeCache();
  ASSERT_EQ(ChangeFormat(&rowFormat, FC_NUMBER_FORMAT, 14, 0, 0), 1);
  FindRow(19, true)->formatId = rowFormat;
  FindRow(20, true);
  // The same from the other side: key 19 is row 20, whose format the new cell takes, while row 21
  // has a record but no format.
  MaterializeColumnIntersections(6, 1, 30);
  ASSERT_NE(FindCell(6, 20, false), nullptr);
  EXPECT_EQ(FindCell(6, 20, false)->formatId, rowFormat);
  EXPECT_EQ(FindCell(6, 21, false), nullptr);
  EXPECT_EQ(Problem(), "");
}

TEST_F(CellStoreTest, WalksVisitExactlyTheCellsOfARangeInOrder) {
  // Pairs are column then row. Rows 255 to 257 straddle a band boundary, and 256 and 16384 are the
  // last column and row.
  const std::vector<std::pair<int, int>> stored = {{1, 1},   {3, 1},   {256, 1}, {2, 2},   {5, 255},
                                                   {1, 256}, {4, 256}, {5, 257}, {9, 900}, {3, 16384}};
  for (const auto& [column, row] : stored) ASSERT_NE(FindCell(S16(column), S16(row), true), nullptr);
  FindRow(299, true);  // row 300, without cells
  struct Case {
    // The ranges include one where only the cell in row 900 matches, one with a row record but no
    // cells (rows 258 to 899), and one that is a single cell.
    CellRange range;
  } cases[] = {{{1, 1, 256, 16384}}, {{2, 1, 4, 256}},  {{1, 256, 5, 257}}, {{4, 255, 4, 257}},
               {{6, 1, 255, 16384}}, {{1, 258, 256, 899}}, {{3, 16384, 3, 16384}}};
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> expected;
    for (const auto& [column, row] : stored) {
      if (column >= c.range.left && column <= c.range.right && row >= c.range.top && row <= c.range.bottom) {
        // The pair is turned round to row then column, so sorting gives the order of the walk: by
        // row, and by column within a row.
        expected.emplace_back(row, column);
      }
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::pair<int, int>> walked;
    // NextCellInRange receives only the cell, so the range and the current row are kept between
    // calls. Starting another walk inside the loop would disturb this one.
    for (CellRecord* cell = FirstCellInRange(&c.range); cell != nullptr; cell = NextCellInRange(cell)) {
      walked.emplace_back(CurrentIterationRow(), ColumnKeyOf(cell) + 1);
    }
    EXPECT_EQ(walked, expected) << c.range.left << "," << c.range.top << ":" << c.range.right << "," << c.range.bottom;
    // A finished walk resets the current row to 0, which is no valid row number; read it while the
    // walk is still running.
    EXPECT_EQ(CurrentIterationRow(), 0);
  }
  // Rows and columns walk their records only.
  std::vector<int> rows;
  for (RowRecord* row = FirstRowInRange(2, 300); row != nullptr; row = NextRowInRange(row)) {
    rows.push_back(RowKeyOf(row) + 1);
  }
  // Row 300 appears although it has no cells, because this walk goes by row records.
  EXPECT_EQ(rows, (std::vector<int>{2, 255, 256, 257, 300}));
  FindColumn(7, true);
  FindColumn(9, true);
  std::vector<int> columns;
  for (ColumnRecord* column = FirstColumnInRange(1, 9); column != nullptr; column = NextColumnInRange(column)) {
    columns.push_back(ColumnKeyOf(column) + 1);
  }
  // Keys 7 and 9 are columns 8 and 10, and 10 lies outside the range. Columns that merely contain
  // cells do not appear, since storing a cell makes no column record.
  EXPECT_EQ(columns, (std::vector<int>{8}));
  std::vector<int> cells;
  for (CellRecord* cell = FirstCellInRow(2, 255, FindRow(0, false)); cell != nullptr; cell = NextCellInRow(cell)) {
    cells.push_back(ColumnKeyOf(cell) + 1);
  }
  EXPECT_EQ(cells, (std::vector<int>{3}));
}

TEST_F(CellStoreTest, DeletingARowsCellsDropsAnEmptyDefaultRow) {
  for (int column = 1; column <= 6; ++column) ASSERT_NE(FindCell(S16(column), 3, true), nullptr);
  // Keys 1 to 3 are columns 2 to 4, so keys 0, 4 and 5 remain. The result 1 means that the row
  // still exists.
  EXPECT_EQ(DeleteRowCells(FindRow(2, false), 1, 3), 1);
  std::vector<int> left;
  for (CellRecord* cell = FirstCellInRow(1, 256, FindRow(2, false)); cell; cell = NextCellInRow(cell)) {
    left.push_back(ColumnKeyOf(cell));
  }
  EXPECT_EQ(left, (std::vector<int>{0, 4, 5}));
  // 0 reports that the row record itself was removed, so a pointer to it must not be used after
  // the call.
  EXPECT_EQ(DeleteRowCells(FindRow(2, false), 0, 255), 0);
  EXPECT_EQ(FindRow(2, false), nullptr);
  // A row with its own height stays.
  ASSERT_NE(FindCell(1, 4, true), nullptr);
  FindRow(3, false)->height = 500;
  EXPECT_EQ(DeleteRowCells(FindRow(3, false), 0, 255), 1);
  EXPECT_EQ(FindRow(3, false)->cells, nullptr);
  ASSERT_NE(FindCell(2, 5, true), nullptr);
  // Unlike DeleteRowCells, this keeps the row record even when the row is empty and has nothing
  // but defaults.
  FreeRowCells(FindRow(4, false));
  EXPECT_EQ(FindRow(4, false)->cells, nullptr);
  EXPECT_EQ(Problem(), "");
}

// A failure leaves the cell, its value and the bounds as they were.
TEST_F(CellStoreTest, FailuresLeaveTheStoreAsItWas) {
  const double value = 5;
  // A new band whose heap cannot be made.
  SetGlobalFailureCountdown(1);
  EXPECT_EQ(SetCellValue(40, 600, VALUE_NUMBER, &value), 0);
  SetGlobalFailureCountdown(0);
  EXPECT_EQ(table->lastUsedColumn, 0);
  EXPECT_EQ(FindRow(599, false), nullptr);
  // The same position works once memory is available, so the failed attempt left nothing that
  // blocks the band.
  ASSERT_NE(FindCell(40, 600, true), nullptr);
  EXPECT_EQ(table->lastUsedColumn, 39);

  // A formula whose replacement cannot be allocated keeps its whole record.
  const std::vector<BYTE> formula = NumberFormula(8.0);
  ASSERT_EQ(SetCellValue(2, 2, VALUE_FORMULA, formula.data()), 1);
  // The text is long enough that its block needs fresh global memory, which is where the countdown
  // strikes.
  const std::string huge(60000, 'h');
  SetGlobalFailureCountdown(1);
  EXPECT_EQ(SetCellValue(2, 2, VALUE_TEXT, huge.c_str()), 0);
  SetGlobalFailureCountdown(0);
  ASSERT_EQ(GetValueKind(2, 2), VALUE_FORMULA);
  // The whole 12-byte record is compared, head bytes and tag included, and not just the number.
  EXPECT_EQ(std::memcmp(GetValueData(2, 2), formula.data(), formula.size()), 0);

  // A new cell whose value cannot be allocated is not made.
  SetGlobalFailureCountdown(1);
  EXPECT_EQ(SetCellValue(100, 3, VALUE_TEXT, huge.c_str()), 0);
  SetGlobalFailureCountdown(0);
  EXPECT_EQ(FindCell(100, 3, false), nullptr);
  EXPECT_EQ(table->lastUsedColumn, 39);
  // A text too long for any block.
  const std::string tooLong(MAX_HEAP_REQUEST, 't');
  EXPECT_EQ(SetCellValue(1, 1, VALUE_TEXT, tooLong.c_str()), 0);
  EXPECT_EQ(FindCell(1, 1, false), nullptr);
  EXPECT_EQ(Problem(), "");
}

// The n-th heap allocation fails for n = 1, 2, ... until the store succeeds: every failure leaves
// the store as it was (a new cell in a new row of a band that already has its heap).
TEST_F(CellStoreTest, EachFailingAllocationLeavesTheStoreAsItWas) {
  ASSERT_EQ(SetCellValue(1, 1, VALUE_TEXT, "band 0"), 1);
  const CellRange all{1, 1, 256, 16384};
  int n = 1;
  for (;; ++n) {
    // Ends the loop if the store keeps failing, for instance because a failure left something
    // behind that blocks later attempts.
    ASSERT_LT(n, 10) << "the store never succeeded";
    // This counts allocations inside the heaps, whereas SetGlobalFailureCountdown counts the
    // global blocks beneath them.
    SetHeapFailureCountdown(n);
    const int stored = SetCellValue(7, 40, VALUE_TEXT, "new");
    SetHeapFailureCountdown(0);
    ASSERT_EQ(Problem(), "") << n;
    if (stored == 1) break;
    EXPECT_EQ(FindRow(39, false), nullptr) << n;
    EXPECT_EQ(table->lastUsedColumn, 0) << n;
    int cells = 0;
    // Only the cell stored at the start may be found; a half-made cell would raise the count.
    for (CellRecord* cell = FirstCellInRange(&all); cell != nullptr; cell = NextCellInRange(cell)) ++cells;
    EXPECT_EQ(cells, 1) << n;
  }
  // Five allocations are made, so countdowns 1 to 5 each hit one of them and 6 is the first that
  // is never reached. A change in the number of allocations changes this figure.
  EXPECT_EQ(n, 6) << "index slots, value block, cell record, cell list and row record come first";
  EXPECT_EQ(Text(7, 40), "new");
  EXPECT_EQ(table->lastUsedColumn, 6);
}

// Out of memory with a registered recovery point Throws, and the store is as it was.
TEST_F(CellStoreTest, AThrowOutOfMemoryLeavesTheStoreAsItWas) {
  const std::vector<BYTE> formula = NumberFormula(8.0);
  ASSERT_EQ(SetCellValue(2, 2, VALUE_FORMULA, formula.data()), 1);
  const std::string huge(60000, 'h');
  // The first target is a cell that does not exist yet, the second one that holds the formula, so
  // both the undo of a new cell and the keeping of an old value are covered.
  for (const auto& [column, row] : {std::pair<std::int16_t, std::int16_t>{100, 3}, {2, 2}}) {
    CATCHBUF point;
    const int code = Catch(point, [&, column = column, row = row] {  // Clang captures no bindings
      SetHeapErrorCatch(&point);
      SetGlobalFailureCountdown(1);
      // The return value is ignored because control leaves through the throw, and Catch hands back
      // its code.
      SetCellValue(column, row, VALUE_TEXT, huge.c_str());
    });
    SetGlobalFailureCountdown(0);
    // The recovery point lives only for this round of the loop, so it must be unregistered before
    // it goes out of scope.
    SetHeapErrorCatch(nullptr);
    EXPECT_EQ(code, IDS_OUT_OF_MEMORY) << column;
  }
  EXPECT_EQ(FindCell(100, 3, false), nullptr);
  EXPECT_EQ(FindRow(2, false), nullptr);
  // The bound still comes from the formula in column 2; the failed store in column 100 did not
  // move it.
  EXPECT_EQ(table->lastUsedColumn, 1);
  ASSERT_EQ(GetValueKind(2, 2), VALUE_FORMULA);
  EXPECT_EQ(std::memcmp(GetValueData(2, 2), formula.data(), formula.size()), 0);
  EXPECT_EQ(Problem(), "");
}

// Random stores, overwrites, clears, formats and deletions of cells across band boundaries,
// checked cell by cell against a model after every step; then the store goes and takes every heap
// with it.
TEST_F(CellStoreTest, RandomStoresMatchAModelAcrossBands) {
  using Value = std::optional<std::pair<BYTE, std::string>>;  // kind and data; nullopt = no value
  // The key is row then column, so the map's own order equals the order of a range walk and the
  // two can be compared directly.
  std::map<std::pair<int, int>, Value> model;                   // (row, column) of every cell
  std::map<std::pair<int, int>, BYTE> formats;                   // number formats given to cells
  // Few positions are used, so they are hit again and again. The rows lie on both sides of
  // multiples of 256 and at the end of the table.
  const int rows[] = {1, 2, 255, 256, 257, 511, 512, 513, 4096, 16383, 16384};
  const int columns[] = {1, 2, 16, 17, 255, 256};
  // The seed is fixed, so a step number in a failure message leads to the same operations on the
  // next run.
  std::mt19937 random(20261221);
  auto pick = [&](const auto& values) { return values[random() % std::size(values)]; };
  for (int step = 0; step < 3000; ++step) {
    const int row = pick(rows);
    const int column = pick(columns);
    // Of the twelve actions, 0 to 2 store numbers, 3 to 6 texts, 7 a text formula, 8 and 9 clear,
    // 10 sets a format and 11 deletes the cell.
    const int action = static_cast<int>(random() % 12);
    const auto key = std::make_pair(row, column);
    if (action == 11) {  // the cell goes, with its value and its format reference
      RowRecord* rowRecord = FindRow(S16(row - 1), false);
      if (rowRecord != nullptr) DeleteRowCells(rowRecord, S16(column - 1), S16(column - 1));
      model.erase(key);
      formats.erase(key);
      ASSERT_EQ(FindCell(S16(column), S16(row), false), nullptr) << step;
      ASSERT_EQ(Problem(), "") << step;
      continue;
    }
    if (action == 10) {  // a number format of the cell's own, shared with other cells by id
      const BYTE formatId = static_cast<BYTE>(10 + random() % 3);
      ResetFormatChangeCache();
      ASSERT_EQ(SetCellNumberFormat(S16(column), S16(row), formatId), 1) << step;
      formats[key] = formatId;
      // Setting a format creates a missing cell, so the model gains an entry without a value.
      if (model.count(key) == 0) model[key] = std::nullopt;
      ASSERT_EQ(Problem(), "") << step;
      continue;
    }
    Value value;
    if (action < 3) {
      const double d = static_cast<double>(random()) / 7.0;
      // The string serves as a byte container for the eight bytes of the double, which may include
      // zeros; hence the explicit length.
      value = std::make_pair(VALUE_NUMBER, std::string(reinterpret_cast<const char*>(&d), 8));
    } else if (action < 7) {
      // Lengths run from 0 to 49, so the empty text occurs too. It is a stored value and differs
      // from a cleared cell.
      value = std::make_pair(VALUE_TEXT, std::string(random() % 50, static_cast<char>('a' + step % 26)));
    } else if (action < 8) {
      const std::vector<BYTE> record = TextFormula(std::string(random() % 20, 'f'));
      value = std::make_pair(VALUE_FORMULA, std::string(record.begin(), record.end()));
    }
    const BYTE kind = value ? value->first : VALUE_EMPTY;
    const void* data = value ? (kind == VALUE_TEXT ? static_cast<const void*>(value->second.c_str())
                                                   : static_cast<const void*>(value->second.data()))
                             : nullptr;
    ASSERT_EQ(SetCellValue(S16(column), S16(row), kind, data), 1) << step;
    // Clearing a cell that the model lacks adds no entry, because the store makes no cell either.
    // Clearing a known one keeps the entry with nullopt.
    if (value || model.count(key) != 0) model[key] = value;

    ASSERT_EQ(Problem(), "") << step;
    // All cells are compared, not just the one written, so damage to a neighbour's value shows.
    // Actions 10 and 11 leave the step earlier; their effect is compared at the next store or
    // clear.
    for (const auto& [position, expected] : model) {
      const BYTE* block = GetValueBlock(S16(position.second), S16(position.first));
      ASSERT_NE(FindCell(S16(position.second), S16(position.first), false), nullptr) << step;
      const auto format = formats.find(position);
      ASSERT_EQ(GetCellNumberFormat(S16(position.second), S16(position.first)),
                format != formats.end() ? format->second : FMT_GENERAL)
          << step;
      // A cleared cell still exists, as checked above, but has no value block.
      if (!expected) {
        ASSERT_EQ(block, nullptr) << step;
        continue;
      }
      ASSERT_NE(block, nullptr) << step;
      ASSERT_EQ(block[0], expected->first) << step;
      // For texts the terminating NUL is compared as well. The other kinds have a known size and
      // are compared without an extra byte.
      const std::size_t n = expected->first == VALUE_TEXT ? expected->second.size() + 1 : expected->second.size();
      ASSERT_EQ(std::memcmp(block + 1, expected->second.c_str(), n), 0) << step;
    }
    if (step % 100 == 0) {
      const CellRange all{1, 1, 256, 16384};
      std::vector<std::pair<int, int>> walked;
      for (CellRecord* cell = FirstCellInRange(&all); cell != nullptr; cell = NextCellInRange(cell)) {
        walked.emplace_back(CurrentIterationRow(), ColumnKeyOf(cell) + 1);
      }
      std::vector<std::pair<int, int>> keys;
      for (const auto& entry : model) keys.push_back(entry.first);
      ASSERT_EQ(walked, keys) << step;
    }
  }
  // Every reference of a pool entry is held by a cell.
  std::map<CellFormatId, int> holders;
  const CellRange whole{1, 1, 256, 16384};
  for (CellRecord* cell = FirstCellInRange(&whole); cell != nullptr; cell = NextCellInRange(cell)) {
    if (cell->formatId != 0) ++holders[cell->formatId];
  }
  // Without any formatted cell the loop below would check nothing.
  EXPECT_FALSE(holders.empty());
  for (const auto& [id, count] : holders) EXPECT_EQ(RefCount(id), count) << id;
  const char* why = nullptr;
  EXPECT_EQ(CheckFormatPool(&why), 1) << (why != nullptr ? why : "");
  EXPECT_GT(TableBlocks(), 6) << "band heaps were made";
  DestroyCellStore();
  EXPECT_EQ(TableBlocks(), 0) << "every heap of the table is gone";
  EXPECT_EQ(table->recordHeap, 0);
  EXPECT_EQ(table->valueHeap, 0);
  EXPECT_EQ(table->rowIndex, nullptr);
  EXPECT_EQ(table->cellHeaps, nullptr);
  // Without a store even a request to create the cell returns null.
  EXPECT_EQ(FindCell(1, 1, true), nullptr);
  // With the table's heaps unlinked, the default heap is at the head of the heap list again.
  EXPECT_EQ(subHeaps.heapList, GetSubHeap(subHeaps.defaultHeap));
  // A store can be made again for the same table after it was destroyed, and TearDown then has one
  // to destroy.
  ASSERT_EQ(CreateCellStore(), 1);
}

}  // namespace
