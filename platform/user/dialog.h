// Dialogs of the USER stand-in: templates, the dialog manager with its modal loop, window
// properties, and the messages of the standard controls that dialogs hold (edit.cpp, listbox.cpp,
// controls.cpp).
//
// A dialog is a top-level window of class "QmxDialog" made from a DialogTemplate: its controls are
// children with the template's ids, classes, texts and styles, placed in dialog units (x * base
// width / 4, y * base height / 8 pixels; the base units are 8 x 16). The dialog procedure (DLGPROC)
// sees every message first; it returns TRUE when it handled the message, FALSE to leave it to the
// default handling (WM_CLOSE answers as IDCANCEL, the rest goes to DefWindowProc). WM_INITDIALOG
// carries the focus candidate (the first WS_TABSTOP control) in wParam and the caller's parameter
// in lParam; a TRUE result gives that control the focus.
//
// DialogBoxParam disables the owner, shows the dialog and runs a modal loop on the queue until
// EndDialog was called; the loop gives the dialog its keyboard interface:
//   - Enter: the focused push button is pressed, else the default button (DM_GETDEFID: the
//     BS_DEFPUSHBUTTON control, else IDOK) sends WM_COMMAND(id, MAKELONG(control, BN_CLICKED));
//   - Esc: WM_COMMAND(IDCANCEL, MAKELONG(control or 0, BN_CLICKED));
//   - Tab / Shift+Tab: the focus moves to the next / previous enabled visible WS_TABSTOP control
//     (an edit box, or a combo box's edit, gets its whole text selected);
//   - the arrows: the focus moves to the next (Right, Down) or previous (Left, Up) control of the
//     focused control's group, wrapping; a radio button reached so is clicked;
//   - Alt with a letter or digit, or the key alone when the focused control takes no characters: the
//     control whose text has that mnemonic ("&Name") acts: a button is pressed (a check box or radio
//     button gets the focus first), a static text or group box sends the focus to the next tab stop
//     after it.
// Each of these keys goes to the focused control instead when its WM_GETDLGCODE (lParam: the
// message) asks for it: DLGC_WANTALLKEYS (every key; a combo box with its list dropped takes Enter
// and Esc so), DLGC_WANTTAB, DLGC_WANTARROWS, DLGC_WANTCHARS (the letters).
// Then it enables the owner, destroys the dialog and returns the EndDialog result. With nothing
// scripted and no display nobody could ever answer: the dialog ends as Esc would (WM_COMMAND
// IDCANCEL to the procedure), and -1 when the procedure still did not end it.
//
// Templates come by id from the template source of an instance (SetDialogTemplateSource; the suite's
// resource library registers its own). DialogBoxParam returns -1 when there is no template or the
// window cannot be made.
//
// Unwinding: a Throw from a procedure run inside the loop leaves as if the dialog had never opened
// (the dialog gone without messages, the owner enabled, activation and focus as before).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/user/messages.h"

QMX_PLATFORM_API_BEGIN
using DLGPROC = BOOL (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Templates ----------------------------------------------------------------------------------

struct DialogItemTemplate {
  WORD id;
  std::string className;  // "Button", "Edit", "ListBox", "ComboBox", "ScrollBar", "Static"
  std::string text;
  DWORD style;  // WS_CHILD and WS_VISIBLE are added unless the item is hidden (see below)
  std::int16_t x, y, cx, cy;  // dialog units
  bool hidden;
};

struct DialogTemplate {
  std::string caption;
  DWORD style;
  std::int16_t x, y, cx, cy;  // dialog units; x < 0 centres the dialog on the screen
  WORD helpId;                // the help context the template names (0: none)
  std::vector<DialogItemTemplate> items;
};

// The templates of an instance, by id; null when there is none.
using DialogTemplateSource = const DialogTemplate* (*)(WORD id);
void SetDialogTemplateSource(HINSTANCE instance, DialogTemplateSource source);
const DialogTemplate* FindDialogTemplate(HINSTANCE instance, WORD id);
// The named templates of an instance: `name` is a text (compared without case) or MAKEINTRESOURCE.
using DialogTemplateNameSource = const DialogTemplate* (*)(const char* name);
void SetDialogTemplateNameSource(HINSTANCE instance, DialogTemplateNameSource source);
// The template named `name` (a MAKEINTRESOURCE(id) name: the numbered one); null when none.
const DialogTemplate* FindDialogTemplateByName(HINSTANCE instance, const char* name);

// ---- Running dialogs ----------------------------------------------------------------------------

// Runs dialog `templateId` of `instance` modally (see above); returns what EndDialog was given, -1
// when it could not be made.
int DialogBoxParam(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure, LPARAM param);
int DialogBox(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure);
// The same with a template found by name (FindDialogTemplateByName); -1 when there is none.
int DialogBoxParamByName(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure, LPARAM param);
int DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND owner, DLGPROC procedure,
                           LPARAM param);
// Makes a modeless dialog, shown when its template style has WS_VISIBLE; 0 when it cannot. It is
// destroyed with DestroyWindow; EndDialog only hides it.
HWND CreateDialogParam(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure, LPARAM param);
HWND CreateDialogParamByName(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure, LPARAM param);
// Ends a modal dialog with `result` once the procedure returns. FALSE when `dialog` is no dialog.
BOOL EndDialog(HWND dialog, int result);
// TRUE when the window is a dialog of this manager.
BOOL IsDialogWindow(HWND hwnd);

// Texts, numbers, messages and check states of the dialog's controls by id.
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
int GetDlgItemText(HWND dialog, int id, char* buffer, int max);
void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and unchecks the other radio buttons with ids first..last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
// The next (previous) enabled visible WS_TABSTOP control after `control` in the dialog, wrapping.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// The next (previous) enabled visible control of `control`'s group (from the WS_GROUP control at
// or before it to the one before the next WS_GROUP control), wrapping; `control` itself when it is
// alone; 0 when it is no control of the dialog.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// The modal dialogs running now (for the user state check).
int GetDialogModalDepth();

inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;

// ---- Window properties --------------------------------------------------------------------------

// A named 16-bit value kept with the window until it is removed or the window is destroyed (names
// compare without case). SetProp: FALSE for an invalid window or a null name.
BOOL SetProp(HWND hwnd, const char* name, HANDLE value);
// The value, or 0 when there is none.
HANDLE GetProp(HWND hwnd, const char* name);
// Removes the property and returns its value (0 when there was none).
HANDLE RemoveProp(HWND hwnd, const char* name);

// ---- Edit controls (class "Edit", edit.cpp) ------------------------------------------------------
// One line of text with a selection [start, end) and a caret at one end of it (the anchor at the
// other). Characters typed (WM_CHAR 32-255) replace the selection; Backspace and Delete remove it
// or one character; Left, Right, Home and End move the caret, Ctrl+Left and Ctrl+Right by words,
// and Shift extends the selection; Shift+Delete cuts, Ctrl+Insert copies and Shift+Insert pastes
// (as do Ctrl+X, Ctrl+C, Ctrl+V; Ctrl+Z undoes). A click gives the edit the focus and puts the caret
// before the character nearest the point (Shift: extends the selection); dragging with the button
// held (the edit has the capture) selects, scrolling when the pointer leaves the field.
// The text never exceeds the limit (EM_LIMITTEXT, 30000 by default): what does not fit is cut and
// the parent gets EN_MAXTEXT; without ES_AUTOHSCROLL what the user types or pastes must also fit
// the field's width (the rest is refused the same way); with it the field scrolls sideways to keep
// the caret in view. Every change of the text, by the user, WM_SETTEXT, EM_REPLACESEL, WM_CUT,
// WM_PASTE, WM_CLEAR or WM_UNDO, sends EN_UPDATE and then EN_CHANGE to the parent
// (WM_COMMAND(id, MAKELONG(edit, code))). WM_UNDO (EM_UNDO) brings back the text and selection from
// before the last change (a run of typed characters is one change) and can itself be undone;
// EM_CANUNDO says whether there is one; WM_SETTEXT forgets it. WM_CUT and WM_COPY put the selection on
// the clipboard as CF_TEXT; WM_PASTE replaces the selection by the clipboard's CF_TEXT up to its
// first line break; WM_CLEAR deletes the selection. The caret shows while the edit has the focus;
// the selection shows only then, unless ES_NOHIDESEL.

inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_NOHIDESEL = 0x0100;
inline constexpr UINT EM_GETSEL = WM_USER + 0;       // MAKELONG(start, end)
inline constexpr UINT EM_SETSEL = WM_USER + 1;       // lParam MAKELONG(start, end); end -1: to the end
inline constexpr UINT EM_GETMODIFY = WM_USER + 8;
inline constexpr UINT EM_SETMODIFY = WM_USER + 9;
inline constexpr UINT EM_REPLACESEL = WM_USER + 18;  // lParam: the text
inline constexpr UINT EM_LIMITTEXT = WM_USER + 21;   // wParam: the most characters (0: 30000)
inline constexpr UINT EM_CANUNDO = WM_USER + 22;
inline constexpr UINT EM_UNDO = WM_USER + 23;
inline constexpr UINT EM_EMPTYUNDOBUFFER = WM_USER + 29;
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_UPDATE = 0x0400;
inline constexpr WORD EN_ERRSPACE = 0x0500;
inline constexpr WORD EN_MAXTEXT = 0x0501;

// ---- List boxes (class "ListBox", listbox.cpp) ---------------------------------------------------
// Strings (or, owner-drawn without LBS_HASSTRINGS, item data) with one selection or none. With
// LBS_SORT, added strings go in order (lstrcmpi). A click selects the item under the point, the
// arrows, Home and End move the selection; with LBS_NOTIFY the parent then gets LBN_SELCHANGE, and
// LBN_DBLCLK for a double click (WM_LBUTTONDBLCLK, or a second press on the same item within the
// double-click time). LB_FINDSTRING finds the first item after wParam (-1: from the top, wrapping)
// whose text begins with the text given, without regard to case, LB_FINDSTRINGEXACT the whole
// text. LB_SETITEMHEIGHT sets the height of every item (lParam). LB_SETCURSEL sends
// no notification. Owner-drawn list boxes ask the parent WM_MEASUREITEM once for the item height
// and draw each item through WM_DRAWITEM.

inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_STANDARD = 0x00A00003;
inline constexpr UINT LB_ADDSTRING = WM_USER + 1;
inline constexpr UINT LB_INSERTSTRING = WM_USER + 2;
inline constexpr UINT LB_DELETESTRING = WM_USER + 3;
inline constexpr UINT LB_RESETCONTENT = WM_USER + 5;
inline constexpr UINT LB_SETCURSEL = WM_USER + 7;
inline constexpr UINT LB_GETCURSEL = WM_USER + 9;
inline constexpr UINT LB_GETTEXT = WM_USER + 10;
inline constexpr UINT LB_GETTEXTLEN = WM_USER + 11;
inline constexpr UINT LB_GETCOUNT = WM_USER + 12;
inline constexpr UINT LB_SELECTSTRING = WM_USER + 13;
inline constexpr UINT LB_GETTOPINDEX = WM_USER + 15;
inline constexpr UINT LB_FINDSTRING = WM_USER + 16;
inline constexpr UINT LB_GETITEMDATA = WM_USER + 26;
inline constexpr UINT LB_SETITEMDATA = WM_USER + 27;
inline constexpr UINT LB_GETITEMRECT = WM_USER + 25;
inline constexpr UINT LB_SETTOPINDEX = WM_USER + 24;
inline constexpr UINT LB_SETITEMHEIGHT = WM_USER + 33;  // lParam: the height
inline constexpr UINT LB_GETITEMHEIGHT = WM_USER + 34;
inline constexpr UINT LB_FINDSTRINGEXACT = WM_USER + 35;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr LRESULT LB_ERRSPACE = -2;
inline constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2);
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;
inline constexpr WORD LBN_SETFOCUS = 4;
inline constexpr WORD LBN_KILLFOCUS = 5;

// Tests: the most strings a list box takes; a further LB_ADDSTRING or LB_INSERTSTRING answers
// LB_ERRSPACE (and LBN_ERRSPACE goes to the parent). Negative: no limit (the default).
void SetListBoxLimitForTests(int limit);

// ---- Owner-drawn controls ------------------------------------------------------------------------

inline constexpr UINT ODT_MENU = 1;
inline constexpr UINT ODT_LISTBOX = 2;
inline constexpr UINT ODT_COMBOBOX = 3;
inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODT_STATIC = 5;
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_GRAYED = 0x0002;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_CHECKED = 0x0008;
inline constexpr UINT ODS_FOCUS = 0x0010;

// WM_DRAWITEM: lParam points to this record; the control's DC is valid during the message.
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  DWORD itemData;
};

// WM_MEASUREITEM: lParam points to this record; the parent sets itemHeight (and itemWidth).
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  DWORD itemData;
};

QMX_PLATFORM_API_END
