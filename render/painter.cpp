// The range painter, its foreign-DC and picture forms, the partial repaints and the control
// strip's painted parts.
#include "render/painter.h"
#include "render/pagination.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/cells.h"
#include "core/fonts.h"
#include "core/helpers.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/messages.h"
#include "core/rowcol.h"
#include "core/services.h"
#include "core/table.h"
#include "core/tablemessages.h"
#include "platform/windows.h"
#include "render/borders.h"
#include "render/brushes.h"
#include "render/celltext.h"
#include "render/clipstack.h"
#include "render/geometry.h"
#include "render/headings.h"
#include "render/selection.h"

namespace {

// Paints the current table's headings, cells, grid lines, borders and selection on the sheet
// window, a page, a bitmap or a metafile. PaintRange sets the order of the layers; PaintRangeToDC
// and RenderRangePicture wrap it and replace the table's visible range and cell area meanwhile.
// RepaintCell and RepaintSelectionChange redraw parts of the window and invalidate the row band
// where text reaches over other cells, so that a later paint draws it whole. Positions depend on
// the shared mapping and heading sizes, which must be set first. The last two functions paint the
// control strip.
TableRecord* Table() { return tables.currentTable; }

// Saturates where a plain cast would wrap: 40000 becomes 32767, not -25536.
std::int16_t S16(std::int32_t v) { return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767)); }

// False also for a print preview, because a LayoutScope sets printRendering for it.
bool OnScreen() { return mapping.paintTarget.mode != PAINT_PICTURE && lifecycle.printRendering == 0; }

// The row band of a cell, invalidated on the sheet window in device units.
void InvalidateRowBand(HDC dc, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  InvalidateLogicalRect(dc, LogicalRect{left, top, right, bottom});
}

// With no pen the one already selected in the DC draws. LineTo leaves out the end point, so a
// caller that needs it passes one unit more.
void Line(HDC dc, HPEN pen, int x0, int y0, int x1, int y1) {
  const HGDIOBJ old = pen != 0 ? SelectObject(dc, pen) : 0;
  MoveTo(dc, x0, y0);
  LineTo(dc, x1, y1);
  if (old != 0) SelectObject(dc, old);
}

// Marks 2 and 6 always ask for a repaint of the band; mark 4 does so only while the cell shows no
// value, side border or shading.
bool InSpillRepaint(const CellView& view, bool hasValue) {
  const BYTE spill = view.flags & CELL_SPILL_MASK;
  if (spill == 2 || spill == 6) return true;
  const BYTE flags = view.format.borders.borderFlags;
  return spill == 4 && !hasValue && (flags & (BORDER_LEFT | BORDER_RIGHT | BORDER_SHADED)) == 0;
}

// Lays out a cell's text by the cell text rules: '#' for a number that does not fit (unless
// wrapped or centred across). Returns whether it fits.
bool LayoutByRules(HDC dc, CellView* view, CellText* text, const RECT* rect, std::int16_t column, std::int16_t row,
                   RECT* textRect) {
  // The alignment found with the text replaces the format's, so the layout, the drawing and the
  // callers' later tests all use the same one.
  view->format.alignment = text->alignment;
  const BYTE horizontal = text->alignment & ALIGN_HORIZONTAL_MASK;
  const bool wrapped = (text->alignment & ALIGN_WRAP) != 0;
  bool fits = LayoutCellText(dc, &view->format, text->text, text->length, 0, text->length, rect, textRect, column, row,
                             !text->isNumber);
  // A number cut off at the edge could be read as another number, so 12345 turns into five '#'
  // signs. The layout runs again because the text rectangle has to match the new characters.
  if (!fits && text->isNumber && !wrapped && horizontal != ALIGN_CENTRE_ACROSS) {
    std::memset(text->text, '#', static_cast<std::size_t>(text->length));
    fits = LayoutCellText(dc, &view->format, text->text, text->length, 0, text->length, rect, textRect, column, row,
                          false);
  }
  return fits;
}

// Spill marks go only to cells that exist, so an empty position under a neighbour's spilled text
// has no mark of its own: a row where another cell's text spills (2) or covers its neighbours (6)
// is repainted whole.
bool OtherTextSpillsInRow(std::int16_t column, std::int16_t row) {
  RowRecord* record = FindRow(static_cast<std::int16_t>(row - 1), false);
  if (record == nullptr) return false;
  CellWalk walk;
  for (CellRecord* cell = FirstCellInRow(&walk, 1, 256, record); cell != nullptr; cell = NextCellInRow(&walk, cell)) {
    const BYTE spill = cell->flags & CELL_SPILL_MASK;
    // Keys count from 0 and columns from 1. The cell's own column is left out because RepaintCell
    // tests its mark separately.
    if (ColumnKeyOf(cell) + 1 != column && (spill == 2 || spill == 6)) return true;
  }
  return false;
}

}  // namespace

void ResetRenderingForTests() {
  ResetViewGeometryState();
  ResetBrushState();
  ResetTextLayoutState();
  ResetClipStackState();
  ResetPaginationState();
}

// Gives the cell rectangle in every case, then draws only the parts of the strips that the clip
// box reaches. A picture gets no strip lines, letters or numbers.
void PaintHeadings(HDC dc, const CellRange* visible, const CellRange* drawRange, bool draw, RECT* outCellRect) {
  const TableRecord* table = Table();
  const bool picture = mapping.paintTarget.mode == PAINT_PICTURE;
  const int pw = mapping.pixelWidth, ph = mapping.pixelHeight;
  const std::int32_t hw = HeadingWidth(), hh = HeadingHeight();
  RECT clip{};
  if (picture) {
    // A metafile DC cannot report a clip box, so the table's cell area stands in for it.
    clip = MakeRect(0, 0, table->cellAreaRight, table->cellAreaBottom);
  } else {
    GetClipBox(dc, &clip);
  }
  const std::int32_t right = std::min<std::int32_t>(GetUsedGridRight(), clip.right);
  const std::int32_t x0 = ColumnLeft(drawRange->left, visible->left);
  const std::int32_t rowBandBottom = std::min<std::int32_t>(GetUsedGridBottom(), clip.bottom);
  // The cell rectangle of the draw range, also when no heading is drawn.
  *outCellRect = MakeRect(x0, RowTop(drawRange->top, visible->top), right, rowBandBottom);
  // Leaves before SaveDC, so there is nothing to restore on this path.
  if (picture && table->gridLines == 0) return;
  SaveDC(dc);
  if (lifecycle.blackPen != 0) SelectObject(dc, lifecycle.blackPen);
  const HFONT font = CreateHeadingFont();
  if (font != 0) SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  // Read only after CreateHeadingFont, which sets this colour.
  const COLORREF oldText = SetTextColor(dc, ToDeviceColour(textLayout.currentTextColour));
  // Each strip only when the clip reaches it: a band scrolled in below (beside) the headings
  // draws none of the column (row) strip.
  const bool columnStripInClip = picture || clip.top <= hh;
  const bool rowStripInClip = clip.left <= hw;
  // Column strip.
  if (draw && columnStripInClip) {
    const RECT band = MakeRect(std::max<std::int32_t>(clip.left, hw - pw), clip.top, right,
                               std::min<std::int32_t>(clip.bottom, hh - ph));
    if (band.right > band.left && band.bottom > band.top && lifecycle.faceBrush != 0)
      FillLogicalRect(dc, &band, lifecycle.faceBrush);
    if (!picture) {
      const int bottom = static_cast<int>(hh - ph);
      // Black lines close the strip at top and bottom; a highlight one pixel below the top and a
      // shadow one pixel above the bottom make it look raised.
      Line(dc, lifecycle.blackPen, band.left, 0, static_cast<int>(right), 0);
      Line(dc, lifecycle.blackPen, band.left, bottom, static_cast<int>(right), bottom);
      Line(dc, lifecycle.highlightPen, band.left, ph, static_cast<int>(right), ph);
      Line(dc, lifecycle.shadowPen, band.left, bottom - ph, static_cast<int>(right), bottom - ph);
      const int last = std::min<int>({drawRange->right, visible->right, 256});
      std::int32_t x = x0;
      for (int c = drawRange->left; c <= last && x < right; ++c) {
        const std::int32_t columnRight = x + ColumnWidth(static_cast<std::int16_t>(c));
        // Columns that end more than 20 units left of the clip are not drawn, but x still moves on
        // so that later ones keep their place.
        if (columnRight >= clip.left - 20) {
          // Each column draws the three lines around its left edge. The shadow lies one pixel
          // further left and so completes the column before it.
          Line(dc, lifecycle.blackPen, static_cast<int>(x), 0, static_cast<int>(x), bottom);
          Line(dc, lifecycle.highlightPen, static_cast<int>(x) + pw, 0, static_cast<int>(x) + pw, bottom);
          Line(dc, lifecycle.shadowPen, static_cast<int>(x) - pw, 0, static_cast<int>(x) - pw, bottom);
          char letters[COLUMN_LETTERS_SIZE + 1] = "";
          const int count = FormatColumnLetters(static_cast<std::int16_t>(c), letters);
          RECT cell = MakeRect(x + pw, 0, columnRight - pw, bottom);
          if (count > 0) DrawHeadingText(dc, letters, count, &cell, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
        x = columnRight;
      }
    }
  }
  // Row strip.
  if (!picture && draw && rowStripInClip) {
    const RECT band = MakeRect(clip.left, std::max<std::int32_t>(clip.top, hh - ph),
                               std::min<std::int32_t>(clip.right, hw - pw), rowBandBottom);
    if (band.right > band.left && band.bottom > band.top && lifecycle.faceBrush != 0)
      FillLogicalRect(dc, &band, lifecycle.faceBrush);
    const int stripRight = static_cast<int>(hw - pw);
    Line(dc, lifecycle.blackPen, 0, band.top, 0, band.bottom);
    Line(dc, lifecycle.blackPen, stripRight, band.top, stripRight, band.bottom);
    Line(dc, lifecycle.highlightPen, pw, band.top, pw, band.bottom);
    Line(dc, lifecycle.shadowPen, stripRight - pw, band.top, stripRight - pw, band.bottom);
    const int last = std::min<int>({drawRange->bottom, visible->bottom, 16384});
    std::int32_t y = RowTop(drawRange->top, visible->top);
    for (int r = drawRange->top; r <= last && y < band.bottom; ++r) {
      const std::int32_t rowBottom = y + RowHeight(static_cast<std::int16_t>(r));
      // The second test leaves out rows of height 0, whose lines and number would otherwise land
      // on the next row.
      if (rowBottom >= clip.top - 20 && rowBottom > y) {
        Line(dc, lifecycle.blackPen, 0, static_cast<int>(y), stripRight, static_cast<int>(y));
        Line(dc, lifecycle.highlightPen, 0, static_cast<int>(y) + ph, stripRight, static_cast<int>(y) + ph);
        Line(dc, lifecycle.shadowPen, 0, static_cast<int>(y) - ph, stripRight, static_cast<int>(y) - ph);
        char number[INT_TEXT_SIZE] = "";
        FormatIntText(static_cast<std::int16_t>(r), number, 10);
        RECT cell = MakeRect(0, y + ph, stripRight, rowBottom - ph);
        DrawHeadingText(dc, number, static_cast<int>(std::strlen(number)), &cell,
                        DT_SINGLELINE | DT_VCENTER | DT_CENTER);
      }
      y = rowBottom;
    }
  }
  SetTextColor(dc, oldText);
  RestoreDC(dc, -1);
}

// Draws the text of the existing cells, row by row from left to right. In repaint mode, text that
// reaches over other cells is not drawn: its row band is invalidated and the result is 1.
int PaintCells(HDC dc, const CellRange* visible, std::int16_t cursorColumn, std::int16_t cursorRow,
               std::int16_t editing, const CellRange* drawRange, bool repaintMode) {
  const TableRecord* table = Table();
  const bool printing = lifecycle.printRendering != 0;
  const int pw = mapping.pixelWidth;
  int result = 0;
  SaveDC(dc);
  const std::int32_t xLeft = ColumnLeft(drawRange->left, visible->left);
  const std::int32_t xRight = ColumnLeft(drawRange->right, visible->left);
  const std::int32_t bandLeft = HeadingWidth();
  CellWalk rows;
  for (RowRecord* rowRecord = FirstRowInRange(&rows, drawRange->top, drawRange->bottom); rowRecord != nullptr;
       rowRecord = NextRowInRange(&rows, rowRecord)) {
    const std::int16_t row = static_cast<std::int16_t>(RowKeyOf(rowRecord) + 1);
    // Printing rounds the row's own height to the target's pixels, whereas the screen uses the
    // stored display height.
    const std::int32_t height = printing ? RoundHeightToTargetPixels(static_cast<std::int16_t>(rowRecord->height))
                                         : static_cast<std::int32_t>(rowRecord->displayHeight);
    if (height <= 0) continue;
    // The top stops at the heading strip, while the bottom is reckoned from the row's real top, so
    // a row partly under the strip keeps its lower edge.
    const std::int32_t top = std::max<std::int32_t>(HeadingHeight(), RowTop(row, visible->top));
    const std::int32_t bottom = RowTop(row, visible->top) + height;
    CellWalk cells;
    CellRecord* first = FirstCellInRow(&cells, drawRange->left, drawRange->right, rowRecord);
    if (first == nullptr) continue;
    SaveDC(dc);
    // Text from cells left of the range comes first, before the range's own cells; the matching
    // call after the loop handles the right side.
    SpillNeighbourText(dc, rowRecord, first, drawRange->left, xLeft, top, bottom, true);
    RestoreDC(dc, -1);
    CellRecord* last = nullptr;
    // The cells come left to right: each left edge follows from the one before.
    std::int16_t edgeColumn = drawRange->left;
    std::int32_t edgeX = xLeft;
    for (CellRecord* cell = first; cell != nullptr; cell = NextCellInRow(&cells, cell)) {
      const std::int16_t column = static_cast<std::int16_t>(ColumnKeyOf(cell) + 1);
      const std::int32_t width = ColumnWidth(column);
      // Adds the columns from the last known edge up to the one before this cell. After a cell in
      // column 2 with its edge at 1000, a cell in column 5 adds the widths of 2, 3 and 4.
      edgeX += SumColumnWidths(edgeColumn, static_cast<std::int16_t>(column - 1));
      edgeColumn = column;
      const std::int32_t left = edgeX;
      // A column without width is left out only after the edge has moved, so the cells that follow
      // keep their position.
      if (width <= 0) continue;
      CellView view{cell->value, cell->flags, {}};
      GetEffectiveFormat(cell->formatId, &view.format);
      const bool hasValue = HasVisibleValue(view);
      const bool shaded = (view.format.borders.borderFlags & BORDER_SHADED) != 0;
      if (!repaintMode && (view.flags & CELL_SPILL_MASK) == 0 && !hasValue && !shaded) continue;
      if (editing != 0 && column == cursorColumn && row == cursorRow) continue;
      GetTagHighlight(column, row, &view.format.borders);
      RECT rect = MakeRect(left, top, left + width, bottom);
      if (repaintMode && InSpillRepaint(view, hasValue)) {
        // The mark is dropped because the whole paint of the band works the spill out again.
        cell->flags = static_cast<BYTE>(cell->flags & ~CELL_SPILL_MASK);
        InvalidateRowBand(dc, bandLeft, top, GetUsedGridRight(), bottom);
        result = 1;
        last = cell;
        continue;
      }
      CellText text{};
      PrepareCellText(&view, &text);
      RECT textRect{};
      const bool fits = LayoutByRules(dc, &view, &text, &rect, column, row, &textRect);
      const bool wrapped = (view.format.alignment & ALIGN_WRAP) != 0;
      // Numbers and wrapped text stay in their own cell even when they do not fit; only other text
      // may spill.
      if (fits || text.isNumber || wrapped) {
        // The flag is read again because GetTagHighlight has been given the borders since `shaded`
        // was taken.
        if (text.length > 0 || (view.format.borders.borderFlags & BORDER_SHADED) != 0) {
          rect.left = S16(rect.left + 2 * pw);
          DrawCellText(dc, &rect, &textRect, &view, text.text, text.length);
          // Text centred across cells can cover neighbours even when it fits, so its mark is not
          // cleared here.
          if ((view.format.alignment & ALIGN_HORIZONTAL_MASK) != ALIGN_CENTRE_ACROSS) MarkSpill(column, row, 0);
        }
      } else if (repaintMode) {
        // How far long text may run is settled in a whole paint, so this path only asks for one.
        InvalidateRowBand(dc, bandLeft, top, GetUsedGridRight(), bottom);
        result = 1;
      } else {
        RECT span{};
        // The span returned is the rectangle over which the text may run, and it replaces the
        // cell's own rectangle for drawing.
        SpillCellText(column, row, &rect, &textRect, &view, &span);
        DrawCellText(dc, &span, &textRect, &view, text.text, text.length);
      }
      last = cell;
    }
    // When no cell of the row was handled, the first one is the starting point for text from the
    // right.
    SpillNeighbourText(dc, rowRecord, last != nullptr ? last : first, drawRange->right, xRight, top, bottom, false);
    // Marks recorded while the row was drawn are applied only now, after the walk over its cells
    // has ended.
    ApplySpillMarks();
  }
  ApplySpillMarks();
  RestoreDC(dc, -1);
  (void)table;
  return result;
}

// Has two forms. With a selection, a and b are the cursor's column and row, c is the selection
// kind and d the editing flag, and all layers are on. Without one, a to d switch grid, borders,
// headings and shading. Layers go down in a fixed order: headings, shading, grid, text, borders,
// objects, selection.
void PaintRange(HDC dc, const CellRange* range, const CellRange* selection, std::int16_t a, std::int16_t b,
                std::int16_t c, std::int16_t d, const CellRange* clipRange) {
  TableRecord* table = Table();
  ClrPreparePalette(GetAppPaletteData(), dc);
  const bool screenForm = selection != nullptr;
  bool grid = true, borders = true, headings = true, shading = true;
  std::int16_t editing = 0;
  if (screenForm) {
    // Only the screen form sets the mapping; the other form keeps the one its caller prepared.
    SetSheetMapping(dc);
    editing = d;
  } else {
    grid = a != 0;
    borders = b != 0;
    headings = c != 0;
    shading = d != 0;
  }
  const bool printing = lifecycle.printRendering != 0;
  CellRange drawRange{};
  const bool any = IntersectRanges(&drawRange, range, clipRange);
  RECT cellRect{};
  if (!any) {
    // Nothing of the range is to be drawn, yet the headings still are, for the whole range.
    drawRange = *range;
    PaintHeadings(dc, range, &drawRange, headings, &cellRect);
    return;
  }
  PaintHeadings(dc, range, &drawRange, headings, &cellRect);
  const bool objectClip = printing && table->pageSetup.printObjects != 0 && PushObjectClip(dc, nullptr) != 0;
  if (shading) PaintRangeShading(dc, range->left, range->top, &drawRange);
  // Printing follows the grid argument and a picture the table's gridLines; on the window
  // PaintGridLines is always called.
  const bool gridLayer = printing ? grid : !(mapping.paintTarget.mode == PAINT_PICTURE && table->gridLines == 0);
  if (gridLayer) {
    if (printing) {
      SaveDC(dc);
      RECT box{};
      GetClipBox(dc, &box);
      const POINT pixel = DevicePixelSize(dc);
      // Intersecting can only shrink a clip, so letting lines on the outer edge through takes a
      // new region, one pixel larger on each side. SelectClipRgn wants device units, hence the
      // conversion, and keeps a copy, so the region can be deleted at once.
      const HRGN grown = CreateRectRgn(0, 0, 0, 0);
      POINT corners[2] = {{S16(box.left - pixel.x), S16(box.top - pixel.y)}, {S16(box.right + pixel.x), S16(box.bottom + pixel.y)}};
      LPtoDP(dc, corners, 2);
      SetRectRgn(grown, corners[0].x, corners[0].y, corners[1].x, corners[1].y);
      SelectClipRgn(dc, grown);
      DeleteObject(grown);
    }
    PaintGridLines(dc, drawRange.left, drawRange.top, &cellRect);
    if (printing) RestoreDC(dc, -1);
  }
  // Without a selection a and b are switches, not a cursor position, but editing is then 0 and
  // PaintCells does not compare them.
  PaintCells(dc, range, a, b, editing, &drawRange, false);
  if (OnScreen()) {
    // Neighbouring cells share their edges, so on screen the borders and objects take in one more
    // cell on each side: column 3 alone becomes 2 to 4. The sheet's limits bound it.
    drawRange.left = static_cast<std::int16_t>(std::max(drawRange.left - 1, 1));
    drawRange.top = static_cast<std::int16_t>(std::max(drawRange.top - 1, 1));
    drawRange.right = static_cast<std::int16_t>(std::min(drawRange.right + 1, 256));
    drawRange.bottom = static_cast<std::int16_t>(std::min(drawRange.bottom + 1, 16384));
  }
  if (borders) {
    SaveDC(dc);
    if (printing) {
      RECT box{};
      GetClipBox(dc, &box);
      POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
      LPtoDP(dc, corners, 2);
      POINT thick[2] = {{0, 0}, {S16(viewGeometry.breakLineWidth.x), S16(viewGeometry.breakLineWidth.y)}};
      LPtoDP(dc, thick, 2);
      // The clip grows by the line's thickness in pixels plus one: a width of 0 gives 1, a width
      // of 3 pixels gives 4.
      const int gx = std::abs(thick[1].x - thick[0].x) + 1, gy = std::abs(thick[1].y - thick[0].y) + 1;
      // With headings the clip does not grow to the left and top, so thick borders stay out of the
      // strips.
      const int lx = headings ? 0 : gx, ly = headings ? 0 : gy;
      const HRGN grown = CreateRectRgn(corners[0].x - lx, corners[0].y - ly, corners[1].x + gx, corners[1].y + gy);
      SelectClipRgn(dc, grown);
      DeleteObject(grown);
    } else {
      // Starts one pixel inside the headings so that borders do not paint over the strips' edge.
      IntersectClipRect(dc, HeadingWidth() + mapping.pixelWidth, HeadingHeight() + mapping.pixelHeight,
                        table->cellAreaRight, table->cellAreaBottom);
    }
    PaintRangeBorders(dc, range->left, range->top, &drawRange);
    RestoreDC(dc, -1);
  }
  // Posted, not sent, so the editor lays itself out after this painting has returned.
  if (table->editing != 0 && table->cellEditor != 0) PostMessage(table->cellEditor, TWM_CELLEDIT_RELAYOUT, 0, 0);
  // The object clip has to be gone before the objects themselves are drawn.
  if (objectClip) PopObjectClip(dc);
  if (!printing || table->pageSetup.printObjects != 0) coreServices.drawObjectsInRect(dc, &drawRange);
  if (screenForm) DrawSelection(dc, c, range, selection, a, b, 1);
  FreeFillRenderer();  // made for this drawing's DC, if a fill needed one
}

// Treats the range as if it were the table's visible range: it replaces heading sizes, pixel
// sizes, cell area and visible range, paints with PaintRange's second form and puts all of them
// back. A new early return would have to restore them too.
void PaintRangeToDC(HDC dc, const CellRange* range, const CellRange* clipRange, std::int16_t grid,
                    std::int16_t borders, std::int16_t headings, std::int16_t shading) {
  TableRecord* table = Table();
  viewGeometry.breakLineWidth = POINT{0, 0};
  const WORD savedHeadingWidth = table->rowHeaderWidth, savedHeadingHeight = table->columnHeaderHeight;
  // The heading sizes go to device units and back, so the strips end on whole pixels of this DC.
  POINT corners[2] = {{0, 0}, {static_cast<std::int16_t>(table->rowHeaderWidth), static_cast<std::int16_t>(table->columnHeaderHeight)}};
  LPtoDP(dc, corners, 2);
  DPtoLP(dc, corners, 2);
  table->rowHeaderWidth = static_cast<WORD>(corners[1].x - corners[0].x);
  table->columnHeaderHeight = static_cast<WORD>(corners[1].y - corners[0].y);
  const std::int16_t savedPixelWidth = mapping.pixelWidth, savedPixelHeight = mapping.pixelHeight;
  const POINT pixel = DevicePixelSize(dc);
  mapping.pixelWidth = pixel.x;
  mapping.pixelHeight = pixel.y;
  // Cell positions still include the heading sizes, so the origin moves by the same amount and the
  // first cell lands at 0. The shift stays in the DC after the return; RenderPrintPage drops it
  // with its RestoreDC.
  if (headings == 0) OffsetWindowOrg(dc, table->rowHeaderWidth, table->columnHeaderHeight);
  // The low word holds the width and the high word the height.
  const DWORD extent = GetRangeExtent(clipRange);
  const WORD savedRight = table->cellAreaRight, savedBottom = table->cellAreaBottom;
  const CellRange savedVisible = table->visibleRange;
  table->cellAreaRight = LOWORD(extent);
  table->cellAreaBottom = HIWORD(extent);
  table->visibleRange = *range;
  SaveDC(dc);
  IntersectClipRect(dc, 0, 0, LOWORD(extent), HIWORD(extent));
  PaintRange(dc, range, nullptr, grid, borders, headings, shading, clipRange);
  RestoreDC(dc, -1);
  mapping.pixelWidth = savedPixelWidth;
  mapping.pixelHeight = savedPixelHeight;
  table->cellAreaRight = savedRight;
  table->cellAreaBottom = savedBottom;
  table->visibleRange = savedVisible;
  table->rowHeaderWidth = savedHeadingWidth;
  table->columnHeaderHeight = savedHeadingHeight;
  // Zero makes the next RepaintSelectionChange work the width out again.
  viewGeometry.breakLineWidth = POINT{0, 0};
}

// Leaves the table's cell area set to the picture's size for the painting that follows;
// RenderRangePicture restores it.
HBITMAP CreateRangeBitmap(HDC screenDC, const CellRange* range, RECT* outRect, std::int16_t selectionKind) {
  TableRecord* table = Table();
  // The extent is in logical units: 2880 with a pixel width of 15 gives a bitmap 192 pixels wide.
  // The lower bound of 1 on the pixel size avoids a division by zero.
  const DWORD extent = selectionKind == SEL_OBJECT ? coreServices.lastObjectSize() : GetRangeExtent(range);
  table->cellAreaRight = LOWORD(extent);
  table->cellAreaBottom = HIWORD(extent);
  *outRect = RECT{0, 0, S16(LOWORD(extent) / std::max<int>(mapping.pixelWidth, 1)),
                  S16(HIWORD(extent) / std::max<int>(mapping.pixelHeight, 1))};
  // Made from the screen DC because a new memory DC is monochrome and would give a monochrome
  // bitmap.
  return CreateCompatibleBitmap(screenDC, outRect->right, outRect->bottom);
}

// Format 2 gives a bitmap and format 3 a global block with a metafile picture; any other format,
// or a failure, gives 0. The handle is not freed here, so it passes to the caller.
HANDLE RenderRangePicture(WORD format, const CellRange* range, std::int16_t selectionKind) {
  TableRecord* table = Table();
  CellRange picture = *range;
  // The picture ends at the last used column and row but keeps at least the first cell. Columns 1
  // to 256 with lastUsedColumn 9 become 1 to 10.
  picture.right = std::max<std::int16_t>(range->left, std::min<std::int16_t>(range->right,
                                                                             static_cast<std::int16_t>(table->lastUsedColumn + 1)));
  picture.bottom = std::max<std::int16_t>(range->top, std::min<std::int16_t>(range->bottom, GetLastUsedRow()));
  const WORD savedRight = table->cellAreaRight, savedBottom = table->cellAreaBottom;
  const CellRange savedVisible = table->visibleRange;
  table->visibleRange = picture;
  // An empty selection rather than null, so PaintRange takes its screen form while no real cell is
  // selected.
  const CellRange none{0, 0, 0, 0};
  const bool object = selectionKind == SEL_OBJECT;  // the topmost object instead of cells
  HANDLE result = 0;
  if (format == 2) {
    const HWND frame = lifecycle.hostFrameWindow;
    const HDC screen = GetDC(frame);
    HDC memory = screen != 0 ? CreateCompatibleDC(screen) : 0;
    RECT rect{};
    HBITMAP bitmap = 0;
    if (screen != 0) {
      SetSheetMapping(screen);
      bitmap = CreateRangeBitmap(screen, &picture, &rect, selectionKind);
    }
    // Either handle may have failed alone, so each one is released by its own test.
    if (memory == 0 || bitmap == 0) {
      if (bitmap != 0) DeleteObject(bitmap);
      if (memory != 0) DeleteDC(memory);
      if (screen != 0) ReleaseDC(frame, screen);
      ShowMessage(frame, 4021);
    } else {
      const HGDIOBJ old = SelectObject(memory, bitmap);
      // A new bitmap's contents are undefined. The fill comes before PaintRange sets the sheet
      // mapping, because rect is in pixels.
      FillRect(memory, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      if (object) {
        coreServices.drawTopObject(memory, &rect);
      } else {
        PaintRange(memory, &picture, &none, 0, 0, SEL_CELLS, 0, range);
      }
      // The bitmap has to leave the DC before it is handed on, since a selected bitmap cannot be
      // used elsewhere.
      SelectObject(memory, old);
      DeleteDC(memory);
      ReleaseDC(frame, screen);
      result = bitmap;
    }
  } else if (format == 3) {
    // The zeroed block leaves hMF at 0 until a metafile is closed, which the test for success
    // below relies on.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
    if (block != 0) {
      auto* pict = static_cast<METAFILEPICT*>(GlobalLock(block));
      const PaintTarget target{0, lifecycle.displayIC, PAINT_PICTURE};
      const PaintTarget before = *SwapPaintTarget(&target);  // headings count 0 from here on
      const DWORD extent = object ? coreServices.lastObjectSize() : GetRangeExtent(&picture);
      table->cellAreaRight = LOWORD(extent);
      table->cellAreaBottom = HIWORD(extent);
      // In this mapping mode the suggested size is in hundredths of a millimetre, so the extent
      // goes to pixels first and then to that unit.
      const DWORD himetric = PixelsToHimetric(LOWORD(extent) / std::max<int>(mapping.pixelWidth, 1),
                                              HIWORD(extent) / std::max<int>(mapping.pixelHeight, 1));
      pict->mm = MM_ANISOTROPIC;
      pict->xExt = static_cast<std::int16_t>(LOWORD(himetric));
      pict->yExt = static_cast<std::int16_t>(HIWORD(himetric));
      const HDC meta = CreateMetaFile(nullptr);
      if (meta != 0) {
        SetTextAlign(meta, 0);
        const int saved = SaveDC(lifecycle.displayIC);
        // A metafile DC only records and cannot be asked for sizes, so the text is measured on the
        // display context, which needs the sheet's mapping meanwhile.
        SetSheetMapping(lifecycle.displayIC);
        const PaintTarget drawing{meta, lifecycle.displayIC, PAINT_PICTURE};
        SwapPaintTarget(&drawing);
        if (object) {
          const RECT area{0, 0, S16(LOWORD(extent)), S16(HIWORD(extent))};
          coreServices.drawTopObject(meta, &area);
        } else {
          PaintRange(meta, &picture, &none, 0, 0, SEL_CELLS, 0, range);
        }
        // Both branches put the caller's paint target back, so headings count again afterwards.
        SwapPaintTarget(&before);
        if (saved != 0) RestoreDC(lifecycle.displayIC, saved);
        pict->hMF = CloseMetaFile(meta);
      } else {
        SwapPaintTarget(&before);
      }
      const bool made = pict->hMF != 0;
      GlobalUnlock(block);
      if (made) {
        result = block;
      } else {
        GlobalFree(block);  // a picture without its metafile is no picture
      }
    }
  }
  table->cellAreaRight = savedRight;
  table->cellAreaBottom = savedBottom;
  table->visibleRange = savedVisible;
  return result;
}

// Redraws one cell in place and returns 0, or returns 1 after invalidating the row band when text
// crosses cell edges. A cell outside the visible range or without size also gives 0, with nothing
// drawn.
int RepaintCell(HDC dc, std::int16_t column, std::int16_t row, const CellRange* visible, bool inverted,
                const CellRange* selection) {
  if (column < visible->left || column > visible->right || row < visible->top || row > visible->bottom) return 0;
  const int pw = mapping.pixelWidth, ph = mapping.pixelHeight;
  const std::int32_t left = ColumnLeft(column, visible->left);
  const std::int32_t top = RowTop(row, visible->top);
  RECT rect = MakeRect(left, top, left + ColumnWidth(column) - pw, top + RowHeight(row));
  if (rect.right <= rect.left || rect.bottom <= rect.top) return 0;
  CellView view{};
  GetCellView(column, row, &view);
  GetTagHighlight(column, row, &view.format.borders);
  const bool hasValue = HasVisibleValue(view);
  CellText text{};
  PrepareCellText(&view, &text);
  const std::int32_t headingHeight = HeadingHeight();
  auto invalidateBand = [&] {
    // The band takes in two pixels above and below the row, but does not reach up when the row
    // touches the heading strip.
    const std::int32_t bandTop = rect.top > headingHeight ? rect.top - 2 * ph : rect.top;
    InvalidateRowBand(dc, HeadingWidth(), bandTop, Table()->cellAreaRight, rect.bottom + 2 * ph);
  };
  if (InSpillRepaint(view, hasValue) || (text.alignment & ALIGN_HORIZONTAL_MASK) == ALIGN_CENTRE_ACROSS ||
      OtherTextSpillsInRow(column, row)) {
    invalidateBand();
    // Cleared after the band is invalidated, because the paint of the band sets the marks anew.
    SetCellSpill(column, row, 0);
    return 1;
  }
  // The text is laid out in the cell as a whole paint lays it out, up to the column's right edge
  // (a right-aligned number 3 pixels inside it); `rect` stops one pixel short so that the fills
  // below leave the grid line on that edge alone.
  RECT layoutRect = rect;
  layoutRect.right = S16(rect.right + pw);
  RECT textRect{};
  const bool fits = LayoutByRules(dc, &view, &text, &layoutRect, column, row, &textRect);
  if (!(fits || text.isNumber)) {
    invalidateBand();
    return 1;
  }
  SetCellSpill(column, row, 0);
  if ((view.format.borders.borderFlags & BORDER_SHADED) != 0) {
    PaintCellShading(dc, &view, &rect);
  } else {
    // The fill starts one pixel in from the left and top, which leaves the grid lines there
    // standing.
    const RECT inner{S16(rect.left + pw), S16(rect.top + ph), rect.right, rect.bottom};
    FillLogicalRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  DrawCellText(dc, &rect, &textRect, &view, text.text, text.length);
  // Without a selection only the fill and the text are drawn; grid lines, borders and inversion
  // are left out.
  if (selection != nullptr) {
    const RECT inner{S16(rect.left + pw), S16(rect.top + ph), rect.right, rect.bottom};
    // A result other than 0 leaves without RestoreDC, so only a result of 0 comes with a saved DC
    // state, which the RestoreDC below takes back.
    if (ClipToCellArea(dc, &inner) != 0) {
      FreeFillRenderer();
      return 0;
    }
    PaintGridLines(dc, column, row, &rect);
    PaintNeighbourBorders(dc, column, row, &rect);
    PaintCellBorders(dc, column, row, &rect, &view.format.borders);
    // Comes last so that it inverts the finished cell with its lines and borders.
    if (inverted) InvertRect(dc, &rect);
    RestoreDC(dc, -1);
  }
  FreeFillRenderer();
  return 0;
}

// Looks for formula cells whose changed flag is set, redraws each and clears its flag; other cells
// are not touched.
void RepaintChangedCells(HDC dc, std::int16_t cursorColumn, std::int16_t cursorRow, const CellRange* range,
                         const CellRange* selection) {
  const TableRecord* table = Table();
  const CellRange visible = table->visibleRange;
  // The same call stands before and after the loop, and the pair must stay matched around the
  // repaints.
  DrawActiveCellFrame(dc, &visible, cursorColumn, cursorRow, false);
  CellWalk walk;
  for (CellRecord* cell = FirstCellInRange(&walk, range); cell != nullptr; cell = NextCellInRange(&walk, cell)) {
    if (cell->value == nullptr || cell->value[0] != VALUE_FORMULA) continue;
    // A formula's flags are in the byte right after the value's type byte.
    BYTE* formula = cell->value + 1;
    if ((formula[0] & FORMULA_CHANGED) == 0) continue;
    const std::int16_t column = static_cast<std::int16_t>(ColumnKeyOf(cell) + 1);
    const std::int16_t row = walk.currentRow;
    const bool inSelection = selection != nullptr && column >= selection->left && column <= selection->right &&
                             row >= selection->top && row <= selection->bottom;
    const bool cursor = column == cursorColumn && row == cursorRow;
    // The cursor cell is not inverted even inside the selection. The result is ignored, since an
    // invalidated band is drawn by the window's next paint.
    RepaintCell(dc, column, row, &visible, inSelection && !cursor, selection);
    // Cleared for cells outside the visible range too; they show their new value when they are
    // scrolled in and painted.
    formula[0] = static_cast<BYTE>(formula[0] & ~FORMULA_CHANGED);
  }
  DrawActiveCellFrame(dc, &visible, cursorColumn, cursorRow, false);
}

void RepaintSelectionChange(HDC dc, const CellRange* visible, const CellRange* range, std::int16_t cursorColumn,
                            std::int16_t cursorRow, const CellRange* selection, std::int16_t selectionKind) {
  const TableRecord* table = Table();
  CellRange r{};
  // A row selection spans the whole visible width whatever columns the range names; a column
  // selection spans the visible height in the same way.
  if (selectionKind == SEL_ROWS) {
    r.left = visible->left;
    r.right = visible->right;
  } else {
    r.left = std::max(range->left, visible->left);
    r.right = std::min(range->right, visible->right);
  }
  if (selectionKind == SEL_COLUMNS) {
    r.top = visible->top;
    r.bottom = visible->bottom;
  } else {
    r.top = std::max(range->top, visible->top);
    r.bottom = std::min(range->bottom, visible->bottom);
  }
  if (r.right < r.left || r.bottom < r.top) return;
  CreateFillRenderer(dc);
  // A range that begins at or before the first visible column starts right at the heading, as its
  // real left edge may be scrolled out.
  const std::int32_t left = range->left <= visible->left ? HeadingWidth() : ColumnLeft(range->left, visible->left);
  const std::int32_t top = range->top <= visible->top ? HeadingHeight() : RowTop(range->top, visible->top);
  const std::int32_t right =
      std::min<std::int32_t>(ColumnLeft(r.right, visible->left) + ColumnWidth(r.right), GetUsedGridRight());
  const std::int32_t bottom = std::min<std::int32_t>(RowTop(r.bottom, visible->top) + RowHeight(r.bottom), GetUsedGridBottom());
  const RECT area = MakeRect(left, top, right, bottom);
  // The last argument is 0 before the area is cleared and 1 once it is redrawn, the value
  // PaintRange also uses to draw.
  DrawSelection(dc, selectionKind, visible, selection, cursorColumn, cursorRow, 0);
  // PaintRangeToDC leaves the width at 0, so it may have to be found again.
  if (viewGeometry.breakLineWidth.x == 0) GetBreakLineWidth();
  ClearRangeForRepaint(dc, &area);
  PaintRangeShading(dc, visible->left, visible->top, &r);
  PaintGridLines(dc, r.left, r.top, &area);
  PaintCells(dc, visible, cursorColumn, cursorRow, static_cast<std::int16_t>(table->editing), &r, true);
  // Clearing the area also affects edges shared with cells around it, so borders are drawn for one
  // more cell on each side.
  CellRange grown{static_cast<std::int16_t>(std::max(r.left - 1, 1)), static_cast<std::int16_t>(std::max(r.top - 1, 1)),
                  static_cast<std::int16_t>(std::min(r.right + 1, 256)),
                  static_cast<std::int16_t>(std::min(r.bottom + 1, 16384))};
  SaveDC(dc);
  IntersectClipRect(dc, HeadingWidth() + mapping.pixelWidth, HeadingHeight() + mapping.pixelHeight,
                    table->cellAreaRight, table->cellAreaBottom);
  PaintRangeBorders(dc, visible->left, visible->top, &grown);
  RestoreDC(dc, -1);
  DrawSelection(dc, selectionKind, visible, selection, cursorColumn, cursorRow, 1);
  // Paints at once the row bands that PaintCells may have invalidated.
  if (table->gridWindow != 0) UpdateWindow(table->gridWindow);
  FreeFillRenderer();
}

void PaintReferenceBox(HWND controlStrip, std::int16_t column, std::int16_t row) {
  // Returning here also skips the tag manager's notification at the end.
  if (controlStrip == 0 || !IsWindow(controlStrip)) return;
  const HDC dc = GetDC(controlStrip);
  if (dc == 0) return;
  SetSheetMapping(dc);
  // Left, top and right lie one pixel inside the frame of PaintStripFrame. They are pixels and
  // need converting because the sheet mapping is already set.
  POINT corners[2] = {{4, 4}, {60, static_cast<std::int16_t>(viewGeometry.stripBoxHeight + 3)}};
  DPtoLP(dc, corners, 2);
  RECT box{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  char text[16] = "";
  const int letters = FormatColumnLetters(column, text);
  // The row follows the letters, so column 3 and row 12 read C12. A negative count is taken as 0,
  // which keeps the write inside the buffer.
  std::snprintf(text + std::max(letters, 0), sizeof text - static_cast<std::size_t>(std::max(letters, 0)), "%d", row);
  if (lifecycle.faceBrush != 0) FillLogicalRect(dc, &box, lifecycle.faceBrush);
  const HGDIOBJ oldFont = lifecycle.uiFont != 0 ? SelectObject(dc, lifecycle.uiFont) : 0;
  const COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawText(dc, text, static_cast<int>(std::strlen(text)), &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  SetTextColor(dc, oldColour);
  if (oldFont != 0) SelectObject(dc, oldFont);
  ReleaseDC(controlStrip, dc);
  if (tables.currentTable->tagManager != nullptr)
    TMONSELECTIONCHANGE(static_cast<TagManager*>(tables.currentTable->tagManager));
}

// Works in pixels without converting, so the DC must map one unit to one pixel.
void PaintStripFrame(HDC dc) {
  const int bottom = viewGeometry.stripBoxHeight + 3;
  const RECT box{3, 3, 61, S16(bottom)};
  if (lifecycle.faceBrush != 0) FillRect(dc, &box, lifecycle.faceBrush);
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Light below and right with shadow above and left makes the box look sunken. The ends passed
  // one beyond make up for the point LineTo leaves out.
  auto bevel = [&](int left, int top, int right, int lower) {
    Line(dc, lifecycle.highlightPen, left, lower, right, lower);
    Line(dc, lifecycle.highlightPen, right, lower, right, top - 1);
    Line(dc, lifecycle.shadowPen, right - 1, top, left, top);
    Line(dc, lifecycle.shadowPen, left, top, left, lower + 1);
  };
  bevel(box.left - 1, box.top - 1, box.right, box.bottom);
  // The second box surrounds the entry line: with a width of 300 it runs from 120 to 421.
  bevel(120, box.top - 1, viewGeometry.entryLineWidth + 121, box.bottom);
}
