// Sheet mapping: a DC in twips, lengths rounded to whole screen pixels by a round trip through
// the device, the pixel size of the display, and the paint target swap.
#include "core/mapping.h"

#include <gtest/gtest.h>

#include "platform/windows.h"

namespace {

class MappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlatformForTests();
    ResetMappingState();
  }
};

TEST_F(MappingTest, SheetMappingMakesOneUnitOneTwip) {
  const HDC dc = GetDC(0);
  ASSERT_NE(dc, 0);
  SetSheetMapping(dc);
  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  EXPECT_EQ(mapping.logPixelsX, 96);
  EXPECT_EQ(mapping.logPixelsY, 96);
  POINT points[1] = {{1440, 720}};
  LPtoDP(dc, points, 1);
  EXPECT_EQ(points[0].x, 96);
  EXPECT_EQ(points[0].y, 48);
  ReleaseDC(0, dc);
}

TEST_F(MappingTest, LengthsRoundToWholeScreenPixels) {
  // At 96 dpi one pixel is 15 twips.
  struct Case {
    std::int16_t length, rounded;
  } cases[] = {{0, 0}, {15, 15}, {1160, 1155}, {320, 315}, {7, 0}, {8, 15}, {22, 15}, {23, 30}, {-8, -15}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoundWidthToPixels(c.length), c.rounded) << c.length;
    EXPECT_EQ(RoundHeightToPixels(c.length), c.rounded) << c.length;
  }
  ReadDisplayPixelSize();
  EXPECT_EQ(mapping.pixelWidth, 15);
  EXPECT_EQ(mapping.pixelHeight, 15);
}

TEST_F(MappingTest, TargetRoundingNeedsADrawingContext) {
  EXPECT_EQ(RoundWidthToTargetPixels(1160), 1160) << "no paint target: unchanged";
  const HDC dc = GetDC(0);
  SetSheetMapping(dc);
  const PaintTarget target{dc, 0, PAINT_PREVIEW};
  const PaintTarget previous = *SwapPaintTarget(&target);
  EXPECT_EQ(previous.drawDC, 0);
  EXPECT_EQ(previous.mode, PAINT_SCREEN);
  EXPECT_EQ(RoundWidthToTargetPixels(1160), 1155);
  EXPECT_EQ(RoundHeightToTargetPixels(320), 315);
  EXPECT_EQ(SwapPaintTarget(nullptr)->mode, PAINT_PREVIEW) << "null only reads";
  SwapPaintTarget(&previous);
  EXPECT_EQ(mapping.paintTarget.drawDC, 0);
  ReleaseDC(0, dc);
}

}  // namespace
