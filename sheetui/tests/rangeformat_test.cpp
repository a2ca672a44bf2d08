// One attribute of the format of rows, columns, a cell range and the whole table: every position
// of the rows or columns shows it, stored cells, formatted crossings and cells made later alike,
// and nothing outside them changes.
#include "sheetui/rangeformat.h"

#include <gtest/gtest.h>

#include "core/rowcol.h"
#include "core/tests/table_fixture.h"

namespace {

constexpr BYTE FORMAT = 10;  // the number format applied
constexpr BYTE OTHER = 3;

class RangeFormatTest : public TableStoreTest {
 protected:
  static std::int16_t Apply(std::int16_t kind, CellRange range) {
    return ApplyAttributeToRange(0, &range, kind, FORMAT, FC_NUMBER_FORMAT, 0, 0);
  }
  static BYTE Shown(int column, int row) { return GetCellNumberFormat(S16(column), S16(row)); }
  // A table with cells, a formatted column and a formatted row.
  void Fill() {
    PutNumber(2, 2, 1);
    PutNumber(5, 7, 2);
    ASSERT_EQ(SetColumnAttribute(4, OTHER, 0, 0, FC_NUMBER_FORMAT), 1);
    ASSERT_EQ(SetRowAttribute(9, OTHER, 0, 0, FC_NUMBER_FORMAT), 1);
  }
};

TEST_F(RangeFormatTest, WholeRowsShowTheChangeEverywhereInThem) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  ASSERT_EQ(Apply(SEL_ROWS, CellRange{1, 2, 256, 4}), 1);
  for (int column : {1, 2, 4, 200, 256}) {
    for (int row : {2, 3, 4}) EXPECT_EQ(Shown(column, row), FORMAT) << column << ":" << row;
  }
  EXPECT_EQ(Shown(4, 5), OTHER) << "the formatted column outside the rows";
  EXPECT_EQ(Shown(1, 5), FMT_GENERAL);
  PutNumber(100, 3, 5);  // typed later into a changed row
  EXPECT_EQ(Shown(100, 3), FORMAT);
  EXPECT_EQ(StoreProblem(), "");
}

TEST_F(RangeFormatTest, WholeColumnsShowTheChangeEverywhereInThem) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  ASSERT_EQ(Apply(SEL_COLUMNS, CellRange{2, 1, 5, 16384}), 1);
  for (int column : {2, 3, 4, 5}) {
    for (int row : {1, 2, 7, 9, 16384}) EXPECT_EQ(Shown(column, row), FORMAT) << column << ":" << row;
  }
  EXPECT_EQ(Shown(1, 9), OTHER) << "the formatted row outside the columns";
  EXPECT_EQ(Shown(6, 1), FMT_GENERAL);
  PutNumber(3, 5000, 5);
  EXPECT_EQ(Shown(3, 5000), FORMAT);
  EXPECT_EQ(StoreProblem(), "");
}

TEST_F(RangeFormatTest, TheWholeTableAndACellRange) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  ASSERT_EQ(Apply(SEL_CELLS, CellRange{1, 1, 2, 2}), 1);
  EXPECT_EQ(Shown(1, 1), FORMAT);
  EXPECT_EQ(Shown(2, 2), FORMAT);
  EXPECT_EQ(Shown(3, 3), FMT_GENERAL);
  ASSERT_EQ(ApplyAttributeToRange(0, nullptr, SEL_TABLE, OTHER + 1, FC_NUMBER_FORMAT, 0, 0), 1);
  for (int column : {1, 2, 4, 5, 256}) {
    for (int row : {1, 2, 7, 9, 16384}) EXPECT_EQ(Shown(column, row), OTHER + 1) << column << ":" << row;
  }
  PutNumber(77, 77, 1);
  EXPECT_EQ(Shown(77, 77), OTHER + 1);
  EXPECT_EQ(StoreProblem(), "");
}

TEST_F(RangeFormatTest, KindsAndRangesThatChangeNothing) {
  PutNumber(2, 2, 1);
  EXPECT_EQ(Apply(SEL_OBJECT, CellRange{1, 1, 5, 5}), 0);
  EXPECT_EQ(Apply(SEL_ROWS, CellRange{1, 0, 5, 5}), 0);
  EXPECT_EQ(Apply(SEL_COLUMNS, CellRange{3, 1, 2, 5}), 0);
  EXPECT_EQ(Apply(SEL_CELLS, CellRange{1, 1, 257, 1}), 0);
  EXPECT_EQ(ApplyAttributeToRange(0, nullptr, SEL_ROWS, FORMAT, FC_NUMBER_FORMAT, 0, 0), 0);
  EXPECT_EQ(Shown(2, 2), FMT_GENERAL);
  EXPECT_EQ(FindRow(0, false), nullptr);
}

}  // namespace
