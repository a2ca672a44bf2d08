// The range painter: draws a range of the current table into a DC in layers (heading strips,
// shading, grid and page-break lines, cell text, borders and, on screen, the selection), for the
// sheet window, printed and previewed pages (PaintRangeToDC) and clipboard pictures
// (RenderRangePicture); the partial repaints of one cell, of the formula cells a recalculation
// changed and of the area a selection change uncovered; and the control strip's painted parts.
//
// Every drawing makes what it needs for its own DC and gives it back before it returns: brushes,
// DCs, the fill renderer, the SaveDC levels and clip-stack entries. The module-wide geometry that
// a foreign DC needs (pixel sizes, heading sizes, cell area, visible range, paint target) is
// replaced for the call and restored. The sheet window does not exist yet: the entry points take
// the DC (and work on the current table).
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "platform/types.h"

// With a selection (screen, clipboard bitmap or metafile): a, b, c, d are the cursor column, cursor
// row, selection kind and editing flag. With none (a page DC): the print options grid, borders,
// headings and shading.
void PaintRange(HDC dc, const CellRange* range, const CellRange* selection, std::int16_t a, std::int16_t b,
                std::int16_t c, std::int16_t d, const CellRange* clipRange);
void PaintRangeToDC(HDC dc, const CellRange* range, const CellRange* clipRange, std::int16_t grid,
                    std::int16_t borders, std::int16_t headings, std::int16_t shading);
// Format 2 (CF_BITMAP): a bitmap; format 3 (CF_METAFILEPICT): a global METAFILEPICT. 0 on failure,
// and for a picture whose metafile could not be made (nothing half made is handed out). With
// selectionKind SEL_OBJECT the table's topmost object is drawn at its own size instead of cells.
HANDLE RenderRangePicture(WORD format, const CellRange* range, std::int16_t selectionKind);
HBITMAP CreateRangeBitmap(HDC screenDC, const CellRange* range, RECT* outRect, std::int16_t selectionKind);
void PaintHeadings(HDC dc, const CellRange* visible, const CellRange* drawRange, bool draw, RECT* outCellRect);
int PaintCells(HDC dc, const CellRange* visible, std::int16_t cursorColumn, std::int16_t cursorRow,
               std::int16_t editing, const CellRange* drawRange, bool repaintMode);
int RepaintCell(HDC dc, std::int16_t column, std::int16_t row, const CellRange* visible, bool inverted,
                const CellRange* selection);
void RepaintChangedCells(HDC dc, std::int16_t cursorColumn, std::int16_t cursorRow, const CellRange* range,
                         const CellRange* selection);
void RepaintSelectionChange(HDC dc, const CellRange* visible, const CellRange* range, std::int16_t cursorColumn,
                            std::int16_t cursorRow, const CellRange* selection, std::int16_t selectionKind);
void PaintReferenceBox(HWND controlStrip, std::int16_t column, std::int16_t row);
void PaintStripFrame(HDC dc);

// Tests: the module-wide state of every rendering module back to its start.
void ResetRenderingForTests();
