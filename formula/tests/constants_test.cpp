// Tests of the numeric family: the grouping parenthesis, PI, RAND, the determinant and SERIESSUM
// over arrays, ranges and plain values, and the dispatched functions with their arguments taken
// from the stack (blank cells, omitted arguments, texts and ranges, LOG's omitted base, ERF's
// omitted limit, statuses as formula errors).
#include "formula/constants.h"

#include <gtest/gtest.h>

#include "formula/dispatch.h"
#include "formula/intkern.h"
#include "formula/tests/funclib_fixture.h"

namespace {

class ConstantsTest : public FunctionLibraryTest {
 protected:
  void SetUp() override {
    FunctionLibraryTest::SetUp();
    // A1:B2 1 2 / 3 4; C1:C2 a blank and a text; D1:F3 a 3 x 3 matrix; A3:B3 a 2 x 3 corner.
    Number(1, 1, 1);
    Number(2, 1, 2);
    Number(1, 2, 3);
    Number(2, 2, 4);
    Text(3, 2, "t");
    const double m[3][3] = {{2, 0, 1}, {1, 3, 2}, {1, 1, 2}};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) Number(4 + c, 1 + r, m[r][c]);
    }
    FormulaCell(7, 1, FE_DIV_ZERO);  // G1 an error result
  }
};

TEST_F(ConstantsTest, FormulasGiveTheirValuesAndErrors) {
  const FormulaCase cases[] = {
      {"(\"abc\")", -1, 0, "abc"}, {"((2))", 0, 2}, {"PI()", 0, 3.141592653589793},
      // the determinant
      {"MDETERM({{1,2},{3,4}})", 0, -2, "", 1e-15}, {"MDETERM(A1:B2)", 0, -2, "", 1e-15}, {"MDETERM(D1:F3)", 0, 6, "", 1e-14},
      {"MDETERM(A1:B3)", FE_VALUE, 0}, {"MDETERM({{1,2,3},{4,5,6}})", FE_VALUE, 0}, {"MDETERM(A1:CM91)", FE_VALUE, 0},
      {"MDETERM(A1:C3)", FE_VALUE, 0}, {"MDETERM(B2:C3)", FE_VALUE, 0}, {"MDETERM({{1,\"a\"},{3,4}})", FE_VALUE, 0},
      {"MDETERM({7})", 0, 7}, {"MDETERM(G1:G1)", FE_VALUE, 0},
      // SERIESSUM
      {"SERIESSUM(2,1,1,{1,1,1})", 0, 14}, {"SERIESSUM(-2,0.5,1,{1,1,1})", FE_VALUE, 0},
      {"SERIESSUM(2,1,1,A1:B2)", 0, 2 + 2 * 4 + 3 * 8 + 4 * 16}, {"SERIESSUM(2,0,1,C1:C1)", 0, 0},
      {"SERIESSUM(2,0,1,C1:C2)", FE_VALUE, 0}, {"SERIESSUM(2,0,1,5)", 0, 5}, {"SERIESSUM(2,0,1,\"a\")", FE_VALUE, 0},
      {"SERIESSUM(2,0,1,{\"a\",1})", FE_VALUE, 0}, {"SERIESSUM(\"x\",0,1,{1})", FE_VALUE, 0},
      {"SERIESSUM(-2,1,2,{1,1})", 0, -2 - 8}, {"SERIESSUM(10,300,10,{1,1})", FE_VALUE, 0},
      // dispatched functions: blanks and error results read 0, texts and ranges are the value error
      {"SQRT(16)", 0, 4}, {"SQRT(C1)", 0, 0}, {"SQRT(G1)", 0, 0}, {"SQRT(\"4\")", FE_VALUE, 0},
      {"SQRT(-1)", FE_VALUE, 0}, {"SQRT({9,1})", 0, 3}, {"SQRT({\"a\"})", FE_VALUE, 0},
      {"LOG(1000)", 0, 3, "", 1e-15}, {"LOG(8,2)", 0, 3, "", 1e-15}, {"LOG(8,)", 0, 0.9030899869919435, "", 1e-15}, {"LOG(8,0)", FE_VALUE, 0},
      {"ERF(0.5)", 0, 0.5204998778130465, "", 1e-15}, {"ERF(0,0.5)", 0, 0.5204998778130465, "", 1e-15}, {"ERF(0.5,0)", 0, 0.5204998778130465, "", 1e-15}, {"ERF(-0.5,0)", FE_VALUE, 0}, {"ERF(-1)", FE_VALUE, 0},
      {"MOD(7,0)", FE_DIV_ZERO, 0}, {"MOD(-7,3)", 0, -1}, {"DATE(1,1,1900)", 0, 2}, {"TIME(12,0,0)", 0, 0.5},
      {"FACT(171)", FE_VALUE, 0}, {"POISSON(171,171,0)", 0, 0.0304930149285029874, "", 1e-13}, {"ASINH(-1e300)", 0, -691.4686750787736, "", 1e-15},
      {"1/0", FE_DIV_ZERO, 0}, {"-A1", 0, -1},
  };
  const int live = ScratchLiveBytes();
  for (const FormulaCase& c : cases) ExpectOutcome(c, Eval(c.formula));
  EXPECT_EQ(ScratchLiveBytes(), live);  // the determinant's buffer went on every path
}

TEST_F(ConstantsTest, NoBufferForTheDeterminantIsTheMemoryError) {
  SetQuietMode(1);
  SetHeapFailureCountdown(1);
  EXPECT_EQ(Eval("MDETERM(A1:B2)").status, FE_MEMORY);
  SetHeapFailureCountdown(0);
  EXPECT_NEAR(Eval("MDETERM(A1:B2)").number, -2, 1e-15);
}

TEST_F(ConstantsTest, RandomDrawsTheModulesSequence) {
  ResetIntKernState();
  const double first = UniformRandom(), second = UniformRandom();
  ResetIntKernState();
  EXPECT_EQ(Eval("RAND()").number, first);
  EXPECT_EQ(Eval("RAND()").number, second);
}

TEST_F(ConstantsTest, EveryDispatchedOpcodeIsHandedToItsDispatcher) {
  // Each opcode the dispatchers compute comes through the family with its arguments from the stack:
  // 2 for every argument gives what the dispatcher gives for 2.
  for (int op = 128; op < 1024; ++op) {
    const auto opcode = static_cast<Opcode>(op);
    const int n = NumericDispatcherOf(opcode);
    if (n == 0 || opcode == OP_RANDOM_BETWEEN) continue;
    ResetEvalState();
    for (int i = 0; i < n; ++i) ASSERT_EQ(PushNumber(2.0), 1);
    double expected = 2.0;
    const NumericStatus status = n == 1   ? EvalUnaryFunction(expected, opcode)
                                 : n == 2 ? EvalBinaryFunction(expected, 2.0, opcode, false)
                                          : EvalTernaryFunction(expected, 2.0, 2.0, opcode);
    const int r = EvalNumericFunction(opcode, nullptr);
    if (status != NS_OK) {
      EXPECT_EQ(r, FormulaErrorOfStatus(status)) << op;
      continue;
    }
    ASSERT_EQ(r, EVAL_OK) << op;
    ASSERT_EQ(StackDepth(), 1) << op;
    EXPECT_EQ(EntryNumber(TopEntry()), expected) << op;
  }
  ResetEvalState();
  EXPECT_EQ(EvalNumericFunction(OP_SUM, nullptr), EVAL_UNHANDLED);
  // A range where a number is wanted (the compiler lets none through; code from a file might).
  ASSERT_EQ(PushRange(1, 1, 2, 1), 1);
  EXPECT_EQ(EvalNumericFunction(OP_SQRT, nullptr), FE_VALUE);
  EXPECT_TRUE(StackIsEmpty());
}

}  // namespace
