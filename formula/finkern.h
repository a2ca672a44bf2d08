// Financial kernels: the annuity formulas, double-declining-balance depreciation, the internal rate
// of return of periodic flows (Newton's method on the cash-flow polynomial) and the internal rate
// of return and net present value of dated flows.
//
// Rates are per period as fractions (0.1 = 10 %); periods may be fractional. Money paid out is
// negative. The kernels never show messages and never Throw; they fail by a NumericStatus.
#pragma once

#include <cstdint>

#include "formula/numstatus.h"

// Future value after `periods` periods of a present value and a level payment; atStart != 0 puts
// the payments at the start of each period. rate = 0 gives -pv - pmt * n, rate <= -1 gives 0.
double AnnuityFutureValue(double rate, double periods, double payment, double presentValue, std::int16_t atStart);

// The level payment per period that turns presentValue into futureValue; a positive present value
// gives a negative payment. rate <= -1 or periods = 0 gives 0; rate = 0 gives -(fv + pv) / n.
double AnnuityPayment(double rate, double periods, double presentValue, double futureValue, std::int16_t atStart);

// Double-declining-balance depreciation of one period (which need not be whole) into `result`.
// Status 4 when cost <= salvage, salvage < 0, period > life, period <= 0 or an argument is not
// finite; `result` is then left alone.
NumericStatus DoubleDecliningDepreciation(double cost, double salvage, double life, double period, double& result);

// Finds a root x of c0 x^m + c1 x^(m-1) + ... + cm, the flows values[0 .. count] compounded to the
// last period, by Newton's method from x = start (x stands for 1 + rate). Leading zero flows are
// skipped first (m = count minus their number). Needs count + 1 readable values when count >= 0.
// Newton's method runs for at most 100 steps; when it does not converge, leaves the finite numbers
// or ends at a root x <= 0 (a rate at or below -100 %), a positive root is searched by bisection
// between the nearest sign change around start. On status 0 the root is written to values[0];
// 3 when Newton's slope vanishes, 4 when no flow is left after the zeros or no root is found.
NumericStatus SolveCashFlowPolynomial(double* values, std::int16_t count, double start);

// The rate r at which the dated flows are worth 0 today: flows[0 .. n-1] are day serials (the
// first the earliest), flows[n .. 2n-1] the values. Newton's method from the guess in `rate`, at
// most 49 steps; when it fails, a bisection for 1 + rate > 0 around the guess. Status 0 with the
// result in `rate`, else 4 (rate left alone; also for n < 1 or a NaN guess). The dates are replaced
// by years from the first date, (floor(date) - first date) / 365.
NumericStatus DatedIrr(double* flows, std::int16_t n, double& rate);

// The value at the first date of the dated flows laid out as for DatedIrr, discounted at `rate`
// per 365 days; cannot fail. The dates are replaced by years from floor(first date).
double DatedNpv(double* flows, std::int16_t n, double rate);
