// International settings: reading WIN.INI, the country's letters and names, calendar names, and
// the translation of codes between canonical and local form.
#include "numfmt/intl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "numfmt/tests/numfmt_fixture.h"

namespace {

using IntlTest = NumFmtTest;

// The fixture's settings folder holds no WIN.INI at this point, so every value checked here is a
// built-in default. The country is 1, yet iDate is 1 rather than the 0 that UseUs writes, so a
// test that needs US conventions must ask for them.
TEST_F(IntlTest, DefaultsFromAnEmptyProfile) {
  const IntlSettings& s = intl.settings;
  EXPECT_EQ(s.iCountry, 1);
  EXPECT_EQ(s.iDate, 1);
  EXPECT_EQ(s.iCurrency, 0);
  EXPECT_EQ(s.iNegCurr, 0);
  EXPECT_STREQ(s.sCurrency, "$");
  EXPECT_EQ(s.thousandSep, ',');
  EXPECT_EQ(s.decimalSep, '.');
  EXPECT_EQ(s.dateSep, '/');
  EXPECT_EQ(s.timeSep, ':');
  EXPECT_EQ(s.listSep, ';');
  EXPECT_STREQ(s.sLongDate, "dddd mmmmm yyyy");
  EXPECT_STREQ(intl.dateLetters, "YMDHMS");
  EXPECT_STREQ(intl.generalName, "General");
  EXPECT_EQ(CheckIntlState(), nullptr);
}

// The list separator has to differ from both the thousands and the decimal separator. When it
// clashes, it becomes whichever of ";", "," and "." is free. In the second row ";" and "," are
// taken, which leaves "."; in the third ";" and "." are taken, which leaves ",".
TEST_F(IntlTest, ListSeparatorRepair) {
  struct {
    const char* lines;
    char list;
  } const cases[] = {
      {"sDecimal=,\nsList=,", ';'},
      {"sThousand=;\nsList=;\nsDecimal=,", '.'},
      {"sDecimal=;\nsThousand=.\nsList=;", ','},
      {"sList=|", '|'},  // differs from both: kept
      {"sList=,", ';'},  // the default thousands separator
  };
  // Keys that a row leaves out must return to their defaults on every read. The last row depends
  // on it: its "," clashes only because the thousands separator is "," again, and not the "." set
  // two rows before.
  for (const auto& c : cases) {
    UseIntl(c.lines);
    EXPECT_EQ(intl.settings.listSep, c.list) << c.lines;
    EXPECT_EQ(CheckIntlState(), nullptr) << c.lines;
  }
}

// An empty value must not make a separator NUL: that would end every localised code there.
TEST_F(IntlTest, EmptySeparatorTakesTheDefault) {
  // All five keys are present but have no value, which is a different case from the missing keys
  // of an empty profile.
  UseIntl("sThousand=\nsDecimal=\nsDate=\nsTime=\nsList=");
  EXPECT_EQ(intl.settings.thousandSep, ',');
  EXPECT_EQ(intl.settings.decimalSep, '.');
  EXPECT_EQ(intl.settings.dateSep, '/');
  EXPECT_EQ(intl.settings.timeSep, ':');
  EXPECT_EQ(intl.settings.listSep, ';');
  char local[64];
  // The result is the length without the terminator: 8 characters of number, a blank, 4 of time, a
  // blank and 6 of date make 20.
  EXPECT_EQ(LocalizeFormatCode("#,##0.00 h:mm m/d/yy", nullptr, local, sizeof local), 20);
  EXPECT_STREQ(local, "#,##0.00 h:mm m/d/yy");
}

// A separator is cut to one character, so ",x" gives ",", while the currency symbol keeps its
// whole text. The sign of iNegCurr is read too, and the value is stored as written.
TEST_F(IntlTest, SeparatorsTakeTheFirstCharacter) {
  UseIntl("sThousand='\nsDecimal=,x\nsCurrency=kr.\niNegCurr=-5");
  EXPECT_EQ(intl.settings.thousandSep, '\'');
  EXPECT_EQ(intl.settings.decimalSep, ',');
  EXPECT_STREQ(intl.settings.sCurrency, "kr.");
  EXPECT_EQ(intl.settings.iNegCurr, -5);
}

// The six letters stand for year, month, day, hour, minute and second, in that order. Letters and
// General name vary independently: 34 has its own letters but keeps "General", while 31 and 46 do
// the reverse. Country 7 gets the same pair as country 1.
TEST_F(IntlTest, CountryChoosesLettersAndGeneralName) {
  struct {
    int country;
    const char* letters;
    const char* general;
  } const cases[] = {
      {1, "YMDHMS", "General"},  {49, "JMTHMS", "Standard"}, {43, "JMTHMS", "Standard"},
      {33, "AMJHMS", "Standard"}, {39, "AMGHMS", "Standard"}, {34, "AMDHMS", "General"},
      {351, "AMDHMS", "Geral"},  {358, "VKPTMS", "Yleinen"}, {31, "YMDHMS", "Standaard"},
      {46, "YMDHMS", "Standard"}, {7, "YMDHMS", "General"},
  };
  for (const auto& c : cases) {
    UseIntl("iCountry=" + std::to_string(c.country));
    EXPECT_STREQ(intl.dateLetters, c.letters) << c.country;
    EXPECT_STREQ(intl.generalName, c.general) << c.country;
  }
}

TEST_F(IntlTest, LocaleRecordBytesRoundTrip) {
  UseGerman();
  LocaleRecord record;
  MakeLocaleRecord(&record);
  EXPECT_EQ(record.country, 49);
  // The positive form sits in the low four bits and the negative form in the high four: 3 + 8 * 16
  // = 131.
  EXPECT_EQ(record.currencyForms, 3 | (8 << 4));
  BYTE bytes[LOCALE_RECORD_SIZE];
  WriteLocaleRecord(record, bytes);
  // The country is stored low byte first, so 49 leaves the second byte 0.
  EXPECT_EQ(bytes[0], 49);
  EXPECT_EQ(bytes[1], 0);
  // The symbol fills a field of eight bytes and is padded with zeros, which keeps the written
  // bytes the same for equal records.
  EXPECT_EQ(std::memcmp(bytes + 3, "DM\0\0\0\0\0\0", 8), 0);
  // The six letters are followed by the separators in the order thousands, decimal, date, time.
  EXPECT_EQ(std::memcmp(bytes + 11, "JMTHMS.,.:", 10), 0);
  LocaleRecord back;
  ReadLocaleRecord(bytes, &back);
  BYTE again[LOCALE_RECORD_SIZE];
  WriteLocaleRecord(back, again);
  // The records are compared in their written form, because the structs themselves may contain
  // padding with arbitrary content.
  EXPECT_EQ(std::memcmp(bytes, again, LOCALE_RECORD_SIZE), 0);
  EXPECT_EQ(GetDecimalSep(&back), ',');
  // The record holds the letters in upper case, but the getter returns the lower-case one.
  EXPECT_EQ(GetLocalLetter(&back, LETTER_DAY), 't');
}

TEST_F(IntlTest, CurrencySymbol) {
  UseIntl("sCurrency=DM");
  char buffer[8];
  // The size must include the terminator: "DM" needs 3 bytes although the result is 2. With 2
  // bytes the call gives -1 instead of a cut symbol.
  EXPECT_EQ(GetCurrencySymbol(nullptr, buffer, 3), 2);
  EXPECT_STREQ(buffer, "DM");
  EXPECT_EQ(GetCurrencySymbol(nullptr, buffer, 2), -1);
  EXPECT_EQ(MatchCurrencySymbol(nullptr, "DM12", 4), 2);
  // The last argument limits how much text may be read, so with one character a two-letter symbol
  // cannot match even though the "M" follows in memory. A match has to be complete and in the same
  // case.
  EXPECT_EQ(MatchCurrencySymbol(nullptr, "DM12", 1), 0);
  EXPECT_EQ(MatchCurrencySymbol(nullptr, "dm12", 4), 0);
  EXPECT_EQ(MatchCurrencySymbol(nullptr, "D", 1), 0);
}

TEST_F(IntlTest, CalendarNamesAndLookups) {
  ASSERT_EQ(LoadCalendarNames(), 1);
  EXPECT_STREQ(intl.monthNames[8], "September");
  EXPECT_STREQ(intl.dayNames[3], "Wednesday");
  // A name is found by its three-letter abbreviation or its full spelling, in either case.
  // Anything between, such as "Janu", or longer, such as "Septembers", gives -1.
  struct {
    const char* text;
    int month;
  } const months[] = {
      {"jan", 0}, {"JANUARY", 0}, {"Janu", -1}, {"ja", -1}, {"", -1}, {"Sep", 8},
      {"september", 8}, {"Septembers", -1}, {"may", 4}, {"xyz", -1},
  };
  for (const auto& c : months) EXPECT_EQ(FindMonthName(c.text), c.month) << c.text;
  EXPECT_EQ(FindDayName("wed"), 3);
  EXPECT_EQ(FindDayName("Saturday"), 6);
  EXPECT_EQ(FindDayName("Satur"), -1);
  // Unlike FindMonthName, this looks at the first three letters only and counts months from 1, so
  // "decade" is December, 12. Days still count from 0, as "SUNNY" shows.
  EXPECT_EQ(MonthFromAbbreviation("decade"), 12);
  EXPECT_EQ(MonthFromAbbreviation("de"), -1);
  EXPECT_EQ(DayFromAbbreviation("SUNNY"), 0);
  char buffer[16];
  // The result is the size needed with the terminator: 8 letters and a NUL make 9.
  EXPECT_EQ(GetMonthName(1, buffer, sizeof buffer), 9);
  EXPECT_STREQ(buffer, "February");
  // One byte too few gives an empty text, not a cut name, and still reports the 9 bytes needed.
  // Only an index out of range returns 0.
  EXPECT_EQ(GetMonthName(1, buffer, 8), 9);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(GetMonthName(12, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetDayName(-1, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetDayName(0, buffer, sizeof buffer), 7);
}

// String 7300 holds the month names and 7301 the day names, each as one text that is split at
// blanks. Leading and repeated blanks produce no empty names.
TEST_F(IntlTest, CalendarNamesSplitAtBlanksAndLongWordsContinue) {
  const std::string script = folder.Write("names.qrc",
                                          "string 7300 \"  Jan   Feb Abcdefghijklmnopqrstu\"\n"
                                          "string 7301 \"Su Mo\"\n");
  ASSERT_TRUE(LoadSuiteScript(script.c_str())) << GetSuiteScriptError();
  ASSERT_EQ(LoadCalendarNames(), 1);
  EXPECT_STREQ(intl.monthNames[0], "Jan");
  EXPECT_STREQ(intl.monthNames[1], "Feb");
  // A name holds at most 14 characters. The 21-letter word is therefore split into 14 and 7, and
  // the rest takes the slot of the next month.
  EXPECT_STREQ(intl.monthNames[2], "Abcdefghijklmn");
  EXPECT_STREQ(intl.monthNames[3], "opqrstu");
  EXPECT_STREQ(intl.monthNames[4], "May");  // kept
  EXPECT_STREQ(intl.dayNames[1], "Mo");
  EXPECT_STREQ(intl.dayNames[2], "Tuesday");
  EXPECT_EQ(CheckIntlState(), nullptr);
}

// The country's letters and General name come from the script as well. Without them country 49
// falls back to the default letters and "General", and a failed load leaves the earlier month
// names in place.
TEST_F(IntlTest, MissingNamesStringFails) {
  const std::string script = folder.Write("empty.qrc", "string 1 \"x\"\n");
  ASSERT_TRUE(LoadSuiteScript(script.c_str()));
  EXPECT_EQ(LoadCalendarNames(), 0);
  EXPECT_STREQ(intl.monthNames[0], "January");
  UseIntl("iCountry=49");
  EXPECT_STREQ(intl.dateLetters, "YMDHMS");
  EXPECT_STREQ(intl.generalName, "General");
}

// One format code in both forms. It suits only codes that survive the trip unchanged; a code that
// loses a needless escape on the way back has to be checked on its own.
struct TranslationCase {
  const char* canonical;
  const char* local;
};

// Canonical to local and back: every case must come back unchanged.
void ExpectRoundTrips(const TranslationCase* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    char local[256];
    char back[256];
    LocalizeFormatCode(cases[i].canonical, nullptr, local, sizeof local);
    EXPECT_STREQ(local, cases[i].local) << cases[i].canonical;
    // The way back starts from the text really produced, not from the expected one, so a wrong
    // local form can report two failures for one case.
    DelocalizeFormatCode(local, nullptr, back, sizeof back);
    EXPECT_STREQ(back, cases[i].canonical) << local;
  }
}

// US separators, letters and currency symbol are the canonical ones, so both forms are identical.
// The rows also cover what must pass through untouched: quoted text, escapes and bracketed parts.
TEST_F(IntlTest, UsCodesTranslateUnchanged) {
  UseUs();
  const TranslationCase cases[] = {
      {"#,##0.00", "#,##0.00"},
      {"$#,##0;($#,##0)", "$#,##0;($#,##0)"},
      {"h:mm AM/PM", "h:mm AM/PM"},
      {"mm", "mm"},
      {"d-mmm-yy", "d-mmm-yy"},
      {"0.00E+00", "0.00E+00"},
      {"\\d", "\\d"},
      {"0 \"kg\"", "0 \"kg\""},
      {"[>=100][/c:red]0;0", "[>=100][/c:red]0;0"},
      {"([<0][/b];[/i])0", "([<0][/b];[/i])0"},
      {"\\$0", "\\$0"},  // a literal dollar sign is not the currency symbol
      {"0 \\$;$0", "0 \\$;$0"},
  };
  ExpectRoundTrips(cases, std::size(cases));
}

// Each character is translated by its role. In "dd/mm/yyyy" the d becomes t, the y becomes j and
// "/" becomes ".", while m stays because German uses M for months too.
TEST_F(IntlTest, GermanCodesTranslate) {
  UseGerman();
  const TranslationCase cases[] = {
      {"#,##0.00", "#.##0,00"},
      {"$#,##0", "DM#.##0"},
      {"dd/mm/yyyy", "tt.mm.jjjj"},
      {"h:mm", "h:mm"},
      {"h:mm:ss", "h:mm:ss"},
      {"mm", "mm"},
      {"d.m", "t,m"},        // a canonical decimal point after a date letter
      {"0 \\d", "0 d"},     // "d" is no local letter here: its escape comes back from the local form
      {"0 \\T", "0 \\T"},    // a literal that is a local letter stays escaped
      {"am/pm", "am/pm"},
      {"0\"Tage\"", "0\"Tage\""},
      {"\\$0", "\\$0"},
      {"$ 0", "DM 0"},
  };
  ExpectRoundTrips(cases, std::size(cases));
}

// Literal letters that spell the currency symbol in the local code must not come back as "$".
TEST_F(IntlTest, LiteralsThatSpellTheCurrencySymbolStayLiterals) {
  UseIntl("sCurrency=kr");
  char local[64];
  char back[64];
  // The local k keeps its escape because an unescaped "kr" would be read as the symbol; the r
  // alone cannot start it and loses its own. On the way back neither letter is special in the
  // canonical form, so both escapes are gone and ExpectRoundTrips would not fit.
  LocalizeFormatCode("0 \\k\\r;$0", nullptr, local, sizeof local);
  EXPECT_STREQ(local, "0 \\kr;kr0");
  DelocalizeFormatCode(local, nullptr, back, sizeof back);
  EXPECT_STREQ(back, "0 kr;$0");
}

TEST_F(IntlTest, DelocalizeUsesTheContextForASharedSeparator) {
  UseGerman();  // thousands separator "." is also the date separator
  char back[64];
  // After a date letter the "." is read as the date separator and becomes "/". Between digit
  // placeholders, as in the next call, the same character becomes ",".
  DelocalizeFormatCode("tt.mm.jj", nullptr, back, sizeof back);
  EXPECT_STREQ(back, "dd/mm/yy");
  DelocalizeFormatCode("#.##0", nullptr, back, sizeof back);
  EXPECT_STREQ(back, "#,##0");
  DelocalizeFormatCode("0 d y", nullptr, back, sizeof back);  // not local letters: literals
  EXPECT_STREQ(back, "0 \\d \\y");
  DelocalizeFormatCode("0 \\d", nullptr, back, sizeof back);  // an escaped "d" stays escaped
  EXPECT_STREQ(back, "0 \\d");
  DelocalizeFormatCode("DM 0", nullptr, back, sizeof back);
  EXPECT_STREQ(back, "$ 0");
}

TEST_F(IntlTest, MinutesFollowOnlyAnHourOrSecond) {
  UseIntl("iCountry=358");  // letters V K P T M S: month K, minute M
  char local[64];
  // The first "mm" follows an hour and is minutes; the second follows only a blank and is the
  // month, hence "kk"; the third follows seconds and is minutes again. Going back, both k and m
  // turn into "m", and position alone tells them apart.
  LocalizeFormatCode("h:mm mm s:mm d", nullptr, local, sizeof local);
  EXPECT_STREQ(local, "t:mm kk s:mm p");
  char back[64];
  DelocalizeFormatCode(local, nullptr, back, sizeof back);
  EXPECT_STREQ(back, "h:mm mm s:mm d");
}

TEST_F(IntlTest, LocalCodeIsCutAndTerminated) {
  UseIntl("sCurrency=EUR");
  char local[6];
  // The full result would be "EUREUREUR". Five characters and the terminator fit, so the cut may
  // fall inside a symbol, and the result counts what was written.
  EXPECT_EQ(LocalizeFormatCode("$$$", nullptr, local, sizeof local), 5);
  EXPECT_STREQ(local, "EUREU");
  char tiny[1];
  EXPECT_EQ(DelocalizeFormatCode("0.00", nullptr, tiny, 1), 0);
  EXPECT_STREQ(tiny, "");
  char open[32];
  // An unclosed quote runs to the end of the code, and no closing quote is added.
  LocalizeFormatCode("0 \"unclosed", nullptr, open, sizeof open);
  EXPECT_STREQ(open, "0 \"unclosed");
}

TEST_F(IntlTest, LocalSpecialCharacters) {
  UseGerman();
  EXPECT_EQ(IsLocalSpecial(nullptr, '.'), 1);
  EXPECT_EQ(IsLocalSpecial(nullptr, ','), 1);
  EXPECT_EQ(IsLocalSpecial(nullptr, 't'), 1);
  EXPECT_EQ(IsLocalSpecial(nullptr, 'J'), 1);
  EXPECT_EQ(IsLocalSpecial(nullptr, 'd'), 0);
  // This test compares with the upper-case letter only, whereas IsLocalSpecial accepts either
  // case. A caller has to raise the character before asking.
  EXPECT_EQ(IsLocalLetter(nullptr, LETTER_DAY, 'T'), 1);
  EXPECT_EQ(IsLocalLetter(nullptr, LETTER_DAY, 't'), 0);
}

}  // namespace
