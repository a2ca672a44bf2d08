// Menus and accelerator tables of the USER stand-in.
//
// A menu is a list of items (a string with a command id, a separator, or a popup submenu); a popup
// item owns its submenu, so DestroyMenu and DeleteMenu free submenus with it, RemoveMenu does not.
// Positions count from 0. MF_BYCOMMAND searches the menu and then its submenus, depth first.
// Accelerator tables turn key messages into WM_COMMAND.
#pragma once

#include "platform/types.h"
#include "platform/user/keys.h"
#include "platform/user/messages.h"

QMX_PLATFORM_API_BEGIN
inline constexpr UINT MF_INSERT = 0x0000;
inline constexpr UINT MF_CHANGE = 0x0080;
inline constexpr UINT MF_APPEND = 0x0100;
inline constexpr UINT MF_DELETE = 0x0200;
inline constexpr UINT MF_REMOVE = 0x1000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_USECHECKBITMAPS = 0x0200;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_BITMAP = 0x0004;
inline constexpr UINT MF_OWNERDRAW = 0x0100;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_MENUBARBREAK = 0x0020;
inline constexpr UINT MF_MENUBREAK = 0x0040;
inline constexpr UINT MF_UNHILITE = 0x0000;
inline constexpr UINT MF_HILITE = 0x0080;
inline constexpr UINT MF_SYSMENU = 0x2000;
inline constexpr UINT MF_HELP = 0x4000;
inline constexpr UINT MF_MOUSESELECT = 0x8000;

// An empty menu bar or popup menu. 0 when the handle table is full.
HMENU CreateMenu();
HMENU CreatePopupMenu();
// Frees the menu and its submenus. FALSE for an invalid menu.
BOOL DestroyMenu(HMENU menu);
// TRUE for a live menu handle.
BOOL IsMenu(HMENU menu);

// Adds an item at the end. `flags`: MF_STRING with `idOrPopup` as the command id and `text`;
// MF_POPUP with `idOrPopup` the HMENU of the submenu (which the item then owns); MF_SEPARATOR
// (no id, no text); with MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_MENUBREAK, MF_HELP as states.
// FALSE for an invalid menu or an invalid submenu.
BOOL AppendMenu(HMENU menu, UINT flags, UINT idOrPopup, const char* text);
// Inserts an item before the item at `position` (MF_BYPOSITION; 0xFFFF or past the end appends)
// or before the item with that command (MF_BYCOMMAND, in whichever submenu holds it).
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT idOrPopup, const char* text);
// Replaces the item (by command or position) with a new one made from the arguments; a replaced
// popup item's submenu is destroyed unless the new item keeps it.
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT idOrPopup, const char* text);
// Deletes the item and destroys its submenu. FALSE when there is no such item.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// Removes the item; its submenu lives on for the caller. FALSE when there is no such item.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);

// The submenu at the position, or 0 when that item is no popup.
HMENU GetSubMenu(HMENU menu, int position);
// The number of items, or -1 (0xFFFF as UINT) for an invalid menu.
int GetMenuItemCount(HMENU menu);
// The command id at the position; 0xFFFF for a popup item or no item; 0 for a separator.
UINT GetMenuItemID(HMENU menu, int position);
// Copies the item's text (at most max − 1 bytes and a NUL); returns its length, 0 when none.
int GetMenuString(HMENU menu, UINT item, char* buffer, int max, UINT flags);
// The item's MF_ flags (for a popup item: the submenu's item count in the high byte and the flags
// with MF_POPUP in the low byte), or 0xFFFF when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Sets MF_ENABLED, MF_GRAYED or MF_DISABLED on the item. Returns the previous state
// (MF_GRAYED | MF_DISABLED bits), or 0xFFFF (-1) when there is no such item.
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
// Sets MF_CHECKED or MF_UNCHECKED. Returns the previous state, or 0xFFFF (-1) when there is none.
int CheckMenuItem(HMENU menu, UINT item, UINT flags);

// The menu bar of a top-level window (0 for none or a child window).
HMENU GetMenu(HWND hwnd);
// Gives the window a menu bar (0 removes it; the old one is not destroyed) and recomputes the
// client area (WM_SIZE when it changed). FALSE for a child or invalid window or invalid menu.
BOOL SetMenu(HWND hwnd, HMENU menu);
// Redraws the menu bar: nothing to do while menus are not drawn.
void DrawMenuBar(HWND hwnd);

// ---- Popup menus ------------------------------------------------------------------------------

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;

// Opens the popup menu at the screen point and tracks it modally: the owner receives WM_INITMENU
// and WM_INITMENUPOPUP(menu, 0); the menu's window (class "QmxPopupMenu", shown without being
// activated) takes the capture and the keyboard, and the loop runs on the queue until a command is
// chosen (the scripted user's ScriptChooseCommand while the menu is open), Esc is pressed, a click
// falls outside the menu, or the owner goes. Choosing sends the owner WM_MENUSELECT (and
// WM_INITMENUPOPUP for each submenu) along the way to the item, as the mouse highlights them;
// when the menu has closed the owner gets WM_MENUSELECT(0, MAKELONG(0xFFFF, 0)) and a chosen
// command is posted to it as WM_COMMAND(id, 0). While the loop waits the owner gets WM_ENTERIDLE
// (MSGF_MENU, the menu's window). With nothing scripted and no display the menu closes with nothing chosen.
// TRUE when a command was chosen; FALSE otherwise, for an invalid menu or owner, or while another
// menu is tracked. The alignment flags and `rect` are accepted and not used (menus are not drawn).
// Unwinding: a Throw from a procedure run while the menu is open closes it without messages and
// gives the capture back.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
// The menu that TrackPopupMenu tracks now, and its window; 0 when none.
HMENU GetTrackedMenu();
HWND GetTrackedMenuWindow();

// ---- Accelerators -----------------------------------------------------------------------------

inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

struct ACCEL {
  BYTE fVirt;  // FVIRTKEY with FSHIFT/FCONTROL/FALT: key is a VK_ code; else key is a character
  WORD key;
  WORD cmd;
};

// A table made from `count` entries (copied). 0 when count < 1 or entries is null.
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
// Frees the table. FALSE for an invalid table.
BOOL DestroyAcceleratorTable(HACCEL table);
// Copies at most `max` entries (all when entries is null); returns the table's entry count.
int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int max);

// Looks for the first entry that matches the message: a FVIRTKEY entry matches WM_KEYDOWN and
// WM_SYSKEYDOWN of its key with exactly its Shift, Ctrl and Alt state (GetKeyState; Alt also
// counts as down when bit 29 of the message's lParam, the context code, is set); a character
// entry matches WM_CHAR (WM_SYSCHAR when FALT) of its
// character. When the command is an item of the window's menu bar, the window first receives
// WM_INITMENU and WM_INITMENUPOPUP for the submenu that holds it, and a grayed or disabled item
// sends nothing more; otherwise `hwnd` receives WM_COMMAND(cmd, MAKELONG(0, 1)). Returns TRUE when
// an entry matched (the message is then not to be translated or dispatched), else FALSE.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* message);

QMX_PLATFORM_API_END
