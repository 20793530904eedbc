#include "common/IsoTime.h"

#include <cstdio>

namespace {

// Days since 1970-01-01 of a civil date, by whole 400-year eras, which
// repeat exactly; no C library call, so no 2038 limit and no time zone.
int64_t DaysFromCivil(int64_t year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool MakeTime(struct tm* local, int64_t* seconds)
{
#if defined(_WIN32)
    // The 32-bit C runtime's mktime stops at 2038.
    const __time64_t converted = _mktime64(local);
#else
    const std::time_t converted = std::mktime(local);
#endif
    if (converted == -1)
        return false;
    *seconds = static_cast<int64_t>(converted);
    return true;
}

bool SameWallClock(const struct tm& a, const struct tm& b)
{
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The instant of a local time, and its fields as the C library settles them.
// A daylight-saving flag is honoured only when mktime keeps the wall clock:
// then it chose between the two readings of an hour the clocks pass twice.
// A flag that does not fit the date (a clock that never set it: 0 in
// summer) would move the time by an hour; the C library decides then.
bool Resolve(const struct tm& local, struct tm* resolved, int64_t* seconds)
{
    if (local.tm_isdst >= 0) {
        *resolved = local;
        if (MakeTime(resolved, seconds) && SameWallClock(*resolved, local))
            return true;
    }
    *resolved = local;
    resolved->tm_isdst = -1;
    return MakeTime(resolved, seconds);
}

bool ReadNumber(const char*& at, int maxDigits, int* value)
{
    int digits = 0;
    int result = 0;
    while (digits < maxDigits && *at >= '0' && *at <= '9') {
        result = result * 10 + (*at - '0');
        ++at;
        ++digits;
    }
    *value = result;
    return digits > 0;
}

std::string FormatFields(const struct tm& local, const char* offset)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset);
    return text;
}

}  // namespace

int64_t CivilToSeconds(int year, int month, int day, int hour, int minute, int second)
{
    return DaysFromCivil(year, month, day) * 86400 + static_cast<int64_t>(hour) * 3600 + minute * 60 + second;
}

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool FieldsToSeconds(int year, int month, int day, int hour, int minute, int second, const char* offset,
                     int64_t* seconds)
{
    if (*offset != '\0') {
        int east = 0;
        if (!ReadUtcOffset(offset, &east))
            return false;
        *seconds = CivilToSeconds(year, month, day, hour, minute, second) - east * 60;
        return true;
    }
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return LocalTimeToSeconds(local, seconds);
}

bool LocalTimeToSeconds(const struct tm& local, int64_t* seconds)
{
    struct tm resolved;
    return Resolve(local, &resolved, seconds);
}

bool SecondsToLocalTime(int64_t seconds, struct tm* local)
{
#if defined(_WIN32)
    const __time64_t converted = seconds;
    return _localtime64_s(local, &converted) == 0;
#else
    const std::time_t converted = static_cast<std::time_t>(seconds);
    return localtime_r(&converted, local) != nullptr;
#endif
}

bool ReadUtcOffset(const char* text, int* minutes)
{
    if (text == nullptr)
        return false;
    if ((text[0] == 'Z' || text[0] == 'z') && text[1] == '\0') {
        *minutes = 0;
        return true;
    }
    if (text[0] != '+' && text[0] != '-')
        return false;
    const char* at = text + 1;
    int hours = 0, mins = 0;
    if (!ReadNumber(at, 2, &hours) || *at++ != ':' || !ReadNumber(at, 2, &mins) || *at != '\0')
        return false;
    // No zone lies further from UTC: anything beyond is a damaged text.
    if (mins > 59 || hours * 60 + mins > 14 * 60)
        return false;
    *minutes = (text[0] == '-' ? -1 : 1) * (hours * 60 + mins);
    return true;
}

std::string FormatLocalTimeWithOffset(const struct tm& local)
{
    struct tm resolved;
    int64_t seconds = 0;
    if (!Resolve(local, &resolved, &seconds))
        return FormatFields(local, "");
    const int64_t east = CivilToSeconds(resolved.tm_year + 1900, resolved.tm_mon + 1, resolved.tm_mday,
                                        resolved.tm_hour, resolved.tm_min, resolved.tm_sec) -
                         seconds;
    // Old local mean times had offsets in seconds, which the text cannot hold.
    if (east % 60 != 0 || east > 14 * 3600 || east < -14 * 3600)
        return FormatFields(resolved, "");
    const int64_t size = east < 0 ? -east / 60 : east / 60;
    char offset[16];
    std::snprintf(offset, sizeof offset, "%c%02d:%02d", east < 0 ? '-' : '+', static_cast<int>(size / 60),
                  static_cast<int>(size % 60));
    return FormatFields(resolved, offset);
}
