// The keyword table of the resource library against the matching rules, the loading and its
// failure, the error texts, the matcher against a plain scan in matching order, and the argument
// signatures.
#include "formula/keywords.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/helpers.h"
#include "platform/suite/suite.h"
#include "platform/tests/test_folder.h"

namespace {

class KeywordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSuiteForTests();
    ResetFormulaKeywordState();
  }
  void TearDown() override {
    ResetSuiteForTests();
    ResetFormulaKeywordState();
  }
};

// The texts the resource library ships: every rule the compiler and the unit conversions rely on.
TEST_F(KeywordsTest, TheResourceKeywordsKeepTheMatchingRules) {
  ASSERT_EQ(LoadFormulaKeywords(), 1);
  EXPECT_EQ(CheckFormulaKeywords(), "");
  for (int k = 0; k < KEYWORD_COUNT; ++k) {
    EXPECT_LT(std::strlen(GetFormulaKeyword(k)), static_cast<std::size_t>(FORMULA_KEYWORD_SIZE)) << k;
  }
}

// Each familiar name reads as the opcode whose function it names.
TEST_F(KeywordsTest, FamiliarNamesMatchTheirOpcodes) {
  ASSERT_EQ(LoadFormulaKeywords(), 1);
  const struct {
    const char* text;
    Opcode op;
  } cases[] = {
      {"SUM(A1)", OP_SUM},           {"sum(", OP_SUM},
      {"AVERAGE(", OP_AVERAGE},      {"IF(", OP_IF},
      {"VLOOKUP(", OP_TABLE_LOOKUP_DOWN}, {"HLOOKUP(", OP_TABLE_LOOKUP_ACROSS},
      {"NPV(", OP_NET_PRESENT_VALUE}, {"IRR(", OP_IRR},
      {"INT(", OP_FLOOR},            {"ROUND(", OP_ROUND},
      {"(", OP_IDENTITY},            {"PI()", OP_PI},
      {"TRUE", OP_TRUE},             {"FALSE", OP_FALSE},
      {"NOW()", OP_NOW},             {"TODAY()", OP_TODAY},
      {"COUNTA(", OP_COUNT_ALL},     {"COUNT(", OP_COUNT},
      {"LOG10(", OP_LOG10},          {"LOG(", OP_LOG},
      {"ATAN(", OP_ATAN},            {"ATANH(", OP_ATANH},
      {"DAY(", OP_DAY},              {"DAYS(", OP_CONVERT_TIME},
      {"SECOND(", OP_SECOND},        {"SECONDS(", OP_CONVERT_TIME + 4},
      {"ROW()", OP_ROW},             {"ROWS(", OP_ROW_COUNT},
      {"PMT(", OP_PAYMENT},          {"FV(", OP_FUTURE_VALUE},
      {"CHOOSE(", OP_PICK_BY_INDEX}, {"SUMPRODUCT(", OP_SUM_OF_PRODUCTS},
      {"MDETERM(", OP_DETERMINANT},  {"XNPV(", OP_DATED_NPV},
      {"METER(", OP_CONVERT_LENGTH}, {"KILO", OP_UNIT_PREFIX + 5},
      {"KILOMETER(", OP_UNIT_PREFIX + 5}, {"LINK:", OP_EXTERNAL},
  };
  for (const auto& c : cases) {
    int length = 0;
    const int k = MatchFormulaKeyword(c.text, &length);
    ASSERT_GE(k, 0) << c.text;
    EXPECT_EQ(KeywordOpcode(k), c.op) << c.text;
    EXPECT_EQ(length, static_cast<int>(std::strlen(GetFormulaKeyword(k)))) << c.text;
  }
  // Cell references, operators and unknown names match nothing.
  for (const char* text : {"A1", "IV16384", "$A$1", "AB12", "+", "-", "*", "<=", "1", "SUMX", "PI", "", "\xB6"}) {
    EXPECT_EQ(MatchFormulaKeyword(text, nullptr), -1) << text;
  }
}

// The indexed matcher finds exactly what a plain scan of all keywords in matching order finds,
// for every keyword text followed by more characters, in upper and lower case.
TEST_F(KeywordsTest, TheIndexedMatcherEqualsAPlainScan) {
  ASSERT_EQ(LoadFormulaKeywords(), 1);
  auto scan = [](const std::string& text) {
    auto matches = [&](int k) {
      const std::string keyword = GetFormulaKeyword(k);
      return CompareTextNoCase(text.c_str(), keyword.c_str(), static_cast<int>(keyword.size())) == 0;
    };
    for (int k = LAST_UNMATCHED_KEYWORD + 1; k < KEYWORD_COUNT; ++k) {
      if (matches(k)) return k;
    }
    for (int k = 0; k < FIRST_UNMATCHED_KEYWORD; ++k) {
      if (matches(k)) return k;
    }
    return -1;
  };
  for (int k = 0; k < KEYWORD_COUNT; ++k) {
    std::string lower = GetFormulaKeyword(k);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& text : {std::string(GetFormulaKeyword(k)) + "A1)", lower + "2,3)", lower.substr(0, lower.size() - 1)}) {
      EXPECT_EQ(MatchFormulaKeyword(text.c_str(), nullptr), scan(text)) << text;
    }
  }
}

// The checker catches each kind of violation (a table built from a script of our own).
TEST_F(KeywordsTest, TheCheckerFindsEachKindOfViolation) {
  ASSERT_EQ(LoadFormulaKeywords(), 1);
  std::string good[KEYWORD_COUNT];
  for (int k = 0; k < KEYWORD_COUNT; ++k) good[k] = GetFormulaKeyword(k);
  const struct {
    int k;
    const char* text;
    const char* expected;
  } cases[] = {
      {0, "SUM", "lacks its"},                 // a function without its "("
      {63, "NOW(", "ends in"},                 // a keyword without arguments that opens a list
      {61, "B1", "shadows a cell reference"},   // a reference
      {61, "IV", "shadows a cell reference"},   // the letters of a column
      {61, "$C", "shadows a cell reference"},
      {61, "A1+", "shadows a cell reference"},  // a whole reference followed by more
      {61, "A0", "shadows a cell reference"},   // a beginning of A01
      {33, "[", "keyword 33"},
      {59, "SU", "begins keyword"},             // tried early, begins SUM( and others
      {320, "MI", "begins"},                    // the kilo prefix as "MI" begins MILLI, a later prefix
      {303, "MILES(", "unit text"},             // a unit name that an earlier unit's name begins
  };
  for (const auto& c : cases) {
    std::string script = "strings\n";
    for (int k = 0; k < KEYWORD_COUNT; ++k) {
      script += std::to_string(IDS_FORMULA_KEYWORDS + k) + " \"" + (k == c.k ? std::string(c.text) : good[k]) + "\"\n";
    }
    script += "end\n";
    const std::string path = WriteTestFile("keywords_check.qrc", script);
    ResetSuiteForTests();
    ASSERT_TRUE(LoadSuiteScript(path.c_str()));
    ASSERT_EQ(LoadFormulaKeywords(), 1);
    EXPECT_NE(CheckFormulaKeywords().find(c.expected), std::string::npos) << c.k << " " << c.text << ": " << CheckFormulaKeywords();
    std::remove(path.c_str());
  }
}

// A missing keyword fails the load; missing error texts become " ".
TEST_F(KeywordsTest, AMissingKeywordFailsTheLoadAndMissingErrorTextsAreBlank) {
  std::string script = "strings\n";
  for (int k = 0; k < KEYWORD_COUNT; ++k) script += std::to_string(IDS_FORMULA_KEYWORDS + k) + " \"K" + std::to_string(k) + "(\"\n";
  script += "6504 \"#REF\"\nend\n";
  std::string path = WriteTestFile("keywords_load.qrc", script);
  ASSERT_TRUE(LoadSuiteScript(path.c_str()));
  ASSERT_EQ(LoadFormulaKeywords(), 1);
  EXPECT_STREQ(GetFormulaErrorText(FE_BAD_REF + 1), "#REF");
  EXPECT_STREQ(GetFormulaErrorText(FE_NONE), " ");
  EXPECT_STREQ(GetFormulaErrorText(FE_CIRCULAR), " ");
  EXPECT_STREQ(GetFormulaKeyword(330), "K330(");

  // Without keyword 6200 (k 199).
  const std::string line = "6200 \"K199(\"\n";
  script.erase(script.find(line), line.size());
  std::remove(path.c_str());
  path = WriteTestFile("keywords_load.qrc", script);
  ResetSuiteForTests();
  ResetFormulaKeywordState();
  ASSERT_TRUE(LoadSuiteScript(path.c_str()));
  EXPECT_EQ(LoadFormulaKeywords(), 0);
  EXPECT_EQ(MatchFormulaKeyword("K1(", nullptr), -1);  // nothing half-loaded is matched
  std::remove(path.c_str());
}

TEST_F(KeywordsTest, OutOfRangeArgumentsGiveTheEmptyText) {
  EXPECT_STREQ(GetFormulaKeyword(0), "");  // before loading
  ASSERT_EQ(LoadFormulaKeywords(), 1);
  EXPECT_STREQ(GetFormulaKeyword(-1), "");
  EXPECT_STREQ(GetFormulaKeyword(331), "");
  EXPECT_STREQ(GetFormulaKeyword(33), "(");
  EXPECT_STREQ(GetFormulaErrorText(-1), "");
  EXPECT_STREQ(GetFormulaErrorText(10), "");
  EXPECT_STREQ(GetFormulaErrorText(FE_DIV_ZERO), "#DIV/0!");
  for (int code = 0; code < FORMULA_ERROR_COUNT; ++code) EXPECT_STRNE(GetFormulaErrorText(code), "") << code;
}

TEST_F(KeywordsTest, SignaturesAndArgumentSlots) {
  EXPECT_STREQ(GetArgumentSignature(OP_SUM), "fd");
  EXPECT_STREQ(GetArgumentSignature(OP_SUM | OP_AT_BIT), "fd");
  EXPECT_STREQ(GetArgumentSignature(OP_PICK_BY_INDEX), "fe");
  EXPECT_STREQ(GetArgumentSignature(OP_COLUMN_COUNT), "fa");
  EXPECT_STREQ(GetArgumentSignature(OP_IF), "eee");
  EXPECT_STREQ(GetArgumentSignature(OP_ROUND), "e1");
  EXPECT_STREQ(GetArgumentSignature(OP_RATE), "eee3");
  EXPECT_STREQ(GetArgumentSignature(OP_BOND_PRICE), "eeeeee1");
  EXPECT_STREQ(GetArgumentSignature(OP_TYPE_CODE), "b");
  EXPECT_STREQ(GetArgumentSignature(OP_SERIES_SUM), "eeed");
  EXPECT_STREQ(GetArgumentSignature(OP_PI), "");
  EXPECT_STREQ(GetArgumentSignature(OP_ROW), "");
  EXPECT_EQ(GetArgumentSignature(OP_ADD), nullptr);
  EXPECT_EQ(GetArgumentSignature(189), nullptr);
  EXPECT_EQ(GetArgumentSignature(OP_EXTERNAL), nullptr);
  EXPECT_EQ(GetArgumentSignature(OP_UNIT_PREFIX), nullptr);
  EXPECT_EQ(GetArgumentSignature(OP_CONTROL_D), nullptr);
  EXPECT_EQ(CountArgumentSlots(OP_SUM, 5), 5);
  EXPECT_EQ(CountArgumentSlots(OP_RATE, 0), 6);
  EXPECT_EQ(CountArgumentSlots(OP_PI, 0), 0);
  EXPECT_EQ(CountArgumentSlots(OP_TABLE_LOOKUP_DOWN, 0), 3);
  EXPECT_EQ(CountArgumentSlots(OP_ADD, 0), -1);
}

TEST(KeywordNumbering, BlocksSkipOpcodesWithALowZeroByteOrBit40) {
  for (int k = 0; k < KEYWORD_COUNT; ++k) {
    const Opcode op = KeywordOpcode(k);
    EXPECT_NE(op & 0xFF, 0) << k;
    EXPECT_EQ(op & OP_AT_BIT, 0) << k;
    EXPECT_EQ(KeywordIndexOfOpcode(op), k);
    EXPECT_EQ(KeywordIndexOfOpcode(op | OP_AT_BIT), k);
    if (k > 0) {
      EXPECT_GT(op, KeywordOpcode(k - 1));
    }
  }
  EXPECT_EQ(KeywordOpcode(-1), 0);
  EXPECT_EQ(KeywordOpcode(331), 0);
  for (Opcode op : {Opcode{0}, Opcode{127}, Opcode{191}, Opcode{384}, Opcode{448}, Opcode{512}, Opcode{768},
                    Opcode{832}, Opcode{912}, OP_ARRAY, OP_MISSING, OP_CONTROL_D}) {
    EXPECT_EQ(KeywordIndexOfOpcode(op), -1) << op;
  }
}

}  // namespace
