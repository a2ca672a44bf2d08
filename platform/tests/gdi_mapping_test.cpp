// Mapping modes: MulDiv rounding, LPtoDP and DPtoLP against hand-computed tables, the fixed
// modes, the isotropic fit, refused extents, and SaveDC/RestoreDC of the mapping.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/tests/gdi_test.h"

namespace {

class MappingTest : public InformationContextTest {};

TEST(MulDivTest, RoundsHalvesAwayFromZeroAndFailsOnZeroOrOverflow) {
  struct Case {
    int a, b, c, expected;
  };
  const Case cases[] = {
      {1, 1, 2, 1},     {-1, 1, 2, -1},   {3, 1, 2, 2},      {-3, 1, 2, -2},   {1, 1, 3, 0},
      {2, 1, 3, 1},     {-2, 1, 3, -1},   {5, 1, -2, -3},    {-5, -1, 2, 3},   {1000, 720, 1440, 500},
      {15, 96, 1440, 1}, {7, 96, 1440, 0}, {8, 96, 1440, 1}, {-8, 96, 1440, -1}, {1, 0, 5, 0},
      {7, 3, 0, -1},     {65536, 65536, 1, -1}, {2147483647, 2, 2, 2147483647}, {-2147483647, 3, 3, -2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

// The sheet mapping of the module: 1440 logical units (twips) to 96 pixels, both ways, with and
// without origins.
TEST_F(MappingTest, AnisotropicConversionsFollowTheRoundingTable) {
  EXPECT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_TEXT);
  SetWindowExt(dc, 1440, 1440);
  SetViewportExt(dc, 96, 96);
  struct Case {
    int logical, device;  // LPtoDP of logical; DPtoLP of device is checked separately
  };
  const Case toDevice[] = {{0, 0},   {7, 0},    {8, 1},     {15, 1},     {22, 1},    {23, 2},
                           {-7, 0},  {-8, -1},  {-22, -1},  {-23, -2},   {1440, 96}, {1160, 77},
                           {320, 21}, {32767, 2184}, {-32768, -2185}};
  for (const Case& c : toDevice) {
    POINT point{static_cast<std::int16_t>(c.logical), static_cast<std::int16_t>(c.logical)};
    ASSERT_TRUE(LPtoDP(dc, &point, 1));
    EXPECT_EQ(point.x, c.device) << c.logical;
    EXPECT_EQ(point.y, c.device) << c.logical;
  }
  const Case toLogical[] = {{0, 0}, {15, 1}, {-15, -1}, {1440, 96}, {1155, 77}, {32760, 2184}};
  for (const Case& c : toLogical) {
    POINT point{static_cast<std::int16_t>(c.device), static_cast<std::int16_t>(c.device)};
    ASSERT_TRUE(DPtoLP(dc, &point, 1));
    EXPECT_EQ(point.x, c.logical) << c.device;
  }
  // Origins: device = (x - window origin) * 96 / 1440 + viewport origin.
  SetWindowOrg(dc, 100, -50);
  SetViewportOrg(dc, 10, 20);
  POINT points[3] = {{100, -50}, {108, -57}, {-1340, 1390}};
  ASSERT_TRUE(LPtoDP(dc, points, 3));
  EXPECT_EQ(points[0].x, 10);
  EXPECT_EQ(points[0].y, 20);
  EXPECT_EQ(points[1].x, 11);  // 8 * 96 / 1440 = 0.53
  EXPECT_EQ(points[1].y, 20);  // -7 * 96 / 1440 = -0.47
  EXPECT_EQ(points[2].x, -86);
  EXPECT_EQ(points[2].y, 116);
  ASSERT_TRUE(DPtoLP(dc, points, 1));
  EXPECT_EQ(points[0].x, 100);
  EXPECT_EQ(points[0].y, -50);
  // Lengths round-trip to whole pixels, as the painter rounds widths: (0,0) and (w,0) there and back.
  SetWindowOrg(dc, 0, 0);
  SetViewportOrg(dc, 0, 0);
  const int widths[][2] = {{1160, 1155}, {7, 0}, {8, 15}, {29, 30}, {1441, 1440}};
  for (const auto& w : widths) {
    POINT pair[2] = {{0, 0}, {static_cast<std::int16_t>(w[0]), 0}};
    LPtoDP(dc, pair, 2);
    DPtoLP(dc, pair, 2);
    EXPECT_EQ(pair[1].x - pair[0].x, w[1]) << w[0];
  }
  // A 600-dpi printer under the same twips mapping: one unit is 0.4167 pixels, 2 units a pixel.
  SetViewportExt(dc, 600, 600);
  POINT printer[3] = {{1, 1}, {2, 2}, {1440, 3}};
  LPtoDP(dc, printer, 3);
  EXPECT_EQ(printer[0].x, 0);
  EXPECT_EQ(printer[1].x, 1);
  EXPECT_EQ(printer[2].x, 600);
  EXPECT_EQ(printer[2].y, 1);
}

TEST_F(MappingTest, NegativeExtentsFlipAnAxisAndSaturateAt16Bits) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 10, 10);
  SetViewportExt(dc, 30, -20);
  SetViewportOrg(dc, 0, 100);
  POINT points[3] = {{1, 1}, {-1, -1}, {30000, 30000}};
  LPtoDP(dc, points, 3);
  EXPECT_EQ(points[0].x, 3);
  EXPECT_EQ(points[0].y, 98);
  EXPECT_EQ(points[1].x, -3);
  EXPECT_EQ(points[1].y, 102);
  EXPECT_EQ(points[2].x, 32767);   // 90000 saturates
  EXPECT_EQ(points[2].y, -32768);  // -59900 saturates
  EXPECT_EQ(GetViewportExt(dc), static_cast<DWORD>(MAKELONG(30, static_cast<WORD>(-20))));
}

TEST_F(MappingTest, FixedModesTakeTheirExtentsFromTheDeviceAndRefuseNewOnes) {
  // MM_TEXT: identity, extents cannot be set.
  EXPECT_EQ(SetWindowExt(dc, 5, 5), 0u);
  POINT point{123, -45};
  LPtoDP(dc, &point, 1);
  EXPECT_EQ(point.x, 123);
  EXPECT_EQ(point.y, -45);
  struct Case {
    int mode, logical, device;  // at 96 dpi, y flips
  };
  const Case cases[] = {{MM_TWIPS, 1440, 96},  {MM_LOMETRIC, 254, 96}, {MM_HIMETRIC, 2540, 96},
                        {MM_LOENGLISH, 100, 96}, {MM_HIENGLISH, 1000, 96}, {MM_TWIPS, 15, 1}};
  for (const Case& c : cases) {
    ASSERT_NE(SetMapMode(dc, c.mode), 0);
    EXPECT_EQ(SetViewportExt(dc, 1, 1), 0u) << c.mode;
    POINT p{static_cast<std::int16_t>(c.logical), static_cast<std::int16_t>(c.logical)};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, c.device) << c.mode;
    EXPECT_EQ(p.y, -c.device) << c.mode;
  }
  EXPECT_EQ(SetMapMode(dc, 99), 0);
  EXPECT_EQ(GetMapMode(dc), MM_TWIPS);
  // Anisotropic keeps the extents of the mode before it; a zero extent is refused.
  SetMapMode(dc, MM_ANISOTROPIC);
  EXPECT_EQ(GetWindowExt(dc), static_cast<DWORD>(MAKELONG(1440, 1440)));
  EXPECT_EQ(SetWindowExt(dc, 0, 5), 0u);
  SIZE old{};
  EXPECT_TRUE(SetWindowExtEx(dc, 100, 200, &old));
  EXPECT_EQ(old.cx, 1440);
  EXPECT_EQ(GetWindowExt(dc), static_cast<DWORD>(MAKELONG(100, 200)));
}

TEST_F(MappingTest, IsotropicShrinksTheLongerAxis) {
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExt(dc, 100, 100);
  SetViewportExt(dc, 400, -200);
  // A logical unit would be 4 pixels along x and 2 along y: x shrinks to 200.
  EXPECT_EQ(GetViewportExt(dc), static_cast<DWORD>(MAKELONG(200, static_cast<WORD>(-200))));
  SetViewportExt(dc, 50, 300);
  EXPECT_EQ(GetViewportExt(dc), static_cast<DWORD>(MAKELONG(50, 50)));
}

TEST_F(MappingTest, SaveAndRestoreBringBackMappingColoursAndPosition) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 1440, 1440);
  SetViewportExt(dc, 96, 96);
  SetTextColor(dc, RGB(1, 2, 3));
  MoveTo(dc, 10, 20);
  EXPECT_EQ(SaveDC(dc), 1);
  SetMapMode(dc, MM_TEXT);
  SetTextColor(dc, RGB(9, 9, 9));
  MoveTo(dc, 5, 5);
  EXPECT_EQ(SaveDC(dc), 2);
  SetViewportOrg(dc, 7, 7);
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetViewportOrg(dc), 0u);
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  EXPECT_TRUE(RestoreDC(dc, 1));
  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(GetCurrentPosition(dc), static_cast<DWORD>(MAKELONG(10, 20)));
  EXPECT_FALSE(RestoreDC(dc, -1));  // nothing saved any more
  // An object of a saved state stays until that state is gone.
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 1, 1));
  HGDIOBJ stockPen = SelectObject(dc, pen);
  SaveDC(dc);
  SelectObject(dc, stockPen);
  EXPECT_FALSE(DeleteObject(pen));
  RestoreDC(dc, -1);
  EXPECT_EQ(SelectObject(dc, stockPen), pen);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(RestoreDC(dc, 3));
  EXPECT_FALSE(RestoreDC(0x7777, -1));
}

}  // namespace
