// The automatic worker against the QuickBooks stand-in with the clock seam:
// which stores are due, the order and framing of the runs, the final
// refresh, stamps and counters.
#include "desktop/win32/AutoSync.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AutoSyncWorkerTest.h"
#include "desktop/AutoSyncSchedule.h"
#include "support/TempPath.h"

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
    EXPECT_EQ(StoredLastSync(KeyOf('A')), "2030-01-01T00:00:00");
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
