// The screen's raster device: raster operations against bitwise models, lines without their last
// pixel, rectangles, hatches, text, window origins and clips, and the journal in device space.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/gdi/gdi.h"
#include "platform/tests/test_folder.h"
#include "platform/tests/user_logwindow_test.h"

namespace {

// Draws through a device context and reads the result back from the emulated screen with
// GetScreenPixel, or from the list of recorded calls. The fixture opens a screen DC for each test
// and checks GDI's state before closing it, so a test has to deselect and delete what it creates.
// Expected pixels come from bitwise formulas or from coordinates worked out by hand, and both
// assume that right and bottom edges are excluded. Tests of recorded calls clear the list first,
// because they index it from zero.
class RasterTest : public LoggingWindowTest {
 protected:
  void SetUp() override {
    LoggingWindowTest::SetUp();
    dc = GetDC(0);
    ASSERT_NE(dc, 0);
  }
  void TearDown() override {
    // The check runs while the DC is still open. A problem is added as a failure without leaving
    // the function, so the release and the base teardown still happen.
    if (const char* broken = CheckGdiState(); broken != nullptr) ADD_FAILURE() << broken;
    ReleaseDC(0, dc);
    LoggingWindowTest::TearDown();
  }
  void Fill(int left, int top, int right, int bottom, COLORREF colour) {
    // The brush is handed to FillRect and never selected into the DC, so it can be deleted
    // straight afterwards.
    HBRUSH brush = CreateSolidBrush(colour);
    RECT rect{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), static_cast<std::int16_t>(right),
              static_cast<std::int16_t>(bottom)};
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
  }
  // Counts the screen pixels of the rectangle that differ from `colour`.
  static int CountOther(int left, int top, int right, int bottom, COLORREF colour) {
    // Right and bottom are exclusive, so CountOther(10, 10, 20, 11, c) looks at the ten pixels of
    // row 10. An empty rectangle gives 0.
    int count = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) count += GetScreenPixel(x, y) != colour ? 1 : 0;
    }
    return count;
  }
  HDC dc = 0;
};

constexpr COLORREF kWhite = RGB(255, 255, 255);

TEST_F(RasterTest, PatBltEvaluatesEachRasterOperationFromItsCode) {
  // The red bytes 0x3C and 0x55 pair up every combination of a pattern bit and a destination bit,
  // so a wrong entry in an operation's truth table changes the result.
  const COLORREF pattern = RGB(0x3C, 0xA5, 0x0F);
  const COLORREF destination = RGB(0x55, 0x0F, 0xF0);
  struct Case {
    DWORD rop;
    // The models work on the whole COLORREF, so ~ also sets the unused top byte. The comparisons
    // below mask with 0xFFFFFF: ~0x00F00F55 is 0xFF0FF0AA and is compared as 0x0FF0AA.
    std::function<COLORREF(COLORREF, COLORREF)> model;  // (pattern, destination)
  };
  // Bits 16 to 23 of a code are its truth table, found by applying the operation to P = 0xF0 and D
  // = 0xAA. P & D gives 0xA0, hence 0x00A000C9, and D & ~P gives 0x0A, hence 0x000A0329. None of
  // these operations needs a source bitmap.
  const Case cases[] = {
      {PATCOPY, [](COLORREF p, COLORREF) { return p; }},
      {PATINVERT, [](COLORREF p, COLORREF d) { return p ^ d; }},
      {DSTINVERT, [](COLORREF, COLORREF d) { return ~d; }},
      {BLACKNESS, [](COLORREF, COLORREF) { return COLORREF{0}; }},
      {WHITENESS, [](COLORREF, COLORREF) { return COLORREF{0xFFFFFF}; }},
      {0x00A000C9, [](COLORREF p, COLORREF d) { return p & d; }},   // DPa
      {0x00FA0089, [](COLORREF p, COLORREF d) { return p | d; }},   // DPo
      {0x000F0001, [](COLORREF p, COLORREF) { return ~p; }},        // Pn
      {0x00AA0029, [](COLORREF, COLORREF d) { return d; }},         // D
      {0x000A0329, [](COLORREF p, COLORREF d) { return d & ~p; }},  // DPna
  };
  HBRUSH brush = CreateSolidBrush(pattern);
  HGDIOBJ old = SelectObject(dc, brush);
  int x = 0;
  for (const Case& c : cases) {
    Fill(x, 0, x + 4, 4, destination);
    // The span starts at x + 3 - 2 = x + 1 and stops before x + 3. The corner checks at x and x +
    // 3 catch a block that is shifted or one pixel too large.
    EXPECT_TRUE(PatBlt(dc, x + 3, 3, -2, -2, c.rop));  // negative sizes: pixels 1 and 2
    EXPECT_EQ(GetScreenPixel(x + 1, 1), c.model(pattern, destination) & 0xFFFFFFu) << std::hex << c.rop;
    EXPECT_EQ(GetScreenPixel(x + 2, 2), c.model(pattern, destination) & 0xFFFFFFu) << std::hex << c.rop;
    EXPECT_EQ(GetScreenPixel(x, 0), destination);
    EXPECT_EQ(GetScreenPixel(x + 3, 3), destination);
    x += 4;
  }
  // Row 10 lies below the patches, so it is still white and inverts to black. Column 2 is the
  // excluded right edge.
  RECT rect{0, 10, 2, 11};
  InvertRect(dc, &rect);
  EXPECT_EQ(GetScreenPixel(1, 10), RGB(0, 0, 0));
  EXPECT_EQ(GetScreenPixel(2, 10), kWhite);
  // A selected brush can't be deleted, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(brush);
}

TEST_F(RasterTest, Rop2CombinesPenAndBrushWithTheScreen) {
  // As in the raster operation test, the red bytes 0xF0 and 0x5A contain all four pairs of bits.
  const COLORREF brushColour = RGB(0xF0, 0x33, 0x0F);
  const COLORREF destination = RGB(0x5A, 0xFF, 0x01);
  struct Case {
    int rop2;
    COLORREF expected;
  };
  // R2_MASKPENNOT keeps brush bits where the screen has none: red is 0xF0 & ~0x5A = 0xA0, green
  // 0x33 & ~0xFF = 0 and blue 0x0F & ~0x01 = 0x0E.
  const Case cases[] = {
      {R2_COPYPEN, brushColour},
      {R2_XORPEN, (brushColour ^ destination) & 0xFFFFFF},
      {R2_NOT, ~destination & 0xFFFFFF},
      {R2_MASKPEN, brushColour & destination},
      {R2_MERGEPEN, brushColour | destination},
      {R2_NOTCOPYPEN, ~brushColour & 0xFFFFFF},
      {R2_NOP, destination},
      {R2_BLACK, 0},
      {R2_WHITE, 0xFFFFFF},
      {R2_MASKPENNOT, brushColour & ~destination & 0xFFFFFF},
  };
  HBRUSH brush = CreateSolidBrush(brushColour);
  SelectObject(dc, brush);
  // Without an outline the sampled pixel shows the brush alone. The mode set by SetROP2 governs
  // fills as well as lines.
  SelectObject(dc, GetStockObject(NULL_PEN));
  // Zero is no drawing mode, so the call reports failure with 0 instead of a previous mode.
  EXPECT_EQ(SetROP2(dc, 0), 0);
  int x = 0;
  for (const Case& c : cases) {
    Fill(x, 0, x + 5, 5, destination);
    SetROP2(dc, c.rop2);
    Rectangle(dc, x, 0, x + 5, 5);  // null pen: fills (x, 0) to (x + 4, 4)
    EXPECT_EQ(GetScreenPixel(x + 3, 3), c.expected) << c.rop2;
    EXPECT_EQ(GetScreenPixel(x + 4, 4), destination) << c.rop2;
    x += 5;
  }
  // The stock brush replaces the custom one so that the deletion below can succeed.
  SetROP2(dc, R2_COPYPEN);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(brush);
}

TEST_F(RasterTest, LinesLeaveOutTheirLastPixelAndRectanglesTheirRightAndBottomEdges) {
  const COLORREF black = RGB(0, 0, 0);
  MoveTo(dc, 10, 10);
  // Paints x = 10 to 19. The end point is left to whatever line continues from there.
  LineTo(dc, 20, 10);
  EXPECT_EQ(CountOther(10, 10, 20, 11, black), 0);
  EXPECT_EQ(GetScreenPixel(20, 10), kWhite);
  EXPECT_EQ(GetScreenPixel(9, 10), kWhite);
  MoveTo(dc, 30, 30);
  LineTo(dc, 25, 35);  // diagonal up to (26, 34)
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetScreenPixel(30 - i, 30 + i), black) << i;
  EXPECT_EQ(GetScreenPixel(25, 35), kWhite);
  // Three pixels centred on y = 40 cover rows 39 to 41, so row 42 must stay white.
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
  HGDIOBJ oldPen = SelectObject(dc, wide);
  MoveTo(dc, 40, 40);
  LineTo(dc, 50, 40);
  EXPECT_EQ(GetScreenPixel(45, 39), RGB(0, 0, 255));
  EXPECT_EQ(GetScreenPixel(45, 41), RGB(0, 0, 255));
  EXPECT_EQ(GetScreenPixel(45, 42), kWhite);
  // This puts back the pen the DC started with, which the black outline of the rectangle below
  // relies on, and frees the wide pen for deletion.
  SelectObject(dc, oldPen);
  DeleteObject(wide);
  HPEN dotted = CreatePen(PS_DOT, 1, black);
  SelectObject(dc, dotted);
  // In transparent mode the gaps of a styled pen leave the screen as it was. Over 12 pixels, x = 0
  // to 2 and 6 to 8 are drawn, which makes 6.
  SetBkMode(dc, TRANSPARENT);
  MoveTo(dc, 0, 60);
  LineTo(dc, 12, 60);
  EXPECT_EQ(CountOther(0, 60, 12, 61, kWhite), 6);  // three on, three off
  SelectObject(dc, oldPen);
  DeleteObject(dotted);

  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(dc, red);
  // The outline takes columns 100 and 109 and rows 100 and 104. The brush fills what is left,
  // columns 101 to 108 and rows 101 to 103.
  Rectangle(dc, 100, 100, 110, 105);
  EXPECT_EQ(GetScreenPixel(100, 100), black);
  EXPECT_EQ(GetScreenPixel(109, 104), black);
  EXPECT_EQ(GetScreenPixel(110, 102), kWhite);
  EXPECT_EQ(GetScreenPixel(105, 105), kWhite);
  EXPECT_EQ(CountOther(101, 101, 109, 104, RGB(255, 0, 0)), 0);
  // The corners are sorted before drawing, so (120, 120) becomes the top left pixel of the outline
  // and not an excluded edge.
  Rectangle(dc, 130, 130, 120, 120);  // corners in any order
  EXPECT_EQ(GetScreenPixel(120, 120), black);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
  EXPECT_EQ(SetPixel(dc, 200, 200, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(dc, 200, 200), RGB(1, 2, 3));
  // A point outside the drawable area yields CLR_INVALID, which can't be mistaken for a colour
  // that was set.
  EXPECT_EQ(SetPixel(dc, -5, 0, RGB(1, 2, 3)), CLR_INVALID);
}

TEST_F(RasterTest, HatchesFollowTheBrushOriginAndTheBackgroundMode) {
  // The pattern repeats every 8 pixels with its line in the first row, so rows 0 and 8 are red.
  // The DC is still in opaque mode, so the rows between take the background colour.
  HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(255, 0, 0));
  SetBkColor(dc, RGB(0, 0, 255));
  RECT rect{0, 0, 16, 16};
  FillRect(dc, &rect, hatch);
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(GetScreenPixel(5, y), y % 8 == 0 ? RGB(255, 0, 0) : RGB(0, 0, 255)) << y;
  }
  SetBkMode(dc, TRANSPARENT);
  // Moving the origin down by 3 moves the lines from rows 0 and 8 to rows 3 and 11.
  SetBrushOrg(dc, 0, 3);
  RECT second{20, 0, 36, 16};
  FillRect(dc, &second, hatch);
  EXPECT_EQ(GetScreenPixel(25, 3), RGB(255, 0, 0));
  EXPECT_EQ(GetScreenPixel(25, 11), RGB(255, 0, 0));
  EXPECT_EQ(GetScreenPixel(25, 0), kWhite);  // the gaps are left
  HBRUSH cross = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
  // The square is exactly one 8 by 8 period of the pattern, so the count holds although the origin
  // is still shifted. The two diagonals share no pixel, hence 8 + 8.
  RECT third{40, 0, 48, 8};
  FillRect(dc, &third, cross);
  EXPECT_EQ(CountOther(40, 0, 48, 8, kWhite), 16);  // two diagonals of 8
  DeleteObject(hatch);
  DeleteObject(cross);
  // A pattern brush needs a bitmap handle. With zero there, creation fails and leaves nothing to
  // delete.
  LOGBRUSH pattern{BS_PATTERN, 0, 0};
  EXPECT_EQ(CreateBrushIndirect(&pattern), 0);
}

TEST_F(RasterTest, TextDrawsGlyphsInsideItsCellsAndAlignsOnTheReferencePoint) {
  // A negative height asks for the character height, without internal leading, so the cell height
  // has to be read from the text metrics.
  HFONT font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const int width = LOWORD(static_cast<LPARAM>(GetTextExtent(dc, "Hg", 2)));
  // With baseline alignment y = 100 is the baseline, so the cells reach up by tmAscent and down by
  // tmDescent. Transparent mode keeps the background white, so each pixel that isn't white belongs
  // to a glyph.
  SetTextAlign(dc, TA_BASELINE);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  ASSERT_TRUE(TextOut(dc, 100, 100, "Hg", 2));
  const int top = 100 - tm.tmAscent;
  const int bottom = 100 + tm.tmDescent;
  // The bound is loose because the exact number of pixels depends on the font's shapes. The three
  // checks after it look at bands around the cells, with one column of slack on the right.
  EXPECT_GT(CountOther(100, top, 100 + width, bottom, kWhite), 20);
  EXPECT_EQ(CountOther(90, top - 10, 100 + width + 10, top, kWhite), 0);  // above the cells
  EXPECT_EQ(CountOther(90, bottom, 100 + width + 10, bottom + 10, kWhite), 0);
  EXPECT_EQ(CountOther(100 + width + 1, top, 100 + width + 10, bottom, kWhite), 0);
  int stem = 0;  // the H's left stem: solid black pixels near x = 102 above the baseline
  // Row 95 crosses the stem five rows above the baseline. Smoothed edge pixels are not pure black,
  // so one solid pixel is enough.
  for (int x = 100; x < 106; ++x) stem += GetScreenPixel(x, 95) == RGB(0, 0, 0) ? 1 : 0;
  EXPECT_GE(stem, 1);
  // Opaque: the cells take the background colour; right alignment ends the text at x.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(0, 255, 0));
  // The cells now span x = 300 - width to 299 and y = 200 to 200 + tmHeight - 1. The checks sit on
  // the first and last pixels and just outside them.
  SetTextAlign(dc, TA_RIGHT | TA_TOP);
  TextOut(dc, 300, 200, "Hg", 2);
  EXPECT_EQ(GetScreenPixel(300 - width, 200), RGB(0, 255, 0));
  EXPECT_EQ(GetScreenPixel(299, 200 + tm.tmHeight - 1), RGB(0, 255, 0));
  EXPECT_EQ(GetScreenPixel(300, 200), kWhite);
  EXPECT_EQ(GetScreenPixel(300 - width - 1, 200), kWhite);
  // Clipped to a rectangle; the current position moves by the extent.
  SetBkMode(dc, TRANSPARENT);
  // With TA_UPDATECP the text starts at the current position, and the coordinates passed to the
  // call are ignored. The zeros given to ExtTextOut therefore still draw at (400, 300).
  SetTextAlign(dc, TA_UPDATECP | TA_TOP);
  MoveTo(dc, 400, 300);
  RECT clip{400, 300, 405, 330};
  ExtTextOut(dc, 0, 0, ETO_CLIPPED, &clip, "WWW", 3, nullptr);
  EXPECT_EQ(CountOther(405, 280, 500, 340, kWhite), 0);
  EXPECT_GT(CountOther(400, 300, 405, 330, kWhite), 0);
  // Clipping hides pixels but doesn't shorten the advance: the position moves by the width of all
  // three letters although only 5 columns show.
  EXPECT_EQ(LOWORD(static_cast<LPARAM>(GetCurrentPosition(dc))),
            400 + LOWORD(static_cast<LPARAM>(GetTextExtent(dc, "WWW", 3))));
  // Underline and strike-out rules run under the whole text.
  HFONT underlined = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 1, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc, underlined);
  // Setting the alignment anew also drops TA_UPDATECP, so the coordinates of TextOut count again.
  // Spaces have no ink, so whatever shows below the baseline is the underline.
  SetTextAlign(dc, TA_BASELINE);
  TextOut(dc, 100, 500, "   ", 3);
  EXPECT_GT(CountOther(100, 500, 100 + LOWORD(static_cast<LPARAM>(GetTextExtent(dc, "   ", 3))), 500 + tm.tmDescent,
                       kWhite),
            0);
  // The underlined font is still selected, so a stock font takes its place before both are
  // deleted.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  DeleteObject(underlined);
}

TEST_F(RasterTest, AWindowDcDrawsAtItsClientOriginInsideItsParentsClient) {
  HWND top = MakeTopWindow("t", WS_POPUP | WS_VISIBLE);
  // The popup covers screen columns 50 to 149 and rows 60 to 139.
  MoveWindow(top, 50, 60, 100, 80, FALSE);
  HWND child = MakeChildWindow(top, 1);
  // The child starts at screen (50 + 70, 60 + 10) = (120, 70). Only 150 - 120 = 30 columns and 140
  // - 70 = 70 rows of it lie inside the parent, which gives the clip box below.
  MoveWindow(child, 70, 10, 100, 100, FALSE);  // reaches past its parent's right and bottom
  HDC childDc = GetDC(child);
  RECT clipBox{};
  EXPECT_EQ(GetClipBox(childDc, &clipBox), SIMPLEREGION);
  EXPECT_EQ(clipBox.right, 30);
  EXPECT_EQ(clipBox.bottom, 70);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT all{0, 0, 100, 100};
  FillRect(childDc, &all, blue);
  EXPECT_EQ(GetScreenPixel(120, 70), RGB(0, 0, 255));   // the child's client (0, 0)
  EXPECT_EQ(GetScreenPixel(149, 139), RGB(0, 0, 255));  // the parent's last pixel
  EXPECT_EQ(GetScreenPixel(150, 100), kWhite);
  EXPECT_EQ(GetScreenPixel(130, 140), kWhite);
  EXPECT_EQ(GetPixel(childDc, 0, 0), RGB(0, 0, 255));
  // Client x = 40 is screen x = 160, beyond the parent's last column 149.
  EXPECT_EQ(GetPixel(childDc, 40, 0), CLR_INVALID);  // clipped away
  ReleaseDC(child, childDc);

  // Clipping by rectangles: intersect, exclude, restore.
  HDC topDc = GetDC(top);
  // The saved level is what brings the full clip back after the narrowing below.
  EXPECT_EQ(SaveDC(topDc), 1);
  EXPECT_EQ(IntersectClipRect(topDc, 10, 10, 30, 30), SIMPLEREGION);
  // Cutting a hole out of the 20 by 20 square leaves an area that one rectangle can't describe,
  // hence COMPLEXREGION.
  EXPECT_EQ(ExcludeClipRect(topDc, 15, 15, 20, 20), COMPLEXREGION);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(topDc, &all, red);
  EXPECT_EQ(GetScreenPixel(50 + 10, 60 + 10), RGB(255, 0, 0));
  EXPECT_EQ(GetScreenPixel(50 + 17, 60 + 17), RGB(255, 255, 255));
  EXPECT_EQ(GetScreenPixel(50 + 30, 60 + 30), RGB(255, 255, 255));
  EXPECT_FALSE(PtVisible(topDc, 17, 17));
  RECT inside{12, 12, 14, 14};
  EXPECT_TRUE(RectVisible(topDc, &inside));
  // This rectangle lies wholly inside the hole from 15 to 20, so nothing remains to draw on.
  EXPECT_EQ(IntersectClipRect(topDc, 16, 16, 19, 19), NULLREGION);
  EXPECT_EQ(GetClipBox(topDc, &clipBox), NULLREGION);
  // -1 undoes the most recent SaveDC, and the clip is the whole client area again.
  EXPECT_TRUE(RestoreDC(topDc, -1));
  EXPECT_EQ(GetClipBox(topDc, &clipBox), SIMPLEREGION);
  EXPECT_EQ(clipBox.right, 100);
  // Under the sheet mapping the clip box comes back in twips.
  SetMapMode(topDc, MM_ANISOTROPIC);
  // 1440 units over 96 pixels make 15 units a pixel, so the client of 100 by 80 pixels reads as
  // 1500 by 1200.
  SetWindowExt(topDc, 1440, 1440);
  SetViewportExt(topDc, 96, 96);
  GetClipBox(topDc, &clipBox);
  EXPECT_EQ(clipBox.right, 1500);
  EXPECT_EQ(clipBox.bottom, 1200);
  // Clip regions are given in device pixels and are not scaled by the mapping: 5 pixels come back
  // as 5 * 15 = 75 units.
  HRGN region = CreateRectRgn(0, 0, 5, 5);
  EXPECT_EQ(SelectClipRgn(topDc, region), SIMPLEREGION);
  GetClipBox(topDc, &clipBox);
  EXPECT_EQ(clipBox.right, 75);
  // Selecting no region removes the clip, leaving the plain visible area.
  EXPECT_EQ(SelectClipRgn(topDc, 0), SIMPLEREGION);
  DeleteObject(region);
  ReleaseDC(top, topDc);

  // A hidden window draws nothing.
  ShowWindow(top, SW_HIDE);
  HDC hiddenDc = GetDC(top);
  // Screen (55, 65) is client (5, 5), outside the clip of the earlier red fill, so blue there
  // could only come from this call.
  FillRect(hiddenDc, &all, blue);
  EXPECT_EQ(GetScreenPixel(55, 65), RGB(255, 255, 255));
  EXPECT_EQ(GetClipBox(hiddenDc, &clipBox), NULLREGION);
  ReleaseDC(top, hiddenDc);
  DeleteObject(blue);
  DeleteObject(red);
  EXPECT_EQ(CountOpenDcsForTests(), 1);  // the fixture's
}

TEST_F(RasterTest, WindowsAboveAndClippedChildrenCutTheVisibleArea) {
  HWND lower = MakeTopWindow("lower", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
  MoveWindow(lower, 0, 0, 100, 100, FALSE);
  HWND child = MakeChildWindow(lower, 1);
  // The child takes columns and rows 60 to 79 of the lower window.
  MoveWindow(child, 60, 60, 20, 20, FALSE);
  HWND upper = MakeTopWindow("upper", WS_POPUP | WS_VISIBLE);
  // The upper window takes columns 50 to 149 and rows 0 to 39, so (60, 50) lies below it and above
  // the child.
  MoveWindow(upper, 50, 0, 100, 40, FALSE);
  // Zero as the window to insert after means the top of the stacking order. The assertion below
  // stops the test if that failed, as the pixels depend on it.
  SetWindowPos(upper, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);  // on top
  ASSERT_EQ(GetWindow(lower, GW_HWNDPREV), upper);
  HDC lowerDc = GetDC(lower);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT all{0, 0, 100, 100};
  FillRect(lowerDc, &all, blue);
  EXPECT_EQ(GetScreenPixel(10, 10), RGB(0, 0, 255));
  EXPECT_EQ(GetScreenPixel(60, 10), kWhite);  // under the upper window
  EXPECT_EQ(GetScreenPixel(60, 50), RGB(0, 0, 255));
  EXPECT_EQ(GetScreenPixel(65, 65), kWhite);  // the child, clipped out of its parent
  // The rectangle is reused for the result. An area with a corner and a hole cut out is complex.
  EXPECT_EQ(GetClipBox(lowerDc, &all), COMPLEXREGION);
  ReleaseDC(lower, lowerDc);
  DeleteObject(blue);
}

TEST_F(RasterTest, TheJournalLogsDeviceSpaceCalls) {
  HWND window = MakeTopWindow("w", WS_POPUP | WS_VISIBLE);
  MoveWindow(window, 10, 10, 200, 200, FALSE);
  HDC windowDc = GetDC(window);
  SetMapMode(windowDc, MM_ANISOTROPIC);
  SetWindowExt(windowDc, 1440, 1440);
  SetViewportExt(windowDc, 96, 96);
  // Records from creating and moving the window are dropped, so the three calls below sit at
  // indexes 0 to 2. Creating and selecting the font adds none.
  ClearGdiCallRecords();
  // At 15 units a pixel, 1440 by 720 is logged as 96 by 48.
  Rectangle(windowDc, 0, 0, 1440, 720);
  // The log holds edges, not sizes: left is 15 / 15 = 1 and right is (15 + 1425) / 15 = 96, not
  // the width of 95.
  PatBlt(windowDc, 15, 15, 1425, 15, PATINVERT);
  HFONT font = CreateFont(-200, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(windowDc, font);
  SetTextAlign(windowDc, TA_BASELINE);
  // The reference point (150, 300) is logged as (10, 20).
  TextOut(windowDc, 150, 300, "ab", 2);
  const auto& calls = GetGdiCallRecords();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].op, GdiOp::Rectangle);
  EXPECT_EQ(calls[0].args[2], 96);
  EXPECT_EQ(calls[0].args[3], 48);
  EXPECT_EQ(calls[1].op, GdiOp::PatBlt);
  EXPECT_EQ(calls[1].args[0], 1);
  EXPECT_EQ(calls[1].args[2], 96);
  EXPECT_EQ(calls[1].rop, PATINVERT);
  EXPECT_EQ(calls[2].op, GdiOp::TextOut);
  EXPECT_EQ(calls[2].args[0], 10);
  EXPECT_EQ(calls[2].args[1], 20);
  EXPECT_EQ(calls[2].font, font);
  EXPECT_EQ(std::string(calls[2].text.begin(), calls[2].text.end()), "ab");
  EXPECT_EQ(calls[2].hwnd, window);
  SelectObject(windowDc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  ReleaseDC(window, windowDc);
}

TEST_F(RasterTest, InformationContextsMeasureButDrawNothingAndPrintersAnswerEscapes) {
  HDC ic = CreateIC("display", nullptr, nullptr, nullptr);
  ClearGdiCallRecords();
  // Drawing on an information context reports success although no pixel changes and no call is
  // recorded.
  EXPECT_TRUE(Rectangle(ic, 0, 0, 50, 50));
  EXPECT_TRUE(TextOut(ic, 0, 0, "x", 1));
  EXPECT_EQ(GetGdiCallRecords().size(), 0u);
  EXPECT_EQ(GetScreenPixel(0, 0), kWhite);
  EXPECT_NE(GetTextExtent(ic, "x", 1), 0u);
  EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(ic, HORZRES), GetSystemMetrics(SM_CXSCREEN));
  // Zero means that the display doesn't support this escape, unlike the -1 of a failed one.
  EXPECT_EQ(Escape(ic, STARTDOC, 0, nullptr, nullptr), 0);
  // The context came from CreateIC, so ReleaseDC refuses it and DeleteDC has to free it. The last
  // check of this test shows the opposite case.
  EXPECT_FALSE(ReleaseDC(0, ic));
  EXPECT_TRUE(DeleteDC(ic));

  HDC printer = CreateDC("PSCRIPT", "Any Printer", "LPT1:", nullptr);
  ASSERT_NE(printer, 0);
  EXPECT_EQ(GetDeviceCaps(printer, HORZRES), 2400);
  EXPECT_EQ(GetDeviceCaps(printer, NUMCOLORS), 2);
  // The escapes follow a document's order: a page can end only after STARTDOC, and a second
  // STARTDOC fails while the first document is open.
  EXPECT_EQ(Escape(printer, NEWFRAME, 0, nullptr, nullptr), -1);  // outside a document
  EXPECT_EQ(Escape(printer, STARTDOC, 4, "Test", nullptr), 1);
  EXPECT_EQ(Escape(printer, STARTDOC, 4, "Test", nullptr), -1);
  POINT page{};
  EXPECT_EQ(Escape(printer, GETPHYSPAGESIZE, 0, nullptr, &page), 1);
  // The physical page is wider than the printable 2400 pixels, as it includes the margins.
  EXPECT_EQ(page.x, 2550);
  EXPECT_EQ(page.y, 3300);
  Rectangle(printer, 0, 0, 300, 300);
  EXPECT_EQ(Escape(printer, NEWFRAME, 0, nullptr, nullptr), 1);
  EXPECT_EQ(Escape(printer, ENDDOC, 0, nullptr, nullptr), 1);
  // The query passes the number of the escape as a 16-bit value, hence the size of 2.
  const std::int16_t asked = GETPRINTINGOFFSET;
  EXPECT_EQ(Escape(printer, QUERYESCSUPPORT, 2, &asked, nullptr), 1);
  EXPECT_EQ(Escape(printer, 4711, 0, nullptr, nullptr), 0);
  const auto& calls = GetGdiCallRecords();
  // Nothing from the information context was recorded, so index 0 is the early NEWFRAME. Two
  // STARTDOC calls and the page size query follow, which puts the rectangle at 4. Failed escapes
  // are logged too, with their result in args[1].
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[0].op, GdiOp::Escape);
  EXPECT_EQ(calls[0].args[0], NEWFRAME);
  EXPECT_EQ(calls[0].args[1], -1);
  EXPECT_EQ(calls[4].op, GdiOp::Rectangle);
  EXPECT_EQ(calls[4].hwnd, 0);
  EXPECT_TRUE(DeleteDC(printer));
  EXPECT_FALSE(DeleteDC(dc));  // a DC of GetDC
}

TEST_F(RasterTest, AFocusRectangleInvertsEveryOtherFramePixelAndASecondOneRemovesIt) {
  const RECT rect{10, 10, 20, 16};
  DrawFocusRect(dc, &rect);
  EXPECT_EQ(GetScreenPixel(10, 10), RGB(0, 0, 0));
  EXPECT_EQ(GetScreenPixel(11, 10), kWhite);
  EXPECT_EQ(GetScreenPixel(12, 10), RGB(0, 0, 0));
  EXPECT_EQ(CountOther(11, 11, 19, 15, kWhite), 0);  // the inside stays
  EXPECT_EQ(CountOther(20, 10, 21, 16, kWhite), 0);  // right and bottom edges excluded
  // The frame of a 10 by 6 rectangle has 2 * 10 + 2 * 6 - 4 = 28 pixels, and half of them is 14.
  EXPECT_GT(CountOther(10, 10, 20, 16, kWhite), 10);
  // Inverting the same pixels again restores them, which holds only if both calls pick the same
  // dots.
  DrawFocusRect(dc, &rect);
  EXPECT_EQ(CountOther(0, 0, 30, 30, kWhite), 0);
}

// Extreme mappings saturate instead of overflowing, and a line far longer than the screen is cut
// to what can show (it would otherwise step through 2^29 pixels).
TEST_F(RasterTest, HugeMappingsSaturateAndLongLinesAreCutToTheVisibleBox) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 1, 1);
  SetViewportExt(dc, 32767, 32767);
  // 30000 * 32767 is far beyond the 16-bit fields of a POINT, so each coordinate stops at the
  // limit on its own side.
  POINT far{30000, -30000};
  LPtoDP(dc, &far, 1);
  EXPECT_EQ(far.x, 32767);
  EXPECT_EQ(far.y, -32768);
  HPEN wide = CreatePen(PS_SOLID, 30000, RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(dc, wide);
  MoveTo(dc, -30000, 0);
  LineTo(dc, 30000, 0);  // a pen far wider than the screen: everything turns blue
  EXPECT_EQ(GetScreenPixel(500, 500), RGB(0, 0, 255));
  // The original black pen returns for the long line further down.
  SelectObject(dc, old);
  DeleteObject(wide);
  // Ten characters with this spacing at this scale advance by about 9.8 * 10^9 pixels, more than
  // 32 bits hold. The call still has to succeed.
  SetTextCharacterExtra(dc, 30000);
  EXPECT_TRUE(TextOut(dc, 0, 0, "abcdefghij", 10));
  // Going through MM_TEXT leaves the scale of 32767 behind before the next one is set up.
  SetMapMode(dc, MM_TEXT);
  SetTextCharacterExtra(dc, 0);
  SetWindowExt(dc, 1, 1);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportExt(dc, 8000, 8000);  // one logical unit is 8000 pixels
  // Clears the blue left by the wide pen, so the black and white checks below can only pass
  // through the new calls.
  PatBlt(dc, 0, 0, 1, 1, WHITENESS);
  // The line runs from -30000 * 8000 = -240000000 to 240000000, and the checks look at both ends
  // of the visible row.
  MoveTo(dc, -30000, 0);
  LineTo(dc, 30000, 0);  // from x = -2^28 to 2^28 along the top row
  EXPECT_EQ(GetScreenPixel(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetScreenPixel(GetSystemMetrics(SM_CXSCREEN) - 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetScreenPixel(5, 1), kWhite);  // the one-unit PatBlt covered the screen
}

TEST_F(RasterTest, AScreenshotIsAPngOfThePixels) {
  Fill(0, 0, 3, 2, RGB(255, 0, 0));
  TestFolder folder;
  ASSERT_TRUE(SaveScreenPng(folder.File("shot.png").c_str(), 0, 0, 3, 2));
  const std::string png = folder.Read("shot.png");
  // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13 and checksum 4.
  // The image data must come after these 33.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // IHDR: width and height big-endian, 8 bits, RGB.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x03\0\0\0\x02", 8));
  // The header data starts at offset 16. After the two 4-byte sizes come the bit depth at 24 and
  // the colour type at 25, where 2 means RGB.
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 2);
  // A folder that doesn't exist and an image without width are both reported as false.
  EXPECT_FALSE(SaveScreenPng(folder.File("missing/shot.png").c_str(), 0, 0, 3, 2));
  EXPECT_FALSE(SaveScreenPng(folder.File("empty.png").c_str(), 0, 0, 0, 2));
}

TEST_F(RasterTest, ScrollingMovesTheScreenPixelsInsideTheArea) {
  Fill(10, 10, 12, 12, RGB(255, 0, 0));
  Fill(1, 18, 3, 20, RGB(0, 0, 255));
  const RECT area{0, 0, 20, 20};
  // Each pixel inside the area moves by (5, -3): red goes from (10, 10) to (15, 7), blue from (1,
  // 18) to (6, 15).
  ScrollScreenPixels(&area, 5, -3);
  EXPECT_EQ(GetScreenPixel(15, 7), RGB(255, 0, 0));
  EXPECT_EQ(GetScreenPixel(16, 8), RGB(255, 0, 0));
  // This pixel now holds what was at (6, 14), which was white.
  EXPECT_EQ(GetScreenPixel(11, 11), kWhite);
  EXPECT_EQ(GetScreenPixel(6, 15), RGB(0, 0, 255));  // moved
  EXPECT_EQ(GetScreenPixel(1, 18), RGB(0, 0, 255));  // uncovered (x < 5): as it was
  ScrollScreenPixels(&area, 10, 0);                  // moved past the area's edge: lost
  EXPECT_EQ(GetScreenPixel(25, 7), kWhite);
  // White came in from (5, 7), while the blue block moved from x = 6 to 16 and is still inside the
  // area.
  EXPECT_EQ(GetScreenPixel(15, 7), kWhite);
  EXPECT_EQ(GetScreenPixel(16, 15), RGB(0, 0, 255));
}

}  // namespace
