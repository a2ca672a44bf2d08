// The format-code interpreter: tables of code, number and expected text; attributes; the General
// code; serial dates and times.
#include "numfmt/formatcode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "numfmt/numfmtInt.h"
#include "numfmt/tests/german_locale.h"
#include "numfmt/tests/numfmt_fixture.h"

namespace {

using FormatCodeTest = NumFmtTest;

// Stands in for a client's run linker. The interpreter fills in only the attributes, so position,
// length and links are set here, one run for each character. The largest index, 255, just fits the
// BYTE. Since the array is linked in place and returned, tests can reach the run of character i as
// runs[i].
FontRun* LinkRuns(FontRun* runs, std::int16_t n) {
  for (int i = 0; i < n; ++i) {
    runs[i].firstChar = static_cast<BYTE>(i);
    runs[i].runLength = 1;
    runs[i].prevRun = i > 0 ? &runs[i - 1] : nullptr;
    runs[i].nextRun = i + 1 < n ? &runs[i + 1] : nullptr;
  }
  return runs;
}
// Only the linker is supplied. The face callbacks are null, so the codes in these tests keep to
// bold, italic and colour and name no font.
const FontCallbackTable CALLBACKS = {nullptr, nullptr, LinkRuns, nullptr, nullptr};

TextAttributes Defaults() {
  TextAttributes a{};
  a.pointSize = 10;
  return a;
}

// The text of `value` through `code`, or "!<position>" when the interpreter fails.
std::string Render(const char* code, double value, const LocaleRecord* locale = nullptr, FontRun** runs = nullptr) {
  const TextAttributes defaults = Defaults();
  char buffer[300];
  // On entry length is the room in the buffer, on return the number of characters written. The 300
  // bytes exceed the 256 characters of one rendering, so nothing is cut here.
  WORD length = sizeof buffer;
  const std::int16_t result = FormatNumber(value, code, locale, &defaults, &CALLBACKS, runs, buffer, &length);
  // Success is -1; any other result is the code position where the interpreter stopped. "!5" in
  // the tables thus means a failure at index 5 of the code.
  if (result != -1) return "!" + std::to_string(result);
  return std::string(buffer, length);
}

struct Case {
  const char* code;
  double value;
  const char* text;
};

void ExpectCases(const Case* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(Render(cases[i].code, cases[i].value), cases[i].text) << cases[i].code << " with " << cases[i].value;
  }
}

TEST_F(FormatCodeTest, DigitsAndRounding) {
  // Halves round up: 1.25 through "00.0" gives "01.3". With "0.##", 0.995 rounds to 1.00; the
  // optional zeros are dropped but the point stays, giving "1.", whereas '?' keeps their room as
  // blanks. Digits fill placeholders from the right and the first takes the surplus, so 123
  // through "0-0" is "12-3".
  const Case cases[] = {
      {"0", 5, "5"},
      {"0", 0, "0"},
      {"#", 0, ""},
      {"0", 0.5, "1"},
      {"0", 0.49, "0"},
      {"0", 123456789012.0, "123456789012"},
      {"0.00", 1.005, "1.01"},  // 16 significant digits of 1.00499999999999989... are 1.005
      {"0.00", 2.675, "2.68"},
      {"00.0", 1.25, "01.3"},
      {"0.00", 0.995, "1.00"},
      {"0.##", 0.995, "1."},
      {"0.###", 1.5, "1.5"},
      {"0.???", 1.5, "1.5  "},
      {"#.##", 0.125, ".13"},
      {"0.#", 0.06, "0.1"},
      {"000", 7, "007"},
      {"?0", 7, " 7"},
      {".00", 0.256, ".25"},  // no integer placeholder: the fraction is cut, not rounded
      {"0\" and \"0", 5, "5 and 5"},
      {"0 \"kg\"", 12, "12 kg"},
      {"\\#0", 3, "#3"},
      {"0\\", 3, "3"},
      {"0-0", 123, "12-3"},  // literals do not end a number group
      {"@0", 1, "@1"},
  };
  ExpectCases(cases, std::size(cases));
}

TEST_F(FormatCodeTest, SectionsAndSigns) {
  // A second section replaces the minus sign, so -5 through "0;0" is "5". Zero uses the third
  // section if there is one, otherwise the first. No sign is written when rounding leaves only
  // zeros, as for -0.001. In "0;0;0;0" index 5 is the third semicolon: a fourth section is
  // refused.
  const Case cases[] = {
      {"0", -5, "-5"},
      {"0.00", -0.001, "0.00"},
      {"0;0", -5, "5"},
      {"0;(0)", -5, "(5)"},
      {"0;0;\"zero\"", 0, "zero"},
      {"0;0;\"zero\"", -0.0, "zero"},
      {"0;\"minus\"", 0, "0"},
      {"0;-0;\"z\"", 3, "3"},
      {"0;-0;\"z\"", -3, "-3"},
      {"#,##0.00", -1234.567, "-1,234.57"},
      {"0;0;0;0", 1, "!5"},
      {"0;\"unclosed", 1, "!2"},
      {"0[<5]", 1, "!1"},
      {"0]", 1, "!1"},
  };
  ExpectCases(cases, std::size(cases));
}

TEST_F(FormatCodeTest, Conditions) {
  // A value that fails the condition goes to the next section: 99 is not at least 100 and comes
  // out through "0.0". A conditional section does not swallow the sign, so -2 through "[<>0]0"
  // stays "-2". Failures name the offending character: index 1 for the unknown operator, 2 for the
  // bracket found where a number should be.
  const Case cases[] = {
      {"[<=100]0;\"big\"", 100, "100"},
      {"[<=100]0;\"big\"", 100.5, "big"},
      {"[<>0]0;\"zero\"", 0, "zero"},
      {"[<>0]0;\"zero\"", -2, "-2"},
      {"[ >= 1e+2 ]0;0.0", 99, "99.0"},
      {"[=1.5]\"x\";0", 1.5, "x"},
      {"[<0]\"neg\";0", -3, "neg"},
      {"[<0]0", 5, ""},  // the second alternative is empty
      {"[!0]0;0", 1, "!1"},
      {"[<]0;0", 1, "!2"},
      {"[<5", 1, "!3"},
      {"[", 1, "!1"},  // a bracket at the very end: read no further than the NUL
      {"[<1E5]0;0", 1, "!5"},  // the exponent letter takes one more character before its digits
      {"[<1E+5]\"s\";0", 1, "s"},
  };
  ExpectCases(cases, std::size(cases));
}

TEST_F(FormatCodeTest, GroupsThousandsAndScaling) {
  // Scaling comes before rounding: 0.004 becomes 0.4 and shows "0%", while 0.005 becomes 0.5 and
  // shows "1%". Each percent sign multiplies by 100, so 0.01 through "0%%" is 100. In "0," the
  // comma divides by a thousand and also turns on grouping, hence "1,235" from 1234567.
  const Case cases[] = {
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0", 999, "999"},
      {"#,##0", 0, "0"},
      {"#,###", 0.4, ""},
      {"#,##0,", 1234567890, "1,235"},  // both commas scale: one million
      {"0,", 1234567, "1,235"},  // a group with a separator groups thousands
      {"0", 1234567, "1234567"},
      {"#,##0.00", 1234.5, "1,234.50"},
      {"$#,##0.00", 1234.5, "$1,234.50"},
      {"0%", 0.5, "50%"},
      {"0.0%", 0.1234, "12.3%"},
      {"0%%", 0.01, "100%%"},
      {"0%", 0, "0%"},  // zero has no digits to move: one zero digit, as for "0"
      {"0.00%", 0, "0.00%"},
      {"#,##0.00%", 0, "0.00%"},
      {"#%", 0, "%"},
      {"0%", 0.004, "0%"},
      {"0%", 0.005, "1%"},
      {"0,", 0, "0"},
      {"#,##0;(#,##0)", -1234, "(1,234)"},
  };
  ExpectCases(cases, std::size(cases));
}

TEST_F(FormatCodeTest, Exponents) {
  // The integer placeholders set how many digits stand before the point: "##0.0" takes three of
  // 12345, so 123.45 rounds to 123.5 with exponent 2. Rounding can carry into the exponent, as
  // 9.99 becomes 1.0E+01. "E-" writes a sign only for negative exponents, "E+" always writes one.
  const Case cases[] = {
      {"0.00e+00", 12345, "1.23e+04"},
      {"0.00e+00", 0, "0.00e-01"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0.00012345, "1.23E-04"},
      {"0.0E-0", 12345, "1.2E4"},
      {"0.0E-0", 0.05, "5.0E-2"},
      {"0.0E+00", 9.99, "1.0E+01"},
      {"##0.0E+0", 12345, "123.5E+2"},
      {"#E+#", 1e11, "1E+11"},
      {"0.00E+00", -12345, "-1.23E+04"},
      {"0E0", 5, "0E5"},  // no sign after the letter: a literal inside one group
      {"0.0E[/b]+00", 12345, "1.2E+04"},
      {"0E+0#", 5, "5E+0"},
      {"0E+0", 5e100, "5E+100"},
  };
  ExpectCases(cases, std::size(cases));
}

TEST_F(FormatCodeTest, DatesAcross1900And65535) {
  // Day 0 is 30 December 1899. Serial 60 is 28 February and 61 is 1 March, as 1900 had no leap
  // day. Outside 0 to 65535 the date codes write nothing and only the literals remain, "//"; a
  // fraction on the last day is still accepted.
  const Case cases[] = {
      {"d-mmm-yy", 2, "1-Jan-00"},
      {"d/m/yyyy", 0, "30/12/1899"},
      {"d/m/yyyy", 1, "31/12/1899"},
      {"d mmmm yyyy", 60, "28 February 1900"},
      {"d mmmm yyyy", 61, "1 March 1900"},
      {"dd/mm/yy", 36526, "01/01/00"},
      {"ddd dddd", 36526, "Sat Saturday"},
      {"d/m/yyyy", 65535, "4/6/2079"},
      {"d/m/yyyy", 65535.99, "4/6/2079"},
      {"d/m/yyyy", 65536, "//"},
      {"d/m/yyyy", -1, "//"},
      {"mmmmm", 36526, "January1"},  // a fifth letter starts a new code
      {"y", 1, "!0"},
      {"yyy", 1, "!0"},
      {"mm:ss", 36526.5 + 7.0 / 86400, "01:07"},  // no hour: the month, then the seconds
      {"d/m/yy h:mm", 34701.5208333, "2/1/95 12:30"},
      {"0 d", 34701, "34701 2"},  // a date code ends the number group
  };
  ExpectCases(cases, std::size(cases));
}

TEST_F(FormatCodeTest, TimesAndAmPm) {
  // The time is rounded to whole seconds without wrapping: 0.999999 of a day is 86399.9 seconds,
  // becomes 86400 and shows as 24:00:00. On the twelve-hour clock both midnight and noon are
  // written as 12. A negative value leaves only the literal colon.
  const Case cases[] = {
      {"h:mm AM/PM", 0.75, "6:00 PM"},
      {"h:mm am/pm", 0.25, "6:00 am"},
      {"h:mm A/P", 0.0, "12:00 A"},
      {"h:mm a/p", 0.5, "12:00 p"},
      {"hh:mm:ss", 0.999999, "24:00:00"},
      {"hh:mm:ss", 0.5 + 1.0 / 86400, "12:00:01"},
      {"h:mm", -0.25, ":"},
      {"h \"h\" m", 0.75, "18 h 0"},
      {"h:mmm", 0.75 + 36526, "18:001"},  // after two minute letters, "m" is a month again
      {"[h]", 1, "!1"},
  };
  ExpectCases(cases, std::size(cases));
}

TEST_F(FormatCodeTest, LocaleRecordReplacesTheSettings) {
  const LocaleRecord german = german_locale::Record();
  EXPECT_EQ(Render("#,##0.00 $", 1234.5, &german), "1.234,50 DM");
  EXPECT_EQ(Render("d/m/yyyy", 36526, &german), "1.1.2000");
  // From here on no record is passed, so the same text must come from the current settings. The
  // '$' of the code is written as the currency text of whichever source applies.
  UseGerman();
  EXPECT_EQ(Render("#,##0.00 $", 1234.5), "1.234,50 DM");
  // The WIN.INI of the fixture and the shared record are the same conventions.
  LocaleRecord made;
  MakeLocaleRecord(&made);
  BYTE madeBytes[LOCALE_RECORD_SIZE];
  BYTE sharedBytes[LOCALE_RECORD_SIZE];
  WriteLocaleRecord(made, madeBytes);
  WriteLocaleRecord(german, sharedBytes);
  // Both records are compared in their written form, which covers every stored field at once.
  EXPECT_EQ(std::memcmp(madeBytes, sharedBytes, LOCALE_RECORD_SIZE), 0);
  // The settings are cleared first, so that the last rendering depends on UseAsSettings alone and
  // not on what UseGerman left behind.
  intl.settings = IntlSettings{};
  german_locale::UseAsSettings(&intl.settings);
  EXPECT_EQ(Render("#,##0.00 $", 1234.5), "1.234,50 DM");
}

TEST_F(FormatCodeTest, AttributesAndColours) {
  // A non-null start value that must not be followed. It shows that a code without attribute codes
  // sets the list to null and does not merely leave the pointer alone.
  FontRun* runs = reinterpret_cast<FontRun*>(1);
  EXPECT_EQ(Render("0", 5, nullptr, &runs), "5");
  EXPECT_EQ(runs, nullptr);
  EXPECT_EQ(Render("0 [/c:red]0", 12, nullptr, &runs), "1 2");  // one group: 12 split by a literal
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(runs[0].attributes.colour, 0u);
  EXPECT_EQ(runs[1].attributes.colour, 0u);
  // Colours hold red in the lowest byte, so 0x0000FF is red and 0xFF0000 blue. The digit before
  // the code and the blank keep the default colour, because an attribute applies only from where
  // it stands.
  EXPECT_EQ(runs[2].attributes.colour, 0x0000FFu);
  EXPECT_EQ(runs[2].nextRun, nullptr);
  EXPECT_EQ(Render("{[/b]0.0}", 1.5, nullptr, &runs), "1.5");
  ASSERT_NE(runs, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(runs[i].attributes.styleBits, STYLE_BOLD) << i;
  // Braces limit an attribute: the italic set inside ends at the closing brace, and "c" is plain
  // again.
  EXPECT_EQ(Render("\"a\"{[/i]\"b\"}\"c\"", 0, nullptr, &runs), "abc");
  EXPECT_EQ(runs[0].attributes.styleBits, 0);
  EXPECT_EQ(runs[1].attributes.styleBits, STYLE_ITALIC);
  EXPECT_EQ(runs[2].attributes.styleBits, 0);
  // Parentheses choose an alternative but do not limit its attributes: the colour picked inside
  // still applies to the number after them. For -4 the first character is the minus sign, which is
  // red as well.
  EXPECT_EQ(Render("([<0][/c:red];[/c:blue])0", -4, nullptr, &runs), "-4");
  EXPECT_EQ(runs[0].attributes.colour, 0x0000FFu);
  EXPECT_EQ(Render("([<0][/c:red];[/c:blue])0", 4, nullptr, &runs), "4");
  EXPECT_EQ(runs[0].attributes.colour, 0xFF0000u);
  EXPECT_EQ(Render("0;[/c:red]0", -4, nullptr, &runs), "4");
  EXPECT_EQ(runs[0].attributes.colour, 0x0000FFu);
  EXPECT_EQ(Render("[/c:red]0;0", 4, nullptr, &runs), "4");
  EXPECT_EQ(runs[0].attributes.colour, 0x0000FFu);
  EXPECT_EQ(Render("[/c:red]0;0", -4, nullptr, &runs), "4");  // the negative section starts from the base
  EXPECT_EQ(runs[0].attributes.colour, 0u);
}

TEST_F(FormatCodeTest, GroupsNestFourDeep) {
  EXPECT_EQ(Render("0{{{{\"x\"}}}}", 1), "1x");
  // The leading 0 keeps this from being a whole-code group. The braces stand at indexes 1 to 5,
  // and the fifth is where it fails. An unclosed group is reported at its opening brace, a stray
  // closing one at its own index.
  EXPECT_EQ(Render("0{{{{{\"x\"}}}}}", 1), "!5");
  EXPECT_EQ(Render("{0", 1), "!0");
  EXPECT_EQ(Render("0}", 1), "!1");
  EXPECT_EQ(Render("{0}", 1), "1");
  EXPECT_EQ(Render("{0;0}", -1), "1");
  EXPECT_EQ(Render("{0}0", 12), "12");  // not a whole-code group
  EXPECT_EQ(Render("{[/b]#}", 5), "5");
}

// A whole-code group forgives nothing that fails inside it: the failure stops at position 0.
TEST_F(FormatCodeTest, AWholeCodeGroupFailsWhereItsContentFails) {
  // The digits are written only when the group of placeholders ends, so the failure is at index 1,
  // after the '#', and not at the '#' itself.
  EXPECT_EQ(Render("#", 1e300), "!1");
  EXPECT_EQ(Render("{#}", 1e300), "!0");  // 301 digits do not fit the 256 characters
  EXPECT_EQ(Render("{0.0}", 1e255), "!0");  // the digits fit, the decimal point does not
  std::string months = "{";
  // Serial 250 falls in September 1900. Twenty-eight names take 252 characters and still fit; the
  // twenty-ninth would need 261.
  for (int i = 0; i < 29; ++i) months += "mmmm";  // "September" nine characters each
  months += "}";
  EXPECT_EQ(Render(months.c_str(), 250), "!0");
  EXPECT_EQ(Render("{0;0;0;0}", 1), "!0");
  EXPECT_EQ(Render("{0;0;0}", 0), "0");
  EXPECT_EQ(Render("", 1), "!0");
}

TEST_F(FormatCodeTest, OutputIsLimitedTo256Characters) {
  std::string code;
  for (int i = 0; i < 28; ++i) code += "mmmm ";  // "September " ten characters each
  // After 25 rounds 250 characters are used, and the next nine-letter name does not fit. The
  // position is that of the blank after its four letters, 25 * 5 + 4 = 129, because the whole code
  // has been read before its text is written.
  EXPECT_EQ(Render(code.c_str(), 250), "!" + std::to_string(25 * 5 + 4));
  EXPECT_EQ(Render("0", 1e300).substr(0, 1), "!");
  const std::string longest(256, 'x');
  EXPECT_EQ(Render(longest.c_str(), 0), longest);
  std::string many(33, '0');
  // Index 32 is the thirty-third zero, one more than MAX_PLACEHOLDERS allows.
  EXPECT_EQ(Render(many.c_str(), 1), "!32");
}

TEST_F(FormatCodeTest, CopiesAtMostTheBufferSize) {
  const TextAttributes defaults = Defaults();
  char buffer[4] = {'x', 'x', 'x', 'x'};
  WORD length = 3;
  // Cutting the text is not a failure: the result is still -1 and length stays 3. The fourth byte
  // keeps its 'x', which shows that neither a further digit nor a NUL is written.
  ASSERT_EQ(FormatNumber(123456, "0", nullptr, &defaults, &CALLBACKS, nullptr, buffer, &length), -1);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::string(buffer, 4), "123x");
  // A null code or a null buffer returns 0, the same value as a failure at the first character.
  EXPECT_EQ(FormatNumber(1, nullptr, nullptr, &defaults, &CALLBACKS, nullptr, buffer, &length), 0);
  EXPECT_EQ(FormatNumber(1, "0", nullptr, &defaults, &CALLBACKS, nullptr, nullptr, &length), 0);
}

TEST_F(FormatCodeTest, GeneralCodes) {
  // Each value is checked twice: for the code chosen and for the text that code renders. Whole
  // numbers get one '0' for each digit up to ten digits; the eleven nines switch to the exponent
  // form and round to 1E+11. Small values do the same at 1e-20, while 1e-10 still becomes a plain
  // "0".
  struct {
    double value;
    const char* code;
    const char* text;
  } const cases[] = {
      {3, "0", "3"},
      {0, "0", "0"},
      {0.25, "0.##", "0.25"},
      {-1.5, "0.#", "-1.5"},
      {1234.5678, "0000.####", "1234.5678"},
      {1e11, "#E+#", "1E+11"},
      {1.5e11, "#.######E+#", "1.5E+11"},
      {123456789012.0, "#.######E+#", "1.234568E+11"},
      {1.0 / 3, "0.#########", "0.333333333"},
      {2.0 / 3, "0.#########", "0.666666667"},
      {0.000012345, "0.#########", "0.000012345"},
      {1e-10, "0", "0"},
      {1e-20, "#E+#", "1E-20"},
      {99999999999.0, "#E+#", "1E+11"},
      {9999999999.0, "0000000000", "9999999999"},
      {0.1, "0.#", "0.1"},
  };
  for (const auto& c : cases) {
    char code[GENERAL_CODE_SIZE];
    MakeGeneralCode(c.value, code, 12);
    EXPECT_STREQ(code, c.code) << c.value;
    EXPECT_EQ(Render(code, c.value), c.text) << c.value;
  }
}

TEST_F(FormatCodeTest, SerialDatesAgreeWithACalendarWalk) {
  // The walk counts months from 1, SerialToDate from 0, hence month - 1 in the check. Weekdays run
  // from 0 for Sunday, so Saturday's 6 is followed by 0. The 0.75 added to each serial shows that
  // the time of day does not move the date.
  int day = 30, month = 12, year = 1899, weekday = 6;  // 30 December 1899 was a Saturday
  const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int serial = 0; serial <= 65535; ++serial) {
    std::int16_t d = 0, m = 0, y = 0;
    ASSERT_EQ(SerialToDate(serial + 0.75, &d, &m, &y), weekday) << serial;
    ASSERT_EQ(d, day) << serial;
    ASSERT_EQ(m, month - 1) << serial;
    ASSERT_EQ(y, year) << serial;
    // The full century rule is needed: 1900 is not a leap year but 2000 is, and the range covers
    // both. A wrong choice would shift every later date and fail there.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (++day > days[month - 1] + (month == 2 && leap ? 1 : 0)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    weekday = (weekday + 1) % 7;
  }
  std::int16_t d = 0, m = 0, y = 0;
  EXPECT_EQ(SerialToDate(65536, &d, &m, &y), -1);
  EXPECT_EQ(SerialToDate(-1, &d, &m, &y), -1);
  EXPECT_EQ(SerialToDate(1e300, &d, &m, &y), -1);
}

TEST_F(FormatCodeTest, SerialTimes) {
  std::int16_t h = 0, m = 0, s = 0;
  // The return value is the time of day in seconds. The fraction 0.5208333 gives 44999.997, which
  // rounds to 45000, exactly 12:30. Without rounding it would read 12:29:59.
  EXPECT_EQ(SerialToTime(34701.5208333, &h, &m, &s), 45000);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(m, 30);
  EXPECT_EQ(SerialToTime(0.999999, &h, &m, &s), 86400);
  EXPECT_EQ(h, 24);
  // A number far outside the date range returns 0 seconds here, whereas SerialToDate answers -1.
  EXPECT_EQ(SerialToTime(1e300, &h, &m, &s), 0);
}

}  // namespace
