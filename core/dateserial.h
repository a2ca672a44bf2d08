// Serial day numbers of the formula engine.
//
// Day 1 is 1 January 1900 and every year divisible by 4 is a leap year (1900 included, so day 60 is
// 29 February 1900 and day 61 is 1 March 1900). Splitting takes the serial as an unsigned 16-bit day
// number: 1 to 65535, day 65535 being 4 June 2079; serial 0 wraps to 65535 first. The number formats
// count days differently below day 61; from day 61 on both give the same date.
#pragma once

#include <cstdint>

struct CalendarDate {
  std::int16_t day;
  std::int16_t month;
  std::int16_t year;
};

// The serial of a day, month and year, in double arithmetic. The arguments are not checked.
double MakeDateSerial(std::int16_t day, std::int16_t month, std::int16_t year);

// The date of a serial; inverts MakeDateSerial for every date from 1 January 1900 to 4 June 2079.
void SplitDateSerial(std::uint16_t serial, std::int16_t* day, std::int16_t* month, std::int16_t* year);
CalendarDate SplitDateSerial(std::uint16_t serial);

// 1 when 1900 <= year <= 2070, 1 <= month <= 12 and 1 <= day <= the days of that month, else 0.
int IsValidDate(std::int16_t day, std::int16_t month, std::int16_t year);

// Days of a month under the leap-year rule above (February has 29 days when year mod 4 = 0).
int DaysInMonth(std::int16_t month, std::int16_t year);
