// The view of a table in its sheet window: the columns and rows that fit, the scroll maxima,
// going to a cell, the edges the cells cover, the cells a rectangle shows; and the borders common
// to the selection.
#include "core/view.h"

#include <gtest/gtest.h>

#include "core/describe.h"
#include "core/services.h"
#include "core/tests/table_fixture.h"
#include "core/tests/test_window.h"

namespace {

// Columns are 77 units wide and rows 21 high (the fixture's display sizes); the cell area holds
// three whole columns and a part of a fourth, and ten whole rows.
constexpr WORD ROW_HEADER = 40, COLUMN_HEADER = 20;

// The scroll-bar service of the painter, as the core sees it: the columns and rows from the first
// visible ones that reach into the cell area.
int LastReachingLines(HWND, HWND, CellRange* visible, WORD*, WORD*) {
  const TableRecord* t = tables.currentTable;
  auto last = [](int first, int limit, std::int32_t area, std::int32_t size) {
    int line = first;
    std::int32_t used = size;
    while (line < limit && used < area) {
      ++line;
      used += size;
    }
    return static_cast<std::int16_t>(line);
  };
  visible->right = last(visible->left, 256, t->cellAreaRight - t->rowHeaderWidth, 77);
  visible->bottom = last(visible->top, 16384, t->cellAreaBottom - t->columnHeaderHeight, 21);
  return 1;
}

class ViewTest : public TableStoreTest {
 protected:
  void SetUp() override {
    TableStoreTest::SetUp();
    coreServices.updateScrollBars = LastReachingLines;
    table->rowHeaderWidth = ROW_HEADER;
    table->columnHeaderHeight = COLUMN_HEADER;
    table->cellAreaRight = ROW_HEADER + 3 * 77 + 10;
    table->cellAreaBottom = COLUMN_HEADER + 10 * 21;
    SelectHomeCell();
  }
  void TearDown() override {
    ResetCoreServices();
    TableStoreTest::TearDown();
  }
};

TEST_F(ViewTest, ThePreviousScreenfulAndGoingToACell) {
  EXPECT_EQ(FindPreviousScreenColumn(10), 7);
  EXPECT_EQ(FindPreviousScreenColumn(3), 1);
  EXPECT_EQ(FindPreviousScreenColumn(1), 1);
  EXPECT_EQ(FindPreviousScreenRow(51), 41);
  table->selection = CellRange{2, 2, 4, 4};
  table->selectionKind = SEL_CELLS;
  struct Case {
    std::int16_t column, row;
    CellRange visible;
  };
  const Case cases[] = {
      {12, 50, {10, 41, 13, 50}},  // right of and below the view: the last whole column and row
      {11, 45, {10, 41, 13, 50}},  // inside: no scrolling
      {12, 50, {10, 41, 13, 50}},  // the last whole column and the last row: stays
      {13, 45, {11, 41, 14, 50}},  // the partly visible column becomes the last whole one
      {2, 3, {2, 3, 5, 12}},       // left of and above: the first visible cell
      {256, 16384, {254, 16375, 256, 16384}},
  };
  for (const Case& c : cases) {
    GotoCell(c.column, c.row);
    EXPECT_EQ(table->visibleRange, c.visible) << c.column << ":" << c.row;
    EXPECT_EQ(table->cursorColumn, c.column);
    EXPECT_EQ(table->cursorRow, c.row);
  }
  EXPECT_EQ(table->selection, (CellRange{2, 2, 4, 4})) << "the selection stays";
  EXPECT_EQ(table->selectionKind, SEL_CELLS);
}

TEST_F(ViewTest, EdgesOfTheCellsAndTheCellsOfARectangle) {
  table->visibleRange = CellRange{1, 1, 3, 10};
  EXPECT_EQ(GetUsedGridRight(), table->cellAreaRight);
  EXPECT_EQ(GetUsedGridBottom(), table->cellAreaBottom);
  table->visibleRange = CellRange{255, 16380, 256, 16384};
  EXPECT_EQ(GetUsedGridRight(), ROW_HEADER + 2 * 77) << "the far edge of column 256";
  EXPECT_EQ(GetUsedGridBottom(), COLUMN_HEADER + 5 * 21) << "the far edge of row 16384";

  table->visibleRange = CellRange{1, 1, 3, 10};
  // Inside column 2 and rows 3 to 5.
  const RECT inside{ROW_HEADER + 77 + 5, COLUMN_HEADER + 2 * 21 + 1, ROW_HEADER + 2 * 77 - 1, COLUMN_HEADER + 5 * 21 - 1};
  CellRange shown{};
  VisibleRangeOfRect(&shown, &inside);
  EXPECT_EQ(shown, (CellRange{2, 3, 2, 5}));
  // A rectangle beyond the cell area is limited to the visible range.
  const RECT all{0, 0, 5000, 5000};
  VisibleRangeOfRect(&shown, &all);
  EXPECT_EQ(shown, (CellRange{1, 1, 3, 10}));
}

// Setting the view and selection of a table with a sheet window makes the window repaint the
// scrolled cells and the new selection feedback; storing the same state again does not.
TEST_F(ViewTest, ANewViewOrSelectionRepaintsTheSheetWindow) {
  table->gridWindow = MakeTestWindow("viewTestSheet", DefWindowProc, WS_OVERLAPPED | WS_VISIBLE);
  ASSERT_NE(table->gridWindow, 0);
  auto repaints = [&] {
    RECT update{};
    const bool pending = GetUpdateRect(table->gridWindow, &update, FALSE) != FALSE;
    ValidateRect(table->gridWindow, nullptr);
    return pending;
  };
  repaints();
  const CellRange visible = table->visibleRange;
  SetViewAndSelection(1, 1, &visible, &table->selection, SEL_CELLS);
  EXPECT_FALSE(repaints()) << "nothing changed";
  const CellRange selection{1, 1, 2, 2};
  SetViewAndSelection(2, 2, &visible, &selection, SEL_CELLS);
  EXPECT_TRUE(repaints()) << "a new selection and cursor";
  CellRange scrolled = visible;
  scrolled.left = 5;
  SetViewAndSelection(2, 2, &scrolled, &selection, SEL_CELLS);
  EXPECT_TRUE(repaints()) << "scrolled";
  EXPECT_EQ(table->visibleRange.left, 5);
  DestroyWindow(table->gridWindow);
  table->gridWindow = 0;
}

TEST_F(ViewTest, TheBordersCommonToTheSelection) {
  BorderDescription keep{};
  InitBorderDescription(&keep);
  EXPECT_EQ(keep.leftState, 2);
  EXPECT_EQ(keep.shadedState, 2);
  EXPECT_EQ(keep.fill.pattern, 0x7FFF);
  for (const BorderSideDescription& side : keep.sides) {
    const COLORREF colour = side.colour;  // packed fields are read by copy
    const auto lineStyle = side.lineStyle;
    EXPECT_EQ(colour, MIXED_COLOUR);
    EXPECT_EQ(lineStyle, 255);
  }
  BorderBlock top{};
  top.borderFlags = BORDER_TOP;
  top.sides[1].lineStyle = 1;
  ASSERT_NE(SetCellBorders(2, 2, &top), 0);
  ASSERT_NE(SetCellBorders(3, 2, &top), 0);
  table->selection = CellRange{2, 2, 3, 2};
  table->selectionKind = SEL_CELLS;
  BorderDescription borders{};
  EXPECT_EQ(GetSelectionBorders(&borders), &borders);
  EXPECT_EQ(borders.topState, 1);
  EXPECT_EQ(borders.leftState, 0);
  EXPECT_EQ(borders.sides[1].lineStyle, 1);
  table->selection = CellRange{2, 2, 4, 2};  // D2 has no top line
  GetSelectionBorders(&borders);
  EXPECT_EQ(borders.topState, 2);
}

}  // namespace
