// The mouse on the sheet window of a started module, played by the scripted user: selecting by
// click and drag, the auto-scroll of a drag beyond the cell area, and sizing rows and columns by
// their borders in the headings.
#include <gtest/gtest.h>

#include <string>

#include "core/cells.h"
#include "core/limits.h"
#include "core/mapping.h"
#include "core/messages.h"
#include "core/rowcol.h"
#include "core/tablemessages.h"
#include "platform/windows.h"
#include "render/geometry.h"
#include "sheetui/keys.h"
#include "sheetui/mouse.h"
#include "sheetui/tests/sheet_fixture.h"
#include "sheetui/undo.h"

namespace {

std::int16_t S16(int v) { return static_cast<std::int16_t>(v); }

class MouseTest : public SheetTest {
 protected:
  void TearDown() override {
    if (table != nullptr) {
      EXPECT_EQ(CheckCellStore(), nullptr);
      EXPECT_EQ(table->mouseSelecting, 0);
      EXPECT_EQ(table->resizing, 0);
      EXPECT_EQ(GetCapture(), 0);
    }
    SheetTest::TearDown();
  }
  // The screen point of a logical point of the sheet window.
  POINT Screen(std::int32_t x, std::int32_t y) const {
    const HDC dc = GetDC(table->gridWindow);
    SetSheetMapping(dc);
    POINT p{S16(x), S16(y)};
    LPtoDP(dc, &p, 1);
    ReleaseDC(table->gridWindow, dc);
    ClientToScreen(table->gridWindow, &p);
    return p;
  }
  // One device pixel in logical units (x).
  int Pixel() const {
    const HDC dc = GetDC(table->gridWindow);
    SetSheetMapping(dc);
    POINT p[2] = {{0, 0}, {1, 1}};
    DPtoLP(dc, p, 2);
    ReleaseDC(table->gridWindow, dc);
    return p[1].x - p[0].x;
  }
  POINT Cell(int column, int row) const {
    const CellRange& v = table->visibleRange;
    return Screen(ColumnLeft(S16(column), v.left) + ColumnWidth(S16(column)) / 2,
                  RowTop(S16(row), v.top) + RowHeight(S16(row)) / 2);
  }
  POINT ColumnHeading(int column) const {
    return Screen(ColumnLeft(S16(column), table->visibleRange.left) + ColumnWidth(S16(column)) / 2,
                  table->columnHeaderHeight / 2);
  }
  POINT RowHeading(int row) const {
    return Screen(table->rowHeaderWidth / 2, RowTop(S16(row), table->visibleRange.top) + RowHeight(S16(row)) / 2);
  }
  // The right border of a column in the heading strip, and the bottom border of a row.
  POINT ColumnBorder(int column) const {
    return Screen(ColumnLeft(S16(column + 1), table->visibleRange.left), table->columnHeaderHeight / 2);
  }
  POINT RowBorder(int row) const {
    return Screen(table->rowHeaderWidth / 2, RowTop(S16(row + 1), table->visibleRange.top));
  }
  // Hover at `from`, press, move to `to`, release.
  static void Drag(POINT from, POINT to) {
    ScriptMouseMove(from.x, from.y);
    ScriptButtonDown(from.x, from.y, VK_LBUTTON, 0);
    ScriptMouseMove(to.x, to.y);
    ScriptButtonUp(to.x, to.y, VK_LBUTTON, 0);
    Pump();
  }
};

TEST_F(MouseTest, ClicksAndDragsSelect) {
  POINT p = ColumnHeading(3);
  ScriptClick(p.x, p.y);
  Pump();
  EXPECT_EQ(table->selectionKind, SEL_COLUMNS);
  EXPECT_EQ(table->selection, (CellRange{3, 1, 3, 16384}));
  EXPECT_EQ(Cursor(), "3:1");
  p = RowHeading(4);
  ScriptClick(p.x, p.y);
  Pump();
  EXPECT_EQ(table->selectionKind, SEL_ROWS);
  EXPECT_EQ(table->selection, (CellRange{1, 4, 256, 4}));
  EXPECT_EQ(Cursor(), "1:4");
  Drag(Cell(4, 4), Cell(2, 2));
  EXPECT_EQ(table->selectionKind, SEL_CELLS);
  EXPECT_EQ(table->selection, (CellRange{2, 2, 4, 4}));
  EXPECT_EQ(Cursor(), "4:4") << "the pressed cell is the cursor";
  // Dragging over row headings: whole rows from the cursor row.
  Drag(RowHeading(3), RowHeading(6));
  EXPECT_EQ(table->selection, (CellRange{1, 3, 256, 6}));
}

TEST_F(MouseTest, AFailedCommitEndsTheClick) {
  SetQuietMode(1);
  Play("=(");
  ASSERT_EQ(table->editing, 1);
  const POINT p = Cell(3, 3);
  ScriptClick(p.x, p.y);
  Pump();
  EXPECT_EQ(Cursor(), "1:1");
  EXPECT_EQ(table->editing, 1);
  EXPECT_EQ(table->mouseSelecting, 0);
  Play("{ESC}");
  SetQuietMode(0);
}

TEST_F(MouseTest, DraggingAColumnBorderSizesTheColumnAndUndoes) {
  const std::int32_t before = SumColumnWidthsTwips(2, 2);
  const POINT border = ColumnBorder(2);
  Drag(border, POINT{static_cast<std::int16_t>(border.x + 30), border.y});
  const std::int32_t after = SumColumnWidthsTwips(2, 2);
  EXPECT_GT(after, before);
  EXPECT_EQ(after % 20, 0) << "whole points";
  EXPECT_EQ(table->undoState.undoKind, UNDO_SIZE);
  ASSERT_EQ(UndoLastStep(table->gridWindow), 1);
  EXPECT_EQ(SumColumnWidthsTwips(2, 2), before);
  // Past the column's left edge, or into the row headings: hidden.
  // (A second press at the same place soon after is a double click, which the sheet leaves alone.)
  ScriptWait(1000);
  const POINT again = ColumnBorder(2);
  Drag(again, Screen(table->rowHeaderWidth / 2, table->columnHeaderHeight / 2));
  EXPECT_EQ(SumColumnWidthsTwips(2, 2), 0);
}

TEST_F(MouseTest, AHiddenNextColumnIsTheOneWidened) {
  SetColumnWidth(3, 0);
  InvalidateRect(table->gridWindow, nullptr, TRUE);
  UpdateScrollBars(table->vScrollBar, table->hScrollBar, &table->visibleRange, &table->hScrollMax, &table->vScrollMax);
  const std::int32_t second = SumColumnWidthsTwips(2, 2);
  const POINT border = ColumnBorder(2);
  Drag(border, POINT{static_cast<std::int16_t>(border.x + 40), border.y});
  EXPECT_GT(SumColumnWidthsTwips(3, 3), 0);
  EXPECT_EQ(SumColumnWidthsTwips(2, 2), second);
}

TEST_F(MouseTest, RowBordersSizeTheSelectedRowsTogether) {
  Drag(RowHeading(3), RowHeading(7));
  ASSERT_EQ(table->selection, (CellRange{1, 3, 256, 7}));
  const std::int32_t row9 = SumRowHeightsTwips(9, 9);
  POINT border = RowBorder(5);
  Drag(border, POINT{border.x, static_cast<std::int16_t>(border.y + 20)});
  const std::int32_t height = SumRowHeightsTwips(5, 5);
  EXPECT_NE(height, row9);
  for (int row = 3; row <= 7; ++row) EXPECT_EQ(SumRowHeightsTwips(S16(row), S16(row)), height) << row;
  EXPECT_EQ(SumRowHeightsTwips(8, 8), row9);
  // A row outside the selection: only that row.
  border = RowBorder(9);
  Drag(border, POINT{border.x, static_cast<std::int16_t>(border.y + 10)});
  EXPECT_NE(SumRowHeightsTwips(9, 9), row9);
  EXPECT_EQ(SumRowHeightsTwips(10, 10), row9);
  EXPECT_EQ(SumRowHeightsTwips(5, 5), height);
}

TEST_F(MouseTest, NoBorderToDragWhileARangeOrWholeRowsAreSelected) {
  Drag(Cell(2, 2), Cell(3, 3));
  const std::int32_t width = SumColumnWidthsTwips(2, 2);
  POINT border = ColumnBorder(2);
  Drag(border, POINT{static_cast<std::int16_t>(border.x + 30), border.y});
  EXPECT_EQ(SumColumnWidthsTwips(2, 2), width);
  Drag(RowHeading(3), RowHeading(4));
  border = ColumnBorder(2);
  ScriptMouseMove(border.x, border.y);
  Pump();
  EXPECT_EQ(table->sizingKind, 0);
}

TEST_F(MouseTest, DraggingBelowTheSheetScrollsAndNeverPassesTheLastRow) {
  // Far below the cell area: the drag scrolls until the button comes up.
  const POINT from = Cell(2, 2);
  RECT client{};
  GetClientRect(table->gridWindow, &client);
  POINT below{from.x, static_cast<std::int16_t>(client.bottom + 60)};
  ClientToScreen(table->gridWindow, &below);
  below.x = from.x;
  ScriptMouseMove(from.x, from.y);
  ScriptButtonDown(from.x, from.y, VK_LBUTTON, 0);
  ScriptMouseMove(below.x, below.y);
  ScriptWait(600);
  ScriptButtonUp(below.x, below.y, VK_LBUTTON, 0);
  Pump();
  EXPECT_GT(table->visibleRange.top, 1) << "the view scrolled";
  EXPECT_EQ(table->selection.top, 2);
  EXPECT_GT(table->selection.bottom, 10);
  const int scrolled = table->visibleRange.top;
  EXPECT_LE(scrolled, 1 + 3 * (600 / 30 + 2)) << "at most three rows a turn";
  // At the end of the table: the drag stops at row 16384.
  ScrollViewTo(1, 16380);
  Pump();
  const POINT last = Cell(2, 16381);
  ScriptMouseMove(last.x, last.y);
  ScriptButtonDown(last.x, last.y, VK_LBUTTON, 0);
  ScriptMouseMove(below.x, below.y);
  ScriptWait(300);
  ScriptButtonUp(below.x, below.y, VK_LBUTTON, 0);
  Pump();
  EXPECT_EQ(table->selection.top, 16381);
  EXPECT_EQ(table->selection.bottom, 16384);
  EXPECT_LE(table->visibleRange.bottom, 16385);
  EXPECT_EQ(FindRow(16384, false), nullptr) << "no row beyond the table";
}

}  // namespace

namespace {

TEST_F(MouseTest, ARightClickOnARowHeadingSelectsItAndItsMenuInserts) {
  SetCellValue(1, 3, VALUE_TEXT, "moved");
  const POINT p = RowHeading(3);
  ScriptRightClick(p.x, p.y);
  ScriptChooseCommand(nullptr, IDM_INSERT);  // from the open popup menu
  Pump();
  EXPECT_EQ(table->selectionKind, SEL_ROWS);
  EXPECT_EQ(table->selection.top, 3);
  EXPECT_STREQ(GetCellValueView(1, 4).text, "moved");
  // A right click inside a selected range keeps the range.
  Drag(Cell(2, 2), Cell(4, 4));
  const POINT inside = Cell(3, 3);
  ScriptRightClick(inside.x, inside.y);
  ScriptChooseCommand(nullptr, IDM_COPY);
  Pump();
  EXPECT_EQ(table->selection, (CellRange{2, 2, 4, 4}));
}

}  // namespace
