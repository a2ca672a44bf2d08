// The clock: the virtual clock moves date, time and ticks together; the real clock runs.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/kernel/kernel.h"

namespace {

// Sets the virtual clock to a chosen date and tick count, advances it by milliseconds and checks
// that date, weekday, time and ticks moved together. The clock mode is shared state that lasts
// beyond a test, so TearDown goes back to the real clock even after a failure. The last test makes
// that switch itself and compares the result with the C library's local time.
class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { UseRealClock(); }
};

bool Same(const SystemDateTime& a, const SystemDateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.dayOfWeek == b.dayOfWeek &&
         a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}

TEST_F(ClockTest, VirtualClockAdvancesDateTimeAndTicks) {
  // Fields run year, month, day, weekday, hour, minute, second, with Sunday as 0. The weekday in a
  // start value is filler, such as 9 in the first row, so the expected one has to come from the
  // date. That row adds 45 s to 23:59:30 and lands on 00:00:15 of the next day.
  struct Case {
    SystemDateTime start;
    DWORD advance;
    SystemDateTime expected;
  } cases[] = {
      {{2024, 2, 28, 9, 23, 59, 30}, 45000, {2024, 2, 29, 4, 0, 0, 15}},  // leap day, a Thursday
      {{2023, 2, 28, 0, 23, 59, 59}, 1000, {2023, 3, 1, 3, 0, 0, 0}},
      {{1999, 12, 31, 0, 23, 59, 59}, 1000, {2000, 1, 1, 6, 0, 0, 0}},
      {{1900, 1, 1, 0, 0, 0, 0}, 0, {1900, 1, 1, 1, 0, 0, 0}},  // a Monday
      {{2079, 6, 4, 0, 12, 0, 0}, 86400000, {2079, 6, 5, 1, 12, 0, 0}},
  };
  for (const Case& c : cases) {
    SetVirtualClock(c.start, 1000);
    EXPECT_EQ(IsVirtualClock(), TRUE);
    AdvanceVirtualClock(c.advance);
    SystemDateTime now = GetSystemDateTime();
    EXPECT_TRUE(Same(now, c.expected)) << now.year << "-" << now.month << "-" << now.day << " dow " << now.dayOfWeek
                                       << " " << now.hour << ":" << now.minute << ":" << now.second;
    EXPECT_EQ(GetTickCount(), 1000 + c.advance);
  }
}

TEST_F(ClockTest, VirtualTicksWrapAt32Bits) {
  SetVirtualClock({2000, 1, 1, 0, 0, 0, 0}, 0xFFFFFF00u);
  // 0xFFFFFF00 + 0x200 is 0x100000100, of which 32 bits keep 0x100.
  AdvanceVirtualClock(0x200);
  EXPECT_EQ(GetTickCount(), 0x100u);
  EXPECT_EQ(GetCurrentTime(), 0x100u);
}

TEST_F(ClockTest, RealClockRunsAndAdvancingItDoesNothing) {
  SetVirtualClock({2000, 1, 1, 0, 0, 0, 0}, 5);
  UseRealClock();
  EXPECT_EQ(IsVirtualClock(), FALSE);
  DWORD before = GetTickCount();
  AdvanceVirtualClock(100000);
  DWORD after = GetTickCount();
  // Had the advance counted, the difference would be at least 100000; the limit of 50000 leaves
  // room for a slow run.
  EXPECT_LT(after - before, 50000u);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  SystemDateTime date = GetSystemDateTime();
  EXPECT_EQ(date.year, local.tm_year + 1900);
  EXPECT_EQ(date.dayOfWeek, local.tm_wday);
}

}  // namespace
