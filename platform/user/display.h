// The display backend: shows the stand-in's top-level windows on an X11 display and turns what the
// person does there into the stand-in's input. Without a connection (no DISPLAY, QMX_HEADLESS=1,
// or ConnectDisplay never called) nothing here acts and everything stays headless.
//
// While connected:
//   - each visible top-level window is an X window. A window with a caption is managed by the
//     window manager, whose frame and title bar stand for the stand-in's; the X window shows the
//     stand-in window's rectangle without its frame and caption (the menu bar and scroll bars
//     included). A pop-up without a caption (menus, drop-down lists) is an override-redirect window
//     over its whole rectangle. Owned windows are transient for their owner.
//   - the screen device's pixels of that area are put on the X window whenever they changed
//     (MIT-SHM where the server offers it, XPutImage otherwise), before every wait of the event
//     source; Expose invalidates the exposed part and puts it again.
//   - ConfigureNotify moves and sizes the stand-in window (WM_GETMINMAXINFO bounds the size;
//     WM_MOVE, WM_SIZE follow), WM_DELETE_WINDOW posts WM_CLOSE to an enabled window, focus in
//     and out activate and deactivate, and minimising follows the window manager's icon both ways.
//   - buttons and motion are the mouse input of input.h (MouseInput: hit test, WM_SETCURSOR,
//     activation, double clicks); the wheel scrolls the window under the pointer that has a scroll
//     bar, as WM_VSCROLL or, with Shift, WM_HSCROLL SB_LINEUP/SB_LINEDOWN, three lines a notch,
//     since a Win16 WPARAM holds no wheel delta; keys are the keyboard input of input.h (KeyInput)
//     with virtual keys from the keysyms and the character the X keyboard layout gives, in
//     Windows-1252, for TranslateMessage; on focus the modifiers and the toggles (Caps, Num,
//     Scroll Lock) are set from the keyboard's state and indicators (SyncKeyState).
//   - the current cursor is an X cursor on every window.
// Invariant: the stand-in's screen is as large as the X screen, so screen coordinates are root
// window coordinates on both sides.
#pragma once

#include <cstdint>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
// Connects to the named display, or (null) to DISPLAY unless QMX_HEADLESS is 1, and installs the
// connection in the event source. TRUE when connected (also when it already was).
BOOL ConnectDisplay(const char* name);
// Destroys the X windows and closes the connection (nothing when not connected).
void DisconnectDisplay();
BOOL IsDisplayConnected();
// Brings the X windows up to date with the stand-in's windows and puts what was drawn on them,
// then flushes. The event source does this before every wait; benchmarks and tests call it too.
void PresentDisplay();
// TRUE when pixels go through MIT-SHM.
BOOL DisplayUsesSharedMemory();
// The X window showing a top-level window (0 when none), and the area of the stand-in's screen
// it shows.
std::uint32_t GetDisplayWindow(HWND hwnd);
BOOL GetDisplayArea(HWND hwnd, RECT* area);

// Tests and benchmarks: the connection's Xlib Display (null when not connected), to put events
// into its queue as the server would.
void* GetDisplayConnectionForTests();

QMX_PLATFORM_API_END
