// Dates and times as texts "2026-11-01T01:50:00-04:00": the "Last
// Synchronization" stamp and QuickBooks' times. A time with its UTC offset
// names one instant; without it, it is a local time, which in the hour the
// clocks go back names two.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Seconds since 1970-01-01 00:00 UTC of a date and time in UTC (proleptic
// Gregorian calendar; fields are not range-checked).
int64_t CivilToSeconds(int year, int month, int day, int hour, int minute, int second);

// The days of a month (1 to 12) of a year of the Gregorian calendar.
int DaysInMonth(int year, int month);

// Seconds since 1970-01-01 00:00 UTC of a date and time (fields checked by
// the caller) read with offset: a UTC offset as ReadUtcOffset takes it, or
// "" for a local time. False for any other offset, or a local time the C
// library cannot convert.
bool FieldsToSeconds(int year, int month, int day, int hour, int minute, int second, const char* offset,
                     int64_t* seconds);

// Seconds since 1970-01-01 00:00 UTC of a local time. A tm_isdst of 0 or 1
// that fits the date (as localtime leaves it) picks the reading of a time
// the clocks pass twice; -1, or a flag that does not fit, leaves the choice
// to the C library. False when the C library cannot convert the time.
bool LocalTimeToSeconds(const struct tm& local, int64_t* seconds);

// The local time of seconds since 1970-01-01 00:00 UTC; false when the C
// library cannot convert them.
bool SecondsToLocalTime(int64_t seconds, struct tm* local);

// A UTC offset as the whole text: "Z", or a sign, hours and minutes as
// qbXML's DATETIMETYPE writes them ("-05:00", "+5:30"); minutes east of
// UTC. False for anything else and for offsets beyond 14 hours.
bool ReadUtcOffset(const char* text, int* minutes);

// "%04d-%02d-%02dT%02d:%02d:%02d" of a local time followed by the UTC
// offset it had ("-04:00"; "+00:00" in UTC: qbXML's DATETIMETYPE has no
// "Z"). Without the offset when the C library cannot convert the time.
std::string FormatLocalTimeWithOffset(const struct tm& local);
