// The view geometry: hit tests, the visible range and the scroll bars, extents, pictures without
// heading strips, clipping to the cell area, lines snapped on a fine printer, and scrolling.
#include "render/tests/paint_fixture.h"

namespace {

class GeometryTest : public PaintTest {};

TEST_F(GeometryTest, HitTestsFindTheCellUnderAPoint) {
  const std::int16_t hw = static_cast<std::int16_t>(table->rowHeaderWidth);
  const std::int16_t hh = static_cast<std::int16_t>(table->columnHeaderHeight);
  const std::int16_t cw = static_cast<std::int16_t>(ColumnWidth(1));
  const std::int16_t rh = static_cast<std::int16_t>(RowHeight(1));
  struct Case {
    POINT point;
    std::int16_t column, row;
  };
  const Case cases[] = {
      {{static_cast<std::int16_t>(hw + 10), 0}, 1, -1},                        // above the sheet
      {{static_cast<std::int16_t>(hw + 10), static_cast<std::int16_t>(hh / 2)}, 1, 0},  // column headings
      {{static_cast<std::int16_t>(hw / 2), static_cast<std::int16_t>(hh + 5)}, 0, 1},   // row headings
      {{static_cast<std::int16_t>(hw + cw + 1), static_cast<std::int16_t>(hh + rh + 1)}, 2, 2},
      {{static_cast<std::int16_t>(hw + 20 * cw + 1), static_cast<std::int16_t>(hh + 5)}, 21, 1},  // past the window
  };
  for (const Case& c : cases) {
    std::int16_t column = 99, row = 99;
    HitTestCell(c.point, &column, &row, &table->visibleRange);
    EXPECT_EQ(column, c.column) << c.point.x << "," << c.point.y;
    EXPECT_EQ(row, c.row) << c.point.x << "," << c.point.y;
  }
}

// The last visible column and row are the last ones at least partly inside the cell area.
TEST_F(GeometryTest, TheLastVisibleColumnAndRowAreThoseThatReachTheAreasEdge) {
  const std::int32_t width = ColumnWidth(1), height = RowHeight(1);
  table->cellAreaRight = static_cast<WORD>(table->rowHeaderWidth + 3 * width);  // exactly three columns
  table->cellAreaBottom = static_cast<WORD>(table->columnHeaderHeight + 5 * height + height / 2);
  EXPECT_EQ(FindLastVisibleColumn(1), 3);
  EXPECT_EQ(FindLastVisibleColumn(10), 12);
  EXPECT_EQ(FindLastVisibleRow(1), 6) << "the half row at the bottom counts";
  table->cellAreaRight = static_cast<WORD>(table->rowHeaderWidth + 1);
  EXPECT_EQ(FindLastVisibleColumn(4), 4) << "never less than the first";
}

// The visible range reaches to the partly visible column and row; the bars' thumbs follow the first
// visible cell, and a maximum is stored only when its bar's range was set with it.
TEST_F(GeometryTest, ScrollBarsFollowTheVisibleRange) {
  const std::int32_t width = ColumnWidth(1), height = RowHeight(1);
  table->cellAreaRight = static_cast<WORD>(table->rowHeaderWidth + 3 * width + width / 2);
  table->cellAreaBottom = static_cast<WORD>(table->columnHeaderHeight + 10 * height);
  CellRange visible{1, 1, 0, 0};
  WORD hMax = 7, vMax = 9;
  EXPECT_EQ(UpdateScrollBars(0, 0, &visible, &hMax, &vMax), 1) << "no scroll bars";
  EXPECT_EQ(visible, (CellRange{1, 1, 4, 10}));
  EXPECT_EQ(hMax, 7) << "nothing stored without the bars";
  EXPECT_EQ(vMax, 9);

  const HWND vBar = CreateWindow("scrollbar", nullptr, WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 16, 100, frame, 0,
                                 hostInstance, nullptr);
  const HWND hBar = CreateWindow("scrollbar", nullptr, WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 100, 16, frame, 0,
                                 hostInstance, nullptr);
  ASSERT_NE(vBar, 0);
  ASSERT_NE(hBar, 0);
  visible = CellRange{5, 100, 0, 0};
  EXPECT_EQ(UpdateScrollBars(vBar, hBar, &visible, &hMax, &vMax), 0);
  EXPECT_EQ(visible, (CellRange{5, 100, 8, 109}));
  EXPECT_EQ(hMax, 257 - 3);
  EXPECT_EQ(vMax, 16385 - 9);
  int low = 0, high = 0;
  GetScrollRange(vBar, SB_CTL, &low, &high);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 16385 - 9);
  GetScrollRange(hBar, SB_CTL, &low, &high);
  EXPECT_EQ(high, 257 - 3);
  EXPECT_EQ(GetScrollPos(vBar, SB_CTL), 100);
  EXPECT_EQ(GetScrollPos(hBar, SB_CTL), 5);
  // At the end of the table the last column and row stay the table's.
  visible = CellRange{255, 16380, 0, 0};
  UpdateScrollBars(vBar, hBar, &visible, &hMax, &vMax);
  EXPECT_EQ(visible, (CellRange{255, 16380, 256, 16384}));
  EXPECT_EQ(GetScrollPos(vBar, SB_CTL), 16380);
  DestroyWindow(vBar);
  DestroyWindow(hBar);
}

TEST_F(GeometryTest, ExtentsAreClampedAndPicturesHaveNoHeadingStrips) {
  const CellRange wide{1, 1, 256, 2};
  EXPECT_EQ(LOWORD(GetRangeExtent(&wide)), 32000);
  const CellRange two{1, 1, 2, 2};
  const DWORD screen = GetRangeExtent(&two);
  EXPECT_EQ(LOWORD(screen), table->rowHeaderWidth + 2 * ColumnWidth(1) + mapping.pixelWidth);
  const PaintTarget picture{0, 0, PAINT_PICTURE};
  const PaintTarget before = *SwapPaintTarget(&picture);
  EXPECT_EQ(LOWORD(GetRangeExtent(&two)), 2 * ColumnWidth(1) + mapping.pixelWidth);
  LogicalRect rect{};
  RangeToLogicalRect(&rect, &two, 1, 1);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  SwapPaintTarget(&before);
  EXPECT_EQ(mapping.paintTarget.mode, PAINT_SCREEN);
}

TEST_F(GeometryTest, ClippingToTheCellAreaKeepsTheHeadingsOut) {
  const HDC dc = SheetDc();
  const RECT inHeadings{0, 0, 100, 100};
  EXPECT_EQ(ClipToCellArea(dc, &inHeadings), 1);
  const RECT cells = MakeRect(0, 0, 3000, 3000);
  ASSERT_EQ(ClipToCellArea(dc, &cells), 0);
  RECT box{};
  GetClipBox(dc, &box);
  EXPECT_EQ(box.left, table->rowHeaderWidth + mapping.pixelWidth);
  EXPECT_EQ(box.top, table->columnHeaderHeight + mapping.pixelHeight);
  RestoreDC(dc, -1);
  Release(dc);
}

// A one-unit line on a 600-dpi page still covers a device pixel when it is snapped.
TEST_F(GeometryTest, SnappedLinesNeverVanishOnAFinePrinter) {
  PrinterConfig fine;
  fine.dpiX = fine.dpiY = 600;
  ConfigurePrinter("Fine", fine);
  const HDC printer = CreateDC("PSCRIPT", "Fine", "LPT1:", nullptr);
  ASSERT_NE(printer, 0);
  SetMapMode(printer, MM_ANISOTROPIC);
  SetWindowExt(printer, 1440, 1440);
  SetViewportExt(printer, 600, 600);
  lifecycle.printRendering = 1;
  ClearGdiCallRecords();
  PatBltSnapped(printer, 100, 100, 1, 500, PATCOPY);
  lifecycle.printRendering = 0;
  bool found = false;
  for (const GdiCallRecord& call : GetGdiCallRecords()) {
    if (call.op != GdiOp::PatBlt) continue;
    EXPECT_GE(call.args[2] - call.args[0], 1);
    found = true;
  }
  EXPECT_TRUE(found);
  DeleteDC(printer);
}

TEST_F(GeometryTest, AScrollFartherThanTheCellAreaInvalidatesItInstead) {
  const HDC dc = SheetDc();
  ValidateRect(grid, nullptr);
  ScrollRows(dc, grid, table->cellAreaRight, table->cellAreaBottom, 0, 100000, 0);
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(grid, &update, FALSE));
  EXPECT_EQ(update.top, Py(table->columnHeaderHeight));
  ValidateRect(grid, nullptr);
  const WORD origin = table->brushOriginY;
  ScrollRows(dc, grid, table->cellAreaRight, table->cellAreaBottom, 315, 0, 0);  // one row
  EXPECT_EQ(table->brushOriginY, (origin + 8 - 21 % 8) % 8);
  EXPECT_TRUE(GetUpdateRect(grid, &update, FALSE));
  Release(dc);
}

}  // namespace
