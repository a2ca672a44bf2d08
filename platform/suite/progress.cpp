// The progress indicator of the suite's user-interface library (progress.h).
#include "platform/suite/progress.h"

#include <cstdio>
#include <map>

#include "platform/user/userint.h"
#include "platform/windows.h"

namespace {

constexpr int kTextId = 100;

struct Indicator {
  DWORD total = 0;
  DWORD position = 0;
  CATCHBUF* cancel = nullptr;
  bool cancelled = false;
  DWORD shownPercent = 0xFFFFFFFF;  // the percentage the text shows
  DWORD quietCalls = 0;             // calls since the user could last act
};
std::map<HWND, Indicator> indicators;  // by window; an entry lives from creation to WM_NCDESTROY

LRESULT ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && wParam == IDCANCEL) {
    auto found = indicators.find(window);
    if (found != indicators.end()) found->second.cancelled = true;
    return 0;
  }
  if (message == WM_NCDESTROY) indicators.erase(window);
  return DefWindowProc(window, message, wParam, lParam);
}

DWORD PercentOf(const Indicator& indicator) {
  return indicator.total == 0 ? 100
                              : static_cast<DWORD>(static_cast<std::uint64_t>(indicator.position) * 100 / indicator.total);
}

void ShowPercent(HWND window, Indicator& indicator) {
  const DWORD percent = PercentOf(indicator);
  indicator.shownPercent = percent;
  char text[16];
  std::snprintf(text, sizeof text, "%u%%", static_cast<unsigned>(percent));
  SetDlgItemText(window, kTextId, text);
}

}  // namespace

HWND CreateSuiteProgress(const SuiteProgressDescriptor* descriptor) {
  if (descriptor == nullptr) return 0;
  if (!RegisterControlClasses() || !RegisterGlobalClass("QmxProgress", ProgressProc, 0, COLOR_WINDOW)) return 0;
  const int width = 260, height = 110;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = CreateWindow("QmxProgress", descriptor->title != nullptr ? descriptor->title : "",
                             WS_POPUP | WS_CAPTION | WS_VISIBLE, x, y, width, height, descriptor->owner, 0, 0, nullptr);
  if (window == 0) return 0;
  Indicator& indicator = indicators[window];
  indicator.total = descriptor->total;
  indicator.cancel = descriptor->cancel;
  CreateWindow("Static", "0%", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 10, 230, 20, window, static_cast<HMENU>(kTextId),
               0, nullptr);
  CreateWindow("Button", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 90, 40, 80, 24, window,
               static_cast<HMENU>(IDCANCEL), 0, nullptr);
  return window;
}

void SetSuiteProgress(HWND progress, DWORD position) {
  auto found = indicators.find(progress);
  if (found == indicators.end()) return;
  Indicator& indicator = found->second;
  indicator.position = position < indicator.total ? position : indicator.total;
  // The text changes and the user acts when the percentage moves, and at least every 1024 calls:
  // a conversion sets the position per cell, and most of those move nothing that shows.
  if (PercentOf(indicator) == indicator.shownPercent && ++indicator.quietCalls < 1024) return;
  indicator.quietCalls = 0;
  ShowPercent(progress, indicator);
  // Let the user act: what is waiting (and one input that is there already) is dispatched.
  MSG message;
  while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  found = indicators.find(progress);
  if (found == indicators.end() || !found->second.cancelled) return;
  CATCHBUF* cancel = found->second.cancel;
  found->second.cancelled = false;
  if (cancel != nullptr && cancel->depth > 0) Throw(cancel, 1);
  DestroyWindow(progress);
}

void DestroySuiteProgress(HWND progress) {
  if (indicators.count(progress) != 0 && IsWindow(progress)) DestroyWindow(progress);
}

DWORD GetSuiteProgressPosition(HWND progress) {
  auto found = indicators.find(progress);
  return found == indicators.end() ? 0 : found->second.position;
}

void ResetSuiteProgressForTests() { indicators.clear(); }
