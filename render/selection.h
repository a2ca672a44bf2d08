// Selection feedback on the sheet: whole rows, whole columns or a cell range inverted, the active
// cell's 3-pixel inverted frame, the dotted rubber band of a range being moved or sized, and the
// bands inverted while a selection is dragged. Inversion is its own undo: every call both draws
// and removes its feedback, so callers call each one in pairs with the same arguments around their
// changes. Everything is drawn inside a pushed object clip (render/clipstack.h), so embedded
// objects are never inverted. Coordinates follow the sheet geometry with the raw heading sizes.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "platform/types.h"

// Kind 4: a cell range inverted even when it is a single cell (inside this module only).
inline constexpr std::int16_t SEL_RANGE_ALWAYS = 4;

void DrawSelection(HDC dc, std::int16_t kind, const CellRange* visible, const CellRange* selection,
                   std::int16_t cursorColumn, std::int16_t cursorRow, int draw);
void DrawActiveCellFrame(HDC dc, const CellRange* visible, std::int16_t column, std::int16_t row, bool invertCell);
void DrawRangeFrame(HDC dc, const RECT* rect, bool invertCell, HBRUSH brush);
void InvertRows(HDC dc, std::int16_t row, std::int16_t firstVisibleRow);
void InvertColumns(HDC dc, std::int16_t column, std::int16_t firstVisibleColumn);
void InvertRange(HDC dc, const CellRange* selection, const CellRange* visible);
// Inverts exactly the cells that lie in one of the two rectangles and not in the other, and makes
// oldSelection equal to newSelection.
void InvertSelectionDelta(HDC dc, const CellRange* newSelection, CellRange* oldSelection, const CellRange* visible,
                          std::int16_t kind);
void DrawDragFrame(HDC dc, std::int16_t kind, const CellRange* range, const CellRange* visible);
void InvertRowHeadingBand(HDC dc, std::int16_t firstColumn, std::int16_t lastColumn, std::int16_t anchorRow,
                          std::int16_t row1, std::int16_t row2, std::int16_t firstVisibleColumn,
                          std::int16_t firstVisibleRow);
void InvertColumnHeadingBand(HDC dc, std::int16_t firstRow, std::int16_t lastRow, std::int16_t anchorColumn,
                             std::int16_t column1, std::int16_t column2, std::int16_t firstVisibleColumn,
                             std::int16_t firstVisibleRow);
