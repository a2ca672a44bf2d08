// Test helpers for the standard controls: a shown parent window (the logging class) that the
// controls notify, the message pump that lets the scripted user act, keys held through the script,
// and the notifications the parent received.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tests/user_logwindow_test.h"
#include "platform/windows.h"

// Runs the queue until the script is done and nothing is left to dispatch.
// Timers that are due come too; the wait for the next action moves the virtual clock.
inline void PumpScript() {
  MSG msg{};
  for (;;) {
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    if (CountScriptedActions() == 0) return;
    WaitForEvent(NextTimerDue(0, 0, 0));
  }
}

// Keys typed with modifiers held: each key name and character of `keys` gets `prefix` ("SHIFT+",
// "CTRL+", "ALT+" or several), in the scripted user's "{SHIFT+LEFT}" form.
inline void ScriptTypeWith(const char* prefix, const char* keys) {
  std::string held;
  for (const char* p = keys; *p != '\0'; ++p) {
    if (*p == '{') {
      const char* end = p;
      while (*end != '}' && *end != '\0') ++end;
      held += "{" + std::string(prefix) + std::string(p + 1, end) + "}";
      p = *end == '\0' ? end - 1 : end;
    } else {
      held += "{" + std::string(prefix) + std::string(1, *p) + "}";
    }
  }
  ScriptTypeKeys(held.c_str());
}

// The notification codes (WM_COMMAND) that `parent` received from the control `id`, oldest first.
inline std::vector<WORD> Notifications(HWND parent, int id) {
  std::vector<WORD> codes;
  for (const LoggedMessage& entry : MessageLog()) {
    if (entry.hwnd == parent && entry.message == WM_COMMAND && entry.wParam == id) codes.push_back(HIWORD(entry.lParam));
  }
  return codes;
}

inline int CountOf(const std::vector<WORD>& codes, WORD code) {
  int count = 0;
  for (WORD each : codes) count += each == code ? 1 : 0;
  return count;
}

// The screen point at the client point of the window.
inline POINT ScreenPoint(HWND hwnd, int x, int y) {
  POINT point{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
  ClientToScreen(hwnd, &point);
  return point;
}

inline std::string WindowTextOf(HWND hwnd) {
  char text[512];
  GetWindowText(hwnd, text, sizeof text);
  return text;
}

// A fixture with a shown, active parent window at the top left of the screen, with fixed-metric
// fonts and the virtual clock, whose WM_COMMAND the tests read.
class ControlTest : public LoggingWindowTest {
 protected:
  void SetUp() override {
    LoggingWindowTest::SetUp();
    SetVirtualClock(SystemDateTime{2024, 1, 2, 0, 10, 0, 0}, 5000);
    SetFixedMetricFontsForTests(true);
    RegisterControlClasses();
    parent = MakeTopWindow("Controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    MoveWindow(parent, 0, 0, 400, 300, TRUE);
    SetActiveWindow(parent);
  }
  void TearDown() override {
    LoggingWindowTest::TearDown();
    SetFixedMetricFontsForTests(false);
    UseRealClock();
  }
  HWND Make(const char* className, const char* text, DWORD style, int id, int x, int y, int width, int height) {
    return CreateWindow(className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent, static_cast<HMENU>(id), 1,
                        nullptr);
  }
  HWND parent = 0;
};
