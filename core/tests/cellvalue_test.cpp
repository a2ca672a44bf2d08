// The decoded value view of every kind of value block, and walks that nest over one table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/cells.h"
#include "core/formularecord.h"
#include "core/services.h"
#include "core/tests/table_fixture.h"

namespace {

// A formula record whose code is only the end byte, with the given result tag and cached value.
std::vector<BYTE> FormulaWithResult(BYTE tag, double number, const char* text) {
  std::vector<BYTE> record(EMPTY_FORMULA_VALUE_OFFSET + 16, 0);
  record[1] = EMPTY_FORMULA_VALUE_OFFSET;
  record[EMPTY_FORMULA_VALUE_OFFSET - 1] = tag;
  if (text != nullptr) {
    std::memcpy(record.data() + EMPTY_FORMULA_VALUE_OFFSET, text, std::strlen(text) + 1);
  } else {
    WriteLEDouble(record.data() + EMPTY_FORMULA_VALUE_OFFSET, number);
  }
  return record;
}

const char* ErrorName(int code) { return code == FE_DIV_ZERO ? "#DIV/0!" : "#ERR"; }

class CellValueTest : public TableStoreTest {};

TEST_F(CellValueTest, EveryKindOfBlockDecodes) {
  coreServices.formulaErrorText = ErrorName;
  PutNumber(1, 1, 2.5);
  PutText(1, 2, "text");
  const auto number = FormulaWithResult(0, -7.25, nullptr);
  const auto text = FormulaWithResult(FORMULA_RESULT_TEXT, 0, "cached");
  const auto error = FormulaWithResult(FE_DIV_ZERO, 0, nullptr);
  const auto textError = FormulaWithResult(FORMULA_RESULT_TEXT | FE_VALUE, 0, "x");
  ASSERT_EQ(SetCellValue(1, 3, VALUE_FORMULA, number.data()), 1);
  ASSERT_EQ(SetCellValue(1, 4, VALUE_FORMULA, text.data()), 1);
  ASSERT_EQ(SetCellValue(1, 5, VALUE_FORMULA, error.data()), 1);
  ASSERT_EQ(SetCellValue(1, 6, VALUE_FORMULA, textError.data()), 1);
  ASSERT_NE(FindCell(1, 7, true), nullptr);  // a cell without value

  struct Case {
    std::int16_t row;
    BYTE stored, result;
    double number;
    std::string text;
    FormulaError error;
    bool errorIsText;
  } cases[] = {
      {1, VALUE_NUMBER, RESULT_NUMBER, 2.5, "", FE_NONE, false},
      {2, VALUE_TEXT, RESULT_TEXT, 0, "text", FE_NONE, false},
      {3, VALUE_FORMULA, RESULT_NUMBER, -7.25, "", FE_NONE, false},
      {4, VALUE_FORMULA, RESULT_TEXT, 0, "cached", FE_NONE, false},
      {5, VALUE_FORMULA, RESULT_ERROR, 0, "#DIV/0!", FE_DIV_ZERO, false},
      {6, VALUE_FORMULA, RESULT_ERROR, 0, "#ERR", FE_VALUE, true},
      {7, VALUE_EMPTY, RESULT_NONE, 0, "", FE_NONE, false},
      {8, VALUE_EMPTY, RESULT_NONE, 0, "", FE_NONE, false},  // no cell at all
  };
  for (const Case& c : cases) {
    const CellValueView v = GetCellValueView(1, c.row);
    EXPECT_EQ(v.stored, c.stored) << c.row;
    EXPECT_EQ(v.result, c.result) << c.row;
    EXPECT_EQ(v.number, c.number) << c.row;
    EXPECT_EQ(std::string(v.text), c.text) << c.row;
    EXPECT_EQ(v.error, c.error) << c.row;
    EXPECT_EQ(v.errorIsText, c.errorIsText) << c.row;
    EXPECT_EQ(v.formula != nullptr, c.stored == VALUE_FORMULA) << c.row;
  }
  // The old readers agree with the view.
  const void* result = nullptr;
  EXPECT_EQ(GetCellResult(1, 3, &result), 0);
  EXPECT_EQ(*static_cast<const double*>(result), -7.25);
  EXPECT_EQ(GetCellResult(1, 5, &result), 1);
  EXPECT_STREQ(static_cast<const char*>(result), "#DIV/0!");
  EXPECT_EQ(GetFormulaResult(GetValueBlock(1, 6), &result), 3);
  ResetCoreServices();
}

// With no number formats installed a number shows through the plain service; each caller's buffer
// keeps its own text.
TEST_F(CellValueTest, DisplayTextsGoIntoTheCallersBuffer) {
  PutNumber(1, 1, 1.5);
  PutNumber(2, 1, 3);
  CellView first{}, second{};
  GetCellView(1, 1, &first);
  GetCellView(2, 1, &second);
  char a[32], b[32];
  BYTE isText = 1;
  const char* textA = FormatCellDisplayText(&first, a, sizeof a, &isText, false);
  EXPECT_EQ(isText, 0);
  const char* textB = FormatCellDisplayText(&second, b, sizeof b, &isText, false);
  EXPECT_STREQ(textA, "1.5");
  EXPECT_STREQ(textB, "3");
}

// A walk with its own cursor runs inside another walk of the same kind over the same table, and
// both see every cell once.
TEST_F(CellValueTest, WalksWithTheirOwnCursorsNest) {
  for (int row = 1; row <= 5; ++row) {
    for (int column = 1; column <= 4; ++column) PutNumber(column, row, row * 10 + column);
  }
  const CellRange all{1, 1, 4, 5};
  const CellRange secondColumn{2, 1, 2, 5};
  int outer = 0, inner = 0;
  double sum = 0;
  for (CellRecord* cell = FirstCellInRange(&all); cell != nullptr; cell = NextCellInRange(cell)) {
    ++outer;
    CellWalk walk;
    for (CellRecord* c = FirstCellInRange(&walk, &secondColumn); c != nullptr; c = NextCellInRange(&walk, c)) {
      ++inner;
      sum += DecodeValueBlock(c->value).number;
    }
    CellWalk rows;
    int rowCount = 0;
    for (RowRecord* r = FirstRowInRange(&rows, 2, 4); r != nullptr; r = NextRowInRange(&rows, r)) ++rowCount;
    EXPECT_EQ(rowCount, 3);
  }
  EXPECT_EQ(outer, 20);
  EXPECT_EQ(inner, 20 * 5);
  EXPECT_EQ(sum, 20 * (12 + 22 + 32 + 42 + 52));
  EXPECT_EQ(CurrentIterationRow(), 0);
}

}  // namespace
