// Push buttons and static texts.
#include "platform/user/controls.h"

#include "platform/user/keys.h"
#include "platform/user/queue.h"
#include "platform/user/window.h"

namespace {

constexpr int kPressedWord = 0;  // window word: 1 while the mouse button went down on the button

void Click(HWND button) {
  HWND parent = GetParent(button);
  if (parent != 0) SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(button)), MAKELONG(button, BN_CLICKED));
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      SetWindowWord(hwnd, kPressedWord, 1);
      SetCapture(hwnd);
      return 0;
    case WM_LBUTTONUP: {
      if (GetWindowWord(hwnd, kPressedWord) == 0) return 0;
      SetWindowWord(hwnd, kPressedWord, 0);
      if (GetCapture() == hwnd) ReleaseCapture();
      RECT client;
      GetClientRect(hwnd, &client);
      auto x = static_cast<std::int16_t>(LOWORD(lParam));
      auto y = static_cast<std::int16_t>(HIWORD(lParam));
      if (x >= client.left && x < client.right && y >= client.top && y < client.bottom) Click(hwnd);
      return 0;
    }
    case WM_KEYUP:
      if (wParam == VK_SPACE) Click(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

bool IsRegistered(const char* name) {
  WNDCLASS info{};
  return GetClassInfo(0, name, &info) != FALSE;
}

}  // namespace

BOOL RegisterControlClasses() {
  if (!IsRegistered("Button")) {
    WNDCLASS button{};
    button.style = CS_GLOBALCLASS;
    button.lpfnWndProc = ButtonProc;
    button.cbWndExtra = 2;
    button.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
    button.lpszClassName = "Button";
    if (RegisterClass(&button) == 0) return FALSE;
  }
  if (!IsRegistered("Static")) {
    WNDCLASS text{};
    text.style = CS_GLOBALCLASS;
    text.lpfnWndProc = DefWindowProc;
    text.lpszClassName = "Static";
    if (RegisterClass(&text) == 0) return FALSE;
  }
  return TRUE;
}
