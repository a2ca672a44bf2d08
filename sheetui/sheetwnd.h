// The two children of a table window that the keyboard and the painter meet in: the sheet window
// ("spread_SheetClass", SHEETWNDPROC), in which the grid is painted and which takes the keys while
// no entry is edited, and the control strip ("controlStripClass", BXSHTSTATUSWNDPROC) above it
// with the cell reference, the cancel and confirm buttons and the entry line (an "edit" control
// subclassed by EDITPROC), in which every cell entry is typed.
//
// Invariants: every procedure makes its table current first (mouse moves excepted); the entry
// line holds at most ENTRY_LINE_LIMIT characters; the strip buttons are enabled exactly while an
// entry is edited; editFocusWindow is the editing window that last had the focus, or 0.
#pragma once

#include "core/export.h"
#include "platform/windows.h"

struct SheetWindowState {
  HWND editFocusWindow = 0;
  WNDPROC entryLineDefProc = nullptr;
  WNDPROC editButtonDefProc = nullptr;  // the button class's, kept when the first strip button is subclassed
};

// The window property that names a window's help context, and the ids of the sheet's own windows.
inline constexpr const char* HELP_CONTEXT_PROPERTY = "QMXHelpID";
inline constexpr WORD HELP_CONFIRM_BUTTON = 2607, HELP_CANCEL_BUTTON = 2608, HELP_CORNER_BUTTON = 2609;
extern SheetWindowState sheetWindows;
void ResetSheetWindowState();  // tests only

// notEditing 0 while an entry is edited: the strip's buttons are enabled exactly then. 0 when no
// table is current or a button is missing.
int EnableEditButtons(int notEditing);

// The formatting strip shows the selection's attributes: the alignment button of the horizontal
// alignment (bits 0-2: 0 left, 1 right, 2 centre, 3 justify, 6 centre across; others none), the
// bold, italic and underline toggles down where the description says 1, the face and size, the
// style. Nothing without the strip.
struct FontDescription;
void ShowAlignmentButton(BYTE alignment);
void ShowStripFont(const FontDescription* font);
void ShowStripStyle(BYTE style);
void SyncFormatStrip();
// y = (strip client height - 21) / 2, at least 3; cancel at x 69, confirm at 92, 23 x 21 pixels.
void PlaceEditButtons(int stripHeight);

QMX_EXPORT LRESULT SHEETWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
QMX_EXPORT LRESULT BXSHTSTATUSWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
QMX_EXPORT LRESULT EDITPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The confirm and cancel buttons: a release outside a pressed button abandons the press (nothing
// is committed or cancelled) and gives the entry line the keys.
LRESULT BUTTONPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
