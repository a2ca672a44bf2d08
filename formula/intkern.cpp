// Integer and combinatorial kernels (see intkern.h).
//
// Products of many factors are carried as an unevaluated sum hi + lo of two doubles (about 106
// significant bits), with the rounding error of every product and quotient recovered exactly by a
// fused multiply-add. The rounding errors of up to a thousand steps then stay far below the last
// bit of hi, and hi is the exact whole number rounded once.
#include "formula/intkern.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <numeric>

IntKernState intKern = {1};

namespace {

constexpr std::uint64_t kStartSeed = 1;

// The largest whole n with n! finite and the largest n with n!! finite.
constexpr double kFactorialLimit = 170.6243769563027;
constexpr double kDoubleFactorialLimit = 300.0;

// A double-double number: value hi + lo with |lo| at most half an ulp of hi.
struct WideValue {
  double hi;
  double lo;
};

// value * m for a whole factor m. Overflow gives {inf, 0}.
WideValue MultiplyWide(WideValue value, double m) {
  const double product = value.hi * m;
  if (!std::isfinite(product)) return {product, 0.0};
  const double error = std::fma(value.hi, m, -product) + value.lo * m;
  const double hi = product + error;
  return {hi, error - (hi - product)};
}

// value / d for a whole divisor d >= 1.
WideValue DivideWide(WideValue value, double d) {
  const double quotient = value.hi / d;
  // The remainder hi - quotient * d is a double and the fused multiply-add gives it exactly.
  const double remainder = std::fma(-quotient, d, value.hi) + value.lo;
  const double correction = remainder / d;
  const double hi = quotient + correction;
  return {hi, correction - (hi - quotient)};
}

// Whole numbers up to 2^53 multiply exactly in plain doubles: factors are gathered in such a group
// first, and only whole groups enter the double-double product (seven factors of 170! at a time).
constexpr double kExactLimit = 9007199254740992.0;  // 2^53

// The product n * (n - step) * (n - 2 step) * ... over the factors above 1, for whole n >= 2.
double ProductDownTo2(double n, double step) {
  WideValue product = {1.0, 0.0};
  double group = 1.0;
  for (double factor = n; factor > 1.0; factor -= step) {
    if (group * factor > kExactLimit) {
      product = MultiplyWide(product, group);
      group = factor;
    } else {
      group *= factor;
    }
  }
  return MultiplyWide(product, group).hi;
}

// count * up / down, dividing first where the product alone would overflow.
WideValue ScaleWide(WideValue count, double up, double down) {
  if (count.hi > DBL_MAX / up) return MultiplyWide(DivideWide(count, down), up);
  return DivideWide(MultiplyWide(count, up), down);
}

}  // namespace

double Factorial(double x) {
  const double n = std::floor(x);
  if (!(n >= 0.0 && n <= kFactorialLimit)) return -1.0;  // NaN fails here too
  if (n <= 1.0) return 1.0;
  return ProductDownTo2(n, 1.0);
}

double DoubleFactorial(double x) {
  const double n = std::floor(x);
  if (!(n >= 0.0 && n <= kDoubleFactorialLimit)) return -1.0;
  if (n <= 1.0) return 1.0;
  return ProductDownTo2(n, 2.0);
}

double CountCombinations(double n, double k) {
  if (std::isnan(n) || std::isnan(k)) return std::numeric_limits<double>::quiet_NaN();
  if (k < 0.0 || k > n) return 0.0;
  if (k > n / 2.0) k = n - k;
  if (k == 0.0) return 1.0;
  if (k == 1.0) return n;
  if (std::isinf(n)) return n;
  // C(base + i, i) for i = 1 .. k, factors going up and down together, so the running value stays
  // within 2^53 of a count of combinations and never far beyond the result (a numerator of
  // factorials over a denominator overflows long before C(340, 170) does). Because base >= k >= i
  // every step at least doubles the count, so the loop overflows and ends within about 1030 steps.
  const double base = n - k;
  WideValue count = {1.0, 0.0};
  double up = 1.0;    // exact product of the factors base + i gathered since the last scaling
  double down = 1.0;  // exact product of the matching i
  for (double i = 1.0; i <= k; i += 1.0) {
    const double factor = base + i;
    if (up * factor > kExactLimit || down * i > kExactLimit) {
      count = ScaleWide(count, up, down);
      if (std::isinf(count.hi)) return count.hi;
      up = factor;
      down = i;
    } else {
      up *= factor;
      down *= i;
    }
  }
  return ScaleWide(count, up, down).hi;
}

double GreatestCommonDivisor(double a, double b) {
  a = std::fabs(std::trunc(a));
  b = std::fabs(std::trunc(b));
  if (!std::isfinite(a) || !std::isfinite(b)) return std::numeric_limits<double>::quiet_NaN();
  // Below 2^64 the numbers convert exactly to 64-bit integers. Above, Euclid by remainders in
  // doubles: fmod is exact, and Lame's bound keeps it below 1500 steps (the cap guards that claim).
  constexpr double kTwoTo64 = 18446744073709551616.0;
  if (a < kTwoTo64 && b < kTwoTo64) {
    return static_cast<double>(std::gcd(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b)));
  }
  for (int step = 0; b != 0.0 && step < 4096; ++step) {
    const double remainder = std::fmod(a, b);
    a = b;
    b = remainder;
  }
  return a;
}

double UniformRandom() {
  intKern.randomState = intKern.randomState * 6364136223846793005ull + 1442695040888963407ull;
  // The high bits of a power-of-two linear congruential generator are its best ones.
  const auto r = static_cast<unsigned>((intKern.randomState >> 48) & 0x7FFFu);
  return static_cast<double>(r) / 32768.0;
}

void ResetIntKernState() { intKern.randomState = kStartSeed; }

void SeedUniformRandom(std::uint64_t seed) { intKern.randomState = seed; }
