// Tests of the list aggregates: one table of formulas over a small sheet covering every function,
// its errors in their order and the edge cases (texts, blanks and error results in ranges, the
// digits of the deviations, GEOMEAN without underflow, MULTINOMIAL and LCM beyond their old
// ranges, RANK's list form); deferral on a formula not yet computed, with every buffer released.
#include "formula/aggregates.h"

#include <gtest/gtest.h>

#include <cmath>

#include "formula/tests/funclib_fixture.h"

namespace {

class AggregatesTest : public FunctionLibraryTest {
 protected:
  void SetUp() override {
    FunctionLibraryTest::SetUp();
    for (int r = 1; r <= 4; ++r) Number(1, r, r);  // A1:A4 1 2 3 4
    Text(2, 1, "1");                                  // B1:B4 "1" "abc" blank 2
    Text(2, 2, "abc");
    Number(2, 4, 2);
    FormulaCell(3, 1, FE_DIV_ZERO);           // C1 an error result
    FormulaCell(3, 2, FE_NONE, 7.0);          // C2 a cached number
    FormulaCell(3, 3, FE_NONE, 0, "t");       // C3 a cached text
    Number(3, 4, 5);                          // C4
    for (int r = 1; r <= 3; ++r) Number(4, r, 1e8 + r);  // D1:D3
    const double e[] = {5, 3, 3, 1};          // E1:E4
    for (int r = 1; r <= 4; ++r) Number(5, r, e[r - 1]);
    // F1:F3 stay empty.
  }
};

TEST_F(AggregatesTest, FormulasGiveTheirValuesAndErrors) {
  const FormulaCase cases[] = {
      // sums and counts: texts, blanks and error results are no values
      {"SUM(B1:B4)", 0, 2}, {"COUNT(B1:B4)", 0, 1}, {"COUNTA(B1:B4)", 0, 3},
      {"SUM(C1:C4)", 0, 12}, {"COUNT(C1:C4)", 0, 2}, {"COUNTA(C1:C4)", 0, 3},
      {"SUM(A1:A4,10,{{1,2},{3,4}})", 0, 30}, {"SUM(F1:F3)", 0, 0}, {"COUNTA(\"x\",{\"a\",1},F1)", 0, 3},
      {"AVERAGE(A1:A4)", 0, 2.5}, {"AVERAGE(F1:F3)", FE_DIV_ZERO, 0}, {"AVERAGE(B2)", FE_DIV_ZERO, 0},
      {"MIN(A1:A4,0.5)", 0, 0.5}, {"MAX(A1:A4,E1:E4)", 0, 5}, {"MIN(B1:B3)", 0, 0}, {"MAX(F1:F3)", 0, 0},
      {"MIN(-1,-3,-2)", 0, -3},
      // products and sums of squares
      {"PRODUCT(A1:A4)", 0, 24}, {"PRODUCT(F1:F3)", 0, 0}, {"PRODUCT(-2,0)", 0, 0}, {"SUMSQ(A1:A4)", 0, 30},
      // means
      {"GEOMEAN(2,8)", 0, 4, "", 1e-15}, {"GEOMEAN(A1:A4,0)", FE_VALUE, 0}, {"GEOMEAN(F1:F3)", FE_VALUE, 0},
      {"GEOMEAN(1e-200,1e-200,1e-200)", 0, 1e-200, "", 1e-13}, {"GEOMEAN(1e300,1e300,1e-300)", 0, 1e100, "", 1e-13},
      {"HARMEAN(1,2,4)", 0, 1.7142857142857142, "", 1e-15}, {"HARMEAN(1,0)", FE_VALUE, 0},
      {"HARMEAN(F1:F3)", FE_DIV_ZERO, 0},
      // deviations: two passes keep the digits far from 0
      {"STDEV(D1:D3)", 0, 1, "", 1e-15}, {"VAR(D1:D3)", 0, 1, "", 1e-15}, {"VARP(D1:D3)", 0, 2.0 / 3, "", 1e-15},
      {"STDEVP(D1:D3)", 0, 0.816496580927726, "", 1e-15}, {"STDEV(1)", FE_DIV_ZERO, 0}, {"VARP(F1:F3)", FE_DIV_ZERO, 0},
      {"VARP(7)", 0, 0}, {"STDEV(A1:A4)", 0, 1.2909944487358056, "", 1e-15},
      {"AVEDEV(A1:A4)", 0, 1}, {"DEVSQ(A1:A4)", 0, 5}, {"DEVSQ(F1:F3)", FE_DIV_ZERO, 0},
      {"KURT(A1:A4)", 0, -1.2, "", 1e-13}, {"KURT(2,4,4,4,5,5,7,9)", 0, 0.9406249999999998, "", 1e-14},
      {"KURT(1,2,3)", FE_DIV_ZERO, 0}, {"KURT(1,1,1,1)", FE_DIV_ZERO, 0},
      {"SKEW(1,2,3,10)", 0, 1.7636326148038877, "", 1e-14}, {"SKEW(1,2)", FE_DIV_ZERO, 0},
      {"SKEW(2,4,4,4,5,5,7,9)", 0, 0.8184875533567997, "", 1e-14}, {"SKEW(1e8+1,1e8+2,1e8+6)", 0, 1.4578629673213053, "", 1e-9},
      // logical folds
      {"AND(5)", 0, 5}, {"AND(5,3)", 0, 1}, {"AND(5,0)", 0, 0}, {"OR(0,0)", 0, 0}, {"OR(0,2)", 0, 1},
      {"AND(F1:F3)", FE_VALUE, 0}, {"OR(B1:B2)", FE_VALUE, 0},
      // GCD and LCM
      {"GCD(12,0,18)", 0, 6}, {"GCD(2.5)", FE_VALUE, 0}, {"GCD(0)", FE_VALUE, 0}, {"GCD(-4,2)", FE_VALUE, 0},
      {"LCM(4,6)", 0, 12}, {"LCM(65536,65537,3)", 0, 12885098496.0}, {"LCM(2^1023,3)", FE_VALUE, 0},
      {"GCD(2^60,2^40*3)", 0, 1099511627776.0}, {"LCM(0,5)", 0, 5},
      // RANK: the list form compiles; equal values share the rank of the first
      {"RANK(3,{5,3,3,1})", 0, 2}, {"RANK(3,{5,3,3,1},1)", 0, 2}, {"RANK(3,E1:E4)", 0, 2},
      {"RANK(1,E1:E4)", 0, 4}, {"RANK(1,E1:E4,1)", 0, 1}, {"RANK(4,E1:E4)", FE_VALUE, 0},
      {"RANK(\"a\",E1:E4)", FE_VALUE, 0},
      // ZTEST
      {"ZTEST(A1:A4,2)", 0, 0.21928901304049994, "", 1e-14}, {"ZTEST({1,2,3,4},2.5)", FE_DIV_ZERO, 0},
      {"ZTEST(A1:A4,2,1)", 0, 0.15865525393145707, "", 1e-14}, {"ZTEST(A1:A4,2,0)", FE_VALUE, 0},
      {"ZTEST({5},2)", FE_VALUE, 0},
      // range counts: every item counts 1, a range its columns or rows
      {"COLUMNS(A1:C5,{1})", 0, 4}, {"ROWS(A1:C5)", 0, 5}, {"COLUMNS({{1,2},{3,4}})", 0, 1}, {"ROWS(C5:A1,B2:B2)", 0, 6},
      // SUMPRODUCT: only the element counts must agree; texts and blanks are 0
      {"SUMPRODUCT(A1:A4,E1:E4)", 0, 24}, {"SUMPRODUCT(A1:A4,B1:B4)", 0, 8},
      {"SUMPRODUCT(A1:B3,A1:C2)", 0, 1},  // 1 0 2 0 3 0 times 1 0 0 2 0 7
      {"SUMPRODUCT({1,2,3},{4,5,6},{1,1,2})", 0, 4 + 10 + 36}, {"SUMPRODUCT(A1:A4,{5})", FE_VALUE, 0},
      {"SUMPRODUCT(A1:A4,A1:A3)", FE_VALUE, 0}, {"SUMPRODUCT(A1:A4000,B1:B4000)", FE_MEMORY, 0},
      {"SUMPRODUCT(A1:A2045,B1:B2045)", 0, 8},
      // MULTINOMIAL: no overflow of the factorials
      {"MULTINOMIAL(2,3,4)", 0, 1260}, {"MULTINOMIAL(171,1)", 0, 172}, {"MULTINOMIAL(2.9,1.1)", 0, 3},
      {"MULTINOMIAL(170,170)", 0, 9.684557789223539e100, "", 1e-13}, {"MULTINOMIAL(1000,1000)", FE_VALUE, 0},
      {"MULTINOMIAL(-1,2)", FE_VALUE, 0}, {"MULTINOMIAL(B1:B4,\"x\",{\"a\",1},1)", 0, 3}, {"MULTINOMIAL(0)", 0, 1},
      {"MULTINOMIAL(1e300,1)", 0, 1e300, "", 1e-15}, {"MULTINOMIAL(1e300,2)", FE_VALUE, 0}, {"MULTINOMIAL(1e300)", 0, 1},
  };
  const int live = ScratchLiveBytes();
  for (const FormulaCase& c : cases) ExpectOutcome(c, Eval(c.formula));
  EXPECT_EQ(ScratchLiveBytes(), live);  // SUMPRODUCT's buffer went on every path
}

TEST_F(AggregatesTest, NoBufferForSumOfProductsIsTheMemoryError) {
  SetQuietMode(1);
  SetHeapFailureCountdown(1);
  EXPECT_EQ(Eval("SUMPRODUCT(A1:A4,E1:E4)").status, FE_MEMORY);
  SetHeapFailureCountdown(0);
  EXPECT_EQ(Eval("SUMPRODUCT(A1:A4,E1:E4)").number, 24);
}

TEST_F(AggregatesTest, ALaterErrorIsMetBeforeAnEarlierOne) {
  // The last argument is walked first: its error decides.
  EXPECT_EQ(Eval("GCD(-1,2.5)").status, FE_VALUE);
  EXPECT_EQ(Eval("SUM(1/0,2)").status, FE_DIV_ZERO);  // the operator fails before the call
}

TEST_F(AggregatesTest, AStaleFormulaAnywhereInARangeDefersAndReleasesTheBuffers) {
  // A100 holds a formula not yet computed in this pass.
  StaleFormulaCell(1, 100);
  Number(1, 1, 1);
  Number(1, 99, 3);  // A99:B100 square for MDETERM, read row by row up to A100
  Number(2, 99, 1);
  Number(2, 100, 2);
  const int before = ScratchLiveBytes();
  for (const char* f : {"SUM(A1:A200)", "COUNT(B1,A1:A100)", "STDEV(A100)", "SUMPRODUCT(A1:A100,A1:A100)",
                        "MULTINOMIAL(A99:A100)", "RANK(1,A1:A100)", "ZTEST(A1:A100,1)", "MDETERM(A99:B100)", "COLUMNS(A1:A100)"}) {
    std::uint8_t* result = EvalInCell(f, 10, 10);
    if (std::string(f).rfind("COLUMNS", 0) == 0) {
      EXPECT_NE(result, nullptr) << f;  // reads no cell
    } else {
      EXPECT_EQ(result, nullptr) << f;
    }
    EXPECT_EQ(ScratchLiveBytes(), before) << f;
    EXPECT_EQ(CheckEvalStack(), nullptr) << f;
  }
}

// Ranges down several columns across the direct index's pages of 256 rows, with whole pages and
// rows without cells, texts and cached results between the numbers: the sums and counts are those
// of the cells counted here one by one.
TEST_F(AggregatesTest, RangesAcrossIndexPagesCountEveryCellOnce) {
  double sum = 0, count = 0, texts = 0, ones = 0;
  for (int r = 200; r <= 1100; ++r) {
    if (r >= 513 && r < 800) continue;  // page 2 (rows 513..768) has no cells of H
    if (r % 7 == 0) {
      Text(8, r, "t");
      texts += 1;
    } else if (r % 5 != 0) {
      Number(8, r, r * 0.5);
      sum += r * 0.5;
      count += 1;
    }
    if (r % 11 == 0) {
      Number(10, r, 1);  // J: a column beyond the slots of H's other rows
      ones += 1;
    }
  }
  FormulaCell(9, 600, FE_NONE, 4.0);  // I600: a cached number alone in page 2
  const FormulaCase cases[] = {
      {"SUM(H150:H1200)", 0, sum}, {"COUNT(H1:H16384)", 0, count}, {"COUNTA(H150:H1200)", 0, count + texts},
      {"AVERAGE(H1:H1100)", 0, sum / count}, {"SUM(H1:I16384)", 0, sum + 4}, {"COUNT(I1:J2000)", 0, 1 + ones},
      {"SUM(H513:H768)", 0, 0}, {"COUNTA(A16380:Z16384)", 0, 0},
  };
  for (const FormulaCase& c : cases) ExpectOutcome(c, Eval(c.formula));
}

TEST_F(AggregatesTest, LongTextsInARangeNeedNoRoomOnTheStack) {
  const std::string longText(300, 'x');
  for (int r = 1; r <= 20; ++r) Text(7, r, longText.c_str());
  Number(7, 21, 4);
  // The range's cells are read without pushing them, so a full stack below the list does not matter.
  EXPECT_EQ(Eval("SUM(G1:G21)").number, 4);
  EXPECT_EQ(Eval("COUNTA(G1:G21)").number, 21);
}

TEST(ListFold, TheFoldsKeepTheirDigitsAndRanges) {
  // STDEV far from 0 in the fold itself (the one-pass sum of squares gave 0).
  ListFold f = StartListFold(OP_STDEV);
  for (double x : {1e8 + 1, 1e8 + 2, 1e8 + 3}) ASSERT_EQ(FoldListValue(f, x), FE_NONE);
  ASSERT_EQ(EndFirstListPass(f), FE_NONE);
  for (double x : {1e8 + 1, 1e8 + 2, 1e8 + 3}) ASSERT_EQ(FoldListValue(f, x), FE_NONE);
  double r = 0;
  ASSERT_EQ(FinishListFold(f, &r), FE_NONE);
  EXPECT_EQ(r, 1.0);
  // GEOMEAN of 400 values of 1e-3: the product underflows, the logarithms do not.
  ListFold g = StartListFold(OP_GEOMETRIC_MEAN);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(FoldListValue(g, 1e-3), FE_NONE);
  ASSERT_EQ(FinishListFold(g, &r), FE_NONE);
  EXPECT_NEAR(r, 1e-3, 1e-16);
  // MULTINOMIAL's work is bounded whatever its values.
  Multinomial m = MULTINOMIAL_START;
  EXPECT_EQ(AddMultinomialTerm(m, 1e15), FE_NONE);
  EXPECT_EQ(AddMultinomialTerm(m, 1e15), FE_VALUE);
  Multinomial nan = MULTINOMIAL_START;
  EXPECT_EQ(AddMultinomialTerm(nan, std::nan("")), FE_VALUE);
}

}  // namespace
