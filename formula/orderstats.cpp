// The order-statistics family of the evaluator; see orderstats.h.
#include "formula/orderstats.h"

#include <algorithm>
#include <cmath>

#include "formula/arraystat.h"
#include "formula/distrib.h"
#include "formula/evalstack.h"
#include "formula/funcargs.h"
#include "formula/gammakern.h"
#include "formula/intkern.h"
#include "formula/listwalk.h"

namespace {

// Calls store(x) for each number of the list entry: array number elements, range number cells row
// by row, a plain number; anything else is skipped. EVAL_OK or EVAL_DEFER.
template <typename Store>
int WalkListNumbers(const std::uint8_t* entry, Store&& store) {
  // The visitor returns FE_NONE for skipped elements as well, so an element of another kind does
  // not end the walk.
  auto visit = [&](std::uint8_t tag, double number, const char*) -> FormulaError {
    if (tag == EV_NUMBER) store(number);
    return FE_NONE;
  };
  switch (entry[0]) {
    case EV_ARRAY: return WalkArrayElements(entry, visit);
    case EV_RANGE: return WalkRangeCells(RangeBoundsOfEntry(entry), false, visit);
    case EV_NUMBER: store(EntryNumber(entry)); return EVAL_OK;
    default: return EVAL_OK;
  }
}

// The values and their count belong to one call. The kernels work in place and some leave their
// result in values[0], so a Gathered must live until that result has been read.
struct Gathered {
  NumberBuffer buffer;
  long count = 0;
};

// The numbers of the entries at depths from `first` to `last` (either direction) in a buffer.
int GatherNumbers(int first, int last, Gathered& g) {
  // The loops end at last + step, so `last` itself is visited in either direction: (2, 0) visits
  // 2, 1, 0 and (0, 1) visits 0, 1. With first equal to last the step is -1 and the single entry
  // is visited once.
  const int step = first >= last ? -1 : 1;
  auto walk = [&](auto&& take) {
    for (int depth = first; depth != last + step; depth += step) {
      const int status = WalkListNumbers(StackEntry(depth), take);
      if (status != EVAL_OK) return status;
    }
    return EVAL_OK;
  };
  // The bound is summed before any number is stored. A plain entry counts as 1 even when the walk
  // will skip it, so the bound can exceed the final g.count.
  long bound = 0;
  for (int depth = first; depth != last + step; depth += step) {
    const std::uint8_t* entry = StackEntry(depth);
    bound += entry[0] == EV_RANGE || entry[0] == EV_ARRAY ? ListItemSize(entry) : 1;
  }
  return GatherIntoBuffer(walk, ORDER_STAT_MAX_VALUES, bound, g.buffer, &g.count);
}

// Replaces the operands by the result. Callers come here only on success, and `value` is passed by
// copy, so it does not depend on the entries being dropped.
int FinishList(int entries, double value) {
  for (int i = 0; i < entries; ++i) DropValue();
  return PushEvalResult(value);
}

// The lists have a variable number of items, taken from token[2]. They are gathered from the
// deepest entry up to the top, which is the order they were pushed in.
int EvalCountedList(Opcode opcode, const std::uint8_t* token) {
  const int items = token[2];
  if (items < 1 || StackDepth() < items) return FailEval(FE_VALUE);
  Gathered g;
  const int status = GatherNumbers(items - 1, 0, g);
  if (status != EVAL_OK) return status;
  const auto n = static_cast<std::uint16_t>(g.count);
  if (opcode == OP_MEDIAN) return FinishList(items, MedianOfArray(g.buffer.values, n));
  // A return of 0 means there is no mode to report; otherwise the kernel has put it in values[0].
  if (ModeOfArray(g.buffer.values, n) == 0) return FailEval(FE_VALUE);
  return FinishList(items, g.buffer.values[0]);
}

// Arguments come off the stack last first: the optional type, the tails, and then the two samples,
// which stay on the stack while they are read.
int EvalTTest() {
  double type = 0.0, tails = 0.0;
  if (!PopOptionalNumber(type, 3.0) || !PopNumber(tails)) return evaluator.error;
  type = std::floor(type);
  if (!(type >= 1.0)) return FailEval(FE_VALUE);
  if (StackDepth() < 2) return FailEval(FE_VALUE);
  // Sample 2 (the top) first, then sample 1.
  Gathered all;
  // GatherNumbers reports only a total, so the top sample is counted on its own first. With 4
  // numbers in the top list and 6 in the other, m is 4, the total is 10 and the kernel gets sizes
  // 4 and 6. The gathering order (0, 1) must match this, because the kernel finds the second
  // sample right after the first m values.
  long m = 0;
  int status = WalkListNumbers(StackEntry(0), [&m](double) { ++m; });
  if (status != EVAL_OK) return status;
  status = GatherNumbers(0, 1, all);
  if (status != EVAL_OK) return status;
  const long stored = all.count;
  const NumericStatus s = StudentTTest(all.buffer.values, static_cast<std::uint16_t>(m),
                                       static_cast<std::uint16_t>(stored - m), tails, type);
  if (s != NS_OK) return FailEval(s);
  return FinishList(2, all.buffer.values[0]);
}

int EvalPercentRank() {
  double digits = 0.0, x = 0.0;
  if (!PopOptionalNumber(digits, 3.0) || !PopNumber(x)) return evaluator.error;
  digits = std::floor(digits);
  // Written as a negated comparison so that a NaN is refused too.
  if (!(digits >= 1.0)) return FailEval(FE_VALUE);
  if (StackIsEmpty()) return FailEval(FE_VALUE);
  Gathered g;
  const int status = GatherNumbers(0, 0, g);
  if (status != EVAL_OK) return status;
  if (PercentRankOfArray(g.buffer.values, x, static_cast<std::uint16_t>(g.count), digits) == 0)
    return FailEval(FE_VALUE);
  return FinishList(1, g.buffer.values[0]);
}

// Handles the functions with one list and one number. The number is on top and is popped first,
// which leaves the list at depth 0.
int EvalOfData(Opcode opcode) {
  double v = 0.0;
  if (!PopNumber(v)) return evaluator.error;
  // The quartile number becomes a fraction and then shares the percentile path: 1.9 is floored to
  // 1 and gives 0.25, 4 gives 1.0, and 5 gives 1.25, which the range check refuses.
  if (opcode == OP_QUARTILE) v = std::floor(v) * 0.25;
  if ((opcode == OP_PERCENTILE || opcode == OP_QUARTILE || opcode == OP_TRIM_MEAN) && !(v >= 0.0 && v <= 1.0))
    return FailEval(FE_VALUE);
  if (StackIsEmpty()) return FailEval(FE_VALUE);
  Gathered g;
  const int status = GatherNumbers(0, 0, g);
  if (status != EVAL_OK) return status;
  const auto n = static_cast<std::uint16_t>(g.count);
  switch (opcode) {
    case OP_LARGE:
    case OP_SMALL: {
      const double k = std::floor(v);
      // The upper limit also covers an empty list: with a count of 0 no k passes, so nth_element
      // gets an index inside the buffer.
      if (!(k >= 1.0 && k <= static_cast<double>(g.count))) return FailEval(FE_VALUE);
      // The k-th element of the sorted numbers, found by selection: the same element a full sort
      // would leave there (cells and arrays hold no NaN), in linear time.
      const long index = opcode == OP_SMALL ? static_cast<long>(k) - 1 : g.count - static_cast<long>(k);
      double* values = g.buffer.values;
      std::nth_element(values, values + index, values + g.count);
      return FinishList(1, values[index]);
    }
    case OP_TRIM_MEAN:
      if (v == 1.0) return FailEval(FE_VALUE);
      return FinishList(1, TrimmedMeanOfArray(g.buffer.values, v, n));
    default: return FinishList(1, PercentileOfArray(g.buffer.values, v, n));
  }
}

// ---- distributions ------------------------------------------------------------------------------

std::int16_t ClampToShort(double x) { return static_cast<std::int16_t>(std::min(x, 32767.0)); }

int EvalDistribution(Opcode opcode) {
  // The arguments are popped from the top downwards into a[], so a[0] is the first argument
  // whatever the count. The two beta functions have optional bounds above their three required
  // arguments, and these must be popped first.
  double a[5] = {};
  int count = 4;
  if (opcode == OP_T_DIST) count = 3;
  if (opcode == OP_T_INVERSE) count = 2;
  const bool beta = opcode == OP_BETA_DIST || opcode == OP_BETA_INVERSE;
  if (beta) {
    if (!PopOptionalNumber(a[4], 1.0) || !PopOptionalNumber(a[3], 0.0)) return evaluator.error;
    count = 3;
  }
  for (int i = count - 1; i >= 0; --i)
    if (!PopNumber(a[i])) return evaluator.error;
  double r = 0.0;
  switch (opcode) {
    case OP_BINOMIAL_DIST: {
      const double x = std::floor(a[0]), n = std::floor(a[1]), p = a[2];
      if (!(x >= 0.0 && n >= x && p > 0.0 && p < 1.0)) return FailEval(FE_VALUE);
      if (a[3] == 0.0) {
        r = BinomialProbability(x, n, p);
      } else if (n <= 32767.0) {
        r = BinomialCdf(static_cast<std::int16_t>(x), static_cast<std::int16_t>(n), p);
      } else {
        // Beyond the 16-bit count of BinomialCdf the sum is taken as an incomplete beta function.
        // At x = n its first parameter would be 0, so that case is answered directly with 1.
        r = x >= n ? 1.0 : IncompleteBeta(n - x, x + 1.0, 1.0 - p);
      }
      break;
    }
    case OP_GAMMA_DIST: {
      const double x = a[0], shape = a[1], scale = a[2];
      if (!(x >= 0.0 && shape > 0.0 && scale > 0.0)) return FailEval(FE_VALUE);
      if (a[3] != 0.0) {
        // Shape 1 is the exponential distribution; expm1 keeps the digits of a small x / scale
        // that 1 - exp would lose.
        r = shape != 1.0 ? GammaCdf(x, shape, scale) : -std::expm1(-x / scale);
      } else {
        r = GammaDensity(x, shape, scale);
      }
      break;
    }
    case OP_HYPERGEOMETRIC_DIST: {
      const double x = std::floor(a[0]), n = std::floor(a[1]), m = std::floor(a[2]), big = std::floor(a[3]);
      // The lower limit is the overlap that cannot be avoided: with n = 7, m = 5 and a population
      // of 10, x must lie from 2 to 5.
      if (!(x >= 0.0 && x <= std::min(n, m) && x >= std::max(0.0, n + m - big) && n >= 0.0 && n <= big &&
            m >= 0.0 && m <= big && big >= 0.0))
        return FailEval(FE_VALUE);
      r = HypergeometricProbability(x, n, m, big);
      break;
    }
    case OP_NORMAL_DIST: {
      const double x = a[0], mean = a[1], s = a[2];
      if (!(s > 0.0)) return FailEval(FE_VALUE);
      const double z = (x - mean) / s;
      r = a[3] != 0.0 ? NormalCdf(z) : std::exp(-0.5 * z * z) / (std::sqrt(6.283185307179586) * s);
      break;
    }
    case OP_WEIBULL_DIST: {
      const double x = a[0], shape = a[1], scale = a[2];
      if (!(x >= 0.0 && shape > 0.0 && scale > 0.0)) return FailEval(FE_VALUE);
      r = a[3] != 0.0 ? -std::expm1(-std::pow(x / scale, shape)) : WeibullDensity(x, shape, scale);
      break;
    }
    case OP_T_DIST: {
      const double x = a[0], d = std::floor(a[1]), tails = std::floor(a[2]);
      if (!(x >= 0.0 && d >= 1.0 && tails >= 1.0 && tails <= 2.0)) return FailEval(FE_VALUE);
      // The tail count is 1 or 2 after flooring, so it serves directly as the factor. Degrees
      // above 32767 are clamped to fit the kernel's 16-bit parameter.
      r = StudentTUpperTail(ClampToShort(d), x) * tails;
      break;
    }
    case OP_T_INVERSE: {
      const double p = a[0], d = std::floor(a[1]);
      if (!(p >= 0.0 && d >= 1.0 && p <= 1.0)) return FailEval(FE_VALUE);
      // The inverse yields z = d / (d + t * t), which is then solved for t. For p = 0.5 and d = 1,
      // z is 0.5 and t is 1. A z of 0 would mean an infinite t, hence the error before the
      // division.
      const double z = InverseIncompleteBeta(d * 0.5, 0.5, p);
      if (z == 0.0) return FailEval(FE_DIV_ZERO);
      r = std::sqrt(std::fabs((1.0 - z) * d / z));
      if (r == 0.0 && p < 0.5) r = 5000000.0;
      break;
    }
    case OP_BETA_DIST: {
      const double x = a[0], alpha = a[1], betaB = a[2], lower = a[3], upper = a[4];
      if (!(alpha > 0.0 && betaB > 0.0 && lower <= x && x <= upper)) return FailEval(FE_VALUE);
      // With equal bounds x equals both, and the rescaling below would be 0 / 0.
      if (upper == lower) return FailEval(FE_DIV_ZERO);
      r = IncompleteBeta(alpha, betaB, (x - lower) / (upper - lower));
      break;
    }
    default: {  // OP_BETA_INVERSE
      const double p = a[0], alpha = a[1], betaB = a[2], lower = a[3], upper = a[4];
      if (!(alpha > 0.0 && betaB > 0.0 && p > 0.0 && p < 1.0)) return FailEval(FE_VALUE);
      r = lower + (upper - lower) * InverseIncompleteBeta(alpha, betaB, p);
      break;
    }
  }
  // Catches the HUGE_VAL that the gamma and Weibull densities return at x = 0 for a shape below 1.
  if (!std::isfinite(r)) return FailEval(FE_VALUE);
  return PushEvalResult(r);
}

}  // namespace

double GammaDensity(double x, double shape, double scale) {
  // Shape 1 is handled before the x = 0 test because its density there is finite, 1 / scale. The
  // later test keeps log(0) out of the general formula.
  if (shape == 1.0) return std::exp(-x / scale) / scale;
  if (x == 0.0) return shape < 1.0 ? HUGE_VAL : 0.0;
  const double z = x / scale;
  // z^(shape - 1) e^-z / Gamma(shape) / scale, in logarithms: no power overflows on the way.
  return std::exp((shape - 1.0) * std::log(z) - z - LogGamma(shape)) / scale;
}

double WeibullDensity(double x, double shape, double scale) {
  if (x == 0.0) return shape < 1.0 ? HUGE_VAL : shape == 1.0 ? 1.0 / scale : 0.0;
  const double z = x / scale;
  // For x = 100, shape = 200 and scale = 100, z is 1, the exponent is 0 - 1 and the result is 2 *
  // exp(-1), about 0.736.
  return shape / scale * std::exp((shape - 1.0) * std::log(z) - std::pow(z, shape));
}

double HypergeometricProbability(double x, double n, double m, double population) {
  if (n == 0.0 || n == population) return 1.0;  // the domain leaves x a single value
  // As the binomial probabilities at p = n / N: b(x; M) b(n - x; N - M) / b(n; N).
  const double p = n / population;
  // The powers of p and 1 - p cancel in this quotient, so p only sets the scale of the three
  // factors. For x = 1, n = 2, m = 2 and a population of 4 it is 0.5 * 0.5 / 0.375 = 2/3, the same
  // as 2 * 2 / 6.
  return BinomialProbability(x, m, p) * BinomialProbability(n - x, population - m, p) /
         BinomialProbability(n, population, p);
}

// Only MEDIAN and MODE read the token; the other functions have fixed argument positions. An
// opcode outside the family returns EVAL_UNHANDLED and leaves the stack untouched.
int EvalOrderFunction(Opcode opcode, const std::uint8_t* token) {
  switch (opcode) {
    case OP_MEDIAN:
    case OP_MODE: return EvalCountedList(opcode, token);
    case OP_T_TEST: return EvalTTest();
    case OP_PERCENT_RANK: return EvalPercentRank();
    case OP_LARGE:
    case OP_PERCENTILE:
    case OP_QUARTILE:
    case OP_SMALL:
    case OP_TRIM_MEAN: return EvalOfData(opcode);
    case OP_BINOMIAL_DIST:
    case OP_GAMMA_DIST:
    case OP_HYPERGEOMETRIC_DIST:
    case OP_NORMAL_DIST:
    case OP_WEIBULL_DIST:
    case OP_T_DIST:
    case OP_T_INVERSE:
    case OP_BETA_DIST:
    case OP_BETA_INVERSE: return EvalDistribution(opcode);
    default: return EVAL_UNHANDLED;
  }
}

void InstallOrderFunctions() { SetEvalFunctionHook(EVAL_FAMILY_ORDER, EvalOrderFunction); }
