// Times compared as instants on the night the clocks go back (New York,
// 2026-11-01: 02:00 EDT becomes 01:00 EST) and on an ordinary night: a run
// starts at 01:50 EDT, and a QuickBooks edit made twenty minutes later reads
// 01:10 EST there. Read as local times, the edit would lie before the stamp
// and never reach the store.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <regex>
#include <string>

#include "sync/SimulatedSync.h"

#include "common/PlatformHooks.h"
#include "common/Value.h"
#include "quickbooks/QBSession.h"
#include "support/ScopedTimeZone.h"

namespace {

// A wall-clock time as the PC's clock gives it (localtime's tm_isdst).
struct WallClock {
    int year, month, day, hour, minute, isdst;
};

struct Night {
    const char* name;
    WallClock start;          // the first run's start
    const char* stamp;        // the stamp that run leaves
    int64_t stampSeconds;     // its instant
    const char* olderStamp;   // the same local time as an older copy wrote it
    bool twoReadings;         // which names two instants, an hour apart
    const char* qbClock;      // QuickBooks' clock at the edit, company time
    const char* qbOffset;     // and its UTC offset then
    const char* editTime;     // the edit's TimeModified
    int64_t editSeconds;      // its instant
    WallClock next;           // the next run's start, after the edit
};

const Night kNights[] = {
    {"the night the clocks go back", {2026, 11, 1, 1, 50, 1}, "2026-11-01T01:50:00-04:00", 1793512200,
     "2026-11-01T01:50:00", true, "2026-11-01T01:10:00", "-05:00", "2026-11-01T01:10:00-05:00", 1793513400,
     {2026, 11, 1, 1, 20, 0}},
    {"an ordinary night", {2026, 10, 25, 1, 50, 1}, "2026-10-25T01:50:00-04:00", 1792907400, "2026-10-25T01:50:00",
     false, "2026-10-25T02:10:00", "-04:00", "2026-10-25T02:10:00-04:00", 1792908600, {2026, 10, 25, 2, 20, 1}},
};

struct tm TmOf(const WallClock& clock)
{
    struct tm at = {};
    at.tm_year = clock.year - 1900;
    at.tm_mon = clock.month - 1;
    at.tm_mday = clock.day;
    at.tm_hour = clock.hour;
    at.tm_min = clock.minute;
    at.tm_isdst = clock.isdst;
    return at;
}

WallClock g_clock;

void NightClock(struct tm* now)
{
    *now = TmOf(g_clock);
}

}  // namespace

TEST(ClockChange, StampsAndQuickBooksTimesReadAsInstants)
{
    ScopedNewYorkTime zone;
    if (!zone.Applies())
        GTEST_SKIP() << "the C library keeps no daylight saving for TZ set in this process";
    for (const Night& night : kNights) {
        SCOPED_TRACE(night.name);
        CStoreProfile profile(nullptr, "{C1C2C3C4-0000-4000-8000-000000000001}", 0);
        profile.StampLastSynchronization(TmOf(night.start));
        EXPECT_EQ(night.stamp, profile.m_lastSynchronization);
        EXPECT_EQ(night.stampSeconds, ParseIsoTime(night.stamp));
        EXPECT_EQ(night.editSeconds, ParseIsoTime(night.editTime));
        EXPECT_LT(ParseIsoTime(night.stamp), ParseIsoTime(night.editTime));
        // A profile an older copy stamped reads as local time, as it did;
        // where that names two instants, either is taken.
        const int64_t older = ParseIsoTime(night.olderStamp);
        EXPECT_TRUE(older == night.stampSeconds || (night.twoReadings && older == night.stampSeconds + 3600))
            << older;
    }
    // The hour after the clocks went back: the same wall clock, an hour on.
    CStoreProfile profile(nullptr, "{C1C2C3C4-0000-4000-8000-000000000001}", 0);
    profile.StampLastSynchronization(TmOf({2026, 11, 1, 1, 50, 0}));
    EXPECT_EQ("2026-11-01T01:50:00-05:00", profile.m_lastSynchronization);
    EXPECT_EQ(1793512200 + 3600, ParseIsoTime(profile.m_lastSynchronization.c_str()));
}

namespace {

class ClockChangeSync : public SimulatedSync {
protected:
    void TearDown() override { SetLocalClock(nullptr); }

    // The company's clock standing at a time, in a UTC offset, as QuickBooks'
    // own clock reads it then; the records keep the times they have.
    void SetQuickBooksClock(const std::string& clock, const std::string& offset)
    {
        std::string state = CompanyState();
        state = std::regex_replace(state, std::regex("\"utc_offset\": *\"[^\"]*\""), "\"utc_offset\": \"" + offset + "\"");
        state = std::regex_replace(state, std::regex("\"clock\": *(null|\"[^\"]*\")"), "\"clock\": \"" + clock + "\"");
        qbsim::Reply reply = qbsim::Control("load", "{\"state\": " + state + "}");
        ASSERT_TRUE(reply.ok) << reply.error << reply.result;
    }

    // Edits as a person makes them in QuickBooks: through a session of
    // their own, so that the records' TimeModified moves.
    void EditInQuickBooks()
    {
        CQBSession session(nullptr, "Tester", nullptr, qbsim::ProcessorFactory());
        ASSERT_TRUE(session.BeginSession("", 2)) << session.GetLastError();
        std::unique_ptr<CQBCustomer> customer(session.FindCustomerByName("ann"));
        ASSERT_TRUE(customer);
        customer->SetField("phone", "555-0199", VALUE_TEXT);
        customer->m_keepName = true;
        ASSERT_TRUE(session.ModifyCustomer(customer.get())) << session.GetLastError();
        std::unique_ptr<CQBItem> item(session.FindItemByName("A-1", 0));
        ASSERT_TRUE(item);
        item->m_salesOrPurchase.Edit().m_price = 15;
        ASSERT_TRUE(session.ModifyNonInventoryItem(item.get())) << session.GetLastError();
    }
};

// The run that starts at 01:50 EDT is stamped so; a customer and an item
// edited in QuickBooks twenty minutes later reach the store at the next
// run, on the night the clocks go back as on any other.
TEST_F(ClockChangeSync, AQuickBooksEditAfterTheStampReachesTheStore)
{
    ScopedNewYorkTime zone;
    if (!zone.Applies())
        GTEST_SKIP() << "the C library keeps no daylight saving for TZ set in this process";
    const std::string owner = QB_OWNER_ID;
    const std::string old = ", \"TimeModified\": \"2026-10-01T00:00:00-04:00\"";
    for (const Night& night : kNights) {
        SCOPED_TRACE(night.name);
        LoadItems(Item("80000101-1", "A-1", "12.00", "1", old),
                  QBCustomer("80000005-1", "ann", "5", ", \"FirstName\": \"Ann\", \"Phone\": \"555-0100\"" + old));
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_phone\": \"555-0100\", "
                  "\"qb_listid\": \"80000005-1\"}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 12, \"qb_listid\": \"80000101-1\"}");
        // QuickBooks' clock reads as the PC's at the run's start.
        const std::string start = night.stamp;
        SetQuickBooksClock(start.substr(0, 19), start.substr(19));
        m_profile.DeleteFromRegistry();
        m_profile.m_productSyncDirection = 2;
        m_profile.m_customerSyncDirection = 2;
        m_profile.m_productSyncFlags = 0;
        m_profile.m_customerSyncFlags = 0;
        m_profile.m_agreements.clear();
        // A day earlier: the records' last change lies before it.
        m_profile.m_lastSynchronization = "2026-10-01T12:00:00-04:00";
        ASSERT_EQ(kRegOk, m_profile.Save());
        m_profile.SaveSyncState();

        g_clock = night.start;
        SetLocalClock(&NightClock);
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(night.stamp, m_profile.m_lastSynchronization);
        CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
        ASSERT_EQ(kRegOk, stored.Reload());
        EXPECT_EQ(night.stamp, stored.m_lastSynchronization);

        SetQuickBooksClock(night.qbClock, night.qbOffset);
        EditInQuickBooks();
        ASSERT_EQ(night.editTime, Field(sim::ObjectAround(CompanyState(), "\"Name\": \"ann\""), "TimeModified"));

        g_clock = night.next;
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ("555-0199", Field(StoreRecord("login", "ann"), "ship_phone"));
        EXPECT_EQ("15.0", Field(StoreRecord("code", "A-1"), "price"));
        SetLocalClock(nullptr);
    }
}

}  // namespace
