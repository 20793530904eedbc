// The process's local time zone set to New York's for one scope: the night
// the clocks go back is where local times and instants part. The C library
// of each build reads TZ: glibc names the zone, the Windows C runtime (and
// Wine's) takes only the POSIX form, with the United States' rules.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

class ScopedNewYorkTime {
public:
    ScopedNewYorkTime()
    {
        const char* previous = std::getenv("TZ");
        m_had = previous != nullptr;
        if (m_had)
            m_previous = previous;
#if defined(_WIN32)
        _putenv("TZ=EST5EDT");
        _tzset();
#else
        setenv("TZ", "America/New_York", 1);
        tzset();
#endif
    }
    ~ScopedNewYorkTime()
    {
#if defined(_WIN32)
        // "TZ=" removes the variable: the system's zone again.
        _putenv(("TZ=" + (m_had ? m_previous : std::string())).c_str());
        _tzset();
#else
        if (m_had)
            setenv("TZ", m_previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
#endif
    }
    // Whether the C library keeps New York's daylight saving: Wine's takes
    // the rules of a TZ set in a running process only when no time function
    // read the system's zone before (its tests run the cases again in a
    // process started with TZ set); a system without time zone data has none.
    bool Applies() const
    {
        struct tm july = {};
        july.tm_year = 126;
        july.tm_mon = 6;
        july.tm_mday = 1;
        july.tm_hour = 12;
        july.tm_isdst = -1;
#if defined(_WIN32)
        return _mktime64(&july) == 1782921600;  // 2026-07-01T16:00:00Z
#else
        return std::mktime(&july) == 1782921600;
#endif
    }
    ScopedNewYorkTime(const ScopedNewYorkTime&) = delete;
    ScopedNewYorkTime& operator=(const ScopedNewYorkTime&) = delete;

private:
    bool m_had = false;
    std::string m_previous;
};
