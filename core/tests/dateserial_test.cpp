/*
 * Pins the conversion between calendar dates and 16-bit day serials with fixed examples, then
 * walks serials 1 to 65535 against a calendar advanced one day at a time. The validity check is
 * tested separately because it accepts a narrower span of years than the conversion handles.
 */
#include "core/dateserial.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
  std::int16_t day, month, year;
  double serial;
};

TEST(DateSerial, WorkedValues) {
  // 1900 counts as a leap year here: 29 February 1900 takes serial 60, so 1 March is 61.
  const DateCase cases[] = {
      {1, 1, 1900, 1},      {28, 2, 1900, 59},    {29, 2, 1900, 60},     {1, 3, 1900, 61},
      {1, 1, 1901, 367},    {31, 12, 1999, 36525}, {1, 1, 2000, 36526}, {31, 12, 2070, 62458},
      {4, 6, 2079, 65535},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(MakeDateSerial(c.day, c.month, c.year), c.serial) << c.day << "." << c.month << "." << c.year;
    const CalendarDate date = SplitDateSerial(static_cast<std::uint16_t>(c.serial));
    EXPECT_EQ(date.day, c.day) << c.serial;
    EXPECT_EQ(date.month, c.month) << c.serial;
    EXPECT_EQ(date.year, c.year) << c.serial;
  }
}

// The expected date is the day after serial 65535 (4 June 2079), as if 0 stood for 65536.
TEST(DateSerial, SerialZeroWrapsToTheLastDay) {
  const CalendarDate zero = SplitDateSerial(0);
  EXPECT_EQ(zero.day, 5);
  EXPECT_EQ(zero.month, 6);
  EXPECT_EQ(zero.year, 2079);
}

// Every day from 1 January 1900 to 4 June 2079: splitting inverts making, and consecutive serials
// are consecutive calendar days.
TEST(DateSerial, SplitInvertsMakeForEveryDay) {
  CalendarDate expected{1, 1, 1900};
  for (int serial = 1; serial <= 65535; ++serial) {
    const CalendarDate date = SplitDateSerial(static_cast<std::uint16_t>(serial));
    ASSERT_EQ(date.day, expected.day) << serial;
    ASSERT_EQ(date.month, expected.month) << serial;
    ASSERT_EQ(date.year, expected.year) << serial;
    ASSERT_EQ(MakeDateSerial(date.day, date.month, date.year), serial);
    // This relies on DaysInMonth giving 29 for February 1900; with 28, the expected date would be
    // 1 March at serial 60 and the walk would stop there.
    if (++expected.day > DaysInMonth(expected.month, expected.year)) {
      expected.day = 1;
      if (++expected.month > 12) {
        expected.month = 1;
        ++expected.year;
      }
    }
  }
}

TEST(DateSerial, IsValidDate) {
  struct {
    std::int16_t day, month, year;
    int valid;
  } const cases[] = {
      {29, 2, 1900, 1}, {1, 1, 2071, 0}, {31, 12, 2070, 1}, {31, 12, 1899, 0}, {29, 2, 1901, 0},
      {31, 4, 2000, 0}, {30, 4, 2000, 1}, {0, 1, 2000, 0},  {1, 13, 2000, 0},  {1, 0, 2000, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidDate(c.day, c.month, c.year), c.valid) << c.day << "." << c.month << "." << c.year;
}

}  // namespace
