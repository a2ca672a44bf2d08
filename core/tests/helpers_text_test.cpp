// Tests of the pure shared helpers: number-to-text, text-to-number, A1 references, comparisons,
// searches, word ends, tokens, byte moves and the small arithmetic helpers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/helpers.h"
#include "platform/kernel/memory.h"

namespace {

// These tests check the text, number and cell-reference helpers, mostly through tables that pair
// an input with its exact result. Output variables and buffers are often filled with values that
// no case expects, so a helper that fails to write its result is noticed; DoubleText fills its
// buffer with 'X' for that reason. One test makes local memory fail to see what the conversions
// then return. Most cases are independent of each other, but NextToken keeps its place between
// calls and has to be driven in order.
std::string DoubleText(double value, int digits = 14) {
  char buffer[DOUBLE_TEXT_SIZE];
  std::memset(buffer, 'X', sizeof buffer);
  return FormatDoubleText(value, static_cast<std::int16_t>(digits), buffer);
}

// ---- number to text -----------------------------------------------------------------------------

struct DoubleCase {
  double value;
  int digits;
  const char* text;
};

TEST(FormatDoubleText, WritesTheShortestFormWithinTheDigits) {
  // The digit count also limits the fixed form. It is used while the number needs at most that
  // many digits before the point and that many places after it: 1e13 has 14 digits and stays
  // fixed, 1e14 has 15 and takes an exponent. Likewise 1.5e-13 fits 14 places, but 1.25e-13 would
  // need 15. The choice follows the rounding, so 99999999999999.5 becomes 1.0e+014.
  const DoubleCase cases[] = {
      {0.1, 14, "0.1"},
      {0.105, 14, "0.105"},
      {1.0 / 3.0, 14, "0.33333333333333"},
      {2.0 / 3.0, 14, "0.66666666666667"},
      {1e13, 14, "10000000000000."},
      {1e14, 14, "1.0e+014"},
      {1.05e20, 14, "1.05e+020"},
      {1.5e20, 14, "1.5e+020"},
      {1e-20, 14, "1.0e-020"},
      {1.25e-13, 14, "1.25e-013"},
      {1.5e-13, 14, "0.00000000000015"},
      {1e-14, 14, "0.00000000000001"},
      {1e-15, 14, "1.0e-015"},
      {-2.5, 14, "-2.5"},
      {12.0, 14, "12."},
      {0.25, 14, "0.25"},
      {0.05, 14, "0.05"},
      // The fixed form keeps to the significant digits: no binary noise after the point.
      {100.1, 14, "100.1"},
      {1234.56, 14, "1234.56"},
      {0.1 + 0.2, 14, "0.3"},
      {-99.99, 14, "-99.99"},
      {123456.789012345678, 14, "123456.78901235"},
      {12345678901234.4, 14, "12345678901234."},
      // Rounding that carries into a new decimal place.
      {99999999999999.5, 14, "1.0e+014"},
      {9.999999999999999, 14, "10."},
      {0.000999999999999999999, 14, "0.001"},
      {123456789012346.0, 14, "1.2345678901235e+014"},
      {DBL_MAX, 14, "1.7976931348623e+308"},
      {-DBL_MIN, 14, "-2.2250738585072e-308"},
      {4.9406564584124654e-324, 14, "4.9406564584125e-324"},
      // Zero has no digits; its sign is not shown.
      {0.0, 14, "0."},
      {-0.0, 14, "0."},
      // Fewer digits; out-of-range digit counts are clamped to 1..14.
      {3.14159, 3, "3.14"},
      {1234.5, 3, "1.23e+003"},
      {999.0, 3, "999."},
      {1.0 / 3.0, 20, "0.33333333333333"},
      {2.7, 0, "3."},
      {2.7, -5, "3."},
      {std::numeric_limits<double>::infinity(), 14, "inf"},
      {-std::numeric_limits<double>::infinity(), 14, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), 14, "nan"},
  };
  for (const DoubleCase& c : cases) {
    EXPECT_EQ(DoubleText(c.value, c.digits), c.text) << c.value << " with " << c.digits << " digits";
  }
}

// Counts the significant digits of a text written by FormatDoubleText.
int CountSignificantDigits(const std::string& text) {
  const std::size_t e = text.find('e');
  // Without an 'e' the position is npos, and substr then takes the whole text.
  const std::string mantissa = text.substr(0, e);
  std::string digits;
  for (char c : mantissa) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // Zeros at both ends only place the decimal point, so they are not counted: "0.00105" has three
  // significant digits and "10." has one.
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  const std::size_t last = digits.find_last_not_of('0');
  return static_cast<int>(last - first + 1);
}

TEST(FormatDoubleText, RandomValuesKeepFourteenDigitsAndRoundCorrectly) {
  // The fixed seed gives the same values in every run with the same library, so a failure can be
  // repeated.
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int i = 0; i < 20000; ++i) {
    double x = 0.0;
    // Every fourth value is a raw bit pattern, which reaches exponents and subnormals far outside
    // the -40 to 40 of the other branch. Infinities, NaNs and zero are skipped because the
    // logarithm below needs a finite, non-zero value.
    if (i % 4 == 3) {
      const std::uint64_t pattern = bits(random);
      std::memcpy(&x, &pattern, sizeof x);
      if (!std::isfinite(x) || x == 0.0) continue;
    } else {
      x = mantissa(random) * std::pow(10.0, exponent(random));
      // Values with i % 4 equal to 1 come out negative here, since those with 3 took the branch
      // above.
      if (i % 2 == 1) x = -x;
    }
    const std::string text = DoubleText(x);
    // The strict comparison leaves room for the terminator.
    ASSERT_LT(text.size(), static_cast<std::size_t>(DOUBLE_TEXT_SIZE)) << x;
    ASSERT_LE(CountSignificantDigits(text), 14) << text;
    // The decimal exponent of x, from long double arithmetic independent of the code under test.
    const long double ax = std::fabs(static_cast<long double>(x));
    // The logarithm can round across a whole number close to a power of ten. The next two lines
    // correct the exponent until 10^e10 <= ax < 10^(e10 + 1).
    int e10 = static_cast<int>(std::floor(std::log10(ax)));
    if (std::pow(10.0L, e10) > ax) --e10;
    if (std::pow(10.0L, e10 + 1) <= ax) ++e10;
    // The text is the 14-digit rounding of x: at most half a unit of its 14th digit away.
    const long double read = std::strtold(text.c_str(), nullptr);
    // The first digit has weight 10^e10, so the fourteenth has 10^(e10 - 13). For 123.4 the
    // exponent is 2 and half a unit is 5e-12.
    const long double halfUnit = 0.5L * std::pow(10.0L, e10 - 13);
    // The small factor allows for the rounding of the long double arithmetic itself, not for an
    // error of the formatter.
    ASSERT_LE(std::fabs(read - static_cast<long double>(x)), halfUnit * (1.0L + 1e-12L)) << x << " -> " << text;
    // Reading the text back gives a double within half an ulp of that rounding.
    const double back = std::strtod(text.c_str(), nullptr);
    // The gap to the next larger double is one ulp at the value read back. HUGE_VAL only gives the
    // direction.
    const long double ulp = std::nextafter(std::fabs(back), HUGE_VAL) - std::fabs(back);
    ASSERT_LE(std::fabs(static_cast<long double>(back) - read), 0.5L * ulp * (1.0L + 1e-3L)) << text;
    ASSERT_EQ(text[0] == '-', x < 0) << text;
  }
}

TEST(FormatDoubleText, FormsOnTheirOwn) {
  char fixed[FIXED_DOUBLE_TEXT_SIZE];
  // Called directly, the fixed form has no switch to an exponent: 1e20 is written out in full
  // here, while FormatDoubleText turns to the exponent form from 1e14 on.
  EXPECT_STREQ(FormatFixedDoubleText(1e20, 14, fixed), "100000000000000000000.");
  EXPECT_STREQ(FormatFixedDoubleText(1.25e-13, 14, fixed), "0.000000000000125");
  EXPECT_STREQ(FormatFixedDoubleText(100.1, 14, fixed), "100.1");
  // The longest fixed texts of a double fit their buffer.
  EXPECT_LT(std::strlen(FormatFixedDoubleText(-DBL_MAX, 14, fixed)), sizeof fixed);
  EXPECT_LT(std::strlen(FormatFixedDoubleText(-4.9406564584124654e-324, 14, fixed)), sizeof fixed);
  // This reads the buffer filled by the line above, so the two have to stay together. The smallest
  // double must survive the trip through its long fixed text.
  EXPECT_EQ(std::strtod(fixed, nullptr), -4.9406564584124654e-324);

  char exp[DOUBLE_TEXT_SIZE];
  // The exponent form keeps at least one digit after the point and three digits in the exponent.
  EXPECT_STREQ(FormatExpDoubleText(12.0, 14, exp), "1.2e+001");
  EXPECT_STREQ(FormatExpDoubleText(1.0, 14, exp), "1.0e+000");
  EXPECT_STREQ(FormatExpDoubleText(0.0, 14, exp), "0.0e+000");
  EXPECT_STREQ(FormatExpDoubleText(-0.5, 14, exp), "-5.0e-001");
}

// ---- integers to text ---------------------------------------------------------------------------

TEST(FormatIntText, WritesEachRadix) {
  char buffer[INT_TEXT_SIZE];
  EXPECT_STREQ(FormatIntText(255, buffer, 16), "ff");
  // A minus sign is written in radix 10 only. In other radixes a negative value shows its 16-bit
  // pattern: -1 is 65535 or "ffff", and -5 is 65531.
  EXPECT_STREQ(FormatIntText(-1, buffer, 16), "ffff");
  EXPECT_STREQ(FormatIntText(-32768, buffer, 10), "-32768");
  EXPECT_STREQ(FormatIntText(-5, buffer, 2), "1111111111111011");
  EXPECT_STREQ(FormatIntText(0, buffer, 10), "0");
  EXPECT_STREQ(FormatIntText(16384, buffer, 10), "16384");
  EXPECT_STREQ(FormatIntText(35, buffer, 36), "z");
  EXPECT_STREQ(FormatLongText(std::numeric_limits<LONG>::min(), buffer, 10), "-2147483648");
  // This is the longest result, 32 binary digits and a terminator, so the buffer size must allow
  // for it.
  EXPECT_STREQ(FormatLongText(-1, buffer, 2), std::string(32, '1').c_str());
  EXPECT_STREQ(FormatLongText(-1, buffer, 16), "ffffffff");
  EXPECT_STREQ(FormatULongText(4294967295u, buffer, 10), "4294967295");
  EXPECT_STREQ(FormatULongText(4294967295u, buffer, 36), "1z141z3");
  // Digits run from 0 to 9 and then a to z, which limits the radix to 2 through 36. Other values
  // give an empty text.
  for (std::int16_t radix : {0, 1, 37, -10}) {
    EXPECT_STREQ(FormatIntText(7, buffer, radix), "") << radix;
  }
}

// ---- text to numbers ----------------------------------------------------------------------------

TEST(ParseDoubleText, ReadsTheDecimalNumberAtTheStart) {
  const double inf = std::numeric_limits<double>::infinity();
  // Reading stops at the first character that cannot continue the number, and an incomplete
  // exponent such as "1e+" is dropped. The exponent is judged together with the digits:
  // "0.001e311" is a finite 1e308 although 311 alone is beyond a double.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"  -1.5e3xyz", -1500.0}, {"+.5", 0.5},   {"5.", 5.0},        {".", 0.0},
      {"1e", 1.0},              {"1e+", 1.0},   {"2E-2", 0.02},     {"\t\n 7", 7.0},
      {"1e400", inf},           {"-1e400", -inf}, {"1e-400", 0.0},  {"0.0000001e-320", 0.0},
      {"0.001e311", 1e308},     {"abc", 0.0},   {"", 0.0},          {"0x10", 0.0},
      {"inf", 0.0},             {"nan", 0.0},   {"1,5", 1.0},       {"- 5", 0.0},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"0.1", 0.1},             {"100.1", 100.1},       {"1e-310", 1e-310}, {"4.9e-324", 4.9e-324},
  };
  for (const auto& c : cases) {
    // No case expects -99, so text without a number must still store 0.
    double value = -99.0;
    ParseDoubleText(c.text, &value);
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(ConvertTextToDouble(c.text), c.value) << '"' << c.text << '"';
  }
  double value = 1.0;
  ParseDoubleText("-1e-400", &value);
  // Minus zero equals zero in a comparison, so the sign bit is checked separately: a negative
  // number that underflows keeps its sign.
  EXPECT_TRUE(value == 0.0 && std::signbit(value));
}

TEST(ParseLongText, ReadsASaturatedInteger) {
  // The two results treat large numbers differently. The LONG keeps the low 32 bits, so 4294967297
  // gives 1, while the 16-bit value is limited to -32768 through 32767 by the whole number and
  // gives 32767. Narrowing the LONG would therefore give a wrong 16-bit result.
  const struct {
    const char* text;
    LONG longValue;
    std::int16_t intValue;
  } cases[] = {
      {"  -42abc", -42, -42},
      {"+7", 7, 7},
      {"32767", 32767, 32767},
      {"32768", 32768, 32767},
      {"65537", 65537, 32767},  // no wrap onto 1
      {"-40000", -40000, -32768},
      {"2147483647", 2147483647, 32767},
      // 32-bit texts keep their bits: an unsigned colour written as "%lu" reads back unchanged.
      {"2147483648", std::numeric_limits<LONG>::min(), 32767},
      {"4294967295", -1, 32767},
      {"4294967297", 1, 32767},
      {"-2147483648", std::numeric_limits<LONG>::min(), -32768},
      {"-4294967295", 1, -32768},
      {"x5", 0, 0},
      {"- 5", 0, 0},
      {"", 0, 0},
      {"007", 7, 7},
      {"12.9", 12, 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseLongText(c.text), c.longValue) << '"' << c.text << '"';
    EXPECT_EQ(ParseIntText(c.text), c.intValue) << '"' << c.text << '"';
  }
  // Long runs of blanks must not use up a length limit before the number starts.
  const std::string padded = std::string(500, ' ') + "-42";
  EXPECT_EQ(ParseLongText(padded.c_str()), -42);
  EXPECT_EQ(ConvertTextToDouble(padded.c_str()), -42.0);
  // The digits alone are 1e-601, which a double cannot hold; with the exponent 605 they make 1e4.
  // The exponent has to be applied before the value is allowed to underflow.
  const std::string longDigits = "0." + std::string(600, '0') + "1e605";
  EXPECT_DOUBLE_EQ(ConvertTextToDouble(longDigits.c_str()), 1e4);
}

// Leading zeros count for nothing however many there are; significant digits still saturate.
TEST(ParseLongText, ReadsAnyNumberOfLeadingZeros) {
  const std::string zeros(400, '0');
  const std::string many(70000, '0');  // more than a local block could copy
  // The row of nines is one less than a power of ten that 2^32 divides, so its low 32 bits are all
  // ones and the LONG is -1. The 16-bit result still saturates at 32767.
  const struct {
    std::string text;
    LONG longValue;
    std::int16_t intValue;
  } cases[] = {
      {zeros + "5", 5, 5},
      {"  -" + zeros + zeros + "7x", -7, -7},
      {"+" + zeros + "32768", 32768, 32767},
      {zeros, 0, 0},
      {"-" + zeros, 0, 0},
      {many + "12", 12, 12},
      {"-" + many + "40000", -40000, -32768},
      {zeros + std::string(500, '9'), -1, 32767},  // the low 32 bits of 400 nines
      {"0", 0, 0},
      {"-0", 0, 0},
      {"+", 0, 0},
  };
  for (const auto& c : cases) {
    // Only the length is printed on failure, because some texts have more than 70000 characters.
    EXPECT_EQ(ParseLongText(c.text.c_str()), c.longValue) << c.text.size() << " characters";
    EXPECT_EQ(ParseIntText(c.text.c_str()), c.intValue) << c.text.size() << " characters";
  }
  std::int16_t column = 0;
  std::int16_t row = 0;
  // Rows of a cell reference may carry the same leading zeros, with or without dollar signs.
  EXPECT_EQ(ParseCellRef(("A" + zeros + "1").c_str(), &column, &row), 1);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(ParseCellRef(("$IV$" + many + "16384").c_str(), &column, &row), 1);
  EXPECT_EQ(column, 256);
  EXPECT_EQ(row, 16384);
  // Zeros alone make row 0, which lies outside the table: the reference is refused, but the row is
  // still stored.
  EXPECT_EQ(ParseCellRef(("B" + zeros).c_str(), &column, &row), 0);
  EXPECT_EQ(row, 0);
}

// The conversions work on a local-heap copy: without that memory they give 0 or an empty text, and
// they never keep a block.
TEST(TextConversions, GiveZeroOrEmptyWithoutLocalMemory) {
  // The block count taken here is compared after the failures and again after the successful
  // calls, so a leak on either path shows.
  const int blocks = GetLocalBlockCount();
  char buffer[INT_TEXT_SIZE] = "old";
  // The failure is armed again before each call, since a countdown of 1 is meant for a single
  // allocation.
  SetLocalFailureCountdown(1);
  EXPECT_STREQ(FormatIntText(12, buffer, 10), "");
  SetLocalFailureCountdown(1);
  EXPECT_STREQ(FormatULongText(12, buffer, 10), "");
  SetLocalFailureCountdown(1);
  EXPECT_EQ(ParseLongText("123"), 0);
  SetLocalFailureCountdown(1);
  EXPECT_EQ(ParseIntText("123"), 0);
  SetLocalFailureCountdown(1);
  double value = 5.0;
  ParseDoubleText("2.5", &value);
  EXPECT_EQ(value, 0.0);
  SetLocalFailureCountdown(1);
  EXPECT_EQ(ConvertTextToDouble("2.5"), 0.0);
  SetLocalFailureCountdown(1);
  std::int16_t column = 0;
  std::int16_t row = 0;
  // A valid reference is refused too when its row cannot be converted for lack of memory.
  EXPECT_EQ(ParseCellRef("B2", &column, &row), 0);
  SetLocalFailureCountdown(0);
  EXPECT_EQ(GetLocalBlockCount(), blocks);

  // With the failure switched off the same inputs convert normally, so the earlier zeros came from
  // the missing memory.
  EXPECT_STREQ(FormatIntText(12, buffer, 10), "12");
  EXPECT_EQ(ParseLongText("123"), 123);
  EXPECT_EQ(ConvertTextToDouble("2.5"), 2.5);
  EXPECT_EQ(GetLocalBlockCount(), blocks);
}

// ---- A1 references ------------------------------------------------------------------------------

TEST(CellRefs, ColumnLetters) {
  // Letters count in base 26 without a zero digit: Z is 26, AA is 27 and IV is 9 * 26 + 22 = 256.
  // Columns outside 1 to 256 give -1 and an empty text.
  const struct {
    int column;
    int count;
    const char* letters;
  } cases[] = {{1, 1, "A"},  {26, 1, "Z"},  {27, 2, "AA"}, {28, 2, "AB"}, {52, 2, "AZ"}, {53, 2, "BA"},
               {256, 2, "IV"}, {0, -1, ""}, {257, -1, ""}, {-3, -1, ""}, {32767, -1, ""}};
  for (const auto& c : cases) {
    // The old letters make sure that a refused column really empties the buffer.
    char buffer[COLUMN_LETTERS_SIZE] = "XY";
    EXPECT_EQ(FormatColumnLetters(static_cast<std::int16_t>(c.column), buffer), c.count) << c.column;
    EXPECT_STREQ(buffer, c.letters) << c.column;
  }
}

TEST(CellRefs, FormatAndParseRoundTrip) {
  char buffer[CELL_REF_TEXT_SIZE];
  EXPECT_STREQ(FormatCellRef(buffer, 28, 5), "AB5");
  EXPECT_STREQ(FormatCellRef(buffer, 256, 16384), "IV16384");
  EXPECT_STREQ(FormatAbsCellRef(buffer, 1, 1), "$A$1");
  // Formatting does not check the row. This negative one gives a text of ten characters, which the
  // buffer must hold with its terminator.
  EXPECT_STREQ(FormatAbsCellRef(buffer, 256, -32768), "$IV$-32768");
  for (int column = 1; column <= 256; ++column) {
    // The rows cover the first, both sides of the step to two digits, and the last row of the
    // table.
    for (int row : {1, 9, 10, 16384}) {
      for (bool absolute : {false, true}) {
        if (absolute) {
          FormatAbsCellRef(buffer, static_cast<std::int16_t>(column), static_cast<std::int16_t>(row));
        } else {
          FormatCellRef(buffer, static_cast<std::int16_t>(column), static_cast<std::int16_t>(row));
        }
        std::int16_t c = 0;
        std::int16_t r = 0;
        ASSERT_EQ(ParseCellRef(buffer, &c, &r), 1) << buffer;
        ASSERT_EQ(c, column) << buffer;
        ASSERT_EQ(r, row) << buffer;
      }
    }
  }
}

TEST(CellRefs, ParseAcceptsOnlyCellsInsideTheTable) {
  // A refused reference still reports what was read. IW is 9 * 26 + 23 = 257 and ZZ is 702, both
  // past the last column. At most two letters are taken, so "ABC1" stores column 28 for AB and
  // finds no row at the C. Text after a complete reference is ignored, as in "A1:B2".
  const struct {
    const char* text;
    int result;
    int column;
    int row;
  } cases[] = {
      {"$a$1", 1, 1, 1},     {"iv16384", 1, 256, 16384}, {"A1:B2", 1, 1, 1}, {"B7x", 1, 2, 7},
      {"$B7", 1, 2, 7},      {"B$7", 1, 2, 7},           {"IW1", 0, 257, 0}, {"ZZ1", 0, 702, 0},
      {"A0", 0, 1, 0},       {"A16385", 0, 1, 16385},    {"1A", 0, 0, 0},    {"A65537", 0, 1, 0},
      {"A4294967297", 0, 1, 0}, {"A-1", 0, 1, -1},       {"", 0, 0, 0},      {"$", 0, 0, 0},
      // A row outside the table is still stored when it fits 16 bits, never wrapped into it.
      {"A32767", 0, 1, 32767}, {"A32768", 0, 1, 0},      {"A-32768", 0, 1, -32768}, {"A-32769", 0, 1, 0},
      {"A", 0, 1, 0},        {"$$A1", 0, 0, 0},          {"A$$1", 0, 1, 0},  {"ABC1", 0, 28, 0},
  };
  for (const auto& c : cases) {
    // A value of -7 would survive if the parser left an output alone; even the empty text has to
    // store zeros.
    std::int16_t column = -7;
    std::int16_t row = -7;
    EXPECT_EQ(ParseCellRef(c.text, &column, &row), c.result) << '"' << c.text << '"';
    EXPECT_EQ(column, c.column) << '"' << c.text << '"';
    EXPECT_EQ(row, c.row) << '"' << c.text << '"';
  }
}

// ---- texts and bytes ----------------------------------------------------------------------------

TEST(CompareTextNoCase, ComparesUpperCasedSignedBytes) {
  EXPECT_EQ(CompareTextNoCase("sum(", "SUM(", 4), 0);
  // The shorter text ends first, and its terminator sorts before the 'M' of the other.
  EXPECT_LT(CompareTextNoCase("su", "SUM(", 4), 0);
  EXPECT_GT(CompareTextNoCase("SUM(", "su", 4), 0);
  EXPECT_EQ(CompareTextNoCase("abc", "abd", 2), 0);
  // The result is the difference of the first unequal bytes after upper-casing, here -1, and not
  // just a sign.
  EXPECT_EQ(CompareTextNoCase("abc", "ABD", 3), 'C' - 'D');
  EXPECT_EQ(CompareTextNoCase("", "", 5), 0);
  EXPECT_EQ(CompareTextNoCase("abc", "xyz", 0), 0);
  EXPECT_EQ(CompareTextNoCase("ab\0x", "AB\0y", 10), 0);  // stops at the end of the texts
  // Windows-1252 letters upper-case by the platform's table: a-grave matches A-grave.
  EXPECT_EQ(CompareTextNoCase("\xE0", "\xC0", 1), 0);
  // Bytes above 127 count as negative: E-acute (0xC9 once upper-cased) sorts before "A".
  EXPECT_EQ(CompareTextNoCase("\xE9", "a", 1), static_cast<signed char>('\xC9') - 'A');
  EXPECT_LT(CompareTextBounded("\xE9", "a", 1), 0);
  EXPECT_EQ(CompareTextBounded("abc", "abd", 2), 0);
  EXPECT_GT(CompareTextBounded("b", "a", 1), 0);
  EXPECT_GT(CompareBytes("\xE9", "a", 1), 0);  // bytes compare unsigned
  EXPECT_EQ(CompareBytes("a", "b", 0), 0);
}

TEST(FindChar, FindsFirstAndLast) {
  const char* text = "a.b.c";
  EXPECT_EQ(FindChar(text, '.'), text + 1);
  EXPECT_EQ(FindLastChar(text, '.'), text + 3);
  EXPECT_EQ(FindChar(text, 'a'), text);
  EXPECT_EQ(FindLastChar(text, 'a'), text);
  EXPECT_EQ(FindChar(text, 'x'), nullptr);
  EXPECT_EQ(FindLastChar(text, 'x'), nullptr);
  // Unlike strchr, a search for the terminator finds nothing.
  EXPECT_EQ(FindChar(text, 0), nullptr);
  EXPECT_EQ(FindLastChar("", '.'), nullptr);
  const char* accented = "t\xE9\xE9";
  EXPECT_EQ(FindChar(accented, 0xE9), accented + 1);
  EXPECT_EQ(FindChar(accented, 0xE9 - 256), accented + 1);  // a signed character finds the same byte
  EXPECT_EQ(FindLastChar(accented, 0xE9), accented + 2);
  char writable[] = "x=y";
  // For writable text the returned pointer is writable too, and it points into the text itself, so
  // the change below shows in the array.
  char* found = FindChar(writable, '=');
  ASSERT_NE(found, nullptr);
  *found = ':';
  EXPECT_STREQ(writable, "x:y");
}

TEST(FindWordEnd, StopsAtBlanksAndLineEnds) {
  // Blanks before the word are skipped, and the index is where the word stops, counted from the
  // start of the text. In "  ab cd" that is 4. The flag tells a blank (0) from a line break or the
  // end of the text (1); text of blanks alone runs to its end and sets it.
  const struct {
    const char* text;
    int index;
    int lineEnd;
  } cases[] = {{"  ab cd", 4, 0}, {"ab", 2, 1},     {"ab\r\ncd", 2, 1}, {"ab\ncd", 2, 1},
               {"\tab\tc", 3, 0}, {"", 0, 1},       {"   ", 3, 1},      {" \t x", 4, 1},
               {"word ", 4, 0}};
  for (const auto& c : cases) {
    // The flag starts at 7, so both 0 and 1 must have been written by the call.
    std::int16_t lineEnd = 7;
    EXPECT_EQ(FindWordEnd(c.text, &lineEnd), c.index) << '"' << c.text << '"';
    EXPECT_EQ(lineEnd, c.lineEnd) << '"' << c.text << '"';
  }
}

TEST(NextToken, RemembersTheText) {
  // The place kept by an earlier caller is dropped first, so the test does not depend on the order
  // of tests.
  ResetHelpersState();
  char text[] = ",a,,b;c;";
  EXPECT_STREQ(NextToken(text, ",;"), "a");
  // A null text continues where the last token ended. Runs of separators count as one, so no empty
  // token comes between "a" and "b", and the separator set may change from call to call.
  EXPECT_STREQ(NextToken(nullptr, ",;"), "b");
  EXPECT_STREQ(NextToken(nullptr, ";"), "c");
  EXPECT_EQ(NextToken(nullptr, ",;"), nullptr);
  // Once the text is used up, further calls keep giving null.
  EXPECT_EQ(NextToken(nullptr, ",;"), nullptr);
  char other[] = ";;";
  EXPECT_EQ(NextToken(other, ";"), nullptr);
  char last[] = "x y";
  // Passing a text starts afresh, even after the previous one was used up.
  EXPECT_STREQ(NextToken(last, " "), "x");
  EXPECT_STREQ(NextToken(nullptr, " "), "y");
  EXPECT_EQ(NextToken(nullptr, " "), nullptr);
}

TEST(MoveBytes, CopiesOverlappingRanges) {
  char forward[] = "abcdef";
  // The target lies above the source, so a plain copy from the front would overwrite 'c' and 'd'
  // before reading them. The opposite overlap below needs the other direction.
  MoveBytes(forward + 2, forward, 4);
  EXPECT_STREQ(forward, "ababcd");
  char backward[] = "abcdef";
  MoveBytes(backward, backward + 2, 4);
  EXPECT_STREQ(backward, "cdefef");
  char untouched[] = "abc";
  MoveBytes(untouched, "xyz", 0);
  // A negative count copies nothing; taken as unsigned it would be a huge length.
  MoveBytes(untouched, "xyz", -5);
  FillBytes(untouched, 'z', -1);
  EXPECT_STREQ(untouched, "abc");
  FillBytes(untouched, 'z', 2);
  EXPECT_STREQ(untouched, "zzc");

  char bounded[4];
  // The size includes the terminator, so four bytes keep three characters.
  EXPECT_STREQ(CopyTextBounded(bounded, "abcdef", sizeof bounded), "abc");
  EXPECT_STREQ(CopyTextBounded(bounded, "x", sizeof bounded), "x");
}

// ---- arithmetic ---------------------------------------------------------------------------------

TEST(Arithmetic, FractionsRatiosAndScaling) {
  double whole = 0.0;
  double fraction = 0.0;
  // Both parts carry the sign of the value and add up to it: -2 and -0.75. Rounding down would
  // give -3 and 0.25 instead.
  SplitFraction(-2.75, &whole, &fraction);
  EXPECT_EQ(whole, -2.0);
  EXPECT_EQ(fraction, -0.75);
  SplitFraction(3.5, &whole, &fraction);
  EXPECT_EQ(whole, 3.0);
  EXPECT_EQ(fraction, 0.5);

  EXPECT_EQ(ComputeRatio(1, 4), 0.25);
  EXPECT_TRUE(std::isinf(ComputeRatio(1, 0)));
  EXPECT_DOUBLE_EQ(CentimetreRatio(1, 1), 2.54);
  // The product 5.5 is cut towards zero, so the negative case gives -5 and not -6.
  EXPECT_EQ(ScaleToLong(2.75, 2), 5);
  EXPECT_EQ(ScaleToLong(-2.75, 2), -5);
  // Products beyond the range of a LONG stop at its limits and NaN becomes 0, because converting
  // such values directly is undefined in C++.
  EXPECT_EQ(ScaleToLong(1e300, 2), std::numeric_limits<LONG>::max());
  EXPECT_EQ(ScaleToLong(-1e300, 2), std::numeric_limits<LONG>::min());
  EXPECT_EQ(ScaleToLong(std::numeric_limits<double>::quiet_NaN(), 2), 0);
  // There are 2.54 centimetres to the inch, so this length is one inch and gives the units per
  // inch unchanged.
  EXPECT_EQ(ScaleFromCentimetres(2.54, 1440), 1440);
  EXPECT_EQ(AbsDouble(-0.5), 0.5);
}

TEST(TimeOfDay, SplitsAndValidates) {
  std::int16_t h = -1;
  std::int16_t m = -1;
  std::int16_t s = -1;
  // The whole days are dropped and the fraction is scaled to seconds: 0.5 * 86400 = 43200, which
  // is noon.
  EXPECT_EQ(SplitTimeOfDay(36526.5, &h, &m, &s), 43200);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(s, 0);
  // This fraction has no exact binary form, so the product can fall just short of 32703; cutting
  // it off could then lose a second.
  EXPECT_EQ(SplitTimeOfDay(1.0 + (3600.0 * 9 + 60 * 5 + 3) / 86400.0, &h, &m, &s), 32703);
  EXPECT_EQ(h, 9);
  EXPECT_EQ(m, 5);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(SplitTimeOfDay(std::numeric_limits<double>::quiet_NaN(), &h, &m, &s), 0);
  EXPECT_EQ(SplitTimeOfDay(std::numeric_limits<double>::infinity(), &h, &m, &s), 0);
  // The hour was 9 after the last valid time, so 0 shows that the outputs are cleared for values
  // that are not finite.
  EXPECT_EQ(h, 0);

  EXPECT_EQ(IsValidTime(0, 0, 0), 1);
  EXPECT_EQ(IsValidTime(23, 59, 59), 1);
  // Midnight is 0:00:00 only; 24:00:00 is refused, as are a minute or second of 60 and negative
  // values.
  EXPECT_EQ(IsValidTime(24, 0, 0), 0);
  EXPECT_EQ(IsValidTime(0, 60, 0), 0);
  EXPECT_EQ(IsValidTime(0, 0, 60), 0);
  EXPECT_EQ(IsValidTime(-1, 0, 0), 0);
}

}  // namespace
