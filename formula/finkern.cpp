// Financial kernels (see finkern.h).
//
// The growth factor (1 + r)^n and its excess (1 + r)^n - 1 are formed so that neither loses the
// digits of a small rate: 1 + r alone rounds away everything of r below 1e-16, which for r = 1e-9
// leaves only seven correct digits in (1 + r)^n - 1 and so in every payment and future value.
#include "formula/finkern.h"

#include <cmath>

namespace {

constexpr int kPolynomialSteps = 100;
constexpr int kDatedIrrCounter = 50;  // decremented before each step: 49 steps
constexpr double kNewtonTolerance = 1e-7;
constexpr double kDaysPerYear = 365.0;

struct Growth {
  double factor;    // (1 + r)^n
  double minusOne;  // (1 + r)^n - 1
};

// (1 + r)^n and (1 + r)^n - 1 for r > -1, each within a few ulps.
Growth CompoundGrowth(double r, double n) {
  const double onePlus = 1.0 + r;
  // The exact rounding error of 1 + r (two-sum), put back to first order: (u + e)^n = u^n (1 + n e / u).
  const double back = onePlus - 1.0;
  const double error = (1.0 - (onePlus - back)) + (r - back);
  double factor = std::pow(onePlus, n);
  if (error != 0.0 && std::isfinite(factor)) factor += factor * (n * error / onePlus);
  // Near 1 the difference cancels: take it from the logarithm instead.
  const double exponent = n * std::log1p(r);
  const double minusOne = std::fabs(exponent) < 0.5 ? std::expm1(exponent) : factor - 1.0;
  return {factor, minusOne};
}

// Replaces the n dates flows[0 .. n-1] by (floor(date) - base) / 365.
void ReplaceDatesByYears(double* flows, int n, double base) {
  for (int i = 0; i < n; ++i) flows[i] = (std::floor(flows[i]) - base) / kDaysPerYear;
}

// Sum of value / (1 + rate)^t over the n pairs of year fraction t and value; with `slope` also the
// sum of value * t / (1 + rate)^(t + 1), the negated derivative by the rate.
double SumDiscounted(const double* flows, int n, double rate, double* slope) {
  const double onePlus = 1.0 + rate;
  double sum = 0.0;
  double derivative = 0.0;
  for (int i = 0; i < n; ++i) {
    const double years = flows[i];
    const double value = flows[n + i];
    const double discount = std::pow(onePlus, years);
    sum += value / discount;
    derivative += value * years / (discount * onePlus);
  }
  if (slope != nullptr) *slope = derivative;
  return sum;
}

// Horner's value of c0 x^m + c1 x^(m-1) + ... + cm.
double EvaluateCashFlowPolynomial(const double* flows, int degree, double x) {
  double f = 0.0;
  for (int i = 0; i <= degree; ++i) f = f * x + flows[i];
  return f;
}

// A root x > 0 of `f` near `start` (> 0), or 0 when no sign change of f is found between 2^-60
// and 2^60 times start. Newton's method on a polynomial of high degree, started below the root,
// is carried to a negative root or off to nowhere: for ten level payments and a rate of 30 % a
// guess of 10 % ends at about -183 %. The rate, though, is the positive root of 1 + rate, and a
// sign change of f brackets one: the nearest bracket on either side of the start is narrowed by
// bisection to the last bit.
template <typename Function>
double FindPositiveRoot(Function f, double start) {
  const double atStart = f(start);
  if (!std::isfinite(atStart)) return 0.0;
  if (atStart == 0.0) return start;
  double lo = 0.0;
  double hi = 0.0;
  double fLo = 0.0;
  double inner = start, outer = start, fInner = atStart, fOuter = atStart;
  for (int widening = 0; widening < 60 && hi == 0.0; ++widening) {
    const double up = outer * 2.0, down = inner * 0.5;
    const double fUp = f(up), fDown = f(down);
    if (fUp == 0.0) return up;
    if (fDown == 0.0) return down;
    if (std::isfinite(fUp) && (fUp < 0.0) != (fOuter < 0.0)) {
      lo = outer, hi = up, fLo = fOuter;
    } else if (std::isfinite(fDown) && (fDown < 0.0) != (fInner < 0.0)) {
      lo = down, hi = inner, fLo = fDown;
    }
    outer = up, inner = down, fOuter = fUp, fInner = fDown;
  }
  if (hi == 0.0) return 0.0;
  for (int halving = 0; halving < 200; ++halving) {
    const double mid = lo + (hi - lo) * 0.5;
    if (mid <= lo || mid >= hi) break;  // the bracket is two neighbouring doubles
    const double fMid = f(mid);
    if (fMid == 0.0) return mid;
    if ((fMid < 0.0) == (fLo < 0.0)) {
      lo = mid, fLo = fMid;
    } else {
      hi = mid;
    }
  }
  return std::fabs(f(lo)) <= std::fabs(f(hi)) ? lo : hi;
}

}  // namespace

double AnnuityFutureValue(double rate, double periods, double payment, double presentValue, std::int16_t atStart) {
  if (rate == 0.0) return -presentValue - payment * periods;
  if (rate <= -1.0) return 0.0;
  if (atStart != 0) payment = payment * (1.0 + rate);
  const Growth growth = CompoundGrowth(rate, periods);
  return -presentValue * growth.factor - growth.minusOne * payment / rate;
}

double AnnuityPayment(double rate, double periods, double presentValue, double futureValue, std::int16_t atStart) {
  if (rate <= -1.0 || periods == 0.0) return 0.0;
  if (rate == 0.0) return -(futureValue + presentValue) / periods;
  const Growth growth = CompoundGrowth(rate, periods);
  double payment = -rate * (presentValue * growth.factor + futureValue) / growth.minusOne;
  if (atStart != 0) payment = payment / (1.0 + rate);
  return payment;
}

NumericStatus DoubleDecliningDepreciation(double cost, double salvage, double life, double period, double& result) {
  if (!std::isfinite(cost) || !std::isfinite(salvage) || !std::isfinite(life) || !std::isfinite(period)) {
    return NS_DOMAIN;
  }
  if (cost <= salvage || salvage < 0.0 || period > life || period <= 0.0) return NS_DOMAIN;
  if (life <= 2.0) {
    result = period <= 1.0 ? cost - salvage : 0.0;
    return NS_OK;
  }
  // The book value lost during the period, neither end going below the salvage value.
  const double keep = 1.0 - 2.0 / life;
  const double opening = std::fmax(cost * std::pow(keep, std::fmax(period - 1.0, 0.0)), salvage);
  const double closing = std::fmax(cost * std::pow(keep, period), salvage);
  result = opening - closing;
  return NS_OK;
}

NumericStatus SolveCashFlowPolynomial(double* values, std::int16_t count, double start) {
  const double* flows = values;
  int degree = count;
  while (degree > 0 && flows[0] == 0.0) {
    --degree;
    ++flows;
  }
  if (degree <= 0) return NS_DOMAIN;

  // Newton's method; a root it finds with x > 0 stands. A root with x <= 0 (a rate at or below
  // -100 %) or a search that does not converge falls back to a bracketed positive root.
  double x = start;
  NumericStatus status = NS_DOMAIN;
  for (int step = 0; step < kPolynomialSteps; ++step) {
    // f, f' and the size of the terms of f, by Horner's scheme in one pass.
    double f = 0.0;
    double slope = 0.0;
    double size = 0.0;
    const double magnitude = std::fabs(x);
    for (int i = 0; i < degree; ++i) {
      f = f * x + flows[i];
      slope = slope * x + (degree - i) * flows[i];
      size = size * magnitude + std::fabs(flows[i]);
    }
    f = f * x + flows[degree];
    size = size * magnitude + std::fabs(flows[degree]);
    if (!std::isfinite(f) || !std::isfinite(slope)) break;

    // |f| < 1e-7 alone would accept any x for flows of a few millionths; requiring f to be small
    // beside its own terms too keeps the root the same when all flows are scaled.
    if (std::fabs(f) < kNewtonTolerance && std::fabs(f) <= kNewtonTolerance * size) {
      if (slope != 0.0) x = x - f / slope;
      status = NS_OK;
      break;
    }
    if (slope == 0.0) return NS_DIV_ZERO;
    const double change = f / slope;
    x = x - change;
    if (std::fabs(change) < kNewtonTolerance) {
      status = NS_OK;
      break;
    }
  }
  if (status != NS_OK || !(x > 0.0)) {
    if (!std::isfinite(start)) return NS_DOMAIN;
    const double root = FindPositiveRoot(
        [flows, degree](double at) { return EvaluateCashFlowPolynomial(flows, degree, at); }, start > 0.0 ? start : 1.0);
    if (root > 0.0) {
      x = root;
      status = NS_OK;
    }
  }
  if (status == NS_OK) values[0] = x;
  return status;
}

NumericStatus DatedIrr(double* flows, std::int16_t n, double& rate) {
  if (n < 1) return NS_DOMAIN;
  ReplaceDatesByYears(flows, n, flows[0]);
  const double guess = rate;
  double r = rate;
  for (int counter = kDatedIrrCounter; --counter > 0;) {
    double slope = 0.0;
    const double f = SumDiscounted(flows, n, r, &slope);
    // A rate at or below -1, or an overflowing discount, ends Newton's search instead of wandering.
    if (!std::isfinite(f) || !std::isfinite(slope)) break;
    if (f == 0.0) {
      rate = r;
      return NS_OK;
    }
    if (slope == 0.0) break;
    const double change = f / slope;
    r = r + change;
    if (std::fabs(change) < kNewtonTolerance) {
      rate = r;
      return NS_OK;
    }
  }
  // Newton's steps overshoot to rates below -1 when the guess lies far above a negative rate; a
  // bracketed root of the value as a function of 1 + rate does not.
  if (!std::isfinite(guess)) return NS_DOMAIN;
  const double root = FindPositiveRoot(
      [flows, n](double onePlus) { return SumDiscounted(flows, n, onePlus - 1.0, nullptr); },
      guess > -1.0 ? 1.0 + guess : 1.0);
  if (!(root > 0.0)) return NS_DOMAIN;
  rate = root - 1.0;
  return NS_OK;
}

double DatedNpv(double* flows, std::int16_t n, double rate) {
  if (n < 1) return 0.0;
  ReplaceDatesByYears(flows, n, std::floor(flows[0]));
  return SumDiscounted(flows, n, rate, nullptr);
}
