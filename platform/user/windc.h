// Window DCs: USER decides where a window's pixels lie on the screen and which of them show, and
// makes the DC on GDI's screen device with that origin and visible area (gdi/screen.h). BeginPaint
// (queue.h) draws through GetDC.
//
// The visible area of a window is its client area (GetWindowDC: its whole window rectangle) cut by
// the client areas of its parents, by the visible windows above it and above each parent
// (top-level windows always, children with WS_CLIPSIBLINGS), by its visible children when it has
// WS_CLIPCHILDREN, and by the screen; it is empty while the window or a parent is hidden. It is
// taken when the DC is made and does not follow later moves.
#pragma once

#include "platform/gdi/region.h"
#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
// A DC for the client area of the window (0: the whole screen): its origin is the client area's
// top left on the screen. Default state: MM_TEXT, black pen, white brush, system font, black text
// on a white opaque background, R2_COPYPEN, text alignment 0, position (0, 0). 0 for an invalid
// window or a full table. Every DC must be given back with ReleaseDC.
HDC GetDC(HWND hwnd);
// A DC for the whole window rectangle, caption and frame included (0: the whole screen): its
// origin is the window rectangle's top left. Given back with ReleaseDC.
HDC GetWindowDC(HWND hwnd);
// Gives back a DC of GetDC or GetWindowDC. 1 when released, 0 when `dc` is not a DC of that window.
int ReleaseDC(HWND hwnd, HDC dc);
// The window of a DC (0 for the screen or an invalid DC).
HWND WindowFromDC(HDC dc);

// The visible area of the window's client area (`whole`: its window rectangle) in screen
// coordinates, as a window DC would get it; empty for a hidden or invalid window.
RectList GetWindowVisibleArea(HWND hwnd, bool whole);

QMX_PLATFORM_API_END
