// Buttons (push, check, radio, group, owner-drawn) and static texts, and the class registration
// of every standard control.
#include "platform/user/controls.h"

#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/gdi/font.h"
#include "platform/user/controlsInt.h"
#include "platform/user/keys.h"
#include "platform/user/queue.h"
#include "platform/user/userint.h"
#include "platform/user/window.h"

namespace {

constexpr int kPressedWord = 0;  // window word: 1 while the mouse button went down on the button
constexpr int kCheckWord = 2;    // window word: the check state

DWORD ButtonKind(HWND button) { return static_cast<DWORD>(GetWindowLong(button, GWL_STYLE)) & 0x0F; }

bool IsRadio(HWND hwnd) {
  char name[16];
  GetClassName(hwnd, name, sizeof name);
  if (std::strcmp(name, "Button") != 0) return false;
  DWORD kind = ButtonKind(hwnd);
  return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

bool StartsGroup(HWND hwnd) { return (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_GROUP) != 0; }

// Checks the radio button and unchecks the automatic radio buttons of its group.
void CheckInGroup(HWND button) {
  HWND first = button;
  while (!StartsGroup(first)) {
    HWND previous = GetWindow(first, GW_HWNDPREV);
    if (previous == 0) break;
    first = previous;
  }
  for (HWND each = first; each != 0; each = GetWindow(each, GW_HWNDNEXT)) {
    if (each != first && StartsGroup(each)) break;
    if (each != button && IsRadio(each) && ButtonKind(each) == BS_AUTORADIOBUTTON) SetWindowWord(each, kCheckWord, 0);
  }
  SetWindowWord(button, kCheckWord, 1);
}

void Click(HWND button) {
  switch (ButtonKind(button)) {
    case BS_AUTOCHECKBOX: SetWindowWord(button, kCheckWord, GetWindowWord(button, kCheckWord) != 0 ? 0 : 1); break;
    case BS_AUTO3STATE: SetWindowWord(button, kCheckWord, static_cast<WORD>((GetWindowWord(button, kCheckWord) + 1) % 3)); break;
    case BS_AUTORADIOBUTTON: CheckInGroup(button); break;
    case BS_GROUPBOX: return;
    default: break;
  }
  InvalidateRect(button, nullptr, TRUE);
  NotifyParent(button, BN_CLICKED);
}

void PaintButton(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client;
  GetClientRect(hwnd, &client);
  if (ButtonKind(hwnd) == BS_OWNERDRAW) {
    UINT state = (GetFocus() == hwnd ? ODS_FOCUS : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    SendDrawItem(hwnd, dc, ODT_BUTTON, 0, ODA_DRAWENTIRE, state, client, 0);
  } else {
    char text[256];
    int length = GetWindowText(hwnd, text, sizeof text);
    DrawControlText(dc, 4, 2, text, length);
  }
  EndPaint(hwnd, &paint);
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      if (ButtonKind(hwnd) == BS_GROUPBOX) return 0;
      SetWindowWord(hwnd, kPressedWord, 1);
      SetFocus(hwnd);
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
    case BM_GETCHECK: return GetWindowWord(hwnd, kCheckWord);
    case BM_SETCHECK:
      SetWindowWord(hwnd, kCheckWord, wParam > 2 ? 1 : wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_GETSTATE: return GetWindowWord(hwnd, kCheckWord) | (GetWindowWord(hwnd, kPressedWord) != 0 ? 4 : 0) | (GetFocus() == hwnd ? 8 : 0);
    case BM_SETSTYLE: {
      DWORD style = (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & ~0x0Fu) | (wParam & 0x0F);
      SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(style));
      if (LOWORD(static_cast<DWORD>(lParam)) != 0) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_PAINT: PaintButton(hwnd); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT client;
  GetClientRect(hwnd, &client);
  if ((static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 0x1F) == SS_OWNERDRAW) {
    SendDrawItem(hwnd, dc, ODT_STATIC, 0, ODA_DRAWENTIRE, IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED, client, 0);
  } else {
    char text[256];
    int length = GetWindowText(hwnd, text, sizeof text);
    DrawControlText(dc, 0, 0, text, length);
  }
  EndPaint(hwnd, &paint);
  return 0;
}

}  // namespace

bool RegisterGlobalClass(const char* name, WNDPROC procedure, int extraBytes, int background) {
  WNDCLASS info{};
  if (GetClassInfo(0, name, &info) != FALSE) return true;
  info.style = CS_GLOBALCLASS;
  info.lpfnWndProc = procedure;
  info.cbWndExtra = extraBytes;
  info.hbrBackground = static_cast<HBRUSH>(background + 1);
  info.lpszClassName = name;
  return RegisterClass(&info) != 0;
}

void NotifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent != 0) SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(control)), MAKELONG(control, code));
}

void SendDrawItem(HWND control, HDC dc, UINT type, UINT item, UINT action, UINT state, const RECT& rect, DWORD data) {
  HWND parent = GetParent(control);
  if (parent == 0) return;
  DRAWITEMSTRUCT draw{};
  draw.CtlType = type;
  draw.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
  draw.itemID = item;
  draw.itemAction = action;
  draw.itemState = state;
  draw.hwndItem = control;
  draw.hDC = dc;
  draw.rcItem = rect;
  draw.itemData = data;
  SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(draw.CtlID), reinterpret_cast<LPARAM>(&draw));
}

void DrawControlText(HDC dc, int x, int y, const char* text, int length) {
  if (dc == 0 || length <= 0) return;
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, x, y, text, length);
}

BOOL RegisterControlClasses() {
  bool ok = RegisterGlobalClass("Button", ButtonProc, 4, COLOR_BTNFACE) && RegisterGlobalClass("Static", StaticProc, 0, -1) &&
            RegisterGlobalClass("Edit", EditProc, kEditExtraBytes, COLOR_WINDOW) &&
            RegisterGlobalClass("ListBox", ListBoxProc, 0, COLOR_WINDOW);
  return ok ? TRUE : FALSE;
}
