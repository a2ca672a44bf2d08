// One attribute of the format of rows, columns, a cell range and the whole table: every position
// of the rows or columns shows it, stored cells, formatted crossings and cells made later alike,
// and nothing outside them changes.
#include "sheetui/rangeformat.h"

#include <gtest/gtest.h>

#include "core/describe.h"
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
  EXPECT_EQ(ApplyAttributeToRange(0, nullptr, SEL_ROWS, FORMAT, FC_NUMBER_FORMAT, 0, 0), 0);
  EXPECT_EQ(Shown(2, 2), FMT_GENERAL);
  EXPECT_EQ(FindRow(0, false), nullptr);
}

// A range from outside (the host) is put in order and limited to the table, never refused or
// passed on beyond row 16384 or column 256.
TEST_F(RangeFormatTest, RangesOutsideTheTableAreClamped) {
  EXPECT_EQ(Apply(SEL_ROWS, CellRange{1, 0, 5, 2}), 1);
  EXPECT_EQ(Shown(9, 1), FORMAT);
  EXPECT_EQ(Shown(9, 2), FORMAT);
  EXPECT_EQ(Shown(9, 3), FMT_GENERAL);
  EXPECT_EQ(Apply(SEL_COLUMNS, CellRange{5, 1, 4, 5}), 1);
  EXPECT_EQ(Shown(4, 900), FORMAT);
  EXPECT_EQ(Shown(5, 900), FORMAT);
  EXPECT_EQ(Shown(6, 900), FMT_GENERAL);
  EXPECT_EQ(Apply(SEL_CELLS, CellRange{255, 16383, 300, 20000}), 1);
  EXPECT_EQ(Shown(256, 16384), FORMAT);
  EXPECT_EQ(StoreProblem(), "");
}

// A border description with every side drawn in `style`.
BorderDescription AllSides(BYTE style) {
  BorderDescription description{};
  InitBorderDescription(&description);
  description.leftState = description.topState = description.rightState = description.bottomState = 1;
  for (BorderSideDescription& side : description.sides) {
    side.colour = 0;
    side.lineStyle = style;
  }
  return description;
}

BYTE SideStyle(int column, int row, int side) {
  BorderBlock block{};
  GetCellBorders(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), &block);
  return block.sides[side].lineStyle;
}

BYTE SideFlags(int column, int row) {
  BorderBlock block{};
  GetCellBorders(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), &block);
  return block.borderFlags & (BORDER_LEFT | BORDER_TOP | BORDER_RIGHT | BORDER_BOTTOM);
}

// Borders on a cell range: every cell gets the description while the range is not outlined; once
// the collection finds it outlined, the outline's sides are drawn and every other side keeps
// whether it is drawn, whatever the description's states say.
TEST_F(RangeFormatTest, SelectionBordersWholeOrByOutline) {
  table->selection = CellRange{2, 2, 3, 3};
  table->selectionKind = SEL_CELLS;
  BorderDescription collected{};
  GetSelectionBorders(&collected);
  ASSERT_FALSE(describe.selectionOutlined);
  const BorderDescription thin = AllSides(1);
  ASSERT_EQ(ApplySelectionBorders(&thin), 1);
  EXPECT_EQ(table->dataChanged, 1);
  constexpr BYTE ALL = BORDER_LEFT | BORDER_TOP | BORDER_RIGHT | BORDER_BOTTOM;
  for (int column : {2, 3}) {
    for (int row : {2, 3}) {
      EXPECT_EQ(SideFlags(column, row), ALL) << column << row;
      EXPECT_EQ(SideStyle(column, row, 1), 1) << column << row;
    }
  }
  EXPECT_EQ(SideFlags(4, 2), 0) << "outside the selection";
  GetSelectionBorders(&collected);
  ASSERT_TRUE(describe.selectionOutlined);
  BorderDescription removeAll = AllSides(5);
  removeAll.leftState = removeAll.topState = removeAll.rightState = removeAll.bottomState = 0;
  ASSERT_EQ(ApplySelectionBorders(&removeAll), 1);
  for (int column : {2, 3}) {
    for (int row : {2, 3}) EXPECT_EQ(SideFlags(column, row), ALL) << "outline drawn, the inside kept: " << column << row;
  }
  EXPECT_EQ(SideStyle(2, 2, 1), 5) << "the outline in the new style";
  EXPECT_EQ(SideStyle(3, 3, 3), 5);
  // Not outlined any more (the collection says so): the states apply to every cell.
  describe.selectionOutlined = false;
  ASSERT_EQ(ApplySelectionBorders(&removeAll), 1);
  EXPECT_EQ(SideFlags(2, 2), 0);
  EXPECT_EQ(SideFlags(3, 3), 0);
  EXPECT_EQ(StoreProblem(), "");
}

TEST_F(RangeFormatTest, ShadingOfTheSelectionButNotWhileEditing) {
  table->selection = CellRange{1, 4, 256, 4};
  table->selectionKind = SEL_ROWS;
  table->editing = 1;
  EXPECT_EQ(ApplyShadingToSelection(0, 3, RGB(255, 255, 0), RGB(0, 0, 255)), 0);
  // The fields are read by copy: the records are packed.
  auto pattern = [](int column, int row) {
    CellView view{};
    GetCellView(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), &view);
    const WORD value = view.format.borders.shading.pattern;
    return value;
  };
  EXPECT_EQ(pattern(9, 4), 0);
  table->editing = 0;
  EXPECT_EQ(ApplyShadingToSelection(0, 3, RGB(255, 255, 0), RGB(0, 0, 255)), 1);
  EXPECT_EQ(pattern(9, 4), 3);
  CellView view{};
  GetCellView(9, 4, &view);
  const COLORREF background = view.format.borders.shading.background;
  EXPECT_EQ(background, RGB(255, 255, 0));
  EXPECT_EQ(pattern(9, 5), 0) << "the next row";
}

}  // namespace
