// The message queue of the USER stand-in: posting and sending, the GetMessage and PeekMessage
// loop, painting (update regions, WM_PAINT, BeginPaint), timers and the keyboard state.
//
// One queue serves the one thread. GetMessage and PeekMessage look, in this order, for: a posted
// message that passes the filter; the quit message (PostQuitMessage); a WM_PAINT for a visible
// window with an update area (not removed: it stays until the area is validated); a WM_TIMER for
// the earliest due timer (taking it restarts the timer's interval). Several elapsed intervals give
// one WM_TIMER. Keyboard and mouse messages taken from the queue update the key state.
//
// When GetMessage finds nothing, it waits in the event source (events.h) until the earliest timer
// that passes its filter is due or an event comes first (a scripted action, display input), then
// looks again. When nothing could ever arrive (no timer, no scripted action, no display),
// GetMessage writes a diagnostic to stderr and aborts the process rather than hang.
//
// Unwinding: SendMessage (and so DispatchMessage, UpdateWindow and everything that sends) ends the
// paint sessions that the procedure began when a Throw leaves it: the DCs of BeginPaint go back.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/types.h"
#include "platform/user/messages.h"
#include "platform/user/keys.h"
#include "platform/user/window.h"

QMX_PLATFORM_API_BEGIN
// The window of PostMessage and SendMessage that stands for every top-level window (owned ones
// too, hidden ones too; not those being destroyed), in Z order.
inline constexpr HWND HWND_BROADCAST = 0xFFFF;

// Appends a message for `hwnd` (0: a message for the thread, which DispatchMessage ignores) to the
// queue. FALSE when the window is invalid or the queue already holds 65536 messages (for
// HWND_BROADCAST: when any of the posts failed).
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure at once and returns its result; 0 for an invalid window. For
// HWND_BROADCAST: sends to each top-level window there when the call starts and still alive when
// its turn comes; returns TRUE.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Asks the loop to end: GetMessage returns FALSE with WM_QUIT (wParam = code) once the posted
// messages before it are taken.
void PostQuitMessage(int exitCode);

// The filter of GetMessage and PeekMessage: `hwnd` 0 takes messages of every window (and the
// thread's), otherwise only that window's; `first` = `last` = 0 takes every message number,
// otherwise first..last inclusive. The quit message ignores the window filter.
// Waits for a message (see above) and removes it. FALSE when it is WM_QUIT, else TRUE.
BOOL GetMessage(MSG* message, HWND hwnd, UINT first, UINT last);

// Waits for a message that passes the filter and removes it, until the tick `deadline`: other
// messages of the queue stay where they are, while the other tasks run theirs (task.h) and the
// event source moves the clock to the next scripted action, the next timer of another task or the
// deadline. FALSE when the deadline came first (`message` untouched).
BOOL WaitForMessageUntil(MSG* message, HWND hwnd, UINT first, UINT last, DWORD deadline);

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;
// Waits until a message is there (GetMessage's wait, taking nothing). Aborts like GetMessage when
// nothing can ever arrive.
void WaitMessage();

// Looks for a message without waiting; with PM_REMOVE takes it. TRUE when one was found. When the
// queue has nothing, PeekMessage yields (unless PM_NOYIELD): a scripted action that is due now runs,
// or input already waiting on the display connection is read (TakeReadyEvent), and it looks once
// more. The clock does not move.
BOOL PeekMessage(MSG* message, HWND hwnd, UINT first, UINT last, UINT flags);
// Posts WM_CHAR (or WM_SYSCHAR) for a WM_KEYDOWN (WM_SYSKEYDOWN) of a key that gives a character
// under the current shift state: letters, digits, space, the US punctuation keys, VK_RETURN (13),
// VK_BACK (8), VK_TAB (9), VK_ESCAPE (27); Ctrl with a letter gives 1 to 26. Alt held while
// digits are typed on the numeric keypad composes a Windows-1252 code (its value mod 256, leading 0
// or not): the keypad keys give no character, and the release of Alt posts WM_CHAR of the code
// (nothing for 0). A press made with the character of the person's keyboard layout (KeyInput,
// input.h) gives that character instead of the tables' (none for 0). TRUE when it posted or
// composed.
BOOL TranslateMessage(const MSG* message);
// Calls the procedure of the message's window (a WM_TIMER with a timer procedure in lParam calls
// that procedure instead). Returns the procedure's result; 0 when the window is gone or hwnd is 0.
LRESULT DispatchMessage(const MSG* message);
// Returns the time (GetTickCount) of the message last taken by GetMessage or PeekMessage.
LONG GetMessageTime();

// The tick at which the earliest timer that passes the filter is due (due or not), or none: the
// deadline of a wait for the filter's messages. The caret's next blink counts as such a timer
// while a timer, a scripted action or the display could wake the wait anyway (caret.h).
std::optional<DWORD> NextTimerDue(HWND hwnd, UINT first, UINT last);

// ---- Painting ---------------------------------------------------------------------------------

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;  // TRUE when the background still has to be erased (WM_ERASEBKGND returned 0)
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[16];
};

// Adds `rect` (client coordinates; null = the whole client area) to the window's update area,
// which is kept as one bounding rectangle; `erase` asks BeginPaint to send WM_ERASEBKGND.
// Hidden windows keep their update area and are painted when shown. Window 0 invalidates every
// top-level window.
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
// Removes `rect` (null = all) from the update area; a rectangle that leaves no rectangular rest
// keeps the bounding rectangle of what remains.
void ValidateRect(HWND hwnd, const RECT* rect);
// Copies the update area (an empty rectangle when none); TRUE when it is not empty.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT at once when the window is visible and has an update area.
void UpdateWindow(HWND hwnd);
// Starts painting: the caret of the window is taken away until EndPaint (caret.h); a DC of the
// window's client area (gdi.h), WM_ERASEBKGND when asked for, and the update area in
// `paint->rcPaint`, the DC clipped to it (IntersectClipRect) when there is one; the window is
// validated. 0 for an invalid window.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
// Moves the content of the client area (or of `scroll`, cut to `clip`) by (dx, dy): the screen's
// pixels move (ScrollScreenPixels), the uncovered strips are invalidated with SW_INVALIDATE (erased
// with SW_ERASE) and their bounding rectangle goes to `updated`; children move along with
// SW_SCROLLCHILDREN or when the whole client area scrolls. The region handle is not used.
// Returns 2 (SIMPLEREGION) when something was uncovered, 1 (NULLREGION) when not, 0 for an
// invalid window. ScrollWindow: the same with SW_INVALIDATE | SW_ERASE.
inline constexpr UINT SW_SCROLLCHILDREN = 0x0001;
inline constexpr UINT SW_INVALIDATE = 0x0002;
inline constexpr UINT SW_ERASE = 0x0004;
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HANDLE region, RECT* updated,
                   UINT flags);
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
// Ends painting: releases the DC of BeginPaint and shows the caret that BeginPaint took away.
void EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// The paint sessions begun and not yet ended (tests check that none is left), and ending the
// newest ones until `count` remain (the unwinding of SendMessage).
std::size_t CountPaintSessions();
void EndPaintSessionsFrom(std::size_t count);

// ---- Timers -----------------------------------------------------------------------------------

using TIMERPROC = void (*)(HWND hwnd, UINT message, UINT timerId, DWORD time);

// Starts (or, for the same window and id, restarts) a timer due every `elapse` milliseconds
// (GetTickCount). With a procedure, WM_TIMER carries it in lParam and DispatchMessage calls it.
// For hwnd 0 the id is chosen and returned. Returns the id (non-zero), or 0 when the window is
// invalid or hwnd is 0 without a procedure.
UINT SetTimer(HWND hwnd, UINT timerId, UINT elapse, TIMERPROC procedure);
// Stops the timer and removes its queued WM_TIMER. FALSE when no such timer exists.
BOOL KillTimer(HWND hwnd, UINT timerId);

// ---- Keyboard state ---------------------------------------------------------------------------

// The state of a virtual key as the taken messages left it: bit 15 (negative) when down, bit 0
// when toggled (Caps Lock on). VK_SHIFT, VK_CONTROL and VK_MENU follow their left and right keys.
std::int16_t GetKeyState(int virtualKey);
// Tests: sets a key down or up directly.
void SetKeyStateForTests(int virtualKey, bool down);
// The whole table of GetKeyState: 256 bytes indexed by virtual key, bit 7 down, bit 0 toggled.
// SetKeyboardState replaces it (other bits are dropped); the device state (GetAsyncKeyState,
// input.h) stays as it is.
void GetKeyboardState(BYTE* keys);
void SetKeyboardState(const BYTE* keys);

QMX_PLATFORM_API_END
