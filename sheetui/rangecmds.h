// The range commands of the current table: inserting and deleting whole rows or columns,
// clearing the selection by the Clear and Cut Options, row heights and column widths (set, or
// fitted to the contents), and the Clear and Cut Options dialog.
//
// All of them work on currentTable with the selection, cursor and view of its record: SEL_ROWS
// uses the selection's top and bottom, SEL_COLUMNS its left and right, SEL_CELLS the range;
// another kind changes nothing (the menu greys such commands). Every command that can be undone
// records its step (sheetui/undo.h) before it changes anything; inserting and best fit discard it.
// Sizes are taken in points (rows 0..288, columns 0..576) and stored in twips (x 20).
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "platform/types.h"
#include "core/export.h"

inline constexpr int MAX_HEIGHT_POINTS = 288;
inline constexpr int MAX_WIDTH_POINTS_CMD = 576;
inline constexpr WORD IDD_CLEAR_CUT_OPTIONS = 50;
inline constexpr WORD HID_CLEAR_CUT_OPTIONS = 2527;
inline constexpr WORD IDS_STATUS_DELETING_ROWS = 243, IDS_STATUS_DELETING_COLUMNS = 244;
// Check boxes of the Clear and Cut Options dialog.
inline constexpr int IDC_CC_FORMULAS = 504, IDC_CC_VALUES = 505, IDC_CC_TEXT = 506, IDC_CC_FORMATS = 507,
                     IDC_CC_FONT = 508, IDC_CC_NUMERIC = 509, IDC_CC_ALIGNMENT = 510, IDC_CC_BORDERS = 511,
                     IDC_CC_SHADOW = 512;

// Opens as many rows (columns) as are selected before the selection; refused silently past the
// table's limits. Formula references follow. The undo step is discarded first.
void InsertRowsOrColumns();
// Deletes the selected rows (columns) after recording UNDO_DELETE; a cell range only marks the
// table changed.
void DeleteRowsOrColumns();
// Clears the selection by the Clear and Cut Options after recording UNDO_CLEAR; the entry line is
// emptied and editing ends.
void ClearSelection();
// The selection's rows (columns) get the size in points; a size outside 0..288 (0..576) asks the
// Row Height (Column Width) dialog (sheetui/formatdlg.h), mixed when the lines differ. Nothing (and
// no step) when the new size equals the current one or the dialog is cancelled.
void ChangeRowHeights(int points);
void ChangeColumnWidths(int points);
// Rows 1..n (columns) of `range` get `twips` with one UNDO_SIZE step: what a border drag applies.
void SetLineSizes(const CellRange& range, bool columns, WORD twips);
// Sizes the selection's columns and rows to their contents (not undoable).
void BestFitSelection();
// Runs the Clear and Cut Options dialog on the eight bytes of `options`. 1 when OK was chosen and
// at least one option is set (the bytes are then the dialog's), 0 otherwise (cancel leaves them).
int RunClearCutOptionsDialog(HWND parent, BYTE* options);

QMX_EXPORT BOOL PREFERENCESDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- the commands as the table window's command switch calls them (no entry is edited) --------

inline constexpr WORD IDS_STATUS_INSERTING = 214, IDS_STATUS_BEST_FIT = 227;

// Undo: the recorded step back.
void UndoCommand();
// Insert and Delete of whole rows or columns (the menu greys them for a cell range).
void InsertCommand();
void DeleteCommand();
// Clear: the Clear and Cut Options dialog, then the clear; a beep with nothing to clear.
void ClearCommand();
// Row Height (a beep for whole columns) and Column Width (a beep for whole rows): the size dialog.
void RowHeightCommand();
void ColumnWidthCommand();
void BestFitCommand();
