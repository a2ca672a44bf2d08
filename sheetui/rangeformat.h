// Changing one attribute of the format of a selection: whole rows, whole columns, a cell range or
// the whole table. Rows and columns change their own format (materialising the cells where they
// meet formatted columns or rows first, so that those keep what they showed) and every stored
// cell in them, so that every position of the rows or columns shows the change, also cells typed
// later; a cell range changes each of its cells (made where missing). The table changes every
// column, every formatted row and every stored cell.
//
// Borders and shading of the selection go the same way. Each change records one UNDO_FORMAT step
// for its range (sheetui/undo.h) before it changes anything; borders record one step for all of
// their applications.
#pragma once

#include <cstdint>

#include "core/cellformat.h"
#include "core/cellrange.h"
#include "platform/types.h"

// Applies ChangeFormat (core/cellformat.h) of `changeKind` with `value` (a number, or a pointer to
// the change kind's description) and characters first..last
// to `range` by `kind`: SEL_ROWS its rows top..bottom, SEL_COLUMNS its columns left..right,
// SEL_CELLS the range, SEL_TABLE the whole table (the range is not read); the range is put in
// order and limited to the table first. Marks the table changed, records the undo step (not for
// FC_BORDER_SPEC), then invalidates the sheet window `sheetWindow` (when not 0). 1, or 0 for
// another kind, or when a record could not be made or a change failed (what was changed before
// stays, with its undo step).
std::int16_t ApplyAttributeToRange(HWND sheetWindow, const CellRange* range, std::int16_t kind, LPARAM value,
                                   WORD changeKind, std::int16_t first, std::int16_t last);

// Writes the border description to the selection of currentTable: the whole selection, or only
// its outline when the last collection that asked for borders found it outlined (the applications
// of PlanSelectionBorders, core/describe.h, each with the selection's kind); marks the table
// changed. 1, or 0 when an application failed.
int ApplySelectionBorders(const BorderDescription* description);

// The fill {fillId, pattern, background, foreground} on the selection of currentTable (FC_SHADING).
// 0 while an entry is edited (nothing changes), else 1.
int ApplyShadingToSelection(DWORD fillId, WORD pattern, COLORREF background, COLORREF foreground);
