// Pagination and page rendering over the current table's cell store.
#include "render/pagination.h"

#include <algorithm>
#include <cstring>

#include "core/helpers.h"
#include "core/lifecycle.h"
#include "core/mapping.h"
#include "core/pagesetup.h"
#include "core/rowcol.h"
#include "core/settings.h"
#include "core/table.h"
#include "platform/host/paintcalls.h"
#include "platform/windows.h"
#include "render/celltext.h"
#include "render/geometry.h"
#include "render/headings.h"
#include "render/painter.h"

// Splits the current table into printed pages and draws them one at a time. ComputePageBreaks adds
// up column widths and row heights and marks the automatic breaks; RenderPrintPage repeats such
// sums from a given first cell, draws the page and tells where the next ones begin;
// GetPageNumberAt turns counted breaks into a number. They measure on the printer information
// context, and a LayoutScope swaps the global paint state for the time of a layout. SetPreviewDC
// has to run before a preview page is rendered, because RenderPrintPage reads previewMeasureDC.
PaginationState pagination;

void ResetPaginationState() { pagination = PaginationState{}; }

namespace {

constexpr std::int16_t kLastColumn = 256;
constexpr std::int16_t kLastRow = 16384;
constexpr std::int32_t kPageLimit = 32767;

// The length converted to the DC's pixels and back along x (vertical: along y).
std::int32_t RoundOnDc(HDC dc, std::int32_t length, bool vertical) {
  // The clamp keeps the length inside a 16-bit coordinate: without it 40000 would wrap to -25536.
  const std::int16_t value = static_cast<std::int16_t>(std::clamp<std::int32_t>(length, -32767, 32767));
  // Two points are converted and subtracted, so the DC's origins cancel out. Where a pixel is 15
  // twips (96 per inch), 100 becomes 7 pixels and comes back as 105.
  POINT points[2] = {{0, 0}, {vertical ? std::int16_t{0} : value, vertical ? value : std::int16_t{0}}};
  LPtoDP(dc, points, 2);
  DPtoLP(dc, points, 2);
  return vertical ? points[1].y - points[0].y : points[1].x - points[0].x;
}

// A device size in twips on the DC's resolution, bounded to 1..32767.
std::int32_t PageTwips(int pixels, int logPixels) {
  if (logPixels <= 0) return kPageLimit;
  const long long twips = static_cast<long long>(pixels) * TWIPS_PER_INCH / logPixels;
  // 4800 pixels at 600 per inch give 11520 twips. A result outside the range, below 1 as well as
  // above 32767, becomes 32767.
  return twips < 1 || twips > kPageLimit ? kPageLimit : static_cast<std::int32_t>(twips);
}

std::int32_t OneWidth(std::int16_t column) { return SumColumnWidths(column, column); }
std::int32_t OneHeight(std::int16_t row) { return SumRowHeights(row, row); }

// The last argument is 0 here, while ComputePageBreaks sets its automatic breaks with 1 in that
// place.
bool ManualBreak(std::int16_t index, bool column) {
  return AccessPageBreak(index, BREAK_TEST, column ? 1 : 0, 0) != 0;
}

// What a layout replaces and gives back: printRendering, the paint target, the pixel sizes, the
// heading sizes and the measuring DC.
class LayoutScope {
 public:
  LayoutScope(const PaintTarget& target, HDC pixelDc) {
    TableRecord* table = tables.currentTable;
    rendering_ = lifecycle.printRendering;
    // The former target is copied by value, so it outlives further swaps such as the one
    // RenderPrintPage makes before it draws.
    target_ = *SwapPaintTarget(&target);
    pixelWidth_ = mapping.pixelWidth;
    pixelHeight_ = mapping.pixelHeight;
    headingWidth_ = table->rowHeaderWidth;
    headingHeight_ = table->columnHeaderHeight;
    measure_ = pagination.geometry.measureDC;
    lifecycle.printRendering = 1;
    // The pixel size depends on the DC's mapping, so the printer mapping has to be set before the
    // scope is made, as both users do.
    const POINT pixel = DevicePixelSize(pixelDc);
    mapping.pixelWidth = pixel.x;
    mapping.pixelHeight = pixel.y;
  }
  ~LayoutScope() {
    // The heading sizes go back into the table that is current now, so the current table must not
    // change while a scope lives.
    TableRecord* table = tables.currentTable;
    SwapPaintTarget(&target_);
    lifecycle.printRendering = rendering_;
    mapping.pixelWidth = pixelWidth_;
    mapping.pixelHeight = pixelHeight_;
    if (table != nullptr) {
      table->rowHeaderWidth = headingWidth_;
      table->columnHeaderHeight = headingHeight_;
    }
    pagination.geometry.measureDC = measure_;
  }
  // A copy would put the saved state back a second time.
  LayoutScope(const LayoutScope&) = delete;
  LayoutScope& operator=(const LayoutScope&) = delete;

 private:
  WORD rendering_;
  PaintTarget target_;
  std::int16_t pixelWidth_, pixelHeight_;
  WORD headingWidth_, headingHeight_;
  HDC measure_;
};

// The heading sizes rounded to whole pixels of the DC.
void RoundHeadings(HDC dc) {
  // This overwrites the table's own fields, so it belongs inside a LayoutScope, whose destructor
  // gives the old sizes back.
  TableRecord* table = tables.currentTable;
  table->rowHeaderWidth = static_cast<WORD>(RoundOnDc(dc, table->rowHeaderWidth, false));
  table->columnHeaderHeight = static_cast<WORD>(RoundOnDc(dc, table->columnHeaderHeight, true));
}

void ApplyPrinterMapping(HDC dc) {
  ResetPrintMapping(dc);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, 0);
}

// Appends up to the buffer's end; false once it is full.
bool Append(char* line, std::size_t* used, const char* text) {
  for (; *text != '\0'; ++text) {
    // One byte stays free for the NUL, so at most 511 characters are stored; those already
    // appended remain when the line is full.
    if (*used + 1 >= static_cast<std::size_t>(PAGE_LINE_SIZE)) return false;
    line[(*used)++] = *text;
  }
  return true;
}

}  // namespace

void ResetPrintMapping(HDC dc) {
  // The mode comes first because the fixed mapping modes ignore extents. 1440 logical units then
  // cover one inch of device pixels, which makes the unit a twip.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrg(dc, 0, 0);
  SetViewportOrg(dc, 0, 0);
  SetWindowExt(dc, TWIPS_PER_INCH, TWIPS_PER_INCH);
  SetViewportExt(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY));
}

void SetPreviewDC(HDC dc) {
  if (dc != 0) {
    ResetPrintMapping(dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, 0);
    SetStretchBltMode(dc, 2);
  }
  // With 0 here RenderPrintPage measures on the DC it is given.
  pagination.previewMeasureDC = dc;
}

// Walks the columns, then the rows, and starts a new page before each one that no longer fits or
// that has a manual break. Only the automatic bitmaps are written.
void ComputePageBreaks(std::int16_t repaint) {
  TableRecord* table = tables.currentTable;
  if (table == nullptr || table->autoColumnBreaks == nullptr || table->autoRowBreaks == nullptr) return;
  const HDC ic = lifecycle.printerIC;
  ApplyPrinterMapping(ic);
  const LayoutScope scope(PaintTarget{ic, ic, PAINT_PREVIEW}, ic);
  RoundHeadings(ic);
  pagination.geometry.measureDC = ic;
  // The loops below only set bits, so breaks from an earlier layout would stay without this.
  std::memset(table->autoColumnBreaks, 0, COLUMN_BREAK_BYTES);
  std::memset(table->autoRowBreaks, 0, ROW_BREAK_BYTES);

  const PageSetup& setup = table->pageSetup;
  std::int32_t width = PageTwips(GetDeviceCaps(ic, HORZRES), GetDeviceCaps(ic, LOGPIXELSX));
  std::int32_t height = PageTwips(GetDeviceCaps(ic, VERTRES), GetDeviceCaps(ic, LOGPIXELSY));
  // Each margin is rounded by itself, as in RenderPrintPage; rounding their sum could differ by a
  // pixel and move a break.
  width -= RoundOnDc(ic, setup.margins[0], false) + RoundOnDc(ic, setup.margins[2], false);
  height -= RoundOnDc(ic, setup.margins[1], true) + RoundOnDc(ic, setup.margins[3], true);
  // With draw 0 only the height of the band is computed; the position and the page number are not
  // used.
  height -= DrawHeaderFooter(ic, width, 0, setup.header, 0, 1, 0);
  height -= DrawHeaderFooter(ic, width, 0, setup.footer, 0, 0, 0);
  if (setup.printHeadings != 0) {
    height -= table->columnHeaderHeight;
    width -= table->rowHeaderWidth;
  }

  std::int32_t total = 0;
  for (std::int16_t column = 1; column <= kLastColumn; ++column) {
    const std::int32_t w = OneWidth(column);
    // With a width of 5000 and columns of 2000 the total reaches 6000 at the third column, which
    // gets the break and restarts the total at 2000.
    total += w;
    if (total > width) {
      // Column 1 gets no mark, since a break before it would open an empty page.
      if (column > 1) AccessPageBreak(column, BREAK_SET, 1, 1);
      // A column wider than the page leaves the total above the width, so the next column breaks
      // again and the wide one stands alone.
      total = w;
    } else if (column > 1 && ManualBreak(column, true)) {
      total = w;
    }
  }
  total = 0;
  for (std::int16_t row = 1; row > 0 && row <= kLastRow; ++row) {
    const std::int32_t h = OneHeight(row);
    total += h;
    // The manual break is tested first, so a row that has one gets no automatic mark as well.
    if (row > 1 && ManualBreak(row, false)) {
      total = h;
    } else if (total > height) {
      if (row > 1) AccessPageBreak(row, BREAK_SET, 0, 1);
      total = h;
    }
    if (row == kLastRow) break;
  }
  if (repaint != 0 && engineSettings.showPageBreaks != 0 && table->gridWindow != 0) {
    InvalidateRect(table->gridWindow, nullptr, TRUE);
  }
}

std::int32_t DrawHeaderFooter(HDC dc, std::int32_t width, std::int32_t y, const char* text,
                              std::int16_t pageNumber, std::int16_t isHeader, std::int16_t draw) {
  if (text == nullptr || std::strlen(text) <= 1) return 0;
  // The band is measured on the printer, whatever draws the line, so that the preview and the
  // paper reserve the same height.
  const HDC ic = lifecycle.printerIC;
  // This must precede the drawing below, because it also sets the text colour that is read there.
  // Without a font the metrics are those of the font selected in the printer context.
  const HFONT font = CreateHeadingFont();
  const HGDIOBJ oldFont = font != 0 ? SelectObject(ic, font) : 0;
  TEXTMETRIC metrics{};
  GetTextMetrics(ic, &metrics);
  if (oldFont != 0) SelectObject(ic, oldFont);
  // With a height of 240, an internal leading of 40 and no external leading, h is 340 and the
  // returned band 680 before rounding. The line takes the outer half and the other half separates
  // it from the cells.
  const std::int32_t h = metrics.tmHeight + metrics.tmInternalLeading + metrics.tmExternalLeading + 60;
  if (draw != 0) {
    const COLORREF oldColour = SetTextColor(dc, textLayout.currentTextColour);
    // The expanded text lives in the shared line buffer and lasts only until the next header or
    // footer is drawn.
    const int alignment = ExpandHeaderFooter(pagination.geometry.line, text, pageNumber);
    const std::int32_t left = RoundOnDc(dc, tables.currentTable->pageSetup.margins[0], false);
    // A header hangs down from y and a footer stands on it, so the caller passes the upper edge
    // for one and the lower edge for the other.
    const RECT rect = MakeRect(left, isHeader != 0 ? y : y - h, left + width, isHeader != 0 ? y + h : y);
    DrawAlignedText(dc, &rect, alignment, pagination.geometry.line,
                    static_cast<int>(std::strlen(pagination.geometry.line)), font);
    SetTextColor(dc, oldColour);
  }
  return RoundOnDc(ic, 2 * h, true);
}

// Copies plain characters and replaces each code by its text, both through Append, which alone
// guards the buffer's end. "&LPage &P" on page 3 gives "Page 3" and left alignment.
int ExpandHeaderFooter(char* line, const char* text, std::int16_t pageNumber) {
  int alignment = PAGE_ALIGN_CENTRE;
  std::size_t used = 0;
  char* code = pagination.geometry.code;
  bool room = true;
  for (const char* p = text; room && *p != '\0'; ++p) {
    if (*p != '&') {
      const char one[2] = {*p, '\0'};
      room = Append(line, &used, one);
      continue;
    }
    ++p;
    if (*p == '\0') break;
    // Emptied for each code, so alignment codes and unknown pairs add no text; "&&" therefore
    // leaves nothing in the line.
    code[0] = '\0';
    switch (*p) {
      case 'l': case 'L': alignment = PAGE_ALIGN_LEFT; break;
      case 'c': case 'C': case 'j': case 'J': alignment = PAGE_ALIGN_CENTRE; break;
      case 'r': case 'R': alignment = PAGE_ALIGN_RIGHT; break;
      case 'd': case 'D': FormatCurrentDate(code); break;
      case 't': case 'T': FormatCurrentTime(code); break;
      case 'p': case 'P': FormatIntText(pageNumber, code, 10); break;
      case 'f': case 'F': {
        char name[PAGE_CODE_SIZE] = {};
        TMGETCURRENTFILENAME(static_cast<TagManager*>(tables.currentTable->tagManager), name, sizeof name);
        const char* base = name;
        for (const char* q = name; *q != '\0'; ++q) {
          // Keeps what follows the last backslash or colon: C:\DOCS\JUNE.DAT becomes JUNE.DAT.
          if (*q == '\\' || *q == ':') base = q + 1;
        }
        // The name buffer is as large as the code buffer, so the shortened name fits.
        std::memmove(code, base, std::strlen(base) + 1);
        break;
      }
      default: break;
    }
    room = Append(line, &used, code);
  }
  line[used] = '\0';
  return alignment;
}

// Measures with the printer as paint target, cuts the last column and row down to what fits, and
// only then switches the target to draw the cells. With draw 0 the caller still gets the next
// column and row.
void RenderPrintPage(HDC dc, std::int16_t firstColumn, std::int16_t lastColumn, std::int16_t firstRow,
                     std::int16_t lastRow, const RECT* page, std::int16_t pageNumber, std::int16_t* nextColumn,
                     std::int16_t* nextRow, std::int16_t draw, std::int16_t preview) {
  TableRecord* table = tables.currentTable;
  PageGeometry& geometry = pagination.geometry;
  const HDC ic = lifecycle.printerIC;
  SaveDC(dc);
  // A preview DC keeps the mapping it came with, so the caller has to set that beforehand.
  if (preview == 0) {
    ResetPrintMapping(dc);
    SetBkMode(dc, TRANSPARENT);
  }
  ResetPrintMapping(ic);
  {
    const LayoutScope scope(PaintTarget{ic, ic, PAINT_PRINTER}, ic);
    geometry.measureDC = pagination.previewMeasureDC != 0 ? pagination.previewMeasureDC : dc;
    geometry.firstColumn = firstColumn;
    geometry.firstRow = firstRow;
    const PageSetup& setup = table->pageSetup;
    const std::int32_t leftMargin = RoundOnDc(ic, setup.margins[0], false);
    const std::int32_t topMargin = RoundOnDc(ic, setup.margins[1], true);
    const std::int32_t rightMargin = RoundOnDc(ic, setup.margins[2], false);
    const std::int32_t bottomMargin = RoundOnDc(ic, setup.margins[3], true);
    const std::int32_t pageWidth = page->right - page->left, pageHeight = page->bottom - page->top;
    const std::int32_t width = pageWidth - leftMargin - rightMargin;
    std::int32_t height = pageHeight - topMargin - bottomMargin;
    geometry.left = leftMargin;
    geometry.top = topMargin;
    geometry.right = pageWidth - rightMargin;
    geometry.bottom = pageHeight - bottomMargin;

    geometry.headerHeight = DrawHeaderFooter(dc, width, topMargin, setup.header, pageNumber, 1, draw);
    *nextColumn = -1;
    *nextRow = -1;
    // The height is still whole here, so topMargin + height is the lower edge of the printable
    // area. Subtracting the footer first would lift the line off the bottom margin.
    const std::int32_t footerHeight = DrawHeaderFooter(dc, width, topMargin + height, setup.footer, pageNumber, 0, draw);
    height -= footerHeight;
    geometry.top += geometry.headerHeight;
    geometry.bottom -= footerHeight;

    // A first column or row that alone does not fit prints alone, clipped.
    std::int32_t total = setup.printHeadings != 0 ? table->rowHeaderWidth : 0;
    for (std::int16_t column = firstColumn; column <= lastColumn && column > 0; ++column) {
      total += OneWidth(column);
      // A manual break at the first column is ignored, because this page already begins there.
      if (total > width || (column != firstColumn && ManualBreak(column, true))) {
        if (column == firstColumn) {
          *nextColumn = firstColumn < lastColumn ? static_cast<std::int16_t>(firstColumn + 1) : std::int16_t{-1};
          lastColumn = firstColumn;
        } else {
          lastColumn = static_cast<std::int16_t>(column - 1);
          *nextColumn = column;
        }
        break;
      }
      if (column == kLastColumn) break;
    }
    // The header band starts off the row total because, unlike the footer, it was not taken from
    // the height.
    total = geometry.headerHeight + (setup.printHeadings != 0 ? table->columnHeaderHeight : 0);
    for (std::int16_t row = firstRow; row <= lastRow && row > 0; ++row) {
      total += OneHeight(row);
      if (total > height || (row != firstRow && ManualBreak(row, false))) {
        if (row == firstRow) {
          *nextRow = firstRow < lastRow ? static_cast<std::int16_t>(firstRow + 1) : std::int16_t{-1};
          lastRow = firstRow;
        } else {
          lastRow = static_cast<std::int16_t>(row - 1);
          *nextRow = row;
        }
        break;
      }
      if (row == kLastRow) break;
    }

    if (draw != 0) {
      // A preview rounds lengths to the printer's pixels as the paper does, so that each line lands
      // where it prints (rounding to the screen's pixels would add up across the page).
      const PaintTarget drawTarget{preview != 0 ? ic : dc, pagination.previewMeasureDC,
                                   static_cast<WORD>(preview != 0 ? PAINT_PREVIEW : PAINT_PRINTER)};
      SwapPaintTarget(&drawTarget);  // the scope puts the caller's back
      // SetViewportOrg takes device units, so the corner is converted under the old origin.
      // Afterwards logical 0,0 is the corner of the cell area.
      POINT origin{static_cast<std::int16_t>(geometry.left), static_cast<std::int16_t>(geometry.top)};
      LPtoDP(dc, &origin, 1);
      SetViewportOrg(dc, origin.x, origin.y);
      const POINT pixel = DevicePixelSize(dc);
      // The extra pixel lets through lines that lie on the right and bottom edges.
      const RECT clip = MakeRect(0, 0, width + pixel.x, height + pixel.y + 2);
      IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
      const CellRange range{firstColumn, firstRow, lastColumn, lastRow};
      PaintRangeToDC(dc, &range, &range, setup.printGridLines, setup.printBorders, setup.printHeadings,
                     setup.printShading);
    }
  }
  // Undoes the SaveDC at the start, and with it the moved origin and the clipping.
  RestoreDC(dc, -1);
}

std::int16_t GetPageNumberAt(std::int16_t column, std::int16_t row) {
  const std::int16_t lastColumn = GetPrintLastColumn();
  const std::int16_t lastRow = GetPrintLastRow();
  // A cell beyond the used area is moved to the break before it, and still has a page number if
  // that page begins inside the used area.
  if (column > lastColumn) {
    column = FindPrevPageBreak(column, 1);
    if (column > lastColumn) return -1;
  }
  if (row > lastRow) {
    row = FindPrevPageBreak(row, 0);
    if (row > lastRow) return -1;
  }
  // Pages are numbered across, then down. With 3 pages across, a cell with 2 row breaks and 1
  // column break counted is on page 2 * 3 + 1 + 1 = 8.
  const std::int32_t rowBand = CountPageBreaks(row, 0);
  const std::int32_t columnBands = CountPageBreaks(lastColumn, 1) + 1;
  const std::int32_t number = rowBand * columnBands + CountPageBreaks(column, 1) + 1;
  return static_cast<std::int16_t>(std::min<std::int32_t>(number, 32767));
}
