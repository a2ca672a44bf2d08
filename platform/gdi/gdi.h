// The GDI of the platform stand-in, first stage: device contexts of windows and the screen, pens,
// solid brushes, stock objects, lines, rectangles and fills, text and background colours.
//
// GDI objects and DCs are 16-bit handles of one GDI table. Handles 1 to 21 are never given out:
// as brushes they stand for the system colours (COLOR_x + 1, as window classes use them); stock
// objects are never freed. For now a DC draws nothing: every drawing call is recorded (operation,
// arguments, DC state) in one journal that tests read; the raster device, fonts and mapping modes
// replace and extend this without changing the calls. Nothing here can Throw.
#pragma once

#include <vector>

#include "platform/types.h"

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// ---- Device contexts --------------------------------------------------------------------------

// A DC for the client area of the window (0: the whole screen), with the default state: black pen,
// white brush, black text on a white opaque background, position (0, 0). 0 for an invalid window
// or a full table. Every DC must be given back with ReleaseDC.
HDC GetDC(HWND hwnd);
// Gives back a DC of GetDC. 1 when released, 0 when `dc` is not a DC of that window.
int ReleaseDC(HWND hwnd, HDC dc);
// The window of a DC (0 for the screen or an invalid DC).
HWND WindowFromDC(HDC dc);

// ---- Objects ----------------------------------------------------------------------------------

inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;
inline constexpr int PS_INSIDEFRAME = 6;

inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = 1;
inline constexpr UINT BS_HATCHED = 2;
inline constexpr UINT BS_PATTERN = 3;

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x is the width
  COLORREF lopnColor;
};

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  std::int16_t lbHatch;
};

// A pen of the style (PS_; an unknown style counts as PS_SOLID), width (negative counts as 0) and
// colour. 0 when the table is full.
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
// A solid brush of the colour. 0 when the table is full.
HBRUSH CreateSolidBrush(COLORREF color);

inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int SYSTEM_FIXED_FONT = 16;

// The stock object (fonts and the palette are placeholders until fonts come), or 0 for an
// unknown index.
HGDIOBJ GetStockObject(int index);
// Selects a pen, brush or font into the DC; returns the object of that kind it replaces, or 0
// when the DC or the object is invalid (nothing changes then).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Frees a pen or brush. TRUE when freed and for stock objects and system-colour brushes (which
// stay); FALSE for an invalid handle, a DC, or an object still selected into a DC (it stays).
BOOL DeleteObject(HGDIOBJ object);
// Copies the LOGPEN or LOGBRUSH of the object (at most `size` bytes); returns the bytes copied,
// 0 for an invalid handle; a null buffer returns the size needed.
int GetObject(HGDIOBJ object, int size, void* buffer);

// ---- Drawing ----------------------------------------------------------------------------------

// Moves the current position; returns the old one as MAKELONG(x, y) (0 for an invalid DC).
DWORD MoveTo(HDC dc, int x, int y);
// The same, the old position into `old` (may be null). FALSE for an invalid DC.
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
// The current position as MAKELONG(x, y).
DWORD GetCurrentPosition(HDC dc);
// Draws from the current position to (x, y) with the pen, which becomes the current position.
BOOL LineTo(HDC dc, int x, int y);
// Draws the rectangle's frame with the pen and fills the inside with the brush.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// Fills the rectangle with `brush` (or a system colour as COLOR_x + 1) without the pen. 1 on
// success, 0 for an invalid DC, rectangle or brush.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Set* return the previous value (CLR_INVALID or 0 for an invalid DC).
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
// TRANSPARENT or OPAQUE; another mode is refused (0).
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

// ---- For tests --------------------------------------------------------------------------------

enum class GdiOp { MoveTo, LineTo, Rectangle, FillRect };

// One drawing call with the DC's state at that moment.
struct GdiCallRecord {
  HDC dc;
  HWND hwnd;   // the DC's window (0 for the screen)
  GdiOp op;
  int args[4];  // MoveTo, LineTo: x, y; Rectangle, FillRect: left, top, right, bottom
  HPEN pen;     // the selected pen
  HBRUSH brush;  // the selected brush; for FillRect the brush passed
  COLORREF penColor;    // colour of the pen (CLR_INVALID for a PS_NULL pen)
  COLORREF brushColor;  // colour of the brush (CLR_INVALID for a null brush)
  COLORREF textColor;
  COLORREF bkColor;
  int bkMode;
};

// The drawing calls since the last clear or reset, oldest first.
const std::vector<GdiCallRecord>& GetGdiCallRecords();
void ClearGdiCallRecords();
// The pens and brushes made and not yet deleted (stock objects do not count), and the DCs not yet
// released.
int CountGdiObjectsForTests();
int CountOpenDcsForTests();
// Frees every object and DC, forgets the journal.
void ResetGdiForTests();
