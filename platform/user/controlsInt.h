// Private to the USER stand-in: the procedures of the standard controls and the helpers they
// share (controls.cpp, edit.cpp, listbox.cpp).
#pragma once

#include "platform/types.h"
#include "platform/user/dialog.h"

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
inline constexpr int kEditExtraBytes = 8;
LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sends WM_COMMAND(id, MAKELONG(control, code)) to the control's parent.
void NotifyParent(HWND control, WORD code);
// Asks the parent to draw the control (or an item of it) through WM_DRAWITEM.
void SendDrawItem(HWND control, HDC dc, UINT type, UINT item, UINT action, UINT state, const RECT& rect, DWORD data);
// Draws `text` on a DC at the client point, in the DC's font, transparently.
void DrawControlText(HDC dc, int x, int y, const char* text, int length);

// Tests: forget the items of every list box and the test limit.
void ResetListBoxes();
