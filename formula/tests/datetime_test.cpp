// Tests of the date and time functions: the date parts with the 1900 conventions (1 January 1900 is
// serial 2 and a Monday, serial 60 the fictitious 29 February), DATE's serials before March 1900,
// times counted as their nearest whole second, today and now from the clock of the pass, the days
// between dates and texts read as dates and times.
#include "formula/datetime.h"

#include <gtest/gtest.h>

#include "core/dateserial.h"
#include "numfmt/formattable.h"
#include "numfmt/intl.h"
#include "numfmt/tests/font_callbacks_fixture.h"
#include "numfmt/textattr.h"
#include "platform/kernel/clock.h"
#include "platform/tests/test_folder.h"
#include "platform/windows.h"
#include "formula/tests/funclib_fixture.h"

namespace {

class DateTimeTest : public FunctionLibraryTest {
 protected:
  void SetUp() override {
    FunctionLibraryTest::SetUp();
    SetSettingsFolder(folder.path.c_str());
    folder.Write("WIN.INI", "[intl]\niCountry=1\niDate=0\nsDecimal=.\nsThousand=,\nsDate=/\nsTime=:\nsCurrency=$\n");
    ReadIntlSettings(&intl.settings);
    ASSERT_NO_FATAL_FAILURE(font_callbacks_fixture::SelectCallbackClient());
  }
  void TearDown() override {
    FunctionLibraryTest::TearDown();
    SetSettingsFolder(nullptr);
  }
  TestFolder folder;
};

TEST_F(DateTimeTest, FormulasGiveTheirValuesAndErrors) {
  const FormulaCase cases[] = {
      // date parts: 2..65000, serials below 60 shifted by a day, 60 the fictitious 29 February
      {"DAY(1)", FE_VALUE, 0}, {"DAY(2)", 0, 1}, {"MONTH(2)", 0, 1}, {"YEAR(2)", 0, 1900},
      {"DAY(59)", 0, 27}, {"DAY(60)", 0, 29}, {"MONTH(60)", 0, 2}, {"DAY(61)", 0, 1}, {"MONTH(61)", 0, 3},
      {"DAY(65000)", 0, 16}, {"MONTH(65000)", 0, 12}, {"YEAR(65000)", 0, 2077}, {"DAY(65000.5)", FE_VALUE, 0},
      {"DAY(36585.75)", 0, 29}, {"MONTH(36585)", 0, 2}, {"YEAR(36585)", 0, 2000}, {"DAY(\"x\")", FE_VALUE, 0},
      {"YEAR(F1)", FE_VALUE, 0},
      // WEEKDAY: 1 January 1900 was a Monday, 1 March 1900 a Thursday
      {"WEEKDAY(2)", 0, 2}, {"WEEKDAY(8)", 0, 1}, {"WEEKDAY(59)", 0, 3}, {"WEEKDAY(61)", 0, 5},
      {"WEEKDAY(36526)", 0, 7}, {"WEEKDAY(1)", FE_VALUE, 0},
      // DATE before March 1900: the serial the number formats show as that date
      {"DATE(1,1,1900)", 0, 2}, {"DAY(DATE(1,1,1900))", 0, 1}, {"DATE(28,2,1900)", 0, 60}, {"DATE(1,3,1900)", 0, 61},
      {"WEEKDAY(DATE(1,1,1900))", 0, 2}, {"DATE(29,2,2000)", 0, 36585}, {"DATE(31,4,2000)", FE_VALUE, 0},
      // time parts: the nearest whole second, the day part ignored, signs kept
      {"HOUR(0.75)", 0, 18}, {"MINUTE(0.75)", 0, 0}, {"SECOND(0.5)", 0, 0}, {"SECOND(0.5+0.5/86400)", 0, 1},
      {"HOUR(1.25)", 0, 6}, {"HOUR((86399.2)/86400)", 0, 23}, {"SECOND((86399.2)/86400)", 0, 59},
      {"HOUR((86399.7)/86400)", 0, 0}, {"SECOND(0.5+0.4/86400)", 0, 0}, {"SECOND(0.5+0.9999/86400)", 0, 1},
      {"MINUTE(TIME(10,59,59.6))", 0, 0}, {"HOUR(TIME(10,59,59.6))", 0, 11}, {"MINUTE(TIME(10,30,0))", 0, 30},
      {"HOUR(-0.25)", 0, -6}, {"SECOND(\"x\")", FE_VALUE, 0}, {"HOUR(40000+1/3)", 0, 8},
      // days between serials and date texts
      {"DAYSBETWEEN(100.9,90.2)", 0, -10}, {"DAYSBETWEEN(90.2,100.9)", 0, 10},
      {"DAYSBETWEEN(\"1/1/2000\",\"3/1/2000\")", 0, 60}, {"DAYSBETWEEN(\"12\",5)", FE_VALUE, 0},
      {"DAYSBETWEEN(\"abc\",5)", FE_VALUE, 0},
      // texts read as dates and times
      {"DATEVALUE(\"2/29/2000\")", 0, 36585}, {"DATEVALUE(\"10:30\")", FE_VALUE, 0}, {"DATEVALUE(5)", FE_VALUE, 0},
      {"DATEVALUE(\"hello\")", FE_VALUE, 0}, {"DATEVALUE(\"Monday\")", FE_VALUE, 0},
      {"TIMEVALUE(\"10:30\")", 0, 10.5 / 24, "", 1e-15}, {"TIMEVALUE(\"2/29/2000\")", FE_VALUE, 0},
  };
  for (const FormulaCase& c : cases) ExpectOutcome(c, Eval(c.formula));
}

TEST_F(DateTimeTest, TodayAndNowComeFromTheClockOfThePass) {
  SetVirtualClock(SystemDateTime{2024, 2, 29, 0, 18, 30, 15});
  ReadClockSerials(&evaluator.todaySerial, &evaluator.nowSerial);
  const double today = MakeDateSerial(29, 2, 2024);
  EXPECT_EQ(Eval("TODAY()").number, today);
  EXPECT_EQ(Eval("NOW()").number, today + (18 * 3600 + 30 * 60 + 15) / 86400.0);
  EXPECT_EQ(Eval("SECOND(NOW())").number, 15);
  EXPECT_EQ(Eval("WEEKDAY(TODAY())").number, 5);  // a Thursday
  // The clock moves on, the pass's values do not until they are read again.
  AdvanceVirtualClock(3600 * 1000);
  EXPECT_EQ(Eval("HOUR(NOW())").number, 18);
  ReadClockSerials(&evaluator.todaySerial, &evaluator.nowSerial);
  EXPECT_EQ(Eval("HOUR(NOW())").number, 19);
  UseRealClock();
}

// Entered into a fresh table, before any pass has read the clock, TODAY() and NOW() read it.
TEST_F(DateTimeTest, TodayAndNowReadTheClockBeforeAnyPass) {
  SetVirtualClock(SystemDateTime{2024, 2, 29, 0, 18, 30, 15});
  const double today = MakeDateSerial(29, 2, 2024);
  EXPECT_EQ(Eval("TODAY()").number, today);
  EXPECT_EQ(Eval("NOW()").number, today + (18 * 3600 + 30 * 60 + 15) / 86400.0);
  AdvanceVirtualClock(3600 * 1000);
  EXPECT_EQ(Eval("HOUR(NOW())").number, 19);
  UseRealClock();
}

TEST(DateParts, EverySerialAgreesWithTheNumberFormatsFromMarch1900) {
  // From serial 61 on DATE and the date parts invert each other; WEEKDAY steps through the week.
  for (int s = 61; s <= 65000; ++s) {
    double day = 0, month = 0, year = 0, weekday = 0;
    ASSERT_EQ(DatePartOfSerial(s, OP_DAY, &day), FE_NONE);
    ASSERT_EQ(DatePartOfSerial(s, OP_MONTH, &month), FE_NONE);
    ASSERT_EQ(DatePartOfSerial(s, OP_YEAR, &year), FE_NONE);
    ASSERT_EQ(DatePartOfSerial(s, OP_WEEKDAY, &weekday), FE_NONE);
    ASSERT_EQ(DateFunctionSerial(static_cast<std::int16_t>(day), static_cast<std::int16_t>(month),
                                 static_cast<std::int16_t>(year)),
              s);
    ASSERT_EQ(weekday, (s - 1) % 7 + 1) << s;  // serial 61 is a Thursday (5)
  }
  // Before March 1900 DATE gives the serials the date parts read back, 29 February being 60.
  for (int s = 2; s <= 59; ++s) {
    double day = 0, month = 0;
    ASSERT_EQ(DatePartOfSerial(s, OP_DAY, &day), FE_NONE);
    ASSERT_EQ(DatePartOfSerial(s, OP_MONTH, &month), FE_NONE);
    EXPECT_EQ(DateFunctionSerial(static_cast<std::int16_t>(day), static_cast<std::int16_t>(month), 1900), s);
  }
  double part = 0;
  EXPECT_EQ(DatePartOfSerial(std::nan(""), OP_DAY, &part), FE_VALUE);
  EXPECT_EQ(TimePartOfSerial(std::nan(""), OP_HOUR, &part), FE_VALUE);
  EXPECT_EQ(TimePartOfSerial(1e300, OP_SECOND, &part), FE_NONE);
  EXPECT_EQ(part, 0);
}

}  // namespace
