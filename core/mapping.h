// The sheet mapping: one logical unit is one twip on every device. SetSheetMapping gives a DC that
// space (MM_ANISOTROPIC, window extent 1440 x 1440, viewport extent the display's LOGPIXELS);
// lengths are rounded to whole device pixels by converting them to device units and back on such
// a DC, never by arithmetic of our own. The painter's current target (PaintTarget) and the
// module-wide sizes of one device pixel live here too (printRendering is lifecycle.printRendering).
#pragma once

#include <cstdint>

#include "platform/types.h"

// PaintMode: what kind of drawing is under way.
inline constexpr WORD PAINT_SCREEN = 0;
inline constexpr WORD PAINT_PRINTER = 1;
inline constexpr WORD PAINT_PREVIEW = 2;
inline constexpr WORD PAINT_PICTURE = 3;

inline constexpr int TWIPS_PER_INCH = 1440;

struct PaintTarget {
  HDC drawDC;     // lengths are rounded to its pixels while pages are laid out or drawn; 0 = none
  HDC measureDC;  // text is measured here; 0 = on the DC the caller passes
  WORD mode;      // PaintMode
};

struct MappingState {
  std::int16_t logPixelsX = 0;  // LOGPIXELSX of the display; read once (SetSheetMapping while 0)
  std::int16_t logPixelsY = 0;
  std::int16_t pixelWidth = 0;  // logical size of one device pixel of the output target
  std::int16_t pixelHeight = 0;
  PaintTarget paintTarget{0, 0, PAINT_SCREEN};  // installers only, through SwapPaintTarget
  PaintTarget swappedTarget{0, 0, PAINT_SCREEN};  // SwapPaintTarget's result record
};
extern MappingState mapping;
void ResetMappingState();  // tests only

// Sets MM_ANISOTROPIC, window extent 1440 x 1440, viewport extent (logPixelsX, logPixelsY) and a
// transparent background. The LOGPIXELS values are taken from `dc` only while either is 0.
void SetSheetMapping(HDC dc);

// Reads the display's pixel sizes under the sheet mapping (the logical distance of device points
// (0, 0) and (1, 1) on a screen DC) into pixelWidth and pixelHeight. Start-up calls it.
void ReadDisplayPixelSize();

// The length rounded to whole display pixels: (w, 0) or (0, h) converted to device units and back
// on a screen DC under the sheet mapping. The length unchanged when no screen DC can be had.
std::int16_t RoundWidthToPixels(std::int16_t width);
std::int16_t RoundHeightToPixels(std::int16_t height);

// The same on the drawDC of the paint target (the distance of (0, 0) and (w, 0) converted there
// and back); unchanged when there is no drawDC.
std::int16_t RoundWidthToTargetPixels(std::int16_t width);
std::int16_t RoundHeightToTargetPixels(std::int16_t height);

// Copies the current target into a module-wide record, installs `newTarget` when given (null
// only reads) and returns that record; the caller copies it before the next call.
const PaintTarget* SwapPaintTarget(const PaintTarget* newTarget);
