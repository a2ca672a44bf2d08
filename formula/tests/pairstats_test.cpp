// Paired-list statistics: tables of formulas on arrays and a small range with texts and blanks,
// the flat line, PROB's sum of probabilities, and a model of the least-squares sums.
#include "formula/pairstats.h"

#include <gtest/gtest.h>

#include <cmath>

#include "formula/tests/funclib_fixture.h"

namespace {

class PairedFunctionsTest : public FunctionLibraryTest {
 protected:
  void SetUp() override {
    FunctionLibraryTest::SetUp();
    InstallPairedFunctions();
    // A1:B4: y 2, "t", 4, 6 and x 1, 2, blank, 3 (pairs follow the numbers' order)
    Number(1, 1, 2);
    Text(1, 2, "t");
    Number(1, 3, 4);
    Number(1, 4, 6);
    Number(2, 1, 1);
    Number(2, 2, 2);
    Number(2, 4, 3);
  }
};

TEST_F(PairedFunctionsTest, Table) {
  const double e = 1e-14;
  const FormulaCase cases[] = {
      {"SUMXMY2({1,2,3},{1,1,1})", 0, 5},
      {"SUMXMY2({1,\"x\",2},{3,4})", 0, 8},
      {"SUMX2MY2({1,2,3},{1,2})", FE_VALUE, 0},
      {"SUMX2MY2({1,2,3},{3,2,1})", 0, 0},
      {"SUMX2PY2({1,2},{3,4})", 0, 30},
      {"SLOPE({2,4,6},{1,2,3})", 0, 2, "", e},
      {"INTERCEPT({2,4,6},{1,2,3})", 0, 0, "", e},
      {"SLOPE(A1:A4,B1:B4)", 0, 2, "", e},
      {"FORECAST(4,{2,4,6},{1,2,3})", 0, 8, "", e},
      {"SLOPE({2},{1})", FE_DIV_ZERO, 0},
      {"SLOPE({2,4,6},{1,1,1})", FE_DIV_ZERO, 0},
      {"SLOPE({5,5,5},{1,2,3})", 0, 0},        // a flat line: slope 0 ...
      {"INTERCEPT({5,5,5},{1,2,3})", 0, 5},    // ... and the intercept its value
      {"SLOPE({0.1,0.1,0.1},{1,2,7})", 0, 0},
      {"INTERCEPT({0.1,0.1,0.1},{1,2,7})", 0, 0.1},
      {"SLOPE({1,2,1},{1,2,3})", 0, 0},  // no covariance: a level line through the mean
      {"INTERCEPT({1,2,1},{1,2,3})", 0, 4.0 / 3, "", e},
      // exactly linear data: exactly 1 or -1
      {"CORREL({4,7,10,13},{1,2,3,4})", 0, 1}, {"CORREL({13,10,7,4},{1,2,3,4})", 0, -1},
      {"CORREL({1.1,1.2,1.3,1.4},{1,2,3,4})", 0, 1}, {"ABSCORREL({13,10,7,4},{1,2,3,4})", 0, 1},
      {"ABSCORREL({6,11,16,21},{1,2,3,4})", 0, 1}, {"RSQ({8,15,22,29},{1,2,3,4})", 0, 1},
      {"STEYX({0.1,0.1,0.1},{1,2,7})", 0, 0},
      {"SLOPE({1,2},{1,2,3})", FE_VALUE, 0},
      {"SLOPE({100000001,100000002,100000004},{1,2,4})", 0, 1, "", e},
      {"ABSCORREL({3,2,1},{1,2,3})", 0, 1, "", e},
      {"CORREL({3,2,1},{1,2,3})", 0, -1, "", e},
      {"RSQ({3,2,1},{1,2,3})", 0, 1, "", e},
      {"RSQ({1,3,2},{1,2,3})", 0, 0.25, "", e},
      {"RSQ({5,5,5},{1,2,3})", FE_DIV_ZERO, 0},
      {"CORREL({1,2,3},{4,4,4})", FE_DIV_ZERO, 0},
      {"CORREL({1E-9,2E-9,4E-9},{1,2,4})", 0, 1, "", e},  // small scales are no zero divisor
      {"STEYX({1,2},{1,2})", FE_DIV_ZERO, 0},
      {"STEYX({1,3,2,5},{1,2,3,4})", 0, std::sqrt(1.35), "", e},
      {"COVAR({1,2,3},{1,2,3})", 0, 2.0 / 3.0, "", e},
      {"COVAR({1,2,3},{1,2})", FE_VALUE, 0},
      {"PROB({1,2,3},{0.2,0.3,0.5},2,3)", 0, 0.8, "", e},
      {"PROB({1,2,3},{0.2,0.3,0.5},2)", 0, 0.3, "", e},
      {"PROB({1,2,3},{0.6,0.3,0.1},1,2)", 0, 0.9, "", e},  // sums to 1 within an ulp
      {"PROB({1,2,3},{0.2,0.3,0.4},2,3)", FE_VALUE, 0},
      {"PROB({1,2},{1.5,-0.5},1,2)", FE_VALUE, 0},
      {"CHITEST({1,2},{0,2})", FE_DIV_ZERO, 0},
      {"CHITEST({10,20},{15,15})", 0, 0.0678891548618290236, "", 1e-13},  // chi2 10/3, 1 df
      {"FTEST({1,2,3},{4,5,6})", 0, 1, "", e},
      {"FTEST({1,2,3,4},{2,4,6,8})", 0, 0.284756979865294075, "", 1e-12},
      {"FTEST({1,2,3},{4,4,4})", FE_DIV_ZERO, 0},
  };
  for (const FormulaCase& c : cases) ExpectOutcome(c, Eval(c.formula));
}

TEST_F(PairedFunctionsTest, ChiTestDegreesFromTheShapeOfTheExpectedRange) {
  // C1:D2 observed, E1:F2 expected: (2 - 1)(2 - 1) = 1 degree.
  const double obs[] = {10, 20, 30, 40}, ex[] = {15, 15, 35, 35};
  for (int i = 0; i < 4; ++i) {
    Number(3 + i % 2, 1 + i / 2, obs[i]);
    Number(5 + i % 2, 1 + i / 2, ex[i]);
  }
  const double chi2 = 25.0 / 15 * 2 + 25.0 / 35 * 2;
  const Outcome o = Eval("CHITEST(C1:D2,E1:F2)");
  ASSERT_EQ(o.status, 0) << Describe(o);
  EXPECT_NEAR(o.number, std::erfc(std::sqrt(chi2 / 2)), 1e-12);
  // A single cell: no degree of freedom.
  EXPECT_EQ(Eval("CHITEST(C1:C1,E1:E1)").status, FE_VALUE);
}

TEST_F(PairedFunctionsTest, StaleFormulaCellDefers) {
  StaleFormulaCell(2, 4);
  EXPECT_EQ(EvalInCell("SLOPE(A1:A4,B1:B4)", 9, 9), nullptr);
}

}  // namespace
