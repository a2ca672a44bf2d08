// A plain window of a test's own class (instance 1), for tests that need a window to receive
// messages or to be invalidated.
#pragma once

#include "platform/windows.h"

// Registers `className` with `procedure` when it is not registered yet and makes a 300 x 300
// window of it; 0 on failure.
inline HWND MakeTestWindow(const char* className, WNDPROC procedure, DWORD style = WS_OVERLAPPED) {
  WNDCLASS info{};
  if (GetClassInfo(1, className, &info) == FALSE) {
    info.lpfnWndProc = procedure;
    info.hInstance = 1;
    info.lpszClassName = className;
    if (RegisterClass(&info) == 0) return 0;
  }
  return CreateWindow(className, "", style, 0, 0, 300, 300, 0, 0, 1, nullptr);
}
