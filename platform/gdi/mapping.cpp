// Mapping modes and MulDiv rounding.
#include "platform/gdi/mapping.h"

#include <algorithm>
#include <cstdlib>

namespace {

// product / denominator rounded to the nearest integer, halves away from zero.
long long RoundedQuotient(long long product, long long denominator) {
  long long quotient = product / denominator;
  const long long remainder = product % denominator;
  if (2 * std::llabs(remainder) >= std::llabs(denominator)) quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
  return quotient;
}

// MulDiv without the -1 failure value: the extents are never 0, and a result outside 32 bits
// saturates.
int Scale(long long value, int numerator, int denominator) {
  return static_cast<int>(std::clamp(RoundedQuotient(value * numerator, denominator), -2147483648LL, 2147483647LL));
}

// Converted coordinates saturate at ±2^28: far beyond any surface, and differences of two of them
// still fit 32 bits.
constexpr long long kCoordinateLimit = 1LL << 28;

// (value − fromOrigin) × numerator / denominator + toOrigin, saturated.
int Map(int value, int fromOrigin, int numerator, int denominator, int toOrigin) {
  const long long scaled = Scale(static_cast<long long>(value) - fromOrigin, numerator, denominator);
  return static_cast<int>(std::clamp(scaled + toOrigin, -kCoordinateLimit, kCoordinateLimit));
}

}  // namespace

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long quotient = RoundedQuotient(static_cast<long long>(a) * b, c);
  if (quotient > 2147483647LL || quotient < -2147483648LL) return -1;
  return static_cast<int>(quotient);
}

int Mapping::ToDeviceX(int x) const { return Map(x, windowOrgX, viewportExtX, windowExtX, viewportOrgX); }
int Mapping::ToDeviceY(int y) const { return Map(y, windowOrgY, viewportExtY, windowExtY, viewportOrgY); }
int Mapping::ToLogicalX(int x) const { return Map(x, viewportOrgX, windowExtX, viewportExtX, windowOrgX); }
int Mapping::ToLogicalY(int y) const { return Map(y, viewportOrgY, windowExtY, viewportExtY, windowOrgY); }

int Mapping::LengthToDeviceX(int length) const { return Map(length, 0, viewportExtX, windowExtX, 0); }
int Mapping::LengthToDeviceY(int length) const { return Map(length, 0, viewportExtY, windowExtY, 0); }
int Mapping::LengthToLogicalX(int length) const { return Map(length, 0, windowExtX, viewportExtX, 0); }
int Mapping::LengthToLogicalY(int length) const { return Map(length, 0, windowExtY, viewportExtY, 0); }

bool SetMappingMode(Mapping& mapping, int mode, int logPixelsX, int logPixelsY) {
  int unitsPerInch = 0;
  switch (mode) {
    case MM_TEXT:
      mapping.mode = mode;
      mapping.windowExtX = mapping.windowExtY = mapping.viewportExtX = mapping.viewportExtY = 1;
      return true;
    case MM_LOMETRIC: case MM_ISOTROPIC: unitsPerInch = 254; break;
    case MM_HIMETRIC: unitsPerInch = 2540; break;
    case MM_LOENGLISH: unitsPerInch = 100; break;
    case MM_HIENGLISH: unitsPerInch = 1000; break;
    case MM_TWIPS: unitsPerInch = 1440; break;
    case MM_ANISOTROPIC:
      // Keeps the extents it had (those of the previous mode).
      mapping.mode = mode;
      return true;
    default: return false;
  }
  mapping.mode = mode;
  mapping.windowExtX = mapping.windowExtY = unitsPerInch;
  mapping.viewportExtX = std::max(logPixelsX, 1);
  mapping.viewportExtY = -std::max(logPixelsY, 1);  // y grows upwards
  return true;
}

void FitIsotropic(Mapping& mapping, int logPixelsX, int logPixelsY) {
  const long long wx = std::llabs(static_cast<long long>(mapping.windowExtX));
  const long long wy = std::llabs(static_cast<long long>(mapping.windowExtY));
  const long long vx = std::llabs(static_cast<long long>(mapping.viewportExtX));
  const long long vy = std::llabs(static_cast<long long>(mapping.viewportExtY));
  const long long px = std::max(logPixelsX, 1);
  const long long py = std::max(logPixelsY, 1);
  // Length of one logical unit in inches along x: vx / (wx * px); along y: vy / (wy * py).
  const long long lengthX = vx * wy * py;  // both scaled by wx * wy * px * py
  const long long lengthY = vy * wx * px;
  if (lengthX > lengthY) {
    const long long fitted = std::max(1LL, (vy * wx * px + (wy * py) / 2) / (wy * py));
    mapping.viewportExtX = static_cast<int>(mapping.viewportExtX < 0 ? -fitted : fitted);
  } else if (lengthY > lengthX) {
    const long long fitted = std::max(1LL, (vx * wy * py + (wx * px) / 2) / (wx * px));
    mapping.viewportExtY = static_cast<int>(mapping.viewportExtY < 0 ? -fitted : fitted);
  }
}

bool CheckMapping(const Mapping& mapping) {
  return mapping.windowExtX != 0 && mapping.windowExtY != 0 && mapping.viewportExtX != 0 &&
         mapping.viewportExtY != 0 && mapping.mode >= MM_TEXT && mapping.mode <= MM_ANISOTROPIC;
}

std::int16_t ClampToShort(long long value) { return static_cast<std::int16_t>(std::clamp(value, -32768LL, 32767LL)); }
