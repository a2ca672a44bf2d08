// Named numeric conversions to 16 and 32 bits, for the platform and the module alike.
//
// A C++ cast from a double to an integer is undefined when the truncated value does not fit, and
// a cast between integers silently keeps the low bits. Every such conversion goes through one of
// these, whose name says what happens at the edges:
//
//   Wrap...       the low 16 or 32 bits of the integer (two's complement); from a double the
//                 value is truncated toward zero first and NaN or an infinity gives 0.
//   Saturate...   the nearest value of the range: too large gives the largest, too small the
//                 smallest; from a double the value is truncated toward zero first, NaN gives 0.
//   Floor...OrZero / Trunc...OrZero
//                 floor(x) or trunc(x) when it fits the range, else 0 (NaN included).
//
// All are constexpr and never undefined; the table of edge values (NaN, infinities, ±0.5, 32767.9,
// -32768.5, 2^31, 2^53) is in platform/tests/convert_test.cpp.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace qmx_convert_detail {

// trunc(x) for a finite x, computed without a conversion to an integer.
constexpr double Trunc(double x) {
  if (!(x == x) || x == std::numeric_limits<double>::infinity() || x == -std::numeric_limits<double>::infinity())
    return x;
  if (x >= 4503599627370496.0 || x <= -4503599627370496.0) return x;  // |x| >= 2^52: already whole
  return static_cast<double>(static_cast<std::int64_t>(x));
}

constexpr double Floor(double x) {
  const double t = Trunc(x);
  return t > x ? t - 1.0 : t;
}

template <class Int>
constexpr Int SaturateDouble(double x) {
  if (!(x == x)) return 0;
  constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double high = static_cast<double>(std::numeric_limits<Int>::max());
  if (x <= low) return std::numeric_limits<Int>::min();
  if (x >= high) return std::numeric_limits<Int>::max();
  return static_cast<Int>(x);  // inside the range: truncation toward zero, defined
}

// The low `Bits` bits of trunc(x) as `Int`; 0 for NaN and the infinities.
template <class Int>
constexpr Int WrapDouble(double x) {
  if (!(x == x) || x == std::numeric_limits<double>::infinity() || x == -std::numeric_limits<double>::infinity())
    return 0;
  const double t = Trunc(x);
  // fmod by 2^32 keeps the value exact (every double of that size is an integer); the result lies
  // in (-2^32, 2^32), which an int64 holds.
  double r = t;
  if (r >= 4294967296.0 || r <= -4294967296.0) {
    const double period = 4294967296.0;
    r -= Trunc(r / period) * period;  // exact: r / period and the product only shift exponents
  }
  const auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(r));
  using Unsigned = std::make_unsigned_t<Int>;
  return static_cast<Int>(static_cast<Unsigned>(bits));
}

template <class Int>
constexpr Int WholeOrZero(double whole) {
  if (!(whole >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        whole <= static_cast<double>(std::numeric_limits<Int>::max())))
    return 0;
  return static_cast<Int>(whole);
}

template <class To, std::integral From>
constexpr To SaturateInteger(From value) {
  if constexpr (std::is_signed_v<From>) {
    if (std::cmp_less(value, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
  }
  if (std::cmp_greater(value, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  return static_cast<To>(value);
}

template <class To, std::integral From>
constexpr To WrapInteger(From value) {
  using Unsigned = std::make_unsigned_t<To>;
  return static_cast<To>(static_cast<Unsigned>(static_cast<std::make_unsigned_t<From>>(value)));
}

}  // namespace qmx_convert_detail

// ---- from doubles ---------------------------------------------------------------------------------

constexpr std::int16_t SaturateToInt16(double x) { return qmx_convert_detail::SaturateDouble<std::int16_t>(x); }
constexpr std::uint16_t SaturateToUint16(double x) { return qmx_convert_detail::SaturateDouble<std::uint16_t>(x); }
constexpr std::int32_t SaturateToInt32(double x) { return qmx_convert_detail::SaturateDouble<std::int32_t>(x); }
constexpr std::uint32_t SaturateToUint32(double x) { return qmx_convert_detail::SaturateDouble<std::uint32_t>(x); }

constexpr std::int16_t WrapToInt16(double x) { return qmx_convert_detail::WrapDouble<std::int16_t>(x); }
constexpr std::uint16_t WrapToUint16(double x) { return qmx_convert_detail::WrapDouble<std::uint16_t>(x); }
constexpr std::int32_t WrapToInt32(double x) { return qmx_convert_detail::WrapDouble<std::int32_t>(x); }
constexpr std::uint32_t WrapToUint32(double x) { return qmx_convert_detail::WrapDouble<std::uint32_t>(x); }

constexpr std::int16_t FloorToInt16OrZero(double x) {
  return qmx_convert_detail::WholeOrZero<std::int16_t>(qmx_convert_detail::Floor(x));
}
constexpr std::int32_t FloorToInt32OrZero(double x) {
  return qmx_convert_detail::WholeOrZero<std::int32_t>(qmx_convert_detail::Floor(x));
}
constexpr std::int16_t TruncToInt16OrZero(double x) {
  return qmx_convert_detail::WholeOrZero<std::int16_t>(qmx_convert_detail::Trunc(x));
}
constexpr std::int32_t TruncToInt32OrZero(double x) {
  return qmx_convert_detail::WholeOrZero<std::int32_t>(qmx_convert_detail::Trunc(x));
}

// ---- between integers -----------------------------------------------------------------------------

template <std::integral From>
constexpr std::int16_t SaturateToInt16(From value) { return qmx_convert_detail::SaturateInteger<std::int16_t>(value); }
template <std::integral From>
constexpr std::uint16_t SaturateToUint16(From value) { return qmx_convert_detail::SaturateInteger<std::uint16_t>(value); }
template <std::integral From>
constexpr std::int32_t SaturateToInt32(From value) { return qmx_convert_detail::SaturateInteger<std::int32_t>(value); }
template <std::integral From>
constexpr std::uint32_t SaturateToUint32(From value) { return qmx_convert_detail::SaturateInteger<std::uint32_t>(value); }

template <std::integral From>
constexpr std::int16_t WrapToInt16(From value) { return qmx_convert_detail::WrapInteger<std::int16_t>(value); }
template <std::integral From>
constexpr std::uint16_t WrapToUint16(From value) { return qmx_convert_detail::WrapInteger<std::uint16_t>(value); }
template <std::integral From>
constexpr std::int32_t WrapToInt32(From value) { return qmx_convert_detail::WrapInteger<std::int32_t>(value); }
template <std::integral From>
constexpr std::uint32_t WrapToUint32(From value) { return qmx_convert_detail::WrapInteger<std::uint32_t>(value); }
