// Selection feedback by inverted pixels.
#include "render/selection.h"

#include <algorithm>

#include "core/mapping.h"
#include "core/table.h"
#include "platform/windows.h"
#include "render/brushes.h"
#include "render/clipstack.h"
#include "render/geometry.h"

namespace {

// Shows selections, the active cell and drag frames by inverting pixels, so drawing the same thing
// a second time removes it. DrawSelection handles a whole selection and hands the work to the row,
// column, range and frame functions; InvertSelectionDelta calls it only for the parts where the
// old and new selections differ. Positions come from the current table and its first visible
// column and row, and the screen must still match those when something is to be erased. The clips
// pushed here are popped again by the function that pushed them.
TableRecord* Table() { return tables.currentTable; }

bool Inside(const CellRange* visible, std::int16_t column, std::int16_t row) {
  return column >= visible->left && column <= visible->right && row >= visible->top && row <= visible->bottom;
}

void Invert(HDC dc, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  const RECT rect = MakeRect(left, top, right, bottom);
  // An empty or reversed rectangle inverts nothing, so callers need not test for one.
  if (rect.right > rect.left && rect.bottom > rect.top) InvertRect(dc, &rect);
}

// The band cut to the DC's clip box.
void InvertClipped(HDC dc, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  RECT box{};
  GetClipBox(dc, &box);
  // The 32-bit edges are cut to the clip box before they are put into a RECT.
  Invert(dc, std::max<std::int32_t>(left, box.left), std::max<std::int32_t>(top, box.top),
         std::min<std::int32_t>(right, box.right), std::min<std::int32_t>(bottom, box.bottom));
}

}  // namespace

void DrawSelection(HDC dc, std::int16_t kind, const CellRange* visible, const CellRange* selection,
                   std::int16_t cursorColumn, std::int16_t cursorRow, int draw) {
  TableRecord* table = Table();
  SetSheetMapping(dc);
  const CellRange saved = table->visibleRange;
  // The caller's visible range stands in for the table's only while the clip is pushed, and the
  // table gets its own back at once.
  table->visibleRange = *visible;
  const int pushed = PushCellAreaClip(dc);
  table->visibleRange = saved;
  const bool single = selection->left == selection->right && selection->top == selection->bottom;
  // A single cell selected as SEL_CELLS shows just its frame. In every other case the active cell
  // is inverted by the selection and again by its frame, which brings back its normal colours
  // inside the inverted area.
  const bool multi = !(kind == SEL_CELLS && single);
  // Removing takes the frame off first and then the cells, the reverse of drawing.
  if (draw == 0) DrawActiveCellFrame(dc, visible, cursorColumn, cursorRow, multi);
  if (kind == SEL_ROWS) {
    for (int r = std::max(selection->top, visible->top); r <= std::min(selection->bottom, visible->bottom); ++r)
      InvertRows(dc, static_cast<std::int16_t>(r), visible->top);
  } else if (kind == SEL_COLUMNS) {
    for (int c = std::max(selection->left, visible->left); c <= std::min(selection->right, visible->right); ++c)
      InvertColumns(dc, static_cast<std::int16_t>(c), visible->left);
  } else if (multi) {
    InvertRange(dc, selection, visible);
  }
  if (draw != 0 && cursorColumn != 0 && cursorRow != 0)
    DrawActiveCellFrame(dc, visible, cursorColumn, cursorRow, multi);
  if (pushed != 0) PopObjectClip(dc);
}

void DrawActiveCellFrame(HDC dc, const CellRange* visible, std::int16_t column, std::int16_t row, bool invertCell) {
  // A cursor cell that is scrolled out of view has no frame.
  if (!Inside(visible, column, row)) return;
  const std::int32_t left = ColumnLeft(column, visible->left);
  const std::int32_t top = RowTop(row, visible->top);
  const RECT rect = MakeRect(left, top, left + ColumnWidth(column), top + RowHeight(row));
  DrawRangeFrame(dc, &rect, invertCell, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

void DrawRangeFrame(HDC dc, const RECT* r, bool invertCell, HBRUSH brush) {
  const TableRecord* table = Table();
  const int hw = table->rowHeaderWidth, hh = table->columnHeaderHeight;
  // A rectangle wholly under the headings has nothing to show.
  if (r->right <= hw || r->bottom <= hh) return;
  const HGDIOBJ old = SelectObject(dc, brush);
  if (old == 0) return;
  const int pw = mapping.pixelWidth, ph = mapping.pixelHeight;
  // The frame's bands are three pixels thick and reach one pixel past the right and bottom edges.
  // With left 100, right 200 and pixels of one unit, the left band covers 100 to 103 and the right
  // one 198 to 201, before clipping.
  const RECT inner{static_cast<std::int16_t>(r->left + 3 * pw), static_cast<std::int16_t>(r->top + 3 * ph),
                   static_cast<std::int16_t>(r->right - 2 * pw), static_cast<std::int16_t>(r->bottom - 2 * ph)};
  RECT outer = *r;
  // The outer edge is held one pixel clear of the headings, while the inner one stays where the
  // cell puts it.
  if (outer.top < hh + ph) outer.top = static_cast<std::int16_t>(hh + ph);
  if (outer.left < hw + pw) outer.left = static_cast<std::int16_t>(hw + pw);
  if (outer.right > outer.left && outer.bottom > outer.top) {
    const int pushed = PushObjectClip(dc, &outer);
    if (invertCell) InvertRect(dc, &outer);
    const int width = outer.right + pw - outer.left;
    // The top and bottom bands take the full width and the side bands only the height between
    // them, so no corner is inverted twice and lost.
    PatBlt(dc, outer.left, outer.top, width, inner.top - outer.top, PATINVERT);
    PatBlt(dc, outer.left, inner.bottom, width, 3 * ph, PATINVERT);
    PatBlt(dc, outer.left, inner.top, inner.left - outer.left, inner.bottom - inner.top, PATINVERT);
    PatBlt(dc, inner.right, inner.top, 3 * pw, inner.bottom - inner.top, PATINVERT);
    if (pushed != 0) PopObjectClip(dc);
  }
  SelectObject(dc, old);
}

void InvertRows(HDC dc, std::int16_t row, std::int16_t firstVisibleRow) {
  // A hidden row has height 0 and is skipped, as is one above the first visible row.
  if (row < firstVisibleRow || RowHeight(row) == 0) return;
  const std::int32_t top = RowTop(row, firstVisibleRow);
  // The band begins one pixel from the left and not at the first cell; the clip box decides how
  // much of it shows. DrawSelection has limited that to the cell area beforehand.
  InvertClipped(dc, mapping.pixelWidth, top, GetUsedGridRight(), top + RowHeight(row));
}

// The counterpart of InvertRows: the band begins one pixel from the top and is cut by the clip
// box.
void InvertColumns(HDC dc, std::int16_t column, std::int16_t firstVisibleColumn) {
  if (column < firstVisibleColumn || ColumnWidth(column) == 0) return;
  const std::int32_t left = ColumnLeft(column, firstVisibleColumn);
  InvertClipped(dc, left, mapping.pixelHeight, left + ColumnWidth(column), GetUsedGridBottom());
}

void InvertRange(HDC dc, const CellRange* selection, const CellRange* visible) {
  CellRange overlap{};
  // The overlap serves only as a test; the edges below are worked out from the two ranges
  // themselves.
  if (!IntersectRanges(&overlap, selection, visible)) return;
  const TableRecord* table = Table();
  // An edge that is scrolled out of view is replaced by the edge of the cell area. With columns 3
  // to 10 selected and 5 to 8 visible, the band runs from just after the row headings to the right
  // end of the used grid.
  const std::int32_t left = selection->left > visible->left ? ColumnLeft(selection->left, visible->left)
                                                            : table->rowHeaderWidth + mapping.pixelWidth;
  const std::int32_t top = selection->top > visible->top ? RowTop(selection->top, visible->top)
                                                         : table->columnHeaderHeight + mapping.pixelHeight;
  const std::int32_t right = selection->right > visible->right
                                 ? GetUsedGridRight()
                                 : ColumnLeft(selection->right, visible->left) + ColumnWidth(selection->right);
  const std::int32_t bottom = selection->bottom > visible->bottom
                                  ? GetUsedGridBottom()
                                  : RowTop(selection->bottom, visible->top) + RowHeight(selection->bottom);
  Invert(dc, left, top, right, bottom);
}

void InvertSelectionDelta(HDC dc, const CellRange* newSelection, CellRange* oldSelection, const CellRange* visible,
                          std::int16_t kind) {
  // DrawSelection leaves a single cell uninverted under SEL_CELLS, but a band of the difference
  // can be one cell and must still change. The other kind inverts it in any case.
  if (kind == SEL_CELLS) kind = SEL_RANGE_ALWAYS;
  const CellRange a = *oldSelection, b = *newSelection;
  // The rows split into bands at every top and one past every bottom; in each band the columns of
  // the one rectangle XOR the columns of the other are inverted.
  int edges[4] = {a.top, a.bottom + 1, b.top, b.bottom + 1};
  // Old rows 2 to 5 and new rows 4 to 8 give the edges 2, 4, 6, 9 and so the bands 2 to 3 (old
  // only), 4 to 5 (both) and 6 to 8 (new only).
  std::sort(edges, edges + 4);
  auto invertBand = [&](int left, int right, int top, int bottom) {
    if (left > right || top > bottom) return;
    const CellRange band{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                         static_cast<std::int16_t>(right), static_cast<std::int16_t>(bottom)};
    // The cursor 0, 0 lies outside any visible range that starts at 1, so no frame is drawn. The
    // active cell's frame is left to the caller.
    DrawSelection(dc, kind, visible, &band, 0, 0, 0);
  };
  for (int i = 0; i < 3; ++i) {
    const int top = edges[i], bottom = edges[i + 1] - 1;
    // Two equal edges enclose no rows.
    if (top > bottom) continue;
    // Every top and bottom is an edge, so a band lies either wholly inside a selection or wholly
    // outside it.
    const bool inA = top >= a.top && bottom <= a.bottom;
    const bool inB = top >= b.top && bottom <= b.bottom;
    if (inA && inB) {
      // Without a common column both stretches change. Otherwise only the ends do: columns 2 to 5
      // against 4 to 8 invert 2 to 3 and 6 to 8, and an end that matches gives an empty band.
      if (a.right < b.left || b.right < a.left) {
        invertBand(a.left, a.right, top, bottom);
        invertBand(b.left, b.right, top, bottom);
      } else {
        invertBand(std::min(a.left, b.left), std::max(a.left, b.left) - 1, top, bottom);
        invertBand(std::min(a.right, b.right) + 1, std::max(a.right, b.right), top, bottom);
      }
    } else if (inA) {
      invertBand(a.left, a.right, top, bottom);
    } else if (inB) {
      invertBand(b.left, b.right, top, bottom);
    }
  }
  *oldSelection = *newSelection;
}

void DrawDragFrame(HDC dc, std::int16_t kind, const CellRange* range, const CellRange* visible) {
  const bool single = range->left == range->right && range->top == range->bottom;
  if (single && (range->left < visible->left - 1 || range->left > visible->right + 1 || range->top < visible->top - 1 ||
                 range->top > visible->bottom + 1))
    return;
  CellRange shown{};
  if (!IntersectRanges(&shown, range, visible)) return;
  const int pw = mapping.pixelWidth, ph = mapping.pixelHeight;
  // The left and top edges start one pixel inside the cell's origin.
  const std::int32_t left = ColumnLeft(shown.left, visible->left) + pw;
  const std::int32_t top = RowTop(shown.top, visible->top) + ph;
  const std::int32_t right = ColumnLeft(shown.right, visible->left) + ColumnWidth(shown.right);
  const std::int32_t bottom = RowTop(shown.bottom, visible->top) + RowHeight(shown.bottom);
  if (right <= left || bottom <= top) return;
  const HBRUSH brush = CreateFillBrush(dc, 12, COLOUR_BLACK, COLOUR_WHITE);
  if (brush == 0) return;
  // A brush takes up a new origin only when it is realized again, so this precedes SetBrushOrg and
  // SelectObject.
  UnrealizeObject(brush);
  // The origin is kept within an 8 by 8 pattern. The same brush origin has to apply when the frame
  // is inverted again, or the pattern would not cancel out.
  SetBrushOrg(dc, Table()->brushOriginX & 7, Table()->brushOriginY & 7);
  const HGDIOBJ old = SelectObject(dc, brush);
  const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
  // A side is drawn only where the range really ends in view, so a range that runs on past the
  // window looks open there. Whole columns have no top or bottom side, whole rows no left or right
  // one.
  const bool topSide = range->top >= visible->top && kind != SEL_COLUMNS;
  const bool bottomSide = range->bottom <= visible->bottom && kind != SEL_COLUMNS;
  const bool leftSide = range->left >= visible->left && kind != SEL_ROWS;
  const bool rightSide = range->right <= visible->right && kind != SEL_ROWS;
  // The vertical sides run between the horizontal ones, so that no corner is inverted twice.
  const int sideTop = static_cast<int>(top) + (topSide ? ph : 0);
  const int sideHeight = h - (topSide ? ph : 0) - (bottomSide ? ph : 0);
  if (topSide) PatBlt(dc, static_cast<int>(left), static_cast<int>(top), w, ph, PATINVERT);
  if (bottomSide) PatBlt(dc, static_cast<int>(left), static_cast<int>(bottom) - ph, w, ph, PATINVERT);
  if (leftSide && sideHeight > 0) PatBlt(dc, static_cast<int>(left), sideTop, pw, sideHeight, PATINVERT);
  if (rightSide && sideHeight > 0) PatBlt(dc, static_cast<int>(right) - pw, sideTop, pw, sideHeight, PATINVERT);
  // The brush must leave the DC before it is deleted.
  SelectObject(dc, old);
  DeleteObject(brush);
}

namespace {

// The positions inverted between an anchor and two positions of a drag.
bool BandBetween(int anchor, int p1, int p2, int* from, int* to) {
  // The order of p1 and p2 matters. With anchor 10, positions 3 and 6 give 7 to 10, 6 and 12 give
  // 6 to 9, 12 and 15 give 10 to 11, and 12 and 6 give 11 to 12.
  const int lo = std::min(p1, p2), hi = std::max(p1, p2);
  if (p1 < anchor && p2 < anchor) {
    *from = hi + 1;
    *to = anchor;
  } else if (p1 < anchor) {
    *from = lo;
    *to = anchor - 1;
  } else if (p2 > anchor) {
    *from = anchor;
    *to = lo - 1;
  } else {
    *from = anchor + 1;
    *to = hi;
  }
  // An empty stretch is reported as false: with both positions on anchor 10 it would be 11 to 10.
  return *from <= *to;
}

}  // namespace

// Inverts, across the given columns, the rows that BandBetween finds for the anchor and the two
// positions.
void InvertRowHeadingBand(HDC dc, std::int16_t firstColumn, std::int16_t lastColumn, std::int16_t anchorRow,
                          std::int16_t row1, std::int16_t row2, std::int16_t firstVisibleColumn,
                          std::int16_t firstVisibleRow) {
  int from = 0, to = 0;
  if (!BandBetween(anchorRow, row1, row2, &from, &to)) return;
  const TableRecord* table = Table();
  // The first visible column starts one pixel after the row headings; others are measured from it.
  const std::int32_t left = firstColumn == firstVisibleColumn ? table->rowHeaderWidth + mapping.pixelWidth
                                                              : ColumnLeft(firstColumn, firstVisibleColumn);
  const std::int32_t right = ColumnLeft(lastColumn, firstVisibleColumn) + ColumnWidth(lastColumn);
  // A band that starts at or above the first visible row is cut to just below the column headings.
  const std::int32_t top = from <= firstVisibleRow ? table->columnHeaderHeight + mapping.pixelHeight
                                                   : RowTop(static_cast<std::int16_t>(from), firstVisibleRow);
  const std::int32_t bottom =
      RowTop(static_cast<std::int16_t>(to), firstVisibleRow) + RowHeight(static_cast<std::int16_t>(to));
  // Invert does not cut to the clip box itself, so this clip keeps the band off the headings.
  const int pushed = PushCellAreaClip(dc);
  Invert(dc, left, top, right, bottom);
  if (pushed != 0) PopObjectClip(dc);
}

// Does for columns what InvertRowHeadingBand does for rows: the band lies between columns and
// spans the given rows.
void InvertColumnHeadingBand(HDC dc, std::int16_t firstRow, std::int16_t lastRow, std::int16_t anchorColumn,
                             std::int16_t column1, std::int16_t column2, std::int16_t firstVisibleColumn,
                             std::int16_t firstVisibleRow) {
  int from = 0, to = 0;
  if (!BandBetween(anchorColumn, column1, column2, &from, &to)) return;
  const TableRecord* table = Table();
  const std::int32_t top = firstRow == firstVisibleRow ? table->columnHeaderHeight + mapping.pixelHeight
                                                       : RowTop(firstRow, firstVisibleRow);
  const std::int32_t bottom = RowTop(lastRow, firstVisibleRow) + RowHeight(lastRow);
  // A start at or left of the first visible column is moved to just after the row headings.
  const std::int32_t left = from <= firstVisibleColumn ? table->rowHeaderWidth + mapping.pixelWidth
                                                       : ColumnLeft(static_cast<std::int16_t>(from), firstVisibleColumn);
  const std::int32_t right =
      ColumnLeft(static_cast<std::int16_t>(to), firstVisibleColumn) + ColumnWidth(static_cast<std::int16_t>(to));
  const int pushed = PushCellAreaClip(dc);
  Invert(dc, left, top, right, bottom);
  if (pushed != 0) PopObjectClip(dc);
}
