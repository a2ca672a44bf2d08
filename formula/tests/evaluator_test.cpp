// Formula evaluator: one table of formulas against their results on a small fixture table
// (coercions of text, blank and error in each operator, IF, the choice by index, stack exhaustion,
// the result rule), hand-built codes that underflow the stack, result storing with change
// detection, and standalone evaluation.
#include "formula/evaluator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formula/tests/sheet_fixture.h"

namespace {

class EvaluatorTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    // The fixture: numbers, texts, a blank, an error result, long texts.
    Number("A1", 1);
    Number("A2", 2.5);
    Text("A3", "ab");
    // A4 stays blank
    Enter("A5", "1/0");
    Text("A6", "cd");
    Text("A7", "");
    Text("A8", std::string(200, 'x'));
    Text("A9", std::string(200, 'y'));
    Text("A10", std::string(300, 'z'));
    Enter("A11", "A3");  // a formula with a text result
    Text("A12", "B");
    Enter("A13", "A2*2");  // a formula with a number result
    // The function families are not part of this table: an opcode without an installed family
    // must give the value error.
    saved = evaluator.hooks;
    evaluator.hooks = EvalFunctionHooks{};
  }
  void TearDown() override {
    evaluator.hooks = saved;
    SheetTest::TearDown();
  }
  std::string Eval(const char* formula) {
    Enter("J1", formula);
    return Result("J1");
  }
  EvalFunctionHooks saved;
};

struct Case {
  std::string formula;
  std::string expected;
};

// 1+(2+(3+(...+n))): n operands all on the stack at once.
std::string NestedSum(int n) {
  std::string text;
  for (int i = 1; i < n; ++i) text += std::to_string(i) + "+(";
  return text + std::to_string(n) + std::string(static_cast<std::size_t>(n - 1), ')');
}

TEST_F(EvaluatorTest, FormulasAgainstTheirResults) {
  const std::vector<Case> cases = {
      // operands
      {"A1", "1"},
      {"A4", "0"},          // a blank reads as the number 0
      {"A3", "'ab"},
      {"A11", "'ab"},       // a formula's text result
      {"A5", "0"},          // an error result reads as 0
      {"TRUE", "1"},
      {"FALSE", "0"},
      // addition: blank, number, text, error
      {"A1+1", "2"},
      {"A5+1", "1"},
      {"A4+A4", "0"},
      {"A4+A1", "1"},
      {"A1+A4", "1"},
      {"A4+A3", "'ab"},
      {"A3+A4", "'ab"},
      {"A3+A6", "'abcd"},
      {"A3+A7", "'ab"},
      {"A3+1", "#4"},
      {"1+A3", "#4"},
      {"A5+A3", "#4"},      // an error is number-like
      {"1E308+1E308", "#4"},
      // multiplication and text repetition
      {"A1*A2", "2.5"},
      {"A4*5", "0"},
      {"2*A3", "'abab"},
      {"2.5*A3", "'ababab"},
      {"0*A3", "'"},
      {"0.1*A3", "'ab"},
      {"-1*A3", "#4"},
      {"A3*2", "#4"},
      {"A4*A3", "'"},        // a blank count is 0
      {"1E16*\"\"", "'"},    // an empty text repeated: at once
      {"1E16*A7", "'"},
      {"1E308*10", "#4"},
      // subtraction, division, power, negation through the numeric dispatch
      {"10-A4", "10"},
      {"A1-A3", "#4"},
      {"A3-A1", "#4"},
      {"1/0", "#3"},
      {"A4/A1", "0"},
      {"1/A4", "#3"},
      {"2^10", "1024"},
      {"-2^2", "4"},
      {"-A3", "#4"},
      {"-A4", "-0"},
      {"3-5*2", "-7"},
      {"(3-5)*2", "-4"},
      // comparisons
      {"1<2", "1"},
      {"2<=2", "1"},
      {"3>=4", "0"},
      {"1<>1", "0"},
      {"A4=0", "1"},
      {"A5=0", "1"},
      {"1<\"a\"", "#4"},
      {"\"a\"<1", "#4"},
      {"A4=\"\"", "#4"},
      {"A7=A4", "#4"},
      {"\"ab\"<\"b\"", "1"},
      {"A3=\"ab\"", "1"},
      {"\"b\"=A12", "0"},    // case-sensitive
      {"A3<>A6", "1"},
      {"1+2<4", "1"},
      // IF: every argument is evaluated, the condition by kind
      {"5+IF(1,2,3)", "7"},
      {"IF(0,1/0,2)", "#3"},
      {"IF(1,2,1/0)", "#3"},
      {"IF(A3,1,2)", "1"},
      {"IF(A7,1,2)", "2"},
      {"IF(A4,1,2)", "2"},
      {"IF(A5,1,2)", "2"},
      {"IF(0.5,A3,2)", "'ab"},
      {"IF(0,1,A4)", "0"},
      // the choice by index counts from 0
      {"CHOOSE(0,10,20,30)", "10"},
      {"CHOOSE(1.9,10,20,30)", "20"},
      {"CHOOSE(-0.5,10,20,30)", "10"},
      {"CHOOSE(2,10,20,30)", "30"},
      {"CHOOSE(3,10,20,30)", "#5"},
      {"CHOOSE(-1,10,20,30)", "#5"},
      {"CHOOSE(\"x\",1,2)", "#4"},
      {"CHOOSE(1,A3,A6)+\"!\"", "'cd!"},
      {"CHOOSE(A4,5,6)", "5"},
      // stack exhaustion with long texts (200 + 200 characters leave no room for the join)
      {"A8+A9", "#1"},
      {"A10+A10", "#1"},
      {"A3+A8", "'ab" + std::string(200, 'x')},
      // the result rule: denormal and infinite results are value errors
      {"1E-300*1E-10", "#4"},
      {"1E-300/1E10", "#4"},
      {"1E-300*1E-8", "#4"},      // 1e-308 is below the smallest normal
      {"1E-300*1E-7", "9.9999999999999991e-308"},
      {"(A3)", "'ab"},
      {"((A4))", "0"},
      {"0*1E-300", "0"},
      // an opcode no family handles
      {"SQRT(4)", "#4"},
      // numbers, number cells and formula numbers only, beside the same with other operands
      {"A13*2-A1/4+A2", "12.25"},
      {"A13/(A1-1)", "#3"},
      {"A13>A2", "1"},
      {"A13*A3", "'ababababab"},
      {"A13+A4", "5"},
      {"A13-A5", "5"},
      {"1E200*A13*1E200", "#4"},
      {NestedSum(15), "120"},  // 15 operands on the stack at once
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.formula.c_str()), c.expected) << c.formula;
    EXPECT_EQ(CheckEvalStack(), nullptr) << c.formula;
  }
}

TEST_F(EvaluatorTest, TextRepetitionFillsExactlyThreeHundredCharacters) {
  std::uint8_t record[MAX_FORMULA_RECORD];
  ASSERT_EQ(CompileFormulaCode("1000*\"abcdefg\"", record, sizeof record), CE_NONE);
  char buffer[400];
  ASSERT_EQ(EvaluateFormulaAt(buffer, sizeof buffer, record, 3, 3), -1);
  const std::string text = buffer;
  EXPECT_EQ(text.size(), 300u);
  EXPECT_EQ(text.substr(294), "abcdef");
  // Stored in a cell: 299 characters.
  EXPECT_EQ(Eval("1000*\"abcdefg\"").size(), 1u + 299u);
  // 42.8 copies of 7 characters are below 300 but 43 whole copies are not: cut at 300.
  ASSERT_EQ(CompileFormulaCode("42.8*\"abcdefg\"", record, sizeof record), CE_NONE);
  ASSERT_EQ(EvaluateFormulaAt(buffer, sizeof buffer, record, 3, 3), -1);
  EXPECT_EQ(std::strlen(buffer), 300u);
}

// Builds a record from bare code bytes (the end byte is added).
std::vector<std::uint8_t> RecordOf(std::vector<std::uint8_t> code) {
  code.push_back(0);
  std::vector<std::uint8_t> record(MAX_FORMULA_RECORD + 8, 0);
  EXPECT_EQ(CopyFormulaCode(record.data(), code.data()), 1);
  return record;
}

TEST_F(EvaluatorTest, MalformedCodeNeverReadsOutsideTheStack) {
  const std::vector<std::uint8_t> number = {OP_NUMBER, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};  // 1.0
  const std::vector<std::vector<std::uint8_t>> codes = {
      {},                                                  // an empty code
      {OP_ADD, 0},                                         // operators without operands
      {OP_NEGATE, 0},
      {OP_LT, 0},
      {static_cast<std::uint8_t>(OP_IF), 0},
      {static_cast<std::uint8_t>(OP_PICK_BY_INDEX), 0, 3},
      {static_cast<std::uint8_t>(OP_DOUBLE_DECLINING_DEPRECIATION), 0},
  };
  for (const auto& code : codes) {
    auto record = RecordOf(code);
    char buffer[300];
    EXPECT_EQ(EvaluateFormulaAt(buffer, sizeof buffer, record.data(), 1, 1), FE_VALUE) << code.size();
  }
  std::vector<std::uint8_t> one = number;
  one.insert(one.end(), {OP_MUL, 0});
  auto record = RecordOf(one);
  char buffer[300];
  EXPECT_EQ(EvaluateFormulaAt(buffer, sizeof buffer, record.data(), 1, 1), FE_VALUE);
  EXPECT_EQ(CheckEvalStack(), nullptr);
}

TEST_F(EvaluatorTest, DeletedReferencesAreBadReferences) {
  // OP_CELL with a deleted column word, OP_RANGE with a deleted corner inside IF.
  auto cell = RecordOf({OP_CELL, 0, 1, 0, 0xFF, 0xFF});
  char buffer[300];
  EXPECT_EQ(EvaluateFormulaAt(buffer, sizeof buffer, cell.data(), 1, 1), FE_BAD_REF);
  auto range = RecordOf({OP_RANGE, 0, 1, 0, 1, 0, 0xFF, 0xFF, 2, 0});
  EXPECT_EQ(EvaluateFormulaAt(buffer, sizeof buffer, range.data(), 1, 1), FE_BAD_REF);
}

TEST_F(EvaluatorTest, StandaloneResultsAreNumbersTextsOrFormulaErrors) {
  std::uint8_t record[MAX_FORMULA_RECORD];
  char buffer[300];
  double value = -1;
  ASSERT_EQ(CompileFormulaCode("A1+1", record, sizeof record), CE_NONE);
  EXPECT_EQ(EvaluateFormulaAt(buffer, 299, record, 2, 2), 1);  // buffer too small
  EXPECT_EQ(EvaluateFormulaAt(buffer, sizeof buffer, record, 2, 2), 0);
  std::memcpy(&value, buffer, sizeof value);
  EXPECT_EQ(value, 2.0);
  // A blank result is the number 0, not the blank tag (which would read as the memory error).
  ASSERT_EQ(CompileFormulaCode("A4", record, sizeof record), CE_NONE);
  EXPECT_EQ(EvaluateFormulaAt(buffer, sizeof buffer, record, 2, 2), 0);
  std::memcpy(&value, buffer, sizeof value);
  EXPECT_EQ(value, 0.0);
  ASSERT_EQ(CompileFormulaCode("A3+\"!\"", record, sizeof record), CE_NONE);
  EXPECT_EQ(EvaluateFormulaAt(buffer, sizeof buffer, record, 2, 2), -1);
  EXPECT_STREQ(buffer, "ab!");
  ASSERT_EQ(CompileFormulaCode("1/A4", record, sizeof record), CE_NONE);
  EXPECT_EQ(EvaluateFormulaAt(buffer, sizeof buffer, record, 2, 2), FE_DIV_ZERO);
  // A formula cell not yet computed in a pass: standalone mode reads its cached result.
  std::uint8_t* a5 = Record("A5");
  a5[0] = static_cast<std::uint8_t>(a5[0] | FORMULA_HAS_REFS);
  a5[0] = static_cast<std::uint8_t>((a5[0] & ~FORMULA_PARITY) | ((table->recalcParity ^ 1) & 1));
  ASSERT_EQ(CompileFormulaCode("A5+7", record, sizeof record), CE_NONE);
  EXPECT_EQ(EvaluateFormulaAt(buffer, sizeof buffer, record, 2, 2), 0);
  std::memcpy(&value, buffer, sizeof value);
  EXPECT_EQ(value, 7.0);
  // ... while cell mode defers and leaves its record untouched.
  Enter("J2", "A5+7");
  std::uint8_t* j2 = Record("J2");
  const std::vector<std::uint8_t> before(j2, j2 + FormulaBlockLength(j2));
  EXPECT_EQ(EvaluateFormulaCell(10, 2), nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(j2, j2 + FormulaBlockLength(j2)), before);
}

TEST_F(EvaluatorTest, ResultsAreStoredWithChangeDetection) {
  Number("B1", 5);
  Enter("J3", "B1*2");
  std::uint8_t* r = Record("J3");
  EXPECT_EQ(Result("J3"), "10");
  r[0] = static_cast<std::uint8_t>(r[0] | FORMULA_UNCHANGED);
  ASSERT_NE(EvaluateFormulaCell(10, 3), nullptr);
  EXPECT_NE(Flags("J3") & FORMULA_UNCHANGED, 0) << "the same number leaves the flag";
  Number("B1", 6);
  ASSERT_NE(EvaluateFormulaCell(10, 3), nullptr);
  EXPECT_EQ(Flags("J3") & FORMULA_UNCHANGED, 0);
  EXPECT_EQ(Result("J3"), "12");

  // Texts: a short one in the 8 bytes, a longer one makes the record grow and the cell store
  // it again; the list keeps exactly one node and the RESTORING bit does not stay.
  Text("B2", "x");
  Enter("J4", "B2");
  const int listed = CountRecalcList();
  EXPECT_EQ(Result("J4"), "'x");
  Text("B2", std::string(40, 'q'));
  std::uint8_t* moved = EvaluateFormulaCell(10, 4);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved, Record("J4"));
  EXPECT_EQ(Result("J4"), "'" + std::string(40, 'q'));
  EXPECT_EQ(Flags("J4") & FORMULA_RESTORING, 0);
  EXPECT_EQ(CountRecalcList(), listed);
  EXPECT_EQ(CheckRecalcList(), nullptr);
  EXPECT_EQ(CheckCellStore(), nullptr);
  // A shorter text fits in the old slot; the same text again changes nothing.
  Text("B2", std::string(20, 'w'));
  std::uint8_t* same = EvaluateFormulaCell(10, 4);
  EXPECT_EQ(same, moved);
  EXPECT_EQ(Result("J4"), "'" + std::string(20, 'w'));
  same[0] = static_cast<std::uint8_t>(same[0] | FORMULA_UNCHANGED);
  EvaluateFormulaCell(10, 4);
  EXPECT_NE(Flags("J4") & FORMULA_UNCHANGED, 0);
  // A text of 300 characters is stored with 299; then an error replaces it with 0.0.
  Text("B2", std::string(300, 'k'));
  EvaluateFormulaCell(10, 4);
  EXPECT_EQ(Result("J4"), "'" + std::string(299, 'k'));
  Text("B2", "");
  Enter("J4", "1/0");
  EXPECT_EQ(Result("J4"), "#3");
}

TEST_F(EvaluatorTest, LibraryFamiliesPlugInAndTheirResultsFollowTheRule) {
  static double pushed;
  SetEvalFunctionHook(EVAL_FAMILY_NUMERIC, [](Opcode op, const std::uint8_t*) -> int {
    if (op != OP_SQRT) return EVAL_UNHANDLED;
    double v;
    if (PopNumber(v) == 0) return evaluator.error;
    return PushNumber(pushed) != 0 ? EVAL_OK : evaluator.error;
  });
  pushed = 3;
  EXPECT_EQ(Eval("SQRT(9)+1"), "4");
  pushed = 1e-310;  // a denormal pushed by a function is the value error
  EXPECT_EQ(Eval("SQRT(9)"), "#4");
  EXPECT_EQ(Eval("SQRT(A3)"), "#4");
  EXPECT_EQ(Eval("ABS(1)"), "#4");  // no family handles it
  SetEvalFunctionHook(EVAL_FAMILY_NUMERIC, nullptr);
}

}  // namespace
