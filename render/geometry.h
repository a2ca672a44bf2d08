// The sheet's view geometry on top of the sheet mapping (core/mapping.h): cell ranges to logical
// rectangles and back, the visible range and the scroll bars, invalidation and clipping of the
// sheet window, the bands a repaint clears, lines snapped to device pixels, and scrolling. Every
// length is in logical units (twips); cells' edges follow the current table's column widths and
// row heights from its first visible cell, after the heading strips (0 wide and high while a
// picture is drawn, PAINT_PICTURE).
//
// The visible range and the scroll maxima, the previous screenful and the used grid's edges are the
// core's view of the table (core/view.h); the last partly visible column and row are here.
//
// Module-wide: breakLineWidth (the offset of the lines of a double border from the cell edge, 0
// until first needed) and the control strip's box sizes, in `viewGeometry`.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "core/view.h"  // FindPreviousScreen*, GetUsedGrid*: the core's view
#include "platform/types.h"

// A 32-bit logical rectangle (sums of many columns may pass 16 bits).
struct LogicalRect {
  std::int32_t left, top, right, bottom;
};

struct ViewGeometryState {
  POINT breakLineWidth{0, 0};     // GetBreakLineWidth fills it while x is 0
  std::int16_t stripBoxHeight = 0;  // device pixels (LayoutEntryLine)
  std::int16_t entryLineWidth = 0;
};
extern ViewGeometryState viewGeometry;
void ResetViewGeometryState();  // tests only

// The heading strips' sizes as the geometry counts them: the table's, or 0 in PAINT_PICTURE.
std::int16_t HeadingWidth();
std::int16_t HeadingHeight();
// The left edge of column c, the top edge of row r from the first visible column or row.
std::int32_t ColumnLeft(std::int16_t column, std::int16_t firstColumn);
std::int32_t RowTop(std::int16_t row, std::int16_t firstRow);
// The display width and height of one column or row (pixel rounded; target rounded while printing).
std::int32_t ColumnWidth(std::int16_t column);
std::int32_t RowHeight(std::int16_t row);

// out = the component-wise intersection; true when it is not empty.
bool IntersectRanges(CellRange* out, const CellRange* a, const CellRange* b);
void RangeToLogicalRect(LogicalRect* out, const CellRange* range, std::int16_t firstColumn, std::int16_t firstRow);
// The part of the range's rectangle inside the drawn grid (below the headings when asked); false and
// an empty rectangle when nothing of it is.
bool GetVisibleRangeRect(const CellRange* range, RECT* out, bool belowHeadings);
// MAKELONG(cx, cy): headings plus the range's columns and rows plus one pixel, each at most 32000.
DWORD GetRangeExtent(const CellRange* range);
bool RectContainsRect(const RECT* outer, const RECT* inner);

std::int16_t FindLastVisibleColumn(std::int16_t first);
std::int16_t FindLastVisibleRow(std::int16_t first);
// Column and row under a logical point (row -1 above the sheet, 0 in the column headings; column
// 0 in the row headings).
void HitTestCell(POINT point, std::int16_t* column, std::int16_t* row, const CellRange* visible);
// visible's right and bottom become FindLastVisibleColumn and FindLastVisibleRow of its left and
// top; the maxima are 257 - (right - left) and 16385 - (bottom - top). With either scroll bar
// missing that is all: the result is 1 and the stored maxima stay. Otherwise the thumbs go to
// left and top, and each bar whose maximum differs from its stored one gets the range 1..maximum,
// which is then stored; result 0.
int UpdateScrollBars(HWND vScrollBar, HWND hScrollBar, CellRange* visible, WORD* hScrollMax, WORD* vScrollMax);
void PlaceScrollBars(HWND vScrollBar, HWND hScrollBar, int x, int y, int right, int bottom);
void LayoutEntryLine(HWND entryLine, int stripWidth, int stripHeight);

// Invalidation of the sheet window (gridWindow of the current table).
void InvalidateCellArea();
void InvalidateLogicalRect(HDC dc, const LogicalRect& rect);
void InvalidateAllColumns(HWND window);
void InvalidateRowsFrom(HWND window, std::int16_t row, std::int16_t firstVisibleRow);
// 1 nothing to draw, 2 the clip failed, 0 clipped: the DC was saved and the caller restores it.
int ClipToCellArea(HDC dc, const RECT* rect);
void ClearRangeForRepaint(HDC dc, const RECT* rect);
void FillLogicalRect(HDC dc, const RECT* rect, HBRUSH brush);
// PatBlt; while printRendering the far corner is at least one device pixel from the near one.
void PatBltSnapped(HDC dc, int x, int y, int width, int height, DWORD rop);
// Fills breakLineWidth: 32 logical units rounded to pixels, at least two pixels; MAKELONG(x, y).
DWORD GetBreakLineWidth();
DWORD PixelsToHimetric(int cx, int cy);

// Scroll the sheet window's content (cells and row headings / cells and column headings) by the
// device distance between fromY and toY (mode 0; any other mode the opposite way; mode 3 scrolls
// from the heading strip).
void ScrollRows(HDC dc, HWND window, int right, int bottom, std::int32_t fromY, std::int32_t toY, int mode);
void ScrollColumns(HDC dc, HWND window, int right, int bottom, std::int32_t fromX, std::int32_t toX, int mode);

// The logical size of one device pixel of the DC (device (0, 0) to (1, 1)), at least 1 each way.
POINT DevicePixelSize(HDC dc);

// A RECT from 32-bit values, each clamped to 16 bits.
RECT MakeRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
