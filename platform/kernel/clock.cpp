// The clock: real (monotonic ticks, local time) or virtual (set and advanced by tests).
#include <time.h>

#include <cstdint>

#include "platform/kernel/clock.h"

namespace {

// Tells the time from one of two sources, chosen at each read by the isVirtual flag in clockState.
// SetVirtualClock turns a date into milliseconds through DaysFromCivil, and GetSystemDateTime
// turns them back through CivilFromMs. AdvanceVirtualClock moves the date and the tick count by
// the same amount, so the two cannot drift apart. With the flag off, both are read from the
// system.
struct ClockState {
  bool isVirtual = false;           // set by SetVirtualClock, cleared by UseRealClock
  std::int64_t virtualMs = 0;       // virtual local time: milliseconds since 1 January 1970
  std::uint64_t virtualTicks = 0;   // virtual tick count (wraps when read)
};

ClockState clockState;

// Days since 1 January 1970 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // January and February count as months of the year before, so that the leap day falls at the end
  // of the shifted year.
  year -= month <= 2;
  std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  auto yearOfEra = static_cast<unsigned>(year - era * 400);
  // Months count from March as 0, and (153 * m + 2) / 5 is the days before month m: April, m = 1,
  // gives 31.
  unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days. 1 January 1970 becomes era 4 and dayOfEra 135080, so
  // 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

SystemDateTime CivilFromMs(std::int64_t ms) {
  // Both divisions round down, also before 1970: -1 ms gives second -1, day -1 and secondOfDay
  // 86399, which is 23:59:59.
  std::int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t secondOfDay = seconds - days * 86400;
  std::int64_t z = days + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  auto dayOfEra = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365; the last day of an era, 146096, gives 145999 /
  // 365 = 399 and not 400.
  unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  unsigned mp = (5 * dayOfYear + 2) / 153;
  unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  unsigned month = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
  SystemDateTime result{};
  result.year = static_cast<WORD>(year);
  result.month = static_cast<WORD>(month);
  result.day = static_cast<WORD>(day);
  // The remainder can be -6 to 6, and adding 11 keeps it positive: day 0 gives 4, day -1 gives 3.
  result.dayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1 January 1970 was a Thursday
  result.hour = static_cast<WORD>(secondOfDay / 3600);
  result.minute = static_cast<WORD>(secondOfDay % 3600 / 60);
  result.second = static_cast<WORD>(secondOfDay % 60);
  return result;
}

}  // namespace

DWORD GetTickCount() {
  if (clockState.isVirtual) return static_cast<DWORD>(clockState.virtualTicks);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec / 1000000);
  return static_cast<DWORD>(ms);
}

DWORD GetCurrentTime() { return GetTickCount(); }

SystemDateTime GetSystemDateTime() {
  if (clockState.isVirtual) return CivilFromMs(clockState.virtualMs);
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  SystemDateTime result{};
  result.year = static_cast<WORD>(local.tm_year + 1900);
  result.month = static_cast<WORD>(local.tm_mon + 1);
  result.day = static_cast<WORD>(local.tm_mday);
  result.dayOfWeek = static_cast<WORD>(local.tm_wday);
  result.hour = static_cast<WORD>(local.tm_hour);
  result.minute = static_cast<WORD>(local.tm_min);
  // A leap second can arrive as 60, which is outside the range SystemDateTime promises.
  result.second = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
  return result;
}

void SetVirtualClock(const SystemDateTime& dateTime, DWORD tickCount) {
  std::int64_t days = DaysFromCivil(dateTime.year, dateTime.month, dateTime.day);
  clockState.virtualMs = ((days * 24 + dateTime.hour) * 60 + dateTime.minute) * 60000 + dateTime.second * 1000;
  clockState.virtualTicks = tickCount;
  clockState.isVirtual = true;
}

void AdvanceVirtualClock(DWORD milliseconds) {
  if (!clockState.isVirtual) return;
  clockState.virtualMs += milliseconds;
  clockState.virtualTicks += milliseconds;
}

BOOL IsVirtualClock() { return clockState.isVirtual ? TRUE : FALSE; }

// The virtual values stay behind but are not read, and SetVirtualClock overwrites both before it
// sets the flag again.
void UseRealClock() { clockState.isVirtual = false; }
