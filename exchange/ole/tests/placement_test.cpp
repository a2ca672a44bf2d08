// Object placement: the 34 record bytes field by field, the rectangle on the sheet and where it
// fails, the tracking zones, the tracking steps, and the anchor after a move (the cell under the
// top-left corner, offsets inside it, never past column 256 or row 16384).
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "core/mapping.h"
#include "core/rowcol.h"
#include "exchange/ole/placement.h"
#include "sheetui/tests/sheet_fixture.h"

namespace {

using PlacementTest = SheetTest;

ObjectPlacement Sample() {
  ObjectPlacement p{};
  p.formatEtc = FORMATETC{CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT | TYMED_HGLOBAL};
  p.anchorColumn = 3;
  p.anchorRow = 0x1234;
  p.width = -70000;
  p.height = 0x01020304;
  p.offsetX = -5;
  p.offsetY = 300;
  return p;
}

TEST(PlacementBytes, AreWrittenFieldByFieldWithNoTargetDevice) {
  ObjectPlacement p = Sample();
  DVTARGETDEVICE device{};
  p.formatEtc.ptd = &device;  // a pointer in memory is never a file's business
  BYTE bytes[PLACEMENT_BYTES];
  StorePlacement(bytes, p);
  EXPECT_EQ(ReadLE16(bytes + 0), CF_METAFILEPICT);
  EXPECT_EQ(ReadLE32(bytes + 2), 0u);
  EXPECT_EQ(ReadLE32(bytes + 6), DVASPECT_ICON);
  EXPECT_EQ(ReadLE32(bytes + 10), 0xFFFFFFFFu);
  EXPECT_EQ(ReadLE32(bytes + 14), TYMED_MFPICT | TYMED_HGLOBAL);
  EXPECT_EQ(ReadLE16(bytes + 18), 3);
  EXPECT_EQ(ReadLE16(bytes + 20), 0x1234);
  EXPECT_EQ(static_cast<std::int32_t>(ReadLE32(bytes + 22)), -70000);
  EXPECT_EQ(ReadLE32(bytes + 26), 0x01020304u);
  EXPECT_EQ(static_cast<std::int16_t>(ReadLE16(bytes + 30)), -5);
  EXPECT_EQ(ReadLE16(bytes + 32), 300);
  const ObjectPlacement back = LoadPlacement(bytes);
  EXPECT_EQ(back.formatEtc.ptd, nullptr);
  EXPECT_EQ(back.formatEtc.lindex, -1);
  EXPECT_EQ(back.width, -70000);
  EXPECT_EQ(back.offsetX, -5);
  EXPECT_EQ(back.anchorRow, 0x1234);
}

TEST(PlacementBytes, ATargetDeviceInTheBytesIsNotTakenAsAPointer) {
  BYTE bytes[PLACEMENT_BYTES] = {};
  WriteLE32(bytes + 2, 0xDEADBEEF);
  EXPECT_EQ(LoadPlacement(bytes).formatEtc.ptd, nullptr);
}

struct ZoneCase {
  int x, y, type, edges;
};

TEST(TrackingZones, FollowTheTableOfZones) {
  const RECT r{100, 100, 200, 160};  // 100 wide, 60 high
  const ZoneCase cases[] = {
      {100, 130, 10, 4},   // on the left edge at the vertical middle: left edge resize
      {105, 130, 10, 4},   // 5 pixels inside still counts
      {100, 100, 13, 5},   // top-left corner
      {200, 100, 14, 9},   // top-right corner
      {100, 160, 16, 6},   // bottom-left corner
      {200, 160, 17, 10},  // bottom-right corner
      {150, 100, 12, 1},   // top middle handle
      {150, 160, 15, 2},   // bottom middle handle
      {200, 130, 11, 8},   // right middle handle
      {120, 100, 2, 0},    // top edge band between handles: a move
      {100, 115, 2, 0},    // left edge between handles
      {150, 130, 1, 0},    // middle of the object
      {120, 120, 1, 0},    // inside, away from the handles
      {99, 130, 0, 0},     // outside
      {150, 161, 0, 0},
  };
  for (const ZoneCase& c : cases) {
    int edges = -1;
    EXPECT_EQ(HitTestTrackingZone(r, POINT{static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y)}, &edges), c.type)
        << c.x << "," << c.y;
    EXPECT_EQ(edges, c.edges) << c.x << "," << c.y;
  }
}

TEST(TrackingZones, GiveTheirCursors) {
  const std::pair<int, int> cursors[] = {{0, 0},    {1, 509},  {2, 509},  {10, 511}, {11, 511}, {12, 512},
                                         {15, 512}, {13, 514}, {17, 514}, {14, 513}, {16, 513}};
  for (const auto& [type, id] : cursors) EXPECT_EQ(TrackingCursorId(type), id) << type;
}

TEST(TrackingSteps, MovesStopAtTheTopAndLeftOnly) {
  const RECT bounds{40, 20, 400, 300};
  RECT r{50, 30, 90, 60};
  TrackMoveStep(&r, bounds, -10, -10);  // would reach the bounds' edges: no step
  EXPECT_TRUE(SameRect(r, RECT{50, 30, 90, 60}));
  TrackMoveStep(&r, bounds, -9, -9);
  EXPECT_TRUE(SameRect(r, RECT{41, 21, 81, 51}));
  TrackMoveStep(&r, bounds, 1000, 1000);  // right and down are not limited
  EXPECT_TRUE(SameRect(r, RECT{1041, 1021, 1081, 1051}));
}

TEST(TrackingSteps, ResizesKeepFifteenPixelsAndTheBounds) {
  const RECT bounds{40, 20, 400, 300};
  const RECT start{100, 100, 200, 160};
  RECT r = start;
  TrackResizeStep(&r, start, bounds, 8, POINT{105, 130});  // right edge dragged past the left one
  EXPECT_EQ(r.right, 115);
  TrackResizeStep(&r, start, bounds, 8, POINT{900, 130});
  EXPECT_EQ(r.right, 400);
  TrackResizeStep(&r, start, bounds, 1 | 4, POINT{0, 0});  // top-left corner beyond the bounds
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 20);
  TrackResizeStep(&r, start, bounds, 2, POINT{0, 110});  // bottom above the top
  EXPECT_EQ(r.bottom, 115);
}

TEST_F(PlacementTest, TheRectangleFollowsTheAnchorCellAndFailsFarAway) {
  ObjectPlacement p{};
  p.anchorColumn = 2;
  p.anchorRow = 3;
  p.offsetX = 10;
  p.offsetY = 20;
  p.width = 500;
  p.height = 400;
  RECT r{};
  ASSERT_TRUE(GetPlacementRect(&r, p));
  const std::int32_t left = table->rowHeaderWidth + SumColumnWidths(table->visibleRange.left, 1) + 10;
  const std::int32_t top = table->columnHeaderHeight + SumRowHeights(table->visibleRange.top, 2) + 20;
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, left + 500);
  EXPECT_EQ(r.bottom, top + 400);
  p.anchorColumn = 200;  // far beyond 32000 logical units
  EXPECT_FALSE(GetPlacementRect(&r, p));
  p.anchorColumn = 2;
  p.width = 0;
  EXPECT_FALSE(GetPlacementRect(&r, p));  // empty
}

TEST_F(PlacementTest, TheLastColumnAndRowCountTheCellsTheObjectRunsInto) {
  ObjectPlacement p{};
  p.anchorColumn = 2;
  p.anchorRow = 2;
  p.width = SumColumnWidths(2, 3);  // exactly two columns
  p.height = SumRowHeights(2, 2) + 1;
  EXPECT_EQ(GetPlacementLastColumn(p), 3);
  EXPECT_EQ(GetPlacementLastRow(p), 3);
  p.anchorColumn = 255;
  p.width = 100000;
  EXPECT_EQ(GetPlacementLastColumn(p), 256);
  p.anchorRow = 16380;
  p.height = 100000;
  EXPECT_EQ(GetPlacementLastRow(p), 16384);
}

TEST_F(PlacementTest, AMoveAnchorsTheObjectToTheCellUnderItsCorner) {
  ObjectPlacement p{};
  p.anchorColumn = 2;
  p.anchorRow = 2;
  p.offsetX = 10;
  p.offsetY = 10;
  const std::int32_t column2 = SumColumnWidths(2, 2), row2 = SumRowHeights(2, 2);
  ReanchorPlacement(&p, column2, row2);  // one cell right and down
  EXPECT_EQ(p.anchorColumn, 3);
  EXPECT_EQ(p.anchorRow, 3);
  EXPECT_EQ(p.offsetX, 10);
  EXPECT_EQ(p.offsetY, 10);
  ReanchorPlacement(&p, -10 - SumColumnWidths(1, 2), -10 - SumRowHeights(1, 2));
  EXPECT_EQ(p.anchorColumn, 1);
  EXPECT_EQ(p.anchorRow, 1);
  EXPECT_EQ(p.offsetX, 0);
  EXPECT_EQ(p.offsetY, 0);
  ReanchorPlacement(&p, -5000, -5000);  // left of column 1 and above row 1: stops there
  EXPECT_EQ(p.anchorColumn, 1);
  EXPECT_EQ(p.offsetX, 0);
  EXPECT_EQ(p.anchorRow, 1);
  EXPECT_EQ(p.offsetY, 0);
}

TEST_F(PlacementTest, MovesWithoutLimitNeverWrapAnOffsetOrPassTheLastCell) {
  ObjectPlacement p{};
  p.anchorColumn = 1;
  p.anchorRow = 1;
  // Many moves right and down of 30000 units each: an i16 offset would have wrapped long ago.
  for (int i = 0; i < 400; ++i) ReanchorPlacement(&p, 30000, 30000);
  EXPECT_EQ(p.anchorColumn, 256);
  EXPECT_GE(p.offsetX, 0);
  EXPECT_LT(p.offsetX, SumColumnWidths(256, 256));
  for (int i = 0; i < 20000; ++i) ReanchorPlacement(&p, 0, 30000);
  EXPECT_EQ(p.anchorRow, 16384);
  EXPECT_GE(p.offsetY, 0);
  EXPECT_LT(p.offsetY, SumRowHeights(16384, 16384));
}

TEST_F(PlacementTest, APointAnchorsInTheVisibleCellsOrTwoPastThemAtMostTheLast) {
  std::int16_t column = 0, row = 0, dx = -1, dy = -1;
  const POINT inFirst{static_cast<std::int16_t>(table->rowHeaderWidth + 5), static_cast<std::int16_t>(table->columnHeaderHeight + 7)};
  AnchorAtPoint(inFirst, &column, &row, &dx, &dy);
  EXPECT_EQ(column, table->visibleRange.left);
  EXPECT_EQ(row, table->visibleRange.top);
  EXPECT_EQ(dx, 5);
  EXPECT_EQ(dy, 7);
  // Scrolled to the last columns and rows, a point beyond them stays in the sheet.
  table->visibleRange = CellRange{250, 16380, 255, 16383};
  AnchorAtPoint(POINT{32000, 32000}, &column, &row, &dx, &dy);
  EXPECT_EQ(column, 256);
  EXPECT_EQ(row, 16384);
}

}  // namespace
