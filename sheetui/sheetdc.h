// The sheet window's DC under the sheet mapping, for the length of a scope.
#pragma once

#include "core/mapping.h"
#include "platform/windows.h"

struct SheetDc {
  HWND window;
  HDC dc;
  explicit SheetDc(HWND w) : window(w), dc(GetDC(w)) { SetSheetMapping(dc); }
  ~SheetDc() { ReleaseDC(window, dc); }
  SheetDc(const SheetDc&) = delete;
  SheetDc& operator=(const SheetDc&) = delete;
};
