// What the sheet painter asks of GDI, pixel by pixel: the blits it uses against their boolean
// formulas, pattern brushes at a brush origin, inversions undone by a second call, saved DC states,
// the capabilities of colour and black and white devices, and pictures that keep the blits that
// read a bitmap.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

class PaintGdiTest : public ::testing::Test {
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
  // A memory DC on a new bitmap of the given depth, and its cleanup.
  struct Canvas {
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ old = 0;
  };
  Canvas MakeCanvas(int width, int height, int bits) const {
    Canvas canvas;
    canvas.dc = CreateCompatibleDC(screen);
    canvas.bitmap = bits == 1 ? CreateBitmap(width, height, 1, 1, nullptr) : CreateCompatibleBitmap(screen, width, height);
    canvas.old = SelectObject(canvas.dc, canvas.bitmap);
    return canvas;
  }
  static void Free(const Canvas& canvas) {
    SelectObject(canvas.dc, canvas.old);
    DeleteDC(canvas.dc);
    DeleteObject(canvas.bitmap);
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

// Each raster operation the painter uses, on every combination of a pattern, source and
// destination bit (one colour channel per combination), against its formula.
TEST_F(PaintGdiTest, EachRasterOperationOfThePainterMatchesItsFormula) {
  struct Case {
    DWORD rop;
    std::uint32_t (*formula)(std::uint32_t p, std::uint32_t s, std::uint32_t d);
  };
  const Case cases[] = {
      {PATCOPY, [](std::uint32_t p, std::uint32_t, std::uint32_t) { return p; }},
      {PATINVERT, [](std::uint32_t p, std::uint32_t, std::uint32_t d) { return p ^ d; }},
      {DSTINVERT, [](std::uint32_t, std::uint32_t, std::uint32_t d) { return ~d; }},
      {WHITENESS, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0xFFFFFFFFu; }},
      {SRCCOPY, [](std::uint32_t, std::uint32_t s, std::uint32_t) { return s; }},
      {SRCINVERT, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return s ^ d; }},
      {0x00220326, [](std::uint32_t, std::uint32_t s, std::uint32_t d) { return d & ~s; }},
  };
  // Bits of the three operands spread over the 24 colour bits so that every combination appears.
  const COLORREF pattern = 0x00F0F0F0u, source = 0x00CCCCCCu, destination = 0x00AAAAAAu;
  for (const Case& c : cases) {
    Canvas from = MakeCanvas(4, 4, 32);
    Canvas to = MakeCanvas(4, 4, 32);
    Fill(from.dc, 0, 0, 4, 4, source);
    Fill(to.dc, 0, 0, 4, 4, destination);
    HBRUSH brush = CreateSolidBrush(pattern);
    HGDIOBJ oldBrush = SelectObject(to.dc, brush);
    BitBlt(to.dc, 1, 1, 2, 2, from.dc, 0, 0, c.rop);
    EXPECT_EQ(GetPixel(to.dc, 1, 2), c.formula(pattern, source, destination) & 0x00FFFFFFu) << std::hex << c.rop;
    EXPECT_EQ(GetPixel(to.dc, 0, 0), destination) << "outside the rectangle";
    EXPECT_EQ(GetPixel(to.dc, 3, 3), destination) << "right and bottom excluded";
    SelectObject(to.dc, oldBrush);
    DeleteObject(brush);
    Free(from);
    Free(to);
  }
}

// A black and white source meets a colour destination through the destination's text colour (0
// bits) and background colour (1 bits); a colour source becomes white where it has the source's
// background colour and black elsewhere.
TEST_F(PaintGdiTest, BlitsBetweenBlackAndWhiteAndColourUseTheDcColours) {
  Canvas mono = MakeCanvas(8, 1, 1);
  PatBlt(mono.dc, 0, 0, 8, 1, WHITENESS);
  PatBlt(mono.dc, 0, 0, 4, 1, BLACKNESS);  // 0 bits at x 0..3, 1 bits at 4..7
  Canvas colour = MakeCanvas(8, 1, 32);
  Fill(colour.dc, 0, 0, 8, 1, RGB(0, 200, 0));
  SetTextColor(colour.dc, kBlack);
  SetBkColor(colour.dc, kWhite);
  BitBlt(colour.dc, 0, 0, 8, 1, mono.dc, 0, 0, 0x00220326);  // D and not S
  EXPECT_EQ(GetPixel(colour.dc, 1, 0), RGB(0, 200, 0));       // S black: D stays
  EXPECT_EQ(GetPixel(colour.dc, 6, 0), kBlack);               // S white: cleared
  SetTextColor(colour.dc, RGB(255, 0, 0));
  SetBkColor(colour.dc, RGB(0, 0, 255));
  BitBlt(colour.dc, 0, 0, 8, 1, mono.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(colour.dc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(colour.dc, 7, 0), RGB(0, 0, 255));

  Fill(colour.dc, 0, 0, 8, 1, RGB(10, 20, 30));
  Fill(colour.dc, 0, 0, 2, 1, RGB(90, 90, 90));
  SetBkColor(colour.dc, RGB(90, 90, 90));
  BitBlt(mono.dc, 0, 0, 8, 1, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono.dc, 1, 0), kWhite);
  EXPECT_EQ(GetPixel(mono.dc, 5, 0), kBlack);
  Free(mono);
  Free(colour);
}

// The 4-pixel checkerboard drawn from the brush origin: SetBrushOrg after UnrealizeObject moves
// the squares, and origins count modulo 8.
TEST_F(PaintGdiTest, APatternBrushFollowsTheBrushOriginModuloEight) {
  Canvas again = MakeCanvas(8, 8, 32);
  Fill(again.dc, 0, 0, 8, 8, kWhite);
  Fill(again.dc, 0, 0, 4, 4, kBlack);
  Fill(again.dc, 4, 4, 8, 8, kBlack);
  SelectObject(again.dc, again.old);
  HBRUSH brush = CreatePatternBrush(again.bitmap);
  again.old = SelectObject(again.dc, again.bitmap);
  Free(again);

  for (int origin : {0, 2, 10}) {
    Canvas target = MakeCanvas(16, 16, 32);
    ASSERT_TRUE(UnrealizeObject(brush));
    SetBrushOrg(target.dc, origin, origin);
    HGDIOBJ old = SelectObject(target.dc, brush);
    PatBlt(target.dc, 0, 0, 16, 16, PATCOPY);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const int px = ((x - origin) % 8 + 8) % 8, py = ((y - origin) % 8 + 8) % 8;
        const bool black = (px / 4 + py / 4) % 2 == 0;
        ASSERT_EQ(GetPixel(target.dc, x, y), black ? kBlack : kWhite) << origin << ": " << x << "," << y;
      }
    }
    SelectObject(target.dc, old);
    Free(target);
  }
  DeleteObject(brush);
}

// Every inversion the sheet's feedback uses comes off with the same call.
TEST_F(PaintGdiTest, InvertingTwiceRestoresEveryPixel) {
  Canvas canvas = MakeCanvas(20, 20, 32);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) SetPixel(canvas.dc, x, y, RGB(x * 12, y * 12, (x + y) * 6));
  }
  std::uint32_t before[400];
  for (int i = 0; i < 400; ++i) before[i] = GetPixel(canvas.dc, i % 20, i / 20);
  const RECT rect{2, 3, 15, 17};
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(canvas.dc, pen);
  HGDIOBJ oldBrush = SelectObject(canvas.dc, white);
  auto xorLine = [&](int mode) {
    SetROP2(canvas.dc, mode);
    MoveTo(canvas.dc, 1, 1);
    LineTo(canvas.dc, 18, 12);
    SetROP2(canvas.dc, R2_COPYPEN);
  };
  const std::function<void()> inversions[] = {
      [&] { InvertRect(canvas.dc, &rect); },
      [&] { DrawFocusRect(canvas.dc, &rect); },
      [&] { PatBlt(canvas.dc, 4, 4, 9, 3, PATINVERT); },
      [&] { xorLine(R2_XORPEN); },
      [&] { xorLine(R2_NOT); },
  };
  for (const auto& invert : inversions) {
    invert();
    int changed = 0;
    for (int i = 0; i < 400; ++i) changed += GetPixel(canvas.dc, i % 20, i / 20) != before[i] ? 1 : 0;
    EXPECT_GT(changed, 0);
    invert();
    for (int i = 0; i < 400; ++i) ASSERT_EQ(GetPixel(canvas.dc, i % 20, i / 20), before[i]) << i;
  }
  SelectObject(canvas.dc, oldPen);
  SelectObject(canvas.dc, oldBrush);
  DeleteObject(pen);
  Free(canvas);
}

TEST_F(PaintGdiTest, RestoreDcBringsBackObjectsColoursAndClip) {
  Canvas canvas = MakeCanvas(10, 10, 32);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(canvas.dc, red);
  const int level = SaveDC(canvas.dc);
  EXPECT_EQ(level, 1);
  SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
  SetTextColor(canvas.dc, RGB(1, 2, 3));
  IntersectClipRect(canvas.dc, 0, 0, 2, 2);
  ASSERT_TRUE(RestoreDC(canvas.dc, -1));
  PatBlt(canvas.dc, 0, 0, 10, 10, PATCOPY);
  EXPECT_EQ(GetPixel(canvas.dc, 8, 8), RGB(255, 0, 0));  // brush and clip as before the save
  EXPECT_EQ(GetTextColor(canvas.dc), kBlack);
  EXPECT_FALSE(RestoreDC(canvas.dc, -1));  // nothing left to pop
  SelectObject(canvas.dc, old);
  DeleteObject(red);
  Free(canvas);
}

TEST_F(PaintGdiTest, CapabilitiesTellColourFromBlackAndWhiteDevices) {
  PrinterConfig fine;
  fine.dpiX = fine.dpiY = 600;
  fine.printableWidth = 4800;
  fine.printableHeight = 6300;
  ConfigurePrinter("Fine", fine);
  PrinterConfig colour;
  colour.bitsPixel = 32;
  ConfigurePrinter("Colour", colour);
  HDC mono = CreateIC("PSCRIPT", "Fine", "LPT1:", nullptr);
  HDC rich = CreateIC("PSCRIPT", "Colour", "LPT1:", nullptr);
  EXPECT_EQ(GetDeviceCaps(mono, LOGPIXELSX), 600);
  EXPECT_EQ(GetDeviceCaps(mono, HORZRES), 4800);
  EXPECT_EQ(GetDeviceCaps(mono, VERTRES), 6300);
  EXPECT_EQ(GetDeviceCaps(mono, NUMCOLORS), 2);
  const int many = GetDeviceCaps(rich, NUMCOLORS);
  EXPECT_TRUE(many == -1 || many > 2) << many;  // -1: more colours than an int of the time holds
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  DeleteDC(mono);
  DeleteDC(rich);
}

// A picture keeps a blit from a black and white bitmap; played on a colour DC, the bitmap's bits
// take the text and background colours the picture had when the blit was recorded.
TEST_F(PaintGdiTest, APictureKeepsTheBlitsThatReadABitmap) {
  Canvas mono = MakeCanvas(4, 4, 1);
  PatBlt(mono.dc, 0, 0, 4, 4, WHITENESS);
  PatBlt(mono.dc, 0, 0, 2, 4, BLACKNESS);
  HDC meta = CreateMetaFile(nullptr);
  SetTextColor(meta, RGB(0, 0, 255));
  SetBkColor(meta, RGB(255, 255, 0));
  ASSERT_TRUE(BitBlt(meta, 0, 0, 4, 4, mono.dc, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(meta, 0, 0, 4, 4, 0, 0, 0, SRCCOPY));
  HMETAFILE picture = CloseMetaFile(meta);
  PatBlt(mono.dc, 0, 0, 4, 4, BLACKNESS);  // the picture holds its own copy
  Free(mono);

  Canvas target = MakeCanvas(4, 4, 32);
  SetTextColor(target.dc, kWhite);  // the picture's colours of the moment of recording count
  SetBkColor(target.dc, kBlack);
  ASSERT_TRUE(PlayMetaFile(target.dc, picture));
  EXPECT_EQ(GetPixel(target.dc, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(target.dc, 3, 1), RGB(255, 255, 0));
  Free(target);
  DeleteMetaFile(picture);

  METAFILEPICT pict{MM_ANISOTROPIC, 2540, 1270, 0};
  EXPECT_EQ(sizeof pict, 8u);  // the 16-bit record the clipboard carries
}

}  // namespace
