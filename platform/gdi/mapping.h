// The logical-to-device transform of a DC: one mapping mode with window and viewport origins and
// extents. Device = MulDiv(logical − window origin, viewport extent, window extent) + viewport
// origin on each axis; logical = MulDiv(device − viewport origin, window extent, viewport
// extent) + window origin; results saturate at ±2^28 (so that differences of two stay in 32 bits).
// Invariant: no extent is 0 (CheckMapping).
#pragma once

#include "platform/gdi/gdi.h"

QMX_PLATFORM_API_BEGIN
struct Mapping {
  int mode = MM_TEXT;
  int windowOrgX = 0, windowOrgY = 0;
  int windowExtX = 1, windowExtY = 1;
  int viewportOrgX = 0, viewportOrgY = 0;
  int viewportExtX = 1, viewportExtY = 1;

  int ToDeviceX(int x) const;
  int ToDeviceY(int y) const;
  int ToLogicalX(int x) const;
  int ToLogicalY(int y) const;
  // Lengths (no origins), sign kept, saturated as the coordinates are.
  int LengthToDeviceX(int length) const;
  int LengthToDeviceY(int length) const;
  int LengthToLogicalX(int length) const;
  int LengthToLogicalY(int length) const;
};

// Puts the mode's fixed extents (for MM_ISOTROPIC: the MM_LOMETRIC ones) into the mapping.
// FALSE for an unknown mode (nothing changes).
bool SetMappingMode(Mapping& mapping, int mode, int logPixelsX, int logPixelsY);
// MM_ISOTROPIC: shrinks the viewport extent of the axis whose logical unit is longer on the
// device, so that both are equally long (signs stay).
void FitIsotropic(Mapping& mapping, int logPixelsX, int logPixelsY);
bool CheckMapping(const Mapping& mapping);

// Saturation to the 16 bits of POINT and RECT fields.
std::int16_t ClampToShort(long long value);

QMX_PLATFORM_API_END
