/*
 * Paints sample sheets to be looked at and asserts nothing. One test saves a sheet with text,
 * numbers, borders and a selection as a picture; the other prints the pixels and fill rectangles
 * of a cell shaded with a two-colour fill.
 */
#include "render/tests/paint_fixture.h"
namespace {
class LookTest : public PaintTest {};
TEST_F(LookTest, Png) {
  for (int r = 1; r <= 12; ++r) for (int c = 1; c <= 6; ++c) {
    if (c == 1) { char t[32]; std::snprintf(t, sizeof t, "Item %d", r); PutText(c, r, t); }
    else PutNumber(c, r, r * 10.5 + c);
  }
  PutText(2, 14, "A long title spilling to the right");
  BorderBlock b{}; b.borderFlags = BORDER_BOTTOM | BORDER_SHADED; b.sides[3] = {0, 6}; b.shading = {0, 0, RGB(255,255,200), RGB(255,255,200)};
  SetCellBorders(2, 3, &b); SetCellBorders(3, 3, &b);
  PaintSheet(CellRange{2, 2, 3, 4}, 2, 2);
  RECT rect{}; GetWindowRect(grid, &rect);
  SaveScreenPng("/tmp/paint_look.png", rect.left, rect.top, kWidth, kHeight);
}
}
namespace {
TEST_F(LookTest, Fill) {
  int fills = 0;
  // The address of `fills` only identifies the list; the definition is registered under the same
  // address, with the id 7 that the shading names.
  table->fillList = &fills;
  const FillDefinition fountain{RGB(255, 0, 0), RGB(0, 0, 255)};
  SetFillDefinitionForTests(&fills, 7, &fountain);
  BorderBlock shaded{};
  shaded.borderFlags = BORDER_SHADED;
  shaded.shading = ShadingRecord{7, 0, 0, 0};
  SetCellBorders(2, 2, &shaded);
  PaintSheet(CellRange{0, 0, 0, 0}, 0, 0);
  const int x = (CellLeftPx(2) + CellRightPx(2)) / 2;
  // Starts one pixel above the cell and ends one below, so the edges of the fill show in the
  // output.
  for (int y = CellTopPx(2) - 1; y <= CellBottomPx(2) + 1; ++y) std::printf("%d %06x\n", y, Pixel(x, y));
  for (const auto& c : GetGdiCallRecords()) if (c.op == GdiOp::FillRect) std::printf("fill %d %d %d %d\n", c.args[0], c.args[1], c.args[2], c.args[3]);
}
}
