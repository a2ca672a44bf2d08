// Input from the devices: the mouse and the keyboard as a person works them, turned into the
// messages of the windows. The scripted user (script.h) and the display backend both come in here,
// so a click or a key reaches the program the same way whoever made it.
//
// The device state ("asynchronous": what the keys and buttons are now, GetAsyncKeyState) changes
// as the input comes in; the state the program reads with GetKeyState (queue.h) changes as the
// messages are taken from the queue.
//
// A mouse event at a screen point goes to the capture window when there is one (always as a client
// message, in its client coordinates). Otherwise to the window under the point (WindowFromPoint),
// which is first sent WM_NCHITTEST (a window that answers HTTRANSPARENT passes the point to its
// parent); a button going down on an inactive top-level window sends the hit window
// WM_MOUSEACTIVATE (wParam: the top-level window, lParam: MAKELONG(hit code, mouse message)) and,
// unless the answer is MA_NOACTIVATE or MA_NOACTIVATEANDEAT, activates the top-level window; then
// the hit window is sent WM_SETCURSOR (wParam: itself, lParam: MAKELONG(hit code, mouse message)).
// A disabled child window leaves the mouse to its parent; a disabled top-level window (the owner
// of an open box) is not hit-tested: its hit code is HTERROR and it receives only WM_SETCURSOR
// (DefWindowProc beeps for a button going down). Over the client area (HTCLIENT) the mouse message
// is posted with client coordinates; elsewhere its non-client form (WM_NCLBUTTONDOWN, ...) with the
// hit code in wParam and the screen point in lParam. Client messages carry the MK_ bits of the
// buttons and of Shift and Ctrl as they are after the event.
//
// Double clicks: a button going down again on the same window, within GetDoubleClickTime of the
// tick count and SM_CXDOUBLECLK × SM_CYDOUBLECLK pixels (centred on the first press) of the first,
// is a double click: WM_LBUTTONDBLCLK (R, M) in the client area of a window whose class has
// CS_DBLCLKS, WM_NCLBUTTONDBLCLK (R, M) outside any client area; otherwise an ordinary press, which
// then counts as the first of a new pair. A double click starts no new pair.
//
// A key goes to the focus window, or to the active window when nothing has the focus (dropped
// when there is neither). With Alt down and Ctrl up (and for F10 without Ctrl) it is
// WM_SYSKEYDOWN/WM_SYSKEYUP, else WM_KEYDOWN/WM_KEYUP; lParam: repeat count 1, bit 29 with Alt
// down, bit 30 when the key was down before, bit 31 for a release.
#pragma once

#include "platform/types.h"
#include "platform/user/messages.h"

QMX_PLATFORM_API_BEGIN
// WM_MOUSEACTIVATE answers.
inline constexpr LRESULT MA_ACTIVATE = 1;
inline constexpr LRESULT MA_ACTIVATEANDEAT = 2;  // activate, and the press is not posted
inline constexpr LRESULT MA_NOACTIVATE = 3;
inline constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

// The mouse: `message` is WM_MOUSEMOVE or a button going down or up (WM_LBUTTONDOWN, WM_LBUTTONUP,
// WM_RBUTTONDOWN, ... never a double click: those are made here) at the screen point, which
// becomes the cursor position. Other message numbers are ignored.
void MouseInput(UINT message, int x, int y);
// The keyboard: the virtual key went down (a repeat when it was down already) or up. `character`
// is what the press gives on the person's keyboard layout, for TranslateMessage to make of it: a
// Windows-1252 code (0: no character, a dead or modifier key), or -1 for the US keyboard's tables
// (queue.h), which the scripted user types on.
void KeyInput(int virtualKey, bool down, int character = -1);
// The display's word on a key's real state, for changes that came without a key event (keys held
// or locks switched while another program had the keyboard): sets the device state and the
// program's (GetKeyState: bit 15 `down`, bit 0 `toggled`) without a message.
void SyncKeyState(int virtualKey, bool down, bool toggled);

// The device state of a key or button: bit 15 (negative) while it is down, bit 0 when it went
// down since the previous call for that key.
std::int16_t GetAsyncKeyState(int virtualKey);

// The double-click time in milliseconds (500 unless set; 0 sets it back to 500).
UINT GetDoubleClickTime();
void SetDoubleClickTime(UINT milliseconds);

QMX_PLATFORM_API_END
