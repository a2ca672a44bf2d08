// Named numeric conversions: one table of edge values through every conversion from doubles, and
// the integer forms at the limits of each width.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/convert.h"

namespace {

// Checks three ways of fitting a number into a narrower integer: saturating clamps to the nearest
// limit, wrapping keeps the low bits of the truncated value, and the OrZero forms give 0 when the
// rounded result does not fit. One table drives the conversions from doubles, with the expected
// results written out beside each input. The later tests cover use at compile time and integer
// sources of differing sign and width.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double k2p31 = 2147483648.0;
constexpr double k2p52 = 4503599627370496.0;  // from here on every double is whole
// From here doubles are 2 apart, so the table adds only even amounts to it; the odd 7 is added to
// k2p52, where it is still exact.
constexpr double k2p53 = 9007199254740992.0;

struct EdgeCase {
  double x;
  std::int16_t saturate16;
  std::uint16_t saturateU16;
  std::int32_t saturate32;
  std::uint32_t saturateU32;
  // Wrapping drops the fraction toward zero, then works modulo 2^16 or 2^32: 70000 - 65536 gives
  // 4464. NaN and the infinities give 0.
  std::int16_t wrap16;
  std::uint16_t wrapU16;
  std::int32_t wrap32;
  std::uint32_t wrapU32;
  // The range is checked after flooring: -32768.5 becomes -32769, which does not fit 16 bits, so 0
  // is expected.
  std::int16_t floor16;  // FloorToInt16OrZero
  std::int32_t floor32;
  // Truncation moves the same -32768.5 to -32768, which fits, so this column differs from floor16
  // there.
  std::int16_t trunc16;  // TruncToInt16OrZero
  std::int32_t trunc32;
};

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// x, saturate to int16 uint16 int32 uint32, wrap to int16 uint16 int32 uint32, floor-or-0 to
// int16 int32, trunc-or-0 to int16 int32.
constexpr EdgeCase kEdges[] = {
    {kNaN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {kInf, 32767, 65535, kMax32, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0, 0},
    {-kInf, -32768, 0, kMin32, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-0.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-0.5, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0},
    {32767.9, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767},
    {32768.0, 32767, 32768, 32768, 32768, -32768, 32768, 32768, 32768, 0, 32768, 0, 32768},
    {-32768.5, -32768, 0, -32768, 0, -32768, 32768, -32768, 0xFFFF8000u, 0, -32769, -32768, -32768},
    {65535.5, 32767, 65535, 65535, 65535, -1, 65535, 65535, 65535, 0, 65535, 0, 65535},
    {70000.0, 32767, 65535, 70000, 70000, 4464, 4464, 70000, 70000, 0, 70000, 0, 70000},
    {-1.0, -1, 0, -1, 0, -1, 65535, -1, 0xFFFFFFFFu, -1, -1, -1, -1},
    {k2p31, 32767, 65535, kMax32, 0x80000000u, 0, 0, kMin32, 0x80000000u, 0, 0, 0, 0},
    {-k2p31, -32768, 0, kMin32, 0, 0, 0, kMin32, 0x80000000u, 0, kMin32, 0, kMin32},
    {-k2p31 - 0.5, -32768, 0, kMin32, 0, 0, 0, kMin32, 0x80000000u, 0, 0, 0, kMin32},
    {k2p53, 32767, 65535, kMax32, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0, 0},
    {k2p53 + 2.0 + 65536.0 * 3.0, 32767, 65535, kMax32, 0xFFFFFFFFu, 2, 2, 196610, 196610, 0, 0, 0, 0},
    {-(k2p52 + 5.0 * 65536.0 + 7.0), -32768, 0, kMin32, 0, -7, 65529, -327687, 0xFFFAFFF9u, 0, 0, 0, 0},
    {1e300, 32767, 65535, kMax32, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0, 0},
};

TEST(ConvertTest, EdgeValuesFromDoubles) {
  for (const EdgeCase& c : kEdges) {
    // Adds the input to any failure message, since the expectations name only the conversion and
    // not the row.
    SCOPED_TRACE(c.x);
    EXPECT_EQ(SaturateToInt16(c.x), c.saturate16);
    EXPECT_EQ(SaturateToUint16(c.x), c.saturateU16);
    EXPECT_EQ(SaturateToInt32(c.x), c.saturate32);
    EXPECT_EQ(SaturateToUint32(c.x), c.saturateU32);
    EXPECT_EQ(WrapToInt16(c.x), c.wrap16);
    EXPECT_EQ(WrapToUint16(c.x), c.wrapU16);
    EXPECT_EQ(WrapToInt32(c.x), c.wrap32);
    EXPECT_EQ(WrapToUint32(c.x), c.wrapU32);
    EXPECT_EQ(FloorToInt16OrZero(c.x), c.floor16);
    EXPECT_EQ(FloorToInt32OrZero(c.x), c.floor32);
    EXPECT_EQ(TruncToInt16OrZero(c.x), c.trunc16);
    EXPECT_EQ(TruncToInt32OrZero(c.x), c.trunc32);
  }
}

// The checks happen while compiling: a wrong value, or a conversion that is no longer constexpr,
// stops the build. Integer arguments are covered too, with 40000 wrapping to 40000 - 65536 =
// -25536.
TEST(ConvertTest, ConversionsAreConstantExpressions) {
  static_assert(SaturateToInt16(1e9) == 32767);
  static_assert(WrapToUint16(-1.0) == 65535);
  static_assert(FloorToInt16OrZero(-2.5) == -3);
  static_assert(SaturateToInt16(40000) == 32767);
  static_assert(WrapToInt16(40000) == -25536);
  SUCCEED();
}

TEST(ConvertTest, BetweenIntegers) {
  EXPECT_EQ(SaturateToInt16(std::int64_t{-40000}), -32768);
  EXPECT_EQ(SaturateToInt16(65535u), 32767);
  EXPECT_EQ(SaturateToUint16(-1), 0);
  // The low 16 bits of 2^40 are all zero, so narrowing before clamping would give 0 in place of
  // 65535.
  EXPECT_EQ(SaturateToUint16(std::uint64_t{1} << 40), 65535);
  // As an unsigned value this is 2^31, one above the int32 maximum; read as signed it would be
  // negative and clamp wrongly.
  EXPECT_EQ(SaturateToInt32(std::uint32_t{0x80000000u}), kMax32);
  EXPECT_EQ(SaturateToInt32(std::int64_t{-5000000000}), kMin32);
  EXPECT_EQ(SaturateToUint32(-7), 0u);
  // The same 65535 saturates to 32767 above; here its bits are kept and read as signed.
  EXPECT_EQ(WrapToInt16(65535u), -1);
  EXPECT_EQ(WrapToUint16(-2), 65534);
  EXPECT_EQ(WrapToInt32(std::uint32_t{0xFFFFFFFFu}), -1);
  EXPECT_EQ(WrapToUint32(std::int64_t{-1}), 0xFFFFFFFFu);
  // Only the low 32 bits remain; the leading 0x12 is dropped.
  EXPECT_EQ(WrapToUint32(std::uint64_t{0x1234567890}), 0x34567890u);
}

}  // namespace
