// The typed-entry parser: entries against value, inferred code and FormatId under US and German
// settings; dates and times across 1900 and 2079; font runs kept as groups; plain numbers.
#include "numfmt/typedentry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "core/helpers.h"
#include "core/table.h"
#include "numfmt/formatcode.h"
#include "numfmt/formattable.h"
#include "numfmt/numfmtInt.h"
#include "numfmt/tests/font_callbacks_fixture.h"
#include "numfmt/tests/numfmt_fixture.h"

namespace {

using font_callbacks_fixture::CALLBACKS;
using font_callbacks_fixture::DEFAULTS;
using font_callbacks_fixture::FaceIndexOf;
using font_callbacks_fixture::FaceNameOf;

class TypedEntryTest : public NumFmtTest {
 protected:
  void SetUp() override {
    NumFmtTest::SetUp();
    ResetNumberFormatState();
    UseUs();
    ASSERT_NO_FATAL_FAILURE(font_callbacks_fixture::SelectCallbackClient());
  }
  void TearDown() override {
    ResetNumberFormatState();
    NumFmtTest::TearDown();
  }
};

struct Parsed {
  std::string code;
  double value = -999;
  EntryKind kind = ENTRY_NUMBER;
  int result = 0;
};

Parsed Parse(const char* text) {
  Parsed p;
  char code[ENTRY_CODE_SIZE];
  p.result = ParseTypedEntry(text, nullptr, nullptr, code, sizeof code, &p.value, &p.kind);
  p.code = code;
  return p;
}

struct EntryCase {
  const char* text;
  const char* code;
  double value;
  EntryKind kind;
};

void ExpectEntries(const EntryCase* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const EntryCase& c = cases[i];
    const Parsed p = Parse(c.text);
    EXPECT_EQ(p.code, c.code) << c.text;
    EXPECT_NEAR(p.value, c.value, 1e-7 * std::fmax(1.0, std::fabs(c.value))) << c.text;
    EXPECT_EQ(p.kind, c.kind) << c.text;
    EXPECT_EQ(p.result, static_cast<int>(std::strlen(c.code))) << c.text;
  }
}

TEST_F(TypedEntryTest, UsNumbers) {
  const EntryCase cases[] = {
      {"1,234.5", "#,###.0", 1234.5, ENTRY_NUMBER},
      {"50%", "##%", 0.5, ENTRY_NUMBER},
      {"$12", "$##", 12, ENTRY_NUMBER},
      {"12$", "##$", 12, ENTRY_NUMBER},
      {"007", "00#", 7, ENTRY_NUMBER},
      {"1E5", "#E-0", 100000, ENTRY_NUMBER},
      {"1E+5", "#E+0", 100000, ENTRY_NUMBER},
      {"1.5E-3", "#.0E+0", 0.0015, ENTRY_NUMBER},
      {"-12", "##", -12, ENTRY_NUMBER},
      {"-0.5", "0.0", -0.5, ENTRY_NUMBER},
      {"3000 kg", "####\" kg\"", 3000, ENTRY_NUMBER},
      {"1,23", "#\",23\"", 1, ENTRY_NUMBER},
      {"1.5 x", "#.0 x", 1.5, ENTRY_NUMBER},
      {"E5", "\\E#", 5, ENTRY_NUMBER},
      {"5%%", "#%\"%\"", 0.05, ENTRY_NUMBER},  // after "%" the rest is a literal tail
      {"12$ \"q\"", "##$\" \\\"q\\\"\"", 12, ENTRY_NUMBER},
  };
  ExpectEntries(cases, std::size(cases));
  EXPECT_EQ(Parse("-.5").code, "-.d");  // no digit after the sign: a day between literals
  double value = 0;
  EXPECT_EQ(GetFormatIdFromEntry("-.5", nullptr, nullptr, &value), FMT_GENERAL);
  EXPECT_EQ(value, -0.5);
}

TEST_F(TypedEntryTest, UsDatesAndTimes) {
  std::int16_t today = 0, thisMonth = 0, thisYear = 0;
  GetCurrentDate(&today, &thisMonth, &thisYear);
  double january5 = 0;
  ASSERT_EQ(DateToSerial(&january5, thisYear, 1, 5, -1, -1, -1, -1, -1), 1);
  double twelfth = 0;
  ASSERT_EQ(DateToSerial(&twelfth, thisYear, thisMonth, 12, -1, -1, -1, -1, -1), 1);
  const EntryCase cases[] = {
      {"12:30", "h:m", 0.5208333333, ENTRY_DATE_TIME},
      {"23:15", "h:m", (23 * 60 + 15) / 1440.0, ENTRY_DATE_TIME},
      {"12:30 pm", "h:m AM/PM", 0.5208333333, ENTRY_DATE_TIME},
      {"12:30 am", "h:m AM/PM", 30 / 1440.0, ENTRY_DATE_TIME},
      {"13:00 pm", "m:s AM/PM", 13 / 1440.0, ENTRY_DATE_TIME},
      {"1/2/95", "m/d/yy", 34701, ENTRY_DATE_TIME},
      {"1/2/95 12:30", "m/d/yy h:m", 34701.5208333333, ENTRY_DATE_TIME},
      {"Jan 95", "mmm yy", 34700, ENTRY_DATE_TIME},
      {"January 5", "mmmm d", january5, ENTRY_DATE_TIME},
      {"12 kg", "d kg", twelfth, ENTRY_DATE_TIME},
      {"3 Jan 1995", "d mmm yyyy", 34702, ENTRY_DATE_TIME},
      {"Tue 3 Jan 1995", "ddd d mmm yyyy", 34702, ENTRY_DATE_TIME},
      {"12/30/1899", "m/d/yyyy", 0, ENTRY_DATE_TIME},
      {"1/1/1900", "m/d/yyyy", 2, ENTRY_DATE_TIME},
      {"2/28/1900", "m/d/yyyy", 60, ENTRY_DATE_TIME},
      {"3/1/1900", "m/d/yyyy", 61, ENTRY_DATE_TIME},
      {"6/4/2079", "m/d/yyyy", 65535, ENTRY_DATE_TIME},
      {"1:2:3", "h:m:s", (3600 + 120 + 3) / 86400.0, ENTRY_DATE_TIME},
  };
  ExpectEntries(cases, std::size(cases));
}

// Entries that look like dates but are none fall back to numbers with a literal tail.
TEST_F(TypedEntryTest, NoDates) {
  const char* const texts[] = {
      "6/5/2079",  // beyond serial 65535: the interpreter could not show it
      "12/31/2079", "2/29/1900", "12/29/1899", "1/1/1800", "Wed 3 Jan 1995", "1/2/3/4", "12:30 am pm",
      "Jan Feb 5", "1:2:3:4:5:6:7", "12345/1/1", "500/1/1",
  };
  for (const char* text : texts) {
    const Parsed p = Parse(text);
    EXPECT_EQ(p.kind, ENTRY_NUMBER) << text << " -> " << p.code;
  }
  EXPECT_EQ(GetFormatIdFromEntry("6/5/2079", nullptr, nullptr, nullptr), FMT_NONE);
  EXPECT_EQ(GetFormatIdFromEntry("2/29/1900", nullptr, nullptr, nullptr), FMT_NONE);
}

TEST_F(TypedEntryTest, DateOrderOfTheSettings) {
  UseIntl("iDate=1");
  EXPECT_EQ(Parse("1/2/95").value, 34731);  // 1 February 1995
  EXPECT_EQ(Parse("1/2/95").code, "d/m/yy");
  EXPECT_EQ(Parse("30/12/1899").value, 0);
  EXPECT_EQ(Parse("29/2/1900").kind, ENTRY_NUMBER);
  UseIntl("iDate=2");
  EXPECT_EQ(Parse("95/1/2").code, "yy/m/d");
  EXPECT_EQ(Parse("95/1/2").value, 34701);
  UseIntl("iDate=0");
  EXPECT_EQ(Parse("13/2/95").code, "d/m/yy");  // 13 cannot be a month: the parts go by their values
}

TEST_F(TypedEntryTest, FormatIdsUnderUsSettings) {
  struct {
    const char* text;
    BYTE id;
    double value;
  } const cases[] = {
      {"1,234.5", 3, 1234.5},    {"12", 0, 12},         {"50%", 24, 0.5},    {"1/2/95", 12, 34701},
      {"12:30", 18, 0.5208333333},  // "h:mm AM/PM" is the first built-in of that shape
      {"1E5", 28, 1e5},          {"$12", 8, 12},        {"12 kg", FMT_NONE, 0},
      {" 12", FMT_NONE, 0},      {"+", FMT_NONE, 0},    {"-", FMT_NONE, 0},  {".", FMT_NONE, 0},
      {"hello", FMT_NONE, 0},    {"1e999", FMT_NONE, 0}, {"12:30 pm", 18, 0.5208333333},
      {".5E3", 28, 500},         {"0.5E3", 28, 500},
  };
  for (const auto& c : cases) {
    double value = 0;
    EXPECT_EQ(GetFormatIdFromEntry(c.text, nullptr, nullptr, &value), c.id) << c.text;
    if (c.id != FMT_NONE) {
      EXPECT_NEAR(value, c.value, 1e-7 * std::fmax(1.0, c.value)) << c.text;
    }
  }
}

// Digits after the decimal separator let an exponent follow, as digits before it do.
TEST_F(TypedEntryTest, FractionDigitsComeBeforeAnExponent) {
  const EntryCase cases[] = {
      {".5E3", ".0E-0", 500, ENTRY_NUMBER},
      {"0.5E3", "0.0E-0", 500, ENTRY_NUMBER},
      {".25e-2", ".00E+0", 0.0025, ENTRY_NUMBER},
      {".E3", ".\\E0", 0.3, ENTRY_NUMBER},  // no digit before the letter: a literal
  };
  ExpectEntries(cases, std::size(cases));
}

// Text without a digit is text, unless the date reader made a date of it.
TEST_F(TypedEntryTest, EntriesWithoutADigitAreText) {
  const char* const texts[] = {"%", "$", "$.", "%%", "$%", "-%", "E", ".%", "hello", "pm", "Monday", "Mon pm"};
  for (const char* text : texts) {
    double value = -1;
    EXPECT_EQ(GetFormatIdFromEntry(text, nullptr, nullptr, &value), FMT_NONE) << text;
  }
  for (const char* text : {"hello", "pm", "Monday", "Mon pm", "x:y"}) {
    EXPECT_EQ(Parse(text).kind, ENTRY_NUMBER) << text << " -> " << Parse(text).code;
  }
  // A month name alone is a date: the first of that month in the current year.
  std::int16_t today = 0, thisMonth = 0, thisYear = 0;
  GetCurrentDate(&today, &thisMonth, &thisYear);
  double march1 = 0;
  ASSERT_EQ(DateToSerial(&march1, thisYear, 3, 1, -1, -1, -1, -1, -1), 1);
  const Parsed march = Parse("March");
  EXPECT_EQ(march.kind, ENTRY_DATE_TIME);
  EXPECT_EQ(march.code, "mmmm");
  EXPECT_EQ(march.value, march1);
  EXPECT_EQ(AddUserFormatCode("mmmm", 4), 0);
  double value = 0;
  EXPECT_EQ(GetFormatIdFromEntry("March", nullptr, nullptr, &value), 30);
  EXPECT_EQ(value, march1);
  EXPECT_EQ(GetFormatIdFromEntry("5%", nullptr, nullptr, &value), 24);  // a digit: a number
  EXPECT_EQ(value, 0.05);
}

// "mmm d" typed as a code reuses a stored "MMM D"; typing "Jan 5" must then find that format.
TEST_F(TypedEntryTest, ADateFindsItsFormatInOtherCapitals) {
  EXPECT_EQ(GetFormatIdFromEntry("Jan 5", nullptr, nullptr, nullptr), FMT_NONE);
  ASSERT_EQ(AddUserFormatCode("MMM D", 5), 0);
  ASSERT_EQ(GetFormatIdFromCode("mmm d"), 30);
  double value = 0;
  EXPECT_EQ(GetFormatIdFromEntry("Jan 5", nullptr, nullptr, &value), 30);
  std::int16_t today = 0, thisMonth = 0, thisYear = 0;
  GetCurrentDate(&today, &thisMonth, &thisYear);
  double january5 = 0;
  ASSERT_EQ(DateToSerial(&january5, thisYear, 1, 5, -1, -1, -1, -1, -1), 1);
  EXPECT_EQ(value, january5);
}

TEST_F(TypedEntryTest, GermanSettings) {
  UseGerman();
  ReloadDateOrderFormats();
  const EntryCase cases[] = {
      {"1.234,5", "#,###.0", 1234.5, ENTRY_NUMBER},
      {"1,5", "#.0", 1.5, ENTRY_NUMBER},
      {"12DM", "##$", 12, ENTRY_NUMBER},
      {"1.2.95", "d/m/yy", 34731, ENTRY_DATE_TIME},
      {"12:30", "h:m", 0.5208333333, ENTRY_DATE_TIME},
      {"1.5", "#\".5\"", 1, ENTRY_NUMBER},
  };
  ExpectEntries(cases, std::size(cases));
  EXPECT_EQ(Parse("12 DM").code, "d \\D\\M");  // like "12 kg": a day of this month
  EXPECT_EQ(Parse("12 DM").kind, ENTRY_DATE_TIME);
  double value = 0;
  EXPECT_EQ(GetFormatIdFromEntry("1.234,50", nullptr, nullptr, &value), 3);
  EXPECT_EQ(value, 1234.5);
  EXPECT_EQ(GetFormatIdFromEntry("1,5", nullptr, nullptr, &value), 1);
  EXPECT_EQ(GetFormatIdFromEntry("1.2.95", nullptr, nullptr, &value), 12);
  EXPECT_EQ(value, 34731);
  EXPECT_EQ(GetFormatIdFromEntry("1.5", nullptr, nullptr, &value), FMT_NONE);
}

TEST_F(TypedEntryTest, CodeThatDoesNotFitIsEmptied) {
  char code[4];
  double value = 0;
  EXPECT_EQ(ParseTypedEntry("12345", nullptr, nullptr, code, sizeof code, &value, nullptr), 4);
  EXPECT_STREQ(code, "");
  EXPECT_EQ(ParseTypedEntry("123", nullptr, nullptr, code, sizeof code, &value, nullptr), 3);
  EXPECT_STREQ(code, "###");
  char big[ENTRY_CODE_SIZE];
  EXPECT_EQ(ParseTypedEntry("1e999", nullptr, nullptr, big, sizeof big, &value, nullptr), 0);
  EXPECT_STREQ(big, "");
}

TEST_F(TypedEntryTest, FontRunsBecomeGroups) {
  FontRun runs[3] = {};
  runs[0].attributes = DEFAULTS;
  runs[0].firstChar = 0;
  runs[0].runLength = 1;
  runs[0].nextRun = &runs[1];
  runs[1].attributes = DEFAULTS;
  runs[1].attributes.styleBits = STYLE_BOLD;
  runs[1].firstChar = 1;
  runs[1].runLength = 1;
  runs[1].nextRun = &runs[2];
  runs[2].attributes = DEFAULTS;
  runs[2].firstChar = 2;
  runs[2].runLength = 255;
  char code[ENTRY_CODE_SIZE];
  double value = 0;
  ASSERT_GT(ParseTypedEntry("123", runs, &DEFAULTS, code, sizeof code, &value, nullptr), 0);
  EXPECT_STREQ(code, "#{[/b]#}#");
  EXPECT_EQ(value, 123);
  // The whole entry bold: one leading bracket, no groups.
  for (FontRun& run : runs) run.attributes.styleBits = STYLE_BOLD;
  ASSERT_GT(ParseTypedEntry("123", runs, &DEFAULTS, code, sizeof code, &value, nullptr), 0);
  EXPECT_STREQ(code, "[/b]###");
  // The code renders the typed text back with the attributes.
  char text[32];
  WORD length = sizeof text;
  FontRun* rendered = nullptr;
  const FontCallbackTable linking = {FaceIndexOf, FaceNameOf,
                                     [](FontRun* r, std::int16_t) { return r; }, nullptr, &DEFAULTS};
  ASSERT_EQ(FormatNumber(value, code, nullptr, &DEFAULTS, &linking, &rendered, text, &length), -1);
  EXPECT_EQ(std::string(text, length), "123");
  ASSERT_NE(rendered, nullptr);
  EXPECT_EQ(rendered[2].attributes.styleBits, STYLE_BOLD);
  // A literal tail inside a run closes and reopens the group around its double quote.
  runs[0].attributes.styleBits = 0;
  runs[0].runLength = 2;
  runs[1].firstChar = 2;
  runs[1].runLength = 255;
  runs[1].nextRun = nullptr;
  runs[0].runLength = 5;
  runs[1].firstChar = 5;
  ASSERT_GT(ParseTypedEntry("3000kg", runs, &DEFAULTS, code, sizeof code, &value, nullptr), 0);
  EXPECT_STREQ(code, "####\"k{[/b]g}\"");
  EXPECT_EQ(value, 3000);
}

TEST_F(TypedEntryTest, DateToSerialParts) {
  double v = 0;
  EXPECT_EQ(DateToSerial(&v, 1995, 1, 2, -1, 12, 30, -1, -1), 1);
  EXPECT_NEAR(v, 34701.5208333, 1e-6);
  EXPECT_EQ(DateToSerial(&v, 1995, 1, 2, 1, -1, -1, -1, -1), 1);  // a Monday
  EXPECT_EQ(DateToSerial(&v, 1995, 1, 2, 2, -1, -1, -1, -1), 0);
  EXPECT_EQ(DateToSerial(&v, -1, -1, -1, -1, 13, -1, -1, 1), 0);
  EXPECT_EQ(DateToSerial(&v, -1, -1, -1, -1, 12, 0, 0, 0), 1);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(DateToSerial(&v, 2079, 6, 4, -1, -1, -1, -1, -1), 1);
  EXPECT_EQ(v, 65535);
  EXPECT_EQ(DateToSerial(&v, 2079, 6, 5, -1, -1, -1, -1, -1), 0);
  EXPECT_EQ(DateToSerial(&v, 2000, 2, 29, -1, -1, -1, -1, -1), 1);
  EXPECT_EQ(DateToSerial(&v, 2100, 1, 1, -1, -1, -1, -1, -1), 0);
  EXPECT_EQ(DateToSerial(&v, 2000, 13, 1, -1, -1, -1, -1, -1), 0);
  // Every serial from 0 to 65535 comes back through the interpreter's calendar.
  for (int serial = 0; serial <= 65535; serial += 7) {
    std::int16_t d = 0, m = 0, y = 0;
    const int weekday = SerialToDate(serial, &d, &m, &y);
    ASSERT_EQ(DateToSerial(&v, y, m + 1, d, weekday, -1, -1, -1, -1), 1) << serial;
    ASSERT_EQ(v, serial);
  }
}

TEST_F(TypedEntryTest, PlainNumbers) {
  struct {
    const char* text;
    int result;
    double value;
  } const cases[] = {
      {"1.5d3", -1, 1500}, {"-.5", -1, -0.5}, {"1,000", 1, 0}, {"12 ", 2, 0},    {"  7", -1, 7},
      {"+3E-2", -1, 0.03}, {"1e", 1, 0},      {"", 0, 0},      {"   ", 3, 0},    {"+", 1, 0},
      {"1e999", 5, 0},     {"1e-310", 6, 0}, {"1e-400", -1, 0},  {"0", -1, 0},    {"12abc", 2, 0},
  };
  for (const auto& c : cases) {
    double value = -1;
    EXPECT_EQ(ParseNumberText(c.text, &value), c.result) << c.text;
    if (c.result == -1) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  EXPECT_EQ(ParseNumberText(nullptr, nullptr), 0);
  EXPECT_EQ(ParseNumberText("42", nullptr), -1);
  UseGerman();
  double value = 0;
  EXPECT_EQ(ParseNumberText("1,5", &value), -1);
  EXPECT_EQ(value, 1.5);
}

// The short scan of plain numbers against the full scanner, entry by entry: the same code, the
// same value to the bit and the same FormatId (a run of the default attributes over the whole
// entry sends GetFormatIdFromEntry through the full scanner). Random entries over the characters
// that matter, and every entry that has the shape of a plain number must take the short scan.
void ExpectShortScanAgrees(char decimalSep) {
  std::mt19937 random(1234);
  const char alphabet[] = "0123456789000.,+-Ee%$ :/";
  FontRun whole = {};
  whole.attributes = DEFAULTS;
  whole.runLength = 255;
  int shortScans = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string text;
    const int length = static_cast<int>(random() % 19);
    // Mostly digits with a separator or a sign, so that most entries are numbers.
    const bool numeric = random() % 2 == 0;
    for (int k = 0; k < length; ++k) {
      const std::size_t pick = numeric ? (random() % 16 == 0 ? 13 + random() % 4 : random() % 13)
                                       : random() % (sizeof alphabet - 1);
      text += alphabet[pick];
    }
    char fastCode[ENTRY_CODE_SIZE] = {};
    double fastValue = -999;
    const int fast = ScanPlainNumber(text.c_str(), fastCode, sizeof fastCode, &fastValue);
    // The shape of a plain number, judged apart from the scan.
    std::size_t digits = 0, separators = 0, position = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-') && text.size() > 1 && text[1] >= '0' && text[1] <= '9') {
      position = 1;
    }
    bool plain = text.size() <= static_cast<std::size_t>(PLAIN_NUMBER_LENGTH);
    for (std::size_t k = position; k < text.size(); ++k) {
      if (text[k] >= '0' && text[k] <= '9') {
        ++digits;
      } else if (text[k] == decimalSep) {
        ++separators;
      } else {
        plain = false;
      }
    }
    plain = plain && digits > 0 && separators <= 1;
    EXPECT_EQ(fast >= 0, plain) << text;
    if (fast >= 0) {
      ++shortScans;
      char code[ENTRY_CODE_SIZE];
      double value = -999;
      EntryKind kind = ENTRY_DATE_TIME;
      EXPECT_EQ(ParseTypedEntry(text.c_str(), nullptr, nullptr, code, sizeof code, &value, &kind), fast) << text;
      EXPECT_STREQ(code, fastCode) << text;
      EXPECT_EQ(kind, ENTRY_NUMBER) << text;
      EXPECT_EQ(std::memcmp(&value, &fastValue, sizeof value), 0) << text << ": " << value << " " << fastValue;
    }
    double shortValue = -999, fullValue = -999;
    const BYTE shortId = GetFormatIdFromEntry(text.c_str(), nullptr, nullptr, &shortValue);
    const BYTE fullId = GetFormatIdFromEntry(text.c_str(), &whole, nullptr, &fullValue);
    EXPECT_EQ(shortId, fullId) << text;
    EXPECT_EQ(std::memcmp(&shortValue, &fullValue, sizeof shortValue), 0) << text;
  }
  EXPECT_GT(shortScans, 50000);
}

TEST_F(TypedEntryTest, PlainNumbersScanShortAsTheFullScannerDoes) {
  const char* edges[] = {"0", "-0", "+0", "-0.0", "0.", ".0", "-.5", "007", "-007", "100", "5.", "999999999999999",
                         "-999999999999999", "1234567890123456", "0.000000000000001", "1.1.1", "+", "-", ".", "00.00"};
  for (const char* text : edges) {
    char fastCode[ENTRY_CODE_SIZE] = {}, code[ENTRY_CODE_SIZE];
    double fastValue = -999, value = -999;
    const int fast = ScanPlainNumber(text, fastCode, sizeof fastCode, &fastValue);
    if (fast < 0) continue;
    EXPECT_EQ(ParseTypedEntry(text, nullptr, nullptr, code, sizeof code, &value, nullptr), fast) << text;
    EXPECT_STREQ(code, fastCode) << text;
    EXPECT_EQ(std::memcmp(&value, &fastValue, sizeof value), 0) << text;
  }
  EXPECT_EQ(ScanPlainNumber("-0", nullptr, 0, nullptr), -1);  // no room for the code
  ExpectShortScanAgrees('.');
  UseGerman();
  ReloadDateOrderFormats();
  ExpectShortScanAgrees(',');
  // A currency symbol that begins with a digit or a sign: the scanner would read it as the symbol.
  UseIntl("iCountry=1\niDate=0\nsDecimal=.\nsThousand=,\nsDate=/\nsTime=:\nsCurrency=1");
  EXPECT_EQ(ScanPlainNumber("12", nullptr, 0, nullptr), -1);
}

}  // namespace

// ---- the host exports through table windows --------------------------------------------------

namespace {

LRESULT PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

class ExportTest : public TypedEntryTest {
 protected:
  void SetUp() override {
    TypedEntryTest::SetUp();
    ResetTableState();
    for (const char* name : {"braxelMDIChildClass", "otherClass"}) {
      WNDCLASS windowClass{};
      windowClass.lpfnWndProc = PlainWindowProc;
      windowClass.cbWndExtra = TABLE_WINDOW_EXTRA;
      windowClass.hInstance = 1;
      windowClass.lpszClassName = name;
      ASSERT_NE(RegisterClass(&windowClass), 0);
    }
    // Two tables, each with its own client and one user code at FormatId 30.
    const char* const codes[2] = {"0.0 x", "0 \"B\""};
    for (int t = 0; t < 2; ++t) {
      const BYTE client = RegisterFormatClient(&CALLBACKS);
      ASSERT_EQ(SelectFormatClient(client), 1);
      ASSERT_EQ(AddUserFormatCode(codes[t], static_cast<int>(std::strlen(codes[t]))), 0);
      records[t] = new TableRecord{};
      records[t]->formatClient = client;
      windows[t] = CreateWindow("braxelMDIChildClass", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 1, nullptr);
      ASSERT_NE(windows[t], 0);
      SetWindowPtr(windows[t], TWL_RECORD, records[t]);
      records[t]->tableWindow = windows[t];
    }
    other = CreateWindow("otherClass", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 1, nullptr);
    SelectTable(windows[1]);
  }
  void TearDown() override {
    ResetTableState();
    for (int t = 0; t < 2; ++t) {
      DestroyWindow(windows[t]);
      delete records[t];
    }
    DestroyWindow(other);
    TypedEntryTest::TearDown();
  }

  TableRecord* records[2] = {};
  HWND windows[2] = {};
  HWND other = 0;
};

TEST_F(ExportTest, FormatDoubleUsesTheTableAndPutsTheCurrentOneBack) {
  char buffer[24];

  EXPECT_EQ(BRAXELFORMATDOUBLE(windows[0], 30, 1.5, buffer), 1);
  EXPECT_STREQ(buffer, "1.5 x");
  EXPECT_EQ(tables.currentTableWindow, windows[1]);
  EXPECT_EQ(BRAXELFORMATDOUBLE(windows[1], 30 + 256, 7, buffer), 1);  // the low byte counts
  EXPECT_STREQ(buffer, "7 B");
  EXPECT_EQ(BRAXELFORMATDOUBLE(other, 30, 1.5, buffer), 1);  // another window: General
  EXPECT_STREQ(buffer, "1.5");
  EXPECT_EQ(BRAXELFORMATDOUBLE(0, 3, 1234.5, buffer), 1);
  EXPECT_STREQ(buffer, "1234.5");
}

TEST_F(ExportTest, UserFormatStringAndFormatId) {
  char buffer[64] = "junk";
  EXPECT_EQ(BRAXELGETUSERFORMATSTRING(other, 30, buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(BRAXELGETUSERFORMATSTRING(windows[0], 30, buffer), 1);
  EXPECT_STREQ(buffer, "\"0.0 x\"");
  EXPECT_EQ(tables.currentTableWindow, windows[0]);  // the table stays current
  EXPECT_EQ(BRAXELGETUSERFORMATSTRING(windows[1], 254, buffer), 1);
  EXPECT_STREQ(buffer, "\"General\"");
  EXPECT_EQ(BRAXELGETFORMATID(windows[0], "2.5 x"), 30);
  EXPECT_EQ(BRAXELGETFORMATID(windows[1], "2.5 x"), FMT_NONE);
  EXPECT_EQ(BRAXELGETFORMATID(windows[1], "12"), 0);
  EXPECT_EQ(BRAXELGETFORMATID(windows[1], "1.25"), 1);  // "#.00" has the shape of "0.00"
  EXPECT_EQ(BRAXELGETFORMATID(other, "12"), 0);
}

}  // namespace
