// The automatic worker against the QuickBooks stand-in with the clock seam:
// which stores are due, the order and framing of the runs, the final
// refresh, stamps and counters.
#include "desktop/win32/AutoSync.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AutoSyncWorkerTest.h"
#include "desktop/AutoSyncSchedule.h"
#include "support/TempPath.h"
#include "support/win32/HeldStoreLock.h"

namespace {

int64_t g_now = 0;
int64_t TestNow()
{
    return g_now;
}

class AutoSyncTest : public AutoSyncWorkerTest {
protected:
    int64_t Seconds(const char* stamp)
    {
        int64_t seconds = 0;
        EXPECT_TRUE(ParseSyncStamp(stamp, &seconds));
        return seconds;
    }
    void SetUp() override
    {
        AutoSyncWorkerTest::SetUp();
        SetClockNow(&TestNow);
    }
};

const char kLast[] = "2021-02-06T09:05:00";

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace

TEST_F(AutoSyncTest, DueStoresRunInRegistryOrderEachFramedAndOneRefreshFollows)
{
    // A never synchronized, B disabled, C not due yet, D due, E due but
    // with its automatic synchronization off.
    WriteStore({KeyOf('A'), "Store A", "A.qbw", "", 1, 2, 1});
    WriteStore({KeyOf('B'), "Store B", "B.qbw", "", 0, 2, 1});
    WriteStore({KeyOf('C'), "Store C", "C.qbw", "2021-02-07T08:05:00", 1, 1, 2});
    WriteStore({KeyOf('D'), "Store D", "D.qbw", kLast, 1, 0, 1});
    // D's day has passed exactly; C's two hours have not.
    g_now = Seconds(kLast) + 86400;

    SetLocalClock(&MovingLocalClock);
    g_localReadings = 0;
    CWorkerRecorder dialog;
    RunWorker(&dialog);

    EXPECT_EQ(m_qb.BegunFiles(), (std::vector<std::string>{"A.qbw", "D.qbw"}));
    EXPECT_EQ(dialog.m_events,
              (std::vector<std::string>{"started", "finished", "started", "finished", "refresh 7"}));
    EXPECT_NE(StoredLastSync(KeyOf('A')), "");
    EXPECT_EQ(StoredLastSync(KeyOf('B')), "");
    EXPECT_EQ(StoredLastSync(KeyOf('C')), "2021-02-07T08:05:00");
    EXPECT_NE(StoredLastSync(KeyOf('D')), kLast);
    dialog.Destroy();
}

TEST_F(AutoSyncTest, ARunIsStampedWithTheTimeItStarted)
{
    WriteStore({KeyOf('A'), "Store A", "A.qbw", "", 1, 2, 1});
    SetLocalClock(&MovingLocalClock);
    g_localReadings = 0;
    RunWorker(nullptr);
    // The first reading of the clock is the run's start; a stamp taken at
    // the end would be a later minute.
    EXPECT_EQ(StoredLastSync(KeyOf('A')), "2030-01-01T00:00:00+00:00");  // the tests' zone is UTC
    EXPECT_GE(g_localReadings, 1);
}

TEST_F(AutoSyncTest, AStoreIsDueAgainOnceItsIntervalHasPassedSinceTheLastRun)
{
    WriteStore({KeyOf('A'), "Store A", "A.qbw", kLast, 1, 2, 5});
    struct Step {
        int64_t now;
        size_t runs;
    };
    const int64_t last = Seconds(kLast);
    const Step steps[] = {{last + 299, 0}, {last + 300, 1}};
    for (const Step& step : steps) {
        g_now = step.now;
        RunWorker(nullptr);
        EXPECT_EQ(m_qb.BegunFiles().size(), step.runs) << step.now - last;
    }
}

TEST_F(AutoSyncTest, AFailingStoreStaysDueAndNoRefreshIsPosted)
{
    WriteStore({KeyOf('A'), "Store A", "unreachable.qbw", kLast, 1, 2, 1});
    g_now = Seconds(kLast) + 3600;
    CWorkerRecorder dialog;
    RunWorker(&dialog);
    RunWorker(&dialog);
    EXPECT_EQ(m_qb.BegunFiles().size(), 2u) << "tried again by the next worker";
    EXPECT_EQ(StoredLastSync(KeyOf('A')), kLast);
    EXPECT_EQ(dialog.m_events, (std::vector<std::string>{"started", "finished", "started", "finished"}));
    dialog.Destroy();
}

TEST_F(AutoSyncTest, NoDueStoreMeansNoMessagesAtAll)
{
    WriteStore({KeyOf('A'), "Store A", "A.qbw", kLast, 1, 0, 1});
    WriteStore({KeyOf('B'), "Store B", "B.qbw", "", 0, 2, 1});
    g_now = Seconds(kLast) + 60;
    CWorkerRecorder dialog;
    RunWorker(&dialog);
    EXPECT_TRUE(dialog.m_events.empty());
    EXPECT_TRUE(m_qb.BegunFiles().empty());
    dialog.Destroy();
}

TEST_F(AutoSyncTest, UnreadableTypesAndStampsMakeTheStoreDueAndAreLoggedOnce)
{
    std::string log = UniqueTempPath("autosync-worker", ".log");
    std::remove(log.c_str());
    StoreSpec odd{KeyOf('A'), "Store A", "A.qbw", kLast, 1, 9, 1};
    odd.logFile = log;
    WriteStore(odd);
    g_now = Seconds(kLast);
    RunWorker(nullptr);
    RunWorker(nullptr);
    EXPECT_EQ(m_qb.BegunFiles().size(), 2u);

    StoreSpec badStamp{KeyOf('B'), "Store B", "B.qbw", "2021-02-30T09:05:00", 1, 2, 60};
    badStamp.logFile = log;
    WriteStore(badStamp);
    RunWorker(nullptr);
    EXPECT_EQ(m_qb.BegunFiles().size(), 4u);
    std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, "AutoSync Type 9 is not a known interval unit"), 1u) << text;
    EXPECT_EQ(Count(text, "is not a valid time"), 1u) << text;
    std::remove(log.c_str());
}

TEST_F(AutoSyncTest, TheRunAddsToTheCountersAsTheRegistryHoldsThem)
{
    WriteStore({KeyOf('A'), "Store A", "A.qbw", "", 1, 2, 1});
    CProgramSettings counters;
    counters.LoadStatistics();
    counters.m_ordersDownloaded = 7;
    counters.m_orderTotal = 12.5;
    counters.m_lastProduct = "Widget";
    ASSERT_EQ(counters.SaveStatistics(), 0);
    RunWorker(nullptr);
    CProgramSettings after;
    after.LoadStatistics();
    EXPECT_EQ(after.m_ordersDownloaded, 7) << "a worker that did not load them would write its zeros";
    EXPECT_DOUBLE_EQ(after.m_orderTotal, 12.5);
    EXPECT_EQ(after.m_lastProduct, "Widget");
    EXPECT_NE(StoredLastSync(KeyOf('A')), "");
}

// The worker reads the list of stores once, but each store again right
// before its due check and its run: what changed during an earlier store's
// run (here A's) is what B runs with, and a store deleted meanwhile stays
// deleted.
TEST_F(AutoSyncTest, EachStoreIsReadAgainRightBeforeItsCheckAndItsRun)
{
    struct Case {
        const char* name;
        std::function<void()> edit;  // during A's run
        std::vector<std::string> begun;
        bool bExists;
        int bCustomerFlags;
    };
    const std::string b = StorePath(KeyOf('B'));
    const Case cases[] = {
        {"B's company file changed", [&] { reg::SetText(RegCurrentUser(), b, "QB File", "B2.qbw"); },
         {"A.qbw", "B2.qbw"}, true, 0x03},
        {"B's automatic synchronization switched off",
         [&] { reg::SetDword(RegCurrentUser(), b, "AutoSync Enabled", 0); }, {"A.qbw"}, true, 0x03},
        {"B's customer settings changed", [&] { reg::SetDword(RegCurrentUser(), b, "Customer Sync Flags", 0x01); },
         {"A.qbw", "B.qbw"}, true, 0x01},
        {"B deleted", [&] {
             CProgramSettings settings;
             CStoreProfile gone(&settings, KeyOf('B').c_str(), 0);
             ASSERT_EQ(gone.DeleteFromRegistry(), 0);
         },
         {"A.qbw"}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteStore({KeyOf('A'), "Store A", "A.qbw", "", 1, 2, 1});
        WriteStore({KeyOf('B'), "Store B", "B.qbw", "", 1, 2, 1});
        reg::SetDword(RegCurrentUser(), b, "Customer Sync Flags", 0x03);
        CDesktopQBFactory qb;
        SetSyncTransports(&qb, nullptr);
        CWorkerRecorder dialog;
        bool edited = false;
        dialog.m_onStarted = [&] {
            if (!edited)
                c.edit();
            edited = true;
        };
        RunWorker(&dialog);
        EXPECT_EQ(qb.BegunFiles(), c.begun);
        EXPECT_EQ(StoreExists(KeyOf('B')), c.bExists) << "a deleted store comes back without a name";
        if (c.bExists) {
            // B's run writes back its full-scan bit over the settings
            // stored now: a change made during the run stays.
            EXPECT_EQ(reg::GetDword(RegCurrentUser(), b, "Customer Sync Flags"), c.bCustomerFlags);
        }
        dialog.Destroy();
    }
}

// A's settings changed while A itself runs (Properties saved meanwhile): the
// run's write-back keeps them.
TEST_F(AutoSyncTest, TheRunsWriteBackKeepsSettingsChangedDuringTheRun)
{
    WriteStore({KeyOf('A'), "Store A", "A.qbw", "", 1, 2, 1});
    const std::string a = StorePath(KeyOf('A'));
    reg::SetDword(RegCurrentUser(), a, "Customer Sync Flags", 0x03);
    CWorkerRecorder dialog;
    dialog.m_onStarted = [&] {
        reg::SetDword(RegCurrentUser(), a, "Customer Sync Flags", 0x01);
        reg::SetDword(RegCurrentUser(), a, "Order Sync Flags", 0);
        reg::SetDword(RegCurrentUser(), a, "Product Sync Flags", 0x02);
    };
    RunWorker(&dialog);
    EXPECT_NE(StoredLastSync(KeyOf('A')), "");
    EXPECT_EQ(reg::GetDword(RegCurrentUser(), a, "Customer Sync Flags"), 0x01);
    EXPECT_EQ(reg::GetDword(RegCurrentUser(), a, "Product Sync Flags"), 0x02);
    EXPECT_EQ(reg::GetDword(RegCurrentUser(), a, "Order Sync Flags"), 0);
    dialog.Destroy();
}

// Another run of the store (Quillet, a second copy) holds its lock: the
// worker waits a short while, then skips the store until its next look and
// says so in the store's log once; the next look after the other run
// ended synchronizes it.
TEST_F(AutoSyncTest, ABusyStoreIsSkippedUntilTheNextLookAndLoggedOnce)
{
    std::string log = UniqueTempPath("autosync-busy", ".log");
    std::remove(log.c_str());
    StoreSpec busy{KeyOf('A'), "Store A", "A.qbw", "", 1, 2, 1};
    busy.logFile = log;
    WriteStore(busy);
    WriteStore({KeyOf('B'), "Store B", "B.qbw", "", 1, 2, 1});
    // B, synchronized at the first look, is not due at the second: "now"
    // stays a few seconds after its stamp (a stamp after now would be a
    // clock put back, and due).
    g_now = static_cast<int64_t>(std::time(nullptr)) + 5;
    SetStoreRunLockWait(200);
    {
        CHeldStoreLock other(KeyOf('A'));
        ASSERT_TRUE(other.IsHeld());
        RunWorker(nullptr);
        RunWorker(nullptr);
        EXPECT_EQ(m_qb.BegunFiles(), (std::vector<std::string>{"B.qbw"}))
            << "the other stores run; the busy one does not";
        EXPECT_EQ(StoredLastSync(KeyOf('A')), "");
    }
    RunWorker(nullptr);
    SetStoreRunLockWait(0);
    EXPECT_EQ(m_qb.BegunFiles(), (std::vector<std::string>{"B.qbw", "A.qbw"}));
    EXPECT_NE(StoredLastSync(KeyOf('A')), "");
    EXPECT_EQ(Count(ReadFile(log), "A synchronization of this store is already running"), 1u) << ReadFile(log);
    std::remove(log.c_str());
}

// The other program runs a store while the worker waits for that store's
// lock: once it has the lock the worker reads the store as the other run
// left it (stamped, so not due) and does not run it a second time.
TEST_F(AutoSyncTest, AStoreTheOtherProgramRanDuringTheWaitIsNotRunAgain)
{
    WriteStore({KeyOf('B'), "Store B", "B.qbw", "", 1, 2, 1});
    g_now = Seconds(kLast) + 30;
    SetStoreRunLockWait(0);
    CHeldStoreLock other(KeyOf('B'));
    ASSERT_TRUE(other.IsHeld());
    HANDLE worker = StartThread(AutoSyncThreadProc, nullptr);
    ASSERT_NE(worker, nullptr);
    // Still waiting for B (a worker that ran B or gave up would have ended).
    EXPECT_EQ(::WaitForSingleObject(worker, 1000), static_cast<DWORD>(WAIT_TIMEOUT));
    reg::SetText(RegCurrentUser(), StorePath(KeyOf('B')), "Last Synchronization", kLast);
    other.Release();
    EXPECT_EQ(::WaitForSingleObject(worker, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    ::CloseHandle(worker);
    EXPECT_TRUE(m_qb.BegunFiles().empty()) << "run again after the other program's run";
    EXPECT_EQ(StoredLastSync(KeyOf('B')), kLast);
}

// Each busy spell of a store is logged once: the store runs between two
// spells, and the second spell is logged again.
TEST_F(AutoSyncTest, EachBusySpellOfAStoreIsLoggedOnce)
{
    std::string log = UniqueTempPath("autosync-spells", ".log");
    std::remove(log.c_str());
    StoreSpec busy{KeyOf('C'), "Store C", "C.qbw", "", 1, 2, 1};
    busy.logFile = log;
    WriteStore(busy);
    g_now = static_cast<int64_t>(std::time(nullptr)) + 5;
    SetStoreRunLockWait(200);
    const size_t spells[] = {1, 2};
    for (size_t spell : spells) {
        SCOPED_TRACE(spell);
        {
            CHeldStoreLock other(KeyOf('C'));
            ASSERT_TRUE(other.IsHeld());
            RunWorker(nullptr);
            RunWorker(nullptr);
        }
        EXPECT_EQ(Count(ReadFile(log), "A synchronization of this store is already running"), spell)
            << ReadFile(log);
        RunWorker(nullptr);
        EXPECT_EQ(m_qb.BegunFiles().size(), spell);
        // Due again an hour later.
        g_now += 3600;
    }
    SetStoreRunLockWait(0);
    std::remove(log.c_str());
}
