// Message pumping of the module: taking what waits in the queue without waiting, while a long
// operation runs (recalculation, printing, file reading), so that windows repaint and input is
// seen; and the capture loop of a mouse drag, which waits (GetMessage, so the event source). All
// of them run window procedures and keep the current table around them (KeepCurrentTable,
// core/guards.h): the table selected before a pump is selected after it, or none when its window was
// destroyed meanwhile. Nothing here Throws of its own; procedures run here may.
#pragma once

#include "platform/types.h"

struct PumpState {
  int pumpEnabled = 1;  // SetPumpEnabled
};
extern PumpState pump;
void ResetPumpState();  // tests only

// Unless `stop` is set, takes every waiting message without waiting and dispatches it (through
// IsDialogMessage first when `dialog` is given, else translated). Returns !stop.
int PumpMessages(HWND dialog, int stop);

// While pumping is enabled and `stop` is 0, takes the waiting messages WM_PAINT..WM_CHAR without
// waiting and dispatches them translated, dropping WM_SETCURSOR, until none is left. Returns !stop.
int PumpPaintAndInput(int stop);

// Switches PumpPaintAndInput on or off; returns the previous setting.
int SetPumpEnabled(int on);

// The mouse loop of a drag (selecting cells, moving a split bar): holds the capture for `hwnd`
// (HeldCapture) and runs the message loop until the left button goes up or the capture is taken
// away. Each WM_MOUSEMOVE of the window goes to `onMove` (may be null) with its client point instead
// of being dispatched; everything else is translated and dispatched. A WM_QUIT ends the loop and is
// posted again for the outer loop. Returns the client point of the release as MAKELONG(x, y), or
// -1 when the drag ended otherwise. Procedures run here (and onMove) may Throw; the capture and
// the current table are given back on the way out.
using CaptureMoveHandler = void (*)(HWND hwnd, POINT point, void* context);
LONG RunCaptureLoop(HWND hwnd, CaptureMoveHandler onMove, void* context);
