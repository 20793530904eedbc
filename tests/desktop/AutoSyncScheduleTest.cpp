// The automatic worker's due rule: 64-bit times, the three units, and the
// stores whose type or stamp cannot be read.
#include "desktop/AutoSyncSchedule.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "common/StoreProfile.h"
#include "support/ScopedTimeZone.h"
#include "support/TempPath.h"

namespace {

int64_t Stamp(const char* text)
{
    int64_t seconds = 0;
    EXPECT_TRUE(ParseSyncStamp(text, &seconds)) << text;
    return seconds;
}

}  // namespace

TEST(AutoSyncSchedule, StampsParseOnlyInTheProgramsOwnShape)
{
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"2021-02-06T09:05:00", true},
        {"2024-02-29T23:59:59", true},
        {"2023-02-29T10:00:00", false},  // no leap day
        {"2021-04-31T10:00:00", false},
        {"2021-13-01T10:00:00", false},
        {"2021-00-01T10:00:00", false},
        {"2021-01-01T24:00:00", false},
        {"2021-01-01T10:60:00", false},
        {"2021-01-01T10:00:60", false},
        {"2021-1-1T10:00:00", false},
        {"2021-01-01 10:00:00", false},
        {"2021-01-01T10:00:00Z", false},
        // Since stamps carry the UTC offset they were taken in.
        {"2021-02-06T09:05:00-05:00", true},
        {"2021-02-06T09:05:00+05:30", true},
        {"2021-02-06T09:05:00+00:00", true},
        {"2021-02-06T09:05:00-5:00", false},
        {"2021-02-06T09:05:00-0500", false},
        {"2021-02-06T09:05:00-05:0", false},
        {"2021-02-06T09:05:00+15:00", false},
        {"2021-02-06T09:05:00-05:60", false},
        {"2021-02-06T09:05:00-05:00 ", false},
        {"2021-02-06T09:05:00 05:00", false},
        {"garbage", false},
        {"2021-01-01T1a:00:00", false},
        {"", false},
    };
    for (const Case& c : cases) {
        int64_t seconds = 0;
        EXPECT_EQ(ParseSyncStamp(c.text, &seconds), c.ok) << c.text;
    }
    EXPECT_EQ(Stamp("2021-02-06T09:06:00") - Stamp("2021-02-06T09:05:00"), 60);
    EXPECT_EQ(Stamp("2021-02-06T09:05:00-05:00"), 1612620300);
    EXPECT_EQ(Stamp("2021-02-06T14:05:00+00:00"), 1612620300);
    EXPECT_EQ(Stamp("2021-02-06T19:35:00+05:30"), 1612620300);
}

// New York, the night the clocks go back (2026-11-01, 02:00 EDT becomes
// 01:00 EST): a run stamped at 01:50 EDT, the worker's look at 01:10 EST,
// twenty minutes later. Read as local time, the stamp could lie after the
// look (taken for a clock put back: due at every look) or be an hour off.
TEST(AutoSyncSchedule, TheStampIsTheInstantItWasTakenAlsoWhenTheClocksGoBack)
{
    ScopedNewYorkTime zone;
    if (!zone.Applies())
        GTEST_SKIP() << "the C library keeps no daylight saving for TZ set in this process";
    struct Case {
        const char* name;
        const char* last;
        int64_t now;
        int interval;  // minutes
        bool due;
    } const cases[] = {
        // 01:10 EST is 2026-11-01T06:10:00Z.
        {"clocks go back, an hour's interval, twenty minutes on", "2026-11-01T01:50:00-04:00", 1793513400, 60, false},
        {"clocks go back, a quarter hour's interval", "2026-11-01T01:50:00-04:00", 1793513400, 15, true},
        {"clocks go back, the look's own instant", "2026-11-01T06:10:00+00:00", 1793513400, 60, false},
        {"clocks go back, stamped after the look", "2026-11-01T01:20:00-05:00", 1793513400, 60, true},
        // 02:10 EDT is 2026-10-25T06:10:00Z.
        {"ordinary night, an hour's interval, twenty minutes on", "2026-10-25T01:50:00-04:00", 1792908600, 60, false},
        {"ordinary night, a quarter hour's interval", "2026-10-25T01:50:00-04:00", 1792908600, 15, true},
    };
    for (const Case& c : cases) {
        AutoSyncDecision decision = DecideAutoSync(2, c.interval, c.last, c.now);
        EXPECT_EQ(decision.due, c.due) << c.name;
        EXPECT_EQ(decision.problem, "") << c.name;
    }
    // The store list shows the PC's clock at the stamp, as older copies did.
    EXPECT_EQ(SyncStampForDisplay("2026-11-01T01:50:00-04:00"), "2026-11-01T01:50:00");
    EXPECT_EQ(SyncStampForDisplay("2026-11-01T06:50:00+00:00"), "2026-11-01T01:50:00");
    EXPECT_EQ(SyncStampForDisplay("2026-11-01T12:10:00+05:00"), "2026-11-01T02:10:00");
    EXPECT_EQ(SyncStampForDisplay("2026-11-01T01:50:00"), "2026-11-01T01:50:00");
    EXPECT_EQ(SyncStampForDisplay("yesterday"), "yesterday");
}

TEST(AutoSyncSchedule, IntervalsInDaysHoursAndMinutesNeverOverflow)
{
    int64_t seconds = 0;
    ASSERT_TRUE(AutoSyncIntervalSeconds(0, 2, &seconds));
    EXPECT_EQ(seconds, 2 * 86400);
    ASSERT_TRUE(AutoSyncIntervalSeconds(1, 3, &seconds));
    EXPECT_EQ(seconds, 3 * 3600);
    ASSERT_TRUE(AutoSyncIntervalSeconds(2, 5, &seconds));
    EXPECT_EQ(seconds, 300);
    // 32-bit arithmetic would wrap this to a negative interval (always due).
    ASSERT_TRUE(AutoSyncIntervalSeconds(0, INT_MAX, &seconds));
    EXPECT_EQ(seconds, static_cast<int64_t>(INT_MAX) * 86400);
    EXPECT_FALSE(AutoSyncIntervalSeconds(3, 1, &seconds));
    EXPECT_FALSE(AutoSyncIntervalSeconds(-1, 1, &seconds));
}

TEST(AutoSyncSchedule, DueWhenTheIntervalHasPassedSinceTheLastRun)
{
    const char* last = "2021-02-06T09:05:00";
    const int64_t at = Stamp(last);
    struct Case {
        const char* name;
        int type;
        int interval;
        const char* last;
        int64_t now;
        bool due;
        bool problem;
    };
    const Case cases[] = {
        {"never synchronized", 2, 1, "", at, true, false},
        {"one minute, not yet", 2, 1, last, at + 59, false, false},
        {"one minute, exactly", 2, 1, last, at + 60, true, false},
        {"two hours, not yet", 1, 2, last, at + 7199, false, false},
        {"two hours, passed", 1, 2, last, at + 7201, true, false},
        {"a day, not yet", 0, 1, last, at + 86399, false, false},
        {"a day, exactly", 0, 1, last, at + 86400, true, false},
        {"huge interval in days", 0, INT_MAX, last, at + 86400LL * 365 * 100, false, false},
        {"a clock after 2038", 2, 1, last, 4102444800LL, true, false},
        {"synchronized this very second", 2, 1, last, at, false, false},
        // The clock was put back after the stamp was written: waiting for
        // the stamp would stop the store's runs until then.
        {"clock put back a second", 2, 1, last, at - 1, true, false},
        {"clock put back a year, daily store", 0, 1, last, at - 86400LL * 365, true, false},
        {"unknown type", 7, 1, last, at, true, true},
        {"unknown type, never synchronized", -1, 1, "", at, true, true},
        {"stamp that is no time", 2, 60, "2021-02-30T09:05:00", at, true, true},
        {"stamp of another shape", 2, 60, "yesterday", at, true, true},
    };
    for (const Case& c : cases) {
        AutoSyncDecision decision = DecideAutoSync(c.type, c.interval, c.last, c.now);
        EXPECT_EQ(decision.due, c.due) << c.name;
        EXPECT_EQ(!decision.problem.empty(), c.problem) << c.name << ": " << decision.problem;
    }
}

TEST(AutoSyncSchedule, AProblemIsLoggedOnceInTheStoresLog)
{
    std::string path = UniqueTempPath("autosync-problem", ".log");
    std::remove(path.c_str());
    CStoreProfile profile(nullptr, "{6F1C7A52-1111-4C3B-9C55-0A1B2C3D4E5F}", 0);
    profile.m_logFile = path;
    AutoSyncDecision decision = DecideAutoSync(9, 1, "", 0);
    ASSERT_FALSE(decision.problem.empty());
    LogAutoSyncProblemOnce(profile, decision.problem);
    LogAutoSyncProblemOnce(profile, decision.problem);
    // Another problem of the same store is a line of its own.
    LogAutoSyncProblemOnce(profile, DecideAutoSync(2, 1, "bad", 0).problem);

    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::string log = text.str();
    size_t lines = 0;
    for (char c : log)
        lines += c == '\n';
    EXPECT_EQ(lines, 2u) << log;
    EXPECT_NE(log.find("AutoSync Type 9 is not a known interval unit"), std::string::npos) << log;
    EXPECT_NE(log.find("Last Synchronization \"bad\" is not a valid time"), std::string::npos) << log;
    EXPECT_EQ(log[0], '[');
    std::remove(path.c_str());
}
