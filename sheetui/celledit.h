// The in-cell editor ("cellEditClass", CELLWNDPROC): while an entry is edited it lies over the
// cursor cell and shows the entry line's text, which stays the owner of the text: typed characters
// and the editing keys go on to the entry line, every change of it is mirrored here.
//
// Invariants: the editor is visible only between TWM_CELLEDIT_ACTIVATE 1 and 0 while its cell is
// in view (never under the headings); it never shrinks while the text changes.
#pragma once

#include "core/export.h"
#include "platform/types.h"

QMX_EXPORT LRESULT CELLWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
