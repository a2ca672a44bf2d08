// Reference adjustment: offsets of copied formulas, insertion and deletion of rows and columns
// (cases of single references and ranges, the limits, reversed ranges), sorting shifts, and the
// recalculation list of a table after each operation.
#include "formula/refadjust.h"

#include <gtest/gtest.h>

#include <string>

#include "formula/tests/formula_fixture.h"
#include "formula/code.h"
#include "formula/compiler.h"
#include "formula/formulatext.h"

namespace {

class RefAdjustTest : public FormulaTableTest {
 protected:
  std::uint8_t record[MAX_FORMULA_RECORD] = {};
  void Compile(const char* text) { ASSERT_EQ(CompileFormulaCode(text, record, MAX_FORMULA_RECORD), CE_NONE) << text; }
  std::string Text() {
    char buffer[FORMULA_SOURCE_SIZE];
    RenderFormulaCode(record + FORMULA_CODE_START, buffer, sizeof buffer);
    return buffer;
  }
  std::string Offset(const char* text, int dc, int dr, bool transpose, int* result = nullptr) {
    Compile(text);
    const int r = OffsetFormulaRefs(record, dc, dr, transpose);
    if (result != nullptr) *result = r;
    return Text();
  }
  std::string Adjust(const char* text, int line, int rows, int count) {
    Compile(text);
    AdjustCodeRefs(record, line, rows, count);
    return Text();
  }
  std::string Shift(const char* text, int rows, int count) {
    Compile(text);
    ShiftFormulaRefs(record, rows, count);
    return Text();
  }
};

TEST_F(RefAdjustTest, OffsetsRelativeWordsAndReportsReferencesThatLeave) {
  int result = -1;
  EXPECT_EQ(Offset("A1+$B$2", 1, 2, false, &result), "B3+$B$2");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Offset("A1", 0, -1, false, &result), "?????");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Offset("IV1+1", 1, 0, false, &result), "?????+1");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Offset("$A$1+A$1+$A1", 5, 5, false), "$A$1+F$1+$A6");
  EXPECT_EQ(Offset("A2", 0, 0, true), "B1");
  EXPECT_EQ(Offset("$A2+A$2", 0, 0, true), "$A2+A$2");
  EXPECT_EQ(Offset("SUM(A1:B5)", 2, 1, false), "SUM(C2:D6)");
  EXPECT_EQ(Offset("SUM(A1:$B$5)", 2, 1, false), "SUM(B2:$C$5)");  // put in order, flags in place
  EXPECT_EQ(Offset("SUM(A1:B5)", 0, 0, true), "SUM(A1:E2)");
  EXPECT_EQ(Offset("SUM(A2:B5)", 0, -2, false, &result), "SUM(?????:B3)");
  EXPECT_EQ(result, 0);
  // A reference deleted before stays deleted and does not count as leaving now.
  Compile("A1+B1");
  WriteCodeWord(record + 4, DELETED_REF_WORD);
  EXPECT_EQ(OffsetFormulaRefs(record, 1, 1, false), 1);
  EXPECT_EQ(Text(), "?????+C2");
}

TEST_F(RefAdjustTest, InsertionAndDeletionOfRows) {
  const struct {
    const char* text;
    int line, count;
    const char* adjusted;
  } cases[] = {
      {"A5+A4", 5, 2, "A7+A4"},
      {"SUM(A4:A10)+SUM(A5:A10)", 5, 2, "SUM(A4:A12)+SUM(A7:A12)"},
      {"SUM(A1:A4)", 5, 2, "SUM(A1:A4)"},
      {"$A$5+A$16384", 5, 1, "$A$6+?????"},
      {"SUM(A1:A16384)", 2, 1, "SUM(A1:A16384)"},
      {"SUM(A10:A16384)", 2, 5, "SUM(A15:A16384)"},
      {"SUM(A16383:A16384)", 2, 5, "SUM(?????:?????" ")"},
      {"A5+A6+A7", 5, -2, "?????+?????+A5"},
      {"SUM(A4:A10)", 5, -2, "SUM(A4:A8)"},
      {"SUM(A5:A10)", 5, -2, "SUM(A5:A8)"},
      {"SUM(A5:A6)", 5, -2, "SUM(?????:?????" ")"},
      {"SUM(A3:A5)", 5, -2, "SUM(A3:A4)"},
      {"SUM(A1:A4)", 5, -2, "SUM(A1:A4)"},
      {"SUM($A$7:$B$9)", 5, -2, "SUM($A$5:$B$7)"},
      {"SUM(A5..A6)", 5, 1, "SUM(A6..A7)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Adjust(c.text, c.line, 1, c.count), c.adjusted) << c.text;
}

TEST_F(RefAdjustTest, InsertionAndDeletionOfColumns) {
  EXPECT_EQ(Adjust("IV1+IU1", 256, 0, 1), "?????+IU1");
  EXPECT_EQ(Adjust("SUM(A1:IV1)", 3, 0, 1), "SUM(A1:IV1)");
  EXPECT_EQ(Adjust("C1+SUM(B1:E9)", 3, 0, -2), "?????+SUM(B1:C9)");
  EXPECT_EQ(Adjust("E1+SUM(C1:D1)", 3, 0, -2), "C1+SUM(?????:?????" ")");
  EXPECT_EQ(Adjust("A5", 3, 0, 2), "A5");  // rows untouched by columns
}

// A range kept in reverse order (the compiler puts ranges in order; a stored code may not).
TEST_F(RefAdjustTest, ReversedRangeIsAdjustedInOrderAndStaysReversed) {
  Compile("SUM(A1:B10)");
  std::uint8_t* range = record + FORMULA_CODE_START + 2;
  for (int i = 0; i < 4; ++i) std::swap(range[i], range[4 + i]);  // B10:A1
  AdjustCodeRefs(record, 5, 1, 2);
  EXPECT_EQ(Text(), "SUM(B12:A1)");
  AdjustCodeRefs(record, 1, 0, -1);  // column A deleted: the range keeps its other column
  EXPECT_EQ(Text(), "SUM(A12:A1)");
}

TEST_F(RefAdjustTest, SortingShiftsEveryReference) {
  EXPECT_EQ(Shift("$A$5+A5+SUM(B2:C3)", 1, 3), "$A$8+A8+SUM(B5:C6)");
  EXPECT_EQ(Shift("A2", 1, -2), "?????");
  EXPECT_EQ(Shift("IV1", 0, 0), "IV1");
  EXPECT_EQ(Shift("IU1", 0, 1), "IV1");
  EXPECT_EQ(Shift("IV1", 0, 1), "?????");
}

TEST_F(RefAdjustTest, RowOperationsRenumberAndPruneTheRecalculationList) {
  PutFormula(3, 6, "A6*2");  // the list in entry order
  PutFormula(2, 7, "SUM(A1:A9)");
  PutFormula(1, 5, "A1+1");
  EXPECT_EQ(ListText(), "3:6 2:7 1:5");
  // The store moves the cells, then the references follow: here only the list is checked, so
  // the cells are moved by hand as the row operation would move them, without registration
  // (FORMULA_RESTORING skips it once), as the row operation moves records.
  {
    std::uint8_t saved[MAX_FORMULA_RECORD];
    WORD length = 0;
    CopyValueData(FindCell(3, 6, false), saved, &length);
    FindCell(3, 6, false)->value[1] |= FORMULA_RESTORING;
    SetCellValue(3, 6, VALUE_EMPTY, nullptr);
    DeleteRowCells(FindRow(5, false), 0, 255);  // row 6 deleted
    std::uint8_t moved[MAX_FORMULA_RECORD];
    CopyValueData(FindCell(2, 7, false), moved, &length);
    FindCell(2, 7, false)->value[1] |= FORMULA_RESTORING;
    SetCellValue(2, 7, VALUE_EMPTY, nullptr);
    moved[0] |= FORMULA_RESTORING;
    ASSERT_EQ(SetCellValue(2, 6, VALUE_FORMULA, moved), 1);
  }
  AdjustFormulaRefs(6, 1, -1);
  EXPECT_EQ(ListText(), "2:6 1:5");
  EXPECT_EQ(CellText(2, 6), "=SUM(A1:A8)");
  EXPECT_EQ(CellText(1, 5), "=A1+1");
  // A node whose cell holds no formula leaves the list.
  SetCellValue(1, 5, VALUE_EMPTY, nullptr);
  AdjustFormulaRefs(100, 1, 1);
  EXPECT_EQ(ListText(), "2:6");
  EXPECT_EQ(StoreProblem(), "");
}

}  // namespace
