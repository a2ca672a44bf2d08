// The numeric dispatchers; see dispatch.h. Each case lists its domain conditions in the order they
// are tested; the first that holds gives the status.
#include "formula/dispatch.h"

#include <cmath>
#include <initializer_list>

#include "core/dateserial.h"
#include "formula/datetime.h"
#include "formula/distrib.h"
#include "formula/finkern.h"
#include "formula/gammakern.h"
#include "formula/intkern.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTrigLimit = 134217727.0;      // 2^27 - 1: larger angles are refused
constexpr double kExpUpper = SF_OVERFLOW_LOG;   // 709.782712893384
constexpr double kExpLower = SF_UNDERFLOW_LOG;  // -708.3964185322641
constexpr double kInverseClamp = 5000000.0;     // the normal inverses stand in this for +/- infinity
constexpr double kBesselOrderCap = 32767.0;     // orders of J, K and Y are taken at most this
constexpr double kCombinationsLimit = 170000.0;
constexpr double kChiDegreesLimit = 1e10;
constexpr double kBesselIOrderLimit = 170.6243769563027;

// ---- the exact trigonometric values --------------------------------------------------------------

// The doubles nearest to k pi / 2 for the k of each class (mpmath): class 0 the even multiples of
// pi, 1 the angles pi/2 + 2j pi, 2 the odd multiples of pi, 3 the angles 3 pi/2 + 2j pi.
constexpr double kQuarterTurns[4][6] = {
    {6.283185307179586, 12.566370614359172, 18.84955592153876, 25.132741228718345, 31.41592653589793,
     37.69911184307752},
    {1.5707963267948966, 7.853981633974483, 14.137166941154069, 20.420352248333657, 26.703537555513243,
     32.98672286269283},
    {3.141592653589793, 9.42477796076938, 15.707963267948966, 21.991148575128552, 28.274333882308138,
     34.55751918948773},
    {4.71238898038469, 10.995574287564276, 17.278759594743864, 23.56194490192345, 29.845130209103036,
     36.12831551628262}};

// The class of |a| (0..3), or -1 when it is none of the listed angles.
int QuarterTurnClass(double a) {
  const double m = std::fabs(a);
  for (int c = 0; c < 4; ++c) {
    for (double angle : kQuarterTurns[c]) {
      if (m == angle) return c;
    }
  }
  return -1;
}

// ---- helpers ------------------------------------------------------------------------------------

bool IsWhole(double v) { return v == std::trunc(v); }

// trunc(v) is even: frac(trunc(v) * 0.5) = 0.
bool IsEvenWhole(double v) {
  const double half = std::trunc(v) * 0.5;
  return half == std::trunc(half);
}

// floor(v) taken at most `cap` (NaN stays NaN).
double FloorAtMost(double v, double cap) {
  const double f = std::floor(v);
  return f > cap ? cap : f;
}

// The integer and fractional-dollar step of DOLLARDE and DOLLARFR: 10^d with d the number of
// decimal digits of f (log10 f itself when it is whole).
double DecimalScaleOf(double f) {
  const double l = std::log10(f);
  return std::pow(10.0, IsWhole(l) ? l : std::floor(l) + 1.0);
}

// A result is pushed only when it is finite.
NumericStatus Finish(double& out, double value) {
  if (!std::isfinite(value)) return NS_DOMAIN;
  out = value;
  return NS_OK;
}

// NormalInverse clamped to +/- 5000000, the stand-in of the infinite ends.
double ClampedNormalInverse(double p) {
  const double z = NormalInverse(p);
  if (std::fabs(z) > kInverseClamp) return z > 0 ? kInverseClamp : -kInverseClamp;
  return z;
}

NumericStatus Trigonometric(double& value, Opcode opcode) {
  double a = value;
  if (std::fabs(a) > kTrigLimit) return NS_DOMAIN;
  const int c = QuarterTurnClass(a);
  if (c == 0) a = 0.0;
  const double sign = a > 0 ? 1.0 : -1.0;
  switch (opcode) {
    case OP_COS:
      if (c == 2) return Finish(value, -1.0);
      if (c == 1 || c == 3) return Finish(value, 0.0);
      return Finish(value, std::cos(a));
    case OP_SIN:
      if (c == 1) return Finish(value, sign);
      if (c == 2) return Finish(value, 0.0);
      if (c == 3) return Finish(value, -sign);
      return Finish(value, std::sin(a));
    default:  // OP_TAN
      if (c == 2) return Finish(value, 0.0);
      if (c == 1 || c == 3) return NS_DOMAIN;
      return Finish(value, std::tan(a));
  }
}

// ROUND_UP_ODD and ROUND_UP_EVEN: away from 0 to a whole number, then on to the next odd or even.
double RoundUpToParity(double a, bool odd) {
  const double s = a >= 0 ? 1.0 : -1.0;
  double n = std::trunc(a);
  if (a != n) n += s;
  const bool even = IsEvenWhole(n);
  return (odd ? !even : even) ? n : n + s;
}

// erf(b) - erf(a) for a <= b. Where both ends lie beyond 1/2 on one side, erf is near +/-1 at both
// and the difference is taken of erfc instead, which keeps the digits of a small integral in the
// tail; nearer 0 erf itself is the smaller value.
double ErrorFunctionBetween(double a, double b) {
  if (a >= 0.5) return ComplementaryErrorFunction(a) - ComplementaryErrorFunction(b);
  if (b <= -0.5) return ComplementaryErrorFunction(-b) - ComplementaryErrorFunction(-a);
  return ErrorFunction(b) - ErrorFunction(a);
}

// PERMUT(n, k): the product (n - k + 1) ... n from the smallest factor, refused as soon as a factor
// would carry it past the double range. Every factor from the second on is at least 2, so the loop
// ends within about 1030 factors.
NumericStatus Permutations(double& result, double a, double b) {
  const double k = std::floor(b), n = std::floor(a);
  if (k < 0 || n < k) return NS_DOMAIN;
  double product = 1.0;
  const double first = n - k + 1.0;
  for (double j = 0; j < k; j += 1.0) {
    const double factor = first + j;
    if (!(std::log(factor) + std::log(product) <= kExpUpper)) return NS_DOMAIN;  // NaN too
    product *= factor;
  }
  return Finish(result, product);
}

NumericStatus Combinations(double& result, double a, double b) {
  const double n = std::floor(a), k = std::floor(b);
  if (k > n || k < 0) return NS_DOMAIN;
  if (n > kCombinationsLimit || k > kCombinationsLimit) return NS_DOMAIN;
  if (k == 0 || k == n) return Finish(result, 1.0);
  if (k == 1 || k == n - 1) return Finish(result, n);
  return Finish(result, CountCombinations(n, k));
}

NumericStatus DollarFraction(double& result, double a, double b, bool toDecimal) {
  const double f = std::floor(b);
  if (!(f > 0)) return NS_DOMAIN;
  // The whole part toward zero, so that a negative price is the mirror of the positive one.
  const double i = std::trunc(a);
  const double scale = DecimalScaleOf(f);
  return Finish(result, toDecimal ? i + (a - i) * scale / f : i + (a - i) * f / scale);
}

// The integer orders of the library's Bessel functions of the first and second kind.
NumericStatus BesselJY(double& result, double a, double b, bool second) {
  if (b < 0 && second) return NS_DOMAIN;
  const double n = FloorAtMost(b, kBesselOrderCap);
  if (n < 0) return NS_DOMAIN;
  if (std::isnan(n)) return NS_DOMAIN;
  const int order = static_cast<int>(n);
  if (second) return Finish(result, order == 0 ? y0(a) : order == 1 ? y1(a) : yn(order, a));
  return Finish(result, order == 0 ? j0(a) : order == 1 ? j1(a) : jn(order, a));
}

// A count of F degrees of freedom: floor, at most 32767, as the kernels take it; 0 for NaN.
std::int16_t DegreesOfFreedom(double v) {
  const double f = FloorAtMost(v, kBesselOrderCap);
  if (!(f > 0)) return 0;
  return static_cast<std::int16_t>(f);
}

NumericStatus FDistribution(double& result, double b, double c, bool inverse) {
  const double x = result;
  if (x < 0) return NS_DOMAIN;
  const std::int16_t m = DegreesOfFreedom(b), n = DegreesOfFreedom(c);
  if (m <= 0 || n <= 0) return NS_DOMAIN;
  if (!inverse) return Finish(result, FUpperTail(m, n, x));
  if (x > 1) return NS_DOMAIN;
  const double v = FInverse(m, n, x);
  return Finish(result, v == 0 && x < 0.5 ? kInverseClamp : v);
}

NumericStatus Date(double& result, double b, double c) {
  const double day = result, month = b, year = c;
  for (double v : {day, month, year}) {
    if (!(v >= 1 && v <= 20000)) return NS_DOMAIN;  // NaN too
  }
  const auto d = static_cast<std::int16_t>(day), m = static_cast<std::int16_t>(month);
  auto y = static_cast<std::int16_t>(year);
  if (year < 100) y = static_cast<std::int16_t>(1900 + y);
  if (!IsValidDate(d, m, y)) return NS_DOMAIN;
  return Finish(result, DateFunctionSerial(d, m, y));  // the number formats' serial of the date
}

}  // namespace

int NumericDispatcherOf(Opcode opcode) {
  const int o = opcode;
  if ((o >= 147 && o <= 160) || o == 171 || (o >= 406 && o <= 410) || o == 647 || o == 648 ||
      (o >= 651 && o <= 661) || (o >= 663 && o <= 667)) {
    return 1;
  }
  if (o == 163 || o == 176 || o == 179 || o == 180 || (o >= 419 && o <= 421) || o == 680 || o == 681 ||
      (o >= 684 && o <= 694) || (o >= 696 && o <= 699) || o == 780) {
    return 2;
  }
  if (o == 136 || (o >= 138 && o <= 141) || o == 185 || o == 430 || (o >= 556 && o <= 558) || o == 560 ||
      o == 561 || o == 563 || o == 565 || (o >= 567 && o <= 571) || o == 573 || o == 574) {
    return 3;
  }
  return 0;
}

FormulaError FormulaErrorOfStatus(NumericStatus status) {
  if (status == NS_OK) return FE_NONE;
  if (status == NS_DIV_ZERO) return FE_DIV_ZERO;
  return FE_VALUE;
}

NumericStatus EvalUnaryFunction(double& value, Opcode opcode) {
  const double a = value;
  switch (opcode) {
    case OP_FLOOR: return Finish(value, std::floor(a));
    case OP_ABS: return Finish(value, std::fabs(a));
    case OP_PERCENT: return Finish(value, a / 100.0);
    case OP_SIGN: return Finish(value, a > 0 ? 1.0 : a < 0 ? -1.0 : 0.0);
    case OP_SQRT:
      if (a < 0) return NS_DOMAIN;
      return Finish(value, std::sqrt(a));
    case OP_LOG10:
      if (a <= 0) return NS_DOMAIN;
      return Finish(value, std::log10(a));
    case OP_LN:
      if (a <= 0) return NS_DOMAIN;
      return Finish(value, std::log(a));
    case OP_COS:
    case OP_SIN:
    case OP_TAN: return Trigonometric(value, opcode);
    case OP_ASIN:
      if (a < -1 || a > 1) return NS_DOMAIN;
      return Finish(value, std::asin(a));
    case OP_ACOS:
      if (a < -1 || a > 1) return NS_DOMAIN;
      return Finish(value, std::acos(a));
    case OP_ATAN: return Finish(value, std::atan(a));
    case OP_EXP:
      if (a > kExpUpper || a < kExpLower) return NS_DOMAIN;
      return Finish(value, std::exp(a));
    case OP_NEGATE: return Finish(value, a * -1.0);
    case OP_IS_EVEN: return Finish(value, IsEvenWhole(a) ? 1.0 : 0.0);
    case OP_IS_ODD: return Finish(value, IsEvenWhole(a) ? 0.0 : 1.0);
    case OP_TRUNCATE: return Finish(value, std::trunc(a));
    case OP_ROUND_UP_ODD: return Finish(value, RoundUpToParity(a, true));
    case OP_ROUND_UP_EVEN: return Finish(value, RoundUpToParity(a, false));
    case OP_NORMAL_STD_DIST: return Finish(value, NormalCdf(a));
    case OP_NORMAL_STD_INVERSE:
      if (a < 0 || a > 1) return NS_DOMAIN;
      return Finish(value, ClampedNormalInverse(a));
    case OP_GAMMA:
      if (a <= 0 && IsWhole(a)) return NS_DOMAIN;
      if (a > SF_GAMMA_LIMIT) return NS_DOMAIN;
      return Finish(value, GammaFunction(a));
    case OP_FACTORIAL:
      if (!(std::floor(a) >= 0 && std::floor(a) <= 170)) return NS_DOMAIN;
      return Finish(value, Factorial(a));
    case OP_DOUBLE_FACTORIAL:
      if (!(std::floor(a) >= 0 && std::floor(a) <= 300)) return NS_DOMAIN;
      return Finish(value, DoubleFactorial(a));
    // The inverse hyperbolic functions come from the library: ln(a + sqrt(a a + 1)) takes ln 0 for
    // a large negative a and a a overflows beyond 1e154, where the functions are ordinary.
    case OP_ACOSH:
      if (a < 1) return NS_DOMAIN;
      return Finish(value, std::acosh(a));
    case OP_ASINH: return Finish(value, std::asinh(a));
    case OP_ATANH:
      if (a <= -1 || a >= 1) return NS_DOMAIN;
      return Finish(value, std::atanh(a));
    case OP_COSH:
      if (std::fabs(a) > kTrigLimit) return NS_DOMAIN;
      return Finish(value, std::cosh(a));
    case OP_SINH:
      if (std::fabs(a) > kTrigLimit) return NS_DOMAIN;
      return Finish(value, std::sinh(a));
    case OP_TANH:
      if (std::fabs(a) > kTrigLimit) return NS_DOMAIN;
      return Finish(value, std::tanh(a));
    case OP_ERFC:
      if (a < 0) return NS_DOMAIN;
      return Finish(value, ComplementaryErrorFunction(a));
    case OP_SQRT_PI:
      if (a < 0) return NS_DOMAIN;
      return Finish(value, std::sqrt(a * kPi));
    case OP_FISHER:  // 0.5 ln((1 + a) / (1 - a)), without its cancellation near 0
      if (a <= -1 || a >= 1) return NS_DOMAIN;
      return Finish(value, std::atanh(a));
    case OP_FISHER_INVERSE:  // (e^2a - 1) / (e^2a + 1)
      if (2 * a > kExpUpper) return NS_DOMAIN;
      return Finish(value, std::tanh(a));
    case OP_GAMMA_LN:
      if (a <= 0 || a >= SF_LOG_GAMMA_LIMIT) return NS_DOMAIN;
      return Finish(value, LogGamma(a));
    case OP_RADIANS: return Finish(value, a * kPi / 180.0);
    case OP_DEGREES: return Finish(value, a * 180.0 / kPi);
    default: return NS_NOT_HANDLED;
  }
}

NumericStatus EvalBinaryFunction(double& result, double a, Opcode opcode, bool secondOmitted) {
  double b = result;
  switch (opcode) {
    case OP_MOD:  // a - b trunc(a / b), exactly
      if (b == 0) return NS_DIV_ZERO;
      return Finish(result, std::fmod(a, b));
    case OP_DIV:
      if (b == 0) return NS_DIV_ZERO;
      return Finish(result, a / b);
    case OP_SUB: return Finish(result, a - b);
    case OP_POWER:
      if (a < 0 && !IsWhole(b)) return NS_DOMAIN;
      if (a == 0 && b == 0) return NS_DOMAIN;
      return Finish(result, std::pow(a, b));
    case OP_CEILING_MULTIPLE:
    case OP_FLOOR_MULTIPLE:
    case OP_ROUND_MULTIPLE: {
      if (b == 0) return NS_DIV_ZERO;
      const double q = a / b;
      if (q < 0) return NS_DOMAIN;
      const double t = std::trunc(q), f = q - t;
      double m = t;
      if (opcode == OP_CEILING_MULTIPLE && f != 0) m = t + 1;
      if (opcode == OP_ROUND_MULTIPLE && f >= 0.5) m = t + 1;
      return Finish(result, b * m);
    }
    case OP_CHI_DIST: {  // the upper tail, computed as such (1 - cdf loses a small tail)
      const double n = std::floor(b);
      if (a < 0) return NS_DOMAIN;
      if (!(n >= 1 && n <= kChiDegreesLimit)) return NS_DOMAIN;
      return Finish(result, GammaUpperTail(a, n / 2, 2));
    }
    case OP_CHI_INVERSE: {  // solved on the upper tail itself, so that a small a keeps its digits
      const double n = std::floor(b);
      if (a < 0 || a > 1) return NS_DOMAIN;
      if (!(n >= 1 && n <= kChiDegreesLimit)) return NS_DOMAIN;
      return Finish(result, GammaUpperInverse(a, n / 2, 2));
    }
    case OP_LOG:
      if (secondOmitted) b = 10;
      if (a <= 0 || b <= 0) return NS_DOMAIN;
      if (b == 1) return NS_DIV_ZERO;
      return Finish(result, b == 10 ? std::log10(a) : std::log(a) / std::log(b));
    case OP_GE_STEP: return Finish(result, a >= b ? 1.0 : 0.0);
    case OP_ERF:
      // ERF(a) and ERF(a, 0) are erf(a); any other upper limit makes it the integral from a to b.
      if (b == 0.0) {
        if (a < 0) return NS_DOMAIN;
        return Finish(result, ErrorFunction(a));
      }
      if (a > b) return NS_DOMAIN;
      return Finish(result, ErrorFunctionBetween(a, b));
    case OP_DELTA: return Finish(result, a == b ? 1.0 : 0.0);
    case OP_DOLLAR_DECIMAL: return DollarFraction(result, a, b, true);
    case OP_DOLLAR_FRACTION: return DollarFraction(result, a, b, false);
    case OP_BESSEL_I: {
      const double n = std::floor(b);
      if (n < 0) return NS_DOMAIN;
      if (a > kExpUpper) return NS_DOMAIN;
      if (n > kBesselIOrderLimit) return NS_DOMAIN;
      return Finish(result, BesselI(a, n));
    }
    case OP_BESSEL_J: return BesselJY(result, a, b, false);
    case OP_BESSEL_K: {
      const double n = FloorAtMost(b, kBesselOrderCap);
      if (n < 0) return NS_DOMAIN;
      if (n > SF_GAMMA_LIMIT) return NS_DOMAIN;
      if (a > kExpUpper) return NS_DOMAIN;
      if (a <= 0) return NS_DOMAIN;
      return Finish(result, BesselK(a, n));
    }
    case OP_BESSEL_Y: return BesselJY(result, a, b, true);
    case OP_EFFECTIVE_RATE: {
      const double n = std::floor(b);
      if (a <= 0) return NS_DOMAIN;
      if (!(n >= 1)) return NS_DOMAIN;
      // (1 + a / n)^n - 1 through log1p and expm1: 1 + a / n rounds to 1 for a large n.
      return Finish(result, std::expm1(n * std::log1p(a / n)));
    }
    case OP_NOMINAL_RATE: {
      const double n = std::floor(b);
      if (a <= 0) return NS_DOMAIN;
      if (!(n >= 1)) return NS_DOMAIN;
      return Finish(result, std::expm1(std::log1p(a) / n) * n);  // ((a + 1)^(1/n) - 1) n
    }
    case OP_QUOTIENT:
      if (b == 0) return NS_DIV_ZERO;
      return Finish(result, std::trunc(a / b));
    case OP_RANDOM_BETWEEN:
      if (a > b) return NS_DOMAIN;
      return Finish(result, a + (b - a) * UniformRandom());
    case OP_COMBINATIONS: return Combinations(result, a, b);
    case OP_PERMUTATIONS: return Permutations(result, a, b);
    default: return NS_NOT_HANDLED;
  }
}

NumericStatus EvalTernaryFunction(double& result, double b, double c, Opcode opcode) {
  const double a = result;
  switch (opcode) {
    case OP_DATE: return Date(result, b, c);
    case OP_LOAN_PAYMENT:  // principal a, rate b, periods c
      if (c == 0) return NS_DIV_ZERO;
      if (b <= -1) return NS_DOMAIN;
      return Finish(result, -AnnuityPayment(b, c, a, 0, 0));
    case OP_PAYMENTS_FUTURE_VALUE:  // payment a, rate b, periods c
      if (b <= -1) return NS_DOMAIN;
      return Finish(result, -AnnuityFutureValue(b, c, a, 0, 0));
    case OP_PAYMENTS_PRESENT_VALUE:
      if (b <= -1) return NS_DOMAIN;
      if (b == 0) return Finish(result, a * c);
      return Finish(result, a * -std::expm1(-c * std::log1p(b)) / b);  // a (1 - (1 + b)^-c) / b
    case OP_PERIODS_TO_REPAY: {  // payment a, rate b, present value c
      if (a == 0) return NS_DIV_ZERO;
      if (b <= -1) return NS_DOMAIN;
      const double r = c * b / a;
      if (1 - r <= 0) return NS_DOMAIN;
      if (b == 0) return Finish(result, c / a);
      return Finish(result, -std::log1p(-r) / std::log1p(b));
    }
    case OP_STRAIGHT_LINE_DEPRECIATION:  // cost a, salvage b, life c
      if (b > a) return NS_DOMAIN;
      if (c == 0) return NS_DIV_ZERO;
      return Finish(result, (a - b) / c);
    case OP_TIME: return Finish(result, (a + (b + c / 60) / 60) / 24);
    case OP_CRITICAL_BINOMIAL: {  // trials a, probability b, criterion c
      const double n = std::floor(a);
      if (n < 0) return NS_DOMAIN;
      if (c <= 0 || c >= 1) return NS_DOMAIN;
      if (b <= 0 || b >= 1) return NS_DOMAIN;
      return Finish(result, BinomialQuantile(n, b, c));
    }
    case OP_F_DIST: return FDistribution(result, b, c, false);
    case OP_F_INVERSE: return FDistribution(result, b, c, true);
    case OP_NEGATIVE_BINOMIAL_DIST: {  // failures a, successes b, probability c
      const double f = std::floor(a), s = std::floor(b);
      if (c <= 0 || c >= 1) return NS_DOMAIN;
      if (f + s - 1 <= 0) return NS_DOMAIN;
      if (s <= 0) return NS_DOMAIN;
      // C(f + s - 1, s - 1) c^s (1 - c)^f = s / (f + s) times the binomial term of s in f + s.
      return Finish(result, s / (f + s) * BinomialProbability(s, f + s, c));
    }
    case OP_NORMAL_INVERSE:  // probability a, mean b, deviation c
      if (a < 0 || a > 1) return NS_DOMAIN;
      if (c <= 0) return NS_DOMAIN;
      if (a == 0) return Finish(result, -kInverseClamp);
      if (a == 1) return Finish(result, kInverseClamp);
      {
        const double z = NormalInverse(a);
        if (std::fabs(z) > kInverseClamp) return Finish(result, z > 0 ? kInverseClamp : -kInverseClamp);
        return Finish(result, c * z + b);
      }
    case OP_POISSON_DIST: {  // events a, mean b, cumulative flag c
      const double k = std::floor(a);
      if (k < 0) return NS_DOMAIN;
      if (b <= 0) return NS_DOMAIN;
      if (!(k <= SF_GAMMA_LIMIT)) return NS_DOMAIN;
      if (c != 0) return Finish(result, PoissonCdf(static_cast<std::int16_t>(k), b));
      // e^-b b^k / k!, formed without the factorial (171! is beyond the doubles) or the power.
      return Finish(result, PoissonProbability(k, b));
    }
    case OP_STANDARDIZE:
      if (c == 0) return NS_DOMAIN;
      return Finish(result, (a - b) / c);
    case OP_CONFIDENCE: {  // alpha a, deviation b, size c
      const double n = std::floor(c);
      if (a <= 0 || a >= 1) return NS_DOMAIN;
      if (n <= 0 || b <= 0) return NS_DOMAIN;
      // NormalInverse((2 - a) / 2) is -NormalInverse(a / 2), which keeps the digits of a small a.
      return Finish(result, -NormalInverse(a / 2) * b / std::sqrt(n));
    }
    case OP_EXPONENTIAL_DIST: {  // x a, rate b, cumulative flag c
      if (a < 0) return NS_DOMAIN;
      if (b <= 0) return NS_DOMAIN;
      const double u = a * b;
      return Finish(result, c != 0 ? -std::expm1(-u) : b * std::exp(-u));
    }
    case OP_GAMMA_INVERSE: {  // probability a, shape b, scale c
      if (a < 0 || a > 1) return NS_DOMAIN;
      if (b <= 0 || c <= 0) return NS_DOMAIN;
      double p = a;
      GammaInverseInPlace(p, b, c);
      return Finish(result, p);
    }
    case OP_LOGNORMAL_INVERSE: {  // probability a, mean b, deviation c
      if (a <= 0 || a >= 1) return NS_DOMAIN;
      if (c <= 0) return NS_DOMAIN;
      const double u = b + c * NormalInverse(a);
      if (u > kExpUpper) return NS_DOMAIN;
      return Finish(result, std::exp(u));
    }
    case OP_LOGNORMAL_DIST:
      if (a <= 0) return NS_DOMAIN;
      if (c <= 0) return NS_DOMAIN;
      return Finish(result, NormalCdf((std::log(a) - b) / c));
    case OP_TBILL_PRICE:  // settlement a, maturity b, discount c
      if (c <= 0) return NS_DOMAIN;
      if (a >= b) return NS_DOMAIN;
      return Finish(result, (1 - c * (b - a) / 360) * 100);
    case OP_TBILL_YIELD:  // settlement a, maturity b, price c
      if (c <= 0) return NS_DOMAIN;
      if (a >= b) return NS_DOMAIN;
      return Finish(result, ((100 - c) / c) / ((b - a) / 360));
    default: return NS_NOT_HANDLED;
  }
}

int DeterminantOrder(int rows, int columns) {
  if (rows != columns || rows < 1 || rows > DETERMINANT_MAX_ORDER) return 0;
  return rows;
}

SeriesSum StartSeriesSum(double x, double n, double m) { return SeriesSum{x, n, m, 0.0}; }

NumericStatus AddSeriesTerm(SeriesSum& series, double coefficient) {
  if (series.x < 0 && !IsWhole(series.exponent)) return NS_DOMAIN;
  const double sum = series.sum + coefficient * std::pow(series.x, series.exponent);
  if (!std::isfinite(sum)) return NS_DOMAIN;
  series.sum = sum;
  series.exponent += series.step;
  return NS_OK;
}
