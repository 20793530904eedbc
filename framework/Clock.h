// The program's clock: the calendar time and pauses go through replaceable
// functions, so that schedules of minutes and days and the waits that poll
// can be tested in moments.
#pragma once

#include <cstdint>

typedef int64_t (*ClockNowFunction)();
typedef void (*ClockSleepFunction)(unsigned milliseconds);

// Seconds since 1970-01-01 00:00 UTC, 64 bits wide.
int64_t ClockNow();
// Pauses the calling thread.
void ClockSleep(unsigned milliseconds);

// Each replaces the function and returns the previous one; null restores
// the system's.
ClockNowFunction SetClockNow(ClockNowFunction now);
ClockSleepFunction SetClockSleep(ClockSleepFunction sleep);
