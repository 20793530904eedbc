/*
 * Decides when a store's automatic synchronization is due and keeps the worker's bookkeeping.
 * ParseSyncStamp turns a stored stamp into UTC seconds, which DecideAutoSync compares with now
 * plus the interval from AutoSyncIntervalSeconds; SyncStampForDisplay reuses the parser to show
 * offset stamps as local time. AppendStoreLog writes time-stamped lines, LogAutoSyncProblemOnce
 * filters out repeats per store and text, and NoteStoreBusy and NoteStoreFree share a
 * mutex-guarded set of busy store keys.
 */
#include "desktop/AutoSyncSchedule.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>

#include "common/AppendFile.h"
#include "common/IsoTime.h"
#include "common/PlatformHooks.h"
#include "common/StoreProfile.h"

namespace {

// Reads exactly count decimal digits with no sign or spaces; the caller has already checked the
// length, so every index is in range. At most four digits are read, so the result cannot overflow.
bool ReadDigits(const std::string& text, size_t at, size_t count, int* value)
{
    int result = 0;
    for (size_t i = at; i < at + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

}  // namespace

bool ParseSyncStamp(const std::string& text, int64_t* seconds)
{
    // 2021-02-06T09:05:00-05:00, or an older copy's 2021-02-06T09:05:00
    const bool offset = text.size() == 25 && (text[19] == '+' || text[19] == '-') && text[22] == ':';
    // A length other than 19 or a valid 25 returns false before any separator index is read.
    if ((text.size() != 19 && !offset) || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return false;
    int year, month, day, hour, minute, second;
    if (!ReadDigits(text, 0, 4, &year) || !ReadDigits(text, 5, 2, &month) || !ReadDigits(text, 8, 2, &day) ||
        !ReadDigits(text, 11, 2, &hour) || !ReadDigits(text, 14, 2, &minute) || !ReadDigits(text, 17, 2, &second))
        return false;
    // DaysInMonth rejects dates such as the 31st of April; digits cannot be negative, so only the
    // upper bounds of hour, minute and second need testing.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    // The stamp is the instant the run started: read as local time, one
    // taken in the hour before the clocks go back would be an hour off.
    return FieldsToSeconds(year, month, day, hour, minute, second, offset ? text.c_str() + 19 : "", seconds);
}

std::string SyncStampForDisplay(const std::string& stamp)
{
    int64_t seconds = 0;
    struct tm local;
    // A stamp taken in another time zone shows as this PC's clock showed it.
    if (stamp.size() <= 19 || !ParseSyncStamp(stamp, &seconds) || !SecondsToLocalTime(seconds, &local))
        return stamp;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

bool AutoSyncIntervalSeconds(int type, int interval, int64_t* seconds)
{
    // Seconds per unit for type 0 days, 1 hours, 2 minutes; type 1 with interval 6 gives 6 × 3600
    // = 21600.
    static const int64_t kUnits[3] = {86400, 3600, 60};
    if (type < 0 || type > 2)
        return false;
    *seconds = static_cast<int64_t>(interval) * kUnits[type];
    return true;
}

AutoSyncDecision DecideAutoSync(int type, int interval, const std::string& lastSynchronization, int64_t now)
{
    // The decision starts as due with no problem, so every early return below leaves the store
    // due.
    AutoSyncDecision decision = {true, std::string()};
    int64_t seconds = 0;
    if (!AutoSyncIntervalSeconds(type, interval, &seconds)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Automatic Synchronization: AutoSync Type %d is not a known interval unit; the store is "
                      "synchronized at every check",
                      type);
        decision.problem = text;
        return decision;
    }
    if (lastSynchronization.empty())
        return decision;
    int64_t last = 0;
    if (!ParseSyncStamp(lastSynchronization, &last)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Automatic Synchronization: Last Synchronization \"%.40s\" is not a valid time; the store is "
                      "synchronized now",
                      lastSynchronization.c_str());
        decision.problem = text;
        return decision;
    }
    // A stamp after now was written before the clock was put back: waiting
    // for it would stop the store's automatic runs until then.
    decision.due = last > now || now >= last + seconds;
    return decision;
}

void AppendStoreLog(const std::string& path, const std::string& text)
{
    CAppendFile file(path.c_str());
    if (!file.IsOpen())
        return;
    struct tm now;
    LocalNow(&now);
    char stamp[64];
    // The stamp is month/day/year, local time, with a trailing space before the text.
    std::snprintf(stamp, sizeof stamp, "[%02d/%02d/%04d %02d:%02d:%02d] ", now.tm_mon + 1, now.tm_mday,
                  now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec);
    file.WriteLine((stamp + text).c_str());
}

const char kAutoSyncStoreBusyText[] =
    "Automatic Synchronization: A synchronization of this store is already running; the store is synchronized at "
    "a later check";

namespace {

std::mutex g_busyLock;
std::set<std::string> g_busyStores;

}  // namespace

bool NoteStoreBusy(const std::string& storeKey)
{
    std::lock_guard<std::mutex> guard(g_busyLock);
    // insert reports true only when the key was not already present, which marks the start of a
    // busy spell.
    return g_busyStores.insert(storeKey).second;
}

void NoteStoreFree(const std::string& storeKey)
{
    std::lock_guard<std::mutex> guard(g_busyLock);
    g_busyStores.erase(storeKey);
}

void LogAutoSyncProblemOnce(const CStoreProfile& profile, const std::string& problem)
{
    static std::mutex lock;
    static std::set<std::string> logged;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The newline separates store key from text in the set key; the log is written after the
        // lock is released, so slow file output does not block other threads.
        if (!logged.insert(profile.GetStoreKey() + "\n" + problem).second)
            return;
    }
    AppendStoreLog(profile.m_logFile, problem);
}
