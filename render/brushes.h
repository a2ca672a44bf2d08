// Fill and border brushes: a ColourValue to a device colour through the suite's colour library
// and the host's palette data, a FillPattern with two colours to a brush, a BorderLineStyle with a
// colour to a cached brush, the fountain-fill renderer of the graphics library, and the start and
// stop of the suite's graphics, font and utility libraries with the module's graphics state.
//
// Ownership: CreateFillBrush and CreateStripeBrush hand a new brush to the caller, who deletes it;
// every temporary brush and bitmap made on the way is deselected and deleted before they return.
// The border cache (six slots, one per style 0..5, every other style slot 0) owns its brushes
// until FreeBorderBrushes. One fill renderer at a time, made for one DC: whoever makes it for a
// drawing frees it at that drawing's end.
//
// Colours: "no colour" (MIXED_COLOUR) stands for the given default (black for ink, white for
// ground); every other value is masked to its 24 colour bits before it is used.
#pragma once

#include <cstdint>

#include "platform/suite/paintlibs.h"
#include "platform/types.h"

inline constexpr COLORREF COLOUR_BLACK = 0x00000000u;
inline constexpr COLORREF COLOUR_WHITE = 0x00FFFFFFu;

struct BorderBrushSlot {
  COLORREF colour = 0;
  HBRUSH brush = 0;
};

#pragma pack(push, 1)
// The module's graphics state as the utility library keeps it (offsets are an interface).
struct GraphicsState {
  WORD bound;         // 0
  WORD three;         // 2
  WORD zero;          // 4
  WORD one;           // 6
  WORD frameWindow;   // 8
  std::int16_t client[4];  // 10
  const void* constantRecord;  // 18
};
#pragma pack(pop)

struct BrushState {
  BorderBrushSlot borderBrushes[6];
  void* fillRenderer = nullptr;
  KxgGraphicState rendererState{};
  GraphicsState graphicsState{};
  void* utilityResourceHandle = nullptr;
};
extern BrushState brushes;
void ResetBrushState();  // tests only (deletes nothing)

// The colour as given, or `fallback` for MIXED_COLOUR; masked to 24 bits.
COLORREF ResolveColour(COLORREF colour, COLORREF fallback);
const void* GetAppPaletteData();
COLORREF ToDeviceColour(COLORREF colour);
// A solid brush of the colour from the colour library (0 when it gives none).
HBRUSH CreateLibrarySolidBrush(HDC dc, COLORREF colour);
// pattern 0..14 (0 solid foreground, 1..5 hatches, 6..10 dots, 11 solid background, 12..14
// checkerboards of 4, 2 and 1 pixels); 0 for any other pattern or when no brush could be made.
HBRUSH CreateFillBrush(HDC dc, std::int16_t pattern, COLORREF foreground, COLORREF background);
HBRUSH CreateHatchPatternBrush(HDC dc, COLORREF foreground, COLORREF background, BYTE hatchStyle);
// pattern 0 solid; 12, 13, 14 stripes 4, 2, 1 pixels wide every 2w (vertical when `vertical`).
HBRUSH CreateStripeBrush(HDC dc, std::int16_t pattern, COLORREF stripe, COLORREF ground, std::int16_t vertical);
BYTE GetBorderPattern(BYTE style);
// The cached brush of the style and colour (never 0: the stock black brush when none can be
// made); width = the line width in pixels.
HBRUSH GetBorderBrush(HDC dc, BYTE style, std::int16_t* width, COLORREF colour);
void FreeBorderBrushes();
void FreePaintResources();
bool CreateFillRenderer(HDC dc);
void FreeFillRenderer();
void* PrepareFillRenderer(HDC dc);
bool StartGraphicsLibraries(HWND frame);
void StopGraphicsLibraries();
GraphicsState* BindGraphicsState(HWND frame);
GraphicsState* GetGraphicsState();
