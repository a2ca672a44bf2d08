// The sheet mapping, pixel rounding and the paint target.
#include "core/mapping.h"

#include "platform/windows.h"

// Sets a device context to logical units of TWIPS_PER_INCH per inch and snaps lengths to whole
// pixels by converting them to device units and back. The shared mapping state keeps the
// resolution, the pixel size and the current paint target. Screen rounding borrows a screen DC for
// each call, while target rounding uses the paint target's DC with whatever mapping it already
// has.
MappingState mapping;

void ResetMappingState() { mapping = MappingState{}; }

void SetSheetMapping(HDC dc) {
  // Read from the first DC given, then reused for later ones until the state is reset.
  if (mapping.logPixelsX == 0 || mapping.logPixelsY == 0) {
    mapping.logPixelsX = static_cast<std::int16_t>(GetDeviceCaps(dc, LOGPIXELSX));
    mapping.logPixelsY = static_cast<std::int16_t>(GetDeviceCaps(dc, LOGPIXELSY));
  }
  // The mode comes first: Windows ignores extents set under a fixed-scale mode.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, TWIPS_PER_INCH, TWIPS_PER_INCH);
  SetViewportExt(dc, mapping.logPixelsX, mapping.logPixelsY);
  SetBkMode(dc, TRANSPARENT);
}

namespace {

// The logical distance from (0, 0) to `point` after a round trip logical -> device -> logical.
POINT RoundTrip(HDC dc, POINT point) {
  // Subtracting the converted origin cancels any origin offset. At 1440 units and 96 pixels per
  // inch, 20 becomes 1 pixel, then 15.
  POINT points[2] = {{0, 0}, point};
  LPtoDP(dc, points, 2);
  DPtoLP(dc, points, 2);
  return POINT{static_cast<std::int16_t>(points[1].x - points[0].x),
               static_cast<std::int16_t>(points[1].y - points[0].y)};
}

POINT RoundOnScreen(POINT point) {
  const HDC dc = GetDC(0);
  if (dc == 0) return point;
  SetSheetMapping(dc);
  const POINT rounded = RoundTrip(dc, point);
  ReleaseDC(0, dc);
  return rounded;
}

}  // namespace

void ReadDisplayPixelSize() {
  const HDC dc = GetDC(0);
  if (dc == 0) return;
  SetSheetMapping(dc);
  POINT points[2] = {{0, 0}, {1, 1}};
  DPtoLP(dc, points, 2);
  mapping.pixelWidth = static_cast<std::int16_t>(points[1].x - points[0].x);
  mapping.pixelHeight = static_cast<std::int16_t>(points[1].y - points[0].y);
  ReleaseDC(0, dc);
}

std::int16_t RoundWidthToPixels(std::int16_t width) { return RoundOnScreen(POINT{width, 0}).x; }
std::int16_t RoundHeightToPixels(std::int16_t height) { return RoundOnScreen(POINT{0, height}).y; }

std::int16_t RoundWidthToTargetPixels(std::int16_t width) {
  const HDC dc = mapping.paintTarget.drawDC;
  return dc == 0 ? width : RoundTrip(dc, POINT{width, 0}).x;
}

std::int16_t RoundHeightToTargetPixels(std::int16_t height) {
  const HDC dc = mapping.paintTarget.drawDC;
  return dc == 0 ? height : RoundTrip(dc, POINT{0, height}).y;
}

// The result is one shared record, overwritten before newTarget is read, so copy it before passing
// it back. Null keeps the current target.
const PaintTarget* SwapPaintTarget(const PaintTarget* newTarget) {
  mapping.swappedTarget = mapping.paintTarget;
  if (newTarget != nullptr) mapping.paintTarget = *newTarget;
  return &mapping.swappedTarget;
}
