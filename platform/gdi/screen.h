// The screen device as the layers above GDI use it. GDI knows no windows: USER computes where a
// window is and what of it shows, and makes its DCs here from an origin on the screen and a list of
// visible rectangles; USER also answers what GDI asks of the desktop (the screen's size, the system
// colours that brushes 1 to kSystemColorBrushes stand for). A display backend reads the screen's
// pixels and the area drawn since it last looked.
//
// Invariants: a screen DC's visible area is a disjoint rectangle list in its own device
// coordinates (origin subtracted) and never changes after the DC is made; the damage box holds
// every screen pixel that any drawing call or ScrollScreenPixels may have changed since the last
// TakeScreenDamage (it may hold more).
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"

QMX_PLATFORM_API_BEGIN
// Brush handles 1 to this are the system colours COLOR_x + 1.
inline constexpr int kSystemColorBrushes = 21;

// What GDI asks of the desktop. Without an installed table (GDI alone) the screen is 1024 x 768
// and every system colour is black.
struct DesktopServices {
  int (*screenWidth)();
  int (*screenHeight)();
  COLORREF (*systemColor)(int index);  // COLOR_x, 0 to kSystemColorBrushes - 1
};
// Installs the table (null: none). The table must outlive its use.
void SetDesktopServices(const DesktopServices* services);
// The screen's size as the desktop tells it.
int ScreenWidth();
int ScreenHeight();

// A DC on the screen device whose device (0, 0) lies at (originX, originY) on the screen and which
// draws only on `visible` (its own device coordinates). `window` is kept for WindowFromScreenDc and
// the journal (0: the screen itself). Default state as GetDC gives it. 0 when the table is full.
HDC CreateScreenDc(HWND window, int originX, int originY, const RectList& visible);
// Frees a DC of CreateScreenDc made for `window`. FALSE for any other DC.
BOOL FreeScreenDc(HWND window, HDC dc);
// The window a DC of CreateScreenDc was made for (0 for any other DC).
HWND WindowFromScreenDc(HDC dc);
// TRUE for a DC of CreateScreenDc.
BOOL IsScreenDc(HDC dc);

// The screen's pixels, row by row (ScreenWidth() x ScreenHeight(), 0x00BBGGRR as COLORREF); the
// pointer stays valid until the next drawing on a screen of another size or a reset.
const std::uint32_t* ScreenPixels(int* width, int* height);
// The box (screen coordinates) of what was drawn on the screen since the last call, and forgets
// it. FALSE when nothing was drawn.
BOOL TakeScreenDamage(RECT* box);

QMX_PLATFORM_API_END
