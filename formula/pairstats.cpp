// The paired-list family of the evaluator; see pairstats.h.
#include "formula/pairstats.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "formula/distrib.h"
#include "formula/funcargs.h"
#include "formula/listwalk.h"

// The cursor keeps pointers into the entry. After a return of 0 it must not be advanced, since
// NextCursorNumber would read an entry of any other tag as a plain number. The callers below check
// the tags first and so ignore the result.
int StartNumberCursor(NumberCursor& cursor, const std::uint8_t* entry) {
  // A full reset lets one cursor be started again for a second walk, as SummarizeList does.
  cursor = NumberCursor{};
  cursor.entry = entry;
  switch (entry[0]) {
    case EV_ARRAY:
      cursor.element = ArrayFirstElement(entry);
      cursor.remaining = ArrayColumns(entry) * ArrayRows(entry);
      return 1;
    case EV_RANGE:
      cursor.bounds = RangeBoundsOfEntry(entry);
      cursor.row = cursor.bounds.firstRow;
      cursor.column = cursor.bounds.firstColumn;
      return 1;
    case EV_NUMBER: return 1;
    default: return 0;
  }
}

int NextCursorNumber(NumberCursor& cursor, double& value) {
  switch (cursor.entry[0]) {
    case EV_ARRAY:
      while (cursor.remaining > 0) {
        const std::uint8_t* p = cursor.element;
        --cursor.remaining;
        if (p[0] == EV_TEXT) {
          // A text element takes its tag byte, its characters and the terminating zero: "abc" is 1
          // + 3 + 1 = 5 bytes. Elements differ in length, so they can only be reached one after
          // another.
          cursor.element = p + std::strlen(EntryText(p)) + 2;
          continue;
        }
        cursor.element = p + EV_NUMBER_SIZE;
        value = EntryNumber(p);
        return 1;
      }
      return 0;
    case EV_RANGE:
      while (cursor.row <= cursor.bounds.lastRow) {
        CellEvalValue cell;
        // The position is kept in int and narrowed only for the read, so stepping past a last row
        // of 32767 does not wrap and the loop ends.
        const auto column = static_cast<std::int16_t>(cursor.column);
        const auto row = static_cast<std::int16_t>(cursor.row);
        if (ReadCellValue(column, row, &cell) != 0) return EVAL_DEFER;
        // The position moves on before the tag is tested, so skipped cells are passed too. Columns
        // 2 to 3 of rows 5 to 6 are read as (2,5), (3,5), (2,6), (3,6). A deferred read returns
        // above with the cursor still on its cell.
        if (++cursor.column > cursor.bounds.lastColumn) {
          cursor.column = cursor.bounds.firstColumn;
          ++cursor.row;
        }
        if (cell.tag == EV_NUMBER) {
          value = cell.number;
          return 1;
        }
      }
      return 0;
    default:
      if (cursor.plainTaken) return 0;
      cursor.plainTaken = true;
      value = EntryNumber(cursor.entry);
      return 1;
  }
}

namespace {

bool IsList(const std::uint8_t* entry) { return entry[0] == EV_ARRAY || entry[0] == EV_RANGE; }

// Calls pair(a, b) for each pair of numbers of A and B (b taken first). EVAL_OK, FE_VALUE when one
// list has numbers left over, EVAL_DEFER, or the error pair returns.
template <typename Pair>
int WalkPairs(const std::uint8_t* a, const std::uint8_t* b, Pair&& pair) {
  // Each list skips its own non-numbers, so {1, "x", 2} against {5, 6} gives the pairs (1, 5) and
  // (2, 6).
  NumberCursor ca, cb;
  StartNumberCursor(ca, a);
  StartNumberCursor(cb, b);
  for (;;) {
    double x = 0.0, y = 0.0;
    const int rb = NextCursorNumber(cb, y);
    if (rb == EVAL_DEFER) return EVAL_DEFER;
    // The second cursor is advanced even when the first has ended; only then can lists of equal
    // length be told from one with numbers left over. Two lists without numbers give EVAL_OK and
    // no pairs.
    const int ra = NextCursorNumber(ca, x);
    if (ra == EVAL_DEFER) return EVAL_DEFER;
    if (ra == 0 && rb == 0) return EVAL_OK;
    if (ra == 0 || rb == 0) return FE_VALUE;
    const FormulaError e = pair(x, y);
    if (e != FE_NONE) return e;
  }
}

// What one list holds: its count, sum (compensated), mean, the sum of squared deviations (a second
// walk) and whether all its numbers are equal.
struct ListSummary {
  double n = 0.0, sum = 0.0, compensation = 0.0, mean = 0.0, squares = 0.0;
  double first = 0.0;
  bool allEqual = true;
  bool inUnitRange = true;  // every number in 0..1 (PROB)
};

// Expects a freshly constructed summary, because the first walk adds to its fields. The second
// walk needs the finished mean, so the entry is read twice.
int SummarizeList(const std::uint8_t* entry, ListSummary& s) {
  NumberCursor c;
  StartNumberCursor(c, entry);
  double v = 0.0;
  int r;
  while ((r = NextCursorNumber(c, v)) == 1) {
    if (s.n == 0.0) s.first = v;
    if (v != s.first) s.allEqual = false;
    if (!(v >= 0.0 && v <= 1.0)) s.inUnitRange = false;
    // Neumaier's compensated sum
    const double t = s.sum + v;
    // The part lost in rounding is recovered from whichever operand is larger. For 1e16, 1, -1e16
    // the plain sum ends at 0 while the compensation holds 1, and adding them afterwards gives the
    // exact 1.
    s.compensation += std::fabs(s.sum) >= std::fabs(v) ? (s.sum - t) + v : (v - t) + s.sum;
    s.sum = t;
    s.n += 1.0;
  }
  if (r == EVAL_DEFER) return EVAL_DEFER;
  s.sum += s.compensation;
  s.mean = s.n > 0.0 ? s.sum / s.n : 0.0;
  // Dividing the sum by n may round, so equal numbers take their common value as the mean. The
  // squares are then exactly 0. An empty list keeps 0, the initial value of `first`.
  if (s.allEqual) s.mean = s.first;
  StartNumberCursor(c, entry);
  while ((r = NextCursorNumber(c, v)) == 1) s.squares += (v - s.mean) * (v - s.mean);
  return r == EVAL_DEFER ? EVAL_DEFER : EVAL_OK;
}

int Finish(double value) {
  DropValue();
  DropValue();
  return PushEvalResult(value);
}

// SUMX2MY2, SUMX2PY2, SUMXMY2 and CHITEST: one walk over the pairs.
int EvalPairSums(Opcode opcode) {
  const std::uint8_t* b = StackEntry(0);
  const std::uint8_t* a = StackEntry(1);
  const bool chi = opcode == OP_CHI_TEST;
  // A plain number counts as a list of one, except in CHITEST, which needs the shape of a real
  // list.
  for (const std::uint8_t* e : {b, a}) {
    if (IsList(e)) continue;
    if (e[0] != EV_NUMBER || chi) return FailEval(FE_VALUE);
  }
  int degrees = 0;
  // The degrees come from the shape of the last list, not from how many numbers it holds. A block
  // of 3 by 4 gives 2 * 3 = 6, and a single row of 5 gives 4.
  if (chi) {
    if (b[0] == EV_ARRAY) {
      const int c = ArrayColumns(b), r = ArrayRows(b);
      degrees = (c == 1 ? 1 : c - 1) * (r == 1 ? 1 : r - 1);
    } else {
      const RangeBounds rb = RangeBoundsOfEntry(b);
      const int rows = rb.lastRow - rb.firstRow + 1, columns = rb.lastColumn - rb.firstColumn + 1;
      degrees = rows == 1 ? columns - 1 : columns == 1 ? rows - 1 : (rows - 1) * (columns - 1);
    }
  }
  double acc = 0.0;
  const int status = WalkPairs(a, b, [&](double x, double y) -> FormulaError {
    switch (opcode) {
      case OP_SUM_X2_MINUS_Y2: acc += x * x - y * y; break;
      case OP_SUM_X2_PLUS_Y2: acc += y * y + x * x; break;
      case OP_SUM_DIFF_SQUARES: acc += (x - y) * (x - y); break;
      default:
        // A y too small to change 1.0 when added to it is treated as zero, so the quotient below
        // cannot grow out of a near-zero divisor.
        if (1.0 + y == 1.0) return FE_DIV_ZERO;
        acc += (x - y) * (x - y) / y;
        break;
    }
    return FE_NONE;
  });
  if (status == EVAL_DEFER) return EVAL_DEFER;
  // WalkPairs returns evaluator statuses and formula errors through one int. Deferral and success
  // must be ruled out before the cast.
  if (status != EVAL_OK) return FailEval(static_cast<FormulaError>(status));
  if (chi) {
    // Negative y values can make the sum negative; the negated comparison also refuses a NaN.
    if (degrees < 1 || !(acc >= 0.0)) return FailEval(FE_VALUE);
    // A chi-square distribution with k degrees is a gamma distribution with shape k / 2 and scale
    // 2, so 6 degrees use shape 3.
    return Finish(GammaUpperTail(acc, degrees / 2.0, 2.0));
  }
  return Finish(acc);
}

// The correlation of a covariance sum with the two sums of squares: one square root of their
// product, so that exactly linear data give exactly 1 or -1 once clamped (two roots, each
// rounded, may miss it); the two roots only where the product leaves the doubles.
double CorrelationOf(double covariance, double squaresA, double squaresB) {
  const double product = squaresA * squaresB;
  if (std::isfinite(product) && product > 0.0) return covariance / std::sqrt(product);
  // With both sums at 1e200 the product is infinite, but each root is 1e100 and the two divisions
  // stay in range.
  return covariance / std::sqrt(squaresA) / std::sqrt(squaresB);
}

// INTERCEPT, SLOPE, RSQ, PEARSON and STEYX: y values A, x values B.
int EvalLeastSquares(Opcode opcode) {
  const std::uint8_t* b = StackEntry(0);
  const std::uint8_t* a = StackEntry(1);
  // One plain number is a single point, which fixes no line: the division-by-zero error. Any other
  // non-list entry is the value error.
  for (const std::uint8_t* e : {b, a}) {
    if (IsList(e)) continue;
    return FailEval(e[0] == EV_NUMBER ? FE_DIV_ZERO : FE_VALUE);
  }
  ListSummary ya, xb;
  if (SummarizeList(a, ya) == EVAL_DEFER || SummarizeList(b, xb) == EVAL_DEFER) return EVAL_DEFER;
  if (ya.n != xb.n) return FailEval(FE_VALUE);
  double sab = 0.0;
  const int status = WalkPairs(a, b, [&](double x, double y) -> FormulaError {
    // The lambda's x comes from list A, the y values of the fit, and its y from list B, the x
    // values. Each must be paired with its own mean.
    sab += (x - ya.mean) * (y - xb.mean);
    return FE_NONE;
  });
  if (status == EVAL_DEFER) return EVAL_DEFER;
  if (status != EVAL_OK) return FailEval(static_cast<FormulaError>(status));
  const double n = ya.n;
  // STEYX divides by n - 2 and so needs at least three points; the others need two.
  if (n <= 1.0 || (opcode == OP_STD_ERROR_YX && n <= 2.0)) return FailEval(FE_DIV_ZERO);
  if (xb.allEqual || xb.squares == 0.0) return FailEval(FE_DIV_ZERO);  // a vertical line
  const bool flat = ya.allEqual || ya.squares == 0.0;
  // Clears any rounding residue, so a flat line has a covariance of exactly 0.
  if (flat) sab = 0.0;
  switch (opcode) {
    case OP_SLOPE:
    case OP_INTERCEPT: {
      double m = 0.0;  // a flat line, or no covariance: the mean's level
      if (!flat && sab != 0.0) {
        // This difference is the logarithm of the slope's size. It is tested first, so a slope
        // outside the accepted range becomes an error before the division is made.
        const double d = std::log(std::fabs(sab)) - std::log(xb.squares);
        if (!(d > -708.3964185322641 && d < 709.782712893384)) return FailEval(FE_DIV_ZERO);
        m = sab / xb.squares;
      }
      // For y = 3, 5, 7 and x = 1, 2, 3, sab is 4 and the x squares are 2, so the slope is 2 and
      // the intercept is 5 - 2 * 2 = 1.
      return Finish(opcode == OP_SLOPE ? m : ya.mean - m * xb.mean);
    }
    case OP_R_SQUARED:
    case OP_CORRELATION_ABS: {
      if (flat) return FailEval(FE_DIV_ZERO);
      const double r = std::clamp(CorrelationOf(sab, ya.squares, xb.squares), -1.0, 1.0);
      return Finish(opcode == OP_R_SQUARED ? r * r : std::fabs(r));
    }
    default: {
      // The squares of y that the line does not explain. Dividing before multiplying avoids
      // forming sab * sab, which could overflow, and the floor of 0 stops rounding from putting a
      // negative number under the root. For y = 1, 2, 4 and x = 1, 2, 3 it is 4.667 - 3 * 1.5 =
      // 0.167.
      const double e = std::max(ya.squares - sab * (sab / xb.squares), 0.0);
      return Finish(std::sqrt(e / (n - 2.0)));
    }
  }
}

// CORREL, COVAR, FORECAST and PROB: P is the last list, Q the other.
int EvalCorrelation(Opcode opcode) {
  double lower = 0.0, upper = 0.0;
  if (opcode == OP_PROBABILITY_RANGE) {
    if (StackDepth() < 4) return FailEval(FE_VALUE);
    // The tag must be read before PopNumber removes the entry. Without an upper limit the range
    // shrinks to the single value `lower`.
    const bool upperOmitted = TopTag() == EV_MISSING;
    if (!PopNumber(upper) || !PopNumber(lower)) return evaluator.error;
    if (upperOmitted) upper = lower;
  }
  if (StackDepth() < (opcode == OP_FORECAST ? 3 : 2)) return FailEval(FE_VALUE);
  const std::uint8_t* p = StackEntry(0);
  const std::uint8_t* q = StackEntry(1);
  const bool correlOrForecast = opcode == OP_CORRELATION || opcode == OP_FORECAST;
  // COVAR and PROB accept a plain number as a list of one; CORREL and FORECAST, which need some
  // spread, report the division-by-zero error.
  for (const std::uint8_t* e : {p, q}) {
    if (IsList(e)) continue;
    if (e[0] != EV_NUMBER) return FailEval(FE_VALUE);
    if (correlOrForecast) return FailEval(FE_DIV_ZERO);
  }
  ListSummary sp, sq;
  if (SummarizeList(p, sp) == EVAL_DEFER) return EVAL_DEFER;
  if (opcode == OP_PROBABILITY_RANGE) {
    // The compensated sum is within rounding of the exact one; each probability may carry half an
    // ulp of its own, so a few ulps per value are allowed.
    const double tolerance = std::max(4.0, sp.n) * DBL_EPSILON;
    if (!sp.inUnitRange || !(std::fabs(sp.sum - 1.0) <= tolerance)) return FailEval(FE_VALUE);
  }
  if (SummarizeList(q, sq) == EVAL_DEFER) return EVAL_DEFER;
  if (sp.n != sq.n) return FailEval(FE_VALUE);
  if (sp.n == 0.0) return FailEval(opcode == OP_PROBABILITY_RANGE ? FE_VALUE : FE_DIV_ZERO);
  double acc = 0.0;
  const int status = WalkPairs(q, p, [&](double vq, double vp) -> FormulaError {
    if (opcode == OP_PROBABILITY_RANGE) {
      // Both limits are included. A lower limit above the upper one matches nothing and leaves the
      // sum at 0.
      if (lower <= vq && vq <= upper) acc += vp;
    } else {
      acc += (vp - sp.mean) * (vq - sq.mean);
    }
    return FE_NONE;
  });
  if (status == EVAL_DEFER) return EVAL_DEFER;
  if (status != EVAL_OK) return FailEval(static_cast<FormulaError>(status));
  switch (opcode) {
    case OP_PROBABILITY_RANGE: return Finish(acc);
    // Divides by n, not n - 1: this is the population covariance.
    case OP_COVARIANCE: return Finish(acc / sp.n);
    case OP_CORRELATION: {
      if (sp.allEqual || sq.allEqual || sp.squares == 0.0 || sq.squares == 0.0) return FailEval(FE_DIV_ZERO);
      return Finish(std::clamp(CorrelationOf(acc, sp.squares, sq.squares), -1.0, 1.0));
    }
    default: {
      if (sp.allEqual || sp.squares == 0.0) return FailEval(FE_DIV_ZERO);
      const double m = sq.allEqual ? 0.0 : acc / sp.squares;
      // The x of FORECAST lies below the two lists, so they are dropped before it can be popped.
      // From here on p and q must not be read; the summaries hold what is needed. With y = 3, 5, 7
      // over x = 1, 2, 3, a forecast at 4 is (5 - 2 * 2) + 2 * 4 = 9.
      DropValue();
      DropValue();
      double x = 0.0;
      if (!PopNumber(x)) return evaluator.error;
      return PushEvalResult((sq.mean - m * sp.mean) + m * x);
    }
  }
}

// Clamping comes before the narrowing, so a list of 40,000 numbers gives 32767 and not a wrapped
// negative value.
std::int16_t DegreesOf(double n) { return static_cast<std::int16_t>(std::min(n - 1.0, 32767.0)); }

int EvalFTest() {
  const std::uint8_t* b = StackEntry(0);
  const std::uint8_t* a = StackEntry(1);
  for (const std::uint8_t* e : {a, b}) {
    if (IsList(e)) continue;
    return FailEval(e[0] == EV_NUMBER ? FE_DIV_ZERO : FE_VALUE);
  }
  ListSummary sa, sb;
  if (SummarizeList(a, sa) == EVAL_DEFER || SummarizeList(b, sb) == EVAL_DEFER) return EVAL_DEFER;
  // The sample variances divide by n - 1, so each list needs two numbers. A zero variance is
  // refused as well, since either one may become the divisor.
  if (sa.n < 2.0 || sb.n < 2.0) return FailEval(FE_DIV_ZERO);
  const double va = sa.squares / (sa.n - 1.0), vb = sb.squares / (sb.n - 1.0);
  if (va == 0.0 || vb == 0.0) return FailEval(FE_DIV_ZERO);
  const double r = va / vb;
  // The ratio passed on is at most 1, and the degrees swap along with the variances. Variances 8
  // and 2 give r = 4, so the call uses 0.25 with the degrees of b first.
  const double f = r > 1.0 ? FUpperTail(DegreesOf(sb.n), DegreesOf(sa.n), vb / va)
                           : FUpperTail(DegreesOf(sa.n), DegreesOf(sb.n), r);
  // The complement is the tail below the ratio, doubled for a two-sided test.
  return Finish(2.0 * (1.0 - f));
}

}  // namespace

int EvalPairedFunction(Opcode opcode, const std::uint8_t*) {
  switch (opcode) {
    case OP_SUM_X2_MINUS_Y2:
    case OP_SUM_X2_PLUS_Y2:
    case OP_SUM_DIFF_SQUARES:
    case OP_CHI_TEST:
    case OP_INTERCEPT:
    case OP_SLOPE:
    case OP_R_SQUARED:
    case OP_CORRELATION_ABS:
    case OP_STD_ERROR_YX:
    case OP_F_TEST:
      // EvalFTest, EvalPairSums and EvalLeastSquares read depths 0 and 1 without a check of their
      // own and rely on this one. EvalCorrelation checks for itself because its functions need
      // two, three or four entries.
      if (StackDepth() < 2) return FailEval(FE_VALUE);
      if (opcode == OP_F_TEST) return EvalFTest();
      if (opcode == OP_SUM_X2_MINUS_Y2 || opcode == OP_SUM_X2_PLUS_Y2 || opcode == OP_SUM_DIFF_SQUARES ||
          opcode == OP_CHI_TEST)
        return EvalPairSums(opcode);
      return EvalLeastSquares(opcode);
    case OP_CORRELATION:
    case OP_COVARIANCE:
    case OP_FORECAST:
    case OP_PROBABILITY_RANGE: return EvalCorrelation(opcode);
    default: return EVAL_UNHANDLED;
  }
}

void InstallPairedFunctions() { SetEvalFunctionHook(EVAL_FAMILY_PAIRED, EvalPairedFunction); }
