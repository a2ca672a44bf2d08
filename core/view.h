// The view of currentTable in its sheet window: which columns and rows fit in the cell area, the
// scroll maxima that follow, going to a cell, the edges of the part of the window that columns
// and rows cover, and the cells a rectangle of the window shows.
//
// Coordinates are logical units of the sheet window (twips under the sheet mapping). The cell
// area spans from rowHeaderWidth to cellAreaRight and from columnHeaderHeight to cellAreaBottom;
// widths and heights are the display sizes of SumColumnWidths and SumRowHeights (core/rowcol.h).
// A table whose sheet window has no size yet shows one column and one row.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "platform/types.h"

// The first column (row) of the screenful that ends just before column (row) n: column n - 1 and
// those before it while they still fit in the cell area; at least 1.
std::int16_t FindPreviousScreenColumn(std::int16_t n);
std::int16_t FindPreviousScreenRow(std::int16_t n);

// Moves the cursor to (column, row), scrolling it into view (the visible range's far edges come
// from the scroll-bar service, coreServices.updateScrollBars): at or right of the last visible
// column it becomes the last visible one, left of the first visible column the first; rows
// likewise. The selection and its kind stay.
void GotoCell(std::int16_t column, std::int16_t row);

// The right (bottom) edge of the part of the sheet window that columns (rows) cover: cellAreaRight
// (cellAreaBottom), or the far edge of column 256 (row 16,384) when that is visible and lies
// before it.
std::int16_t GetUsedGridRight();
std::int16_t GetUsedGridBottom();

// The cells that the logical rectangle of the sheet window shows, within visibleRange.
void VisibleRangeOfRect(CellRange* out, const RECT* rect);
