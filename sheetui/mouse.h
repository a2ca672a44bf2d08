// The mouse side of the sheet window: selecting cells, whole rows and whole columns by click and
// drag (scrolling while the drag holds the pointer beyond the cell area), sizing rows and columns
// by dragging their borders in the headings (an inverted tracking line, the size on the status
// bar), and the context menus of the headings, the cells and the entry line.
//
// Invariants: `mouseSelecting` and `resizing` are set only while the sheet window holds the
// capture, and never both; a drag ends when the button comes up or the capture is lost; no cell
// reached by a drag or by the auto-scroll lies beyond column 256 or row 16384; the tracking line is
// drawn (R2_NOT) exactly while sizingLineX (sizingLineY) is not 0.
#pragma once

#include <cstdint>

#include "core/cellrange.h"
#include "platform/types.h"

inline constexpr WORD IDS_SIZE_ROW = 239, IDS_SIZE_COLUMN = 240;
inline constexpr WORD MENU_ENTRY_LINE = 5560, MENU_ROW_HEADING = 5557, MENU_COLUMN_HEADING = 5558, MENU_CELL = 5559;
// sizingKind / HitTestBorder results.
inline constexpr WORD BORDER_NONE = 0, BORDER_COLUMN = 1, BORDER_ROW = 2, BORDER_SELECTION_FRAME = 3;

struct MouseState {
  CellRange sizingRange{};        // what the finished border drag applies to
  bool sizingFirstMove = false;   // the border drag has not moved yet
  HCURSOR sizingSavedCursor = 0;  // the cursor before the border drag
  bool pointerOnBorder = false;   // the last hover found a column or row border
  POINT lastHoverPoint{0, 0};     // client position of the last hover move
  char sizeStatusFormat[30] = {}; // string 239 or 240 while a border is under the pointer
  bool marksDrawn = false;        // the edge marks of the sized line are shown
};
extern MouseState mouseState;
void ResetMouseState();  // tests only

// The sheet window's mouse messages (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONDOWN)
// with the table current. 0.
LRESULT HandleSheetMouse(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam);

// Selects what the client point hits (a cell, or a whole row or column from its heading), after
// committing an edited entry. 1 when the selection was set; 0 for a point beyond the table or on
// the heading crossing, or when the entry could not be committed (the click is over).
int StartMouseSelection(HWND sheet, POINT client);
// BORDER_... under the logical point; sets sizingColumn / sizingRow for a border.
WORD HitTestBorder(HDC dc, POINT logical);
// The auto-scroll steps (each -3..3) for a logical point beyond the cell area; whole rows scroll
// only vertically, whole columns only horizontally.
void AutoScrollSteps(HDC dc, POINT logical, int* columnStep, int* rowStep);
// Opens context menu `id` of the resource library at the client point of `window` (owner the
// host frame, whose WM_COMMAND reaches the table). Nothing when the library has no such menu.
void ShowSheetContextMenu(HWND window, POINT client, std::int16_t column, std::int16_t row);
