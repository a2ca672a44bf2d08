// For tests and the host application: the host's frame (900 x 700, shown) with the module started
// in it as the host starts it, and one visible table window made through the host's entry.
#pragma once

#include "module/hostif.h"
#include "module/startup.h"
#include "platform/windows.h"

// false when the frame, the module's start or the table window failed (whatever was made is in
// the out-parameters for the caller's clean-up).
inline bool StartHostWithTable(HINSTANCE* hostInstance, HWND* frame, HWND* tableWindow, int width = 900,
                               int height = 700) {
  *hostInstance = CreateModuleInstance("PLEXGRPH", nullptr);
  *frame = CreateHostFrame(*hostInstance, "Chart");
  if (*frame == 0) return false;
  MoveWindow(*frame, 0, 0, width, height, TRUE);
  ShowWindow(*frame, SW_SHOW);
  LIBMAIN(CreateModuleInstance("QMXSPS50", nullptr), 0, 0, "");
  HostParameterBlock block{};
  FillHostParameterBlock(&block, *hostInstance);
  if (BRAXELINITIALIZEDLL(&block) != 1) return false;
  *tableWindow = BRAXELLOADFILE(0, 0, 1);
  return *tableWindow != 0;
}

// Closes the table window, stops the module and closes the frame.
inline void StopHostWithTable(HWND tableWindow) {
  if (IsWindow(tableWindow)) DestroyWindow(tableWindow);
  BRAXELFREEDLL();
  DestroyHostFrame();
}
