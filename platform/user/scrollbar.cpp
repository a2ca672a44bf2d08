// Scroll bars (controls.h): the range, position and arrow state of every bar (a "ScrollBar"
// control's own, a window's WS_HSCROLL and WS_VSCROLL bars), and the bar control's window
// procedure with its mouse tracking (arrows and pages repeating on timers, the thumb dragged).
#include <algorithm>
#include <map>
#include <utility>

#include "platform/gdi/gdi.h"
#include "platform/kernel/catch.h"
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

enum class BarZone { None, ArrowUp, PageUp, Thumb, PageDown, ArrowDown };

// The mouse on a bar control.
struct Tracking {
  BarZone part = BarZone::None;
  int grab = 0;           // the thumb: the pointer's offset from the thumb's start
  int trackPosition = 0;  // the thumb: the position it was dragged to
  int lastCoordinate = 0; // along the bar, where the pointer was last
};

struct ScrollBarState {
  std::map<std::pair<HWND, int>, BarState> bars;
  std::map<std::pair<HWND, int>, Tracking> tracking;  // SB_CTL, or a window's SB_HORZ / SB_VERT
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

// Where a bar lies on the screen: a control's client area, or the strip beside (SB_VERT) or below
// (SB_HORZ) a window's client area.
struct Place {
  HWND hwnd;
  int bar;
  bool vertical;
  POINT origin;  // the screen point of the bar's top left corner
  int length;    // along the bar
  int breadth;
};

Place PlaceOf(HWND hwnd, int bar) {
  Place place{hwnd, bar, bar == SB_CTL ? IsVertical(hwnd) : bar == SB_VERT, POINT{0, 0}, 0, 0};
  RECT client;
  GetClientRect(hwnd, &client);
  ClientToScreen(hwnd, &place.origin);
  if (bar == SB_CTL) {
    place.length = place.vertical ? client.bottom : client.right;
    place.breadth = place.vertical ? client.right : client.bottom;
  } else if (place.vertical) {
    place.origin.x = ClampShort(place.origin.x + client.right);
    place.length = client.bottom;
    place.breadth = GetSystemMetrics(SM_CXVSCROLL);
  } else {
    place.origin.y = ClampShort(place.origin.y + client.bottom);
    place.length = client.right;
    place.breadth = GetSystemMetrics(SM_CYHSCROLL);
  }
  return place;
}

// The screen point's distance along the bar from its start.
int Along(const Place& place, POINT screen) { return place.vertical ? screen.y - place.origin.y : screen.x - place.origin.x; }

POINT ScreenOf(HWND hwnd, LPARAM lParam) {
  POINT point{static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))};
  ClientToScreen(hwnd, &point);
  return point;
}

// The geometry of a bar along its length: the arrows' size, the thumb's size and start.
struct Geometry {
  int length;
  int arrow;
  int thumb;       // 0: no room for a thumb
  int thumbStart;
};

Geometry Measure(const Place& place, const BarState& state, const Tracking* tracking) {
  Geometry geometry{};
  geometry.length = place.length;
  geometry.arrow = std::max(0, std::min(place.breadth, geometry.length / 2));
  const int track = geometry.length - 2 * geometry.arrow;
  geometry.thumb = track > geometry.arrow && state.maximum > state.minimum ? geometry.arrow : 0;
  int position = tracking != nullptr && tracking->part == BarZone::Thumb ? tracking->trackPosition : state.position;
  int span = state.maximum - state.minimum;
  geometry.thumbStart = geometry.arrow;
  if (geometry.thumb > 0 && span > 0)
    geometry.thumbStart += static_cast<int>(static_cast<long long>(position - state.minimum) * (track - geometry.thumb) / span);
  return geometry;
}

BarZone ZoneAt(const Geometry& geometry, int coordinate) {
  if (coordinate < geometry.arrow) return BarZone::ArrowUp;
  if (coordinate >= geometry.length - geometry.arrow) return BarZone::ArrowDown;
  if (geometry.thumb == 0) return coordinate < geometry.length / 2 ? BarZone::PageUp : BarZone::PageDown;
  if (coordinate < geometry.thumbStart) return BarZone::PageUp;
  if (coordinate < geometry.thumbStart + geometry.thumb) return BarZone::Thumb;
  return BarZone::PageDown;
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

WORD CodeOf(BarZone part) {
  switch (part) {
    case BarZone::ArrowUp: return SB_LINEUP;
    case BarZone::ArrowDown: return SB_LINEDOWN;
    case BarZone::PageUp: return SB_PAGEUP;
    case BarZone::PageDown: return SB_PAGEDOWN;
    default: return SB_ENDSCROLL;
  }
}

bool ArrowDisabled(const BarState& state, BarZone part) {
  if (part == BarZone::ArrowUp || part == BarZone::PageUp) return (state.disabledArrows & ESB_DISABLE_LTUP) != 0;
  if (part == BarZone::ArrowDown || part == BarZone::PageDown) return (state.disabledArrows & ESB_DISABLE_RTDN) != 0;
  return state.disabledArrows == ESB_DISABLE_BOTH;
}

UINT RepeatTimerOf(int bar) { return static_cast<UINT>(kRepeatTimer + bar); }

Tracking* FindTracking(HWND hwnd, int bar) {
  auto found = scroll.tracking.find({hwnd, bar});
  return found != scroll.tracking.end() && found->second.part != BarZone::None ? &found->second : nullptr;
}

// The button goes down on the bar at the screen point: true when tracking began (the caller holds
// the capture).
bool ButtonDown(HWND hwnd, int bar, POINT screen) {
  BarState* state = FindBar(hwnd, bar);
  if (state == nullptr || !IsWindowEnabled(hwnd)) return false;
  const Place place = PlaceOf(hwnd, bar);
  const int coordinate = Along(place, screen);
  Geometry geometry = Measure(place, *state, nullptr);
  BarZone part = ZoneAt(geometry, coordinate);
  if (ArrowDisabled(*state, part)) return false;
  Tracking& tracking = scroll.tracking[{hwnd, bar}];
  tracking.part = part;
  tracking.lastCoordinate = coordinate;
  SetCapture(hwnd);
  if (part == BarZone::Thumb) {
    tracking.grab = coordinate - geometry.thumbStart;
    tracking.trackPosition = state->position;
    return true;
  }
  SetTimer(hwnd, RepeatTimerOf(bar), kFirstRepeatDelay, nullptr);
  SendScroll(hwnd, bar, CodeOf(part), 0);
  return true;
}

void MouseMove(HWND hwnd, int bar, POINT screen) {
  Tracking* tracking = FindTracking(hwnd, bar);
  if (tracking == nullptr) return;
  const Place place = PlaceOf(hwnd, bar);
  tracking->lastCoordinate = Along(place, screen);
  if (tracking->part != BarZone::Thumb) return;
  BarState* state = FindBar(hwnd, bar);
  if (state == nullptr) return;
  Geometry geometry = Measure(place, *state, nullptr);
  int position = PositionAt(geometry, *state, tracking->lastCoordinate - tracking->grab);
  if (position == tracking->trackPosition) return;
  tracking->trackPosition = position;
  if (bar == SB_CTL) RedrawControl(hwnd);
  SendScroll(hwnd, bar, SB_THUMBTRACK, position);
}

// A held arrow or page repeats while the pointer stays over the part it went down on.
void Repeat(HWND hwnd, int bar) {
  Tracking* tracking = FindTracking(hwnd, bar);
  BarState* state = FindBar(hwnd, bar);
  if (tracking == nullptr || state == nullptr || tracking->part == BarZone::Thumb) {
    KillTimer(hwnd, RepeatTimerOf(bar));
    return;
  }
  SetTimer(hwnd, RepeatTimerOf(bar), kRepeatInterval, nullptr);
  const BarZone part = tracking->part;
  if (ZoneAt(Measure(PlaceOf(hwnd, bar), *state, nullptr), tracking->lastCoordinate) != part) return;
  SendScroll(hwnd, bar, CodeOf(part), 0);
}

void ButtonUp(HWND hwnd, int bar) {
  Tracking* found = FindTracking(hwnd, bar);
  if (found == nullptr) return;
  const Tracking tracking = *found;
  *found = Tracking{};
  KillTimer(hwnd, RepeatTimerOf(bar));
  if (GetCapture() == hwnd) ReleaseCapture();
  if (bar == SB_CTL) RedrawControl(hwnd);
  if (tracking.part == BarZone::Thumb) SendScroll(hwnd, bar, SB_THUMBPOSITION, tracking.trackPosition);
  if (IsWindow(hwnd)) SendScroll(hwnd, bar, SB_ENDSCROLL, 0);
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
    const Place place = PlaceOf(hwnd, SB_CTL);
    Geometry geometry = Measure(place, *state, FindTracking(hwnd, SB_CTL));
    const bool vertical = place.vertical;
    const int breadth = place.breadth;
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
    const COLORREF up = enabled && !ArrowDisabled(*state, BarZone::ArrowUp) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
    const COLORREF down = enabled && !ArrowDisabled(*state, BarZone::ArrowDown) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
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
    case WM_LBUTTONDBLCLK:
      if (IsWindowEnabled(hwnd) && (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_TABSTOP) != 0 && GetFocus() != hwnd)
        SetFocus(hwnd);
      if (IsWindow(hwnd)) ButtonDown(hwnd, SB_CTL, ScreenOf(hwnd, lParam));
      return 0;
    case WM_MOUSEMOVE: MouseMove(hwnd, SB_CTL, ScreenOf(hwnd, lParam)); return 0;
    case WM_LBUTTONUP: ButtonUp(hwnd, SB_CTL); return 0;
    case WM_TIMER:
      if (wParam == RepeatTimerOf(SB_CTL)) Repeat(hwnd, SB_CTL);
      return 0;
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ButtonUp(hwnd, SB_CTL);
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
  for (int bar : {SB_HORZ, SB_VERT, SB_CTL}) {
    scroll.bars.erase({hwnd, bar});
    scroll.tracking.erase({hwnd, bar});
  }
}

namespace {

// DefWindowProc's press on a window's own bar (HTHSCROLL, HTVSCROLL) at the screen point: tracked
// with the capture in a loop of its own until the button comes up (the messages as a bar control
// sends them, to the window, with 0 for the control).
void TrackWindowScrollBar(HWND hwnd, int hitCode, POINT screen) {
  const int bar = hitCode == HTVSCROLL ? SB_VERT : SB_HORZ;
  if (!ButtonDown(hwnd, bar, screen)) return;
  // Until the button comes up the bar has the mouse: the window's moves, release and repeat timer
  // are the bar's, everything else runs as usual.
  OnThrow unwind([hwnd, bar] {
    scroll.tracking.erase({hwnd, bar});
    KillTimer(hwnd, RepeatTimerOf(bar));
    if (GetCapture() == hwnd) ReleaseCapture();
  });
  auto take = [hwnd, bar](const MSG& message) {
    if (message.hwnd != hwnd) return false;
    switch (message.message) {
      case WM_MOUSEMOVE: MouseMove(hwnd, bar, ScreenOf(hwnd, message.lParam)); return true;
      case WM_LBUTTONUP:
        MouseMove(hwnd, bar, ScreenOf(hwnd, message.lParam));
        ButtonUp(hwnd, bar);
        return true;
      case WM_TIMER:
        if (message.wParam != RepeatTimerOf(bar)) return false;
        Repeat(hwnd, bar);
        return true;
      default: return false;
    }
  };
  auto done = [hwnd, bar] { return FindTracking(hwnd, bar) == nullptr || GetCapture() != hwnd || !IsWindow(hwnd); };
  RunModalLoop(take, done);
  if (IsWindow(hwnd)) ButtonUp(hwnd, bar);  // the capture went, or nobody can ever release
  scroll.tracking.erase({hwnd, bar});
}

// Wired once, when the library loads.
[[maybe_unused]] const bool kPressHandlerSet = (SetWindowScrollBarPressHandler(TrackWindowScrollBar), true);

}  // namespace

void ResetScrollBars() { scroll = ScrollBarState{}; }
