// Pagination and page rendering: the automatic page breaks of the current table, the layout and
// drawing of one printed or previewed page with its header and footer lines, the header and
// footer codes, and the page number of a cell.
//
// All geometry is in twips on printerIC, rounded to whole printer pixels, so that the sheet's
// break lines, the preview and the paper break pages alike: the header and footer bands are
// measured on printerIC also while a preview page is drawn. A column (row) that alone is wider
// (higher) than the printable area still prints, alone on its page and clipped. Page sizes in
// twips are bounded to 1..32767 on both axes (a large page at a high resolution would wrap).
//
// Module-wide (`pagination`): the DC that the preview measures pages on (previewMeasureDC, 0
// while printing) and the page renderer's working values (PageGeometry). printRendering, the paint
// target and the pixel sizes are set around each layout and restored before each call returns.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr int PAGE_LINE_SIZE = 512;  // an expanded header or footer line with its NUL
inline constexpr int PAGE_CODE_SIZE = 80;   // one expanded code

// Alignments of ExpandHeaderFooter (DrawAlignedText's codes).
inline constexpr int PAGE_ALIGN_LEFT = 0;
inline constexpr int PAGE_ALIGN_RIGHT = 1;
inline constexpr int PAGE_ALIGN_CENTRE = 2;

struct PageGeometry {
  std::int16_t firstRow = 0, firstColumn = 0;
  std::int32_t headerHeight = 0;
  // The printable rectangle in twips from the printable area's corner: top below the header,
  // bottom above the footer.
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  HDC measureDC = 0;  // the header and footer text is laid out on it
  char line[PAGE_LINE_SIZE] = {};
  char code[PAGE_CODE_SIZE] = {};
};

struct PaginationState {
  HDC previewMeasureDC = 0;
  PageGeometry geometry;
};
extern PaginationState pagination;
void ResetPaginationState();  // tests only

// MM_ANISOTROPIC, window and viewport origins 0, window extent 1440 x 1440, viewport extent the
// DC's own LOGPIXELSX x LOGPIXELSY.
void ResetPrintMapping(HDC dc);
// With a DC: ResetPrintMapping, a transparent background, text alignment 0 and stretch mode 2; in
// every case previewMeasureDC becomes dc (0 ends preview measuring).
void SetPreviewDC(HDC dc);

// Recomputes both automatic break bitmaps of the current table; with repaint and showPageBreaks
// its sheet window is invalidated.
void ComputePageBreaks(std::int16_t repaint);

// Lays out the page that begins at firstColumn and firstRow inside the page rectangle (twips),
// draws it when draw is set, and gives where the next page across and down begin (-1 when none).
void RenderPrintPage(HDC dc, std::int16_t firstColumn, std::int16_t lastColumn, std::int16_t firstRow,
                     std::int16_t lastRow, const RECT* page, std::int16_t pageNumber, std::int16_t* nextColumn,
                     std::int16_t* nextRow, std::int16_t draw, std::int16_t preview);

// The band in twips that a header or footer line reserves (twice the line's height, rounded to
// printer pixels; 0 for a text of at most one character); with draw the line is drawn on dc,
// from y down (header) or up to y (footer), between the left margin and the left margin + width.
std::int32_t DrawHeaderFooter(HDC dc, std::int32_t width, std::int32_t y, const char* text,
                              std::int16_t pageNumber, std::int16_t isHeader, std::int16_t draw);

// Expands the codes (&L &C &J &R &D &T &F &P, either case; any other pair is dropped, a final "&"
// ends the line) into line (PAGE_LINE_SIZE bytes, cut there) and returns the alignment of the last
// alignment code (centred without one).
int ExpandHeaderFooter(char* line, const char* text, std::int16_t pageNumber);

// The number (from 1) of the page that holds the cell, over the used area and both kinds of
// break; -1 beyond the used area.
std::int16_t GetPageNumberAt(std::int16_t column, std::int16_t row);
