// Distribution and Bessel kernels over the special functions: gamma, F, Student's t, binomial and
// Poisson distributions, and the modified Bessel functions I_n and K_n of whole order.
//
// The Bessel functions of order 0 and 1 are the 8-digit polynomial approximations of the Handbook of
// Mathematical Functions (9.8.1 to 9.8.8, good to about 5e-7 relative); higher orders come from the
// power series (I) and the upward recurrence (K).
#include "formula/distrib.h"

#include <cmath>

#include "formula/intkern.h"
#include "formula/gammakern.h"

DistribState distrib = {};

void ResetDistribState() { distrib = DistribState{}; }

namespace {

constexpr int kBesselSeriesCap = 100000;  // the series needs about x/2 + 40 sqrt(x) terms

// Tables highest power first. The small-argument ones are in t^2 and hold zeros at the odd powers
// so that they run through EvaluatePolynomial at t itself.
constexpr double kI0Small[13] = {0.0045813, 0.0, 0.0360768, 0.0, 0.2659732, 0.0, 1.2067492,
                                 0.0,       3.0899424, 0.0, 3.5156229, 0.0, 1.0};
constexpr double kI0Large[9] = {0.00392377, -0.01647633, 0.02635537, -0.02057706, 0.00916281,
                                -0.00157565, 0.00225319, 0.01328592, 0.39894228};
constexpr double kI1Small[13] = {0.00032411, 0.0, 0.00301532, 0.0, 0.02658733, 0.0, 0.15084934,
                                 0.0,        0.51498869, 0.0, 0.87890594, 0.0, 0.5};
constexpr double kI1Large[9] = {-0.00420059, 0.01787654, -0.02895312, 0.02282967, -0.01031555,
                                0.00163801,  -0.00362018, -0.03988024, 0.39894228};
constexpr double kK0Small[13] = {0.00000740, 0.0, 0.00010750, 0.0, 0.00262698, 0.0, 0.03488590,
                                 0.0,        0.23069756, 0.0, 0.42278420, 0.0, -0.57721566};
constexpr double kK0Large[7] = {0.00053208, -0.00251540, 0.00587872, -0.01062446,
                                0.02189568, -0.07832358, 1.25331414};
constexpr double kK1Small[13] = {-0.00004686, 0.0, -0.00110404, 0.0, -0.01919402, 0.0, -0.18156897,
                                 0.0,         -0.67278579, 0.0, 0.15443144, 0.0, 1.0};
constexpr double kK1Large[7] = {-0.00068245, 0.00325614, -0.00780353, 0.01504268,
                                -0.03655620, 0.23498619, 1.25331414};

constexpr double kTinyPositive = 4.450147717014403e-308;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kSqrtTwoPi = 2.5066282746310002;
// Orders above this leave the upward recurrence of BesselK for the expansion in the order.
constexpr double kBesselKRecurrenceCap = 500.0;
constexpr int kQuantileSearchCap = 64;            // halvings of a gap between whole numbers below 2^53
constexpr double kExactWholeLimit = 9007199254740992.0;  // 2^53

double ClampToLargest(double v) {
  if (v > SF_LARGEST_VALUE) return SF_LARGEST_VALUE;
  if (v < -SF_LARGEST_VALUE) return -SF_LARGEST_VALUE;
  return v;
}

// I_n(x) for x > 0 and a whole n >= 0.
double BesselIPositive(double x, double n) {
  if (n == 0.0) {
    if (x < 3.75) return EvaluatePolynomial(x / 3.75, kI0Small, 12);
    return ClampToLargest(EvaluatePolynomial(3.75 / x, kI0Large, 8) * (std::exp(x) / std::sqrt(x)));
  }
  if (n == 1.0) {
    if (x < 3.75) return x * EvaluatePolynomial(x / 3.75, kI1Small, 12);
    return ClampToLargest(EvaluatePolynomial(3.75 / x, kI1Large, 8) * (std::exp(x) / std::sqrt(x)));
  }
  // Sum of (x/2)^(n+2m) / (m! (n+m)!).
  double h = x / 2.0;
  double g = n * std::log(h);
  if (g < SF_UNDERFLOW_LOG) return 0.0;
  double term = std::pow(h, n) / Factorial(n);
  if (!(term > 0.0) || !std::isfinite(term)) {
    // h^n beyond the double range although the first term is not (I_170(700) is about 1e293,
    // 350^170 is not): the power in two halves with n! between them keeps every digit.
    const double half = std::floor(n / 2.0);
    term = std::pow(h, half) / Factorial(n) * std::pow(h, n - half);
  }
  if (!(term > 0.0) || !std::isfinite(term)) {
    // n! beyond the double range too: the first term through logarithms (n ln h carries an
    // absolute error of a few ulps of itself into the result).
    double logTerm = g - LogGamma(n + 1.0);
    if (logTerm > SF_OVERFLOW_LOG) return SF_LARGEST_VALUE;
    if (logTerm < SF_UNDERFLOW_LOG) return 0.0;
    term = std::exp(logTerm);
  }
  double q = h * h;
  double s = 0.0;
  for (int m = 1; m <= kBesselSeriesCap; ++m) {
    s += term;
    // The ratio first: term * q alone overflows near the top of the range.
    term *= q / (m * (n + m));
    if (term == 0.0 || term / s <= SF_MACHINE_EPSILON || !std::isfinite(s)) break;
  }
  return ClampToLargest(s);
}

// K_0 and K_1 for x > 0; above x = 2 both scaled by e^x (the recurrence is linear, so it runs on
// the scaled values): near the top of the range e^-x alone underflows although K_n(x) for a large
// n is still a normal double (K_170(709.7) is about 1e-299).
void BesselK01(double x, double* k0, double* k1) {
  if (x <= 2.0) {
    *k0 = -std::log(x / 2.0) * BesselIPositive(x, 0.0) + EvaluatePolynomial(x / 2.0, kK0Small, 12);
    *k1 = std::log(x / 2.0) * BesselIPositive(x, 1.0) + EvaluatePolynomial(x / 2.0, kK1Small, 12) / x;
    return;
  }
  *k0 = EvaluatePolynomial(2.0 / x, kK0Large, 6) / std::sqrt(x);
  *k1 = EvaluatePolynomial(2.0 / x, kK1Large, 6) / std::sqrt(x);
}

// Undoes the scaling of BesselK01.
double UnscaleBesselK(double x, double v) {
  if (x <= 2.0) return v;
  return v > 0.0 ? std::exp(std::log(v) - x) : 0.0;
}

// K_n(x) for n above kBesselKRecurrenceCap by the uniform asymptotic expansion in the order
// (Debye): with z = x / n, t = 1 / sqrt(1 + z^2) and eta = sqrt(1 + z^2) + ln(z / (1 + sqrt(1 + z^2))),
// K_n(n z) ~ sqrt(pi / (2n)) e^(-n eta) t^(1/2) (1 - u1(t)/n + u2(t)/n^2 - u3(t)/n^3 + u4(t)/n^4);
// the next term is below n^-5 < 1e-13 here. Worked in logarithms: the result over- or underflows
// long before its parts do.
double BesselKLargeOrder(double x, double n) {
  const double z = x / n;
  const double root = std::hypot(1.0, z);  // sqrt(1 + z^2) without overflow
  const double t = 1.0 / root;
  const double eta = root + std::log(z / (1.0 + root));
  const double t2 = t * t;
  const double u1 = t * (3.0 - 5.0 * t2) / 24.0;
  const double u2 = t2 * (81.0 + t2 * (-462.0 + t2 * 385.0)) / 1152.0;
  const double u3 = t * t2 * (30375.0 + t2 * (-369603.0 + t2 * (765765.0 - t2 * 425425.0))) / 414720.0;
  const double u4 =
      t2 * t2 *
      (4465125.0 + t2 * (-94121676.0 + t2 * (349922430.0 + t2 * (-446185740.0 + t2 * 185910725.0)))) /
      39813120.0;
  const double series = 1.0 - u1 / n + u2 / (n * n) - u3 / (n * n * n) + u4 / (n * n * n * n);
  const double logK = 0.5 * std::log(kHalfPi / n) - n * eta - 0.5 * std::log(root) + std::log(series);
  if (!(logK <= SF_OVERFLOW_LOG)) return SF_LARGEST_VALUE;
  return std::exp(logK);
}

}  // namespace

double GammaCdf(double x, double shape, double scale) { return LowerIncompleteGamma(shape, x / scale); }

double GammaUpperTail(double x, double shape, double scale) { return UpperIncompleteGamma(shape, x / scale); }

int GammaInverseInPlace(double& p, double shape, double scale) {
  // Solved on the lower tail itself: through 1 - p a small p would lose its digits.
  p = InverseLowerIncompleteGamma(shape, p) * scale;
  return 1;
}

double GammaUpperInverse(double q, double shape, double scale) {
  return InverseUpperIncompleteGamma(shape, q) * scale;
}

double FUpperTail(std::int16_t df1, std::int16_t df2, double x) {
  if (df1 <= 0 || df2 <= 0 || !(x >= 0.0)) return 0.0;
  return IncompleteBeta(df2 / 2.0, df1 / 2.0, df2 / (df2 + df1 * x));
}

double FInverse(std::int16_t df1, std::int16_t df2, double p) {
  if (df1 <= 0 || df2 <= 0 || !(p > 0.0 && p <= 1.0)) return 0.0;
  double w = InverseIncompleteBeta(df2 / 2.0, df1 / 2.0, p);
  return ClampToLargest((df2 - df2 * w) / (df1 * w));
}

double StudentTCdf(std::int16_t k, double t) {
  if (k <= 0) return 0.0;
  if (t == 0.0) return 0.5;
  if (std::isinf(t)) return t > 0.0 ? 1.0 : 0.0;
  double rk = k;
  if (t < -1.0) return 0.5 * IncompleteBeta(0.5 * rk, 0.5, rk / (rk + t * t));
  double x = std::fabs(t);
  double z = 1.0 + x * x / rk;
  double p;
  // sum of the terms prod (j - 1) / (z j) over j = start, start + 2, ..., k - 2
  auto finiteSum = [k, z](int j) {
    double f = 1.0, term = 1.0;
    for (; j <= k - 2 && term / f > SF_MACHINE_EPSILON; j += 2) {
      term *= (j - 1) / (z * j);
      f += term;
    }
    return f;
  };
  if (k % 2 != 0) {
    double s = x / std::sqrt(rk);
    p = std::atan(s);
    if (k > 1) p += finiteSum(3) * s / z;
    p *= 0.6366197723675814;
  } else {
    p = finiteSum(2) * x / std::sqrt(z * rk);
  }
  // Rounding can carry the sum a little past 1, which would make 1 - cdf negative.
  if (p > 1.0) p = 1.0;
  if (t < 0.0) p = -p;
  return 0.5 + 0.5 * p;
}

double StudentTUpperTail(std::int16_t k, double t) { return StudentTCdf(k, -t); }

double BinomialCdf(std::int16_t k, std::int16_t n, double p) {
  if (!(p >= 0.0 && p <= 1.0) || k < 0 || n < k) return 0.0;
  if (k == n) return 1.0;
  double d = n - k;
  if (k == 0) return std::pow(1.0 - p, d);
  return IncompleteBeta(d, k + 1.0, 1.0 - p);
}

double PoissonCdf(std::int16_t k, double mean) {
  if (k < 0 || !(mean > 0.0)) return 0.0;
  return UpperIncompleteGamma(k + 1.0, mean);
}

double BesselK(double x, double n) {
  if (std::isnan(x) || std::isnan(n)) return x + n;
  n = std::floor(n);
  if (n < 0.0) return 0.0;
  if (x <= 0.0) return SF_LARGEST_VALUE;
  // The recurrence runs n levels; at an infinite order or argument it would never end.
  if (x == HUGE_VAL) return 0.0;
  if (n == HUGE_VAL) return SF_LARGEST_VALUE;  // K_n(x) grows without bound in n
  if (x < 0.0002 && n >= 1.0) {
    // Leading term of the expansion at 0: K_n(x) ~ (n - 1)! / 2 * (2 / x)^n.
    double fact = Factorial(n - 1.0);
    if (fact < 0.0) return SF_LARGEST_VALUE;
    return ClampToLargest(0.5 * fact * std::pow(2.0 / x, n));
  }
  if (n > kBesselKRecurrenceCap) {
    // The recurrence would run n levels (and never end once n + 1 == n): the uniform expansion
    // in the order takes its place, more accurate there than the recurrence ever is.
    distrib.besselKPrevious = BesselKLargeOrder(x, n - 1.0);
    return BesselKLargeOrder(x, n);
  }
  double previous, current;
  BesselK01(x, &previous, &current);
  if (n == 0.0) return UnscaleBesselK(x, previous);
  // K_(j+1) = K_(j-1) + (2j / x) K_j, once per level.
  for (double j = 1.0; j < n && std::isfinite(current); j += 1.0) {
    double next = previous + 2.0 * j * current / x;
    previous = current;
    current = next;
  }
  if (n >= 2.0) distrib.besselKPrevious = ClampToLargest(UnscaleBesselK(x, previous));
  return ClampToLargest(UnscaleBesselK(x, current));
}

double BesselI(double x, double n) {
  if (std::isnan(x) || std::isnan(n)) return x + n;
  n = std::floor(n);
  if (n < 0.0) return 0.0;
  double ax = std::fabs(x);
  if (ax <= kTinyPositive) return n == 0.0 ? 1.0 : 0.0;
  double v = BesselIPositive(ax, n);
  // I_n is even for even n and odd for odd n.
  return (x < 0.0 && std::fmod(n, 2.0) != 0.0) ? -v : v;
}

double PoissonProbability(double k, double mean) {
  if (std::isnan(k) || std::isnan(mean)) return k + mean;
  if (k < 0.0 || !(mean > 0.0)) return k == 0.0 && mean == 0.0 ? 1.0 : 0.0;
  if (k == 0.0) return std::exp(-mean);
  if (k == HUGE_VAL || mean == HUGE_VAL) return 0.0;
  return std::exp(-StirlingError(k) - BinomialDeviance(k, mean)) / (kSqrtTwoPi * std::sqrt(k));
}

double BinomialProbability(double k, double n, double p) {
  if (std::isnan(k) || std::isnan(n) || std::isnan(p)) return k + n + p;
  if (!(p >= 0.0 && p <= 1.0) || k < 0.0 || k > n || n == HUGE_VAL) return 0.0;
  const double q = 1.0 - p;
  if (p == 0.0) return k == 0.0 ? 1.0 : 0.0;
  if (q == 0.0) return k == n ? 1.0 : 0.0;
  if (k == 0.0) return std::exp(p < 0.1 ? -BinomialDeviance(n, n * q) - n * p : n * std::log(q));
  if (k == n) return std::exp(q < 0.1 ? -BinomialDeviance(n, n * p) - n * q : n * std::log(p));
  const double logTerm = StirlingError(n) - StirlingError(k) - StirlingError(n - k) - BinomialDeviance(k, n * p) -
                         BinomialDeviance(n - k, n * q);
  // 1 / sqrt(2 pi k (n - k) / n), with the ratio formed first so that nothing overflows.
  return std::exp(logTerm) / (kSqrtTwoPi * std::sqrt(k * ((n - k) / n)));
}

namespace {

// The normal approximation of the binomial quantile with its skewness and continuity terms,
// within [0, n].
double ApproximateBinomialQuantile(double n, double p, double criterion) {
  const double q = 1.0 - p, z = NormalInverse(criterion), sd = std::sqrt(n * p) * std::sqrt(q);
  const double k = std::ceil(n * p - 0.5 + z * sd + (z * z - 1.0) * (q - p) / 6.0);
  return k < 0.0 ? 0.0 : k > n ? n : k;
}

}  // namespace

double BinomialQuantile(double n, double p, double criterion) {
  if (std::isnan(n) || std::isnan(p) || std::isnan(criterion)) return n + p + criterion;
  n = std::floor(n);
  if (n < 0.0 || !(p > 0.0 && p < 1.0)) return 0.0;
  if (!(criterion > 0.0)) return 0.0;
  if (n == HUGE_VAL) return n;
  // Whole doubles are 2 or more apart beyond 2^53 and the beta fractions overflow: the
  // approximation errs by less than that spacing.
  if (n > kExactWholeLimit) return ApproximateBinomialQuantile(n, p, criterion);
  auto cdf = [n, p](double k) { return k >= n ? 1.0 : IncompleteBeta(n - k, k + 1.0, 1.0 - p); };
  // Bracket the answer from the approximation outward in doubling steps (it is usually within a
  // count or two, so the bracket takes two evaluations), then bisect: cdf(lo) < criterion <=
  // cdf(hi) throughout, with lo = -1 standing for "no k". At most 54 steps each way.
  const double guess = ApproximateBinomialQuantile(n, p, criterion);
  double lo, hi;
  double stride = 1.0;
  if (cdf(guess) >= criterion) {
    hi = guess;
    lo = guess - 1.0;
    for (int step = 0; step < kQuantileSearchCap && lo >= 0.0 && cdf(lo) >= criterion; ++step) {
      hi = lo;
      stride *= 2.0;
      lo = hi - stride;
    }
    if (lo < 0.0) lo = -1.0;
  } else {
    lo = guess;
    hi = guess + 1.0;
    for (int step = 0; step < kQuantileSearchCap && hi < n && cdf(hi) < criterion; ++step) {
      lo = hi;
      stride *= 2.0;
      hi = lo + stride;
    }
    if (hi > n) hi = n;
  }
  for (int step = 0; step < kQuantileSearchCap && hi - lo > 1.0; ++step) {
    const double mid = std::floor(lo + (hi - lo) / 2.0);
    if (mid <= lo || mid >= hi) break;
    if (cdf(mid) >= criterion) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}
