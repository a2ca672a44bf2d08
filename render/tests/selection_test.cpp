// Selection feedback: what each inversion covers, and that the same call takes it off again.
#include "render/selection.h"
#include "render/tests/paint_fixture.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Paints a small sheet once and keeps its pixels as the reference. The tests then draw feedback
// straight on the window's DC and compare the screen with that reference, so a test that leaves
// feedback on would spoil its own later comparisons.
class SelectionTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    PutText(1, 1, "a1");
    PutNumber(2, 2, 22);
    PutText(3, 5, "c5 with a longer text");
    PaintSheet(CellRange{0, 0, 0, 0}, 0, 0);
    painted = Pixels();
  }
  // Calls `toggle` twice on the sheet window's DC: something changed in between, and every pixel is
  // back afterwards.
  template <typename Toggle>
  void ExpectToggles(Toggle toggle) {
    // The check between the two calls matters: a function that drew nothing would pass the last
    // comparison as well.
    const HDC dc = SheetDc();
    toggle(dc);
    EXPECT_NE(Pixels(), painted);
    toggle(dc);
    Release(dc);
    EXPECT_EQ(Pixels(), painted);
  }
  // Pixels are stored row by row, so (x, y) lies at y * kWidth + x.
  COLORREF Before(int x, int y) const { return painted[static_cast<std::size_t>(y * kWidth + x)]; }
  // The XOR flips the red, green and blue bytes and leaves the top byte alone: white 0xFFFFFF
  // becomes black 0.
  bool Inverted(int x, int y) const { return Pixel(x, y) == (Before(x, y) ^ 0x00FFFFFFu); }
  bool Same(int x, int y) const { return Pixel(x, y) == Before(x, y); }
  int MidX(int column) const { return (CellLeftPx(column) + CellRightPx(column)) / 2; }
  int MidY(int row) const { return (CellTopPx(row) + CellBottomPx(row)) / 2; }
  std::vector<COLORREF> painted;
  CellRange visible() const { return table->visibleRange; }
};

TEST_F(SelectionTest, EveryFeedbackComesOffWithTheSameCall) {
  const CellRange v = visible();
  const CellRange range{1, 1, 3, 3};
  ExpectToggles([&](HDC dc) { DrawSelection(dc, SEL_CELLS, &v, &range, 1, 1, 1); });
  // Columns 1 to 256 make these whole rows, just as rows 1 to 16384 make the next range whole
  // columns.
  const CellRange rows{1, 2, 256, 3};
  ExpectToggles([&](HDC dc) { DrawSelection(dc, SEL_ROWS, &v, &rows, 1, 2, 1); });
  const CellRange columns{2, 1, 3, 16384};
  ExpectToggles([&](HDC dc) { DrawSelection(dc, SEL_COLUMNS, &v, &columns, 2, 1, 1); });
  ExpectToggles([&](HDC dc) { DrawActiveCellFrame(dc, &v, 2, 2, false); });
  ExpectToggles([&](HDC dc) { DrawDragFrame(dc, SEL_CELLS, &range, &v); });
  ExpectToggles([&](HDC dc) { InvertRowHeadingBand(dc, 1, 3, 2, 4, 6, v.left, v.top); });
  ExpectToggles([&](HDC dc) { InvertColumnHeadingBand(dc, 1, 3, 2, 4, 1, v.left, v.top); });
}

// The frame covers left to left + 2 and right - 2 to right, and likewise from top to bottom. The
// pixels just inside and just outside are checked too, so a frame that is too thick or shifted by
// one pixel fails.
TEST_F(SelectionTest, ASingleCellShowsOnlyItsFrameThreePixelsThickAndOnePixelPastItsEdges) {
  const CellRange v = visible();
  const CellRange single{2, 2, 2, 2};
  const HDC dc = SheetDc();
  DrawSelection(dc, SEL_CELLS, &v, &single, 2, 2, 1);
  Release(dc);
  const int left = CellLeftPx(2), right = CellRightPx(2), top = CellTopPx(2), bottom = CellBottomPx(2);
  const int y = MidY(2), x = MidX(2);
  EXPECT_TRUE(Same(left + 10, y)) << "the cell is not inverted";
  for (int i = left; i < left + 3; ++i) EXPECT_TRUE(Inverted(i, y)) << i;
  EXPECT_TRUE(Same(left + 3, y));
  for (int i = right - 2; i <= right; ++i) EXPECT_TRUE(Inverted(i, y)) << i;
  EXPECT_TRUE(Same(right + 1, y));
  EXPECT_TRUE(Same(right - 3, y));
  for (int i = top; i < top + 3; ++i) EXPECT_TRUE(Inverted(x, i)) << i;
  EXPECT_TRUE(Same(x, top + 3));
  for (int i = bottom - 2; i <= bottom; ++i) EXPECT_TRUE(Inverted(x, i)) << i;
  EXPECT_TRUE(Same(x, bottom + 1));
}

// The whole range is inverted except the inside of the active cell A1, while the frame along A1's
// edges stays inverted.
TEST_F(SelectionTest, ARangeIsInvertedWithTheActiveCellShownNormalInsideItsFrame) {
  const CellRange v = visible();
  const CellRange range{1, 1, 3, 3};
  const HDC dc = SheetDc();
  DrawSelection(dc, SEL_CELLS, &v, &range, 1, 1, 1);
  Release(dc);
  EXPECT_TRUE(Inverted(MidX(3) + 20, MidY(3)));
  EXPECT_TRUE(Inverted(CellLeftPx(2) + 1, MidY(2)));
  EXPECT_TRUE(Same(MidX(1) + 20, MidY(1))) << "the active cell looks normal";
  EXPECT_TRUE(Inverted(CellLeftPx(1) + 1, MidY(1))) << "inside its frame";
  EXPECT_TRUE(Same(MidX(4), MidY(4))) << "outside the selection";
}

TEST_F(SelectionTest, WholeRowsAreInvertedWithTheirHeadings) {
  const CellRange v = visible();
  const CellRange rows{1, 2, 256, 2};
  // The heading's colour is read before the selection is drawn, because the inverted colour is
  // worked out from it.
  const COLORREF heading = Pixel(3, MidY(2));
  const HDC dc = SheetDc();
  // Active cell 0, 0 lies outside the sheet, so no cell of the row is left out of the inversion.
  DrawSelection(dc, SEL_ROWS, &v, &rows, 0, 0, 1);
  Release(dc);
  EXPECT_EQ(Pixel(3, MidY(2)), heading ^ 0x00FFFFFFu);
  EXPECT_EQ(Pixel(MidX(6), MidY(2)), kBlack);
  EXPECT_EQ(Pixel(MidX(6), MidY(3)), kWhite);
}

// Changing the selection inverts exactly the difference: the screen equals a fresh inversion of
// the new selection.
TEST_F(SelectionTest, TheDeltaOfTwoSelectionsIsExactlyTheirDifference) {
  const CellRange v = visible();
  struct Case {
    CellRange from, to;
  };
  const Case cases[] = {
      {{1, 1, 2, 2}, {1, 1, 3, 4}},  // both dimensions grow
      {{1, 1, 2, 2}, {1, 1, 2, 4}},  // rows 3 and 4 of A and B only
      {{2, 2, 4, 4}, {1, 3, 3, 6}},  // moved
      {{1, 1, 3, 3}, {2, 2, 2, 2}},  // shrunk to one cell (kind 4 still inverts it)
  };
  for (const Case& c : cases) {
    const HDC dc = SheetDc();
    // First the target selection is drawn alone and its pixels kept, then it is taken off again.
    // The last argument is 1 to put a selection on and 0 to take it off.
    DrawSelection(dc, SEL_RANGE_ALWAYS, &v, &c.to, 0, 0, 1);
    const std::vector<COLORREF> fresh = Pixels();
    DrawSelection(dc, SEL_RANGE_ALWAYS, &v, &c.to, 0, 0, 0);
    ASSERT_EQ(Pixels(), painted);
    CellRange old = c.from;
    DrawSelection(dc, SEL_RANGE_ALWAYS, &v, &old, 0, 0, 1);
    // The delta call also brings `old` up to the new selection, so a caller can pass the same
    // record for the next change.
    InvertSelectionDelta(dc, &c.to, &old, &v, SEL_CELLS);
    EXPECT_TRUE(old == c.to);
    EXPECT_EQ(Pixels(), fresh) << c.to.right << "," << c.to.bottom;
    // Back to the plain sheet, so that each case starts from the same pixels.
    DrawSelection(dc, SEL_RANGE_ALWAYS, &v, &c.to, 0, 0, 0);
    Release(dc);
    ASSERT_EQ(Pixels(), painted);
  }
}

TEST_F(SelectionTest, ARubberBandLeavesOutTheSidesOfWholeColumnsAndBeyondTheWindow) {
  const CellRange v = visible();
  const HDC dc = SheetDc();
  // Counts the sides of a frame as the PATINVERT blits recorded by one call. The second call takes
  // the frame off after the counting, so its blits are not counted and the next frame starts on a
  // clean screen.
  auto sides = [&](std::int16_t kind, const CellRange& range) {
    ClearGdiCallRecords();
    DrawDragFrame(dc, kind, &range, &v);
    int count = 0;
    for (const GdiCallRecord& call : GetGdiCallRecords()) count += call.op == GdiOp::PatBlt && call.rop == PATINVERT;
    DrawDragFrame(dc, kind, &range, &v);
    return count;
  };
  EXPECT_EQ(sides(SEL_CELLS, CellRange{2, 2, 3, 3}), 4);
  EXPECT_EQ(sides(SEL_COLUMNS, CellRange{2, 1, 3, 16384}), 2);
  EXPECT_EQ(sides(SEL_ROWS, CellRange{1, 2, 256, 3}), 2);
  // The range ends five rows below the last visible one, so its bottom side is missing and three
  // remain. The next range lies wholly below the window and draws none.
  EXPECT_EQ(sides(SEL_CELLS, CellRange{2, 2, 3, static_cast<std::int16_t>(v.bottom + 5)}), 3);
  EXPECT_EQ(sides(SEL_CELLS, CellRange{2, static_cast<std::int16_t>(v.bottom + 3), 2,
                                       static_cast<std::int16_t>(v.bottom + 3)}),
            0);
  Release(dc);
  EXPECT_EQ(Pixels(), painted);
}

}  // namespace
