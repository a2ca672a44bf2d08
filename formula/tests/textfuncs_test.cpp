// Text functions and rounding: tables of formulas against their results, the faults of the old
// searching and counting (overlapping FIND, backtracking SEARCH, 16-bit counts, negative counts
// before the start, SUBSTITUTE of empty by empty), and the Roman-numeral writer.
#include "formula/textfuncs.h"

#include <gtest/gtest.h>

#include <string>

#include "formula/tests/funclib_fixture.h"
#include "numfmt/roman.h"

namespace {

class TextFunctionsTest : public FunctionLibraryTest {
 protected:
  void SetUp() override {
    FunctionLibraryTest::SetUp();
    // The base fixture is set up first, then the text family is hooked in, so that Eval can reach
    // the functions under test.
    InstallTextFunctions();
  }
  void Run(const std::vector<FormulaCase>& cases) {
    for (const FormulaCase& c : cases) ExpectOutcome(c, Eval(c.formula));
  }
};

// The second column of a case is its expected status: 0 for a number in the third column, an FE_
// code for an error, or T for a text in the fourth. Outcome.status uses the same values.
constexpr int T = -1;  // a text result

// An omitted decimals argument counts as 2. ROUND(1.005) shows why the half has a small tolerance:
// the product with 100 falls just below 100.5 in a double, yet the result must be 1.01. FIXED
// gives "1.5" for two decimals because it does not pad with zeros.
TEST_F(TextFunctionsTest, Rounding) {
  Run({
      {"ROUND(2.5,0)", 0, 3},
      {"ROUND(-2.5,0)", 0, -3},
      {"ROUND(1234.5678,-2)", 0, 1200},
      {"ROUND(1.005)", 0, 1.01},
      // 10^-324 and below underflow: every double rounds to 0 there
      {"ROUND(5,-323)", 0, 0}, {"ROUND(5,-324)", 0, 0}, {"ROUND(-1E308,-330)", 0, 0}, {"ROUND(5,-401)", 0, 0},
      {"ROUND(1.23456,1.5)", 0, 1.23},     // 1.5 decimals round to 2
      {"ROUND(1234.5678,-1.5)", 0, 1230},  // -1.5: fraction -0.5 is below 0.5, so tens
      {"ROUND(0.12499999,2)", 0, 0.12},
      {"ROUND(0.12499999999995,2)", 0, 0.13},  // within 1e-10 below the half
      {"ROUND(1E300,5)", 0, 1e300},            // no overflow on the way
      {"ROUND(123.456,400)", 0, 123.456},
      {"ROUND(123.456,-500)", 0, 0},
      {"ROUND(-0.001,2)", 0, 0},
      {"ROUND(\"x\",1)", FE_VALUE, 0},
      {"ROUND(1,\"x\")", FE_VALUE, 0},
      {"FIXED(1.5,2)", T, 0, "1.5"},
      {"FIXED(1234.5678)", T, 0, "1234.57"},
      {"FIXED(2.5,0)", T, 0, "3"},
      {"FIXED(-1234.5,-2)", T, 0, "-1200"},
      {"DOLLAR(3)", T, 0, "$3"},
      {"DOLLAR(-2.345)", T, 0, "$-2.35"},
      {"FIXED(\"a\")", FE_VALUE, 0},
      {"ROMAN(1994)", T, 0, "MCMXCIV"},
      {"ROMAN(3999.4)", T, 0, "MMMCMXCIX"},
      {"ROMAN(3999.5)", FE_VALUE, 0},
      {"ROMAN(0.4)", FE_VALUE, 0},
      {"ROMAN(0.5)", T, 0, "I"},
      {"ROMAN(-5)", FE_VALUE, 0},
  });
}

// The writer returns the length of the text. Values outside 1 to 3999 must give length 0 and also
// leave an empty string in the buffer.
TEST_F(TextFunctionsTest, RomanWriterCoversEveryDigitOfEveryPlace) {
  char buffer[ROMAN_TEXT_SIZE];
  const struct {
    int value;
    const char* text;
  } cases[] = {{1, "I"},         {4, "IV"},     {5, "V"},       {9, "IX"},          {14, "XIV"},
               {40, "XL"},       {90, "XC"},    {400, "CD"},    {900, "CM"},        {1994, "MCMXCIV"},
               {2024, "MMXXIV"}, {3888, "MMMDCCCLXXXVIII"},      {3999, "MMMCMXCIX"}, {0, ""},
               {4000, ""},       {-1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRomanText(c.value, buffer), static_cast<int>(std::string(c.text).size())) << c.value;
    EXPECT_STREQ(buffer, c.text) << c.value;
  }
  // The sweep ties the buffer size to the longest numeral: 3888 is MMMDCCCLXXXVIII with 15
  // characters, and one more byte holds the terminator. A larger or a smaller ROMAN_TEXT_SIZE
  // fails here.
  int longest = 0;
  for (int v = 1; v <= 3999; ++v) longest = std::max(longest, FormatRomanText(v, buffer));
  EXPECT_EQ(longest, ROMAN_TEXT_SIZE - 1);
}

// The cell helpers take the column before the row, so (1, 2) is A2 and (2, 7) is B7. The cases
// also fix which functions take a blank cell as an empty text and which answer it with FE_VALUE.
TEST_F(TextFunctionsTest, CodesLengthsAndCleaning) {
  Number(1, 1, 5);
  Text(1, 2, "abc");
  // A3 stays blank
  Text(2, 1, "  a \t b  ");
  Text(2, 2, "\t\t");
  Text(2, 3, "a\t\tb");
  // The octal escape ends after three digits. A hexadecimal one would take the following b as a
  // further digit. CLEAN must drop codes 7, 233 and 127 and keep the tilde, which is 126.
  Text(2, 4, "a\007b\xE9\x7F~");
  // Code 233 must become 201 and back, so the case mapping has to reach beyond the ASCII letters.
  Text(2, 5, "abc\xE9");
  Text(2, 6, "ABC\xC9");
  // A blank, a hyphen and a digit each end a word, so the y after the 2 is raised as well.
  Text(2, 7, "hELLO wORLD-x2y \xE9t\xE9");
  Run({
      {"CHAR(0)", T, 0, ""},
      {"CHAR(65.7)", T, 0, "A"},
      {"CHAR(255.5)", FE_VALUE, 0},  // the range test comes before the truncation
      {"CHAR(-0.5)", FE_VALUE, 0},
      {"CHAR(\"A\")", FE_VALUE, 0},
      {"CODE(\"A\")", 0, 65},
      {"CODE(\"\")", 0, 0},
      {"CODE(A3)", 0, 0},
      {"CODE(CHAR(233))", 0, 233},
      {"CODE(A1)", FE_VALUE, 0},
      {"LEN(\"abc\")", 0, 3},
      {"LEN(A2)", 0, 3},
      {"LEN(A3)", FE_VALUE, 0},  // a blank is no text here
      {"LEN(A1)", FE_VALUE, 0},
      {"LEN({\"hello\",1})", 0, 5},
      {"LEFT(A3)", T, 0, ""},    // while LEFT reads a blank as empty
      {"TRIM(B1)", T, 0, "a b"},
      {"TRIM(B2)", T, 0, ""},
      {"TRIM(B3)", T, 0, "a b"},
      {"TRIM(A3)", FE_VALUE, 0},
      {"CLEAN(B4)", T, 0, "ab~"},
      {"UPPER(B5)", T, 0, "ABC\xC9"},
      {"LOWER(B6)", T, 0, "abc\xE9"},
      {"UPPER(A3)", T, 0, ""},
      {"UPPER(A1)", FE_VALUE, 0},
      {"PROPER(B7)", T, 0, "Hello World-X2Y \xC9t\xE9"},
      {"VALUE(A1)", FE_VALUE, 0},  // a number is no text
      {"VALUE(\"12.5\")", 0, 12.5},
      {"VALUE(\"abc\")", FE_VALUE, 0},
      {"VALUE(\"%\")", FE_VALUE, 0},  // an entry without a digit is no number
      {"VALUE(\"$\")", FE_VALUE, 0},
      {"VALUE(\".5E3\")", 0, 500},
  });
}

// A negative count selects characters that end at the start position. MID("abcdef",4,-2) takes
// positions 3 and 4, "cd". REPLACE follows the same rule, so a start of 2 with -5 replaces just
// "ab".
TEST_F(TextFunctionsTest, PartsOfTexts) {
  Run({
      {"LEFT(\"abc\")", T, 0, "a"},
      {"LEFT(\"abc\",5)", T, 0, "abc"},
      {"LEFT(\"abc\",0)", T, 0, ""},
      {"LEFT(\"abc\",-1)", FE_VALUE, 0},
      {"LEFT(\"abc\",40000)", T, 0, "abc"},  // was cut to 16 bits: a negative count
      {"LEFT(\"abc\",70000)", T, 0, "abc"},
      {"LEFT(\"abc\",1E300)", T, 0, "abc"},
      {"RIGHT(\"abc\")", T, 0, "c"},
      {"RIGHT(\"abc\",2)", T, 0, "bc"},
      {"RIGHT(\"abc\",40000)", T, 0, "abc"},
      {"RIGHT(\"abc\",-1)", FE_VALUE, 0},
      {"LEFT(1,1)", FE_VALUE, 0},
      {"MID(\"abcdef\",2,3)", T, 0, "bcd"},
      {"MID(\"abcdef\",4,-2)", T, 0, "cd"},
      {"MID(\"abcdef\",5,100)", T, 0, "ef"},
      {"MID(\"abcdef\",9,2)", T, 0, ""},
      {"MID(\"abcdef\",0,2)", FE_VALUE, 0},
      {"MID(\"abcdef\",2,-5)", T, 0, "ab"},  // reaches before the start: cut at the first character
      {"MID(\"abcdef\",1,-40000)", T, 0, "a"},
      {"MID(\"abcdef\",40000,-40000)", T, 0, "abcdef"},
      {"MID(\"abcdef\",2,40000)", T, 0, "bcdef"},
      {"REPLACE(\"abcdef\",2,3,\"XY\")", T, 0, "aXYef"},
      {"REPLACE(\"abcdef\",9,1,\"XY\")", T, 0, "abcdefXY"},
      {"REPLACE(\"abcdef\",4,-2,\"X\")", T, 0, "abXef"},
      {"REPLACE(\"abcdef\",2,-5,\"X\")", T, 0, "Xcdef"},
      {"REPLACE(\"abcdef\",1,40000,\"X\")", T, 0, "X"},
      {"REPLACE(\"abcdef\",3,0,\"X\")", T, 0, "abXcdef"},
      {"REPLACE(\"abc\",0,1,\"X\")", FE_VALUE, 0},
  });
}

// No match is the number 0 and not an error, while a start outside the text is FE_VALUE. A tilde
// escapes only a following "?" or "*"; before a b it stands for itself.
TEST_F(TextFunctionsTest, Searching) {
  Run({
      {"FIND(\"b\",\"abcb\",3)", 0, 4},
      {"FIND(\"x\",\"abcb\")", 0, 0},
      {"FIND(\"aab\",\"aaab\")", 0, 2},  // overlapping candidates are tried
      {"FIND(\"B\",\"abcb\")", 0, 0},    // case counts
      {"FIND(\"\",\"abc\",2)", 0, 2},
      {"FIND(\"a\",\"abc\",0)", FE_VALUE, 0},
      {"FIND(\"a\",\"abc\",4)", FE_VALUE, 0},
      {"FIND(\"a\",\"abc\",40000)", FE_VALUE, 0},
      {"FIND(\"abcd\",\"abc\")", 0, 0},
      {"SEARCH(\"B?D\",\"abcd\")", 0, 2},
      {"SEARCH(\"c*\",\"abcd\")", 0, 3},
      {"SEARCH(\"~*\",\"a*b\")", 0, 2},
      {"SEARCH(\"~?\",\"ab?\")", 0, 3},
      {"SEARCH(\"~b\",\"a~b\")", 0, 2},
      {"SEARCH(\"a*bc\",\"abxbc\")", 0, 1},  // the "*" backtracks
      {"SEARCH(\"a*b*c\",\"xxaybzbzc\")", 0, 3},
      {"SEARCH(\"a*?c\",\"ac\")", 0, 0},
      {"SEARCH(\"a*?c\",\"abc\")", 0, 1},
      {"SEARCH(\"*\",\"abc\",2)", 0, 2},
      {"SEARCH(\"x*\",\"abc\")", 0, 0},      // a failed attempt that consumed nothing still advances
      {"SEARCH(\"d\",\"abc\")", 0, 0},
      {"SEARCH(\"??\",\"abc\",3)", 0, 0},
      {"SEARCH(\"aab\",\"AAAB\")", 0, 2},
      {"SEARCH(\"\",\"abc\")", 0, 1},
      {"SEARCH(\"a\",\"abc\",5)", FE_VALUE, 0},
  });
}

// The scan goes on behind each replaced piece. In "aaa" the first two letters become "b" and the
// single one left no longer matches "aa", which gives "ba".
TEST_F(TextFunctionsTest, Substituting) {
  Run({
      {"SUBSTITUTE(\"aaa\",\"aa\",\"b\")", T, 0, "ba"},
      {"SUBSTITUTE(\"abcabc\",\"bc\",\"\")", T, 0, "aa"},
      {"SUBSTITUTE(\"Abc\",\"a\",\"x\")", T, 0, "Abc"},
      {"SUBSTITUTE(\"abc\",\"\",\"\")", T, 0, "abc"},  // used to loop forever
      {"SUBSTITUTE(\"abc\",1,\"\")", FE_VALUE, 0},
  });
  const Outcome repeated = Eval("SUBSTITUTE(\"abc\",\"\",\"xy\")");
  ASSERT_EQ(repeated.status, T);
  // The limit of 300 is a multiple of two, so the expected text is exactly 150 whole pairs.
  std::string expected;
  while (expected.size() < 300) expected += "xy";
  EXPECT_EQ(repeated.text, expected);
  // A result over 300 characters is cut.
  Text(1, 1, std::string(200, 'a').c_str());
  // Doubling 200 letters asks for 400 characters, so the result must stop at 300 with part of the
  // source unread.
  const Outcome cut = Eval("SUBSTITUTE(A1,\"a\",\"bb\")");
  ASSERT_EQ(cut.status, T);
  EXPECT_EQ(cut.text, std::string(300, 'b'));
}

// SearchTextFrom is called directly, without the evaluator, and must report the same first
// position as a slow recursive matcher for 400 generated texts and each pattern.
TEST(TextSearchKernel, WildcardMatchAgreesWithABruteForceModel) {
  // Brute force: try every split of each "*" recursively.
  struct Model {
    static bool Match(const std::string& p, std::size_t i, const std::string& t, std::size_t j) {
      // Using up the pattern is enough even when text is left over, since a match only has to
      // cover a beginning of the remaining text.
      if (i == p.size()) return true;
      if (p[i] == '*') {
        // The bound includes t.size(), so a "*" may also take an empty run at the very end.
        for (std::size_t k = j; k <= t.size(); ++k)
          if (Match(p, i + 1, t, k)) return true;
        return false;
      }
      if (j == t.size()) return false;
      return (p[i] == '?' || p[i] == t[j]) && Match(p, i + 1, t, j + 1);
    }
  };
  // The patterns hold only a, b and wildcards, because the model knows no "~" escape.
  const char* patterns[] = {"a*b", "*a?", "a*a*b", "?*?b", "b*", "ab*ba", "*", "a??*a", "b*a*b*"};
  // The fixed seed produces the same texts on each run, so a failure can be repeated.
  std::uint32_t seed = 7;
  for (int round = 0; round < 400; ++round) {
    std::string t;
    seed = seed * 1103515245u + 12345u;
    // The top four bits give lengths from 0 to 15. The high bits are used because the low bits of
    // such a generator repeat after a short period.
    const int length = static_cast<int>(seed >> 28);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      t += (seed >> 30) & 1u ? 'A' : 'B';
    }
    for (const char* p : patterns) {
      std::string upper = p;
      // The model compares exactly and the texts are upper case, so its copy of the pattern is
      // raised. The function gets the lower-case pattern and has to fold it itself.
      for (char& ch : upper) ch = ch == 'a' ? 'A' : ch == 'b' ? 'B' : ch;
      int expected = -1;
      // Like the function, the loop does not try the position behind the last character, so an
      // empty text gives -1 even for "*".
      for (std::size_t q = 0; q < t.size() && expected < 0; ++q)
        if (Model::Match(upper, 0, t, q)) expected = static_cast<int>(q);
      EXPECT_EQ(SearchTextFrom(p, static_cast<int>(std::strlen(p)), t.c_str(), static_cast<int>(t.size()), 0),
                expected)
          << p << " in " << t;
    }
  }
}

}  // namespace
