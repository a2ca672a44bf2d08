// Regions and rectangle lists against a model of pixel sets under random operations.
#include <gtest/gtest.h>

#include <bitset>
#include <random>

#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"

namespace {

// Compares rectangle lists with a bit set holding one bit for each pixel of a small square, then
// checks region handles with hand-picked shapes. In the random test each operation is applied to
// both the list and the set, and the two must agree after every step, so a failure shows at the
// step that caused it. The small side makes overlaps, shared edges and empty rectangles frequent.
constexpr int kSide = 24;
using Pixels = std::bitset<kSide * kSide>;

// Pixel (2, 1) becomes bit 1 * 24 + 2 = 26. A pixel covered twice sets the same bit, so
// overlapping rectangles don't show here.
Pixels PixelsOf(const RectList& list) {
  Pixels pixels;
  for (const DevRect& r : list.Rects()) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        if (x >= 0 && y >= 0 && x < kSide && y < kSide) pixels.set(static_cast<std::size_t>(y * kSide + x));
      }
    }
  }
  return pixels;
}

TEST(RegionTest, RectangleListsMatchAPixelModelUnderRandomOperations) {
  // The fixed seed repeats the same sequence on each run, so the round and step in a failure
  // message can be reproduced.
  std::mt19937 random(20261221);
  // Both ends are included: 24 is needed as an exclusive right or bottom edge, and equal values
  // give empty rectangles.
  std::uniform_int_distribution<int> coordinate(0, kSide);
  for (int round = 0; round < 300; ++round) {
    RectList list;
    Pixels model;
    for (int step = 0; step < 12; ++step) {
      const DevRect rect = NormaliseDevRect(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
      const Pixels rectPixels = PixelsOf(RectList(rect));
      switch (random() % 4) {
        case 0: {
          list.Unite(RectList(rect));
          model |= rectPixels;
          break;
        }
        case 1:
          list.Subtract(rect);
          model &= ~rectPixels;
          break;
        case 2:
          list.IntersectWith(rect);
          model &= rectPixels;
          break;
        default: {
          RectList other(rect);
          // The second rectangle makes this an intersection of two lists and not of a list with
          // one rectangle.
          other.Unite(RectList(DevRect{0, 0, 3, 3}));
          list.IntersectWith(other);
          model &= rectPixels | PixelsOf(RectList(DevRect{0, 0, 3, 3}));
          break;
        }
      }
      // Checks the list itself, which the pixel comparison can't do.
      ASSERT_TRUE(CheckRectList(list)) << round << " " << step;
      ASSERT_EQ(PixelsOf(list), model) << round << " " << step;
      ASSERT_EQ(list.Empty(), model.none());
    }
  }
}

TEST(RegionTest, RegionObjectsCombineAndCompareByPixels) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(5, 5, 15, 15);
  // CombineRgn writes into an existing region, so an empty one is created first.
  HRGN out = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(out, a, b, RGN_AND), SIMPLEREGION);
  RECT box{};
  EXPECT_EQ(GetRgnBox(out, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 10);
  // The union is two squares joined at a corner. (14, 1) is inside its bounding box but in neither
  // square.
  EXPECT_EQ(CombineRgn(out, a, b, RGN_OR), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(out, 14, 14));
  EXPECT_FALSE(PtInRegion(out, 14, 1));
  EXPECT_EQ(CombineRgn(out, a, b, RGN_XOR), COMPLEXREGION);
  EXPECT_FALSE(PtInRegion(out, 7, 7));
  EXPECT_EQ(CombineRgn(out, a, a, RGN_DIFF), NULLREGION);
  // RGN_COPY uses only the first source, so zero is accepted for the second.
  EXPECT_EQ(CombineRgn(out, b, 0, RGN_COPY), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(out, b));
  EXPECT_EQ(OffsetRgn(out, -5, -5), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(out, a));
  // The same pixels in other rectangles are equal.
  HRGN left = CreateRectRgn(0, 0, 5, 10);
  HRGN right = CreateRectRgn(5, 0, 10, 10);
  HRGN joined = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(joined, left, right, RGN_OR);
  EXPECT_TRUE(EqualRgn(joined, a));
  // The probe shares only pixel (9, 9) with the region, as 10 is excluded.
  RECT probe{9, 9, 20, 20};
  EXPECT_TRUE(RectInRegion(a, &probe));
  EXPECT_EQ(CombineRgn(out, a, 0x7777, RGN_AND), ERROR);
  // The corners arrive reversed and are sorted, which makes the left edge 1.
  EXPECT_TRUE(SetRectRgn(out, 3, 3, 1, 1));
  GetRgnBox(out, &box);
  EXPECT_EQ(box.left, 1);
  for (HRGN region : {a, b, out, left, right, joined}) EXPECT_TRUE(DeleteObject(region));
  EXPECT_EQ(CountGdiObjectsForTests(), 0);
}

}  // namespace
