// The view geometry of the sheet: edges from sums of the display sizes, hit tests, the visible
// range, invalidation, clipping, and lines snapped to device pixels.
#include "render/geometry.h"

#include <algorithm>

#include "core/lifecycle.h"
#include "core/limits.h"
#include "core/mapping.h"
#include "core/rowcol.h"
#include "core/table.h"
#include "platform/windows.h"

// Turns column widths and row heights into edges, finds the cell under a point, and scrolls, clips
// and invalidates the sheet window by the same sums. Positions are added up in 32 bits from the
// first visible cell and narrowed by S16 when they go into a POINT or RECT. Where a DC is passed
// for invalidation, logical corners are converted through it, so the sheet mapping must already be
// set on it. The methods share the current table, `mapping` and `viewGeometry`;
// ClearRangeForRepaint reads breakLineWidth as it stands, so GetBreakLineWidth has to run before
// it.
ViewGeometryState viewGeometry;

void ResetViewGeometryState() { viewGeometry = ViewGeometryState{}; }

namespace {

TableRecord* Table() { return tables.currentTable; }

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and put
// a far right edge to the left of the sheet.
std::int16_t S16(std::int32_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

constexpr std::int16_t kLastColumn = 256;
constexpr std::int16_t kLastRow = 16384;

}  // namespace

POINT DevicePixelSize(HDC dc) {
  POINT points[2] = {{0, 0}, {1, 1}};
  DPtoLP(dc, points, 2);
  // The difference of the two points cancels the origins. The minimum of 1 covers mappings where a
  // device pixel is smaller than one logical unit, so that callers can divide by the result.
  return POINT{S16(std::max(points[1].x - points[0].x, 1)), S16(std::max(points[1].y - points[0].y, 1))};
}

namespace {

void InvalidateDeviceRect(HWND window, int left, int top, int right, int bottom) {
  const RECT rect = MakeRect(left, top, right, bottom);
  InvalidateRect(window, &rect, TRUE);
}

}  // namespace

RECT MakeRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  return RECT{S16(left), S16(top), S16(right), S16(bottom)};
}

std::int16_t HeadingWidth() {
  return mapping.paintTarget.mode == PAINT_PICTURE ? std::int16_t{0} : static_cast<std::int16_t>(Table()->rowHeaderWidth);
}
std::int16_t HeadingHeight() {
  return mapping.paintTarget.mode == PAINT_PICTURE ? std::int16_t{0}
                                                   : static_cast<std::int16_t>(Table()->columnHeaderHeight);
}

std::int32_t ColumnLeft(std::int16_t column, std::int16_t firstColumn) {
  // The sum ends at the column before this one. For column == firstColumn the range is inverted
  // and has to add up to 0, which puts the edge right after the heading.
  return HeadingWidth() + SumColumnWidths(firstColumn, static_cast<std::int16_t>(column - 1));
}
std::int32_t RowTop(std::int16_t row, std::int16_t firstRow) {
  return HeadingHeight() + SumRowHeights(firstRow, static_cast<std::int16_t>(row - 1));
}
std::int32_t ColumnWidth(std::int16_t column) { return SumColumnWidths(column, column); }
std::int32_t RowHeight(std::int16_t row) { return SumRowHeights(row, row); }

// Bounds are inclusive, so left == right is still one column. Columns 1-3 and 5-8 give left 5 and
// right 3, hence false, with the inverted range left in out. Each field is read only for its own
// result, so out may be a or b.
bool IntersectRanges(CellRange* out, const CellRange* a, const CellRange* b) {
  out->left = std::max(a->left, b->left);
  out->top = std::max(a->top, b->top);
  out->right = std::min(a->right, b->right);
  out->bottom = std::min(a->bottom, b->bottom);
  return out->right >= out->left && out->bottom >= out->top;
}

void RangeToLogicalRect(LogicalRect* out, const CellRange* range, std::int16_t firstColumn, std::int16_t firstRow) {
  out->left = ColumnLeft(range->left, firstColumn);
  out->top = RowTop(range->top, firstRow);
  out->right = out->left + SumColumnWidths(range->left, range->right);
  out->bottom = out->top + SumRowHeights(range->top, range->bottom);
}

bool GetVisibleRangeRect(const CellRange* range, RECT* out, bool belowHeadings) {
  const TableRecord* table = Table();
  const std::int32_t leftBound = belowHeadings ? table->rowHeaderWidth : 0;
  const std::int32_t topBound = belowHeadings ? table->columnHeaderHeight : 0;
  const std::int32_t rightBound = GetUsedGridRight();
  const std::int32_t bottomBound = GetUsedGridBottom();
  LogicalRect r{};
  RangeToLogicalRect(&r, range, table->visibleRange.left, table->visibleRange.top);
  // Tested on the 32-bit edges, before MakeRect can clamp them. A range that only touches a bound
  // counts as outside.
  if (r.left >= rightBound || r.top >= bottomBound || r.bottom <= topBound || r.right <= leftBound) {
    *out = RECT{0, 0, 0, 0};
    return false;
  }
  *out = MakeRect(std::max(r.left, leftBound), std::max(r.top, topBound), std::min(r.right, rightBound),
                  std::min(r.bottom, bottomBound));
  return out->right > out->left && out->bottom > out->top;
}

DWORD GetRangeExtent(const CellRange* range) {
  if (viewGeometry.breakLineWidth.x == 0) GetBreakLineWidth();
  const std::int32_t cx = HeadingWidth() + SumColumnWidths(range->left, range->right) + mapping.pixelWidth;
  const std::int32_t cy = HeadingHeight() + SumRowHeights(range->top, range->bottom) + mapping.pixelHeight;
  // The limit of 32000 keeps both halves positive when a caller reads them as signed 16-bit
  // values.
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(std::clamp(cx, 0, 32000)),
                                     static_cast<WORD>(std::clamp(cy, 0, 32000))));
}

bool RectContainsRect(const RECT* outer, const RECT* inner) {
  // An empty inner rectangle counts as contained wherever it lies, so PushObjectClip builds no
  // region for one if the top entry has the same DC.
  if (inner->right <= inner->left || inner->bottom <= inner->top) return true;
  return inner->left >= outer->left && inner->top >= outer->top && inner->right <= outer->right &&
         inner->bottom <= outer->bottom;
}

std::int16_t FindLastVisibleColumn(std::int16_t first) {
  std::int32_t x = HeadingWidth();
  std::int16_t column = first;
  while (column <= kLastColumn) {
    x += ColumnWidth(column);
    // The column that reaches or crosses the area's edge is the last one, even if partly hidden.
    // With heading 600, edge 3000 and widths of 1000, x runs 1600, 2600, 3600 and the result is
    // first + 2. The test for column 256 ends the walk when the sheet is narrower than the window.
    if (x >= Table()->cellAreaRight || column == kLastColumn) break;
    ++column;
  }
  return std::max(column, first);
}

std::int16_t FindLastVisibleRow(std::int16_t first) {
  std::int32_t y = HeadingHeight();
  std::int16_t row = first;
  while (row <= kLastRow) {
    y += RowHeight(row);
    if (y >= Table()->cellAreaBottom || row == kLastRow) break;
    ++row;
  }
  return std::max(row, first);
}

int UpdateScrollBars(HWND vScrollBar, HWND hScrollBar, CellRange* visible, WORD* hScrollMax, WORD* vScrollMax) {
  visible->right = FindLastVisibleColumn(visible->left);
  visible->bottom = FindLastVisibleRow(visible->top);
  if (vScrollBar == 0 || hScrollBar == 0) return 1;
  // The maximum shrinks with the rows on screen: rows 1 to 20 give 16385 - 19 = 16366, the top row
  // at which the last rows of the sheet fill the window.
  const auto vMax = static_cast<WORD>(kLastRow + 1 - (visible->bottom - visible->top));
  const auto hMax = static_cast<WORD>(kLastColumn + 1 - (visible->right - visible->left));
  // The ranges first, so that a thumb beyond the old range is not clamped to it.
  if (vMax != *vScrollMax) {
    SetScrollRange(vScrollBar, SB_CTL, 1, vMax, TRUE);
    *vScrollMax = vMax;
  }
  if (hMax != *hScrollMax) {
    SetScrollRange(hScrollBar, SB_CTL, 1, hMax, TRUE);
    *hScrollMax = hMax;
  }
  // A thumb that stays is not drawn again.
  if (GetScrollPos(vScrollBar, SB_CTL) != visible->top) SetScrollPos(vScrollBar, SB_CTL, visible->top, TRUE);
  if (GetScrollPos(hScrollBar, SB_CTL) != visible->left) SetScrollPos(hScrollBar, SB_CTL, visible->left, TRUE);
  return 0;
}

void HitTestCell(POINT point, std::int16_t* column, std::int16_t* row, const CellRange* visible) {
  const TableRecord* table = Table();
  if (point.y <= 0) {
    *row = -1;
  } else {
    const std::int32_t y = point.y - table->columnHeaderHeight;
    std::int16_t r = static_cast<std::int16_t>(visible->top - 1);
    std::int32_t sum = 0;
    // Adds heights until they reach y, so a point exactly on an edge belongs to the earlier row:
    // from row 5 with heights of 300, y = 300 gives row 5 and 301 gives row 6. Rows of height 0
    // are passed over. For y <= 0 the loop does not run, r stays below visible->top, and the row
    // is 0.
    while (sum < y && r < kLastRow) {
      ++r;
      sum += RowHeight(r);
    }
    *row = r < visible->top ? std::int16_t{0} : r;
  }
  const std::int32_t x = point.x - table->rowHeaderWidth;
  std::int16_t c = static_cast<std::int16_t>(visible->left - 1);
  std::int32_t sum = 0;
  while (sum < x && c < kLastColumn) {
    ++c;
    sum += ColumnWidth(c);
  }
  *column = c < visible->left ? std::int16_t{0} : c;
}

void PlaceScrollBars(HWND vScrollBar, HWND hScrollBar, int x, int y, int right, int bottom) {
  const int cx = GetSystemMetrics(SM_CXVSCROLL);
  const int cy = GetSystemMetrics(SM_CYHSCROLL);
  // Each bar stops short of the other's thickness, which leaves the bottom right corner free.
  MoveWindow(vScrollBar, right - cx, y, cx, (bottom - cy) - y, TRUE);
  MoveWindow(hScrollBar, x, bottom - cy, (right - cx) - x, cy, TRUE);
}

void LayoutEntryLine(HWND entryLine, int stripWidth, int stripHeight) {
  viewGeometry.stripBoxHeight = S16(stripHeight - 8);
  viewGeometry.entryLineWidth = S16(stripWidth - 124);
  // Starting at 121 with a width of stripWidth - 124 leaves 3 pixels free on the right. The sizes
  // above are stored even when there is no window to move.
  if (entryLine != 0) MoveWindow(entryLine, 121, 3, stripWidth - 124, stripHeight - 7, TRUE);
}

void InvalidateCellArea() {
  const TableRecord* table = Table();
  // The pixel sizes are divisors below, so nothing is done until the mapping has set them.
  // Dividing by them gives device pixels without fetching a DC.
  if (table->gridWindow == 0 || mapping.pixelWidth <= 0 || mapping.pixelHeight <= 0) return;
  InvalidateDeviceRect(table->gridWindow, table->rowHeaderWidth / mapping.pixelWidth,
                       table->columnHeaderHeight / mapping.pixelHeight, GetUsedGridRight() / mapping.pixelWidth,
                       GetUsedGridBottom() / mapping.pixelHeight);
}

void InvalidateLogicalRect(HDC dc, const LogicalRect& rect) {
  POINT corners[2] = {{S16(rect.left), S16(rect.top)}, {S16(rect.right), S16(rect.bottom)}};
  LPtoDP(dc, corners, 2);
  // A DC that belongs to no window, such as a memory or printer DC, has nothing to invalidate.
  if (const HWND window = WindowFromDC(dc); window != 0)
    InvalidateDeviceRect(window, corners[0].x, corners[0].y, corners[1].x, corners[1].y);
}

void InvalidateAllColumns(HWND window) {
  const HDC dc = GetDC(window);
  if (dc == 0) return;
  // The rectangle below is logical, so the mapping must be set before it is converted. It starts
  // at y 0 to take in the column headings.
  SetSheetMapping(dc);
  if (GetUsedGridRight() > HeadingWidth())
    InvalidateLogicalRect(dc, LogicalRect{HeadingWidth(), 0, GetUsedGridRight(), GetUsedGridBottom()});
  ReleaseDC(window, dc);
}

void InvalidateRowsFrom(HWND window, std::int16_t row, std::int16_t firstVisibleRow) {
  // Starts two pixels above the row, so that lines drawn around its top edge are repainted too,
  // but never inside the heading. With heading 300, 600 units of rows above and 15-unit pixels, y
  // is 870.
  std::int32_t y = HeadingHeight() + SumRowHeights(firstVisibleRow, static_cast<std::int16_t>(row - 1)) -
                   2 * mapping.pixelHeight;
  y = std::max<std::int32_t>(y, HeadingHeight());
  if (y >= GetUsedGridBottom()) return;
  const HDC dc = GetDC(window);
  if (dc == 0) return;
  SetSheetMapping(dc);
  InvalidateLogicalRect(dc, LogicalRect{0, y, GetUsedGridRight(), GetUsedGridBottom()});
  ReleaseDC(window, dc);
}

int ClipToCellArea(HDC dc, const RECT* rect) {
  const std::int32_t headingWidth = HeadingWidth();
  const std::int32_t headingHeight = HeadingHeight();
  std::int32_t left = rect->left;
  // An edge on or under the heading moves one pixel past it, which keeps the strip's own border
  // out of the clip.
  if (left <= headingWidth) left = headingWidth + mapping.pixelWidth;
  std::int32_t top = rect->top;
  if (top <= headingHeight) top = headingHeight + mapping.pixelHeight;
  if (left >= rect->right || top >= rect->bottom) return 1;
  SaveDC(dc);
  const int result = IntersectClipRect(dc, S16(left), S16(top), S16(std::min<std::int32_t>(GetUsedGridRight(), rect->right)),
                                       S16(std::min<std::int32_t>(GetUsedGridBottom(), rect->bottom)));
  if (result == ERROR) {
    RestoreDC(dc, -1);
    return 2;
  }
  // An empty clip normally means there is nothing to draw, and the save is undone. While a picture
  // is drawn it is accepted: the result is 0 and the caller still owes a RestoreDC.
  if (result == NULLREGION && mapping.paintTarget.mode != PAINT_PICTURE) {
    RestoreDC(dc, -1);
    return 1;
  }
  return 0;
}

void ClearRangeForRepaint(HDC dc, const RECT* rect) {
  FillLogicalRect(dc, rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const std::int32_t bx = viewGeometry.breakLineWidth.x;
  const std::int32_t by = viewGeometry.breakLineWidth.y;
  const std::int32_t headingWidth = HeadingWidth();
  const std::int32_t headingHeight = HeadingHeight();
  const std::int32_t left = rect->left > headingWidth ? rect->left - bx : headingWidth;
  // Border lines can lie outside the cells, so the bands reach one and a half line offsets past
  // the right and bottom edges: 48 units for an offset of 32. Only the inside is filled here; the
  // bands around it are left to the next paint.
  const std::int32_t right = std::min<std::int32_t>(rect->right + 3 * bx / 2, GetUsedGridRight());
  const std::int32_t bandBottom = std::min<std::int32_t>(rect->bottom + 3 * by / 2, GetUsedGridBottom());
  InvalidateLogicalRect(dc, LogicalRect{left, rect->bottom, right, bandBottom});
  std::int32_t top = headingHeight;
  if (rect->top > headingHeight) {
    InvalidateLogicalRect(dc, LogicalRect{left, rect->top, right, rect->top + by});
    top = rect->top;
  }
  if (rect->left > headingWidth) InvalidateLogicalRect(dc, LogicalRect{rect->left - bx, top, rect->left + bx, bandBottom});
  InvalidateLogicalRect(dc, LogicalRect{rect->right, top, right, bandBottom});
}

void FillLogicalRect(HDC dc, const RECT* rect, HBRUSH brush) {
  const HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
  // The old brush goes back before the caller may delete its own, since a selected brush cannot be
  // deleted.
  if (old != 0) SelectObject(dc, old);
}

void PatBltSnapped(HDC dc, int x, int y, int width, int height, DWORD rop) {
  if (lifecycle.printRendering == 0) {
    PatBlt(dc, x, y, width, height, rop);
    return;
  }
  POINT corners[2] = {{S16(x), S16(y)}, {S16(x + width), S16(y + height)}};
  LPtoDP(dc, corners, 2);
  // Thin lines can round to no pixels in print. With 15-unit pixels, x 30 and width 5, both
  // corners land on pixel 2; the far one is pushed to 3, which converts back to 30 and 45. The
  // extra unit in the PatBlt gives a width of 16, so rounding cannot lose the last pixel.
  corners[1].x = S16(std::max<int>(corners[1].x, corners[0].x + 1));
  corners[1].y = S16(std::max<int>(corners[1].y, corners[0].y + 1));
  DPtoLP(dc, corners, 2);
  PatBlt(dc, corners[0].x, corners[0].y, corners[1].x - corners[0].x + 1, corners[1].y - corners[0].y + 1, rop);
}

DWORD GetBreakLineWidth() {
  std::int32_t x = 32, y = 32;
  std::int32_t minX = 2 * mapping.pixelWidth, minY = 2 * mapping.pixelHeight;
  if (lifecycle.printRendering != 0) {
    x = RoundWidthToTargetPixels(32);
    y = RoundHeightToTargetPixels(32);
  } else {
    x = RoundWidthToPixels(32);
    y = RoundHeightToPixels(32);
  }
  // The floor of two pixels keeps the lines of a double border apart on coarse displays: with
  // 20-unit pixels the offset is 40, whether 32 rounds to 20 or to 40.
  viewGeometry.breakLineWidth = POINT{S16(std::max(x, minX)), S16(std::max(y, minY))};
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(viewGeometry.breakLineWidth.x),
                                     static_cast<WORD>(viewGeometry.breakLineWidth.y)));
}

DWORD PixelsToHimetric(int cx, int cy) {
  // An inch is 2540 HIMETRIC units, so 96 pixels at 96 per inch give 2540. The minimum of 1 avoids
  // a division by zero, for which MulDiv returns -1.
  const int x = MulDiv(cx, 2540, std::max<int>(mapping.logPixelsX, 1));
  const int y = MulDiv(cy, 2540, std::max<int>(mapping.logPixelsY, 1));
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

namespace {

void Scroll(HDC dc, HWND window, int right, int bottom, std::int32_t from, std::int32_t to, int mode, bool rows) {
  const TableRecord* table = Table();
  const std::int32_t heading = rows ? table->columnHeaderHeight : table->rowHeaderWidth;
  const std::int32_t extent = (rows ? bottom : right) - heading;
  auto deviceRect = [&](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    POINT corners[2] = {{S16(l), S16(t)}, {S16(r), S16(b)}};
    LPtoDP(dc, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  };
  // Beyond one screenful no pixel on screen could be reused, so everything after the heading is
  // repainted and the brush origin stays as it was.
  if (to - from > extent || from - to > extent) {
    const RECT all = rows ? deviceRect(0, heading, right, bottom) : deviceRect(heading, 0, right, bottom);
    InvalidateRect(window, &all, TRUE);
    return;
  }
  POINT points[2] = {{S16(rows ? 0 : from), S16(rows ? from : 0)}, {S16(rows ? 0 : to), S16(rows ? to : 0)}};
  LPtoDP(dc, &points[0], 1);
  LPtoDP(dc, &points[1], 1);
  int d = rows ? points[1].y - points[0].y : points[1].x - points[0].x;
  if (mode != 0) d = -d;
  WORD& origin = rows ? tables.currentTable->brushOriginY : tables.currentTable->brushOriginX;
  // Pattern brushes repeat every 8 pixels, so the origin moves with the content to make new parts
  // join the scrolled ones. The second modulo keeps it in 0..7 for negative sums: origin 2 and d
  // -5 give -3, then 5.
  origin = static_cast<WORD>(((origin + d) % 8 + 8) % 8);
  const std::int32_t start = mode == 3 ? heading : to;
  RECT area = rows ? deviceRect(0, start, right, bottom) : deviceRect(start, 0, right, bottom);
  if (rows) {
    // The scrolled area starts one pixel further on, so the line on its leading edge stays in
    // place.
    area.top = S16(area.top + 1);
  } else {
    area.left = S16(area.left + 1);
  }
  const HRGN region = CreateRectRgn(area.left, area.top, area.right, area.bottom);
  RECT updated{};
  ScrollWindowEx(window, rows ? 0 : d, rows ? d : 0, &area, &area, region, &updated, SW_INVALIDATE);
  RECT band = area;
  if (rows) {
    // The strip uncovered by the move is invalidated with 2 extra pixels, so that lines cut at the
    // seam are drawn again. For an area from 20 to 400, d = -30 gives 368 to 400 and d = 30 gives
    // 18 to 52.
    if (d < 0) {
      band.top = S16(area.bottom + d - 2);
    } else {
      band.top = S16(area.top - 2);
      band.bottom = S16(area.top + d + 2);
    }
  } else {
    if (d < 0) {
      band.left = S16(area.right + d - 2);
    } else {
      band.left = S16(area.left - 2);
      band.right = S16(area.left + d + 2);
    }
  }
  InvalidateRect(window, &band, TRUE);
  DeleteObject(region);
}

}  // namespace

void ScrollRows(HDC dc, HWND window, int right, int bottom, std::int32_t fromY, std::int32_t toY, int mode) {
  Scroll(dc, window, right, bottom, fromY, toY, mode, true);
}

void ScrollColumns(HDC dc, HWND window, int right, int bottom, std::int32_t fromX, std::int32_t toX, int mode) {
  Scroll(dc, window, right, bottom, fromX, toX, mode, false);
}
