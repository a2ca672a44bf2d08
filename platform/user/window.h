// Window classes and windows of the USER stand-in: creation and destruction, the window tree,
// visibility, position and size, window texts, window extra bytes, subclassing, the default window
// procedure, focus, activation and capture, the screen metrics and the system colours.
//
// Windows live in one handle table; a handle stays unused for a long while after its window is
// destroyed, so that a stale handle fails IsWindow instead of reaching a new window. Positions of
// child windows are relative to the parent's client area, of top-level windows to the screen.
// Nothing here can Throw, except that window procedures run inside these calls may.
#pragma once

#include "platform/types.h"
#include "platform/user/messages.h"

QMX_PLATFORM_API_BEGIN
using WNDPROC = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Resource and class names travel as texts or as 16-bit numbers in the pointer (MAKEINTRESOURCE,
// MAKEINTATOM): a pointer value below 0x10000 is a number.
inline const char* MAKEINTRESOURCE(WORD id) { return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id)); }
inline const char* MAKEINTATOM(ATOM atom) { return MAKEINTRESOURCE(atom); }
inline bool IS_INTRESOURCE(const char* name) { return reinterpret_cast<std::uintptr_t>(name) < 0x10000u; }

// ---- Classes ----------------------------------------------------------------------------------

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_CLASSDC = 0x0040;
inline constexpr UINT CS_PARENTDC = 0x0080;
inline constexpr UINT CS_NOCLOSE = 0x0200;
inline constexpr UINT CS_SAVEBITS = 0x0800;
inline constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
inline constexpr UINT CS_BYTEALIGNWINDOW = 0x2000;
inline constexpr UINT CS_GLOBALCLASS = 0x4000;

struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;  // window extra bytes; a far pointer kept there takes sizeof(void*) bytes
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;  // a brush, or a system colour index + 1 (COLOR_WINDOW + 1)
  const char* lpszMenuName;
  const char* lpszClassName;  // text or MAKEINTATOM
};

// Registers a class (names compare without case). Returns its atom, or 0 when the name is taken
// for that instance (or globally by a CS_GLOBALCLASS class), the procedure is null or the extra
// byte counts are negative or above 1024.
ATOM RegisterClass(const WNDCLASS* windowClass);
// Removes a class. FALSE when it does not exist for that instance or windows of it still exist.
BOOL UnregisterClass(const char* className, HINSTANCE instance);
// Copies the registration of a class into `result`. FALSE when the class is unknown.
BOOL GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* result);
// Copies the class name of the window (at most max − 1 bytes and a NUL); returns its length.
int GetClassName(HWND hwnd, char* buffer, int max);

// ---- Creating and destroying ------------------------------------------------------------------

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
inline constexpr DWORD WS_CHILDWINDOW = WS_CHILD;

inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;

// x or width of CreateWindow: let the system choose (top-level windows only; 0 for children).
inline constexpr int CW_USEDEFAULT = -32768;

// What WM_NCCREATE and WM_CREATE receive in lParam (a pointer to this record).
struct CREATESTRUCT {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  const char* lpszName;
  const char* lpszClass;
  DWORD dwExStyle;
};

// Creates a window. For WS_CHILD, `parent` is the parent and `menuOrId` the child id; otherwise
// `parent` (may be 0) is the owner and `menuOrId` the menu bar. The procedure receives
// WM_NCCREATE and WM_CREATE (a CREATESTRUCT in lParam; -1 from WM_CREATE or 0 from WM_NCCREATE
// fails the creation, and the half-made window is destroyed with WM_DESTROY and WM_NCDESTROY), then
// WM_SIZE and WM_MOVE; with WS_VISIBLE the window is then shown (ShowWindow SW_SHOW). Child windows
// join their siblings at the bottom of the Z order, top-level windows at the top. Returns the window,
// or 0 when the class is unknown for the instance, a child has no valid parent, or creation failed.
// A Throw from one of these messages removes the half-made window (without messages) on its way.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                    void* createParams);
// CreateWindowEx with no extended style.
HWND CreateWindow(const char* className, const char* windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* createParams);

// Destroys the window, the windows it owns and its children. Order: the window is hidden; focus,
// activation and capture leave it; it receives WM_DESTROY; its owned windows and its children are
// destroyed completely (each with the same order); it receives WM_NCDESTROY; its timers, posted
// messages and the menu bar of a top-level window are freed; the handle becomes invalid. A window
// already being destroyed is left alone (FALSE). FALSE for an invalid handle.
BOOL DestroyWindow(HWND hwnd);
// TRUE when the handle names a live window (also during its WM_DESTROY and WM_NCDESTROY).
// Unwinding: when a Throw leaves one of the procedures that DestroyWindow calls, the destruction
// is finished without further messages (the window and its owned and child windows are gone, the
// class counts them no more) before the Throw goes on.
BOOL IsWindow(HWND hwnd);
// The top-level window (Z order, top first; windows being destroyed skipped) of the class (null:
// any; a name or MAKEINTATOM) whose text is `windowName` exactly (null: any). 0 when none.
HWND FindWindow(const char* className, const char* windowName);
// The deepest visible window under the screen point (a disabled window hides its children), or 0.
HWND WindowFromPoint(POINT point);
// Tests: walks the windows, classes, focus, activation, capture, paint sessions and modal loops and
// checks that they agree (no half-destroyed window, no dead focus, no open paint session or modal
// loop, each class counting its windows and holding its atom). Null when all hold, else a text
// naming the first broken rule.
const char* CheckUserState();

// ---- The window tree --------------------------------------------------------------------------

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// The parent of a child window, the owner of a top-level window (0 when none).
HWND GetParent(HWND hwnd);
// Changes the parent of a child window (position kept relative to the new parent; it joins at the
// bottom of the Z order). Returns the previous parent, or 0 on failure.
HWND SetParent(HWND child, HWND newParent);
// Walks the tree: siblings in Z order (top first), the owner, or the top child. 0 when none.
HWND GetWindow(HWND hwnd, UINT relation);
// Enumeration: the procedure is called for each window with `lParam` until it returns FALSE.
// EnumWindows: the top-level windows in Z order (top first); EnumChildWindows: every descendant of
// `parent`, each child followed by its own descendants, siblings in Z order. The windows are those
// there when the call starts; windows destroyed (or being destroyed) by then are skipped. TRUE when
// every window was passed, FALSE when the procedure stopped it (or `parent` is invalid).
using WNDENUMPROC = BOOL (*)(HWND hwnd, LPARAM lParam);
BOOL EnumWindows(WNDENUMPROC procedure, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM lParam);
// TRUE when `child` is a child or deeper descendant of `parent`.
BOOL IsChild(HWND parent, HWND child);
// The desktop window: the parent of top-level windows in window rectangles and the screen DC.
HWND GetDesktopWindow();
// The child with this id (GWW_ID) directly under `parent`, or 0.
HWND GetDlgItem(HWND parent, int id);
// The id of a child window (the menuOrId of CreateWindow), 0 for a top-level window.
int GetDlgCtrlID(HWND hwnd);

// ---- Showing, enabling, position and size -----------------------------------------------------

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// Shows, hides, minimises, maximises (to the parent's client area, or the screen) or restores the
// window; sends WM_SHOWWINDOW when the visibility changes and WM_SIZE/WM_MOVE when the size or
// place changes; showing invalidates the window. SW_SHOW, SW_SHOWNORMAL, SW_SHOWMAXIMIZED and
// SW_RESTORE activate a top-level window. Returns TRUE when the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
// TRUE when the window and all its parents have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd);
// TRUE when minimised (IsIconic) or maximised (IsZoomed).
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
// Enables or disables input to the window; sends WM_ENABLE when the state changes. A window that
// loses input while it or a descendant has the focus loses the focus. Returns TRUE when the window
// was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// The client area: {0, 0, width, height}. The window rectangle: in screen coordinates. The client
// area is the window rectangle less the frame (1 pixel for WS_BORDER or a caption, SM_CXFRAME for
// WS_THICKFRAME, SM_CXDLGFRAME for WS_DLGFRAME alone), the caption (SM_CYCAPTION − 1), the menu
// bar of a top-level window that has one (SM_CYMENU) and WS_VSCROLL/WS_HSCROLL bars; never
// negative. FALSE and an empty rectangle for an invalid window.
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
// Conversions between client and screen coordinates of the window.
void ClientToScreen(HWND hwnd, POINT* point);
void ScreenToClient(HWND hwnd, POINT* point);

// Moves and sizes the window (x, y in the parent's client coordinates or on the screen); sends
// WM_MOVE (MAKELONG of the client origin in the parent) and WM_SIZE (SIZE_RESTORED and
// MAKELONG(client width, height)) when they changed; `repaint` invalidates the window. Negative
// sizes count as 0.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr HWND HWND_TOP = 0;
inline constexpr HWND HWND_BOTTOM = 1;
inline constexpr HWND HWND_TOPMOST = 0xFFFF;
inline constexpr HWND HWND_NOTOPMOST = 0xFFFE;

// Moves, sizes, reorders (after `insertAfter`, or HWND_TOP/HWND_BOTTOM; TOPMOST counts as TOP),
// shows or hides the window as the SWP_ flags say; the messages are those of MoveWindow and
// ShowWindow. Unless SWP_NOACTIVATE or SWP_HIDEWINDOW, a visible top-level window (owned or not)
// is activated. FALSE for an invalid window.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);

// ---- Texts ------------------------------------------------------------------------------------

// Sends WM_SETTEXT; DefWindowProc keeps the text. TRUE when the window took it.
BOOL SetWindowText(HWND hwnd, const char* text);
// Sends WM_GETTEXT: copies at most max − 1 bytes and a NUL; returns the bytes copied.
int GetWindowText(HWND hwnd, char* buffer, int max);
// Sends WM_GETTEXTLENGTH: the length of the text.
int GetWindowTextLength(HWND hwnd);

// ---- Window words, longs and pointers ---------------------------------------------------------

// Negative indexes: the system's fields of a window.
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWW_HINSTANCE = -6;
inline constexpr int GWW_HWNDPARENT = -8;
inline constexpr int GWW_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;

// Index 0 and up: the window extra bytes (cbWndExtra), little-endian. A read or write that does
// not lie wholly inside them returns 0 and changes nothing. Set* return the previous value.
WORD GetWindowWord(HWND hwnd, int index);
WORD SetWindowWord(HWND hwnd, int index, WORD value);
// 32-bit values. GWL_STYLE and GWL_EXSTYLE read and write the styles (no repaint). GWL_WNDPROC
// reads and writes the procedure as a 32-bit procedure value made by WndProcToLong (a native
// procedure does not fit in 32 bits); CallWindowProc takes LongToWndProc of such a value.
LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
// Far pointers kept in the extra bytes: sizeof(void*) bytes at `index` (so a record that held a
// 4-byte far pointer at offset n now reserves sizeof(void*) bytes there).
void* GetWindowPtr(HWND hwnd, int index);
void* SetWindowPtr(HWND hwnd, int index, void* value);

// Subclassing: the window's procedure, and replacing it (returns the previous one, or null for an
// invalid window or a null procedure).
WNDPROC GetWindowProc(HWND hwnd);
WNDPROC SetWindowProc(HWND hwnd, WNDPROC procedure);
// The 32-bit procedure value of a procedure for SetWindowLong(GWL_WNDPROC), and back (null for
// 0 or a value that was never made).
LONG WndProcToLong(WNDPROC procedure);
WNDPROC LongToWndProc(LONG value);
// Calls `procedure` with the message (the previous procedure of a subclassed window); 0 when the
// procedure is null.
LRESULT CallWindowProc(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Procedure instances: a procedure needs no instance thunk here (there are no data segments to
// bind), so the instance of a procedure is the procedure itself and freeing it does nothing.
template <typename Procedure>
Procedure MakeProcInstance(Procedure procedure, HINSTANCE) {
  return procedure;
}
template <typename Procedure>
void FreeProcInstance(Procedure) {}

// The default processing: WM_NCCREATE keeps the window name; WM_SETTEXT, WM_GETTEXT and
// WM_GETTEXTLENGTH work on the kept text; WM_CLOSE destroys the window; WM_PAINT validates through
// BeginPaint/EndPaint; WM_ERASEBKGND fills the update area with the class brush (1 when filled);
// WM_ACTIVATE (active) gives the window the focus; WM_QUERYENDSESSION and WM_QUERYOPEN give TRUE;
// WM_NCLBUTTONDOWN and WM_NCLBUTTONDBLCLK on the window's own scroll bar hand the press to the
// scroll bar code; WM_NCHITTEST answers from the window's parts (below); WM_MOUSEACTIVATE asks the parent first and
// else answers MA_ACTIVATE; WM_SETCURSOR asks the parent first (TRUE from it ends the message),
// then, for the window under the cursor itself (wParam), sets the class cursor over the client area
// (HTCLIENT, nothing when the class has none), the arrow elsewhere, and beeps (MessageBeep 0) for a
// button going down on HTERROR; everything else gives 0.
//
// The default hit test of a screen point: HTNOWHERE outside the window; HTCLIENT in the client
// area; the vertical and horizontal scroll bars HTVSCROLL, HTHSCROLL and the box between them
// HTSIZE; the menu bar HTMENU; in the caption the system-menu box at its left (WS_SYSMENU, a
// square of the caption's height) HTSYSMENU, the maximise and minimise boxes at its right
// (WS_MAXIMIZEBOX, WS_MINIMIZEBOX, SM_CXSIZE wide each, maximise rightmost) HTZOOM and HTREDUCE,
// the rest HTCAPTION; a thick frame HTLEFT ... HTBOTTOMRIGHT (corners: within SM_CYCAPTION of
// the corner along the edge); any other frame HTBORDER.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Hit-test codes (WM_NCHITTEST results, low word of WM_SETCURSOR's lParam).
inline constexpr int HTERROR = -2;
inline constexpr int HTTRANSPARENT = -1;
inline constexpr int HTNOWHERE = 0;
inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;
inline constexpr int HTSYSMENU = 3;
inline constexpr int HTGROWBOX = 4;
inline constexpr int HTSIZE = 4;
inline constexpr int HTMENU = 5;
inline constexpr int HTHSCROLL = 6;
inline constexpr int HTVSCROLL = 7;
inline constexpr int HTREDUCE = 8;
inline constexpr int HTMINBUTTON = 8;
inline constexpr int HTZOOM = 9;
inline constexpr int HTMAXBUTTON = 9;
inline constexpr int HTLEFT = 10;
inline constexpr int HTRIGHT = 11;
inline constexpr int HTTOP = 12;
inline constexpr int HTTOPLEFT = 13;
inline constexpr int HTTOPRIGHT = 14;
inline constexpr int HTBOTTOM = 15;
inline constexpr int HTBOTTOMLEFT = 16;
inline constexpr int HTBOTTOMRIGHT = 17;
inline constexpr int HTBORDER = 18;

// ---- Focus, activation, capture ---------------------------------------------------------------

// The window with the keyboard focus, or 0.
HWND GetFocus();
// Gives the focus to `hwnd` (0: nobody). The old window receives WM_KILLFOCUS (wParam = new),
// then the new one WM_SETFOCUS (wParam = old); the top-level ancestor is activated first. Returns
// the previous focus, or 0 when `hwnd` is not a window (nothing changes then).
HWND SetFocus(HWND hwnd);
// The active top-level window, or 0.
HWND GetActiveWindow();
// Activates the top-level ancestor of `hwnd` (0: none). The old one receives WM_NCACTIVATE(FALSE)
// and WM_ACTIVATE(WA_INACTIVE, MAKELONG(new, 0)), the new one WM_NCACTIVATE(TRUE) and
// WM_ACTIVATE(WA_ACTIVE, MAKELONG(old, minimised)). When activity passes from no window to a window
// or back, every top-level window receives WM_ACTIVATEAPP (TRUE or FALSE) first. Returns the
// previous active window.
HWND SetActiveWindow(HWND hwnd);
// Mouse capture: all mouse input goes to this window. SetCapture returns the previous capture;
// ReleaseCapture clears it.
HWND SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();
// Flashes the caption once (invert TRUE: the highlight toggles) or back to normal (FALSE: the
// highlight shows whether the window is active); every call is recorded (msgbox.h). Returns TRUE
// when the caption was highlighted before the call.
BOOL FlashWindow(HWND hwnd, BOOL invert);

// ---- Screen metrics and system colours --------------------------------------------------------

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_MOUSEPRESENT = 19;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_SWAPBUTTON = 23;
inline constexpr int SM_CXMIN = 28;
inline constexpr int SM_CYMIN = 29;
inline constexpr int SM_CXSIZE = 30;
inline constexpr int SM_CYSIZE = 31;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXMINTRACK = 34;
inline constexpr int SM_CYMINTRACK = 35;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXICONSPACING = 38;
inline constexpr int SM_CYICONSPACING = 39;
inline constexpr int SM_MENUDROPALIGNMENT = 40;
inline constexpr int SM_DBCSENABLED = 42;

// The metric (a 1024 × 768 screen, 17-pixel scroll bars, 20-pixel caption, 18-pixel menu bar,
// 4-pixel frames, 32-pixel icons and cursors); 0 for an unknown index.
int GetSystemMetrics(int index);
// Tests: changes the screen size (the display backend may too). Sizes of 0 or less are ignored.
void SetScreenSizeForTests(int width, int height);

inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_ACTIVEBORDER = 10;
inline constexpr int COLOR_INACTIVEBORDER = 11;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_COUNT = 21;

// The system colour (the standard palette: window white, text black, button face
// RGB(192,192,192), shadow RGB(128,128,128), highlight RGB(0,0,128) ...); 0 for an unknown index.
COLORREF GetSysColor(int index);
// Sets `count` colours (unknown indexes are skipped), then sends WM_SYSCOLORCHANGE to every
// top-level window.
void SetSysColors(int count, const int* indexes, const COLORREF* values);

QMX_PLATFORM_API_END
