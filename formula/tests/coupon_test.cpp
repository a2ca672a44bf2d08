// Tests of the coupon and bond kernels against tables made by tools/oracle_coupon.py: the calendar
// walked back from the maturity, the 30/360 count, and bond prices and yields from the price
// equation at 30 digits.
#include "formula/coupon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/dateserial.h"
#include "formula/tests/oracle_table.h"

namespace {

double Serial(int day, int month, int year) {
  return MakeDateSerial(static_cast<std::int16_t>(day), static_cast<std::int16_t>(month), static_cast<std::int16_t>(year));
}


}  // namespace

TEST(Days360Between, MatchesOracleTable) {
  const auto rows = ReadKernelTable("coupon_days360.csv");
  ASSERT_GT(rows.size(), 100u);
  for (const auto& r : rows) EXPECT_EQ(Days360Between(r[0], r[1]), r[2]) << r[0] << " " << r[1];
}

TEST(Days360Between, RulesAndRange) {
  // 31 becomes 30 on both ends; February is not moved to 30.
  EXPECT_EQ(Days360Between(Serial(31, 3, 1995), Serial(28, 2, 1995)), 32);
  EXPECT_EQ(Days360Between(Serial(31, 3, 1995), Serial(31, 1, 1995)), 60);
  EXPECT_EQ(Days360Between(Serial(28, 2, 1995), Serial(31, 3, 1995)), -32);
  EXPECT_EQ(Days360Between(Serial(1, 1, 1901) + 0.75, Serial(1, 1, 1900) + 0.25), 360);  // truncated
  // Spans beyond 91 years do not wrap.
  EXPECT_EQ(Days360Between(Serial(1, 1, 2070), Serial(1, 1, 1900)), 170 * 360);
  // Serial 0 is 31 December 1899, not 2079.
  EXPECT_EQ(Days360Between(0, 1), -1);
  for (const auto& [later, earlier] : {std::pair{-1.0, 5.0}, {65001.0, 5.0}, {5.0, 0.0}, {5.0, 65001.0},
                                        {kNaN, 5.0}, {5.0, kNaN}}) {
    EXPECT_EQ(Days360Between(later, earlier), 0) << later << " " << earlier;
  }
}

TEST(DaysInMonthClamp, FollowsTheLeapYearRule) {
  struct Case {
    int day, month, year, expected;
  };
  // 2000 is a leap year like every year divisible by 4 (1900 included).
  for (const Case& c : {Case{31, 2, 2000, 29}, {31, 2, 1900, 29}, {31, 2, 2004, 29}, {31, 2, 2001, 28},
                        {29, 2, 2001, 28}, {31, 4, 1999, 30}, {31, 11, 1999, 30}, {31, 5, 1999, 31},
                        {15, 2, 2001, 15}, {31, 13, 2001, 31}}) {
    EXPECT_EQ(DaysInMonthClamp(static_cast<std::int16_t>(c.day), static_cast<std::int16_t>(c.month),
                               static_cast<std::int16_t>(c.year)),
              c.expected)
        << c.day << "/" << c.month << "/" << c.year;
  }
}

TEST(PreviousCouponDate, ClampedCouponDateIsItsOwnPreviousCoupon) {
  // Maturity on 31 December, half-yearly: 30 June is a coupon date.
  std::int16_t d = 30, m = 6, y = 1995;
  ASSERT_EQ(PreviousCouponDate(&d, &m, &y, 31, 12, 2), 1);
  EXPECT_EQ(d, 30);
  EXPECT_EQ(m, 6);
  EXPECT_EQ(y, 1995);
  // Maturity on 29 February, yearly: 28 February of a common year is a coupon date.
  d = 28, m = 2, y = 2001;
  ASSERT_EQ(PreviousCouponDate(&d, &m, &y, 29, 2, 1), 1);
  EXPECT_EQ(d, 28);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(y, 2001);
  // The day before goes back a whole period.
  d = 29, m = 6, y = 1995;
  ASSERT_EQ(PreviousCouponDate(&d, &m, &y, 31, 12, 2), 1);
  EXPECT_EQ(d, 31);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(y, 1994);
}

TEST(PreviousCouponDate, RefusesOtherFrequencies) {
  for (std::int16_t f : {0, 3, 6, 12, -2}) {
    std::int16_t d = 10, m = 4, y = 1999;
    EXPECT_EQ(PreviousCouponDate(&d, &m, &y, 15, 11, f), 0);
    EXPECT_EQ(d, 10);
    EXPECT_EQ(m, 4);
    EXPECT_EQ(y, 1999);
  }
}

TEST(CouponSchedule, MatchesOracleCalendar) {
  const auto rows = ReadKernelTable("coupon_schedule.csv");
  ASSERT_GT(rows.size(), 500u);
  int refused = 0;
  for (const auto& r : rows) {
    const bool ok = r[4] != 0;
    refused += ok ? 0 : 1;
    // Columns 5..10: pcd, ncd, days before, period days, days to next, coupons.
    const std::pair<int, int> columns[] = {{CPN_PREVIOUS_DATE, 5}, {CPN_NEXT_DATE, 6}, {CPN_DAYS_BEFORE, 7},
                                           {CPN_DAYS, 8},          {CPN_DAYS_TO_NEXT, 9}, {CPN_COUNT, 10}};
    for (const auto& [opcode, column] : columns) {
      std::uint16_t result = 0;
      const int status = CouponSchedule(opcode, r[0], r[1], r[2], r[3], &result);
      ASSERT_EQ(status, ok ? 1 : 0) << "S " << r[0] << " M " << r[1] << " f " << r[2] << " op " << opcode;
      if (ok) {
        EXPECT_EQ(result, r[static_cast<std::size_t>(column)])
            << "S " << r[0] << " M " << r[1] << " f " << r[2] << " b " << r[3] << " op " << opcode;
      }
    }
  }
  EXPECT_GT(refused, 0);  // the table holds previous coupons before 1900
}

TEST(CouponSchedule, WorkedCases) {
  struct Case {
    const char* what;
    int opcode;
    double settlement, maturity, frequency, basis, expected;
  };
  const double s = Serial(15, 3, 1995), m = Serial(15, 11, 2000);
  // Maturity 31 December 2000, settlement 30 June 1995, a coupon date: the period starts at the
  // settlement and the next coupon is 31 December, not the settlement itself.
  const double s2 = Serial(30, 6, 1995), m2 = Serial(31, 12, 2000);
  const double m3 = Serial(31, 5, 2003);  // quarterly on the 31st
  const Case cases[] = {
      {"pcd", CPN_PREVIOUS_DATE, s, m, 2, 0, Serial(15, 11, 1994)},
      {"ncd", CPN_NEXT_DATE, s, m, 2, 0, Serial(15, 5, 1995)},
      {"coupons", CPN_COUNT, s, m, 2, 0, 12},
      {"30/360 days before", CPN_DAYS_BEFORE, s, m, 2, 0, 120},
      {"actual days before", CPN_DAYS_BEFORE, s, m, 2, 1, 120},
      {"clamped: pcd", CPN_PREVIOUS_DATE, s2, m2, 2, 1, s2},
      {"clamped: days before", CPN_DAYS_BEFORE, s2, m2, 2, 1, 0},
      {"clamped: days to next", CPN_DAYS_TO_NEXT, s2, m2, 2, 1, 184},
      {"clamped: coupons", CPN_COUNT, s2, m2, 2, 1, 11},
      {"29 February 2000", CPN_NEXT_DATE, Serial(10, 2, 2000), m3, 4, 1, Serial(29, 2, 2000)},
      {"28 February 2001", CPN_NEXT_DATE, Serial(10, 2, 2001), m3, 4, 1, Serial(28, 2, 2001)},
      {"30 November", CPN_PREVIOUS_DATE, Serial(10, 12, 2001), m3, 4, 1, Serial(30, 11, 2001)},
  };
  for (const Case& c : cases) {
    std::uint16_t r = 0;
    ASSERT_EQ(CouponSchedule(c.opcode, c.settlement, c.maturity, c.frequency, c.basis, &r), 1) << c.what;
    EXPECT_EQ(r, c.expected) << c.what;
  }
}

TEST(CouponSchedule, RefusesBadInput) {
  const double s = Serial(15, 3, 1995), m = Serial(15, 11, 2000);
  struct Case {
    double settlement, maturity, frequency, basis;
    int opcode;
  };
  for (const Case& c : {Case{s, m, 3, 0, CPN_COUNT}, {s, m, 12, 0, CPN_COUNT}, {s, m, 0, 0, CPN_COUNT},
                        {s, m, 2, 4, CPN_COUNT}, {s, m, 2, -1, CPN_COUNT}, {s, m, kNaN, 0, CPN_COUNT},
                        {s, m, 2, kNaN, CPN_COUNT}, {1, m, 2, 0, CPN_COUNT}, {s, 65401, 2, 0, CPN_COUNT},
                        {m, m, 2, 0, CPN_COUNT}, {m + 0.5, m, 2, 0, CPN_COUNT}, {m - 0.5, m + 0.5, 2, 0, 9999},
                        {kNaN, m, 2, 0, CPN_COUNT}, {s, kNaN, 2, 0, CPN_COUNT}, {s, m, 2, 0, 543},
                        {s, m, 2, 0, 550},
                        // The previous coupon would be 15 July 1899.
                        {10, Serial(15, 7, 1905), 2, 0, CPN_PREVIOUS_DATE}}) {
    std::uint16_t r = 77;
    EXPECT_EQ(CouponSchedule(c.opcode, c.settlement, c.maturity, c.frequency, c.basis, &r), 0)
        << c.settlement << " " << c.maturity << " " << c.frequency << " " << c.basis << " " << c.opcode;
    EXPECT_EQ(r, 77);
  }
  // Fractions are truncated: frequency 2.9 is 2, basis 3.5 is 3.
  std::uint16_t r = 0;
  EXPECT_EQ(CouponSchedule(CPN_COUNT, s + 0.9, m + 0.9, 2.9, 3.5, &r), 1);
  EXPECT_EQ(r, 12);
}

// Prices agree with the summed cash flows to a few ulps of the face value and coupon (measured 9e-15
// relative); yields to about 5e-14 per period, what a Newton search with a forward-difference slope
// stopped at a step below 1e-7 leaves.
TEST(BondPriceOrYield, MatchesPriceEquation) {
  const auto rows = ReadKernelTable("coupon_bond.csv");
  ASSERT_GT(rows.size(), 200u);
  for (const auto& r : rows) {
    const double s = r[0], m = r[1], rate = r[2], yld = r[3], redemption = r[4], f = r[5], basis = r[6];
    double price = 0;
    ASSERT_EQ(BondPriceOrYield(s, m, rate, yld, redemption, f, basis, CPN_BOND_PRICE, &price), 1);
    EXPECT_NEAR(price, r[7], 2e-14 * (redemption + 100 * rate)) << s << " " << m << " y " << yld;
    double y = 0;
    EXPECT_EQ(BondPriceOrYield(s, m, rate, r[7], redemption, f, basis, CPN_BOND_YIELD, &y), 1)
        << s << " " << m << " y " << yld;
    EXPECT_NEAR(y, r[8], 1e-13 * f) << s << " " << m << " y " << yld;
  }
}

TEST(BondPriceOrYield, ParBondYieldsItsCoupon) {
  for (const double f : {1.0, 2.0, 4.0}) {
    const double m = Serial(15, 11, 2010);
    const double s = Serial(15, 11, 1995);  // a coupon date
    double y = 0, p = 0;
    ASSERT_EQ(BondPriceOrYield(s, m, 0.08, 100, 100, f, 1, CPN_BOND_YIELD, &y), 1);
    EXPECT_NEAR(y, 0.08, 1e-7 * f);
    ASSERT_EQ(BondPriceOrYield(s, m, 0.08, 0.08, 100, f, 1, CPN_BOND_PRICE, &p), 1);
    EXPECT_NEAR(p, 100, 1e-12);
  }
}

TEST(BondPriceOrYield, LongBondsAtLowYields) {
  // Steps on x from 1.1 overshoot below 0 for such bonds; the search must still find the yield.
  const double s = Serial(1, 1, 2000), m = Serial(1, 1, 2035);
  for (const double yield : {0.0, 1e-9, 0.005, 0.0563}) {
    double p = 0, y = -1;
    ASSERT_EQ(BondPriceOrYield(s, m, 0.04, yield, 100, 4, 0, CPN_BOND_PRICE, &p), 1);
    ASSERT_EQ(BondPriceOrYield(s, m, 0.04, p, 100, 4, 0, CPN_BOND_YIELD, &y), 1) << yield;
    EXPECT_NEAR(y, yield, 4e-13) << yield;
  }
}

TEST(BondPriceOrYield, OneCouponLeft) {
  // 45 days before the last coupon of a half-yearly bond: simple-interest discounting.
  const double m = Serial(30, 6, 1998), s = m - 45;
  double p = 0, y = 0;
  ASSERT_EQ(BondPriceOrYield(s, m, 0.06, 0.05, 100, 2, 1, CPN_BOND_PRICE, &p), 1);
  const double e = 182, a = e - 45;  // 30 December 1997 to 30 June 1998
  EXPECT_NEAR(p, 103 / (1 + 0.05 * 45 / (2 * e)) - 3 * a / e, 1e-12);
  ASSERT_EQ(BondPriceOrYield(s, m, 0.06, p, 100, 2, 1, CPN_BOND_YIELD, &y), 1);
  EXPECT_NEAR(y, 0.05, 1e-14);
  // No price and no accrued interest (a zero coupon) leaves no yield instead of dividing by zero.
  EXPECT_EQ(BondPriceOrYield(s, m, 0, 0, 100, 2, 1, CPN_BOND_YIELD, &y), 0);
  EXPECT_EQ(BondPriceOrYield(m - e, m, 0.06, 0, 100, 2, 1, CPN_BOND_YIELD, &y), 0);
}

TEST(BondPriceOrYield, RefusesBadInput) {
  const double s = Serial(15, 3, 1995), m = Serial(15, 11, 2000);
  struct Case {
    double settlement, maturity, rate, value, redemption, frequency, basis;
    int opcode;
  };
  for (const Case& c : {Case{s, m, -0.01, 0.05, 100, 2, 0, CPN_BOND_PRICE}, {s, m, 0.05, -0.01, 100, 2, 0, CPN_BOND_PRICE},
                        {s, m, 0.05, 0.05, 0, 2, 0, CPN_BOND_PRICE},        {m, s, 0.05, 0.05, 100, 2, 0, CPN_BOND_PRICE},
                        {s, m, 0.05, 0.05, 100, 2, 4, CPN_BOND_PRICE},      {s, m, 0.05, 0.05, 100, 2, -0.5, CPN_BOND_PRICE},
                        {s, m, 0.05, 0.05, 100, 3, 0, CPN_BOND_PRICE},      {s, m, 0.05, 0.05, 100, 2, 0, 642},
                        {s, m, kNaN, 0.05, 100, 2, 0, CPN_BOND_YIELD},       {s, m, 0.05, kNaN, 100, 2, 0, CPN_BOND_YIELD},
                        {s, m, 0.05, 100, kNaN, 2, 0, CPN_BOND_YIELD},       {kNaN, m, 0.05, 100, 100, 2, 0, CPN_BOND_YIELD},
                        {1, m, 0.05, 100, 100, 2, 0, CPN_BOND_YIELD}}) {
    double r = 77;
    EXPECT_EQ(BondPriceOrYield(c.settlement, c.maturity, c.rate, c.value, c.redemption, c.frequency, c.basis,
                               c.opcode, &r),
              0)
        << c.rate << " " << c.value << " " << c.redemption << " " << c.frequency << " " << c.basis;
    EXPECT_EQ(r, 77);
  }
}

TEST(BondPriceFormula, SmoothThroughZeroYield) {
  // At x = 1 the sum is R + N*C - accrued; just beside it the geometric series must not lose digits.
  const double atOne = BondPriceFormula(100, 1, 4, 20, 0.3, 1.2);
  EXPECT_DOUBLE_EQ(atOne, 100 + 80 - 1.2);
  for (const double h : {1e-15, 1e-12, 1e-9, -1e-9}) {
    const double nearOne = BondPriceFormula(100, 1 + h, 4, 20, 0.3, 1.2);
    // d price / dx at x = 1 is -(19.3 * 100 + sum of (k - 0.7) * 4 for k = 1..20) = -2714.
    EXPECT_NEAR(nearOne, atOne - 2714 * h, 1e-13 * atOne + 10 * std::fabs(h)) << h;
  }
}

// Every basis other than 0 counts actual days here, the period's days included, and the price and
// yield take only ratios of those counts: bases 2 and 3 give the results of basis 1 (their 360 and
// 365 day years matter only to the year fractions of the discounted securities, not to the coupon
// calendar). Dates and coupon counts do not depend on the basis at all; basis 0 changes the days.
// Basis 4 and above is refused.
TEST(CouponSchedule, BasesAboveZeroCountActualDays) {
  struct Case {
    double settlement, maturity, frequency;
  };
  const Case cases[] = {
      {Serial(15, 3, 1995), Serial(15, 11, 2000), 2},  // 30/360 and actual days before agree (120)
      {Serial(10, 2, 2000), Serial(31, 5, 2003), 4},   // the period holds 29 February 2000
      {Serial(31, 1, 2001), Serial(31, 8, 2009), 1},   // a yearly period, settlement on the 31st
      {Serial(20, 10, 1998), Serial(28, 2, 1999), 2},  // one coupon left
  };
  const int opcodes[] = {CPN_DAYS_BEFORE, CPN_DAYS, CPN_DAYS_TO_NEXT, CPN_NEXT_DATE, CPN_COUNT, CPN_PREVIOUS_DATE};
  int thirtyDayDifferences = 0;
  for (const Case& c : cases) {
    for (const int opcode : opcodes) {
      std::uint16_t actual = 0, thirty = 0;
      ASSERT_EQ(CouponSchedule(opcode, c.settlement, c.maturity, c.frequency, 1, &actual), 1);
      ASSERT_EQ(CouponSchedule(opcode, c.settlement, c.maturity, c.frequency, 0, &thirty), 1);
      const bool isDayCount = opcode == CPN_DAYS_BEFORE || opcode == CPN_DAYS || opcode == CPN_DAYS_TO_NEXT;
      if (!isDayCount) {
        EXPECT_EQ(thirty, actual) << "S " << c.settlement << " op " << opcode;
      }
      thirtyDayDifferences += thirty != actual ? 1 : 0;
      for (const double basis : {2.0, 3.0, 2.7, 3.9}) {
        std::uint16_t r = 0;
        ASSERT_EQ(CouponSchedule(opcode, c.settlement, c.maturity, c.frequency, basis, &r), 1) << basis;
        EXPECT_EQ(r, actual) << "S " << c.settlement << " op " << opcode << " b " << basis;
      }
      for (const double basis : {4.0, 5.0, -1.0}) {
        std::uint16_t r = 77;
        EXPECT_EQ(CouponSchedule(opcode, c.settlement, c.maturity, c.frequency, basis, &r), 0) << basis;
        EXPECT_EQ(r, 77);
      }
    }
    for (const int opcode : {CPN_BOND_PRICE, CPN_BOND_YIELD}) {
      const double value = opcode == CPN_BOND_PRICE ? 0.07 : 97.5;
      double actual = 0, thirty = 0;
      ASSERT_EQ(BondPriceOrYield(c.settlement, c.maturity, 0.06, value, 100, c.frequency, 1, opcode, &actual), 1);
      ASSERT_EQ(BondPriceOrYield(c.settlement, c.maturity, 0.06, value, 100, c.frequency, 0, opcode, &thirty), 1);
      thirtyDayDifferences += thirty != actual ? 1 : 0;
      for (const double basis : {2.0, 3.0}) {
        double r = 0;
        ASSERT_EQ(BondPriceOrYield(c.settlement, c.maturity, 0.06, value, 100, c.frequency, basis, opcode, &r), 1);
        EXPECT_EQ(r, actual) << "S " << c.settlement << " op " << opcode << " b " << basis;
      }
      double r = 77;
      EXPECT_EQ(BondPriceOrYield(c.settlement, c.maturity, 0.06, value, 100, c.frequency, 4, opcode, &r), 0);
      EXPECT_EQ(r, 77);
    }
  }
  EXPECT_GT(thirtyDayDifferences, 0);  // the cases do tell basis 0 from the others
}

TEST(CouponSchedule, YearlyPeriodIsTheYearLength) {
  // The days of a yearly coupon period (the year length of the securities paid at maturity): 360 on
  // basis 0, the actual days of the coupon year around the settlement on every other basis.
  const double maturity = Serial(15, 6, 2003);
  struct Case {
    double settlement, basis, expected;
  };
  for (const Case& c : {Case{Serial(10, 3, 2000), 0, 360}, {Serial(10, 3, 2000), 1, 366}, {Serial(10, 3, 2000), 2, 366},
                        {Serial(10, 3, 2000), 3, 366}, {Serial(10, 3, 2001), 2, 365}, {Serial(10, 3, 2001), 3, 365}}) {
    std::uint16_t r = 0;
    ASSERT_EQ(CouponSchedule(CPN_DAYS, c.settlement, maturity, 1, c.basis, &r), 1);
    EXPECT_EQ(r, c.expected) << c.settlement << " b " << c.basis;
  }
}
