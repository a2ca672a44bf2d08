// Message pumping: the two pumps, their switch and the capture loop. See pump.h.
#include "core/pump.h"

#include "core/guards.h"
#include "platform/user/user.h"

// Takes messages from the queue and runs their window procedures, each loop under a
// KeepCurrentTable guard. The two pumps empty what is waiting and return, while RunCaptureLoop
// blocks in GetMessage until the drag ends. The shared switch pumpEnabled governs
// PumpPaintAndInput alone.
PumpState pump;

void ResetPumpState() { pump = PumpState{}; }

int PumpMessages(HWND dialog, int stop) {
  if (stop) return 0;
  KeepCurrentTable keep;
  MSG message{};
  while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
    // A message the dialog took is already processed and must not be dispatched a second time.
    if (dialog != 0 && IsDialogMessage(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return 1;
}

int PumpPaintAndInput(int stop) {
  KeepCurrentTable keep;
  MSG message{};
  // The switch is read again on each turn, so a procedure run from here can stop the pump through
  // SetPumpEnabled.
  while (pump.pumpEnabled && !stop && PeekMessage(&message, 0, WM_PAINT, WM_CHAR, PM_REMOVE)) {
    if (message.message == WM_SETCURSOR) continue;
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return stop ? 0 : 1;
}

int SetPumpEnabled(int on) {
  const int previous = pump.pumpEnabled;
  pump.pumpEnabled = on;
  return previous;
}

LONG RunCaptureLoop(HWND hwnd, CaptureMoveHandler onMove, void* context) {
  KeepCurrentTable keep;
  HeldCapture capture(hwnd);
  MSG message{};
  while (GetCapture() == hwnd) {
    if (!GetMessage(&message, 0, 0, 0)) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return -1;
    }
    if (message.hwnd == hwnd && message.message == WM_LBUTTONUP) return static_cast<LONG>(message.lParam);
    if (message.hwnd == hwnd && message.message == WM_MOUSEMOVE) {
      if (onMove != nullptr) {
        // The casts keep the sign: under capture the pointer can be left of or above the client
        // area, which gives negative coordinates.
        POINT point{static_cast<std::int16_t>(LOWORD(message.lParam)), static_cast<std::int16_t>(HIWORD(message.lParam))};
        onMove(hwnd, point, context);
      }
      continue;
    }
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return -1;
}
