// Keyboard navigation of the sheet: what each key does with the cursor cell, the selection and the
// view of currentTable, how Shift extends the selection, how Scroll Lock turns the movement keys
// into scrolling, and where Enter and Tab move inside a selection. Committing, cancelling and
// starting an entry are cell entry's (sheetui/entry.h).
//
// Invariants: the cursor cell is inside the selection; rows stay in 1..16384 and columns in
// 1..256; the cursor cell is in view after a move (a row taller than the view becomes its top row);
// sums of row heights are 32-bit. Moves within the view do not repaint the sheet: the old selection
// is inverted away and the new one inverted in.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "platform/types.h"

// The sheet window's WM_KEYDOWN and WM_CHAR (lParam of the message).
void HandleSheetKey(HWND sheet, WPARAM key);
void HandleSheetChar(HWND sheet, WPARAM character, LPARAM lParam);

// The cursor moves by delta rows (columns); jump: through MoveCursorToCell. 0 when an edited entry
// could not be committed.
int MoveCursorRows(std::int16_t delta, bool jump);
int MoveCursorColumns(std::int16_t delta, bool jump);
// The selection's moving edge moves by delta; the cursor stays.
void ExtendSelectionRows(std::int16_t delta, bool jump);
void ExtendSelectionColumns(std::int16_t delta, bool jump);
// The delta that brings the edge opposite the cursor to the target.
std::int16_t ExtensionDelta(std::int16_t start, std::int16_t end, std::int16_t cursor, std::int16_t target);
// Enter and Tab inside a selection: the cursor moves, the selection stays. 0 when the commit failed.
int AdvanceDownInSelection();
int AdvanceAcrossInSelection();
// Commits an edited entry, moves the cursor and a one-cell selection to (column, row) and scrolls
// so that the cell is in view (a target right of or below the view becomes the last whole column
// or row); 0 when the commit failed.
int MoveCursorToCell(std::int16_t column, std::int16_t row);
// The view's first visible row (column) becomes `first` (limited to the table); the sheet repaints.
void ScrollViewTo(std::int16_t firstColumn, std::int16_t firstRow);
// WM_VSCROLL / WM_HSCROLL of the table window: line, page and thumb moves of the view.
void ScrollViewRows(WORD code, std::int16_t position);
void ScrollViewColumns(WORD code, std::int16_t position);
