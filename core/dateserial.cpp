// Serial day numbers of the formula engine; see dateserial.h for the calendar rule.
#include "core/dateserial.h"

namespace {

// Days between the serial epoch and the count of MakeDateSerial's formula.
constexpr double SERIAL_OFFSET = 693974.0;

// The 31-day months among the q months that follow 1 March (March, May, July, August, October,
// December are long): for q < 6 it is q/2 rounded up, from August on one more.
int LongMonthsSinceMarch(int q) { return q < 6 ? q / 2 + (q % 2) : q / 2 + 1; }

// Leap days before year offset y (years counted from 1900, 1900 itself a leap year).
int LeapDaysBefore(int y) { return y / 4 + (y % 4 != 0 ? 1 : 0); }

}  // namespace

double MakeDateSerial(std::int16_t day, std::int16_t month, std::int16_t year) {
  const double y = year;
  double v = 365.0 * y + day + 31.0 * (month - 1);
  if (month < 3) {
    v += static_cast<double>((year - 1) / 4);
  } else {
    v -= static_cast<double>(static_cast<int>(0.4 * month + 2.3));
    v += static_cast<double>(year / 4);
  }
  return v - SERIAL_OFFSET;
}

CalendarDate SplitDateSerial(std::uint16_t serial) {
  const int s = static_cast<std::uint16_t>(serial - 1);  // serial 0 wraps to 65535 first
  int y = s / 365;
  int r = s % 365;
  int a = LeapDaysBefore(y);
  if (r >= a) {
    r -= a;
  } else {
    --y;
    a = LeapDaysBefore(y);
    r = s - 365 * y - a;
  }
  const int leap = (y % 4 == 0) ? 1 : 0;
  CalendarDate date{};
  date.year = static_cast<std::int16_t>(1900 + y);
  if (r - 58 - leap <= 0) {
    date.month = static_cast<std::int16_t>(r / 31 + 1);
    date.day = static_cast<std::int16_t>(r % 31 + 1);
    return date;
  }
  r -= 59 + leap;  // days since 1 March
  const int q = r / 30;
  const int k = LongMonthsSinceMarch(q);
  if (r % 30 >= k) {
    date.month = static_cast<std::int16_t>(q + 3);
    date.day = static_cast<std::int16_t>(r % 30 - k + 1);
  } else {
    const int previous = q - 1;
    date.month = static_cast<std::int16_t>(q + 2);
    date.day = static_cast<std::int16_t>(r - 30 * previous - LongMonthsSinceMarch(previous) + 1);
  }
  return date;
}

void SplitDateSerial(std::uint16_t serial, std::int16_t* day, std::int16_t* month, std::int16_t* year) {
  const CalendarDate date = SplitDateSerial(serial);
  *day = date.day;
  *month = date.month;
  *year = date.year;
}

int DaysInMonth(std::int16_t month, std::int16_t year) {
  switch (month) {
    case 2:
      return year % 4 == 0 ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

int IsValidDate(std::int16_t day, std::int16_t month, std::int16_t year) {
  if (year < 1900 || year > 2070 || month < 1 || month > 12) return 0;
  return day >= 1 && day <= DaysInMonth(month, year) ? 1 : 0;
}
