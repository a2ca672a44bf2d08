// The list aggregates; see aggregates.h for the passes and the forms that keep digits.
#include "formula/aggregates.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/subheap.h"
#include "formula/arraystat.h"
#include "formula/gammakern.h"
#include "formula/intkern.h"
#include "formula/listwalk.h"

namespace {

// ZTEST: the bounds of ln|d| - ln sigma outside which the quotient is taken as division by zero.
constexpr double Z_LOG_LOW = -708.3964185322641;
constexpr double Z_LOG_HIGH = 709.782712893384;

// The most terms a binomial coefficient C(n, k) with n >= 2k is built from: beyond it the
// coefficient exceeds the double range whatever n is (C(1200, 600) is about 4e359).
constexpr double MULTINOMIAL_MAX_TERMS = 600.0;


}  // namespace

// EvalListFunction uses this as its last gate before EvalFoldedList. A new aggregate also needs a
// case in FinishListFold, whose default is FE_VALUE, and one in FoldSumsValues if its step does
// more than add to the sum and count.
bool IsListAggregate(Opcode opcode) {
  switch (opcode) {
    case OP_SUM: case OP_AVERAGE: case OP_MIN: case OP_MAX: case OP_COUNT: case OP_STDEV:
    case OP_VARIANCE: case OP_COUNT_ALL: case OP_GEOMETRIC_MEAN: case OP_PRODUCT:
    case OP_SUM_SQUARES: case OP_HARMONIC_MEAN: case OP_AND: case OP_OR: case OP_GCD: case OP_LCM:
    case OP_AVERAGE_DEVIATION: case OP_SUM_SQUARED_DEVIATIONS: case OP_KURTOSIS: case OP_SKEWNESS:
    case OP_VARIANCE_POPULATION: case OP_STDEV_POPULATION: case OP_Z_TEST: case OP_RANK:
      return true;
    default:
      return false;
  }
}

// Two passes are for functions that need the mean before they can take deviations. FoldListItems
// walks the same stack entries again for the second one, so they must stay in place until the fold
// is finished.
int ListPassCount(Opcode opcode) {
  switch (opcode) {
    case OP_STDEV: case OP_VARIANCE: case OP_VARIANCE_POPULATION: case OP_STDEV_POPULATION:
    case OP_AVERAGE_DEVIATION: case OP_SUM_SQUARED_DEVIATIONS: case OP_KURTOSIS: case OP_SKEWNESS:
    case OP_Z_TEST:
      return 2;
    default:
      return 1;
  }
}

// Value initialization sets the sums to 0 and the flags to false; only the two products need a
// different neutral start.
ListFold StartListFold(Opcode opcode) {
  ListFold fold{};
  fold.opcode = opcode;
  fold.pass = 1;
  if (opcode == OP_GEOMETRIC_MEAN || opcode == OP_PRODUCT) fold.acc = 1.0;
  return fold;
}

void FoldListText(ListFold& fold) {
  if (fold.opcode == OP_COUNT_ALL && fold.pass == 1) fold.count += 1.0;
}

FormulaError FoldListValue(ListFold& fold, double x) {
  // The second pass collects every power of the deviation whatever the function is, and
  // FinishListFold picks what it needs. For 2, 4, 9 the mean is 5 and the deviations are -3, -1,
  // 4, so acc = 8, m2 = 26, m3 = 36 and m4 = 338.
  if (fold.pass == 2) {
    const double d = x - fold.mean;
    fold.acc += std::fabs(d);
    fold.m2 += d * d;
    fold.m3 += d * d * d;
    fold.m4 += d * d * d * d;
    return FE_NONE;
  }
  switch (fold.opcode) {
    case OP_MIN:
      // The seen flag makes the first value count whatever its size or sign, so no starting
      // extreme has to be chosen.
      if (!fold.seen || x < fold.extreme) fold.extreme = x;
      fold.seen = true;
      return FE_NONE;
    case OP_MAX:
      if (!fold.seen || x > fold.extreme) fold.extreme = x;
      fold.seen = true;
      return FE_NONE;
    case OP_GEOMETRIC_MEAN:
      // Written as a negation so that NaN is refused along with zero and negative values; the
      // logarithm below needs x > 0.
      if (!(x > 0.0)) return FE_VALUE;
      fold.count += 1.0;
      fold.logSum += std::log(x);
      fold.acc *= x;
      // The flag stays set even if later factors bring the product back into range. With 1e200,
      // 1e200, 1e-200 the product is infinite after the second value, while the sum of logs still
      // gives the mean, about 4.6e66.
      if (!(std::isfinite(fold.acc) && fold.acc >= DBL_MIN)) fold.productLost = true;
      return FE_NONE;
    case OP_PRODUCT:
      fold.count += 1.0;
      fold.acc *= x;
      return FE_NONE;
    case OP_SUM_SQUARES:
      fold.acc += x * x;
      return FE_NONE;
    case OP_HARMONIC_MEAN:
      if (!(x > 0.0)) return FE_VALUE;
      fold.acc += 1.0 / x;
      fold.count += 1.0;
      return FE_NONE;
    case OP_AND:
    case OP_OR:
      if (!fold.seen) {
        fold.acc = x;
      } else if (fold.opcode == OP_AND) {
        fold.acc = (fold.acc != 0.0 && x != 0.0) ? 1.0 : 0.0;
      } else {
        fold.acc = (fold.acc != 0.0 || x != 0.0) ? 1.0 : 0.0;
      }
      fold.seen = true;
      return FE_NONE;
    case OP_GCD:
    case OP_LCM: {
      if (!(x >= 0.0) || x != std::floor(x)) return FE_VALUE;  // NaN and infinities too
      if (x == 0.0) return FE_NONE;
      if (!fold.seen) {
        fold.acc = x;
        fold.seen = true;
        return FE_NONE;
      }
      const double g = GreatestCommonDivisor(fold.acc, x);
      if (fold.opcode == OP_GCD) {
        fold.acc = g;
        return FE_NONE;
      }
      // Dividing before multiplying keeps the intermediate small, and the quotient is whole
      // because g divides acc: 12 and 18 have g = 6, giving 12 / 6 * 18 = 36.
      const double lcm = fold.acc / g * x;
      if (!std::isfinite(lcm)) return FE_VALUE;
      fold.acc = lcm;
      return FE_NONE;
    }
    case OP_RANK:
      // The rank is the number of values ahead of rankOf plus one for its first match. For 7 in 3,
      // 7, 7, 9 with order 0, the 9 and the first 7 give rank 2; the second 7 adds nothing, so
      // ties share a rank.
      if (fold.rankOrder != 0.0 ? x < fold.rankOf : x > fold.rankOf) fold.acc += 1.0;
      if (x == fold.rankOf && !fold.found) {
        fold.acc += 1.0;
        fold.found = true;
      }
      return FE_NONE;
    default:  // the sums and counts (and the first pass of the two-pass functions)
      fold.sum += x;
      fold.count += 1.0;
      return FE_NONE;
  }
}

// Must run between the two passes. Setting pass to 2 switches FoldListValue to deviations and
// turns off the summing shortcut in FoldListItem; count is left alone from here on, so
// FinishListFold still sees the number of values.
FormulaError EndFirstListPass(ListFold& fold) {
  if (fold.count == 0.0) return FE_DIV_ZERO;
  fold.mean = fold.sum / fold.count;
  fold.pass = 2;
  return FE_NONE;
}

// Turns the accumulators into the function's value. *result is written only on success, so a
// caller must look at the returned code first.
FormulaError FinishListFold(const ListFold& fold, double* result) {
  const double n = fold.count;
  double r = 0.0;
  switch (fold.opcode) {
    case OP_SUM: r = fold.sum; break;
    case OP_AVERAGE:
      if (n == 0.0) return FE_DIV_ZERO;
      r = fold.sum / n;
      break;
    case OP_MIN: case OP_MAX: r = fold.seen ? fold.extreme : 0.0; break;
    case OP_COUNT: case OP_COUNT_ALL: r = n; break;
    case OP_STDEV: case OP_VARIANCE:
      // The sample forms divide by n - 1 and so need two values. For 2, 4, 9 the sample variance
      // is 26 / 2 = 13, the population variance 26 / 3.
      if (n < 2.0) return FE_DIV_ZERO;
      r = fold.m2 / (n - 1.0);
      if (fold.opcode == OP_STDEV) r = std::sqrt(r);
      break;
    case OP_VARIANCE_POPULATION: case OP_STDEV_POPULATION:
      if (n == 0.0) return FE_DIV_ZERO;
      r = fold.m2 / n;
      if (fold.opcode == OP_STDEV_POPULATION) r = std::sqrt(r);
      break;
    case OP_GEOMETRIC_MEAN:
      if (n == 0.0) return FE_VALUE;
      // The root of the plain product is used while the product kept its digits: 2 and 8 give the
      // square root of 16, which is 4. Otherwise the mean of the logs stands in for it.
      r = fold.productLost ? std::exp(fold.logSum / n) : std::pow(fold.acc, 1.0 / n);
      break;
    // A list without numbers gives 0, not the starting 1.
    case OP_PRODUCT: r = n > 0.0 ? fold.acc : 0.0; break;
    case OP_SUM_SQUARES: r = fold.acc; break;
    case OP_HARMONIC_MEAN:
      if (n == 0.0) return FE_DIV_ZERO;
      // The reciprocal of the mean reciprocal: 2 and 6 sum to 2/3, the mean is 1/3, the result 3.
      r = 1.0 / (fold.acc * (1.0 / n));
      break;
    case OP_AND: case OP_OR: case OP_GCD: case OP_LCM:
      if (!fold.seen) return FE_VALUE;
      r = fold.acc;
      break;
    // No test for n = 0 is needed, since EndFirstListPass has already ended an empty list with
    // FE_DIV_ZERO.
    case OP_AVERAGE_DEVIATION: r = fold.acc / n; break;
    case OP_SUM_SQUARED_DEVIATIONS: r = fold.m2; break;
    case OP_KURTOSIS: case OP_SKEWNESS: {
      // The factors n - 3 and n - 2 in the denominators below would be zero or negative for
      // shorter lists, so kurtosis needs four values and skewness three.
      if (n <= (fold.opcode == OP_KURTOSIS ? 3.0 : 2.0)) return FE_DIV_ZERO;
      const double variance = fold.m2 / (n - 1.0);  // of the sample
      if (!(variance > 0.0)) return FE_DIV_ZERO;     // all values equal
      if (fold.opcode == OP_SKEWNESS) {
        // The third power of the standard deviation is variance times its root. For 2, 4, 9 this
        // is 3 / (2 * 1) * 36 / (13 * 3.606), about 1.15.
        r = n / ((n - 1.0) * (n - 2.0)) * (fold.m3 / (variance * std::sqrt(variance)));
      } else {
        // For 1, 2, 3, 4 the variance is 5/3 and m4 is 10.25, so the first term is 20 / 6 * 3.69 =
        // 12.3, the second 27 / 2 = 13.5, and the kurtosis -1.2.
        r = (n + 1.0) * n / ((n - 1.0) * (n - 2.0) * (n - 3.0)) * (fold.m4 / (variance * variance)) -
            3.0 * (n - 1.0) * (n - 1.0) / ((n - 2.0) * (n - 3.0));
      }
      break;
    }
    case OP_Z_TEST: {
      const double s = std::sqrt(fold.m2 / (n - 1.0));  // NaN for one value
      const double sigma = fold.sigmaGiven ? fold.sigma : s;
      // The negated test also catches the NaN deviation of a single value, which therefore needs a
      // given sigma.
      if (!(sigma > DBL_MIN)) return FE_VALUE;
      // A mean above the tested value gives a small result: mean 5, tested value 3, sigma 2 and
      // four values make z = 2 and a result of about 0.023.
      const double d = fold.mean - fold.zValue;
      const double logRatio = std::log(std::fabs(d)) - std::log(sigma);
      // Comparing logarithms settles the range before the quotient is formed. When d is 0 its
      // logarithm is minus infinity, so a mean equal to the tested value also ends here.
      if (!(logRatio > Z_LOG_LOW && logRatio < Z_LOG_HIGH)) return FE_DIV_ZERO;
      // 1 - Phi(z) as Phi(-z), which keeps its digits in the upper tail.
      r = NormalCdf(-(d / sigma) * std::sqrt(n));
      break;
    }
    case OP_RANK:
      if (!fold.found) return FE_VALUE;
      r = fold.acc;
      break;
    default:
      return FE_VALUE;
  }
  // The common exit for overflow: a sum, product or power that became infinite or NaN is reported
  // as an error instead of reaching the stack.
  if (!std::isfinite(r)) return FE_VALUE;
  *result = r;
  return FE_NONE;
}

// Builds (a + b + ...)! / (a! b! ...) one term at a time, so no factorial is ever formed. For 2,
// 3, 4 the result goes 1, then C(5, 2) = 10, then times C(9, 4) = 126, which is 1260.
FormulaError AddMultinomialTerm(Multinomial& m, double x) {
  if (!(x >= 0.0)) return FE_VALUE;
  const double f = std::floor(x);
  if (!std::isfinite(f)) return FE_VALUE;
  const double n = m.total + f;
  // The new coefficient is the old one times C(n, f) = C(n, k), k the smaller of f and the old
  // total (n - f would lose the old total beside a huge f).
  const double k = std::fmin(f, m.total);
  m.total = n;
  // The first term and any zero term multiply by 1, but the total above must be updated before
  // leaving, as the next term builds on it.
  if (k == 0.0) return FE_NONE;
  // This also bounds the loop below, which would otherwise run as long as the smaller count.
  if (k > MULTINOMIAL_MAX_TERMS) return FE_VALUE;
  double binomial = 1.0;
  for (double j = 1.0; j <= k; j += 1.0) {
    // Multiplying before dividing is what keeps each step whole: for C(5, 2) the values are 1 * 4
    // / 1 = 4 and 4 * 5 / 2 = 10.
    binomial = binomial * (n - k + j) / j;  // stays C(n - k + j, j), a whole number
  }
  m.result *= binomial;
  if (!std::isfinite(m.result)) return FE_VALUE;
  return FE_NONE;
}

// ---- the walks on the evaluator's stack ---------------------------------------------------------

RangeBounds RangeBoundsOfEntry(const std::uint8_t* entry) {
  std::uint16_t w[4];
  // The four words start one byte into the entry, after the tag, so they are copied out rather
  // than read through a pointer that may be misaligned.
  std::memcpy(w, entry + 1, sizeof w);
  constexpr std::uint16_t ABSOLUTE_BIT = 0x8000, DELETED_ABOVE = 32765;
  // The flag bit has to go before the comparisons and the signed conversion below; 0x8005 becomes
  // 5.
  for (std::uint16_t& word : w) word = static_cast<std::uint16_t>(word & ~ABSOLUTE_BIT);
  // A second corner above the limit falls back to the first, leaving one row or column: rows 4 and
  // 32767 become 4 to 4. This must come before the minimum and maximum, which would otherwise take
  // the marker as a bound.
  if (w[2] > DELETED_ABOVE) w[2] = w[0];
  if (w[3] > DELETED_ABOVE) w[3] = w[1];
  RangeBounds b;
  b.firstRow = static_cast<std::int16_t>(std::min(w[0], w[2]));
  b.lastRow = static_cast<std::int16_t>(std::max(w[0], w[2]));
  b.firstColumn = static_cast<std::int16_t>(std::min(w[1], w[3]));
  b.lastColumn = static_cast<std::int16_t>(std::max(w[1], w[3]));
  return b;
}

// Counts elements, with both bounds of a range included: rows 2 to 4 and columns 1 to 2 give 3 * 2
// = 6. Single values give 0.
int ListItemSize(const std::uint8_t* entry) {
  if (entry[0] == EV_ARRAY) return ArrayColumns(entry) * ArrayRows(entry);
  if (entry[0] != EV_RANGE) return 0;
  const RangeBounds b = RangeBoundsOfEntry(entry);
  return (b.lastRow - b.firstRow + 1) * (b.lastColumn - b.firstColumn + 1);
}

ScratchBlock::ScratchBlock(long bytes) : heap_(GetEvalScratchHeap()) {
  // The size is checked as a long before it is narrowed to WORD, since a larger value would wrap
  // to a small block. Callers find out about a refused or failed request by testing get() for
  // null.
  if (heap_ != 0 && bytes > 0 && bytes <= MAX_HEAP_REQUEST) block_ = AllocHeapBlock(heap_, static_cast<WORD>(bytes));
}

ScratchBlock::~ScratchBlock() {
  if (block_ != nullptr) FreeHeapBlock(heap_, block_);
}

namespace {

// True when FoldListValue only adds the value to the sum and the count (the sums, averages and
// counts, and the first pass of the two-pass functions).
bool FoldSumsValues(const ListFold& fold) {
  // The second pass needs deviations from the mean, so it must go through FoldListValue.
  if (fold.pass != 1) return false;
  switch (fold.opcode) {
    case OP_MIN: case OP_MAX: case OP_GEOMETRIC_MEAN: case OP_PRODUCT: case OP_SUM_SQUARES:
    case OP_HARMONIC_MEAN: case OP_AND: case OP_OR: case OP_GCD: case OP_LCM: case OP_RANK:
      return false;
    default:
      return true;
  }
}

// One item of a folded list: an array's elements, a range's cells column by column, or the value.
int FoldListItem(ListFold& fold, const std::uint8_t* item) {
  auto visit = [&fold](std::uint8_t tag, double number, const char*) -> FormulaError {
    if (tag == EV_NUMBER) return FoldListValue(fold, number);
    if (tag == EV_TEXT) FoldListText(fold);
    return FE_NONE;
  };
  // This shortcut has to give the same result as FoldListValue's default case together with
  // FoldListText; a change to either belongs here too.
  if (item[0] == EV_RANGE && FoldSumsValues(fold)) {
    // A range summed: the fold's own step, with the running sum and count kept in registers.
    double sum = fold.sum, count = fold.count;
    const bool countTexts = fold.opcode == OP_COUNT_ALL;
    const int r = WalkRangeCells(RangeBoundsOfEntry(item), true, [&](std::uint8_t tag, double number, const char*) {
      if (tag == EV_NUMBER) {
        sum += number;
        count += 1.0;
      } else if (tag == EV_TEXT && countTexts) {
        count += 1.0;
      }
      return FE_NONE;
    });
    fold.sum = sum;
    fold.count = count;
    return r;
  }
  switch (item[0]) {
    case EV_ARRAY: return WalkArrayElements(item, visit);
    case EV_RANGE: return WalkRangeCells(RangeBoundsOfEntry(item), true, visit);
    case EV_NUMBER: return FoldListValue(fold, EntryNumber(item));
    case EV_TEXT: FoldListText(fold); return EVAL_OK;
    default: return EVAL_OK;  // blank, error, missing
  }
}

// Folds the `count` entries from `first` on (the last argument first), in as many passes as the
// function needs, and gives its result.
int FoldListItems(ListFold& fold, const std::uint8_t* first, int count, double* result) {
  const int passes = ListPassCount(fold.opcode);
  for (int pass = 1; pass <= passes; ++pass) {
    // Each pass starts again at the first entry; entries differ in length, so they are stepped
    // over with EntryLength.
    const std::uint8_t* item = first;
    for (int i = 0; i < count; ++i) {
      const int r = FoldListItem(fold, item);
      // Walk codes and formula errors share one int here, which relies on FE_NONE and EVAL_OK
      // being equal.
      if (r != EVAL_OK) return r;
      item += EntryLength(item);
    }
    if (pass < passes) {
      const FormulaError e = EndFirstListPass(fold);
      if (e != FE_NONE) return e;
    }
  }
  return FinishListFold(fold, result);
}

// Removes `count` entries and pushes the result (their room holds it).
int ReplaceItems(int count, double result) {
  // The arguments may go only now, because the folds read them in place on the stack.
  for (int i = 0; i < count; ++i) DropValue();
  return PushResult(result) ? EVAL_OK : evaluator.error;
}

int EvalFoldedList(Opcode opcode, int count) {
  if (count < 1 || StackDepth() < count) return FailEval(FE_VALUE);
  ListFold fold = StartListFold(opcode);
  double result = 0.0;
  const int r = FoldListItems(fold, TopEntry(), count, &result);
  // A deferral is handed back unchanged for the caller to act on; any other code is a formula
  // error and is recorded through FailEval.
  if (r != EVAL_OK) return r == EVAL_DEFER ? r : FailEval(static_cast<FormulaError>(r));
  return ReplaceItems(count, result);
}

// ZTEST(data, x, [sigma]).
int EvalZTest() {
  if (StackDepth() < 3) return FailEval(FE_VALUE);
  ListFold fold = StartListFold(OP_Z_TEST);
  // The last argument is on top, so sigma comes off first, then the tested value, and the data is
  // left as the one entry to fold. A missing sigma leaves sigmaGiven false and the sample
  // deviation is used.
  if (TopTag() == EV_MISSING) {
    DropValue();
  } else {
    if (!PopNumber(fold.sigma)) return evaluator.error;
    fold.sigmaGiven = true;
  }
  if (!PopNumber(fold.zValue)) return evaluator.error;
  double result = 0.0;
  const int r = FoldListItems(fold, TopEntry(), 1, &result);
  if (r != EVAL_OK) return r == EVAL_DEFER ? r : FailEval(static_cast<FormulaError>(r));
  return ReplaceItems(1, result);
}

// RANK(x, list, [order]).
int EvalRank() {
  if (StackDepth() < 3) return FailEval(FE_VALUE);
  ListFold fold = StartListFold(OP_RANK);
  if (!PopNumber(fold.rankOrder)) return evaluator.error;  // a missing order reads as 0
  // With the order popped, the list is on top and x lies beneath it, so x is read in place. That
  // is why two entries are replaced at the end.
  const std::uint8_t* x = StackEntry(1);
  if (!IsNumberLike(x)) return FailEval(FE_VALUE);
  fold.rankOf = EntryNumber(ScalarOf(x));
  double result = 0.0;
  const int r = FoldListItems(fold, TopEntry(), 1, &result);
  if (r != EVAL_OK) return r == EVAL_DEFER ? r : FailEval(static_cast<FormulaError>(r));
  return ReplaceItems(2, result);
}

// COLUMNS and ROWS: 1 for each item, a range its columns (rows).
int EvalRangeCount(Opcode opcode, int count) {
  if (count < 1 || StackDepth() < count) return FailEval(FE_VALUE);
  double total = 0.0;
  const std::uint8_t* item = TopEntry();
  for (int i = 0; i < count; ++i) {
    // Together with the difference below this gives the inclusive width or height: columns 2 to 4
    // make 1 + 2 = 3. An array counts as 1.
    total += 1.0;
    if (item[0] == EV_RANGE) {
      const RangeBounds b = RangeBoundsOfEntry(item);
      total += opcode == OP_COLUMN_COUNT ? b.lastColumn - b.firstColumn : b.lastRow - b.firstRow;
    }
    item += EntryLength(item);
  }
  return ReplaceItems(count, total);
}

// SUMPRODUCT(list, list, ...): the lists' elements row by row, anything but a number as 0.
int EvalSumOfProducts(int count) {
  if (count < 2 || StackDepth() < count) return FailEval(FE_VALUE);
  const std::uint8_t* first = TopEntry();
  if (first[0] != EV_RANGE && first[0] != EV_ARRAY) return FailEval(FE_VALUE);
  // The entry on top sets the element count that every other list must match.
  const int m = ListItemSize(first);
  if (first[0] == EV_RANGE && static_cast<long>(m) * count > SUM_OF_PRODUCTS_MAX_CELLS) return FailEval(FE_MEMORY);
  ScratchBlock buffer(static_cast<long>(m) * count * static_cast<long>(sizeof(double)));
  auto* values = static_cast<double*>(buffer.get());
  if (values == nullptr) return FailEval(FE_MEMORY);
  const std::uint8_t* item = first;
  double* out = values;
  // Anything but a number still takes a slot; skipping it would pair later elements with the wrong
  // partners. The lists end up one after another, m values each.
  auto store = [&out](std::uint8_t tag, double number, const char*) -> FormulaError {
    *out++ = tag == EV_NUMBER ? number : 0.0;
    return FE_NONE;
  };
  for (int i = 0; i < count; ++i) {
    // The size test comes before the walk that writes, which keeps the output within the m * count
    // values allocated.
    if ((item[0] != EV_RANGE && item[0] != EV_ARRAY) || ListItemSize(item) != m) return FailEval(FE_VALUE);
    const int r = item[0] == EV_RANGE ? WalkRangeCells(RangeBoundsOfEntry(item), false, store)
                                      : WalkArrayElements(item, store);
    if (r != EVAL_OK) return r;
    item += EntryLength(item);
  }
  const double result = SumOfProducts(values, static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(count));
  return ReplaceItems(count, result);
}

// MULTINOMIAL(list): the floors of the numbers; texts are skipped, blanks and errors read as 0.
int EvalMultinomial(int count) {
  if (count < 1 || StackDepth() < count) return FailEval(FE_VALUE);
  // One running state serves all arguments, so numbers spread over several lists count as if they
  // were in one.
  Multinomial m = MULTINOMIAL_START;
  auto add = [&m](std::uint8_t tag, double number, const char*) -> FormulaError {
    return tag == EV_NUMBER ? AddMultinomialTerm(m, number) : FE_NONE;
  };
  const std::uint8_t* item = TopEntry();
  for (int i = 0; i < count; ++i) {
    int r = EVAL_OK;
    if (item[0] == EV_ARRAY) {
      if (IsNumberLike(item)) r = WalkArrayElements(item, add);
    } else if (item[0] == EV_RANGE) {
      r = WalkRangeCells(RangeBoundsOfEntry(item), false, add);
    } else if (item[0] == EV_NUMBER) {
      r = AddMultinomialTerm(m, EntryNumber(item));
    }
    if (r == EVAL_DEFER) return r;
    if (r != EVAL_OK) return FailEval(static_cast<FormulaError>(r));
    item += EntryLength(item);
  }
  return ReplaceItems(count, m.result);
}

}  // namespace

// Z_TEST and RANK come first because they take a fixed set of arguments and never read the count
// in token[2]. Opcodes that do not belong here return EVAL_UNHANDLED with the stack untouched.
int EvalListFunction(Opcode opcode, const std::uint8_t* token) {
  switch (opcode) {
    case OP_Z_TEST: return EvalZTest();
    case OP_RANK: return EvalRank();
    default: break;
  }
  if (!IsListOpcode(opcode)) return EVAL_UNHANDLED;  // no count byte to read
  const int count = token[2];
  switch (opcode) {
    case OP_COLUMN_COUNT: case OP_ROW_COUNT: return EvalRangeCount(opcode, count);
    case OP_SUM_OF_PRODUCTS: return EvalSumOfProducts(count);
    case OP_MULTINOMIAL: return EvalMultinomial(count);
    default: break;
  }
  if (!IsListAggregate(opcode)) return EVAL_UNHANDLED;
  return EvalFoldedList(opcode, count);
}

void InstallListFunctions() { SetEvalFunctionHook(EVAL_FAMILY_LIST, EvalListFunction); }
