// Roman numerals: the writer and the reader against a table of cases, and a round trip.
#include "numfmt/roman.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The buffer starts with other text, so an empty result proves that FormatRoman wrote a terminator
// itself. The size passed on is only what FormatRoman is told; it must not exceed the 64 bytes
// really there.
std::string Roman(int value, int size = ROMAN_BUFFER_SIZE, int capitals = 1) {
  char buffer[64] = "garbage";
  FormatRoman(static_cast<short>(value), buffer, static_cast<short>(size),
              static_cast<short>(capitals));
  return buffer;
}

// Values from 1 to 4999 have a numeral; those outside give an empty text.
TEST(RomanTest, WritesNumerals) {
  struct {
    int value;
    const char* numeral;
  } const cases[] = {{1, "I"},          {4, "IV"},        {9, "IX"},         {14, "XIV"},       {40, "XL"},
                     {90, "XC"},        {95, "XCV"},      {400, "CD"},       {900, "CM"},       {1994, "MCMXCIV"},
                     {3999, "MMMCMXCIX"}, {4000, "MMMM"}, {4888, "MMMMDCCCLXXXVIII"}, {4999, "MMMMCMXCIX"},
                     {0, ""},           {-5, ""},         {5000, ""}};
  for (const auto& c : cases) EXPECT_EQ(Roman(c.value), c.numeral) << c.value;
  EXPECT_EQ(Roman(1994, 17, 0), "mcmxciv");
  // 4888 has the longest numeral, four letters for each of its digits. With the terminator that
  // makes the 17 bytes passed above.
  EXPECT_EQ(std::string("MMMMDCCCLXXXVIII").size(), 16u);
}

TEST(RomanTest, ShortBufferGivesEmptyText) {
  // The size is checked against the longest numeral and not the one at hand, so 16 bytes are
  // refused even for "I".
  for (int value = 1; value <= 4999; ++value) ASSERT_EQ(Roman(value, 16), "") << value;
  FormatRoman(5, nullptr, 17, 1);  // nothing to write into: no crash
}

// The reader takes more than the writer produces: "IC" is 99, and "VIX" is 5 + 9 = 14. A letter
// may stand four times in a row, V, L and D only once, and the text must keep to one case.
TEST(RomanTest, ReadsNumerals) {
  struct {
    const char* text;
    int value;
  } const cases[] = {{"MCMXCIV", 1994}, {"mcmxciv", 1994}, {"McmXCIV", -1}, {"IIII", 4},  {"IIIII", -1},
                     {"VV", -1},        {"X1", -1},        {"", -1},        {"MMMM", 4000}, {"MMMMM", -1},
                     {"MMMMCMXCIX", 4999}, {"IC", 99},     {"VIX", 14},     {"IIX", -1},  {"XCX", -1},
                     {"XCV", 95},       {"CDL", 450},      {"LL", -1},      {"DD", -1},   {"VX", -1},
                     {"ABC", -1},       {"xIV", -1},       {"MMMMDCCCLXXXVIII", 4888}};
  for (const auto& c : cases) EXPECT_EQ(ParseRoman(c.text), c.value) << c.text;
  EXPECT_EQ(ParseRoman(nullptr), -1);
}

// The result is the letter's position in rising order, not its worth: X gives 2, not 10. Even
// positions are the powers of ten, odd ones the fives.
TEST(RomanTest, LetterValues) {
  const char* letters = "IVXLCDM";
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(RomanLetterValue(letters[i]), i);
    EXPECT_EQ(RomanLetterValue(static_cast<char>(letters[i] + ('a' - 'A'))), i);
  }
  EXPECT_EQ(RomanLetterValue('A'), -1);
  EXPECT_EQ(RomanLetterValue('\0'), -1);
}

TEST(RomanTest, RoundTripInBothCases) {
  for (int value = 1; value <= 4999; ++value) {
    // The temporary string lives until the end of the full expression, so its characters stay
    // valid while ParseRoman reads them.
    ASSERT_EQ(ParseRoman(Roman(value).c_str()), value) << value;
    ASSERT_EQ(ParseRoman(Roman(value, 17, 0).c_str()), value) << value;
  }
}

}  // namespace
