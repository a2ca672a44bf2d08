// Tests of the financial kernels against tables computed from first principles at 50 digits by
// tools/oracle_finance.py (payments summed one by one, depreciation schedules walked, roots found
// by bisection), and of their stopping rules and failures.
#include "formula/finkern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "formula/tests/oracle_table.h"

namespace {

// The annuity formulas subtract two terms, so the error is measured against the size of the
// larger one (the scale columns). 3e-15 of it is a handful of ulps: (1 + r)^n and (1 + r)^n - 1
// are each formed to within about an ulp. With a plain (1 + r)^n - 1 a rate of 1e-9 leaves only
// seven digits.
TEST(FinKernAnnuity, FutureValueAndPaymentMatchOracle) {
  const auto rows = ReadKernelTable("finkern_annuity.csv");
  ASSERT_GT(rows.size(), 200u);
  for (const auto& row : rows) {
    const double rate = row[0], periods = row[1], a = row[2], b = row[3];
    const auto atStart = static_cast<std::int16_t>(row[4]);
    EXPECT_NEAR(AnnuityFutureValue(rate, periods, a, b, atStart), row[5], 3e-15 * row[6])
        << rate << " " << periods << " " << a << " " << b << " " << atStart;
    EXPECT_NEAR(AnnuityPayment(rate, periods, a, b, atStart), row[7], 3e-15 * row[8])
        << rate << " " << periods << " " << a << " " << b << " " << atStart;
  }
}

TEST(FinKernAnnuity, DegenerateRatesAndTerms) {
  EXPECT_EQ(AnnuityFutureValue(0, 10, -100, 0, 0), 1000.0);
  EXPECT_EQ(AnnuityFutureValue(0, 10, -100, 50, 1), 950.0);
  EXPECT_EQ(AnnuityFutureValue(-1, 10, -100, 50, 0), 0.0);
  EXPECT_EQ(AnnuityFutureValue(-2, 10, -100, 50, 0), 0.0);
  EXPECT_EQ(AnnuityPayment(-1, 10, 1000, 0, 0), 0.0);
  EXPECT_EQ(AnnuityPayment(0.1, 0, 1000, 0, 0), 0.0);
  EXPECT_EQ(AnnuityPayment(0, 10, 1000, 200, 0), -120.0);
  const double endPayment = AnnuityPayment(0.01, 12, 1000, 0, 0);
  EXPECT_NEAR(endPayment, -88.85, 0.005);
  EXPECT_DOUBLE_EQ(AnnuityPayment(0.01, 12, 1000, 0, 1), endPayment / 1.01);
  // Any non-zero flag means payments at the start.
  EXPECT_EQ(AnnuityPayment(0.01, 12, 1000, 0, -7), AnnuityPayment(0.01, 12, 1000, 0, 1));
  // Paying the payment back brings the balance to the future value.
  EXPECT_NEAR(AnnuityFutureValue(0.004, 360, AnnuityPayment(0.004, 360, 2e5, -5e4, 1), 2e5, 1), -5e4, 1e-8);
}

TEST(FinKernDepreciation, MatchesOracle) {
  const auto rows = ReadKernelTable("finkern_ddb.csv");
  ASSERT_GT(rows.size(), 50u);
  for (const auto& row : rows) {
    double result = kNaN;
    ASSERT_EQ(DoubleDecliningDepreciation(row[0], row[1], row[2], row[3], result), 0)
        << row[0] << " " << row[1] << " " << row[2] << " " << row[3];
    // Opening minus closing book value: the error is that of the cost, not of the difference.
    EXPECT_NEAR(result, row[4], 4e-15 * row[0]) << row[0] << " " << row[1] << " " << row[2] << " " << row[3];
  }
}

TEST(FinKernDepreciation, ShortLivesAndFailures) {
  struct Case {
    double cost, salvage, life, period;
    int status;
    double expected;
  };
  const Case cases[] = {
      {1000, 100, 5, 1, 0, 400},   {1000, 100, 5, 5, 0, 29.6}, {1000, 100, 2, 2, 0, 0},
      {1000, 100, 2, 1, 0, 900},   {1000, 100, 1.5, 0.5, 0, 900}, {1000, 100, 2, 1.5, 0, 0},
      {1000, 100, 5, 0, 4, 0},     {1000, 100, 5, -1, 4, 0},   {1000, 100, 5, 5.5, 4, 0},
      {100, 100, 5, 1, 4, 0},      {100, 200, 5, 1, 4, 0},     {1000, -1, 5, 1, 4, 0},
      {kNaN, 100, 5, 1, 4, 0},     {1000, 100, kNaN, 1, 4, 0}, {1000, 100, 5, kNaN, 4, 0},
      {kInf, 100, 5, 1, 4, 0},     {1000, 100, kInf, 1, 4, 0},
  };
  for (const Case& c : cases) {
    double result = -12345;
    EXPECT_EQ(DoubleDecliningDepreciation(c.cost, c.salvage, c.life, c.period, result), c.status)
        << c.cost << " " << c.salvage << " " << c.life << " " << c.period;
    if (c.status == 0) {
      EXPECT_NEAR(result, c.expected, 1e-12) << c.cost << " " << c.salvage << " " << c.life << " " << c.period;
    } else {
      EXPECT_EQ(result, -12345);
    }
  }
}

// Newton stops once a step is below 1e-7 (or f is), so the last step taken leaves an error of
// about the square of that: 1e-10 on the root is well inside what the stopping rule achieves.
TEST(FinKernCashFlowPolynomial, RootMatchesOracle) {
  const auto rows = ReadKernelTable("finkern_irr.csv");
  ASSERT_GT(rows.size(), 70u);
  for (const auto& row : rows) {
    std::vector<double> flows(row.begin() + 2, row.end());
    const auto count = static_cast<std::int16_t>(flows.size() - 1);
    ASSERT_EQ(SolveCashFlowPolynomial(flows.data(), count, row[0]), 0) << "flows " << flows.size() << " root " << row[1];
    EXPECT_NEAR(flows[0], row[1], 1e-10) << "flows " << flows.size() << " first " << row[2];
  }
}

// Level payments: from a guess of 10 % Newton's method alone ends at a root x = 1 + rate < 0
// (about -183 % for ten payments at 30 %); the result must be the rate itself.
TEST(FinKernCashFlowPolynomial, LevelPaymentsFromTheUsualGuess) {
  for (int periods : {3, 8, 10, 20, 30, 60}) {
    for (double target : {-0.5, -0.1, 0.0, 0.1, 0.3, 0.5, 1.0, 3.0}) {
      std::vector<double> flows(periods + 1, 100.0);
      double present = 0;
      for (int i = 1; i <= periods; ++i) present += 100 / std::pow(1 + target, i);
      flows[0] = -present;
      for (double start : {1.1, 0.5, 2.0}) {
        std::vector<double> values = flows;
        ASSERT_EQ(SolveCashFlowPolynomial(values.data(), static_cast<std::int16_t>(periods), start), 0)
            << periods << " " << target << " " << start;
        EXPECT_NEAR(values[0] - 1, target, 1e-9 * (1 + target)) << periods << " " << target << " " << start;
      }
    }
  }
}

// Scaling every flow by the same factor keeps the rate; an absolute test of |f| < 1e-7 alone
// would accept the guess (plus one step) for flows of a few hundred-millionths.
TEST(FinKernCashFlowPolynomial, RootDoesNotDependOnTheScaleOfTheFlows) {
  for (double scale : {1e-12, 1e-8, 1e-4, 1.0, 1e4, 1e9}) {
    std::vector<double> flows = {-1 * scale, 0, 2 * scale};
    ASSERT_EQ(SolveCashFlowPolynomial(flows.data(), 2, 1.1), 0) << scale;
    EXPECT_NEAR(flows[0], std::sqrt(2.0), 1e-10) << scale;
  }
}

TEST(FinKernCashFlowPolynomial, LeadingZerosExactRootsAndFailures) {
  // The two zeros are skipped and f(1.1) = 0 exactly: 1.1 comes back at once, in the first element.
  std::vector<double> zeros = {0, 0, -100, 110};
  ASSERT_EQ(SolveCashFlowPolynomial(zeros.data(), 3, 1.1), 0);
  EXPECT_DOUBLE_EQ(zeros[0], 1.1);
  EXPECT_EQ(zeros[2], -100);

  std::vector<double> none = {0, 0, 0};
  EXPECT_EQ(SolveCashFlowPolynomial(none.data(), 2, 1.1), 4);
  std::vector<double> single = {5};
  EXPECT_EQ(SolveCashFlowPolynomial(single.data(), 0, 1.1), 4);
  EXPECT_EQ(SolveCashFlowPolynomial(single.data(), -1, 1.1), 4);
  EXPECT_EQ(single[0], 5);
  // x^2 + 1 has no real root: Newton wanders for 100 steps and gives up.
  std::vector<double> noRoot = {1, 0, 1};
  EXPECT_EQ(SolveCashFlowPolynomial(noRoot.data(), 2, 1.1), 4);
  EXPECT_EQ(noRoot[0], 1);
  // A flat start: f'(0) = 0 for x^2 - 4.
  std::vector<double> flat = {1, 0, -4};
  EXPECT_EQ(SolveCashFlowPolynomial(flat.data(), 2, 0.0), 3);
  // Non-finite starts or flows end at once instead of running out the steps.
  std::vector<double> normal = {-100, 110};
  EXPECT_EQ(SolveCashFlowPolynomial(normal.data(), 1, kNaN), 4);
  EXPECT_EQ(SolveCashFlowPolynomial(normal.data(), 1, kInf), 4);
  std::vector<double> withNaN = {-100, kNaN};
  EXPECT_EQ(SolveCashFlowPolynomial(withNaN.data(), 1, 1.1), 4);
}

// Dated flows: each row holds n dates then n values; the kernels rewrite the dates, so each call
// gets a fresh copy.
TEST(FinKernDated, IrrAndNpvMatchOracle) {
  const auto rows = ReadKernelTable("finkern_dated.csv");
  ASSERT_GT(rows.size(), 50u);
  for (const auto& row : rows) {
    const auto n = static_cast<std::int16_t>(row[0]);
    const std::vector<double> flows(row.begin() + 5, row.end());
    ASSERT_EQ(flows.size(), 2u * n);
    std::vector<double> copy = flows;
    // Sum of n discounted values: the error is relative to the size of the values, not of the sum.
    double size = 0;
    for (int i = 0; i < n; ++i) {
      size += std::fabs(flows[n + i]) / std::pow(1 + row[2], (std::floor(flows[i]) - std::floor(flows[0])) / 365);
    }
    EXPECT_NEAR(DatedNpv(copy.data(), n, row[2]), row[4], 4e-15 * size);
    EXPECT_EQ(copy[0], 0.0);
    if (n < 2) continue;
    copy = flows;
    double rate = row[1];
    ASSERT_EQ(DatedIrr(copy.data(), n, rate), 0) << "n " << n << " irr " << row[3];
    EXPECT_NEAR(rate, row[3], 1e-10) << "n " << n;
  }
}

TEST(FinKernDated, DatesBecomeYearsAndSimpleCases) {
  const double d = 36000;
  std::vector<double> flows = {d, d + 365, -100, 110};
  double rate = 0.3;
  ASSERT_EQ(DatedIrr(flows.data(), 2, rate), 0);
  EXPECT_NEAR(rate, 0.1, 1e-7);
  EXPECT_EQ(flows[0], 0.0);
  EXPECT_EQ(flows[1], 1.0);
  EXPECT_EQ(flows[2], -100);

  // Dates are floored; the first date is the base: unrounded for the rate, floored for the value.
  std::vector<double> halves = {d + 0.5, d + 730.9, 5, 6};
  EXPECT_NEAR(DatedNpv(halves.data(), 2, 0.2), 5 + 6 / 1.44, 1e-13);
  EXPECT_EQ(halves[1], 2.0);
  std::vector<double> shifted = {d + 0.5, d + 730.9, -100, 121};
  rate = 0.1;
  ASSERT_EQ(DatedIrr(shifted.data(), 2, rate), 0);
  EXPECT_EQ(shifted[0], -0.5 / 365);
  EXPECT_NEAR(rate, 0.1, 1e-12);  // the base cancels from the rate

  for (double r : {-0.5, 0.0, 0.1, 7.0}) {
    std::vector<double> single = {d + 0.25, 42};
    EXPECT_EQ(DatedNpv(single.data(), 1, r), 42.0) << r;
  }
}

// Newton's steps from the guess overshoot below -1 for negative rates and from a guess below -1
// have no discount factor at all; the bracketed search still finds the rate.
TEST(FinKernDated, IrrFromAFarOrInvalidGuess) {
  const double d = 36000;
  for (double target : {-0.6, -0.3, -0.2, 0.4, 2.0}) {
    for (double guess : {0.1, -1.5, 5.0}) {
      std::vector<double> flows = {d, d + 100, d + 400, d + 800, d + 1500, -1000, 0, 0, 0, 0};
      for (int i = 1; i < 5; ++i) flows[5 + i] = 250 * std::pow(1 + target, (flows[i] - d) / 365);
      double rate = guess;
      ASSERT_EQ(DatedIrr(flows.data(), 5, rate), 0) << target << " " << guess;
      EXPECT_NEAR(rate, target, 1e-12 * (1 + target)) << target << " " << guess;
    }
  }
}

TEST(FinKernDated, IrrFailures) {
  const double d = 36000;
  // Only positive flows: no rate makes them worth nothing; the rate runs off until it fails.
  std::vector<double> positive = {d, d + 365, d + 730, 100, 100, 100};
  double rate = 0.1;
  EXPECT_EQ(DatedIrr(positive.data(), 3, rate), 4);
  EXPECT_EQ(rate, 0.1);
  std::vector<double> flows = {d, d + 200, -100, 110};
  rate = kNaN;
  EXPECT_EQ(DatedIrr(flows.data(), 2, rate), 4);
  // All dates equal: the slope is 0.
  std::vector<double> sameDay = {d, d, -100, 110};
  rate = 0.1;
  EXPECT_EQ(DatedIrr(sameDay.data(), 2, rate), 4);
  rate = 0.1;
  EXPECT_EQ(DatedIrr(flows.data(), 0, rate), 4);
}

}  // namespace
