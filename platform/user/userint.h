// Private to the USER stand-in: the shared handle table, the window record and the calls between
// the USER source files. Not for use outside platform/user.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/user/window.h"

// ---- Handles ----------------------------------------------------------------------------------
// Windows, menus, accelerator tables, cursors and icons share one table, so that a handle of one
// kind is never taken for another. Handles are handed out round-robin from 0x0100 to 0xFFEF.

enum class UserKind : BYTE { None, Window, Menu, Accel, Cursor };

// A new handle of the kind, or 0 when the table is full.
HANDLE AllocUserHandle(UserKind kind);
void FreeUserHandle(HANDLE handle);
UserKind GetUserHandleKind(HANDLE handle);
void ResetUserHandles();

// ---- Windows ----------------------------------------------------------------------------------

struct ClassRecord {
  WNDCLASS info;
  std::string name;
  ATOM atom;
  int windowCount;
};

struct WindowRecord {
  HWND handle;
  ClassRecord* windowClass;
  WNDPROC procedure;
  DWORD style;
  DWORD exStyle;
  HWND parent;  // WS_CHILD: the parent; 0 for top-level windows
  HWND owner;   // top-level windows: the owner (0 when none)
  std::vector<HWND> children;  // Z order, top first
  int x, y, width, height;     // in the parent's client area, or on the screen
  int restoreX, restoreY, restoreWidth, restoreHeight;  // before minimising or maximising
  HMENU menu;  // the menu bar of a top-level window
  WORD id;     // the id of a child window
  HINSTANCE instance;
  std::string text;
  std::vector<BYTE> extra;
  bool hasUpdate;
  bool eraseUpdate;
  RECT update;  // client coordinates, valid when hasUpdate
  bool destroying;
  std::vector<std::pair<std::string, HANDLE>> properties;  // SetProp (dialog.cpp)
};

// The live window, or null.
WindowRecord* FindWindowRecord(HWND hwnd);
// The window under the screen point below `hwnd` (its later siblings in Z order, then its parent): where a
// point goes that `hwnd` answered HTTRANSPARENT for.
HWND WindowBelowAt(HWND hwnd, POINT point);
// The top-level windows, Z order, top first.
const std::vector<HWND>& GetTopLevelWindows();
// Sends WM_SIZE when the client size changed from `oldWidth` × `oldHeight`.
void SendSizeIfChanged(HWND hwnd, int oldWidth, int oldHeight);
// Client size of the window.
void GetClientSize(const WindowRecord& window, int* width, int* height);
// Clamps to the 16-bit range of RECT and POINT fields.
std::int16_t ClampShort(int value);

// ---- Between the files ------------------------------------------------------------------------
// controls.cpp: registers a global class (CS_GLOBALCLASS and `style`) with the procedure, window
// extra bytes and background brush of system colour `background` (-1: none) unless a class of the
// name is already found; true when it is there afterwards.
bool RegisterGlobalClass(const char* name, WNDPROC procedure, int extraBytes, int background, UINT style = 0);

// window.cpp: what DefWindowProc does with a press on a window's own scroll bar (WM_NCLBUTTONDOWN
// or WM_NCLBUTTONDBLCLK with HTHSCROLL or HTVSCROLL; `screen` is the point): the scroll bar code
// of the controls sets it once (it stays through the test reset). Without one the press does
// nothing.
using ScrollBarPressHandler = void (*)(HWND hwnd, int hitCode, POINT screen);
void SetWindowScrollBarPressHandler(ScrollBarPressHandler handler);

// window.cpp, for the unwinding of modal loops: no message is sent by these.
// Removes the window, its owned windows and its children (a destruction cut short by a Throw).
void RemoveWindowQuietly(HWND hwnd);
// Makes `active` the active window and `focus` the focus (dead ones count as 0).
void RestoreFocusQuietly(HWND active, HWND focus);
// Sets or clears WS_DISABLED.
void SetWindowEnabledQuietly(HWND hwnd, bool enable);
// msgbox.cpp: the modal loops running now (message boxes and tracked menus).
int GetModalDepth();
// queue.cpp: the loop of a modal state (a message box, a tracked menu). Takes what the queue has,
// offering each message to `take` first (true: taken, not dispatched), else translating and
// dispatching it; between messages waits in the event source for the next timer or event, and
// before each wait sends WM_ENTERIDLE to the owner of the tracked menu (MSGF_MENU, the menu's
// window) or else of the active window (MSGF_DIALOGBOX, the active window; none for a window
// without owner or with the dialog style DS_NOIDLEMSG 0x0100). Returns
// true when `done` says the state ended, false when nobody could ever end it (nothing scripted, no
// display): the caller then ends as an unattended state would.
bool RunModalLoop(const std::function<bool(const MSG&)>& take, const std::function<bool()>& done);


// queue.cpp: forget the window's timers and posted messages.
void ForgetWindowQueueState(HWND hwnd);
void ResetQueue();
// menu.cpp
void ResetMenus();
// Sends WM_INITMENU and WM_INITMENUPOPUP for `command` in `menu`; returns the item's state flags
// afterwards, or 0xFFFF when the menu holds no such command.
UINT PrepareMenuCommand(HWND hwnd, HMENU menu, UINT command);
// Chooses `command` from the menu bar `menu` as the mouse does: WM_INITMENU, then for each popup on
// the way WM_MENUSELECT and WM_INITMENUPOPUP, WM_MENUSELECT for the item, and WM_MENUSELECT(0,
// MAKELONG(0xFFFF, 0)) as the menu closes. Returns the item's state flags afterwards, or 0xFFFF
// when the menu holds no such command (nothing is sent then).
UINT ChooseMenuBarCommand(HWND hwnd, HMENU menu, UINT command);
// cursor.cpp
void ResetCursors();
// queue.cpp: posts a key press whose character the keyboard layout gave (0: none), for
// TranslateMessage to use in place of its tables when it meets that very message.
void PostKeyWithCharacter(HWND hwnd, UINT message, WPARAM key, LPARAM bits, int character);
// queue.cpp: sets the program's state of a key (GetKeyState) without a message.
void SetProgramKeyState(int virtualKey, bool down, bool toggled);
// input.cpp: forgets the device state of keys and buttons, the first press and the double-click time.
void ResetInput();
// shell.cpp: forgets the WinHelp records.
void ResetShell();
// menu.cpp: the owner of the tracked popup menu (0 when none).
HWND GetTrackedMenuOwner();
// caret.cpp: the tick of the caret's next blink while it is seen (none when hidden or absent);
// the blink that is due, made at each look at the queue; the caret taken away while its window
// paints (a token for the showing that ends it: 0 when the window has no caret; a caret made
// meanwhile is left alone); the caret forgotten without drawing when its window goes.
std::optional<DWORD> NextCaretBlink();
void BlinkCaretIfDue();
unsigned HideCaretOfWindow(HWND hwnd);
void ShowCaretAgain(unsigned token);
void ForgetCaretOfWindow(HWND hwnd);
void ResetCaret();
// dialog.cpp: forget the template sources and the dialogs (after the windows are gone), and the
// clipboard.
void ResetDialogs();
// clipboard.cpp. DestroyWindow, before WM_DESTROY: the owner of promised formats gets
// WM_RENDERALLFORMATS, then what is still promised is dropped and the clipboard has no owner.
void ClipboardWindowDestroying(HWND hwnd);
// The last step of every destruction (no message): the window is no longer the owner, and the
// clipboard it has open is closed.
void ClipboardWindowGone(HWND hwnd);
// scrollbar.cpp, the last step of every destruction: the window's scroll-bar state goes.
void ForgetScrollBars(HWND hwnd);
void ResetClipboard();

