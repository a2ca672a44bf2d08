// Bitmaps and memory DCs: compatible formats, selection rules, blits with colour conversion, and
// the pattern brushes that the fill painter builds from small bitmaps.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

class BitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetUserForTests();
    screen = GetDC(0);
  }
  void TearDown() override {
    if (const char* broken = CheckGdiState(); broken != nullptr) ADD_FAILURE() << broken;
    ReleaseDC(0, screen);
    EXPECT_EQ(CountGdiObjectsForTests(), 0);
    EXPECT_EQ(CountOpenDcsForTests(), 0);
    ResetUserForTests();
  }
  static void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT rect{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), static_cast<std::int16_t>(right),
              static_cast<std::int16_t>(bottom)};
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
  }
  HDC screen = 0;
};

TEST_F(BitmapTest, MemoryDcsDrawOnTheSelectedBitmapOfTheirFormat) {
  HDC memory = CreateCompatibleDC(screen);
  ASSERT_NE(memory, 0);
  BITMAP info{};
  HBITMAP mono = CreateCompatibleBitmap(memory, 10, 10);  // the 1 x 1 black and white default
  ASSERT_EQ(GetObject(mono, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  EXPECT_EQ(info.bmWidthBytes, 2);
  HBITMAP colour = CreateCompatibleBitmap(screen, 20, 10);
  GetObject(colour, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 32);
  EXPECT_EQ(info.bmWidth, 20);
  EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSX), 96);

  HGDIOBJ defaultBitmap = SelectObject(memory, colour);
  ASSERT_NE(defaultBitmap, 0);
  EXPECT_EQ(GetDeviceCaps(memory, HORZRES), 20);
  EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 32);
  EXPECT_EQ(GetPixel(memory, 3, 3), kBlack);  // a new compatible bitmap is black
  Fill(memory, 0, 0, 5, 5, RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(memory, 4, 4), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(memory, 20, 0), CLR_INVALID);
  EXPECT_EQ(GetScreenPixel(4, 4), kWhite);  // the screen is untouched
  ClearGdiCallRecords();
  Rectangle(memory, 0, 0, 3, 3);
  EXPECT_TRUE(GetGdiCallRecords().empty());  // memory drawing is not logged

  // One DC at a time; no deleting while selected.
  HDC other = CreateCompatibleDC(screen);
  EXPECT_EQ(SelectObject(other, colour), 0);
  EXPECT_FALSE(DeleteObject(colour));
  EXPECT_EQ(SelectObject(screen, colour), 0);  // not a memory DC
  EXPECT_EQ(SelectObject(memory, defaultBitmap), colour);
  EXPECT_EQ(SelectObject(other, colour), defaultBitmap);
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteObject(colour));
  EXPECT_TRUE(DeleteObject(mono));
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), 0);
  EXPECT_EQ(CreateCompatibleDC(0x7777), 0);
}

TEST_F(BitmapTest, BlitsConvertBetweenBlackAndWhiteAndColour) {
  // A black and white bitmap from bits: rows of two bytes, 1 is white.
  const BYTE bits[4] = {0xA0, 0x00, 0x50, 0x00};  // row 0: 1 0 1 0, row 1: 0 1 0 1
  HBITMAP mono = CreateBitmap(4, 2, 1, 1, bits);
  HDC monoDc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(monoDc, mono);
  SetTextColor(screen, RGB(255, 0, 0));
  SetBkColor(screen, RGB(0, 0, 255));
  EXPECT_TRUE(BitBlt(screen, 10, 10, 4, 2, monoDc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetScreenPixel(10, 10), RGB(0, 0, 255));  // 1: the background colour
  EXPECT_EQ(GetScreenPixel(11, 10), RGB(255, 0, 0));  // 0: the text colour
  EXPECT_EQ(GetScreenPixel(11, 11), RGB(0, 0, 255));
  EXPECT_EQ(GetScreenPixel(14, 10), kWhite);
  // Colour to black and white: the source's background colour becomes white, the rest black.
  Fill(screen, 0, 0, 4, 1, RGB(0, 255, 0));
  SetPixel(screen, 2, 0, RGB(7, 7, 7));
  SetBkColor(screen, RGB(0, 255, 0));
  EXPECT_TRUE(BitBlt(monoDc, 0, 0, 4, 1, screen, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(monoDc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(monoDc, 2, 0), kBlack);
  // Stretching doubles each pixel; a source without pixels fails unless it is not read.
  HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_FALSE(BitBlt(screen, 0, 0, 4, 4, ic, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(screen, 30, 30, 2, 2, 0, 0, 0, BLACKNESS));
  EXPECT_EQ(GetScreenPixel(31, 31), kBlack);
  SetTextColor(screen, kBlack);
  SetBkColor(screen, kWhite);
  EXPECT_TRUE(StretchBlt(screen, 40, 40, 8, 4, monoDc, 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(GetScreenPixel(40, 40), kWhite);
  EXPECT_EQ(GetScreenPixel(41, 41), kWhite);
  EXPECT_EQ(GetScreenPixel(42, 40), kWhite);  // the source's second pixel turned white above
  EXPECT_EQ(GetScreenPixel(44, 40), kBlack);
  EXPECT_EQ(GetScreenPixel(45, 41), kBlack);
  SelectObject(monoDc, old);
  DeleteDC(monoDc);
  DeleteDC(ic);
  DeleteObject(mono);
}

// The fill painter's recipe for a dot pattern: an 8 x 8 compatible bitmap filled with the ground,
// marks set pixel by pixel, then a pattern brush made from it.
TEST_F(BitmapTest, APatternBrushRepeatsItsBitmapFromTheBrushOrigin) {
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP cell = CreateCompatibleBitmap(screen, 8, 8);
  HGDIOBJ old = SelectObject(memory, cell);
  HBRUSH ground = CreateSolidBrush(RGB(200, 200, 0));
  HGDIOBJ oldBrush = SelectObject(memory, ground);
  PatBlt(memory, 0, 0, 8, 8, PATCOPY);
  SelectObject(memory, oldBrush);
  DeleteObject(ground);
  for (int y = 2; y < 8; y += 4) {
    for (int x = 2; x < 8; x += 4) SetPixel(memory, x, y, RGB(0, 0, 128));
  }
  SelectObject(memory, old);
  DeleteDC(memory);
  HBRUSH pattern = CreatePatternBrush(cell);
  DeleteObject(cell);
  RECT area{0, 0, 16, 16};
  FillRect(screen, &area, pattern);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool mark = x % 4 == 2 && y % 4 == 2;
      EXPECT_EQ(GetScreenPixel(x, y), mark ? RGB(0, 0, 128) : RGB(200, 200, 0)) << x << "," << y;
    }
  }
  LOGBRUSH logBrush{};
  GetObject(pattern, sizeof logBrush, &logBrush);
  EXPECT_EQ(logBrush.lbStyle, BS_PATTERN);
  DeleteObject(pattern);
}

// The fill painter's recipe for a hatch in two colours: Out = ((Out xor A) and not M) xor A.
TEST_F(BitmapTest, AHatchInTwoColoursComesFromThreeBitmapsAndTheirRasterOperations) {
  const COLORREF foreground = RGB(255, 0, 0);
  const COLORREF background = RGB(0, 128, 0);
  HDC dcA = CreateCompatibleDC(screen);
  HDC dcM = CreateCompatibleDC(screen);
  HDC dcOut = CreateCompatibleDC(screen);
  HBITMAP a = CreateCompatibleBitmap(screen, 8, 8);
  HBITMAP m = CreateBitmap(8, 8, 1, 1, nullptr);
  HBITMAP out = CreateCompatibleBitmap(screen, 8, 8);
  HGDIOBJ oldA = SelectObject(dcA, a);
  HGDIOBJ oldM = SelectObject(dcM, m);
  HGDIOBJ oldOut = SelectObject(dcOut, out);
  for (HDC dc : {dcA, dcM, dcOut}) PatBlt(dc, 0, 0, 8, 8, WHITENESS);
  Fill(dcA, 0, 0, 8, 8, foreground);
  Fill(dcOut, 0, 0, 8, 8, background);
  HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, kBlack);
  RECT all{0, 0, 8, 8};
  FillRect(dcM, &all, hatch);
  DeleteObject(hatch);
  PatBlt(dcM, 0, 0, 8, 8, DSTINVERT);
  BitBlt(dcOut, 0, 0, 8, 8, dcA, 0, 0, SRCINVERT);
  BitBlt(dcOut, 0, 0, 8, 8, dcM, 0, 0, 0x00220326);
  BitBlt(dcOut, 0, 0, 8, 8, dcA, 0, 0, SRCINVERT);
  int lines = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const COLORREF pixel = GetPixel(dcOut, x, y);
      const bool onHatch = GetPixel(dcM, x, y) == kWhite;
      EXPECT_EQ(pixel, onHatch ? foreground : background) << x << "," << y;
      lines += onHatch ? 1 : 0;
    }
  }
  EXPECT_EQ(lines, 8);  // one diagonal through the cell
  SelectObject(dcA, oldA);
  SelectObject(dcM, oldM);
  SelectObject(dcOut, oldOut);
  for (HDC dc : {dcA, dcM, dcOut}) DeleteDC(dc);
  for (HBITMAP bitmap : {a, m, out}) DeleteObject(bitmap);
}

}  // namespace
