// Scroll bars (controls.h): the range, position and arrow state of every bar (a "ScrollBar"
// control's own, a window's WS_HSCROLL and WS_VSCROLL bars), and the bar control's window
// procedure with its mouse tracking (arrows and pages repeating on timers, the thumb dragged).
#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/gdi/gdi.h"
#include "platform/user/controls.h"
#include "platform/user/controlsInt.h"
#include "platform/user/keys.h"
#include "platform/user/queue.h"
#include "platform/user/userint.h"
#include "platform/user/window.h"

namespace {

constexpr UINT kRepeatTimer = 0x7F01;
constexpr UINT kFirstRepeatDelay = 400;  // ms until a held arrow or page repeats
constexpr UINT kRepeatInterval = 100;    // ms between repeats

struct BarState {
  int minimum = 0;
  int maximum = 100;
  int position = 0;
  UINT disabledArrows = ESB_ENABLE_BOTH;
};

enum class Part { None, ArrowUp, PageUp, Thumb, PageDown, ArrowDown };

// The mouse on a bar control.
struct Tracking {
  Part part = Part::None;
  int grab = 0;           // the thumb: the pointer's offset from the thumb's start
  int trackPosition = 0;  // the thumb: the position it was dragged to
  int lastCoordinate = 0; // along the bar, where the pointer was last
};

struct ScrollBarState {
  std::map<std::pair<HWND, int>, BarState> bars;
  std::unordered_map<HWND, Tracking> tracking;
};

ScrollBarState scroll;

bool IsBarControl(HWND hwnd) { return IsWindow(hwnd) && IsClass(hwnd, "ScrollBar"); }

// The state of a bar, or null when `bar` does not fit the window.
BarState* FindBar(HWND hwnd, int bar) {
  if (!IsWindow(hwnd)) return nullptr;
  if (bar == SB_CTL) {
    if (!IsBarControl(hwnd)) return nullptr;
  } else if (bar != SB_HORZ && bar != SB_VERT) {
    return nullptr;
  }
  auto [at, made] = scroll.bars.try_emplace({hwnd, bar});
  if (made && bar == SB_CTL) at->second.maximum = 0;  // a control's range starts empty
  return &at->second;
}

bool IsVertical(HWND control) { return (static_cast<DWORD>(GetWindowLong(control, GWL_STYLE)) & SBS_VERT) != 0; }

// The geometry of a bar control along its length: the arrows' size, the thumb's size and start.
struct Geometry {
  int length;
  int arrow;
  int thumb;       // 0: no room for a thumb
  int thumbStart;
};

Geometry Measure(HWND control, const BarState& state, const Tracking* tracking) {
  RECT client;
  GetClientRect(control, &client);
  const bool vertical = IsVertical(control);
  Geometry geometry{};
  geometry.length = vertical ? client.bottom : client.right;
  const int breadth = vertical ? client.right : client.bottom;
  geometry.arrow = std::max(0, std::min(breadth, geometry.length / 2));
  const int track = geometry.length - 2 * geometry.arrow;
  geometry.thumb = track > geometry.arrow && state.maximum > state.minimum ? geometry.arrow : 0;
  int position = tracking != nullptr && tracking->part == Part::Thumb ? tracking->trackPosition : state.position;
  int span = state.maximum - state.minimum;
  geometry.thumbStart = geometry.arrow;
  if (geometry.thumb > 0 && span > 0)
    geometry.thumbStart += static_cast<int>(static_cast<long long>(position - state.minimum) * (track - geometry.thumb) / span);
  return geometry;
}

Part PartAt(const Geometry& geometry, int coordinate) {
  if (coordinate < geometry.arrow) return Part::ArrowUp;
  if (coordinate >= geometry.length - geometry.arrow) return Part::ArrowDown;
  if (geometry.thumb == 0) return coordinate < geometry.length / 2 ? Part::PageUp : Part::PageDown;
  if (coordinate < geometry.thumbStart) return Part::PageUp;
  if (coordinate < geometry.thumbStart + geometry.thumb) return Part::Thumb;
  return Part::PageDown;
}

// The position that puts the thumb's start at `start` along the bar.
int PositionAt(const Geometry& geometry, const BarState& state, int start) {
  const int room = geometry.length - 2 * geometry.arrow - geometry.thumb;
  if (room <= 0) return state.minimum;
  const int span = state.maximum - state.minimum;
  const long long offset = std::clamp(start - geometry.arrow, 0, room);
  return state.minimum + static_cast<int>((offset * span + room / 2) / room);
}

// Sends a scroll code: a control's to its parent, a window bar's to the window.
void SendScroll(HWND hwnd, int bar, WORD code, int position) {
  bool vertical = bar == SB_CTL ? IsVertical(hwnd) : bar == SB_VERT;
  UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
  if (bar == SB_CTL) {
    HWND parent = GetParent(hwnd);
    if (parent != 0) SendMessage(parent, message, code, MAKELONG(static_cast<WORD>(position), hwnd));
  } else {
    SendMessage(hwnd, message, code, MAKELONG(static_cast<WORD>(position), 0));
  }
}

WORD CodeOf(Part part) {
  switch (part) {
    case Part::ArrowUp: return SB_LINEUP;
    case Part::ArrowDown: return SB_LINEDOWN;
    case Part::PageUp: return SB_PAGEUP;
    case Part::PageDown: return SB_PAGEDOWN;
    default: return SB_ENDSCROLL;
  }
}

bool ArrowDisabled(const BarState& state, Part part) {
  if (part == Part::ArrowUp || part == Part::PageUp) return (state.disabledArrows & ESB_DISABLE_LTUP) != 0;
  if (part == Part::ArrowDown || part == Part::PageDown) return (state.disabledArrows & ESB_DISABLE_RTDN) != 0;
  return state.disabledArrows == ESB_DISABLE_BOTH;
}

int Along(HWND control, LPARAM lParam) {
  return IsVertical(control) ? static_cast<std::int16_t>(HIWORD(lParam)) : static_cast<std::int16_t>(LOWORD(lParam));
}

void ButtonDown(HWND hwnd, LPARAM lParam) {
  BarState* state = FindBar(hwnd, SB_CTL);
  if (state == nullptr || !IsWindowEnabled(hwnd)) return;
  if ((static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_TABSTOP) != 0 && GetFocus() != hwnd) SetFocus(hwnd);
  if (!IsWindow(hwnd)) return;
  state = FindBar(hwnd, SB_CTL);
  const int coordinate = Along(hwnd, lParam);
  Geometry geometry = Measure(hwnd, *state, nullptr);
  Part part = PartAt(geometry, coordinate);
  if (ArrowDisabled(*state, part)) return;
  Tracking& tracking = scroll.tracking[hwnd];
  tracking.part = part;
  tracking.lastCoordinate = coordinate;
  SetCapture(hwnd);
  if (part == Part::Thumb) {
    tracking.grab = coordinate - geometry.thumbStart;
    tracking.trackPosition = state->position;
    return;
  }
  SetTimer(hwnd, kRepeatTimer, kFirstRepeatDelay, nullptr);
  SendScroll(hwnd, SB_CTL, CodeOf(part), 0);
}

void MouseMove(HWND hwnd, LPARAM lParam) {
  auto found = scroll.tracking.find(hwnd);
  if (found == scroll.tracking.end() || found->second.part == Part::None) return;
  Tracking& tracking = found->second;
  tracking.lastCoordinate = Along(hwnd, lParam);
  if (tracking.part != Part::Thumb) return;
  BarState* state = FindBar(hwnd, SB_CTL);
  if (state == nullptr) return;
  Geometry geometry = Measure(hwnd, *state, nullptr);
  int position = PositionAt(geometry, *state, tracking.lastCoordinate - tracking.grab);
  if (position == tracking.trackPosition) return;
  tracking.trackPosition = position;
  RedrawControl(hwnd);
  SendScroll(hwnd, SB_CTL, SB_THUMBTRACK, position);
}

// A held arrow or page repeats while the pointer stays over the part it went down on.
void Repeat(HWND hwnd) {
  auto found = scroll.tracking.find(hwnd);
  BarState* state = FindBar(hwnd, SB_CTL);
  if (found == scroll.tracking.end() || state == nullptr || found->second.part == Part::None ||
      found->second.part == Part::Thumb) {
    KillTimer(hwnd, kRepeatTimer);
    return;
  }
  SetTimer(hwnd, kRepeatTimer, kRepeatInterval, nullptr);
  const Part part = found->second.part;
  if (PartAt(Measure(hwnd, *state, nullptr), found->second.lastCoordinate) != part) return;
  SendScroll(hwnd, SB_CTL, CodeOf(part), 0);
}

void ButtonUp(HWND hwnd) {
  auto found = scroll.tracking.find(hwnd);
  if (found == scroll.tracking.end() || found->second.part == Part::None) return;
  const Tracking tracking = found->second;
  found->second = Tracking{};
  KillTimer(hwnd, kRepeatTimer);
  if (GetCapture() == hwnd) ReleaseCapture();
  RedrawControl(hwnd);
  if (tracking.part == Part::Thumb) SendScroll(hwnd, SB_CTL, SB_THUMBPOSITION, tracking.trackPosition);
  if (IsWindow(hwnd)) SendScroll(hwnd, SB_CTL, SB_ENDSCROLL, 0);
}

void FillBox(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  RECT box{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), static_cast<std::int16_t>(right),
           static_cast<std::int16_t>(bottom)};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &box, brush);
  DeleteObject(brush);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  BarState* state = FindBar(hwnd, SB_CTL);
  if (state != nullptr) {
    auto found = scroll.tracking.find(hwnd);
    Geometry geometry = Measure(hwnd, *state, found != scroll.tracking.end() ? &found->second : nullptr);
    RECT client;
    GetClientRect(hwnd, &client);
    const bool vertical = IsVertical(hwnd);
    const int breadth = vertical ? client.right : client.bottom;
    auto box = [&](int from, int to, COLORREF colour) {
      if (vertical) FillBox(dc, 0, from, breadth, to, colour);
      else FillBox(dc, from, 0, to, breadth, colour);
    };
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    box(0, geometry.length, GetSysColor(COLOR_SCROLLBAR));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    box(0, geometry.arrow, face);
    box(geometry.length - geometry.arrow, geometry.length, face);
    // The arrows' marks: a small bar across each, greyed when disabled.
    const COLORREF up = enabled && !ArrowDisabled(*state, Part::ArrowUp) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
    const COLORREF down = enabled && !ArrowDisabled(*state, Part::ArrowDown) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
    const int mark = geometry.arrow / 2;
    box(mark - 1, mark + 1, up);
    box(geometry.length - mark - 1, geometry.length - mark + 1, down);
    if (enabled && geometry.thumb > 0) box(geometry.thumbStart, geometry.thumbStart + geometry.thumb, face);
  }
  EndPaint(hwnd, &paint);
}

void Redraw(HWND hwnd, int bar, BOOL redraw) {
  if (redraw && bar == SB_CTL) RedrawControl(hwnd);
}

// Shows or hides a window's bar by its style; WM_SIZE when the client area changed.
void ShowWindowBar(HWND hwnd, DWORD styleBit, bool show) {
  WindowRecord* window = FindWindowRecord(hwnd);
  if (window == nullptr || ((window->style & styleBit) != 0) == show) return;
  int width = 0;
  int height = 0;
  GetClientSize(*window, &width, &height);
  window->style = show ? (window->style | styleBit) : (window->style & ~styleBit);
  InvalidateRect(hwnd, nullptr, TRUE);
  SendSizeIfChanged(hwnd, width, height);
}

}  // namespace

LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT common = 0;
  if (HandleCommonControlMessage(hwnd, message, wParam, lParam, &common)) return common;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: ButtonDown(hwnd, lParam); return 0;
    case WM_MOUSEMOVE: MouseMove(hwnd, lParam); return 0;
    case WM_LBUTTONUP: ButtonUp(hwnd); return 0;
    case WM_TIMER:
      if (wParam == kRepeatTimer) Repeat(hwnd);
      return 0;
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ButtonUp(hwnd);
      return 0;
    case WM_KEYDOWN: {
      WORD code = SB_ENDSCROLL;
      switch (wParam) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return 0;
      }
      if (IsWindowEnabled(hwnd)) SendScroll(hwnd, SB_CTL, code, 0);
      return 0;
    }
    case WM_KEYUP:
      if (wParam == VK_UP || wParam == VK_LEFT || wParam == VK_DOWN || wParam == VK_RIGHT || wParam == VK_PRIOR ||
          wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END)
        SendScroll(hwnd, SB_CTL, SB_ENDSCROLL, 0);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_PAINT: Paint(hwnd); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

int SetScrollPos(HWND hwnd, int bar, int position, BOOL redraw) {
  BarState* state = FindBar(hwnd, bar);
  if (state == nullptr) return 0;
  int previous = state->position;
  state->position = std::clamp(position, state->minimum, state->maximum);
  if (state->position != previous) Redraw(hwnd, bar, redraw);
  return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
  BarState* state = FindBar(hwnd, bar);
  return state != nullptr ? state->position : 0;
}

void SetScrollRange(HWND hwnd, int bar, int minimum, int maximum, BOOL redraw) {
  BarState* state = FindBar(hwnd, bar);
  if (state == nullptr) return;
  state->minimum = minimum;
  state->maximum = std::max(minimum, maximum);
  state->position = std::clamp(state->position, state->minimum, state->maximum);
  if (bar != SB_CTL) ShowWindowBar(hwnd, bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL, state->maximum > state->minimum);
  Redraw(hwnd, bar, redraw);
}

void GetScrollRange(HWND hwnd, int bar, int* minimum, int* maximum) {
  BarState* state = FindBar(hwnd, bar);
  if (minimum != nullptr) *minimum = state != nullptr ? state->minimum : 0;
  if (maximum != nullptr) *maximum = state != nullptr ? state->maximum : 0;
}

void ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return;
  if (bar == SB_CTL) {
    if (IsBarControl(hwnd)) ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return;
  }
  if (bar == SB_HORZ || bar == SB_BOTH) ShowWindowBar(hwnd, WS_HSCROLL, show != FALSE);
  if (bar == SB_VERT || bar == SB_BOTH) ShowWindowBar(hwnd, WS_VSCROLL, show != FALSE);
}

BOOL EnableScrollBar(HWND hwnd, int bar, UINT arrows) {
  bool changed = false;
  for (int each : {SB_HORZ, SB_VERT, SB_CTL}) {
    if (each != bar && !(bar == SB_BOTH && each != SB_CTL)) continue;
    BarState* state = FindBar(hwnd, each);
    if (state == nullptr || state->disabledArrows == (arrows & ESB_DISABLE_BOTH)) continue;
    state->disabledArrows = arrows & ESB_DISABLE_BOTH;
    changed = true;
    Redraw(hwnd, each, TRUE);
  }
  return changed ? TRUE : FALSE;
}

void ForgetScrollBars(HWND hwnd) {
  for (int bar : {SB_HORZ, SB_VERT, SB_CTL}) scroll.bars.erase({hwnd, bar});
  scroll.tracking.erase(hwnd);
}

void ResetScrollBars() { scroll = ScrollBarState{}; }
