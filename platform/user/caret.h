// The caret: the one blinking mark of the system that shows where typed text goes. It belongs to
// one window at a time and lies in that window's client coordinates.
//
// The caret keeps its window, shape (a solid or gray block of width × height pixels, or a
// bitmap), position and a hide count. CreateCaret makes it hidden (count 1); each HideCaret adds
// one to the count and each ShowCaret takes one off (never below 0); it is seen only at 0. While
// seen it blinks: every GetCaretBlinkTime milliseconds of the tick count it is drawn or taken away,
// the first time GetCaretBlinkTime after it was shown or moved. Drawing inverts its pixels on a DC
// of its window (PatBlt DSTINVERT for the solid block, PATINVERT with the gray brush, BitBlt
// SRCINVERT of the bitmap), so drawing twice leaves the window as it was.
//
// The blinking keeps to the event source's clock: the next toggle is a due tick that waits
// honour as they honour timers (NextTimerDue includes it while anything else could wake the wait:
// a timer, a scripted action, the display), and every look at the message queue makes the toggles
// that are due. A caret alone never keeps a wait going that nothing else could end.
//
// BeginPaint of the caret's window takes the caret away until its EndPaint (the paint draws
// without it and the caret comes back over the new pixels), as does ScrollWindowEx for the moved
// pixels. Destroying the caret's window destroys the caret.
#pragma once

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
// The gray shape of CreateCaret's bitmap argument.
inline constexpr HBITMAP CARET_GRAY_BITMAP = 1;

// Makes the caret of `hwnd`, replacing (and taking away) any caret there was. `bitmap` 0 is a solid
// block of width × height, 1 a gray block, any other a bitmap, whose size then gives the caret's;
// a width or height of 0 (or less) is the system's border width or height. The new caret is
// hidden, at (0, 0). FALSE for an invalid window.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
// Takes the caret away (erased when drawn) and forgets it. FALSE when there is none.
BOOL DestroyCaret();
// Moves the caret (client coordinates of its window). A drawn caret is erased at the old place and
// drawn at the new one, and its blinking starts again. FALSE when there is no caret.
BOOL SetCaretPos(int x, int y);
// The caret's position; FALSE (and 0, 0) when there is no caret.
BOOL GetCaretPos(POINT* point);
// Takes one off the hide count of the caret of `hwnd` (0: whichever window has it); at 0 the caret
// is drawn and blinks. FALSE when the caret is not that window's or the count is 0 already.
BOOL ShowCaret(HWND hwnd);
// Adds one to the hide count (the caret is erased when drawn). FALSE when the caret is not that
// window's (0: whichever window has it).
BOOL HideCaret(HWND hwnd);
// The blink interval in milliseconds (530 unless set). SetCaretBlinkTime sets it (0 is ignored);
// a blinking caret takes the new interval from its next toggle on.
UINT GetCaretBlinkTime();
void SetCaretBlinkTime(UINT milliseconds);

// What the caret is now, for tests and for controls that follow it.
struct CaretState {
  HWND hwnd;  // 0: no caret
  HBITMAP bitmap;
  int width, height;
  POINT position;
  int hideCount;
  bool drawn;       // its pixels are inverted on the screen now
  DWORD nextToggle;  // tick of the next blink, while seen
};
// FALSE (and a state with hwnd 0) when there is no caret.
BOOL GetCaretState(CaretState* result);

QMX_PLATFORM_API_END
