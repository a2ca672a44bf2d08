// Fill and border brushes, pixel by pixel: the layouts of the patterns, the colours that go through
// the colour library and those that do not, the border cache, the fill renderer and the graphics
// libraries' start and stop.
#include <functional>

#include "render/borders.h"
#include "render/tests/paint_fixture.h"

namespace {

// These tests ask for brushes, paint them into a small bitmap and compare every pixel with a rule
// for the pattern. Others count GDI objects and paint library calls around an operation, to show
// what is cached, freed or called once. The colour conversion and the brush failure are switches
// that outlast a call, so the fixture resets both after each test. Brushes from the Create
// functions belong to the test, while those from GetBorderBrush stay with the cache.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The colour library's conversion in these tests: a recognisable change of every colour it sees.
COLORREF Darken(COLORREF colour, WORD) { return colour & 0x007F7F7Fu; }

class BrushTest : public PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    screen = GetDC(grid);
  }
  void TearDown() override {
    // Both switches are cleared here, so a test may leave them on even when an assertion ends it
    // early. The DC goes back before the base class takes the window down.
    SetColourConversionForTests(nullptr);
    SetSolidBrushFailureForTests(false);
    ReleaseDC(grid, screen);
    PaintTest::TearDown();
  }
  // The 8 x 8 cell the brush paints from origin (0, 0), row by row.
  std::vector<COLORREF> Cell(HBRUSH brush) const {
    const HDC memory = CreateCompatibleDC(screen);
    // The bitmap is made compatible with the screen DC, because a new memory DC holds a monochrome
    // bitmap and would lose the colours.
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
    const HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    const HGDIOBJ oldBrush = SelectObject(memory, brush);
    PatBlt(memory, 0, 0, 8, 8, PATCOPY);
    std::vector<COLORREF> cell;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) cell.push_back(GetPixel(memory, x, y));
    }
    // The brush has to be out of the DC again, since ExpectLayout deletes it afterwards.
    SelectObject(memory, oldBrush);
    SelectObject(memory, oldBitmap);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return cell;
  }
  // Takes over the brush and deletes it, so a brush owned by the border cache must not be passed
  // in. The mark function says for each x and y whether the pixel has the on colour.
  void ExpectLayout(HBRUSH brush, COLORREF on, COLORREF off, const std::function<bool(int, int)>& mark) const {
    ASSERT_NE(brush, 0);
    const std::vector<COLORREF> cell = Cell(brush);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(cell[static_cast<std::size_t>(y * 8 + x)], mark(x, y) ? on : off) << x << "," << y;
    }
    DeleteObject(brush);
  }
  HDC screen = 0;
};

TEST_F(BrushTest, GreysGoToTheDeviceUnchangedAndOtherColoursThroughTheColourLibrary) {
  SetColourConversionForTests(Darken);
  const int before = GetPaintLibraryCallCount(1, 530);
  // Darken would turn 0x80 into 0, so an unchanged grey shows that the conversion was passed by,
  // as the unchanged call count does.
  EXPECT_EQ(ToDeviceColour(0x00808080u), 0x00808080u);
  EXPECT_EQ(GetPaintLibraryCallCount(1, 530), before);
  EXPECT_EQ(ToDeviceColour(0x000000FFu), 0x0000007Fu);
  EXPECT_EQ(GetPaintLibraryCallCount(1, 530), before + 1);
  // "No colour" stands for the default, and only the 24 colour bits count.
  EXPECT_EQ(ToDeviceColour(MIXED_COLOUR), kBlack);
  // Once the high byte AB is dropped, the rest is the same grey and stays unconverted.
  EXPECT_EQ(ToDeviceColour(0xAB808080u), 0x00808080u);
}

TEST_F(BrushTest, EachPatternHasItsLayout) {
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  // Patterns run from 0 to 14; the numbers just outside on either side give no brush.
  EXPECT_EQ(CreateFillBrush(screen, 15, red, blue), 0);
  EXPECT_EQ(CreateFillBrush(screen, -1, red, blue), 0);
  ExpectLayout(CreateFillBrush(screen, 0, red, blue), red, red, [](int, int) { return true; });
  ExpectLayout(CreateFillBrush(screen, 11, red, blue), blue, blue, [](int, int) { return true; });
  // Checkerboards: the top left square is foreground.
  ExpectLayout(CreateFillBrush(screen, 12, red, blue), red, blue, [](int x, int y) { return (x / 4 + y / 4) % 2 == 0; });
  // Squares of two pixels: (2, 0) gives 1 + 0, which is odd and so blue, while (2, 2) gives 1 + 1
  // and is red.
  ExpectLayout(CreateFillBrush(screen, 13, red, blue), red, blue, [](int x, int y) { return (x / 2 + y / 2) % 2 == 0; });
  ExpectLayout(CreateFillBrush(screen, 14, red, blue), red, blue, [](int x, int y) { return (x + y) % 2 == 0; });
  // Dots.
  ExpectLayout(CreateFillBrush(screen, 6, red, blue), red, blue, [](int x, int y) { return x % 4 == 2 && y % 4 == 2; });
  ExpectLayout(CreateFillBrush(screen, 7, red, blue), red, blue, [](int x, int y) { return x % 2 == 0 && y % 2 == 0; });
  ExpectLayout(CreateFillBrush(screen, 8, red, blue), red, blue, [](int x, int y) { return (x + y) % 2 == 0; });
  // Patterns 9 and 10 reverse 7 and 6: the dots take the background colour and the ground the
  // foreground. Pattern 9 thus has 16 background pixels of 64, pattern 10 only 4.
  ExpectLayout(CreateFillBrush(screen, 9, red, kWhite), kWhite, red, [](int x, int y) { return x % 2 == 0 && y % 2 == 0; });
  ExpectLayout(CreateFillBrush(screen, 10, red, blue), blue, red, [](int x, int y) { return x % 4 == 2 && y % 4 == 2; });
  // Hatches: foreground lines on the background.
  ExpectLayout(CreateFillBrush(screen, 4, red, blue), red, blue, [](int, int y) { return y == 0; });
  ExpectLayout(CreateFillBrush(screen, 5, red, blue), red, blue, [](int x, int) { return x == 0; });
  ExpectLayout(CreateFillBrush(screen, 2, red, blue), red, blue, [](int x, int y) { return x == y; });
  ExpectLayout(CreateFillBrush(screen, 1, red, blue), red, blue, [](int x, int y) { return x + y == 7; });
  // The two diagonals never share a pixel in an 8 x 8 cell, so 16 pixels are foreground.
  ExpectLayout(CreateFillBrush(screen, 3, red, blue), red, blue, [](int x, int y) { return x == y || x + y == 7; });
}

TEST_F(BrushTest, DotMarksTakeTheRawColourAndCheckerboardsTheDeviceColour) {
  SetColourConversionForTests(Darken);
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  // Patterns 8 and 14 have the same layout, so only the conversion tells them apart. For pattern 8
  // the pixel (0, 0) keeps red at 255 while (1, 0) has blue at 127; for pattern 14 both are 127.
  ExpectLayout(CreateFillBrush(screen, 8, red, blue), red, Darken(blue, 0), [](int x, int y) { return (x + y) % 2 == 0; });
  ExpectLayout(CreateFillBrush(screen, 14, red, blue), Darken(red, 0), Darken(blue, 0),
               [](int x, int y) { return (x + y) % 2 == 0; });
}

TEST_F(BrushTest, StripesRunAcrossTheLine) {
  const COLORREF green = RGB(0, 128, 0);
  // The last argument turns the stripes: 0 gives horizontal bands, here rows 0, 1, 4 and 5 in
  // green, and 1 gives vertical ones.
  ExpectLayout(CreateStripeBrush(screen, 13, green, kWhite, 0), green, kWhite, [](int, int y) { return y % 4 < 2; });
  ExpectLayout(CreateStripeBrush(screen, 12, green, kWhite, 1), green, kWhite, [](int x, int) { return x < 4; });
  ExpectLayout(CreateStripeBrush(screen, 0, green, kWhite, 0), green, green, [](int, int) { return true; });
  EXPECT_EQ(CreateStripeBrush(screen, 7, green, kWhite, 0), 0);
  EXPECT_EQ(CreateStripeBrush(screen, -1, green, kWhite, 0), 0);
}

TEST_F(BrushTest, TheBorderCacheKeepsOneBrushPerStyleAndColour) {
  std::int16_t width = 0;
  const HBRUSH solid = GetBorderBrush(screen, 7, &width, RGB(1, 2, 3));
  EXPECT_EQ(width, 1);
  // Style 7 shares slot 0 with the solid one-pixel line, so the slot number is not always the
  // style number.
  EXPECT_EQ(brushes.borderBrushes[0].brush, solid);
  GetBorderBrush(screen, 2, &width, 0);
  EXPECT_EQ(width, 3);
  const int objects = CountGdiObjectsForTests();
  const HBRUSH dashed = GetBorderBrush(screen, 4, &width, RGB(0, 0, 255));
  EXPECT_EQ(CountGdiObjectsForTests(), objects + 1);
  EXPECT_EQ(GetBorderBrush(screen, 4, &width, RGB(0, 0, 255)), dashed);
  EXPECT_EQ(CountGdiObjectsForTests(), objects + 1);
  // A slot holds one colour at a time. Asking for red deletes the blue brush, which keeps the
  // object count level, so the handle in dashed must not be used from here on.
  GetBorderBrush(screen, 4, &width, RGB(255, 0, 0));  // the blue one goes
  EXPECT_EQ(CountGdiObjectsForTests(), objects + 1);
  FreeBorderBrushes();
  EXPECT_EQ(brushes.borderBrushes[4].brush, 0);
  EXPECT_NE(GetBorderBrush(screen, 4, &width, RGB(255, 0, 0)), 0);
  // Without a brush from the colour library: the stock black brush, and the slot stays empty.
  FreeBorderBrushes();
  SetSolidBrushFailureForTests(true);
  EXPECT_EQ(GetBorderBrush(screen, 1, &width, RGB(9, 9, 9)), static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The stock brush is shared by the system, so it is handed out without being stored as a brush
  // of the cache.
  EXPECT_EQ(brushes.borderBrushes[1].brush, 0);
}

TEST_F(BrushTest, ShadingAThousandCellsLeavesTheGdiObjectsAsTheyWere) {
  BorderBlock shaded{};
  shaded.borderFlags = BORDER_SHADED;
  for (int pattern = 0; pattern <= 14; ++pattern) {
    // Each pattern fills a column of its own, pattern 0 in column 1 up to pattern 14 in column 15,
    // so every way of making a brush is covered.
    shaded.shading = ShadingRecord{0, static_cast<WORD>(pattern), RGB(255, 255, 0), RGB(0, 0, 128)};
    for (int row = 1; row <= 67; ++row) SetCellBorders(static_cast<std::int16_t>(pattern + 1), static_cast<std::int16_t>(row), &shaded);
  }
  table->visibleRange = CellRange{1, 1, 15, 67};
  table->cellAreaRight = 30000;
  table->cellAreaBottom = 30000;
  const HDC dc = SheetDc();
  const CellRange range{1, 1, 15, 67};
  // Counted after the DC is obtained and again before it is released, so the difference covers the
  // shading alone.
  const int objects = CountGdiObjectsForTests();
  PaintRangeShading(dc, 1, 1, &range);  // 1005 shaded cells
  EXPECT_EQ(CountGdiObjectsForTests(), objects);
  Release(dc);
}

TEST_F(BrushTest, AFountainFillIsDrawnByARendererOfTheDrawingsOwnDc) {
  // Only the address of this local matters: it stands for the fill object. That is why the
  // definition and the table's pointer are both cleared before the test ends.
  int fills = 0;
  table->fillList = &fills;
  const FillDefinition fountain{RGB(255, 0, 0), RGB(0, 0, 255)};
  SetFillDefinitionForTests(&fills, 7, &fountain);
  BorderBlock shaded{};
  shaded.borderFlags = BORDER_SHADED;
  // Fill id 7 leads to the definition stored above. Both colours of the record are black, so the
  // red and blue seen below can only come from that definition.
  shaded.shading = ShadingRecord{7, 0, 0, 0};
  SetCellBorders(2, 2, &shaded);
  PaintSheet(CellRange{0, 0, 0, 0}, 0, 0);
  EXPECT_EQ(CountLiveRenderers(), 0) << "freed at the end of the drawing";
  EXPECT_EQ(GetPaintLibraryCallCount(2, 24), 1);
  const int x = (CellLeftPx(2) + CellRightPx(2)) / 2;
  EXPECT_EQ(Pixel(x, CellTopPx(2) + 1) & 0xFF, 0xFFu) << "red at the top";
  const COLORREF bottom = Pixel(x, CellBottomPx(2) - 1);
  // A COLORREF keeps blue in its third byte and red in the lowest. The bounds leave some room, as
  // the last step of the gradient need not reach pure blue.
  EXPECT_GT((bottom >> 16) & 0xFF, 0xE0u) << "blue at the bottom";
  EXPECT_LT(bottom & 0xFF, 0x20u);
  SetFillDefinitionForTests(&fills, 7, nullptr);
  table->fillList = nullptr;
}

TEST_F(BrushTest, TheGraphicsStateIsBoundOnceAndTheLibrariesStartAndStopInOrder) {
  StopGraphicsLibraries();  // the module's start-up started them
  // The counts are cleared after the stop, so the calls checked below all belong to the start that
  // follows.
  ResetPaintLibrariesForTests();
  ASSERT_TRUE(StartGraphicsLibraries(frame));
  GraphicsState* state = GetGraphicsState();
  const GraphicsState copy = *state;  // packed: read by copy
  EXPECT_EQ(copy.bound, 1);
  EXPECT_EQ(copy.frameWindow, frame);
  EXPECT_EQ(copy.three, 3);
  // Binding again while bound returns the same state, and the count of 1 on the next line shows
  // that the library was not called a second time.
  EXPECT_EQ(BindGraphicsState(frame), state);
  EXPECT_EQ(GetPaintLibraryCallCount(4, 500), 1);
  for (int ordinal : {401, 900}) EXPECT_EQ(GetPaintLibraryCallCount(4, ordinal), 1);
  for (int ordinal : {21, 101}) EXPECT_EQ(GetPaintLibraryCallCount(2, ordinal), 1);
  EXPECT_EQ(GetPaintLibraryCallCount(3, 109), 1);
  StopGraphicsLibraries();
  EXPECT_EQ(GetPaintLibraryCallCount(4, 513), 1);
  EXPECT_EQ(GetPaintLibraryCallCount(4, 902), 1);
  EXPECT_EQ(brushes.utilityResourceHandle, nullptr);
  EXPECT_EQ(CheckPaintLibraries(), nullptr);
  const GraphicsState stopped = *GetGraphicsState();
  EXPECT_EQ(stopped.bound, 0);
  // A second start binds the state again; the module's shut-down stops it.
  ASSERT_TRUE(StartGraphicsLibraries(frame));
  // The count runs on from the reset, so 2 means one binding for each of the two starts.
  EXPECT_EQ(GetPaintLibraryCallCount(4, 500), 2);
}

}  // namespace
