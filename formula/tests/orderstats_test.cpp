// Order statistics and distributions: tables of formulas, large lists beyond a heap block, LARGE
// and SMALL against the sorted elements, and densities whose powers overflow on the way.
#include "formula/orderstats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "formula/tests/funclib_fixture.h"

namespace {

// The sheet these tests start from: A1 holds 3 and A2 a text, so a range over both mixes a number
// with an entry that is not one. Cells are addressed column first, then row.
class OrderFunctionsTest : public FunctionLibraryTest {
 protected:
  void SetUp() override {
    FunctionLibraryTest::SetUp();
    // The base SetUp has to run first, so that the order functions and the two cells are added to
    // the sheet it prepares.
    InstallOrderFunctions();
    Number(1, 1, 3);
    Text(1, 2, "t");
  }
};

TEST_F(OrderFunctionsTest, Table) {
  // Tolerance for results that pass through exponentials, powers or gamma functions; cases with a
  // looser or tighter need carry their own.
  const double e = 1e-13;
  // The chance of exactly one marked item in 4 draws from 20 items of which 8 are marked: 8 * 220
  // / 4845, about 0.3633.
  const double hyper = 8.0 * 220.0 / 4845.0;  // C(8, 1) C(12, 3) / C(20, 4)
  // Expected values can be checked by hand. MEDIAN sees 1, 4, 2 and A1's 3, skips the text in A2,
  // and gives (2 + 3) / 2 = 2.5. PERCENTILE at 0.5 of four numbers lands at position 0.5 * 3 = 1.5
  // from the first, halfway between 2 and 3. TRIMMEAN at 0.4 drops 0.4 * 5 = 2 numbers, one from
  // each end, leaving the mean of 2, 3 and 4. BETADIST(3,2,2,2,4) rescales 3 from the interval 2
  // to 4 to 0.5.
  const FormulaCase cases[] = {
      {"MEDIAN(1,{4,2},A1:A2)", 0, 2.5},
      {"MEDIAN(B1:B5)", FE_VALUE, 0},
      {"MEDIAN(\"a\")", FE_VALUE, 0},
      {"MODE({1,2,3})", FE_VALUE, 0},
      {"MODE({2,1,2})", 0, 2},
      {"LARGE({10,20,30},1)", 0, 30},
      {"LARGE({10,20,30},3)", 0, 10},
      {"LARGE({10,20,30},0)", FE_VALUE, 0},
      {"LARGE({10,20,30},4)", FE_VALUE, 0},
      {"SMALL({10,20,30},1)", 0, 10},
      {"SMALL({10,30,20},2.9)", 0, 20},
      {"SMALL({7},1)", 0, 7},  // a single number: the number itself
            {"QUARTILE({1,2,3,4,5},2)", 0, 3},
      {"QUARTILE({1,2,3,4,5},2.7)", 0, 3},
      {"QUARTILE({1,2,3,4,5},1)", 0, 2},
      {"QUARTILE({1,2,3,4,5},5)", FE_VALUE, 0},
      {"PERCENTILE({1,2,3,4},0.5)", 0, 2.5},
      {"PERCENTILE({1,2,3,4},1.5)", FE_VALUE, 0},
      {"TRIMMEAN({1,2,3,4,100},0.4)", 0, 3},
      {"TRIMMEAN({1,2,3},1)", FE_VALUE, 0},
      {"PERCENTRANK({1,2,3,4,5},2)", 0, 0.25},
      {"PERCENTRANK({1,2,3,4,5},9)", FE_VALUE, 0},
      {"PERCENTRANK({1,2,3},2,0)", FE_VALUE, 0},
      {"TTEST({1,2,3,4},{2,4,6,9},2,1)", 0, 0.0485668565598010, "", 1e-12},
      {"TTEST({1,2,3},{4,5,6},3,2)", FE_VALUE, 0},
      {"TTEST({1,2,3},{4,5,6},2,0)", FE_VALUE, 0},
      {"BINOMDIST(2,4,0.5,FALSE)", 0, 0.375, "", e},
      {"BINOMDIST(2,4,0.5,TRUE)", 0, 0.6875, "", e},
      {"BINOMDIST(2,4,1,FALSE)", FE_VALUE, 0},
      {"BINOMDIST(5,4,0.5,FALSE)", FE_VALUE, 0},
      {"BINOMDIST(500,1000,0.5,FALSE)", 0, 0.0252250181783608019, "", 1e-13},  // no NaN
      {"BINOMDIST(20000,40000,0.5,TRUE)", 0, 0.5019947, "", 1e-6},
      {"GAMMADIST(0,1,2,FALSE)", 0, 0.5},
      {"GAMMADIST(0,1,2,TRUE)", 0, 0},
      {"GAMMADIST(2,3,1,FALSE)", 0, 2 * std::exp(-2.0), "", e},
      {"GAMMADIST(200,200,1,FALSE)", 0, 0.0281977276859208218, "", 1e-13},  // overflowed on the way
      {"GAMMADIST(-1,2,1,FALSE)", FE_VALUE, 0},
      {"GAMMADIST(0,0.5,1,FALSE)", FE_VALUE, 0},  // an infinite density is no number
      {"HYPGEOMDIST(1,4,8,20)", 0, hyper, "", e},
      {"HYPGEOMDIST(0,0,8,20)", 0, 1},
      {"HYPGEOMDIST(5,4,8,20)", FE_VALUE, 0},
      {"HYPGEOMDIST(500,1000,1000,2000)", 0, 0.0356691039035818739, "", 1e-13},  // no NaN
      {"NORMDIST(0,0,1,FALSE)", 0, 0.3989422804014327, "", e},
      {"NORMDIST(1,0,1,TRUE)", 0, 0.8413447460685429, "", e},
      {"NORMDIST(1,0,0,TRUE)", FE_VALUE, 0},
      {"WEIBULL(100,200,100,FALSE)", 0, 2 * std::exp(-1.0), "", e},  // was NaN
      {"WEIBULL(1,2,1,TRUE)", 0, 1 - std::exp(-1.0), "", e},
      {"WEIBULL(0,1,2,FALSE)", 0, 0.5},
      {"WEIBULL(-1,1,2,FALSE)", FE_VALUE, 0},
      {"TDIST(1,1,2)", 0, 0.5, "", e},
      {"TDIST(1,1,1)", 0, 0.25, "", e},
      {"TDIST(1,1,3)", FE_VALUE, 0},
      {"TDIST(-1,1,1)", FE_VALUE, 0},
      {"TINV(0.5,1)", 0, 1, "", 1e-12},
      {"TINV(0.05,10)", 0, 2.228138851986273, "", 1e-9},
      {"TINV(0,10)", FE_DIV_ZERO, 0},
      {"TINV(1.5,10)", FE_VALUE, 0},
      {"BETADIST(0.5,2,2)", 0, 0.5, "", e},
      {"BETADIST(3,2,2,2,4)", 0, 0.5, "", e},
      {"BETADIST(5,2,2,2,4)", FE_VALUE, 0},
      {"BETADIST(2,2,2,2,2)", FE_DIV_ZERO, 0},
      {"BETAINV(0.5,2,2,2,4)", 0, 3, "", 1e-12},
      {"BETAINV(1,2,2)", FE_VALUE, 0},
  };
  for (const FormulaCase& c : cases) ExpectOutcome(c, Eval(c.formula));
}

TEST_F(OrderFunctionsTest, LargeListsNeedNoHeapBlockAndCountPast32767) {
  // 40,000 shuffled values 0..39,999 in C1:C40000 is beyond the rows; use 160 columns of 250.
  std::vector<double> values(40000);
  // Each value equals its zero-based rank, so the expected results follow without sorting.
  std::iota(values.begin(), values.end(), 0.0);
  std::mt19937 rng(5);
  std::shuffle(values.begin(), values.end(), rng);
  // Columns 10 to 169 are J to FM; the last value, i = 39999, goes to column 169, row 250.
  for (int i = 0; i < 40000; ++i) Number(10 + i / 250, 1 + i % 250, values[static_cast<std::size_t>(i)]);
  // The k-th smallest is k - 1, hence 12344 for k = 12345. The median is the mean of 19999 and
  // 20000, and the quarter point is 0.25 * 39999 = 9999.75.
  const FormulaCase cases[] = {
      {"MEDIAN(J1:FM250)", 0, 19999.5},
      {"LARGE(J1:FM250,1)", 0, 39999},
      {"SMALL(J1:FM250,12345)", 0, 12344},
      {"PERCENTILE(J1:FM250,0.25)", 0, 9999.75, "", 1e-12},
  };
  for (const FormulaCase& c : cases) ExpectOutcome(c, Eval(c.formula));
}

TEST_F(OrderFunctionsTest, MoreNumbersThanTheKernelsCountAreTheMemoryError) {
  // 65,536 numbers in A1:IV256 (the kernels count to 65,535); one number fewer in A1:IV256 with a
  // text in its last cell is fine.
  for (int column = 1; column <= 256; ++column)
    for (int row = 1; row <= 256; ++row) Number(column, row, column * 1000 + row);
  EXPECT_EQ(Eval("MEDIAN(A1:IV256)").status, FE_MEMORY);
  EXPECT_EQ(Eval("LARGE(A1:IV256,1)").status, FE_MEMORY);
  // The text replaces the largest number, leaving exactly 65,535, the highest count accepted.
  Text(256, 256, "t");
  const Outcome o = Eval("LARGE(A1:IV256,1)");
  ASSERT_EQ(o.status, 0) << Describe(o);
  // Rows stay below 1000, so column * 1000 + row orders cells by column, then row; the largest
  // number left is in column 256, row 255.
  EXPECT_EQ(o.number, 256 * 1000 + 255);
}

// Compares with exact equality on irregular fractions, so even a rounding error from interpolating
// between neighbours would fail.
TEST_F(OrderFunctionsTest, LargeAndSmallGiveTheElementsThemselves) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-1e3, 1e3);
  std::vector<double> values(7);
  for (double& v : values) v = u(rng);
  for (int i = 0; i < 7; ++i) Number(2, 1 + i, values[static_cast<std::size_t>(i)]);
  // Sorted only after the cells are written, so the sheet keeps the random order. For k = 2 the
  // loop then expects index 1 for SMALL and index 5 for LARGE.
  std::sort(values.begin(), values.end());
  for (int k = 1; k <= 7; ++k) {
    const Outcome small = Eval("SMALL(B1:B7," + std::to_string(k) + ")");
    const Outcome large = Eval("LARGE(B1:B7," + std::to_string(k) + ")");
    EXPECT_EQ(small.number, values[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_EQ(large.number, values[static_cast<std::size_t>(7 - k)]) << k;
  }
}

TEST_F(OrderFunctionsTest, StaleCellDefersAndReleasesTheBuffer) {
  // The stale cell A3 ends a range that already has a number in A1; the null record means the
  // evaluation was deferred.
  StaleFormulaCell(1, 3);
  EXPECT_EQ(EvalInCell("MEDIAN(A1:A3)", 9, 9), nullptr);
}

TEST(Densities, AgreeWithTheDirectFormulaWhereItDoesNotOverflow) {
  // The arguments stay small enough for the plain powers and tgamma to remain finite, and x stays
  // above 0 because a = 0.5 makes the exponent a - 1 negative.
  for (double x : {0.5, 1.0, 3.0, 10.0})
    for (double a : {0.5, 2.0, 7.5})
      for (double b : {0.5, 2.0}) {
        const double gamma = std::pow(x, a - 1) * std::exp(-x / b) / (std::pow(b, a) * std::tgamma(a));
        EXPECT_NEAR(GammaDensity(x, a, b), gamma, 1e-13 * std::max(1.0, gamma));
        const double weibull = a / std::pow(b, a) * std::pow(x, a - 1) * std::exp(-std::pow(x / b, a));
        // The tolerance is absolute up to 1 and relative above it: x = b = 0.5 with a = 7.5 gives
        // 15 / e, about 5.5, and so allows about 5.5e-13.
        EXPECT_NEAR(WeibullDensity(x, a, b), weibull, 1e-13 * std::max(1.0, weibull));
      }
}

}  // namespace
