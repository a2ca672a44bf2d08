// The suite's user-interface library QMXSUI50, as far as it is called: the progress indicator
// (ordinals 58 to 60) that long conversions and saves show.
//
// A progress indicator is a popup window (class "QmxProgress", caption the descriptor's title)
// with a static text that shows the percentage and a Cancel button (IDCANCEL). Setting the
// position lets the user act: it yields (PeekMessage) and dispatches what is waiting, so a
// scripted or real press of Cancel is seen there. After Cancel, the next SetSuiteProgress Throws
// its code (1) to the descriptor's Catch buffer, from the caller's own frame and never from inside
// a window procedure; without a buffer, Cancel only closes the indicator. Destroying it removes
// the window; a Throw passing through leaves the window to the caller's DestroySuiteProgress.
#pragma once

#include "platform/kernel/catch.h"
#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
struct SuiteProgressDescriptor {
  WORD version;         // 2
  const char* title;    // the window's caption
  DWORD total;          // the position that is 100 %
  CATCHBUF* cancel;     // where Cancel Throws to, or null
  HWND owner;           // 0: none
};

// Ordinal 58: a new indicator at position 0, or 0 when it cannot be made.
HWND CreateSuiteProgress(const SuiteProgressDescriptor* descriptor);
// Ordinal 59: sets the position (at most the total); when the shown percentage changes (and at
// least every 1024 calls) shows it and lets the user act, and Throws to the descriptor's Catch
// buffer once Cancel was pressed. Unknown windows are ignored.
void SetSuiteProgress(HWND progress, DWORD position);
// Ordinal 60: removes the indicator.
void DestroySuiteProgress(HWND progress);
// Tests: the position of a live indicator (its total when unknown), and whether Cancel was pressed.
DWORD GetSuiteProgressPosition(HWND progress);
// Tests: forgets every indicator (part of ResetSuiteForTests).
void ResetSuiteProgressForTests();
QMX_PLATFORM_API_END
