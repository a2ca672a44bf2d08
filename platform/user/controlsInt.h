// Private to the USER stand-in: the procedures of the standard controls and the helpers they
// share (controls.cpp, edit.cpp, listbox.cpp, combobox.cpp, scrollbar.cpp).
#pragma once

#include <string>

#include "platform/types.h"
#include "platform/user/dialog.h"

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
inline constexpr int kEditExtraBytes = 8;
LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sends WM_COMMAND(id, MAKELONG(control, code)) to the control's parent.
void NotifyParent(HWND control, WORD code);
// Asks the parent to draw the control (or an item of it) through WM_DRAWITEM.
void SendDrawItem(HWND control, HDC dc, UINT type, UINT item, UINT action, UINT state, const RECT& rect, DWORD data);
// The same with the id and window the record names (a combo box's list draws as the combo box).
void SendDrawItemAs(HWND parent, HWND control, UINT id, HDC dc, UINT type, UINT item, UINT action, UINT state,
                    const RECT& rect, DWORD data);
// Draws `text` on a DC at the client point, in the DC's font, transparently.
void DrawControlText(HDC dc, int x, int y, const char* text, int length);

// ---- What every standard control answers ------------------------------------------------------
// WM_SETFONT (lParam TRUE: redrawn), WM_GETFONT (0: the system font), WM_SETREDRAW (FALSE: the
// control's own redrawing waits; TRUE invalidates it) and WM_ENABLE (redrawn, greyed when
// disabled). True when the message was one of them; `result` gets the answer.
bool HandleCommonControlMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// The font the control draws and measures with (WM_SETFONT), 0 for the system font.
HFONT GetControlFont(HWND hwnd);
// Selects the control's font into the DC when it has one; returns what to select back (0: nothing).
HGDIOBJ SelectControlFont(HWND hwnd, HDC dc);
// Invalidates the control unless WM_SETREDRAW turned its redrawing off.
void RedrawControl(HWND hwnd, BOOL erase = TRUE);
bool IsControlRedrawOn(HWND hwnd);
// The text colour of a control's text: greyed while disabled.
COLORREF ControlTextColor(HWND hwnd);
// WM_NCDESTROY of a control: its common state goes.
void ForgetControl(HWND hwnd);
// True when the window's class is `name` (without regard to case).
bool IsClass(HWND hwnd, const char* name);
// The width of text[0, count) in the control's font.
int ControlTextWidth(HWND hwnd, const char* text, int count);
// The height of a line in the control's font.
int ControlLineHeight(HWND hwnd);

// ---- The clipboard's text for the edit controls -----------------------------------------------
// Puts the text on the clipboard as CF_TEXT for `owner`; false when the clipboard cannot be opened
// or the block made.
bool CopyTextToClipboard(HWND owner, const std::string& text);
// The clipboard's CF_TEXT (empty when none); false when there is none or it cannot be opened.
bool PasteTextFromClipboard(HWND owner, std::string* text);

// ---- Caret ---------------------------------------------------------------------------------------
// The edit control's caret, in one place so that it follows the caret of the system.
void ShowEditCaret(HWND hwnd, int x, int y, int height);
void HideEditCaret(HWND hwnd);

// ---- Combo boxes and their lists ------------------------------------------------------------------
// The list box `list` belongs to `combo`: its notifications go to the combo box (WM_COMMAND with
// id kComboListId), its owner-drawn items are drawn as the combo box's (ODT_COMBOBOX).
void AttachListToCombo(HWND list, HWND combo, bool ownerDraw, bool hasStrings);
// A dropped list forgets a press that began on it.
void ReleaseListPress(HWND list);
// Closes the combo box's dropped list: chosen (CBN_SELENDOK) or cancelled (CBN_SELENDCANCEL, the
// selection as before the drop), then CBN_CLOSEUP.
void CloseComboList(HWND combo, bool chosen);
// The combo box's edit tells its focus changes (`other`: the window that gets or loses it).
void ComboEditFocus(HWND combo, bool gained, HWND other);
// The keys the combo box takes from its edit (the arrows, F4, Alt+Down; Enter and Esc while
// dropped); true when taken.
bool ComboEditKey(HWND combo, UINT message, WPARAM key);

// Tests: forget the items of every list box and the test limit; the controls' common state.
void ResetListBoxes();
void ResetControls();
void ResetScrollBars();
void ResetComboBoxes();
void ResetEdits();
