// The logging window class of the USER tests.
#include "platform/tests/user_logwindow_test.h"

#include <algorithm>

namespace {

// Each message is logged before the default handling runs, so messages that DefWindowProc sends in
// turn appear after the one that caused them.
LRESULT LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog().push_back(LoggedMessage{hwnd, message, wParam, lParam});
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

std::vector<LoggedMessage>& MessageLog() {
  static std::vector<LoggedMessage> log;
  return log;
}

// A zero hwnd matches every window. The result keeps log order and repeats, whatever the order of
// kinds: a log of B, A, B asked for {A, B} gives B, A, B.
std::vector<UINT> LoggedKinds(HWND hwnd, std::vector<UINT> kinds) {
  std::vector<UINT> result;
  for (const LoggedMessage& entry : MessageLog()) {
    if ((hwnd == 0 || entry.hwnd == hwnd) && std::find(kinds.begin(), kinds.end(), entry.message) != kinds.end())
      result.push_back(entry.message);
  }
  return result;
}

void SetUpLoggingClass() {
  ResetUserForTests();
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = LoggingProc;
  windowClass.cbWndExtra = 8 + static_cast<int>(sizeof(void*));
  windowClass.hInstance = 1;
  windowClass.hCursor = LoadCursor(0, IDC_ARROW);
  // System colours are passed as their index plus one, because a zero brush means no background.
  windowClass.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = "LogWindow";
  RegisterClass(&windowClass);
  // Cleared last, so that nothing logged during the reset or registration reaches the test.
  MessageLog().clear();
}

ATOM RegisterTestClass(const char* name, WNDPROC procedure, UINT style) {
  WNDCLASS info{};
  info.style = style;
  info.lpfnWndProc = procedure;
  info.hInstance = 1;
  info.lpszClassName = name;
  return RegisterClass(&info);
}

HWND MakeTopWindow(const char* title, DWORD style) {
  return CreateWindow("LogWindow", title, style, 10, 20, 300, 200, 0, 0, 1, nullptr);
}

HWND MakeChildWindow(HWND parent, int id, DWORD style) {
  // For a child window the menu parameter carries the control id.
  return CreateWindow("LogWindow", "child", style, 5, 6, 100, 50, parent, static_cast<HMENU>(id), 1, nullptr);
}
