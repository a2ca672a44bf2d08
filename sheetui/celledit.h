// The in-cell editor ("cellEditClass", CELLWNDPROC): while an entry is edited it lies over the
// cursor cell and shows the entry in the cell's fonts. The entry line stays the owner of the text:
// the editor reads its text from the entry line, posts typed characters there, mirrors every change
// of it and keeps the two selections in step. Stretches of the text take their own character formats
// (bold, italic, underline, face, size, colour) in the editor's own copy of the cell's format,
// which a commit writes back to the cell and a cancel drops. With the table's editInCell option
// the editor shows the cell's display text instead; for a number or formula it then takes no
// typing, and character formats on it become the cell's number format.
//
// Invariants: the editor is visible only between TWM_CELLEDIT_ACTIVATE 1 and 0 while its cell is
// in view (never under the headings); it never shrinks while the text changes; 0 <= selStart <=
// selEnd <= the text's length, and the caret is at one end of the selection; the editor holds one
// reference to editFormatId, and none when no edit is active.
#pragma once

#include <cstdint>

#include "core/cellformat.h"
#include "core/export.h"
#include "platform/types.h"

// The editor's state, in the local block whose handle is the window's word 0.
struct CellEditState {
  std::int16_t selStart;       // selection start, a character index
  std::int16_t selEnd;         // selection end
  std::int16_t caretPos;       // the caret's character index
  std::int16_t dragAnchor;     // where a mouse selection started
  std::int16_t editActive;     // 1 between activation and deactivation
  std::int16_t mouseTracking;  // the left button is held down in the editor
  HWND window;                 // the editor itself
  std::int16_t numericCell;    // the edited cell holds a number or a formula
  std::int16_t displayIsText;  // with editInCell: the display text is a text, not a formatted number
  CellFormatId editFormatId;   // the format of the edited text (one reference held)
  std::int16_t formatChanged;  // a character format was applied during this edit
  std::int16_t echoGuard;      // 1 while the editor itself writes the entry line's text
};

// The state of an editor window (null when it could not be made); for tests.
const CellEditState* GetCellEditState(HWND editor);

// Word moves over the separators of engineSettings.cellEditSeparators (the text's end counts as
// one): the next word's first character (or the end), the current or previous word's first
// character (0 at the latest), and MAKELONG(start, end) of the word at a position (nothing on a
// blank, the one character on another separator).
int NextWordStartOf(const char* text, int position);
int PrevWordStartOf(const char* text, int position);
LPARAM WordBoundsOf(const char* text, int position);

QMX_EXPORT LRESULT CELLWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
