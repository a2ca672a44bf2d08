// Mouse and keyboard input: hit-testing, activation by the mouse, the cursor message, double
// clicks, the system keys and the device state of keys and buttons.
#include "platform/user/input.h"

#include <cstdlib>

#include "platform/kernel/clock.h"
#include "platform/user/cursor.h"
#include "platform/user/keys.h"
#include "platform/user/queue.h"
#include "platform/user/userint.h"

namespace {

// Turns raw mouse and key events into window messages. MouseInput and KeyInput first update the
// device table, then choose a target and post to it, so the MK_ bits and GetAsyncKeyState already
// reflect the event. Without a capture window, a mouse event passes through hit-testing,
// activation and WM_SETCURSOR as synchronous sends before the mouse message itself is posted. A
// handler may destroy a window during any of those sends, so handles are checked again between the
// steps. The device table, the double-click time and the pending first press share one record,
// which ResetInput replaces whole.
constexpr UINT kDefaultDoubleClickTime = 500;

// The first press of a possible double click.
struct FirstPress {
  bool valid = false;
  UINT message = 0;  // the client button-down message of the button
  HWND hwnd = 0;
  DWORD tick = 0;
  POINT point{0, 0};  // on the screen
};

struct InputState {
  BYTE device[256] = {};  // bit 7 down, bit 0 went down since GetAsyncKeyState last read it
  UINT doubleClickTime = kDefaultDoubleClickTime;
  FirstPress first;
};

InputState input;

bool IsDown(int key) { return (input.device[key & 0xFF] & 0x80) != 0; }

// A press sets both bits, a release clears only bit 7. A key tapped between two polls goes 0x00,
// 0x81, 0x01, so GetAsyncKeyState still reports the tap.
void SetDeviceKey(int key, bool down) {
  BYTE& state = input.device[key & 0xFF];
  state = down ? static_cast<BYTE>(state | 0x81) : static_cast<BYTE>(state & ~0x80);
}

// The button of a client button message (down, up or double click), or 0.
int ButtonOf(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: return VK_LBUTTON;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: return VK_RBUTTON;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return VK_MBUTTON;
    default: return 0;
  }
}

bool IsButtonDown(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

WPARAM MouseKeyBits() {
  WPARAM bits = 0;
  if (IsDown(VK_LBUTTON)) bits |= MK_LBUTTON;
  if (IsDown(VK_RBUTTON)) bits |= MK_RBUTTON;
  if (IsDown(VK_MBUTTON)) bits |= MK_MBUTTON;
  if (IsDown(VK_SHIFT)) bits |= MK_SHIFT;
  if (IsDown(VK_CONTROL)) bits |= MK_CONTROL;
  return bits;
}

// Keeps the low 16 bits of each coordinate, so -5 travels as 0xFFFB and a reader must sign-extend
// it.
LPARAM PointParam(POINT point) {
  return MAKELONG(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
}

// Climbs the parent links to the record without a parent; gives 0 when a record on the way is
// gone.
HWND TopLevelAncestor(HWND hwnd) {
  for (WindowRecord* window = FindWindowRecord(hwnd); window != nullptr; window = FindWindowRecord(window->parent)) {
    if (window->parent == 0) return window->handle;
  }
  return 0;
}

// A press that completes a double click with the first press: same button and window, in time
// and near enough. The first press is taken (a double click starts no new pair) or replaced.
bool IsSecondPress(UINT message, HWND hwnd, POINT point) {
  FirstPress& first = input.first;
  DWORD now = GetTickCount();
  // The unsigned tick difference survives the counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
  // Halving the metric centres the area on the first press, so a width of 4 allows 2 pixels to
  // either side.
  bool second = first.valid && first.message == message && first.hwnd == hwnd &&
                now - first.tick <= input.doubleClickTime &&
                std::abs(point.x - first.point.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                std::abs(point.y - first.point.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  if (second) {
    first.valid = false;
  } else {
    first = FirstPress{true, message, hwnd, now, point};
  }
  return second;
}

bool ClassTakesDoubleClicks(HWND hwnd) {
  WindowRecord* window = FindWindowRecord(hwnd);
  return window != nullptr && (window->windowClass->info.style & CS_DBLCLKS) != 0;
}

// The client message of `message` (a down becomes a double click when it is the second press).
UINT ClientMessage(UINT message, HWND hwnd, POINT point) {
  // IsButtonDown has to come first, because IsSecondPress records what it is given: a move or a
  // release reaching it would replace the pending first press.
  if (IsButtonDown(message) && IsSecondPress(message, hwnd, point) && ClassTakesDoubleClicks(hwnd))
    return message + (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN);
  return message;
}

UINT NonClientMessage(UINT message, HWND hwnd, POINT point) {
  // The non-client messages run parallel to the client ones: WM_LBUTTONDOWN 0x201 - 0x200 + 0xA0
  // gives 0xA1, and a second press adds 2 for 0xA3. The class style is not consulted here.
  UINT nc = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
  if (IsButtonDown(message) && IsSecondPress(message, hwnd, point)) nc += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
  return nc;
}

void PostClientMessage(HWND hwnd, UINT message, POINT point) {
  // Only the posted parameter uses client coordinates; double clicks are paired on the screen
  // point.
  POINT client = point;
  ScreenToClient(hwnd, &client);
  PostMessage(hwnd, ClientMessage(message, hwnd, point), MouseKeyBits(), PointParam(client));
}

}  // namespace

void MouseInput(UINT message, int x, int y) {
  if (message != WM_MOUSEMOVE && ButtonOf(message) == 0) return;
  // ButtonOf accepts double-click messages too, so they need this separate rejection.
  if (message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK) return;
  POINT point{ClampShort(x), ClampShort(y)};
  SetCursorPos(point.x, point.y);
  // Done before a target is sought, so handlers called below see the new button state and an event
  // over no window is still recorded.
  if (message != WM_MOUSEMOVE) SetDeviceKey(ButtonOf(message), IsButtonDown(message));
  HWND capture = GetCapture();
  if (capture != 0) {
    PostClientMessage(capture, message, point);
    return;
  }
  HWND hwnd = WindowFromPoint(point);
  int hit = HTERROR;
  for (;;) {
    if (hwnd == 0) return;  // the desktop
    WindowRecord* under = FindWindowRecord(hwnd);
    if (under != nullptr && (under->style & WS_DISABLED)) {
      if (under->parent == 0) {
        hit = HTERROR;
        break;
      }
      hwnd = under->parent;  // a disabled child leaves the mouse to its parent
      continue;
    }
    // Cutting the answer to a signed word makes 0xFFFF equal HTTRANSPARENT (-1) and 0xFFFE equal
    // HTERROR (-2).
    hit = static_cast<std::int16_t>(SendMessage(hwnd, WM_NCHITTEST, 0, PointParam(point)));
    WindowRecord* window = FindWindowRecord(hwnd);
    // The window may have been destroyed while it answered the hit test.
    if (window == nullptr) return;
    if (hit != HTTRANSPARENT) break;
    hwnd = WindowBelowAt(hwnd, point);
  }
  LPARAM hitAndMessage = MAKELONG(static_cast<WORD>(hit), static_cast<WORD>(message));
  bool eaten = false;
  if (IsButtonDown(message) && hit != HTERROR) {
    HWND top = TopLevelAncestor(hwnd);
    if (top != 0 && top != GetActiveWindow()) {
      LRESULT answer = SendMessage(hwnd, WM_MOUSEACTIVATE, top, hitAndMessage);
      if (answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT && IsWindow(top)) SetActiveWindow(top);
      eaten = answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
      if (!IsWindow(hwnd)) return;
    }
  }
  // Sent before the test for an eaten press, so the cursor is updated even when no mouse message
  // follows.
  SendMessage(hwnd, WM_SETCURSOR, hwnd, hitAndMessage);
  if (hit == HTERROR || hit == HTNOWHERE || eaten || !IsWindow(hwnd)) return;
  if (hit == HTCLIENT) {
    PostClientMessage(hwnd, message, point);
  } else {
    PostMessage(hwnd, NonClientMessage(message, hwnd, point), static_cast<WPARAM>(hit), PointParam(point));
  }
}

void KeyInput(int virtualKey, bool down, int character) {
  int key = virtualKey & 0xFF;
  // Must be read before SetDeviceKey overwrites it; it becomes the repeat bit.
  bool wasDown = IsDown(key);
  SetDeviceKey(key, down);
  // When Alt itself is released its device bit is already clear, yet the release still counts as
  // an Alt key: it goes out as WM_SYSKEYUP with bits 0xE0000001.
  bool alt = IsDown(VK_MENU) || (!down && key == VK_MENU);
  bool control = IsDown(VK_CONTROL);
  // Ctrl together with Alt gives the ordinary key messages, though bit 29 is still set.
  bool system = !control && (alt || key == VK_F10);
  UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  DWORD bits = 1;
  if (alt) bits |= 1u << 29;
  if (wasDown) bits |= 1u << 30;
  if (!down) bits |= 1u << 31;
  HWND target = GetFocus() != 0 ? GetFocus() : GetActiveWindow();
  if (target == 0) return;
  if (down && character >= 0) {
    PostKeyWithCharacter(target, message, static_cast<WPARAM>(key), static_cast<LPARAM>(bits), character & 0xFF);
  } else {
    PostMessage(target, message, static_cast<WPARAM>(key), static_cast<LPARAM>(bits));
  }
}

void SyncKeyState(int virtualKey, bool down, bool toggled) {
  int key = virtualKey & 0xFF;
  // Skipped when nothing changes, since setting a held key again would raise bit 0 as if it had
  // been pressed anew.
  if (down != IsDown(key)) SetDeviceKey(key, down);
  SetProgramKeyState(key, down, toggled);
}

std::int16_t GetAsyncKeyState(int virtualKey) {
  BYTE& state = input.device[virtualKey & 0xFF];
  // Bit 7 moves to bit 15 and bit 0 is then cleared by the read: a held key with 0x81 gives 0x8001
  // first and 0x8000 next time.
  auto result = static_cast<std::int16_t>(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
  state = static_cast<BYTE>(state & ~0x01);
  return result;
}

UINT GetDoubleClickTime() { return input.doubleClickTime; }

void SetDoubleClickTime(UINT milliseconds) {
  input.doubleClickTime = milliseconds != 0 ? milliseconds : kDefaultDoubleClickTime;
}

void ResetInput() { input = InputState{}; }
