// The financial family of the evaluator; see finance.h.
#include "formula/finance.h"

#include <algorithm>
#include <cmath>

#include "formula/coupon.h"
#include "formula/evalstack.h"
#include "formula/finkern.h"
#include "formula/funcargs.h"
#include "formula/listwalk.h"

namespace {

constexpr double REQUIRED = -1e308;  // marks an argument without a default in PopArguments

// Pops `count` numbers into a[0 .. count-1] (the last on top). defaults[i] is the value of an
// omitted argument i, or REQUIRED (an omitted one then reads as 0, as PopNumber reads it).
int PopArguments(double* a, int count, const double* defaults) {
  // The last argument is on top of the stack, so filling runs from the highest index down. With
  // defaults null, an omitted argument reads as 0.
  for (int i = count - 1; i >= 0; --i) {
    const double d = defaults != nullptr && defaults[i] != REQUIRED ? defaults[i] : 0.0;
    if (!PopOptionalNumber(a[i], d)) return 0;
  }
  return 1;
}

// A NaN fails both comparisons and is refused. Callers floor the basis first, so 3.9 passes as 3.
bool IsBasis(double b) { return b >= 0.0 && b <= 3.0; }

// The flows of a list for IRR and MIRR: range cells that are numbers, blanks or errors (as 0),
// texts skipped; array number elements.
template <typename Take>
int WalkFlows(const std::uint8_t* entry, Take&& take) {
  auto visit = [&](std::uint8_t tag, double number, const char*) -> FormulaError {
    if (tag != EV_TEXT) take(number);
    return FE_NONE;
  };
  if (entry[0] == EV_RANGE) return WalkRangeCells(RangeBoundsOfEntry(entry), false, visit);
  if (entry[0] == EV_ARRAY) return WalkArrayElements(entry, visit);
  return FailEval(FE_VALUE);
}

// The flows of the list at `depth` into a buffer.
int GatherFlows(int depth, NumberBuffer& buffer, long* count) {
  const std::uint8_t* entry = StackEntry(depth);
  if (entry == nullptr) return FailEval(FE_VALUE);
  // An entry that is no list gets the bound 0 here; WalkFlows then rejects it with FE_VALUE.
  const long bound = entry[0] == EV_RANGE || entry[0] == EV_ARRAY ? ListItemSize(entry) : 0;
  return GatherIntoBuffer([entry](auto&& take) { return WalkFlows(entry, take); }, FINANCE_MAX_FLOWS, bound, buffer,
                          count);
}

// The solver works on the growth factor x = 1 + rate with the flows as polynomial coefficients,
// hence degree count - 1 and a start of 1 + guess. It overwrites the flows and leaves the root in
// flows[0], so a factor of 1.1 there is pushed as the rate 0.1. The buffer needs at least one
// element.
int SolvedRate(double* flows, long count, double start) {
  const NumericStatus s = SolveCashFlowPolynomial(flows, static_cast<std::int16_t>(count - 1), start);
  if (s != NS_OK) return FailEval(s);
  return PushEvalResult(flows[0] - 1.0);
}

// The list is on top and the rate below it; both stay on the stack while the list is walked. The
// divisor grows before each flow is used, so even the first flow is discounted by one full period:
// rate 0.1 with flows 110 and 121 gives 110 / 1.1 + 121 / 1.21 = 200.
int EvalNpv() {
  if (StackDepth() < 2) return FailEval(FE_VALUE);
  const std::uint8_t* list = TopEntry();
  double f = 0.0, d = 1.0, acc = 0.0;
  {
    const std::uint8_t* rateEntry = StackEntry(1);
    if (!IsNumberLike(rateEntry)) {
      DropValue();
      DropValue();
      return FailEval(FE_VALUE);
    }
    f = 1.0 + EntryNumber(ScalarOf(rateEntry));
  }
  bool divZero = false;
  auto visit = [&](std::uint8_t tag, double number, const char*) -> FormulaError {
    if (tag == EV_TEXT) return FE_NONE;  // takes no period
    d *= f;
    // The divisor is 0 at the first flow for a rate of -1, and can also underflow to 0 over a long
    // list when the factor is below 1 in magnitude. The flag lets the error be raised after the
    // walk has ended.
    if (d == 0.0) {
      divZero = true;
      return FE_DIV_ZERO;
    }
    acc += number / d;
    return FE_NONE;
  };
  int status;
  if (list[0] == EV_RANGE) {
    status = WalkRangeCells(RangeBoundsOfEntry(list), false, visit);
  } else if (list[0] == EV_ARRAY) {
    status = WalkArrayElements(list, visit);  // an array's elements are its flows
  } else {
    return FailEval(FE_VALUE);
  }
  // A deferral must be passed on as it is, not turned into an error, so it is tested before
  // anything else.
  if (status == EVAL_DEFER) return EVAL_DEFER;
  if (divZero) return FailEval(FE_DIV_ZERO);
  DropValue();
  DropValue();
  return PushEvalResult(acc);
}

int EvalIrr() {
  double guess = 0.0;
  // The guess is on top; popping it brings the list to depth 0, where GatherFlows looks for it.
  if (!PopOptionalNumber(guess, 0.1)) return evaluator.error;
  NumberBuffer buffer;
  long n = 0;
  const int status = GatherFlows(0, buffer, &n);
  if (status != EVAL_OK) return status;
  DropValue();
  return SolvedRate(buffer.values, n, guess + 1.0);
}

// Gains are discounted at rr and losses at rf, each to one period before the first flow. Dividing
// the gains by pr = ur^n carries them to the last flow, and dividing the losses by uf moves them
// to the first, which leaves n - 1 periods of growth between the two. With both rates 0 and flows
// -100, 60, 61 this is (121 / 100)^(1/2) - 1 = 0.1.
int EvalMirr() {
  double rr = 0.0, rf = 0.0;
  if (!PopNumber(rr) || !PopNumber(rf)) return evaluator.error;
  // A rate of -1 would make the factor 1 / (1 + rate) a division by zero.
  if (rf == -1.0 || rr == -1.0) return FailEval(FE_VALUE);
  const double uf = 1.0 / (1.0 + rf), ur = 1.0 / (1.0 + rr);
  if (StackIsEmpty()) return FailEval(FE_VALUE);
  double positive = 0.0, negative = 0.0, n = 0.0, pf = 1.0, pr = 1.0;
  const int status = WalkFlows(TopEntry(), [&](double v) {
    n += 1.0;
    pf *= uf;
    pr *= ur;
    if (v > 0.0) positive += v * pr;
    if (v < 0.0) negative -= v * pf;
  });
  if (status != EVAL_OK) return status;
  // Without losses the quotient has a zero divisor, and a single flow would need the root of order
  // n - 1 = 0. Texts are not counted in n.
  if (positive == 0.0 || negative == 0.0 || n <= 1.0) return FailEval(FE_DIV_ZERO);
  DropValue();
  return PushEvalResult(std::pow(positive * uf / negative / pr, 1.0 / (n - 1.0)) - 1.0);
}

// The number of cells or elements of a list entry, or -1 when it is neither.
long ListLength(const std::uint8_t* entry) {
  // One factor is widened to long first, so the product is not computed in a narrower type.
  if (entry[0] == EV_ARRAY) return static_cast<long>(ArrayColumns(entry)) * ArrayRows(entry);
  if (entry[0] == EV_RANGE) return ListItemSize(entry);
  return -1;
}

// XIRR and XNPV: the dates (top) and flows below them, laid out as DatedIrr wants.
int GatherDated(NumberBuffer& buffer, long* count, bool* positive, bool* negative) {
  if (StackDepth() < 2) return FailEval(FE_VALUE);
  const std::uint8_t* dates = StackEntry(0);
  const std::uint8_t* flows = StackEntry(1);
  const long n = ListLength(dates);
  // The -1 of an entry that is no list also falls under n < 2. The upper limit bounds the buffer
  // and lets the callers narrow the count to 16 bits.
  if (n < 2 || n > DATED_MAX_FLOWS) return FailEval(FE_VALUE);
  // One buffer holds both lists: dates in values[0 .. n-1], flows in values[n .. 2n-1].
  if (!buffer.Take(2 * n)) return FailEval(FE_MEMORY);
  const double latest = dates[0] == EV_RANGE ? 65530.0 : 65000.0;
  long i = 0;
  auto takeDate = [&](std::uint8_t tag, double number, const char*) -> FormulaError {
    // Blanks, texts and errors are refused here instead of being skipped or read as 0, because a
    // skipped item would shift the pairing of dates and flows. The negated range test also refuses
    // NaN.
    if (tag != EV_NUMBER || !(number >= 2.0 && number <= latest)) return FE_VALUE;
    // The first date is the base of the schedule and loses its time of day; later dates keep
    // theirs and may come in any order, but not before the base. With a first date of 100.7 the
    // base is 100, so a later 100.2 is accepted.
    if (i == 0) {
      number = std::floor(number);
    } else if (number < buffer.values[0]) {
      return FE_VALUE;
    }
    buffer.values[i++] = number;
    return FE_NONE;
  };
  int status = dates[0] == EV_RANGE ? WalkRangeCells(RangeBoundsOfEntry(dates), false, takeDate)
                                    : WalkArrayElements(dates, takeDate);
  // The walk's status is either a deferral, which is returned untouched, or an error code, which
  // still has to be raised through FailEval.
  if (status != EVAL_OK) return status == EVAL_DEFER ? status : FailEval(static_cast<FormulaError>(status));
  // The flows are written from values[n] on without a bounds check of their own, so their list
  // must have exactly n items before the walk starts. This also refuses an entry that is no list,
  // whose length is -1.
  if (ListLength(flows) != n) return FailEval(FE_VALUE);
  long j = 0;
  auto takeFlow = [&](std::uint8_t tag, double number, const char*) -> FormulaError {
    if (tag != EV_NUMBER) return FE_VALUE;
    if (number > 0.0) *positive = true;
    if (number < 0.0) *negative = true;
    buffer.values[n + j++] = number;
    return FE_NONE;
  };
  status = flows[0] == EV_RANGE ? WalkRangeCells(RangeBoundsOfEntry(flows), false, takeFlow)
                                : WalkArrayElements(flows, takeFlow);
  if (status != EVAL_OK) return status == EVAL_DEFER ? status : FailEval(static_cast<FormulaError>(status));
  *count = n;
  return EVAL_OK;
}

int EvalDated(Opcode opcode) {
  double guess = 0.1;
  // Only OP_DATED_IRR has a guess above the two lists. For OP_DATED_NPV the rate lies below them
  // and is popped after both are dropped.
  if (opcode == OP_DATED_IRR && !PopOptionalNumber(guess, 0.1)) return evaluator.error;
  NumberBuffer buffer;
  long n = 0;
  bool positive = false, negative = false;
  const int status = GatherDated(buffer, &n, &positive, &negative);
  if (status != EVAL_OK) return status;
  DropValue();
  DropValue();
  if (opcode == OP_DATED_IRR) {
    // Without both a gain and a loss no rate can bring the present value to zero, so the solver is
    // not started.
    if (!positive || !negative) return FailEval(FE_VALUE);
    // The guess goes in as the starting value and comes back as the solved rate.
    const NumericStatus s = DatedIrr(buffer.values, static_cast<std::int16_t>(n), guess);
    if (s != NS_OK) return FailEval(s);
    return PushEvalResult(guess);
  }
  double rate = 0.0;
  if (!PopNumber(rate)) return evaluator.error;
  if (!(rate > -1.0)) return FailEval(FE_VALUE);
  return PushEvalResult(DatedNpv(buffer.values, static_cast<std::int16_t>(n), rate));
}

// ---- depreciation -------------------------------------------------------------------------------

int EvalDepreciation(Opcode opcode) {
  double a[5] = {};
  const int count = opcode == OP_SOYD_DEPRECIATION ? 4 : 5;
  // No defaults are given, so an omitted argument reads as 0 and meets the range checks below as
  // such.
  if (!PopArguments(a, count, nullptr)) return evaluator.error;
  const double cost = a[0], salvage = a[1], life = a[2];
  if (opcode == OP_SOYD_DEPRECIATION) {
    if (!(life > 0.0)) return FailEval(FE_VALUE);
    // Sum-of-years'-digits: cost 1000, salvage 100, life 5 and period 1 give 900 * 2 * 5 / (6 * 5)
    // = 300.
    return PushEvalResult((cost - salvage) * 2.0 * (life - a[3] + 1.0) / ((life + 1.0) * life));
  }
  if (opcode == OP_FIXED_DECLINING_DEPRECIATION) {
    const double period = a[3], months = a[4];
    // Requiring cost > salvage >= 0 makes the cost positive and puts salvage / cost in [0, 1), so
    // the root below is defined. The negated form also refuses NaN.
    if (!(cost > salvage && salvage >= 0.0 && months >= 1.0 && months <= 12.0 && period >= 1.0 &&
          period <= 32000.0 && life >= 1.0))
      return FailEval(FE_VALUE);
    if (period > life + 1.0) return PushEvalResult(0.0);
    // This constant rate takes the book value from cost to salvage in `life` full periods: cost
    // 1600, salvage 100, life 4 give 1 - (1/16)^(1/4) = 0.5. With 6 months in the first year,
    // period 1 is 0.5 * 1600 * 6 / 12 = 400.
    const double q = 1.0 - std::pow(salvage / cost, 1.0 / life);
    const double first = q * cost * months / 12.0;
    const double p = std::trunc(period);
    if (p < 2.0) return PushEvalResult(first);
    double total = first;
    // Adds up periods 2 to p - 1; the result is then taken from what is left. Continuing the
    // example, period 2 runs no step and gives (1600 - 400) * 0.5 = 600, and period 3 runs one
    // step and gives (1600 - 1000) * 0.5 = 300.
    for (double k = 0.0; k < p - 2.0; k += 1.0) total += (cost - total) * q;
    double result = (cost - total) * q;
    // The period after the last full year gets only the months that the first year left over. In
    // the example period 5 is 150 * 0.5 = 75, cut by 6 / 12 to 37.5.
    if (period == life + 1.0) result *= (12.0 - months) / 12.0;
    return PushEvalResult(result);
  }
  const double firstValue = a[3], lastValue = a[4];
  if (!(cost > salvage && salvage >= 0.0 && firstValue >= 0.0 && lastValue >= firstValue && lastValue <= life))
    return FailEval(FE_VALUE);
  const double first = std::trunc(firstValue), last = std::trunc(lastValue);
  // Both ends are truncated first, so a span inside one period, such as 2.1 to 2.9, gives 0.
  if (first == last) return PushEvalResult(0.0);
  const double q = 1.0 - std::pow(salvage / cost, 1.0 / life);
  if (last > DEPRECIATION_LOOP_LIMIT) {
    // T after k periods is C (1 - (1 - q)^k), with 1 - q = (S / C)^(1 / L).
    const double ratio = salvage / cost;
    // The closed form keeps the run time bounded for a large period number. It agrees with the
    // loops below: cost 1600, salvage 100, life 4, span 1 to 3 give 1600 * (0.5 - 0.125) = 600,
    // and the loops give 1400 - 800 = 600.
    return PushEvalResult(cost * (std::pow(ratio, first / life) - std::pow(ratio, last / life)));
  }
  double total = 0.0;
  for (double k = 0.0; k < first; k += 1.0) total += (cost - total) * q;
  const double atFirst = total;
  for (double k = first; k < last; k += 1.0) total += (cost - total) * q;
  return PushEvalResult(total - atFirst);
}

// ---- annuities ----------------------------------------------------------------------------------

int EvalRate() {
  double a[6] = {};
  const double defaults[6] = {REQUIRED, REQUIRED, REQUIRED, 0.0, 0.0, 0.1};
  if (!PopArguments(a, 6, defaults)) return evaluator.error;
  const double n = a[0], p = a[1];
  double v = a[2], f = a[3];
  // The annuity is turned into a list of m + 1 flows. Payments at the start of a period fall on
  // flows 0 to m - 1, so one joins the present value; payments at the end fall on flows 1 to m, so
  // one joins the future value.
  if (a[4] != 0.0) {
    v += p;
  } else {
    f += p;
  }
  // The sign test uses v after a payment may have been added to it. The limit on n keeps the
  // buffer at 101 numbers at most, and a fractional n is cut, so 2.7 counts as 2 periods.
  if (!(n >= 1.0 && n <= 100.0) || v * p > 0.0) return FailEval(FE_VALUE);
  const long m = static_cast<long>(n);
  NumberBuffer buffer;
  if (!buffer.Take(m + 1)) return FailEval(FE_MEMORY);
  buffer.values[0] = v;
  for (long i = 1; i < m; ++i) buffer.values[i] = p;
  buffer.values[m] = f;
  // For n = 2, payment -10, present value 100 and future value -100, paid at the end, the flows
  // are 100, -10, -110, whose factor 1.1 gives the rate 0.1.
  return SolvedRate(buffer.values, m + 1, a[5] + 1.0);
}

// Every nonzero timing counts as payment at the start of the period.
std::int16_t TimingOf(double t) { return t != 0.0 ? 1 : 0; }

// The interest part of payment k of `a` per period on the present value v.
double InterestOfPeriod(double r, double k, double v, double t, double a) {
  // Interest is the rate on the balance after k - 1 periods. The future value has the opposite
  // sign of v, so 1000 at 0.1 gives -100 for period 1.
  double i = r * AnnuityFutureValue(r, k - 1.0, a, v, TimingOf(t));
  // With payments at the start, the first one is made before any interest has accrued, so its
  // interest is 0. Later ones are paid one period earlier than the balance formula assumes, and
  // the division by 1 + r takes that period's growth out.
  if (t != 0.0) i = k >= 2.0 ? i / (1.0 + r) : 0.0;
  return i;
}

int EvalPaymentPart(Opcode opcode) {
  double a[6] = {};
  const double defaults[6] = {REQUIRED, REQUIRED, REQUIRED, REQUIRED, 0.0, 0.0};
  if (!PopArguments(a, 6, defaults)) return evaluator.error;
  const double r = a[0], k = a[1], n = a[2], v = a[3], f = a[4], t = a[5];
  // Comparing with n + 1 admits a fractional k inside the last period: for n = 12, 12.5 passes and
  // 13 does not.
  if (!(r > -1.0 && k >= 1.0 && k < n + 1.0)) return FailEval(FE_VALUE);
  const double payment = AnnuityPayment(r, n, v, f, TimingOf(t));
  const double i = InterestOfPeriod(r, k, v, t, payment);
  // The principal is the remainder of the payment, so the two parts add up to it by construction.
  return PushEvalResult(opcode == OP_INTEREST_PART ? i : payment - i);
}

int EvalCumulative(Opcode opcode) {
  double a[6] = {};
  if (!PopArguments(a, 6, nullptr)) return evaluator.error;
  const double r = a[0], n = std::floor(a[1]), v = a[2], t = std::floor(a[5]);
  double s = std::floor(a[3]);
  const double e = std::floor(a[4]);
  if (!(v > 0.0 && n > 0.0 && r > 0.0 && s <= e && s >= 1.0 && t >= 0.0 && t <= 1.0 && e <= n))
    return FailEval(FE_VALUE);
  if (opcode == OP_CUMULATIVE_INTEREST) {
    // With payments at the start, period 1 bears no interest and is left out. If the end is also
    // 1, the loop below runs no step and the sum is 0.
    if (s == 1.0) s = 1.0 + t;
    double payment = AnnuityPayment(r, n, v, 0.0, TimingOf(t));
    // Over a long term (1 + r)^n overflows inside the kernel; the same payment with u^-n instead.
    if (!std::isfinite(payment)) payment = -v * r / ((1.0 + r * t) * -std::expm1(-n * std::log1p(r)));
    if (e - s + 1.0 <= CUMULATIVE_LOOP_LIMIT) {
      double sum = 0.0;
      for (double k = s; k <= e; k += 1.0) {
        double i = r * AnnuityFutureValue(r, k - 1.0, payment, v, TimingOf(t));
        if (t != 0.0) i /= 1.0 + r;
        sum += i;
      }
      return PushEvalResult(sum);
    }
    // With the level payment a the balance after j periods is B_j = a (1 + r t) / r (u^(j-n) - 1)
    // (it reaches 0 at j = n), and the interest of period k is -r B_(k-1). The sum over k = s..e is
    // geometric, with every power of u at most 1, so it cannot overflow however long the span.
    const double u = 1.0 + r;
    // For r = 1, n = 2, v = 300 and end payments, the payment is -400. Over periods 1 to 2 powers
    // is 1 - 0.25 = 0.75 and the sum is 400 * (0.75 - 2) = -500, which matches the interest of
    // -300 and -200.
    const double powers = (std::pow(u, e - n) - std::pow(u, s - 1.0 - n)) / r;
    double sum = -payment * (1.0 + r * t) * (powers - (e - s + 1.0));
    if (t != 0.0) sum /= 1.0 + r;
    return PushEvalResult(sum);
  }
  // g is the principal of period 1 for end payments, and each later period repays 1 + r times as
  // much. For r = 1, n = 2, v = 300, g is 300 / (1 - 4) = -100 and period 2 repays -200, in total
  // -300.
  const double g = v * r / (1.0 - std::pow(1.0 + r, n)), u = 1.0 + r;
  double result;
  if (s != e) {
    if (t == 0.0) {
      // The geometric sum of g * u^(k-1) for k = s to e.
      result = (g / -r) * (std::pow(u, s - 1.0) - std::pow(u, e));
    } else if (s != 1.0) {
      // With payments at the start, period k from 2 on repays g * u^(k-2), so both exponents are
      // one lower.
      result = (g / -r) * (std::pow(u, s - 2.0) - std::pow(u, e - 1.0));
    } else {
      // Period 1 has no interest, so its whole payment g * u^(n-1) is principal; the second term
      // sums periods 2 to e. For r = 1, n = 2, v = 300 this is -200 - 100 = -300.
      result = g * std::pow(u, n - 1.0) + (1.0 - std::pow(u, e - 1.0)) * (g / -r);
    }
  } else if (t == 0.0) {
    result = g * std::pow(u, s - 1.0);
  } else if (s != 1.0) {
    result = g * std::pow(u, s - 2.0);
  } else {
    result = g * std::pow(u, n - 1.0);
  }
  return PushEvalResult(result);
}

int EvalAnnuity(Opcode opcode) {
  double a[5] = {};
  const double defaults[5] = {REQUIRED, REQUIRED, REQUIRED, 0.0, 0.0};
  if (!PopArguments(a, 5, defaults)) return evaluator.error;
  const double r = a[0], n = a[1];
  // A payment over no periods is a division by zero, and this is tested before the rate, so it
  // decides the error when both are bad.
  if (opcode == OP_PAYMENT && n == 0.0) return FailEval(FE_DIV_ZERO);
  if (!(r > -1.0)) return FailEval(FE_VALUE);
  // The third and fourth arguments change meaning with the opcode: payment and present value for
  // the future value, present and future value for the payment.
  return PushEvalResult(opcode == OP_FUTURE_VALUE ? AnnuityFutureValue(r, n, a[2], a[3], TimingOf(a[4]))
                                                  : AnnuityPayment(r, n, a[2], a[3], TimingOf(a[4])));
}

// ---- securities ---------------------------------------------------------------------------------

int EvalAtMaturity(Opcode opcode) {
  double a[6] = {};
  const double defaults[6] = {REQUIRED, REQUIRED, REQUIRED, REQUIRED, REQUIRED, 0.0};
  if (!PopArguments(a, 6, defaults)) return evaluator.error;
  const double s = std::floor(a[0]), m = std::floor(a[1]), issue = std::floor(a[2]), c = a[3], y = a[4];
  const double b = std::floor(a[5]);
  // y is the yield for the price function and the price for the yield function. A yield of 0 is
  // allowed, a price of 0 is not.
  const bool yieldOk = opcode == OP_PRICE_AT_MATURITY ? y >= 0.0 : y > 0.0;
  if (!(c >= 0.0 && IsBasis(b) && yieldOk && issue < s && s < m)) return FailEval(FE_VALUE);
  std::uint16_t yearLength = 0;
  // A year length of 0 is refused because the formulas below divide by it.
  if (!CouponSchedule(545, s, m, 1.0, b, &yearLength) || yearLength == 0) return FailEval(FE_VALUE);
  const double year = yearLength;
  double dsm = m - s, dim = m - issue, accrued = s - issue;
  // Basis 0 replaces the actual day differences with 30/360 counts; Days360Between takes the later
  // date first.
  if (b == 0.0) {
    dsm = Days360Between(m, s);
    dim = Days360Between(m, issue);
    accrued = Days360Between(s, issue);
  }
  // The redemption of 100 plus the interest from issue to maturity is discounted at simple
  // interest, less the interest accrued before settlement. With a year of 360, 360 days from issue
  // to maturity, settlement halfway and both rates 0.1, this is 110 / 1.05 - 5 = 99.76.
  if (opcode == OP_PRICE_AT_MATURITY)
    return PushEvalResult((100.0 + dim / year * c * 100.0) / (1.0 + dsm / year * y) - accrued / year * c * 100.0);
  // Settlement before maturity does not rule this out: a 30/360 count can be 0 between two
  // different dates, such as the 30th and the 31st.
  if (dsm == 0.0) return FailEval(FE_DIV_ZERO);
  // The inverse of the price formula. The example's price of 99.76 plus 5 accrued gives 110 /
  // 104.76 = 1.05, and (1.05 - 1) * 360 / 180 is the yield 0.1 again.
  return PushEvalResult((100.0 + c * 100.0 * dim / year) / ((c * 100.0 * accrued / year + y) * dsm / year) -
                        year / dsm);
}

int EvalCoupon(Opcode opcode) {
  double a[4] = {};
  const double defaults[4] = {REQUIRED, REQUIRED, REQUIRED, 0.0};
  if (!PopArguments(a, 4, defaults)) return evaluator.error;
  std::uint16_t result = 0;
  // The opcode goes through unchanged and selects which schedule value is computed, so this one
  // function serves the whole range of coupon opcodes.
  if (!CouponSchedule(opcode, a[0], a[1], a[2], a[3], &result)) return FailEval(FE_VALUE);
  return PushEvalResult(result);
}

int EvalBond(Opcode opcode) {
  double a[7] = {};
  const double defaults[7] = {REQUIRED, REQUIRED, REQUIRED, REQUIRED, REQUIRED, REQUIRED, 0.0};
  if (!PopArguments(a, 7, defaults)) return evaluator.error;
  double result = 0.0;
  // Price and yield share one argument layout; the opcode tells the kernel which of the two to
  // solve for.
  if (!BondPriceOrYield(a[0], a[1], a[2], a[3], a[4], a[5], a[6], opcode, &result)) return FailEval(FE_VALUE);
  return PushEvalResult(result);
}

int EvalDiscounted(Opcode opcode) {
  double a[5] = {};
  // Only the accrued interest function has a default for its fourth argument, a par value of 1000.
  const double defaults[5] = {REQUIRED, REQUIRED, REQUIRED, opcode == OP_ACCRUED_AT_MATURITY ? 1000.0 : REQUIRED,
                              0.0};
  if (!PopArguments(a, 5, defaults)) return evaluator.error;
  const double b = std::floor(a[4]);
  if (!IsBasis(b)) return FailEval(FE_VALUE);
  const int basis = static_cast<int>(b);
  if (opcode == OP_ACCRUED_AT_MATURITY) {
    const double issue = std::floor(a[0]), s = std::floor(a[1]), c = a[2], par = a[3];
    if (!(par > 0.0 && c > 0.0 && issue < s)) return FailEval(FE_VALUE);
    return PushEvalResult(par * c * YearFraction(issue, s, basis));
  }
  double s = a[0], m = a[1];
  // OP_INTEREST_RATE keeps the time of day of its dates, so under bases 1 to 3 a part of a day
  // counts.
  if (opcode != OP_INTEREST_RATE) {
    s = std::floor(s);
    m = std::floor(m);
  }
  const double third = a[2], fourth = a[3];
  if (!(third > 0.0 && fourth > 0.0 && s < m)) return FailEval(FE_VALUE);
  const double yf = YearFraction(s, m, basis);
  // Only the functions that divide by the year fraction fail here; the other two use it as a
  // factor and accept 0.
  if (yf == 0.0 && opcode != OP_PRICE_DISCOUNTED && opcode != OP_AMOUNT_RECEIVED) return FailEval(FE_DIV_ZERO);
  // third and fourth change meaning with the opcode. Over half a year, a price of 95 and a
  // redemption of 100 give the discount rate 5 / (100 * 0.5) = 0.1. Back from that rate, the
  // discounted price is 100 - 100 * 0.05 = 95, and 95 invested returns 95 / 0.95 = 100.
  switch (opcode) {
    case OP_DISCOUNT_RATE: return PushEvalResult((fourth - third) / (fourth * yf));
    case OP_INTEREST_RATE: return PushEvalResult((fourth - third) / (third * yf));
    case OP_PRICE_DISCOUNTED: return PushEvalResult(fourth - fourth * (yf * third));
    case OP_AMOUNT_RECEIVED:
      // A discount that uses up the full amount would leave the divisor below at 0.
      if (fourth * yf == 1.0) return FailEval(FE_DIV_ZERO);
      return PushEvalResult(third / (1.0 - fourth * yf));
    default: return PushEvalResult(((fourth - third) / third) / yf);
  }
}

int EvalCompoundSchedule() {
  if (StackDepth() < 2) return FailEval(FE_VALUE);
  const std::uint8_t* rates = TopEntry();
  double product = 1.0;
  if (rates[0] == EV_ARRAY) {
    const std::uint8_t* p = ArrayFirstElement(rates);
    if (p[0] == EV_TEXT) return FailEval(FE_VALUE);
    const int count = ArrayColumns(rates) * ArrayRows(rates);
    // The pointer advances by the size of a number element, so the walk cannot step over a text
    // and stops there, keeping the product so far. Rates 0.1 and 0.2 give 1.1 * 1.2 = 1.32, and a
    // principal of 100 becomes 132.
    for (int i = 0; i < count && p[0] != EV_TEXT; ++i, p += EV_NUMBER_SIZE) product *= 1.0 + EntryNumber(p);
    DropValue();
  } else if (rates[0] == EV_NUMBER) {
    double r = 0.0;
    if (!PopNumber(r)) return evaluator.error;
    product = 1.0 + r;
  } else {
    return FailEval(FE_VALUE);
  }
  double principal = 0.0;
  if (!PopNumber(principal)) return evaluator.error;
  return PushEvalResult(product * principal);
}

}  // namespace

double YearFraction(double d1, double d2, int basis) {
  switch (basis) {
    case 0: return Days360Between(d2, d1) / 360.0;
    case 2: return (d2 - d1) / 360.0;
    default: return (d2 - d1) / 365.0;
  }
}

// Sends each opcode to the function that pops its arguments and pushes its result. An opcode of
// another family gives EVAL_UNHANDLED with the stack untouched.
int EvalFinancialFunction(Opcode opcode, const std::uint8_t*) {
  switch (opcode) {
    case OP_NET_PRESENT_VALUE: return EvalNpv();
    case OP_IRR: return EvalIrr();
    case OP_MODIFIED_IRR: return EvalMirr();
    case OP_DATED_IRR:
    case OP_DATED_NPV: return EvalDated(opcode);
    case OP_SOYD_DEPRECIATION:
    case OP_FIXED_DECLINING_DEPRECIATION:
    case OP_DECLINING_SPAN_DEPRECIATION: return EvalDepreciation(opcode);
    case OP_RATE: return EvalRate();
    case OP_INTEREST_PART:
    case OP_PRINCIPAL_PART: return EvalPaymentPart(opcode);
    case OP_CUMULATIVE_INTEREST:
    case OP_CUMULATIVE_PRINCIPAL: return EvalCumulative(opcode);
    case OP_PRICE_AT_MATURITY:
    case OP_YIELD_AT_MATURITY: return EvalAtMaturity(opcode);
    case OP_BOND_PRICE:
    case OP_BOND_YIELD: return EvalBond(opcode);
    case OP_FUTURE_VALUE:
    case OP_PAYMENT: return EvalAnnuity(opcode);
    case OP_ACCRUED_AT_MATURITY:
    case OP_DISCOUNT_RATE:
    case OP_INTEREST_RATE:
    case OP_PRICE_DISCOUNTED:
    case OP_AMOUNT_RECEIVED:
    case OP_DISCOUNT_YIELD: return EvalDiscounted(opcode);
    case OP_COMPOUND_SCHEDULE: return EvalCompoundSchedule();
    default:
      // The coupon opcodes are matched as a range, so they must stay contiguous, and an opcode
      // with its own case above wins over the range.
      if (opcode >= OP_COUPON_DATES && opcode <= OP_COUPON_DATES_LAST) return EvalCoupon(opcode);
      return EVAL_UNHANDLED;
  }
}

// Has to run before a formula with a financial function is evaluated, since the evaluator reaches
// this family through the hook.
void InstallFinancialFunctions() { SetEvalFunctionHook(EVAL_FAMILY_FINANCIAL, EvalFinancialFunction); }
