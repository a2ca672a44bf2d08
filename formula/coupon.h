// Coupon and bond kernels of the numeric library: the 30/360 day count, the coupon schedule around a
// settlement date (previous and next coupon date, the days of the period around the settlement, the
// number of coupons left) and the price and yield of a bond with periodic coupons.
//
// Dates are serial days of the formula engine (core/dateserial.h). Coupons are paid 1, 2 or 4 times a
// year on the maturity's day of the month, lowered to the last day of shorter months, in the months a
// whole number of periods from the maturity's month. Basis 0 counts days on the 30/360 scheme, bases
// 1 to 3 count actual days. The kernels never show anything: bad input is a 0 result.
#pragma once

#include <cstdint>

// The opcodes the evaluator passes in (OP_COUPON_DATES 544..549, OP_BOND_PRICE, OP_BOND_YIELD), under
// names of their own so that this header does not clash with the opcode table.
inline constexpr int CPN_DAYS_BEFORE = 544;    // days from the previous coupon to settlement
inline constexpr int CPN_DAYS = 545;           // days of the coupon period
inline constexpr int CPN_DAYS_TO_NEXT = 546;   // days from settlement to the next coupon
inline constexpr int CPN_NEXT_DATE = 547;      // the next coupon date
inline constexpr int CPN_COUNT = 548;          // coupons from settlement to maturity
inline constexpr int CPN_PREVIOUS_DATE = 549;  // the previous coupon date
inline constexpr int CPN_BOND_PRICE = 640;     // price per 100 from the yield
inline constexpr int CPN_BOND_YIELD = 641;     // yield from the price per 100

// Days from `earlier` to `later` (serials, truncated) on the 30/360 scheme: a day 31 counts as 30 on
// either end, February is not adjusted. Serial 0 is the day before 1 January 1900 (31 December
// 1899). 0 when later is outside 0..65000 or earlier outside 1..65000 (or either is NaN). Spans over
// the whole serial range need more than 16 bits, hence the 32-bit result.
std::int32_t Days360Between(double later, double earlier);

// The day, lowered to the last day of that month of that year (every year divisible by 4 is a leap
// year, as in core/dateserial.h). Months outside 1..12 leave the day unchanged.
std::int16_t DaysInMonthClamp(std::int16_t day, std::int16_t month, std::int16_t year);

// Replaces the date (day, month, year) by the last coupon date on or before it, for coupons on the
// maturity's day and month with `frequency` coupons a year. A date that is itself a coupon date (the
// clamped day counts) is left unchanged. Returns 1, or 0 when the frequency is not 1, 2 or 4 (the
// date is then unchanged).
int PreviousCouponDate(std::int16_t* day, std::int16_t* month, std::int16_t* year, std::int16_t maturityDay,
                       std::int16_t maturityMonth, std::int16_t frequency);

// The coupon value of `opcode` (544..549, see above) for settlement and maturity serials, frequency
// (truncated: 1, 2 or 4) and basis (truncated: 0..3). Returns 1 with *result set; 0 on bad input:
// settlement outside 2..65400, maturity outside 3..65400, settlement not before the truncated
// maturity, a bad frequency, basis or opcode, or a previous coupon date before 1 January 1900.
int CouponSchedule(int opcode, double settlement, double maturity, double frequency, double basis,
                   std::uint16_t* result);

// The price per 100 (opcode 640, `value` = yearly yield) or the yearly yield (opcode 641, `value` =
// price per 100) of a bond settled at `settlement` that pays `rate` a year per 100 of face value in
// `frequency` coupons and redeems at `redemption` per 100 at `maturity`. Returns 1 with *result set;
// 0 on bad input (rate < 0, value < 0, redemption <= 0, settlement not before maturity, basis outside
// 0..3, frequency not 1, 2 or 4, a failing coupon schedule) or when the yield search finds no root.
int BondPriceOrYield(double settlement, double maturity, double rate, double value, double redemption,
                     double frequency, double basis, int opcode, double* result);

// The price per 100 of `count` coupons of `coupon` each and the redemption, discounted by `x` (1 +
// yield per period) to a settlement `fraction` of a period before the next coupon, less `accrued`.
double BondPriceFormula(double redemption, double x, double coupon, double count, double fraction, double accrued);
