// Borders on their exact pixels, double lines of neighbours meeting, grid lines and page breaks,
// and the host's tag highlights.
#include "core/pagesetup.h"
#include "render/borders.h"
#include "render/tests/paint_fixture.h"

namespace {

// Each test puts borders, page breaks or tag types into cells of the fixture's table, paints the
// sheet and reads single pixels back at positions worked out from the cell edges. Set-up has to
// come before PaintSheet, because the checks look at the pixels that call left behind. The border
// tests draw in red, so a red pixel marks a border and can't be mistaken for the ground. The
// picture test differs: it plays a metafile into a bitmap of its own and searches that.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class BorderTest : public PaintTest {
 protected:
  const CellRange none{0, 0, 0, 0};
  // The styles follow the order of the sides array: left, top, right, bottom. The bits choose
  // which sides count, so a style given for a side without its bit is only filler, as the three
  // zeros are in Sides(BORDER_BOTTOM, 0, 0, 0, 6).
  static BorderBlock Sides(BYTE bits, BYTE left, BYTE top, BYTE right, BYTE bottom) {
    BorderBlock block{};
    block.borderFlags = bits;
    block.sides[0] = {kRed, left};
    block.sides[1] = {kRed, top};
    block.sides[2] = {kRed, right};
    block.sides[3] = {kRed, bottom};
    return block;
  }
};

// Style 0 is 1 pixel on the edge, style 1 two pixels from the edge on, style 2 three pixels
// centred on the edge.
TEST_F(BorderTest, EachSideLiesOnItsExactPixels) {
  const BorderBlock block = Sides(BORDER_SIDES, 0, 1, 2, 0);
  SetCellBorders(3, 3, &block);
  PaintSheet(none, 0, 0);
  const int left = CellLeftPx(3), right = CellRightPx(3), top = CellTopPx(3), bottom = CellBottomPx(3);
  // Samples are taken halfway along each side, because near a corner the red of the adjoining side
  // would hide a wrong width.
  const int midX = (left + right) / 2, midY = (top + bottom) / 2;
  EXPECT_EQ(Pixel(left, midY), kRed);
  EXPECT_NE(Pixel(left - 1, midY), kRed);
  EXPECT_NE(Pixel(left + 1, midY), kRed);
  EXPECT_EQ(Pixel(midX, top), kRed);
  EXPECT_EQ(Pixel(midX, top + 1), kRed);
  EXPECT_NE(Pixel(midX, top + 2), kRed);
  EXPECT_NE(Pixel(midX, top - 1), kRed);
  for (int x = right - 1; x <= right + 1; ++x) EXPECT_EQ(Pixel(x, midY), kRed) << x;
  EXPECT_NE(Pixel(right - 2, midY), kRed);
  EXPECT_NE(Pixel(right + 2, midY), kRed);
  EXPECT_EQ(Pixel(midX, bottom), kRed);
  EXPECT_NE(Pixel(midX, bottom + 1), kRed);
  EXPECT_NE(Pixel(midX, bottom - 1), kRed);
}

// Two neighbours with double bottom borders: two continuous lines a break-line width above and
// below the edge, through the shared corner.
TEST_F(BorderTest, DoubleBordersOfNeighboursJoinIntoTwoContinuousLines) {
  const BorderBlock block = Sides(BORDER_BOTTOM, 0, 0, 0, 6);
  SetCellBorders(2, 2, &block);
  SetCellBorders(3, 2, &block);
  PaintSheet(none, 0, 0);
  const int edge = CellBottomPx(2);
  const int offset = Py(viewGeometry.breakLineWidth.y);
  // With an offset of 0 both lines would lie on the edge, and the loop would demand red and not
  // red of the same pixel.
  ASSERT_GE(offset, 2);
  // The run crosses the shared edge at CellRightPx(2), where a gap between the two cells' lines
  // would show. Two pixels at each outer end are left out.
  for (int x = CellLeftPx(2) + 2; x < CellRightPx(3) - 2; ++x) {
    EXPECT_EQ(Pixel(x, edge - offset), kRed) << x;
    EXPECT_EQ(Pixel(x, edge + offset), kRed) << x;
    EXPECT_NE(Pixel(x, edge), kRed) << x;
  }
  EXPECT_EQ(ResolveBorderJoins(2, 2, 3) & 0x08, 0x08);  // the right neighbour's bottom is double
}

// A cell's double left and double top borders meet in a mitred corner: the outer lines run on to
// their crossing a break-line width outside the corner, the inner ones stop at theirs inside it.
TEST_F(BorderTest, DoubleLeftAndTopBordersMeetInAMitredCorner) {
  const BorderBlock block = Sides(BORDER_LEFT | BORDER_TOP, 6, 6, 0, 0);
  SetCellBorders(3, 3, &block);
  PaintSheet(none, 0, 0);
  const int left = CellLeftPx(3), top = CellTopPx(3);
  const int b = Px(viewGeometry.breakLineWidth.x);
  // One b serves for x and y below, which holds only while both widths come to the same number of
  // pixels.
  ASSERT_EQ(b, Py(viewGeometry.breakLineWidth.y));
  // With left 100, top 50 and b 2, the outer lines cross at (98, 48) and the inner ones at (102,
  // 52). The pixels (102, 51) and (101, 52) must then stay free of red, or an inner line has run
  // on towards the outer one.
  EXPECT_EQ(Pixel(left - b, top - b), kRed) << "the outer lines reach their crossing";
  EXPECT_EQ(Pixel(left - b, top - b + 1), kRed);
  EXPECT_EQ(Pixel(left - b + 1, top - b), kRed);
  EXPECT_EQ(Pixel(left + b, top + b), kRed) << "the inner lines meet inside the corner";
  EXPECT_NE(Pixel(left + b, top + b - 1), kRed) << "the inner left line is cut back";
  EXPECT_NE(Pixel(left + b - 1, top + b), kRed) << "the inner top line is cut back";
  const int midY = (CellTopPx(3) + CellBottomPx(3)) / 2, midX = (CellLeftPx(3) + CellRightPx(3)) / 2;
  EXPECT_EQ(Pixel(left - b, midY), kRed);
  EXPECT_EQ(Pixel(left + b, midY), kRed);
  EXPECT_NE(Pixel(left, midY), kRed);
  EXPECT_EQ(Pixel(midX, top - b), kRed);
  EXPECT_EQ(Pixel(midX, top + b), kRed);
}

TEST_F(BorderTest, WithGridLinesOffTheScreenStillShowsPageBreaksAndAPictureNeither) {
  table->gridLines = 0;
  AccessPageBreak(3, BREAK_SET, 1, 0);  // before column C
  PutText(1, 1, "x");
  PaintSheet(none, 0, 0);
  const int y = (CellTopPx(4) + CellBottomPx(4)) / 2;
  EXPECT_EQ(Pixel(CellLeftPx(2), y), kWhite) << "no grid line";
  bool blue = false;
  // One blue pixel among four down the line is enough, so a line with gaps passes too.
  for (int dy = 0; dy < 4; ++dy) blue = blue || Pixel(CellLeftPx(3), y + dy) == RGB(0, 0, 255);
  EXPECT_TRUE(blue) << "the page-break line";
  ClearGdiCallRecords();
  const CellRange range{1, 1, 4, 4};
  const HANDLE picture = RenderRangePicture(3, &range, SEL_CELLS);
  ASSERT_NE(picture, 0);
  auto* pict = static_cast<METAFILEPICT*>(GlobalLock(picture));
  const HDC memory = CreateCompatibleDC(0);
  const HBITMAP bitmap = CreateBitmap(200, 200, 1, 32, nullptr);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  PatBlt(memory, 0, 0, 200, 200, WHITENESS);
  // The mapping mode is set before the extents, which Windows ignores in modes with fixed scales.
  // 1440 units become 96 pixels, 15 units to a pixel, so the 200-pixel bitmap shows 3000 units
  // each way.
  SetMapMode(memory, MM_ANISOTROPIC);
  SetWindowExt(memory, 1440, 1440);
  SetViewportExt(memory, 96, 96);
  PlayMetaFile(memory, pict->hMF);
  // GetPixel takes logical coordinates, so the mode returns to one unit per pixel before the scan.
  SetMapMode(memory, MM_TEXT);
  int coloured = 0;
  for (int yy = 0; yy < 200; ++yy) {
    for (int xx = 0; xx < 200; ++xx) {
      const COLORREF pixel = GetPixel(memory, xx, yy);
      coloured += pixel == RGB(0, 0, 255) ? 1 : 0;
    }
  }
  EXPECT_EQ(coloured, 0);
  // The bitmap must leave the DC before it can be deleted. The metafile is deleted while the block
  // is still locked, since its handle is read from there, and freeing the block would not delete
  // it.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  DeleteMetaFile(pict->hMF);
  GlobalUnlock(picture);
  GlobalFree(picture);
}

TEST_F(BorderTest, TagHighlightsShadeByTypeAndTypesOutsideTheHostsAreRefused) {
  table->showTagHighlights = 1;
  ASSERT_NE(table->tagManager, nullptr);
  // This helper takes the row before the column, unlike SetCellBorders and GetTagHighlight: (3, 2,
  // 1) gives type 1 to the cell read below as (2, 3).
  SetCellTagTypeForTests(nullptr, 2, 2, 4);
  SetCellTagTypeForTests(nullptr, 3, 2, 1);
  SetCellTagTypeForTests(nullptr, 4, 2, 13);
  BorderBlock own{};
  own.borderFlags = BORDER_SHADED;
  own.shading = ShadingRecord{0, 0, RGB(0, 255, 0), RGB(0, 255, 0)};
  SetCellBorders(2, 3, &own);
  SetCellBorders(2, 4, &own);
  BorderBlock block{};
  GetTagHighlight(2, 2, &block);
  EXPECT_TRUE(block.borderFlags & BORDER_SHADED);
  COLORREF foreground = block.shading.foreground;  // a packed field: read by copy
  EXPECT_EQ(foreground, RGB(170, 170, 170));
  // GetTagHighlight alters the block it is handed, so the cell's own borders are loaded first;
  // only then can the test tell shading that was removed from shading that was kept.
  GetCellBorders(2, 3, &block);
  GetTagHighlight(2, 3, &block);
  EXPECT_FALSE(block.borderFlags & BORDER_SHADED) << "type 1 clears the cell's own shading";
  GetCellBorders(2, 4, &block);
  GetTagHighlight(2, 4, &block);
  foreground = block.shading.foreground;
  EXPECT_EQ(foreground, RGB(0, 255, 0)) << "type 13 is no type of the host";
  EXPECT_EQ(GetCellTagType(2, 4), 0);
  PaintSheet(none, 0, 0);
  EXPECT_EQ(Pixel((CellLeftPx(2) + CellRightPx(2)) / 2, CellTopPx(2) + 3), RGB(170, 170, 170));
  EXPECT_EQ(Pixel((CellLeftPx(2) + CellRightPx(2)) / 2, CellTopPx(3) + 3), kWhite);
}

TEST_F(BorderTest, AHighlightFrameDrawsTheCellsSidesInBlackTwoPixelLines) {
  table->showTagHighlights = 1;
  SetCellTagTypeForTests(nullptr, 3, 3, 6);
  SetHighlightInfoForTests(nullptr, 3, 3, 1);  // the left side
  // The left side comes from the highlight and the bottom from the cell's own borders. The bottom
  // is set as a red one-pixel line, yet it must come out black and two pixels wide.
  const BorderBlock block = Sides(BORDER_BOTTOM, 0, 0, 0, 0);
  SetCellBorders(3, 3, &block);
  PaintSheet(none, 0, 0);
  const int midY = (CellTopPx(3) + CellBottomPx(3)) / 2, midX = (CellLeftPx(3) + CellRightPx(3)) / 2;
  EXPECT_EQ(Pixel(CellLeftPx(3), midY), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(CellLeftPx(3) + 1, midY), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(midX, CellBottomPx(3)), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(midX, CellBottomPx(3) + 1), RGB(0, 0, 0));
  EXPECT_NE(Pixel(midX, CellTopPx(3) + 1), RGB(0, 0, 0)) << "no top side";
}

}  // namespace
