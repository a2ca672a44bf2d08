// Financial functions: tables of formulas from hand-worked and high-precision values, flows beyond
// the value stack's room, and the bounds that keep CUMIPMT, CUMPRINC and VDB finite.
#include "formula/finance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "formula/tests/funclib_fixture.h"

namespace {

// Sets up the cells the formula tables read. The helpers take the column first, so Number(3, 1, x)
// fills C1. Columns A and B differ in their middle cell, text against blank, which makes NPV treat
// them differently. C holds dates with matching flows in D, while E and F hold inputs that XIRR
// must refuse.
class FinancialFunctionsTest : public FunctionLibraryTest {
 protected:
  void SetUp() override {
    FunctionLibraryTest::SetUp();
    InstallFinancialFunctions();
    Number(1, 1, 110);
    Text(1, 2, "t");
    Number(1, 3, 121);
    Number(2, 1, 110);
    Number(2, 3, 121);  // B2 stays blank
    // The two arrays run in parallel: dates[i] lands in C and flows[i] in D on the same row, so
    // XNPV and XIRR pair them by position. The first date is the earliest, and the one negative
    // flow comes first.
    const double dates[] = {39448, 39508, 39751, 39859, 39904}, flows[] = {-10000, 2750, 4250, 3250, 2750};
    for (int i = 0; i < 5; ++i) {
      Number(3, 1 + i, dates[i]);
      Number(4, 1 + i, flows[i]);
      Number(5, 1 + i, 1000);  // all positive
    }
    Number(6, 1, 39448);
    Number(6, 2, 39400);  // before the first
  }
};

// Each row is evaluated on its own against the cells from SetUp. For NPV(0.1,A1:A3) the text is
// passed over, so 110/1.1 + 121/1.21 = 200. The blank in B2 does use up a period, which moves 121
// to the third one and its divisor to 1.331. The MIRR row reinvests 50 for one period: 50*1.1 + 60
// = 115, and the square root of 115/100 spreads the growth over two periods.
TEST_F(FinancialFunctionsTest, Table) {
  const double e = 1e-12;
  const FormulaCase cases[] = {
      {"NPV(0.1,A1:A3)", 0, 200, "", e},  // the text takes no period
      {"NPV(0.1,B1:B3)", 0, 100 + 121 / 1.331, "", e},
      {"NPV(-1,B1:B3)", FE_DIV_ZERO, 0},
      {"NPV(0.1,{110,121})", 0, 200, "", e},
      {"IRR({-100,110})", 0, 0.1, "", e},
      {"IRR({-100,110},0.5)", 0, 0.1, "", e},
      {"IRR({\"a\"})", FE_VALUE, 0},
      {"MIRR({100,200},0.1,0.1)", FE_DIV_ZERO, 0},
      {"MIRR({-100,200},-1,0.1)", FE_VALUE, 0},
      {"MIRR({-100,50,60},0.1,0.1)", 0, std::sqrt(115.0 / 100) - 1, "", e},
      {"XNPV(0.09,D1:D5,C1:C5)", 0, 2086.64760203153662, "", e},
      {"XIRR(D1:D5,C1:C5)", 0, 0.373362533518831510, "", 1e-9},
      {"XIRR(E1:E5,C1:C5)", FE_VALUE, 0},  // all flows positive
      {"XIRR(D1:D2,F1:F2)", FE_VALUE, 0},  // a date before the first
      {"XIRR(D1:D5,C1:C4)", FE_VALUE, 0},  // counts differ
      {"XNPV(-1,D1:D5,C1:C5)", FE_VALUE, 0},
      {"SYD(1000,100,5,1)", 0, 300},
      {"SYD(1000,100,0,1)", FE_VALUE, 0},
      {"DB(1000,100,5,7,12)", 0, 0},
      {"DB(1000,100,5,1,13)", FE_VALUE, 0},
      {"DB(1000,100,5,1,12)", 0, 1000 * (1 - std::pow(0.1, 0.2)), "", e},
      {"VDB(1000,100,5,0,5)", 0, 900, "", e},
      {"VDB(1000,100,5,2,2)", 0, 0},
      {"VDB(1000,100,5,2,6)", FE_VALUE, 0},
      {"VDB(1000,100,1E9,0,1E9)", 0, 900, "", 1e-6},  // closed form: no billion-step loop
      {"VDB(1000,100,1E9,0,5E8)", 0, 1000 - 1000 * std::sqrt(0.1), "", 1e-6},
      {"RATE(1,0,-100,110)", 0, 0.1, "", e},
      {"RATE(100,-10,500)", 0, 0.0158496218372046734, "", 1e-12},  // 101 flows: beyond the stack's room
      {"RATE(101,-10,500)", FE_VALUE, 0},
      {"RATE(10,10,500)", FE_VALUE, 0},
      {"IPMT(0.01,1,360,1000)", 0, -10, "", e},
      {"PPMT(0.01,1,360,1000)", 0, -0.286125969255044265, "", e},
      {"IPMT(0.01,361,360,1000)", FE_VALUE, 0},
      {"IPMT(0.01,1,360,1000,0,1)", 0, 0},
      {"CUMIPMT(0.01,360,1000,1,360,0)", 0, -2703.00534893181594, "", e},
      {"CUMPRINC(0.01,360,1000,1,360,0)", 0, -1000, "", e},
      {"CUMIPMT(0.01,360,1000,1,361,0)", FE_VALUE, 0},  // beyond the term
      {"CUMIPMT(0.01,360,1000,5,4,0)", FE_VALUE, 0},
      {"CUMIPMT(0.01,100000,1000,1,100000,0)", 0, -999000, "", 1e-9},  // the closed form
      {"CUMIPMT(0.01,1E15,1000,1,1E15,0)", 0, -1e16 + 1000, "", 1e-9},
      {"FV(0.1,2,-100)", 0, 210, "", e},
      {"PMT(0.1,0,100)", FE_DIV_ZERO, 0},
      {"PMT(-1,2,100)", FE_VALUE, 0},
      {"FVSCHEDULE(100,{0.1,0.1})", 0, 121, "", e},
      {"FVSCHEDULE(100,{0.1,\"x\",0.5})", 0, 110, "", e},
      {"FVSCHEDULE(100,A1:A2)", FE_VALUE, 0},
      {"DISC(39448,39813,97,100,2)", 0, 0.03 * 360 / 365, "", e},
      {"INTRATE(39448,39813,97,100,2)", 0, 3.0 / 97 * 360 / 365, "", e},
      {"PRICEDISC(39448,39813,0.03,100,2)", 0, 100 - 100 * 0.03 * 365 / 360, "", e},
      {"PRICEDISC(39448,39813,0.03,0,2)", FE_VALUE, 0},  // the redemption is checked
      {"PRICEDISC(39448,39813,0.03,100,4)", FE_VALUE, 0},
      {"RECEIVED(39448,39813,97,0.03,1)", 0, 97 / 0.97, "", e},
      {"YIELDDISC(39448,39813,97,100,1)", 0, 3.0 / 97, "", e},  // basis 1 divides like the others
      {"YIELDDISC(39813,39448,97,100,1)", FE_VALUE, 0},
      {"ACCRINTM(39448,39813,0.05,,1)", 0, 50, "", e},
      {"ACCRINTM(39448,39813,0.05,1000,0)", 0, 50.0 * 359 / 360, "", e},  // to 31 December
  };
  // A failing status comes with the number 0 in the table, so rows that expect an error leave out
  // the text and tolerance.
  for (const FormulaCase& c : cases) ExpectOutcome(c, Eval(c.formula));
}

// Uses 1001 flows, far more than the 101 that the RATE row describes as beyond the stack's room.
// Column H is written here because no other test needs it: -1000, then 999 ones, then 2000 in the
// last row.
TEST_F(FinancialFunctionsTest, IrrOfAThousandFlowsNeedsNoStackRoom) {
  Number(8, 1, -1000);
  for (int i = 2; i <= 1000; ++i) Number(8, i, 1);
  Number(8, 1001, 2000);
  const FormulaCase c{"IRR(H1:H1001)", 0, 0.00144570268528960881, "", 1e-10};
  ExpectOutcome(c, Eval(c.formula));
}

TEST_F(FinancialFunctionsTest, CumulativeInterestClosedFormMatchesTheLoopAtTheBoundary) {
  // Sum over 65,536 periods one by one, over 65,537 by the closed form: the two must agree with
  // the period between them.
  const Outcome loop = Eval("CUMIPMT(0.0001,70000,1000,1,65536,0)");
  // One period more than the call before it, which is what moves the sum from the loop to the
  // closed form. Changing either end period would leave both calls on the same path and the
  // comparison would prove nothing.
  const Outcome closed = Eval("CUMIPMT(0.0001,70000,1000,1,65537,0)");
  // IPMT takes the period before the term, whereas CUMIPMT takes the term, the amount and then the
  // first and last period.
  const Outcome last = Eval("IPMT(0.0001,65537,70000,1000)");
  ASSERT_EQ(loop.status, 0);
  ASSERT_EQ(closed.status, 0);
  ASSERT_EQ(last.status, 0);
  // The tolerance is relative to the total, because the loop adds 65,536 rounded terms.
  EXPECT_NEAR(closed.number, loop.number + last.number, 1e-9 * std::fabs(closed.number));
  const Outcome due = Eval("CUMIPMT(0.0001,70000,1000,1,65537,1)");
  const Outcome dueLoop = Eval("CUMIPMT(0.0001,70000,1000,1,65536,1)");
  // The future value 0 has to be written out here so that the final 1, payments at the start,
  // lands in its own argument.
  const Outcome dueLast = Eval("IPMT(0.0001,65537,70000,1000,0,1)");
  EXPECT_NEAR(due.number, dueLoop.number + dueLast.number, 1e-9 * std::fabs(due.number));
}

// Turns A2, a text in the other tests, into a formula cell whose value is out of date. Both
// functions must then give no result at all, a null pointer, instead of a number or an error built
// on the old value. The formulas are evaluated in column I, outside the range they read.
TEST_F(FinancialFunctionsTest, StaleCellInFlowsDefers) {
  StaleFormulaCell(1, 2);
  EXPECT_EQ(EvalInCell("NPV(0.1,A1:A3)", 9, 9), nullptr);
  EXPECT_EQ(EvalInCell("IRR(A1:A3)", 9, 10), nullptr);
}

}  // namespace
