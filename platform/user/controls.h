// The standard buttons and static texts of the USER stand-in, and what every standard control
// shares. They are global classes of instance 0 ("Button", "Static", "ComboBox", "ScrollBar", and
// "Edit" and "ListBox" of dialog.h), registered on first use (RegisterControlClasses); Button,
// Edit, ListBox and ComboBox take double clicks (CS_DBLCLKS).
//
// A button is pressed by the mouse (WM_LBUTTONDOWN takes the focus and the capture and draws it
// pushed while the pointer stays on it; WM_LBUTTONUP inside it clicks) or by the space bar (down:
// pushed, up: a click); a click sends WM_COMMAND(id, MAKELONG(button, BN_CLICKED)) to the parent.
// A double click on an owner-drawn or radio button sends BN_DOUBLECLICKED instead of a second
// press; other buttons take it as a press. A disabled button gets no input. BM_SETSTATE draws it
// pushed or not (BM_GETSTATE bit 4). Check boxes and radio buttons keep a check state (BM_GETCHECK,
// BM_SETCHECK: 0, 1, and 2 for a three-state box (BS_3STATE, BS_AUTO3STATE), which draws it grey;
// other kinds take any non-zero as 1); a click on an automatic check box toggles it, on an
// automatic three-state box goes round 0, 1, 2, on an automatic radio button checks it and
// unchecks the automatic radio buttons of its group (the siblings from the previous WS_GROUP
// control to the next). Owner-drawn buttons (BS_OWNERDRAW) and statics (SS_OWNERDRAW) are painted
// by the parent through WM_DRAWITEM (ODT_BUTTON, ODT_STATIC; dialog.h): the whole control when it
// paints (ODA_DRAWENTIRE), and at once when a button's pushed state (ODA_SELECT) or focus
// (ODA_FOCUS) changes; the state says ODS_SELECTED while pushed, ODS_FOCUS with the focus,
// ODS_DISABLED while disabled.
//
// Every standard control keeps the font WM_SETFONT gives it (WM_GETFONT answers it; 0 is the
// system font) and draws and measures with it; WM_SETREDRAW FALSE holds its own repainting back
// until WM_SETREDRAW TRUE repaints it; WM_ENABLE repaints it, its text greyed (COLOR_GRAYTEXT)
// while disabled; WM_GETDLGCODE says which keys it takes in a dialog (DLGC_, below).
#pragma once

#include "platform/types.h"
#include "platform/user/messages.h"

QMX_PLATFORM_API_BEGIN
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_3STATE = 0x0005;
inline constexpr DWORD BS_AUTO3STATE = 0x0006;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_OWNERDRAW = 0x000B;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_OWNERDRAW = 0x000D;
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD BN_DOUBLECLICKED = 5;
inline constexpr UINT BM_GETCHECK = WM_USER + 0;
inline constexpr UINT BM_SETCHECK = WM_USER + 1;
inline constexpr UINT BM_GETSTATE = WM_USER + 2;
inline constexpr UINT BM_SETSTATE = WM_USER + 3;
inline constexpr UINT BM_SETSTYLE = WM_USER + 4;

// WM_GETDLGCODE answers: what keys a control wants for itself in a dialog, and what it is.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

// Registers "Button", "Static", "Edit", "ListBox", "ComboBox" and "ScrollBar" unless they are
// registered. FALSE when that fails.
BOOL RegisterControlClasses();

// ---- Combo boxes (class "ComboBox", combobox.cpp) -------------------------------------------------
// An edit field (CBS_SIMPLE, CBS_DROPDOWN: a real "Edit" control, the combo box's first child, so
// that it can be subclassed; CBS_DROPDOWNLIST: a field showing the selected item) and a list of
// items (always shown below the field for CBS_SIMPLE; otherwise a popup list box that drops
// below the combo box on a click of its button or Alt+Down, and takes the capture while it is
// down). With CBS_SORT added strings go in order (lstrcmpi); with CBS_OWNERDRAWFIXED the parent
// draws the items and the field through WM_DRAWITEM (ODT_COMBOBOX, the combo box's id and window;
// the field with the selected item, or item 0xFFFF when there is none) and is asked for the
// height once (WM_MEASUREITEM); without CBS_HASSTRINGS an owner-drawn combo box keeps item data.
// Notifications go to the parent as WM_COMMAND(id, MAKELONG(combo box, code)): the user's choice
// in the list (CBN_SELCHANGE; CBN_DBLCLK for a double click in a simple combo box's list), the
// focus (CBN_SETFOCUS and CBN_KILLFOCUS when it enters and leaves the combo box or its edit), typing
// in the edit (CBN_EDITUPDATE, then CBN_EDITCHANGE), the list dropping and closing (CBN_DROPDOWN,
// CBN_CLOSEUP), and how it closed: chosen (CBN_SELENDOK: a click on an item, Enter) or not
// (CBN_SELENDCANCEL: Esc, a click outside, the focus leaving). Choosing an item puts its text into
// the edit with the whole text selected. CB_SETCURSEL, CB_SELECTSTRING and WM_SETTEXT notify nothing.
// CB_FINDSTRING finds the first item after wParam (-1: from the start, wrapping to the top) whose
// text begins with the text given, without regard to case; CB_FINDSTRINGEXACT the whole text.

inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr DWORD CBS_HASSTRINGS = 0x0200;
inline constexpr DWORD CBS_DISABLENOSCROLL = 0x0800;
inline constexpr UINT CB_GETEDITSEL = WM_USER + 0;
inline constexpr UINT CB_LIMITTEXT = WM_USER + 1;
inline constexpr UINT CB_SETEDITSEL = WM_USER + 2;  // lParam MAKELONG(start, end)
inline constexpr UINT CB_ADDSTRING = WM_USER + 3;
inline constexpr UINT CB_DELETESTRING = WM_USER + 4;
inline constexpr UINT CB_GETCOUNT = WM_USER + 6;
inline constexpr UINT CB_GETCURSEL = WM_USER + 7;
inline constexpr UINT CB_GETLBTEXT = WM_USER + 8;
inline constexpr UINT CB_GETLBTEXTLEN = WM_USER + 9;
inline constexpr UINT CB_INSERTSTRING = WM_USER + 10;
inline constexpr UINT CB_RESETCONTENT = WM_USER + 11;
inline constexpr UINT CB_FINDSTRING = WM_USER + 12;
inline constexpr UINT CB_SELECTSTRING = WM_USER + 13;
inline constexpr UINT CB_SETCURSEL = WM_USER + 14;
inline constexpr UINT CB_SHOWDROPDOWN = WM_USER + 15;
inline constexpr UINT CB_GETITEMDATA = WM_USER + 16;
inline constexpr UINT CB_SETITEMDATA = WM_USER + 17;
inline constexpr UINT CB_GETDROPPEDCONTROLRECT = WM_USER + 18;
inline constexpr UINT CB_GETDROPPEDSTATE = WM_USER + 23;
inline constexpr UINT CB_FINDSTRINGEXACT = WM_USER + 24;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr LRESULT CB_ERRSPACE = -2;
inline constexpr WORD CBN_ERRSPACE = static_cast<WORD>(-1);
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_DBLCLK = 2;
inline constexpr WORD CBN_SETFOCUS = 3;
inline constexpr WORD CBN_KILLFOCUS = 4;
inline constexpr WORD CBN_EDITCHANGE = 5;
inline constexpr WORD CBN_EDITUPDATE = 6;
inline constexpr WORD CBN_DROPDOWN = 7;
inline constexpr WORD CBN_CLOSEUP = 8;
inline constexpr WORD CBN_SELENDOK = 9;
inline constexpr WORD CBN_SELENDCANCEL = 10;
// The id of a CBS_DROPDOWN or CBS_SIMPLE combo box's edit, and of a simple one's list.
inline constexpr int kComboEditId = 1001;
inline constexpr int kComboListId = 1000;

// ---- Scroll bars (class "ScrollBar" and WS_HSCROLL / WS_VSCROLL, scrollbar.cpp) ------------------
// A bar has a range (empty, 0..0, for a control and 0..100 for a window's bar until set), a position within
// it and two arrows that can be disabled. The mouse on a bar control: an arrow sends SB_LINEUP or
// SB_LINEDOWN at once and again every 100 ms after the first 400 ms while the button is held over
// it (the timers of the event source's clock); the track beside the thumb pages (SB_PAGEUP,
// SB_PAGEDOWN) the same way; dragging the thumb sends SB_THUMBTRACK with each new position and
// SB_THUMBPOSITION with the last one at the release; every release ends with SB_ENDSCROLL. Keys on
// a focused bar control: the arrows (lines), Page Up and Down (pages), Home (SB_TOP), End
// (SB_BOTTOM). The messages go to the parent: WM_HSCROLL for SBS_HORZ, WM_VSCROLL for SBS_VERT,
// wParam the code, lParam MAKELONG(position for the thumb codes, the bar control). Nothing
// changes the position but SetScrollPos: the parent sets it in answer. A window's own bars
// (SB_HORZ, SB_VERT) keep the same state, and their messages carry 0 for the control; setting a
// window bar's range to an empty one (min = max) hides it, any other range shows it.

inline constexpr DWORD SBS_HORZ = 0x0000;
inline constexpr DWORD SBS_VERT = 0x0001;
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;
inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINELEFT = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_LINERIGHT = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGELEFT = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_PAGERIGHT = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_LEFT = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_RIGHT = 7;
inline constexpr WORD SB_ENDSCROLL = 8;
inline constexpr UINT ESB_ENABLE_BOTH = 0;
inline constexpr UINT ESB_DISABLE_LTUP = 1;
inline constexpr UINT ESB_DISABLE_RTDN = 2;
inline constexpr UINT ESB_DISABLE_BOTH = 3;

// `bar`: SB_CTL with the bar control's window, or SB_HORZ / SB_VERT with the window whose bar it
// is. The position is clamped into the range; `redraw` repaints the bar. Returns the previous
// position, 0 for an invalid window (or SB_CTL on a window that is no bar control).
int SetScrollPos(HWND hwnd, int bar, int position, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
// The range min..max (max below min is taken as min..min); the position is clamped into it.
void SetScrollRange(HWND hwnd, int bar, int minimum, int maximum, BOOL redraw);
void GetScrollRange(HWND hwnd, int bar, int* minimum, int* maximum);
// Shows or hides the bar (SB_CTL: the control window; SB_HORZ, SB_VERT, SB_BOTH: the window's
// WS_HSCROLL / WS_VSCROLL, with WM_SIZE when the client area changes).
void ShowScrollBar(HWND hwnd, int bar, BOOL show);
// Enables or disables the arrows (ESB_); FALSE when nothing changed.
BOOL EnableScrollBar(HWND hwnd, int bar, UINT arrows);

QMX_PLATFORM_API_END
