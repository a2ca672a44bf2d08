// Tests of the lookup, information and logical functions: one table of formulas over a small sheet
// (sorted and unsorted first columns, mixed kinds, row and column numbers at and beyond the table,
// the 16-bit wrap of old), the kinds the information functions tell, and deferral.
#include "formula/lookup.h"

#include <gtest/gtest.h>

#include "formula/tests/funclib_fixture.h"

namespace {

class LookupTest : public FunctionLibraryTest {
 protected:
  void SetUp() override {
    FunctionLibraryTest::SetUp();
    // A1:B3 10 "a" / 20 "b" / 30 "c"; C1:E2 the same across: 10 20 30 over "a" "b" "c".
    const double keys[] = {10, 20, 30};
    const char* values[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
      Number(1, i + 1, keys[i]);
      Text(2, i + 1, values[i]);
      Number(3 + i, 1, keys[i]);
      Text(3 + i, 2, values[i]);
    }
    // G1:H4: first column "apple", blank, 5, "pear"; second 1, blank, an error result, 4.
    Text(7, 1, "apple");
    Number(7, 3, 5);
    Text(7, 4, "pear");
    Number(8, 1, 1);
    FormulaCell(8, 3, FE_DIV_ZERO);
    Number(8, 4, 4);
    // J1 blank, J2 a number, J3 text, J4 an error result, J5 a cached text.
    Number(10, 2, 0.5);
    Text(10, 3, "abc");
    FormulaCell(10, 4, FE_VALUE);
    FormulaCell(10, 5, FE_NONE, 0, "t");
  }
};

TEST_F(LookupTest, FormulasGiveTheirValuesAndErrors) {
  const FormulaCase cases[] = {
      // VLOOKUP: the last entry not above the value
      {"VLOOKUP(25,A1:B3,2)", -1, 0, "b"}, {"VLOOKUP(5,A1:B3,2)", FE_VALUE, 0}, {"VLOOKUP(99,A1:B3,2)", -1, 0, "c"},
      {"VLOOKUP(30,A1:B3,1)", 0, 30}, {"VLOOKUP(20,B3:A1,2)", -1, 0, "b"}, {"VLOOKUP(25,A1:B3,2.9)", -1, 0, "b"},
      {"VLOOKUP(25,A1:B3,0)", FE_VALUE, 0}, {"VLOOKUP(25,A1:B3,3)", FE_VALUE, 0},
      {"VLOOKUP(25,A1:B3,65537)", FE_VALUE, 0}, {"VLOOKUP(25,A1:B3,-65535)", FE_VALUE, 0},
      {"VLOOKUP(25,A1:B3,1e300)", FE_VALUE, 0}, {"VLOOKUP(25,A1:B3,\"2\")", FE_VALUE, 0},
      {"VLOOKUP(25,{10,20},2)", FE_VALUE, 0}, {"VLOOKUP(25,A1:B3,0.5)", FE_VALUE, 0},
      // HLOOKUP: the same across
      {"HLOOKUP(25,C1:E2,2)", -1, 0, "b"}, {"HLOOKUP(5,C1:E2,2)", FE_VALUE, 0}, {"HLOOKUP(99,C1:E2,2)", -1, 0, "c"},
      {"HLOOKUP(25,C1:E2,3)", FE_VALUE, 0}, {"HLOOKUP(25,C1:E3,3)", 0, 0}, {"HLOOKUP(25,C1:E2,65538)", FE_VALUE, 0},
      // kinds: a number passes texts and blanks, a text stops at the first number or blank
      {"VLOOKUP(6,G1:H4,2)", 0, 4}, {"VLOOKUP(4,G1:H4,2)", 0, 0}, {"VLOOKUP(\"b\",G1:H4,2)", 0, 1},
      {"VLOOKUP(\"a\",G1:H4,2)", FE_VALUE, 0}, {"ISBLANK(VLOOKUP(6,G1:H2,2))", 0, 1},
      {"VLOOKUP(6,G1:H3,2)", 0, 0},
      // information
      {"TYPE(J1)", 0, 0}, {"TYPE(J2)", 0, 1}, {"TYPE(J3)", 0, 2}, {"TYPE(J4)", 0, 19}, {"TYPE(J5)", 0, 2},
      {"ISBLANK(J1)", 0, 1}, {"ISBLANK(J2)", 0, 0}, {"ISBLANK({1,2})", 0, 0}, {"ISBLANK(\"\")", 0, 0},
      {"ISERROR(J4)", 0, 1}, {"ISERROR(J3)", 0, 0}, {"ISERROR(J1)", 0, 0},
      {"ISNUMBER(J1)", 0, 0}, {"ISNUMBER(J2)", 0, 1}, {"ISNUMBER(J4)", 0, 0}, {"ISNUMBER({1,\"a\"})", 0, 1},
      {"ISNONTEXT(J1)", 0, 1}, {"ISNONTEXT(J3)", 0, 0}, {"ISNONTEXT({\"a\",1})", 0, 0},
      {"ISTEXT(J3)", 0, 1}, {"ISTEXT(J5)", 0, 1}, {"ISTEXT(J2)", 0, 0}, {"ISTEXT({\"a\"})", 0, 1},
      // NOT
      {"NOT(\"abc\")", 0, 1}, {"NOT(0.5)", 0, 0}, {"NOT(0)", 0, 1}, {"NOT(J1)", 0, 1}, {"NOT(J4)", 0, 1},
      {"NOT({0,1})", 0, 1}, {"NOT({2,0})", 0, 0},
  };
  for (const FormulaCase& c : cases) ExpectOutcome(c, Eval(c.formula));
}

TEST_F(LookupTest, RowAndColumnAreThoseOfTheEvaluatingCell) {
  EXPECT_EQ(Eval("ROW()", 3, 7).number, 7);
  EXPECT_EQ(Eval("COLUMN()", 3, 7).number, 3);
  std::uint8_t* record = EvalInCell("ROW()*1000+COLUMN()", 4, 12);
  ASSERT_NE(record, nullptr);
  double cached = 0;
  std::memcpy(&cached, record + record[1], sizeof cached);
  EXPECT_EQ(cached, 12004);
}

TEST_F(LookupTest, AStaleFormulaOnTheWayOrAsTheResultDefers) {
  StaleFormulaCell(1, 4);  // A4 below the keys
  StaleFormulaCell(2, 2);  // B2, the result of 25
  EXPECT_EQ(EvalInCell("VLOOKUP(35,A1:B4,1)", 20, 1), nullptr);
  EXPECT_EQ(EvalInCell("VLOOKUP(25,A1:B3,2)", 20, 2), nullptr);
  EXPECT_NE(EvalInCell("VLOOKUP(35,A1:B3,1)", 20, 3), nullptr);
}

TEST(LookupStops, KindsDecide) {
  EXPECT_TRUE(LookupStops(EV_NUMBER, 5, nullptr, EV_NUMBER, 4, nullptr));
  EXPECT_FALSE(LookupStops(EV_NUMBER, 4, nullptr, EV_NUMBER, 4, nullptr));
  EXPECT_FALSE(LookupStops(EV_TEXT, 0, "zz", EV_NUMBER, 4, nullptr));
  EXPECT_TRUE(LookupStops(EV_BLANK, 0, nullptr, EV_TEXT, 0, "a"));
  EXPECT_TRUE(LookupStops(EV_TEXT, 0, "b", EV_TEXT, 0, "a"));
  EXPECT_TRUE(LookupStops(EV_TEXT, 0, "B", EV_TEXT, 0, "a"));  // the platform's order: a before B
  EXPECT_TRUE(LookupStops(EV_TEXT, 0, "B", EV_TEXT, 0, "b"));   // b before B: case decides last
  EXPECT_FALSE(LookupStops(EV_TEXT, 0, "b", EV_TEXT, 0, "B"));
  EXPECT_FALSE(LookupStops(EV_BLANK, 0, nullptr, EV_BLANK, 0, nullptr));
  EXPECT_FALSE(LookupStops(ErrorTagOf(FE_VALUE), 0, nullptr, EV_NUMBER, 0, nullptr));
}

}  // namespace
