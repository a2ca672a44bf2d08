// Object placement: the record bytes and the geometry on the sheet (exchange/ole/placement.h).
#include "exchange/ole/placement.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/limits.h"
#include "core/mapping.h"
#include "core/rowcol.h"
#include "core/table.h"

namespace {

// Converts an object's placement between its 34-byte record and the struct, and between a cell
// anchor and a rectangle in the window. The geometry reads the current table, its visible range
// and the pixel sizes in the mapping, so the object's table must be current before such a call.
// Sums run in 32 bits and are clamped when they go into a rectangle or an offset. For a drag, the
// hit test picks the edges, the tracking steps change the rectangle, and ReanchorPlacement turns a
// displacement into a new anchor cell and offset.
std::int16_t ClampI16(std::int32_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, INT16_MIN, INT16_MAX));
}

// A size of zero or less counts as 1, so ScaleObjectRect never divides by zero.
std::int16_t Pixel(std::int16_t size) { return size > 0 ? size : 1; }

// The cell along one axis that holds `offset` (measured from the near edge of cell 1), with the
// distance from that cell's near edge; sum(a, b) is the column or row sum of the core.
template <typename Sum>
void FindCellAt(std::int32_t offset, std::int16_t last, Sum sum, std::int16_t* cell, std::int16_t* inside) {
  // Without this branch the search would settle on cell 1 with a negative distance.
  if (offset < 0) {
    *cell = 1;
    *inside = 0;
    return;
  }
  // Binary search over the prefix sums: the first cell whose far edge lies beyond the offset.
  std::int16_t low = 1, high = last;
  // With widths 100, 50 and 80 and offset 120, sum(1, 2) = 150 lies beyond it and sum(1, 1) = 100
  // does not, so cell 2 is found with distance 20. The comparison is strict: offset 100 already
  // belongs to cell 2, and a cell of size 0 is passed over. If no far edge lies beyond the offset,
  // low ends on last.
  while (low < high) {
    const auto middle = static_cast<std::int16_t>(low + (high - low) / 2);
    if (sum(1, middle) > offset) high = middle;
    else low = static_cast<std::int16_t>(middle + 1);
  }
  // For cell 1 this asks for the range 1..0, which has to add up to 0.
  const std::int32_t nearEdge = sum(1, static_cast<std::int16_t>(low - 1));
  const std::int32_t size = sum(low, low);
  std::int32_t distance = offset - nearEdge;
  if (distance >= size) distance = size > 0 ? size - 1 : 0;  // past the last cell: stay inside it
  *cell = low;
  *inside = ClampI16(distance);
}

}  // namespace

// The offsets mirror those in LoadPlacement, so a change of layout has to touch both. The caller
// provides room for all 34 bytes.
void StorePlacement(BYTE* out, const ObjectPlacement& p) {
  WriteLE16(out + 0, p.formatEtc.cfFormat);
  // A target device pointer means nothing outside the process that made it; the four bytes are
  // still written to keep the later fields in place.
  WriteLE32(out + 2, 0);
  WriteLE32(out + 6, p.formatEtc.dwAspect);
  WriteLE32(out + 10, static_cast<DWORD>(p.formatEtc.lindex));
  WriteLE32(out + 14, p.formatEtc.tymed);
  WriteLE16(out + 18, static_cast<WORD>(p.anchorColumn));
  WriteLE16(out + 20, static_cast<WORD>(p.anchorRow));
  WriteLE32(out + 22, static_cast<DWORD>(p.width));
  WriteLE32(out + 26, static_cast<DWORD>(p.height));
  // The cast keeps the bit pattern: an offset of -3 is stored as 0xFFFD, and the signed cast in
  // LoadPlacement turns it back into -3.
  WriteLE16(out + 30, static_cast<WORD>(p.offsetX));
  WriteLE16(out + 32, static_cast<WORD>(p.offsetY));
}

// Nothing is range-checked here: an anchor of 0 comes through as stored. ReanchorPlacement and the
// two last-cell functions do their own clamping.
ObjectPlacement LoadPlacement(const BYTE* in) {
  ObjectPlacement p{};
  p.formatEtc.cfFormat = ReadLE16(in + 0);
  p.formatEtc.ptd = nullptr;
  p.formatEtc.dwAspect = ReadLE32(in + 6);
  p.formatEtc.lindex = static_cast<LONG>(ReadLE32(in + 10));
  p.formatEtc.tymed = ReadLE32(in + 14);
  p.anchorColumn = static_cast<std::int16_t>(ReadLE16(in + 18));
  p.anchorRow = static_cast<std::int16_t>(ReadLE16(in + 20));
  p.width = static_cast<std::int32_t>(ReadLE32(in + 22));
  p.height = static_cast<std::int32_t>(ReadLE32(in + 26));
  p.offsetX = static_cast<std::int16_t>(ReadLE16(in + 30));
  p.offsetY = static_cast<std::int16_t>(ReadLE16(in + 32));
  return p;
}

bool GetPlacementRect(RECT* out, const ObjectPlacement& p) {
  const TableRecord* table = tables.currentTable;
  // With a heading 600 wide, first visible column 3, anchor column 5, columns 900 wide and offset
  // 100, left is 600 + 1800 + 100 = 2500.
  const std::int32_t left = table->rowHeaderWidth +
                            SumColumnWidths(table->visibleRange.left, static_cast<std::int16_t>(p.anchorColumn - 1)) +
                            p.offsetX;
  const std::int32_t top = table->columnHeaderHeight +
                           SumRowHeights(table->visibleRange.top, static_cast<std::int16_t>(p.anchorRow - 1)) +
                           p.offsetY;
  // Only the low 16 bits of the size count: a width of 40000 reads as -25536, which puts right
  // before left, and the function returns false.
  const std::int32_t right = left + static_cast<std::int16_t>(p.width);
  const std::int32_t bottom = top + static_cast<std::int16_t>(p.height);
  *out = RECT{ClampI16(left), ClampI16(top), ClampI16(right), ClampI16(bottom)};
  if (left < -32000 || left > 32000 || top < -32000 || top > 32000) return false;
  // The cast wraps where ClampI16 would not: left 32000 and width 1000 give 33000, which reads as
  // -32536. So an object reaching past 32767 is refused as well as one ending before the window.
  if (static_cast<std::int16_t>(right) < 0 || static_cast<std::int16_t>(bottom) < 0) return false;
  return out->right > out->left && out->bottom > out->top;
}

void ScaleObjectRect(RECT* rect, bool toPixels) {
  if (rect == nullptr) return;
  const std::int32_t w = Pixel(mapping.pixelWidth), h = Pixel(mapping.pixelHeight);
  // Division drops the remainder, so a round trip can lose units: with 15 units to a pixel, 100
  // becomes pixel 6 and comes back as 90.
  if (toPixels) {
    *rect = RECT{ClampI16(rect->left / w), ClampI16(rect->top / h), ClampI16(rect->right / w), ClampI16(rect->bottom / h)};
  } else {
    *rect = RECT{ClampI16(rect->left * w), ClampI16(rect->top * h), ClampI16(rect->right * w), ClampI16(rect->bottom * h)};
  }
}

// The result is a bit set, 3 meaning the corner where both headings meet. The heading's edge
// itself counts as heading: with a pixel height of 15 and a heading of 300, y = 20 is inside and y
// = 21 is not.
int PointInHeadings(POINT point) {
  const TableRecord* table = tables.currentTable;
  int bits = 0;
  if (static_cast<std::int32_t>(point.y) * Pixel(mapping.pixelHeight) <= table->columnHeaderHeight) bits |= 1;
  if (static_cast<std::int32_t>(point.x) * Pixel(mapping.pixelWidth) <= table->rowHeaderWidth) bits |= 2;
  return bits;
}

// Starting at the anchor, each column's width is taken off what remains. With columns 100 wide,
// anchor 2, offset 30 and width 200, the 230 units are used up in column 4. An object ending
// exactly on a column's far edge does not reach the next one.
std::int16_t GetPlacementLastColumn(const ObjectPlacement& p) {
  std::int32_t remaining = p.width + p.offsetX;
  std::int32_t column = std::max<std::int32_t>(p.anchorColumn, 1);
  while (remaining > 0 && column <= MAX_COLUMNS) {
    remaining -= SumColumnWidths(static_cast<std::int16_t>(column), static_cast<std::int16_t>(column));
    ++column;
  }
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(column - 1, 1, MAX_COLUMNS));
}

std::int16_t GetPlacementLastRow(const ObjectPlacement& p) {
  std::int32_t remaining = p.height + p.offsetY;
  std::int32_t row = std::max<std::int32_t>(p.anchorRow, 1);
  // The row limit ends the walk even when the rows left have no height to take off.
  while (remaining > 0 && row <= MAX_ROWS) {
    remaining -= SumRowHeights(static_cast<std::int16_t>(row), static_cast<std::int16_t>(row));
    ++row;
  }
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(row - 1, 1, MAX_ROWS));
}

void AnchorAtPoint(POINT point, std::int16_t* column, std::int16_t* row, std::int16_t* offsetX, std::int16_t* offsetY) {
  const TableRecord* table = tables.currentTable;
  const CellRange& visible = table->visibleRange;
  // Columns from the first visible one to one past the last visible one; none holding the
  // point gives the column two past the last visible one, which stays a column of the sheet.
  std::int32_t found = std::min<std::int32_t>(visible.right + 2, MAX_COLUMNS);
  std::int32_t lastColumn = std::min<std::int32_t>(visible.right + 1, MAX_COLUMNS);
  for (std::int32_t c = visible.left; c <= lastColumn; ++c) {
    const std::int32_t left = table->rowHeaderWidth + SumColumnWidths(visible.left, static_cast<std::int16_t>(c - 1));
    const std::int32_t right = table->rowHeaderWidth + SumColumnWidths(visible.left, static_cast<std::int16_t>(c));
    // Spans include their left edge but not their right one, so a point on a shared edge belongs
    // to the right-hand column, and a column of width 0 never matches.
    if (point.x >= left && point.x < right) {
      found = c;
      break;
    }
  }
  *column = static_cast<std::int16_t>(found);
  *offsetX = ClampI16(point.x - (table->rowHeaderWidth + SumColumnWidths(visible.left, static_cast<std::int16_t>(found - 1))));
  // The column result is already stored, so the variable starts over with the fallback for rows.
  found = std::min<std::int32_t>(visible.bottom + 2, MAX_ROWS);
  const std::int32_t lastRow = std::min<std::int32_t>(visible.bottom + 1, MAX_ROWS);
  for (std::int32_t r = visible.top; r <= lastRow; ++r) {
    const std::int32_t top = table->columnHeaderHeight + SumRowHeights(visible.top, static_cast<std::int16_t>(r - 1));
    const std::int32_t bottom = table->columnHeaderHeight + SumRowHeights(visible.top, static_cast<std::int16_t>(r));
    if (point.y >= top && point.y < bottom) {
      found = r;
      break;
    }
  }
  *row = static_cast<std::int16_t>(found);
  *offsetY = ClampI16(point.y - (table->columnHeaderHeight + SumRowHeights(visible.top, static_cast<std::int16_t>(found - 1))));
}

// Works from the sheet's origin and not from the visible range, so scrolling has no influence.
// With columns 100 wide, anchor 2, offset 30 and dx 90, x is 220, which gives column 3 and offset
// 20. A stored anchor of 0 is treated as 1.
void ReanchorPlacement(ObjectPlacement* p, std::int32_t dx, std::int32_t dy) {
  const std::int16_t column = std::clamp<std::int16_t>(p->anchorColumn, 1, MAX_COLUMNS);
  const std::int16_t row = std::clamp<std::int16_t>(p->anchorRow, 1, MAX_ROWS);
  const std::int32_t x = SumColumnWidths(1, static_cast<std::int16_t>(column - 1)) + p->offsetX + dx;
  const std::int32_t y = SumRowHeights(1, static_cast<std::int16_t>(row - 1)) + p->offsetY + dy;
  FindCellAt(x, MAX_COLUMNS, SumColumnWidths, &p->anchorColumn, &p->offsetX);
  FindCellAt(y, MAX_ROWS, SumRowHeights, &p->anchorRow, &p->offsetY);
}

int HitTestTrackingZone(const RECT& r, POINT pt, int* edges) {
  *edges = 0;
  if (pt.x < r.left || pt.x > r.right || pt.y < r.top || pt.y > r.bottom) return 0;
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Zones: 0 near, 1 middle, 2 far, 3 none; tested in that order.
  auto zone = [](int v, int lo, int hi, int size) {
    // With lo 100 and hi 200, near runs to 105, middle from 147 to 152 and far from 195. On small
    // rectangles the bands overlap and the earlier test wins: at size 10, distances 0 to 5 are
    // near, 6 and 7 middle, 8 to 10 far.
    if (v <= lo + 5) return 0;
    if (v >= lo + (size - 5) / 2 && v <= lo + (size + 5) / 2) return 1;
    if (v >= hi - 5) return 2;
    return 3;
  };
  const int hz = zone(pt.x, r.left, r.right, w);
  const int vz = zone(pt.y, r.top, r.bottom, h);
  struct Cell { int type, edges; };
  // The horizontal zone picks the row and the vertical zone the column. Corner edges are combined
  // bits: top left is 4 + 1 = 5, bottom right 8 + 2 = 10. Moves carry no edges.
  static constexpr Cell TABLE[4][4] = {
      // vertical: top, middle, bottom, none
      {{13, 5}, {10, 4}, {16, 6}, {2, 0}},  // left
      {{12, 1}, {1, 0}, {15, 2}, {1, 0}},   // middle
      {{14, 9}, {11, 8}, {17, 10}, {2, 0}}, // right
      {{2, 0}, {1, 0}, {2, 0}, {1, 0}},     // none
  };
  *edges = TABLE[hz][vz].edges;
  return TABLE[hz][vz].type;
}

// Opposite handles share a cursor: left with right, top with bottom, and each corner with the one
// diagonally across.
int TrackingCursorId(int type) {
  switch (type) {
    case 1: case 2: return 509;
    case 10: case 11: return 511;
    case 12: case 15: return 512;
    case 13: case 17: return 514;
    case 14: case 16: return 513;
    default: return 0;
  }
}

// Each edge is clamped by itself, so at the 16-bit limits the rectangle loses size instead of
// wrapping round.
void OffsetObjectRect(RECT* rect, int dx, int dy) {
  *rect = RECT{ClampI16(rect->left + dx), ClampI16(rect->top + dy), ClampI16(rect->right + dx), ClampI16(rect->bottom + dy)};
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void TrackMoveStep(RECT* current, const RECT& bounds, int dx, int dy) {
  // A step that goes too far is dropped, not shortened: with top at 5 and the bound at 0, dy = -8
  // leaves top at 5. The two axes are judged separately, so the other one still moves.
  if (dy < 0 && current->top + dy <= bounds.top) dy = 0;
  if (dx < 0 && current->left + dx <= bounds.left) dx = 0;
  OffsetObjectRect(current, dx, dy);
}

// The minimum size is measured from the starting rectangle, so it does not drift from step to
// step. The bounds are applied last and win over it. With start.bottom 100 and a point at y 95,
// top stops at 85.
void TrackResizeStep(RECT* current, const RECT& start, const RECT& bounds, int edges, POINT pt) {
  if ((edges & 1) != 0) current->top = ClampI16(std::max<int>(std::min<int>(pt.y, start.bottom - 15), bounds.top));
  if ((edges & 2) != 0) current->bottom = ClampI16(std::min<int>(std::max<int>(pt.y, start.top + 15), bounds.bottom));
  if ((edges & 4) != 0) current->left = ClampI16(std::max<int>(std::min<int>(pt.x, start.right - 15), bounds.left));
  if ((edges & 8) != 0) current->right = ClampI16(std::min<int>(std::max<int>(pt.x, start.left + 15), bounds.right));
}
