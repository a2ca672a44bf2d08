// The GDI of the platform stand-in: device and information contexts over devices, the mapping
// modes, clipping by device rectangles, pens, solid, hatched and pattern brushes, bitmaps and
// memory DCs, stock objects, lines, rectangles, pattern fills, blits, pixels, and (font.h) fonts,
// metrics and text output.
//
// A device context is {device, attributes, mapping, origin, clip}. The device (device.h) does the
// drawing in device space: the screen's raster device (USER's window DCs, CreateDC("DISPLAY")),
// information contexts (CreateIC: they measure and map but draw nothing), memory DCs
// (CreateCompatibleDC: the raster device of a bitmap) and printer DCs, whose calls are recorded.
// Every call reaches its device after the logical-to-device transform
// (mapping.h: LPtoDP rounds as MulDiv does, halves away from zero); device coordinates are
// relative to the DC's origin (for a window DC: the origin USER gave it), so under
// MM_TEXT they equal the logical coordinates. Calls that reach the screen are also logged, in
// device space, in one journal that tests read (GetGdiCallRecords).
//
// GDI objects, regions and DCs are 16-bit handles of one GDI table. Handles 1 to 21 are never
// given out: as brushes they stand for the system colours (COLOR_x + 1, as window classes use
// them); stock objects are never freed. Nothing here can Throw.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

struct SIZE {
  std::int16_t cx;
  std::int16_t cy;
};

// a * b / c rounded to the nearest integer, halves away from zero, computed in 64 bits; -1 when
// c is 0 or the result does not fit 32 bits.
int MulDiv(int a, int b, int c);

// ---- Device contexts --------------------------------------------------------------------------

// Window DCs (GetDC, GetWindowDC, BeginPaint) are USER's (platform/user/windc.h): USER makes them
// on the screen device with the origin and visible area it computes (screen.h).

// A DC (CreateDC) or an information context (CreateIC, which draws nothing) for a device: driver
// "DISPLAY" (any case) is the screen; any other driver with a device name is a printer of that
// name (ConfigurePrinter). `initData` (a DEVMODE) is not read. 0 for a null or empty driver, a
// printer without a device name, a printer configured as missing, or a full table.
HDC CreateDC(const char* driver, const char* device, const char* port, const void* initData);
HDC CreateIC(const char* driver, const char* device, const char* port, const void* initData);
// Deletes a DC of CreateDC, CreateIC or CreateCompatibleDC (or a metafile DC, dropping what it
// recorded); the objects selected into it stay, a bitmap is free again. FALSE for any other
// handle (a window DC is given back with ReleaseDC).
BOOL DeleteDC(HDC dc);

// Saves the DC's attributes, mapping, position and clip; returns the new depth (1 for the first
// save), 0 for an invalid DC.
int SaveDC(HDC dc);
// Restores the state saved at depth `level` (negative: that many saves back; -1 the last) and
// drops it and every later save. FALSE when no such save exists.
BOOL RestoreDC(HDC dc, int level);

inline constexpr int DRIVERVERSION = 0;
inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMBRUSHES = 16;
inline constexpr int NUMPENS = 18;
inline constexpr int NUMFONTS = 22;
inline constexpr int NUMCOLORS = 24;
inline constexpr int RASTERCAPS = 38;
inline constexpr int ASPECTX = 40;
inline constexpr int ASPECTY = 42;
inline constexpr int ASPECTXY = 44;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int SIZEPALETTE = 104;

inline constexpr int DT_PLOTTER = 0;
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;
inline constexpr int DT_METAFILE = 5;

inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_BANDING = 0x0002;
inline constexpr int RC_SCALING = 0x0004;
inline constexpr int RC_BITMAP64 = 0x0008;

// The device's capability of that index (0 for an unknown index or an invalid DC).
int GetDeviceCaps(HDC dc, int index);

// A printer as CreateDC and CreateIC make it, by device name. Device faces are fonts of the
// printer itself, each backed by a font file found through fontconfig so that it measures as the
// real face does; `pointSizes` empty means scalable, else the printer has only those sizes (a
// raster device font).
struct PrinterFace {
  const char* name;
  const char* family;  // the fontconfig family that draws and measures it
  BYTE pitchAndFamily;
  std::vector<int> pointSizes;
};
struct PrinterConfig {
  bool present = true;       // false: CreateDC and CreateIC fail for this printer
  int dpiX = 300, dpiY = 300;
  int pageWidth = 2550, pageHeight = 3300;  // the physical page, device pixels (8.5 x 11 in)
  int offsetX = 75, offsetY = 75;           // the printable area's top left on the page
  int printableWidth = 2400, printableHeight = 3150;  // HORZRES, VERTRES
  int bitsPixel = 1;                                  // 1: black and white
  std::vector<PrinterFace> faces = {{"Courier", "Liberation Mono", 0x31, {10, 12}},
                                    {"Line Printer", "Liberation Mono", 0x31, {8}}};
  // Not empty: each document (STARTDOC to ENDDOC) is written as a PDF file "<title>.pdf" into this
  // folder (a DOS name), pages of pageWidth x pageHeight pixels at dpiX x dpiY.
  std::string pdfFolder;
};
// Sets the configuration of the printer of that device name (every other name has the default).
void ConfigurePrinter(const char* device, const PrinterConfig& config);

inline constexpr int NEWFRAME = 1;
inline constexpr int ABORTDOC = 2;
inline constexpr int QUERYESCSUPPORT = 8;
inline constexpr int SETABORTPROC = 9;
inline constexpr int STARTDOC = 10;
inline constexpr int ENDDOC = 11;
inline constexpr int GETPHYSPAGESIZE = 12;
inline constexpr int GETPRINTINGOFFSET = 13;

// Spooling errors (negative escape results).
inline constexpr int SP_ERROR = -1;
inline constexpr int SP_APPABORT = -2;
inline constexpr int SP_USERABORT = -3;
inline constexpr int SP_OUTOFDISK = -4;
inline constexpr int SP_OUTOFMEMORY = -5;
// The abort procedure that SETABORTPROC installs (passed as `in`): called while a page is spooled;
// FALSE abandons the document.
using AbortProcedure = BOOL (*)(HDC dc, int error);  // Win16 calls this type ABORTPROC, the name of the
                                                      // module's own abort procedure

// A printer escape: STARTDOC begins a document (-1 inside one), NEWFRAME ends a page and ENDDOC
// or ABORTDOC the document (-1 outside one), SETABORTPROC is accepted, GETPHYSPAGESIZE and
// GETPRINTINGOFFSET write a POINT (device pixels) to `out`, QUERYESCSUPPORT answers 1 for these
// (the escape number a 16-bit value at `in`). 0 for any other escape, on a device that is not a
// printer (an information context included) and for an invalid DC. Escapes are recorded.
int Escape(HDC dc, int escape, int count, const void* in, void* out);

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

inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x is the width, in logical units
  COLORREF lopnColor;
};

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  std::int16_t lbHatch;
};

// A pen of the style (PS_; an unknown style counts as PS_SOLID), width (logical units, mapped
// along x when drawn; negative counts as 0, and 0 is one pixel) and colour. 0 when the table is full.
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
// A solid brush of the colour. 0 when the table is full.
HBRUSH CreateSolidBrush(COLORREF color);
// A hatched brush: lines of `color` in the hatch style (HS_; 0 for another style); the gaps take
// the DC's background colour when OPAQUE and are left as they are when TRANSPARENT.
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// A brush of the LOGBRUSH (BS_SOLID, BS_NULL, BS_HATCHED; 0 for BS_PATTERN or another style:
// pattern brushes come from CreatePatternBrush).
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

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

// The stock object (the palette is a placeholder), or 0 for an unknown index.
HGDIOBJ GetStockObject(int index);
// Selects a pen, brush, font or (into a memory DC) bitmap into the DC; returns the object of that
// kind it replaces, or 0 when the DC or the object is invalid (nothing changes then). A region
// selects as SelectClipRgn does and returns its region type.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Frees a pen, brush, font, bitmap or region. TRUE when freed and for stock objects and system-colour
// brushes (which stay); FALSE for an invalid handle, a DC, or an object still selected into a DC
// or into a state of it that SaveDC keeps (it stays).
BOOL DeleteObject(HGDIOBJ object);
// Copies the LOGPEN, LOGBRUSH, LOGFONT or BITMAP of the object (at most `size` bytes); returns the bytes
// copied, 0 for an invalid handle; a null buffer returns the size needed.
int GetObject(HGDIOBJ object, int size, void* buffer);
// Resets a brush's pattern origin for the next selection: TRUE for a brush, FALSE otherwise.
BOOL UnrealizeObject(HGDIOBJ object);
// The brush origin (device units, 0 to 7 used) for hatched brushes; returns the old one as
// MAKELONG(x, y).
DWORD SetBrushOrg(HDC dc, int x, int y);

// ---- Bitmaps and memory DCs -------------------------------------------------------------------

struct BITMAP {
  std::int16_t bmType;  // 0
  std::int16_t bmWidth;
  std::int16_t bmHeight;
  std::int16_t bmWidthBytes;  // bytes of one row as CreateBitmap takes it (even)
  BYTE bmPlanes;
  BYTE bmBitsPixel;  // 1 (black and white) or 32
  void* bmBits;      // null: the pixels stay inside GDI
};

// A bitmap of width x height pixels (at least 1 x 1 is used for 0 sizes) with 1 or any other
// number of bits per pixel (more than 1 counts as 32). `bits` (may be null: white for 1 bit,
// black otherwise) holds rows of 16-bit-aligned bytes, most significant bit first, for 1 bit
// (1 is white), or 0x00BBGGRR words for 32. 0 for a negative size, planes other than 1, or a
// full table.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A bitmap of the DC's pixel format: the screen's and a colour printer's are 32 bits, a black and
// white printer's 1; a memory DC's is that of the bitmap selected into it (1 x 1 black and white
// at first). Its pixels start black.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A memory DC whose drawing surface is the bitmap selected into it (at first a 1 x 1 black and
// white one); its resolution (LOGPIXELS) is that of `dc` (0: the screen). A bitmap is selected
// into at most one DC at a time: SelectObject of a bitmap selected elsewhere gives 0. Delete it
// with DeleteDC. 0 for an invalid DC or a full table.
HDC CreateCompatibleDC(HDC dc);

// A pattern brush of the top left 8 x 8 pixels of the bitmap (copied; the bitmap may be deleted
// after). A black and white pattern paints its 0 pixels in the DC's text colour and its 1 pixels
// in the background colour. 0 for an invalid bitmap.
HBRUSH CreatePatternBrush(HBITMAP bitmap);

// Combines the source DC's pixels (x, y of `source` in its logical units), the destination's
// brush and its pixels by the raster operation. Between a black and white and a colour surface:
// colour to black and white makes the source's background colour white and every other colour
// black; black and white to colour makes 0 the destination's text colour and 1 its background
// colour. A source without pixels (an information context, a printer) fails unless the operation
// does not read the source. FALSE for an invalid DC.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
// The same from a source rectangle of another size (nearest pixel, no smoothing).
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);

// ---- Metafiles --------------------------------------------------------------------------------

using HMETAFILE = HANDLE;

struct METAFILEPICT {
  std::int16_t mm;    // the mapping mode the picture is meant for
  std::int16_t xExt;  // its size (MM_ANISOTROPIC, MM_ISOTROPIC: HIMETRIC units)
  std::int16_t yExt;
  HMETAFILE hMF;
};

// A DC that records in memory what is drawn on it (`fileName` is not read: metafiles stay in
// memory). It records the calls themselves in logical units: the mapping calls (SetMapMode, the
// window and viewport origins and extents) and the clip calls (IntersectClipRect,
// ExcludeClipRect, SaveDC, RestoreDC) without applying them, so its own mapping stays MM_TEXT; and
// each drawing call (MoveTo, LineTo, Rectangle, FillRect, FrameRect, InvertRect, PatBlt, SetPixel,
// TextOut, ExtTextOut) with the values of the DC's pen, brush, font, colours, modes and text
// alignment at that moment. BitBlt and StretchBlt that read a source record a copy of the source's
// pixels (a black and white source stays black and white, and is coloured by the text and
// background colours recorded with the blit when played); a source without pixels fails (FALSE).
// Measuring on it (GetTextExtent, GetTextMetrics) measures as the display does. 0 when the table
// is full.
HDC CreateMetaFile(const char* fileName);
// Ends the recording: deletes the DC, returns the metafile (0 for a DC that is not a metafile's).
HMETAFILE CloseMetaFile(HDC dc);
// Replays the metafile on the DC, calls and all: its mapping and clip calls change the DC's, and
// each drawing call runs with objects made from the recorded values; the DC's selected objects
// are selected again at the end and the objects made are deleted. FALSE for an invalid DC or
// metafile.
BOOL PlayMetaFile(HDC dc, HMETAFILE metafile);
BOOL DeleteMetaFile(HMETAFILE metafile);
// The metafile as bytes (to keep in a file or a storage): the size it takes, copied into `buffer`
// when `size` is enough (null: only the size). 0 for a handle that is not a metafile's.
DWORD GetMetaFileBitsEx(HMETAFILE metafile, DWORD size, void* buffer);
// A new metafile from bytes GetMetaFileBitsEx gave; 0 for bytes it did not make (every length
// and count is checked).
HMETAFILE SetMetaFileBitsEx(DWORD size, const void* bytes);
// A copy of the metafile (`fileName` is not read: the copy stays in memory); 0 for a bad handle.
HMETAFILE CopyMetaFile(HMETAFILE source, const char* fileName);

// ---- Mapping ----------------------------------------------------------------------------------

inline constexpr int MM_TEXT = 1;
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;

// Device x = MulDiv(x − window origin x, viewport extent x, window extent x) + viewport origin x,
// and y likewise; DPtoLP is the inverse with the same rounding. MM_TEXT has extents 1 x 1. The
// metric and English modes and MM_TWIPS fix their extents from the device's LOGPIXELS (y grows
// upwards); only MM_ISOTROPIC and MM_ANISOTROPIC take SetWindowExt and SetViewportExt, and
// MM_ISOTROPIC then shrinks one viewport extent so that a logical unit is as long in x as in y.
// Set* return the previous mode, extent or origin (0 for an invalid DC or a refused value: an
// unknown mode, a zero extent, an extent in a fixed mode).
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
DWORD SetWindowOrg(HDC dc, int x, int y);
DWORD SetWindowExt(HDC dc, int x, int y);
DWORD SetViewportOrg(HDC dc, int x, int y);
DWORD SetViewportExt(HDC dc, int x, int y);
DWORD OffsetWindowOrg(HDC dc, int dx, int dy);
DWORD OffsetViewportOrg(HDC dc, int dx, int dy);
DWORD GetWindowOrg(HDC dc);
DWORD GetWindowExt(HDC dc);
DWORD GetViewportOrg(HDC dc);
DWORD GetViewportExt(HDC dc);
// The same with the old value into `old` (may be null); FALSE where the DWORD forms give 0.
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
// Converts `count` points in place. Results outside 16 bits saturate. FALSE for an invalid DC.
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);

// ---- Regions and clipping ---------------------------------------------------------------------

inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

using HRGN = HANDLE;

// A rectangle region (device units when selected as a clip; normalised). 0 when the table is full.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// dest = a op b (b unused for RGN_COPY); the region type of the result, ERROR for invalid handles.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int op);
// Replaces the region's content by one rectangle; FALSE for an invalid region.
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
// Moves the region; its type.
int OffsetRgn(HRGN region, int dx, int dy);
// The smallest rectangle around the region; its type.
int GetRgnBox(HRGN region, RECT* rect);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);

// The clip (a copy of the region, in device units; 0 removes the DC's own clip, leaving the
// window's visible area). The type of the resulting clip, ERROR for an invalid DC or region.
int SelectClipRgn(HDC dc, HRGN region);
// Cut the clip by a logical rectangle (converted to device units and normalised): keep only its
// inside / remove its inside. The type of the resulting clip, ERROR for an invalid DC.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
// Moves the DC's own clip by a logical offset (converted as a distance). Its type.
int OffsetClipRgn(HDC dc, int dx, int dy);
// The smallest logical rectangle around the visible clip; its type (NULLREGION: empty rectangle).
int GetClipBox(HDC dc, RECT* rect);
// TRUE when any part of the logical rectangle or the point lies in the visible clip.
BOOL RectVisible(HDC dc, const RECT* rect);
BOOL PtVisible(HDC dc, int x, int y);

// ---- Drawing ----------------------------------------------------------------------------------

// Moves the current position; returns the old one as MAKELONG(x, y) (0 for an invalid DC).
DWORD MoveTo(HDC dc, int x, int y);
// The same, the old position into `old` (may be null). FALSE for an invalid DC.
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
// The current position as MAKELONG(x, y).
DWORD GetCurrentPosition(HDC dc);
// Draws from the current position to (x, y) with the pen, the last pixel left out; (x, y)
// becomes the current position.
BOOL LineTo(HDC dc, int x, int y);
// Draws the rectangle's frame with the pen and fills the inside with the brush; the right and
// bottom edges are excluded (with a null pen the fill stops one pixel short of them).
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// Fills the rectangle with `brush` (or a system colour as COLOR_x + 1) without the pen, right and
// bottom edges excluded. 1 on success, 0 for an invalid DC, rectangle or brush.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Draws the rectangle's frame, one pixel wide, with `brush`. 1 on success.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Inverts the pixels of the rectangle (PatBlt DSTINVERT).
void InvertRect(HDC dc, const RECT* rect);
// Inverts every other pixel of the rectangle's frame (the USER function, here because it is
// drawing): a second call with the same rectangle removes it. Drawn as four lines of R2_NOT.
void DrawFocusRect(HDC dc, const RECT* rect);

inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATPAINT = 0x00FB0A09;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// Combines the brush with the pixels of the logical rectangle (x, y, width, height; negative sizes
// extend left or up) by the raster operation (its bits 16 to 23; without a source, S counts as
// the pattern). FALSE for an invalid DC.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// Sets the pixel at the logical point; returns the colour set, or (COLORREF)-1 when the point is
// clipped away or the DC is invalid. GetPixel reads it (CLR_INVALID outside or on a device that
// has no pixels).
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

inline constexpr int R2_BLACK = 1;
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;

// Set* return the previous value (CLR_INVALID or 0 for an invalid DC or a refused value).
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
// TRANSPARENT or OPAQUE; another mode is refused (0).
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
// How pens and brushes of Rectangle, LineTo and FillRect combine with the pixels (R2_).
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
// Stretch mode (1 to 4): kept for StretchBlt.
int SetStretchBltMode(HDC dc, int mode);

// ---- For tests --------------------------------------------------------------------------------

// Unsupported: a call that the device could not render (a PDF printer asked for a raster
// operation that reads the page); args[0] the GdiOp of the call, `rop` its raster operation.
enum class GdiOp { MoveTo, LineTo, Rectangle, FillRect, PatBlt, TextOut, SetPixel, Escape, BitBlt, Unsupported };

// One call that reached the screen or a printer, in device units (relative to the DC's origin),
// with the DC's state at that moment.
struct GdiCallRecord {
  HDC dc;
  HWND hwnd;    // the DC's window (0 for the screen or a printer)
  GdiOp op;
  int args[4];  // MoveTo, LineTo, SetPixel: x, y; Rectangle, FillRect, PatBlt, BitBlt: left, top,
                // right, bottom; TextOut: x and y of the first character's left end on the
                // baseline, the width; Escape: the escape number and its result
  HPEN pen;     // the selected pen
  HBRUSH brush;  // the selected brush; for FillRect the brush passed
  COLORREF penColor;    // colour of the pen (CLR_INVALID for a PS_NULL pen)
  COLORREF brushColor;  // colour of the brush (CLR_INVALID for a null brush); SetPixel's colour
  COLORREF textColor;
  COLORREF bkColor;
  int bkMode;
  DWORD rop;  // PatBlt, BitBlt: the raster operation; others: the ROP2 mode
  HFONT font;  // TextOut: the selected font
  std::vector<char> text;  // TextOut: the characters
};

// The drawing calls since the last clear or reset, oldest first.
const std::vector<GdiCallRecord>& GetGdiCallRecords();
void ClearGdiCallRecords();
// The pens, brushes, fonts and regions made and not yet deleted (stock objects do not count), and
// the DCs not yet released or deleted.
int CountGdiObjectsForTests();
int CountOpenDcsForTests();
// Walks the GDI table and checks that it holds together: every DC's selected pen, brush and font
// (and those of its saved states) exist and are of their kind, its mapping has no zero extent,
// its clip rectangles are disjoint, a memory DC's bitmap is selected into it and nowhere else,
// every selected bitmap names its DC, and the stock objects are all there. Null when all hold,
// else a text naming the first broken rule.
const char* CheckGdiState();
// Frees every object and DC, forgets the journal, the printers' configurations and the screen's
// pixels (white again).
void ResetGdiForTests();

// The screen's pixels (SM_CXSCREEN x SM_CYSCREEN, 0x00BBGGRR as COLORREF, row by row) for a display
// to present and for tests to look at; CLR_INVALID outside.
COLORREF GetScreenPixel(int x, int y);
// Moves the screen's pixels inside `area` (screen coordinates) by (dx, dy), as ScrollWindow
// moves a window's content; pixels moved out of the area are lost, the uncovered ones keep what
// they showed (the caller invalidates them).
void ScrollScreenPixels(const RECT* area, int dx, int dy);
// Writes the screen's pixels in (x, y, width, height) as a PNG file; FALSE when it cannot.
BOOL SaveScreenPng(const char* path, int x, int y, int width, int height);

#include "platform/gdi/font.h"

QMX_PLATFORM_API_END
