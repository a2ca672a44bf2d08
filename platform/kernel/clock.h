// The clock: milliseconds since start-up and the date and time of day.
//
// The clock is real by default. Tests switch to a virtual clock, set to a given date and time, that
// moves only when advanced by hand; the tick count then moves with it, so timers fire on demand.
#pragma once

#include "platform/types.h"

QMX_PLATFORM_API_BEGIN
struct SystemDateTime {
  WORD year;       // 1601 to 9999
  WORD month;      // 1 to 12
  WORD day;        // 1 to 31
  WORD dayOfWeek;  // 0 Sunday to 6 Saturday
  WORD hour;       // 0 to 23
  WORD minute;     // 0 to 59
  WORD second;     // 0 to 59
};

// Returns the milliseconds since the system started, wrapping at 2^32.
DWORD GetTickCount();

// The same as GetTickCount (the older name).
DWORD GetCurrentTime();

// Returns the local date and time of day (virtual when the virtual clock is on).
SystemDateTime GetSystemDateTime();

// Tests: switches to the virtual clock, standing at `dateTime` (its dayOfWeek is ignored and
// computed) with the tick count `tickCount`.
void SetVirtualClock(const SystemDateTime& dateTime, DWORD tickCount = 0);

// Tests: moves the virtual clock on by `milliseconds` (date, time and tick count). Does nothing on
// the real clock.
void AdvanceVirtualClock(DWORD milliseconds);

// Returns 1 while the virtual clock is on.
BOOL IsVirtualClock();

// Goes back to the real clock.
void UseRealClock();

QMX_PLATFORM_API_END
