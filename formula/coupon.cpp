// Coupon and bond kernels: the 30/360 day count, the coupon calendar around a settlement date, and
// the bond price equation with its yield search. See coupon.h for the calendar rule.
#include "formula/coupon.h"

#include <cmath>

#include "core/dateserial.h"

namespace {

// The yield search: Newton steps on ln x, x = 1 + yield per period, starting from x = 1.1, with a
// forward-difference slope over YIELD_SLOPE_STEP in ln x; stops when a step moves x by less than
// YIELD_TOLERANCE.
constexpr double YIELD_START = 1.1;
constexpr double YIELD_SLOPE_STEP = 1e-7;
const double YIELD_SLOPE_FACTOR = std::exp(YIELD_SLOPE_STEP);
constexpr double YIELD_TOLERANCE = 1e-7;
constexpr int YIELD_STEP_BUDGET = 50;  // decremented before each step: at most 49 steps

constexpr double MIN_SETTLEMENT = 2, MIN_MATURITY = 3, MAX_COUPON_SERIAL = 65400;
constexpr double MAX_DAY_COUNT_SERIAL = 65000;

bool IsValidFrequency(double frequency) { return frequency == 1 || frequency == 2 || frequency == 4; }

// Day, month and year of a serial for the 30/360 count; serial 0 is 31 December 1899 rather than
// the wrapped serial 65535 of 2079.
CalendarDate SplitDayCountSerial(std::uint16_t serial) {
  if (serial == 0) return CalendarDate{31, 12, 1899};
  return SplitDateSerial(serial);
}

// The maturity's day as it falls in month `frameMonth` of a 24-month frame that starts in January of
// `frameYear` (months 13..24 belong to the following year).
std::int16_t CouponDayInFrame(std::int16_t maturityDay, int frameMonth, int frameYear) {
  if (frameMonth > 12) {
    frameMonth -= 12;
    ++frameYear;
  }
  return DaysInMonthClamp(maturityDay, static_cast<std::int16_t>(frameMonth), static_cast<std::int16_t>(frameYear));
}

// A day count between two serials on the basis: 30/360 for basis 0, else the difference.
std::uint16_t CountDays(std::uint16_t later, std::uint16_t earlier, int basis) {
  if (basis == 0) return static_cast<std::uint16_t>(Days360Between(later, earlier));
  return static_cast<std::uint16_t>(later - earlier);
}

}  // namespace

std::int32_t Days360Between(double later, double earlier) {
  if (!(later >= 0 && later <= MAX_DAY_COUNT_SERIAL) || !(earlier >= 1 && earlier <= MAX_DAY_COUNT_SERIAL)) {
    return 0;
  }
  CalendarDate a = SplitDayCountSerial(static_cast<std::uint16_t>(later));
  CalendarDate b = SplitDayCountSerial(static_cast<std::uint16_t>(earlier));
  if (a.day == 31) a.day = 30;
  if (b.day == 31) b.day = 30;
  return (a.year - b.year) * 360 + (a.month - b.month) * 30 + (a.day - b.day);
}

std::int16_t DaysInMonthClamp(std::int16_t day, std::int16_t month, std::int16_t year) {
  if (month < 1 || month > 12) return day;
  const int last = DaysInMonth(month, year);
  return day > last ? static_cast<std::int16_t>(last) : day;
}

int PreviousCouponDate(std::int16_t* day, std::int16_t* month, std::int16_t* year, std::int16_t maturityDay,
                       std::int16_t maturityMonth, std::int16_t frequency) {
  if (frequency != 1 && frequency != 2 && frequency != 4) return 0;
  const int period = 12 / frequency;
  const int d = *day;
  int m = *month;
  int y = *year;
  // Count the months in a 24-month frame that starts in the year before when the date lies before
  // the maturity's month and day. The day compared with is the coupon day as it falls in that month
  // (31 becomes 30 in June), so that a clamped coupon date counts as a coupon date.
  if (m < maturityMonth || (m == maturityMonth && d < CouponDayInFrame(maturityDay, m, y))) {
    m += 12;
    --y;
  }
  int c = maturityMonth;  // becomes the first coupon month after the date
  while (c < m || (c == m && d >= CouponDayInFrame(maturityDay, c, y))) c += period;
  if (c < period) {
    c += 12;
    --y;
  }
  m = c - period;
  while (m > 12) {
    m -= 12;
    ++y;
  }
  *month = static_cast<std::int16_t>(m);
  *year = static_cast<std::int16_t>(y);
  *day = DaysInMonthClamp(maturityDay, *month, *year);
  return 1;
}

int CouponSchedule(int opcode, double settlement, double maturity, double frequency, double basis,
                   std::uint16_t* result) {
  if (!(settlement >= MIN_SETTLEMENT && settlement <= MAX_COUPON_SERIAL)) return 0;
  if (!(maturity >= MIN_MATURITY && maturity <= MAX_COUPON_SERIAL)) return 0;
  const double wholeBasis = std::trunc(basis);
  if (!(wholeBasis >= 0 && wholeBasis <= 3)) return 0;
  const double wholeFrequency = std::trunc(frequency);
  if (!IsValidFrequency(wholeFrequency)) return 0;
  if (!(settlement < std::trunc(maturity))) return 0;
  if (opcode < CPN_DAYS_BEFORE || opcode > CPN_PREVIOUS_DATE) return 0;

  const int dayBasis = static_cast<int>(wholeBasis);
  const auto f = static_cast<std::int16_t>(wholeFrequency);
  const int period = 12 / f;
  const auto s = static_cast<std::uint16_t>(settlement);
  const auto mSerial = static_cast<std::uint16_t>(maturity);
  const CalendarDate mat = SplitDateSerial(mSerial);

  CalendarDate pcd = SplitDateSerial(s);
  PreviousCouponDate(&pcd.day, &pcd.month, &pcd.year, mat.day, mat.month, f);
  const double pcdValue = MakeDateSerial(pcd.day, pcd.month, pcd.year);
  if (pcdValue < 1) return 0;  // before 1 January 1900: no serial for it
  const auto pcdSerial = static_cast<std::uint16_t>(pcdValue);

  CalendarDate ncd = pcd;
  ncd.month = static_cast<std::int16_t>(ncd.month + period);
  if (ncd.month > 12) {
    ncd.month = static_cast<std::int16_t>(ncd.month - 12);
    ++ncd.year;
  }
  ncd.day = DaysInMonthClamp(mat.day, ncd.month, ncd.year);
  const auto ncdSerial = static_cast<std::uint16_t>(MakeDateSerial(ncd.day, ncd.month, ncd.year));

  switch (opcode) {
    case CPN_DAYS_BEFORE:
      *result = CountDays(s, pcdSerial, dayBasis);
      break;
    case CPN_DAYS:
      *result = CountDays(ncdSerial, pcdSerial, dayBasis);
      break;
    case CPN_DAYS_TO_NEXT:
      *result = CountDays(ncdSerial, s, dayBasis);
      break;
    case CPN_NEXT_DATE:
      *result = ncdSerial;
      break;
    case CPN_COUNT:
      *result = static_cast<std::uint16_t>(((mat.year - pcd.year) * 12 + mat.month - pcd.month) / period);
      break;
    default:  // CPN_PREVIOUS_DATE
      *result = pcdSerial;
      break;
  }
  return 1;
}

double BondPriceFormula(double redemption, double x, double coupon, double count, double fraction, double accrued) {
  if (x == 1) return redemption + count * coupon - accrued;
  // The coupons form a geometric series: sum of x^-(k - 1 + e) for k = 1..N is
  // (1 - x^-N) x^(1 - e) / (x - 1). Near x = 1 both 1 - x^-N and x - 1 cancel; x - 1 is exact there
  // and 1 - x^-N keeps its digits through expm1.
  const double h = x - 1;
  const double t = count * std::log(x);
  const double unpaid = std::fabs(t) < 1 ? -std::expm1(-t) : 1 - std::pow(x, -count);
  return redemption / std::pow(x, count - 1 + fraction) + unpaid * coupon * std::pow(x, 1 - fraction) / h - accrued;
}

int BondPriceOrYield(double settlement, double maturity, double rate, double value, double redemption,
                     double frequency, double basis, int opcode, double* result) {
  if (!(std::isfinite(rate) && rate >= 0) || !(std::isfinite(value) && value >= 0)) return 0;
  if (!(std::isfinite(redemption) && redemption > 0) || !(settlement < maturity)) return 0;
  if (!(basis >= 0 && basis <= 3)) return 0;
  const double f = std::floor(frequency);
  if (!IsValidFrequency(f)) return 0;
  if (opcode != CPN_BOND_PRICE && opcode != CPN_BOND_YIELD) return 0;

  std::uint16_t dsc = 0, e = 0, n = 0, a = 0;
  if (!CouponSchedule(CPN_DAYS_TO_NEXT, settlement, maturity, frequency, basis, &dsc) ||
      !CouponSchedule(CPN_DAYS, settlement, maturity, frequency, basis, &e) ||
      !CouponSchedule(CPN_COUNT, settlement, maturity, frequency, basis, &n) ||
      !CouponSchedule(CPN_DAYS_BEFORE, settlement, maturity, frequency, basis, &a)) {
    return 0;
  }
  const double daysToNext = dsc, periodDays = e, coupons = n, daysBefore = a;

  if (n == 1) {
    if (opcode == CPN_BOND_PRICE) {
      *result = (rate / f + redemption / 100) * 100 / (value * daysToNext / (f * periodDays) + 1) -
                100 * rate * daysBefore / (periodDays * f);
      return 1;
    }
    // The dirty price per 1; zero (no price and nothing accrued) leaves no yield.
    const double invested = value / 100 + rate * (daysBefore / periodDays) / f;
    if (invested == 0 || dsc == 0) return 0;
    *result = f * ((redemption / 100 + rate / f) / invested - 1) * periodDays / daysToNext;
    return 1;
  }

  const double coupon = 100 * rate / f;
  const double accrued = daysBefore * coupon / periodDays;
  const double fraction = daysToNext / periodDays;
  if (opcode == CPN_BOND_PRICE) {
    *result = BondPriceFormula(redemption, 1 + value / f, coupon, coupons, fraction, accrued);
    return 1;
  }
  // The dirty price (accrued interest included) is a sum of powers x^-t with positive weights, so
  // its logarithm is convex and nearly straight in ln x. Newton steps on ln x against it cannot
  // leave x > 0 and do not overshoot into a long crawl, as plain steps on x do for long bonds at low
  // yields.
  const double logTarget = std::log(value + accrued);
  if (!std::isfinite(logTarget)) return 0;  // no price and nothing accrued: no yield gives that
  auto logDirtyPrice = [&](double at) {
    return std::log(BondPriceFormula(redemption, at, coupon, coupons, fraction, 0));
  };
  double x = YIELD_START;
  for (int budget = YIELD_STEP_BUDGET;;) {
    if (--budget == 0) return 0;
    const double d = logDirtyPrice(x) - logTarget;
    if (!std::isfinite(d)) return 0;
    if (d == 0) break;
    const double slope = (logDirtyPrice(x * YIELD_SLOPE_FACTOR) - logTarget - d) / YIELD_SLOPE_STEP;
    if (slope == 0 || !std::isfinite(slope)) return 0;
    const double next = x * std::exp(-d / slope);
    if (!(next > 0) || !std::isfinite(next)) return 0;
    const double step = x - next;
    x = next;
    if (std::fabs(step) < YIELD_TOLERANCE) break;
  }
  *result = f * (x - 1);
  return 1;
}
