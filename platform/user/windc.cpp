// Window DCs: the visible area of a window, computed from the window tree, handed to GDI with the
// origin; and the desktop's answers to GDI (screen size, system colours).
#include "platform/user/windc.h"

#include "platform/gdi/screen.h"
#include "platform/user/window.h"

namespace {

static_assert(COLOR_COUNT == kSystemColorBrushes, "every system colour has its brush");

int DesktopWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int DesktopHeight() { return GetSystemMetrics(SM_CYSCREEN); }

constexpr DesktopServices kDesktop{DesktopWidth, DesktopHeight, GetSysColor};

// GDI asks the desktop from its first DC on: installed when the platform library loads.
[[maybe_unused]] const bool desktopInstalled = (SetDesktopServices(&kDesktop), true);

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

DevRect ScreenRectOf(const RECT& rect) { return DevRect{rect.left, rect.top, rect.right, rect.bottom}; }

// The client area of the window in screen coordinates.
DevRect ScreenClientRect(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  POINT corner{0, 0};
  ClientToScreen(hwnd, &corner);
  return DevRect{corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
}

void CutWindow(RectList& area, HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  area.Subtract(ScreenRectOf(rect));
}

// The window's own area (client or whole) in screen coordinates.
DevRect OwnArea(HWND hwnd, bool whole) {
  if (!whole) return ScreenClientRect(hwnd);
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return ScreenRectOf(rect);
}

// Makes a screen DC for the window (0: the screen) with its origin at the top left of its own area.
HDC MakeWindowDc(HWND hwnd, bool whole) {
  if (hwnd != 0 && !IsWindow(hwnd)) return 0;
  if (hwnd == 0) {
    return CreateScreenDc(0, 0, 0,
                          RectList(DevRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
  }
  const DevRect own = OwnArea(hwnd, whole);
  RectList visible = GetWindowVisibleArea(hwnd, whole);
  visible.Offset(-own.left, -own.top);
  return CreateScreenDc(hwnd, own.left, own.top, visible);
}

}  // namespace

RectList GetWindowVisibleArea(HWND hwnd, bool whole) {
  if (!IsWindow(hwnd) || !IsWindowVisible(hwnd)) return RectList{};
  RectList area(OwnArea(hwnd, whole));
  if ((StyleOf(hwnd) & WS_CLIPCHILDREN) != 0) {
    for (HWND child = GetWindow(hwnd, GW_CHILD); child != 0; child = GetWindow(child, GW_HWNDNEXT)) {
      if (IsWindowVisible(child)) CutWindow(area, child);
    }
  }
  HWND level = hwnd;
  for (;;) {
    const bool isChild = (StyleOf(level) & WS_CHILD) != 0;
    if (!isChild || (StyleOf(level) & WS_CLIPSIBLINGS) != 0) {
      for (HWND above = GetWindow(level, GW_HWNDPREV); above != 0; above = GetWindow(above, GW_HWNDPREV)) {
        if (IsWindowVisible(above)) CutWindow(area, above);
      }
    }
    if (!isChild) break;
    const HWND parent = GetParent(level);
    if (parent == 0) break;
    area.IntersectWith(ScreenClientRect(parent));
    level = parent;
  }
  area.IntersectWith(DevRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
  return area;
}

HDC GetDC(HWND hwnd) { return MakeWindowDc(hwnd, false); }

HDC GetWindowDC(HWND hwnd) { return MakeWindowDc(hwnd, true); }

int ReleaseDC(HWND hwnd, HDC dc) { return FreeScreenDc(hwnd, dc) ? 1 : 0; }

HWND WindowFromDC(HDC dc) { return WindowFromScreenDc(dc); }
