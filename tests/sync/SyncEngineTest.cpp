/*
 * Drives CSyncEngine through the SyncTest fixture, which supplies a store profile, program
 * settings, a fake QuickBooks processor (m_qb) and a canned HTTP transport (m_http). Each test
 * checks what a run leaves behind: log lines, window lines, the order of QuickBooks requests,
 * store maintenance actions and saved counters. Tests shape the profile or queue replies before
 * MakeEngine and Run, because the engine reads them during the run. Table-driven tests loop over
 * case arrays under SCOPED_TRACE, so a failure names its case. ParseIsoTime is tested on its own,
 * without the fixture, against UTC second counts.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "store/StoreCustomer.h"
#include "sync/SyncTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// Clearing both product accounts gives two configuration errors. With no window to ask, the run
// returns 0 before anything is sent to QuickBooks or the store.
TEST_F(SyncTest, UnattendedConfigurationErrorsRefuseTheRunWithOneLine)
{
    m_profile.m_productAccountCogs.clear();
    m_profile.m_productAccountIncome.clear();
    CSyncEngine& engine = MakeEngine(nullptr);
    EXPECT_EQ(0, engine.Run());
    // The error list, each error ending with a line break, goes whole
    // into the one line.
    EXPECT_EQ((Lines{"Starting Synchronization: Demo Store",
                     "Unable to perform unattended synchronization: Configuration Error: "
                     "Product Configuration: No Cost of Goods Sold Account Specified",
                     "Product Configuration: No Income Account Specified", ""}),
              LogLines());
    EXPECT_TRUE(m_qb.Requests().empty());
    EXPECT_TRUE(m_http.Sent().empty());
}

// With the fixture's default profile neither phase has anything to do. The log still frames both
// phases, and the completion line shows every counter at zero and a total of 0.00.
TEST_F(SyncTest, ARunWithoutPhasesLogsItsFrame)
{
    CRecordingSyncWindow window(true, false);
    CSyncEngine& engine = MakeEngine(&window);
    EXPECT_EQ(1, engine.Run());
    EXPECT_EQ((Lines{"Starting Synchronization: Demo Store", "Product Synchronization: Begin",
                     "Product Synchronization: Normal Completion", "Customer Synchronization: Begin",
                     "Customer Synchronization: Normal Completion", "End Synchronization: Demo Store"}),
              LogLines());
    EXPECT_EQ((Lines{"completion 0 0 0 0 0 0 0 0 0 0.00 clean"}), window.Lines("completion"));
    EXPECT_FALSE(engine.WasCancelled());
}

// With a window the same errors become a question. The run returns 1 and talks to QuickBooks only
// when the user accepts. When the user refuses, it returns 0 and shows no completion line.
TEST_F(SyncTest, AttendedConfigurationErrorsAreTheUsersChoice)
{
    m_profile.m_productAccountIncome.clear();
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        // Requests from the previous pass stay in m_qb, so they are cleared here for the emptiness
        // check below to reflect this pass alone.
        m_qb.ClearRequests();
        CRecordingSyncWindow window(true, false);
        window.m_acceptConfiguration = accept;
        CSyncEngine& engine = MakeEngine(&window);
        EXPECT_EQ(accept ? 1 : 0, engine.Run());
        EXPECT_EQ((Lines{"configuration: One or more configuration errors may prevent proper synchronization:\n\n"
                         "Product Configuration: No Income Account Specified\n\n"
                         "Press OK to continue, or Cancel to abort synchronization"}),
                  window.Lines("configuration: "));
        EXPECT_EQ(accept, !m_qb.Requests().empty());
        EXPECT_EQ(accept ? 1u : 0u, window.Lines("completion").size());
    }
}

// Opening the QuickBooks session fails with the fake's error code, so the run stops after its
// first log line. No store request is made, not even for maintenance mode, and no completion is
// shown.
TEST_F(SyncTest, ASessionThatCannotOpenEndsTheRunBeforeTheStore)
{
    m_profile.m_merchantMaintenanceMode = 1;
    m_qb.FailRequests(static_cast<QBResultCode>(0x80040408u));
    CRecordingSyncWindow window(true, false);
    CSyncEngine& engine = MakeEngine(&window);
    EXPECT_EQ(0, engine.Run());
    ASSERT_EQ(1u, window.Lines("error: ").size());
    // substr(7) drops the 7-character "error: " prefix, so the same text can be matched against
    // the log's second line.
    const std::string error = window.Lines("error: ")[0].substr(7);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ((Lines{"Starting Synchronization: Demo Store", error}), LogLines());
    EXPECT_TRUE(m_http.Sent().empty());
    EXPECT_TRUE(window.Lines("completion").empty());
}

// Profile version 1.0 makes the run upgrade the QuickBooks data extensions. The first five
// modification requests adjust the old definitions, found by their old names and the engine's new
// ones, before the usual add and modify. Two success replies are queued, one for switching
// maintenance on and one for switching it off.
TEST_F(SyncTest, RequestsOfARunComeInOrder)
{
    m_profile.m_merchantMaintenanceMode = 1;
    m_profile.m_version = 1.0;
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
    CSyncEngine& engine = MakeEngine(nullptr);
    EXPECT_EQ(1, engine.Run());
    EXPECT_EQ((Lines{"HostQueryRq", "DataExtDefModRq", "DataExtDefModRq", "DataExtDefModRq", "DataExtDefModRq",
                     "DataExtDefModRq", "DataExtDefAddRq", "DataExtDefModRq"}),
              QBRequestNames());
    const std::vector<std::string>& requests = m_qb.Requests();
    EXPECT_NE(std::string::npos, requests[1].find("<DataExtName>Kestrine ID</DataExtName>"));
    EXPECT_NE(std::string::npos, requests[1].find(std::string("<DataExtNewName>") + engine.SyncIdName()));
    EXPECT_NE(std::string::npos, requests[2].find("<DataExtName>Kestrine Inventory</DataExtName>"));
    EXPECT_NE(std::string::npos, requests[3].find("<DataExtName>Kestrine Company ID</DataExtName>"));
    EXPECT_NE(std::string::npos, requests[3].find(std::string("<DataExtNewName>") + engine.SyncCiName()));
    EXPECT_NE(std::string::npos, requests[4].find("Invoice"));
    EXPECT_NE(std::string::npos, requests[5].find("SalesReceipt"));
    EXPECT_EQ((Lines{"MNT1", "MNT0"}), StoreActions(m_http));

    // The raised version was saved, and a second run changes nothing.
    CStoreProfile saved(&m_settings, m_profile.GetStoreKey().c_str(), 0);
    // Reload returns 0 on success. The saved version is the raised one, so the second run sends
    // only the host query and the add/modify pair.
    ASSERT_EQ(0, saved.Reload());
    EXPECT_DOUBLE_EQ(1.69, saved.m_version);
    m_qb.ClearRequests();
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
    CSyncEngine& again = MakeEngine(nullptr);
    EXPECT_EQ(1, again.Run());
    EXPECT_EQ((Lines{"HostQueryRq", "DataExtDefAddRq", "DataExtDefModRq"}), QBRequestNames());
}

// The single queued reply refuses, and its error text becomes the second log line while the run
// still returns 1. The switch-off request at the end has no queued reply, so only the prefix of
// its message, lines[7] of eight, is checked.
TEST_F(SyncTest, FailedMaintenanceRequestsAreLoggedAndTheRunGoesOn)
{
    m_profile.m_merchantMaintenanceMode = 1;
    m_http.AddReply(ConnectorReply("<Status success=\"0\" error=\"Maintenance locked\"/>"));
    CSyncEngine& engine = MakeEngine(nullptr);
    EXPECT_EQ(1, engine.Run());
    const Lines lines = LogLines();
    ASSERT_EQ(8u, lines.size());
    EXPECT_EQ("Unable to switch Kestrine maintenance mode on: Maintenance locked", lines[1]);
    EXPECT_EQ(0u, lines[7].find("Unable to switch Kestrine maintenance mode off: "));
}

// Requests through the canned transport, except that creating the first
// one runs out of memory.
class CFailFirstRequest : public CHttpRequestFactory {
public:
    // The factory keeps next without deleting it, so next must outlive it.
    explicit CFailFirstRequest(CHttpRequestFactory* next) : m_next(next) {}
    CHttpRequest* CreateRequest() override
    {
        // Post-increment means only the first call, made while m_calls is still 0, throws. Every
        // later call goes to next.
        if (m_calls++ == 0)
            throw std::bad_alloc();
        return m_next->CreateRequest();
    }

private:
    CHttpRequestFactory* m_next;
    // Counts CreateRequest calls.
    int m_calls = 0;
};

// The bad_alloc on the first request, the one that switches maintenance on, ends the run with 0
// and one error line. The single queued reply then answers the switch-off, so MNT0 is the only
// store action.
TEST_F(SyncTest, RunningOutOfMemoryFailsTheRunLogsItAndSwitchesMaintenanceOff)
{
    m_profile.m_merchantMaintenanceMode = 1;
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
    CFailFirstRequest failing(&m_http);
    CRecordingSyncWindow window(true, false);
    CSyncEngine& engine = MakeEngine(&window);
    // Replacing the HTTP factory after MakeEngine makes this run use the failing one.
    engine.SetTransports(&m_qb, &failing);
    EXPECT_EQ(0, engine.Run());
    EXPECT_EQ((Lines{"error: Synchronization stopped: out of memory"}), window.Lines("error: "));
    const Lines lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Synchronization stopped: out of memory", lines.back());
    EXPECT_EQ((Lines{"MNT0"}), StoreActions(m_http));
    EXPECT_TRUE(window.Lines("completion").empty());

    // The program goes on: the next run is an ordinary one.
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
    // A fresh engine on the same fixture, with two new replies for its on and off switches,
    // returns 1 like any ordinary run.
    CSyncEngine& again = MakeEngine(nullptr);
    EXPECT_EQ(1, again.Run());
}

// Counts made before Run last through it. The window shows this run's counts, so customers added
// reads 1, while the saved statistics add them to what settings held: 40 + 1 = 41. Run resets the
// earlier SetNonFatalError, so the line ends in "clean".
TEST_F(SyncTest, CountersAreShownAndSaved)
{
    CRecordingSyncWindow window(true, false);
    CSyncEngine& engine = MakeEngine(&window);
    m_settings.m_customersAddedToQB = 40;
    engine.Count(COUNT_QB_CUSTOMERS_ADDED);
    engine.Count(COUNT_STORE_PRODUCTS_UPDATED);
    engine.CountOrder(12.5);
    engine.SetNonFatalError();  // cleared by the run
    EXPECT_EQ(1, engine.Run());
    EXPECT_EQ((Lines{"completion 0 0 0 1 1 0 0 0 1 12.50 clean"}), window.Lines("completion"));
    CProgramSettings saved;
    saved.LoadStatistics();
    EXPECT_EQ(41, saved.m_customersAddedToQB);
    EXPECT_EQ(1, saved.m_productsUpdatedInStore);
    EXPECT_EQ(1, saved.m_ordersDownloaded);
    EXPECT_DOUBLE_EQ(12.5, saved.m_orderTotal);
}

// Without a log the completion dialog is the only place the user learns of
// skipped records: the non-fatal text is shown with or without one.
TEST_F(SyncTest, NonFatalErrorsAreShownWithOrWithoutALog)
{
    // The with-log pass must come first, because clearing m_logFile lasts for the rest of the
    // test.
    for (bool withLog : {true, false}) {
        SCOPED_TRACE(withLog);
        if (!withLog)
            m_profile.m_logFile.clear();
        CRecordingSyncWindow window(true, false);
        CSyncEngine& engine = MakeEngine(&window);
        engine.ShowCompletion();
        EXPECT_EQ((Lines{"completion 0 0 0 0 0 0 0 0 0 0.00 clean"}), window.Lines("completion"));
        // Before a run no log is open (the companion's order download).
        engine.SetNonFatalError();
        engine.ShowCompletion();
        EXPECT_EQ("completion 0 0 0 0 0 0 0 0 0 0.00 errors", window.Lines("completion").back());
        // Run resets the non-fatal flag, so its completion is clean again until the next
        // SetNonFatalError.
        EXPECT_EQ(1, engine.Run());
        EXPECT_EQ("completion 0 0 0 0 0 0 0 0 0 0.00 clean", window.Lines("completion").back());
        engine.SetNonFatalError();
        engine.ShowCompletion();
        EXPECT_EQ("completion 0 0 0 0 0 0 0 0 0 0.00 errors", window.Lines("completion").back());
    }
}

// One notification case: whether the engine gets a window, whether that window reports an owner,
// the refresh code given to MakeEngine, the posts expected, and whether the order count is saved.
struct NotifyCase {
    bool window;
    bool owner;
    int code;
    Lines posts;
    bool saved;
};

// Only a window with an owner receives a post, and the post text carries the code's value.
// Counters are saved only when that post also asks for a reload.
const NotifyCase kNotifyCases[] = {
    {true, true, REFRESH_SHOW_COUNTERS, {"post 4"}, false},
    {true, true, REFRESH_RELOAD_COUNTERS | REFRESH_SHOW_COUNTERS, {"post 6"}, true},
    {true, false, REFRESH_RELOAD_COUNTERS | REFRESH_SHOW_COUNTERS, {}, false},
    {false, false, REFRESH_RELOAD_COUNTERS | REFRESH_SHOW_COUNTERS, {}, false},
};

TEST_F(SyncTest, TheOwnerIsNotifiedAndReloadsSavedCounters)
{
    for (const NotifyCase& c : kNotifyCases) {
        SCOPED_TRACE(c.code);
        // Saving zero first means the saved count reads 1 only if NotifyOwner saved this engine's
        // count.
        m_settings.m_ordersDownloaded = 0;
        m_settings.SaveStatistics();
        // The window is built even when the engine gets none, so its empty post list can still be
        // checked.
        CRecordingSyncWindow window(false, c.owner);
        CSyncEngine& engine = MakeEngine(c.window ? &window : nullptr, c.code);
        engine.Count(COUNT_ORDERS);
        engine.NotifyOwner();
        EXPECT_EQ(c.posts, window.Lines("post "));
        CProgramSettings saved;
        saved.LoadStatistics();
        EXPECT_EQ(c.saved ? 1 : 0, saved.m_ordersDownloaded);
    }
}

// With cancel already set, each phase is skipped before its first record. The run still returns 1,
// logs its frame and shows one completion.
TEST_F(SyncTest, CancelBeforeTheFirstRecordSkipsThePhasesAndStillCompletes)
{
    m_profile.m_productSyncDirection = 0;
    m_profile.m_customerSyncFlags = 0x10;
    CRecordingSyncWindow window(true, true);
    window.m_cancelled = true;
    CSyncEngine& engine = MakeEngine(&window);
    EXPECT_EQ(1, engine.Run());
    EXPECT_TRUE(engine.WasCancelled());
    EXPECT_EQ((Lines{"Starting Synchronization: Demo Store", "End Synchronization: Demo Store"}), LogLines());
    EXPECT_EQ(1u, window.Lines("completion").size());
    // A skipped driver leaves its full-scan request for the next run.
    EXPECT_EQ(0x10, m_profile.m_customerSyncFlags);
}

// The run clears the 0x10 bit and leaves the rest: 0x13 becomes 0x03 and 0x31 becomes 0x21. The
// check reads m_profile, so the clearing is seen in memory.
TEST_F(SyncTest, FullScanRequestsAreClearedInMemory)
{
    m_profile.m_productSyncFlags = 0x13;
    m_profile.m_customerSyncFlags = 0x31;
    CSyncEngine& engine = MakeEngine(nullptr);
    EXPECT_EQ(1, engine.Run());
    EXPECT_EQ(0x03, m_profile.m_productSyncFlags);
    EXPECT_EQ(0x21, m_profile.m_customerSyncFlags);
}

// The customer query's error response fails the run with 0, and its statusMessage becomes the last
// log line. The 0x10 bit is still cleared, turning 0x12 into 0x02.
TEST_F(SyncTest, AFullScanRequestIsClearedEvenWhenTheRunFails)
{
    m_profile.m_customerSyncDirection = 2;
    m_profile.m_customerSyncFlags = 0x12;
    m_profile.m_merchantMaintenanceMode = 1;
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
    m_qb.SetResponse("CustomerQueryRq", CFakeQBProcessorFactory::Envelope(
                                            "<CustomerQueryRs statusCode=\"3250\" statusSeverity=\"Error\" "
                                            "statusMessage=\"Not allowed\" />\n"));
    CSyncEngine& engine = MakeEngine(nullptr);
    EXPECT_EQ(0, engine.Run());
    EXPECT_EQ(0x02, m_profile.m_customerSyncFlags);
    EXPECT_EQ("QuickBooks Error: Not allowed", LogLines().back());
    // Maintenance mode is switched off again after the failure.
    EXPECT_EQ((Lines{"MNT1", "MNT0"}), StoreActions(m_http));
}

// Without a log file name nothing is written at the fixture's log path. A file found there is
// closed anyway so the handle does not leak.
TEST_F(SyncTest, AProfileWithoutLogFileRunsWithoutLog)
{
    m_profile.m_logFile.clear();
    CSyncEngine& engine = MakeEngine(nullptr);
    EXPECT_EQ(1, engine.Run());
    std::FILE* file = std::fopen(m_logPath.c_str(), "r");
    EXPECT_EQ(nullptr, file);
    if (file)
        std::fclose(file);
}

// The first line opens with a bracketed stamp: [ at 0, month 1-2, / at 3, day 4-5, / at 6, year
// 7-10, a space at 11, time 12-19 and ] at 20, then the message. sscanf returns 7 only when all
// six numbers and the text are read, and %63[^\r] keeps a trailing carriage return out of rest.
TEST_F(SyncTest, LogLinesCarryTheLocalTime)
{
    CSyncEngine& engine = MakeEngine(nullptr);
    EXPECT_EQ(1, engine.Run());
    const std::string text = LogText();
    const std::string first = text.substr(0, text.find('\n'));
    int month = 0, day = 0, year = 0, hour = -1, minute = -1, second = -1;
    char rest[64] = {};
    ASSERT_EQ(7, std::sscanf(first.c_str(), "[%2d/%2d/%4d %2d:%2d:%2d] %63[^\r]", &month, &day, &year, &hour, &minute,
                             &second, rest));
    EXPECT_EQ('[', first[0]);
    EXPECT_EQ(']', first[20]);
    EXPECT_EQ('/', first[3]);
    EXPECT_EQ(' ', first[11]);
    EXPECT_GE(year, 2024);
    EXPECT_STREQ("Starting Synchronization: Demo Store", rest);
}

// A 300-character merchant name reaches the log cut to 200 characters. A 20000-character message
// is cut to 8191.
TEST_F(SyncTest, LongTextsAreCutWithoutOverrun)
{
    m_profile.m_merchantName = std::string(300, 'n');
    CRecordingSyncWindow window(true, false);
    CSyncEngine& engine = MakeEngine(&window);
    EXPECT_EQ(1, engine.Run());
    EXPECT_EQ("Starting Synchronization: " + std::string(200, 'n'), LogLines()[0]);

    const std::string huge(20000, 'h');
    engine.Log("%s", huge.c_str());
    EXPECT_EQ(std::string(8191, 'h'), LogLines().back());
    // A text that looks like a format is only ever data.
    engine.ReportError("QuickBooks Error: %.7000s", "100%s %n %d");
    EXPECT_EQ("QuickBooks Error: 100%s %n %d", LogLines().back());
    EXPECT_EQ("error: QuickBooks Error: 100%s %n %d", window.Lines("error: ").back());
    // Seven thousand characters plus the prefix stay under the 8191 cut, so all 7000 appear.
    engine.ReportError("Kestrine Error: %.7000s", huge.c_str());
    EXPECT_EQ("Kestrine Error: " + std::string(7000, 'h'), LogLines().back());
}

// An input to ParseIsoTime and the seconds since 1970 it should return, with 0 meaning refusal.
struct TimeCase {
    const char* text;
    int64_t seconds;
};

// The tests run with local time = UTC.
const TimeCase kTimeCases[] = {
    {"", 0},
    {"1970-01-01T00:00:00", 0},
    {"2024-06-15T10:20:30", 1718446830},
    // QuickBooks' times and the stamps carry their UTC offset; qbXML writes
    // it with one or two digits.
    {"2024-06-15T10:20:30-07:00", 1718472030},
    {"2024-06-15T10:20:30-7:00", 1718472030},
    {"2024-06-15T10:20:30+05:30", 1718427030},
    {"2024-06-15T10:20:30Z", 1718446830},
    {"2024-06-15T10:20:30-07", 0},
    {"2024-06-15T10:20:30-0700", 0},
    {"2024-06-15T10:20:30+15:00", 0},
    {"2024-06-15T10:20:30-07:60", 0},
    {"2024-06-15T10:20:30-07:00 ", 0},
    // Anything else after the time is left aside, as it always was.
    {"2024-06-15T10:20:30 ", 1718446830},
    {"2024-06-15", 1718409600},
    {"2038-01-19T03:14:08", 2147483648LL},
    {"2100-03-01T00:00:00", 4107542400LL},
    {"2024-02-29T23:59:59", 1709251199},
    {"2023-02-29T00:00:00", 0},
    {"2024-13-01T00:00:00", 0},
    {"2024-06-15T24:00:00", 0},
    {"yesterday", 0},
    {"15.06.2024", 0},
    {"1969-12-31T23:59:59", 0},
};

// Offsets are subtracted to reach UTC. 10:20:30 on that day is 1718446830, so -07:00 adds 25200 to
// give 1718472030, and +05:30 takes off 19800 to give 1718427030. A date alone is midnight, 37230
// seconds earlier. An offset lacking minutes or a colon, out of range, or followed by anything
// yields 0, as do impossible dates, hour 24 and times before 1970. 2147483648 shows the result is
// not held to 32 bits.
TEST(ParseIsoTime, ReadsOffsetsAndLocalTimesAndRefusesWhatIsNoDate)
{
    for (const TimeCase& c : kTimeCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.seconds, ParseIsoTime(c.text));
    }
    // A null pointer is refused like an empty string, with 0.
    EXPECT_EQ(0, ParseIsoTime(nullptr));
}

// One store reply to a customer sync, and the refusal ClassifyStoreFailure should draw from it.
struct RefusalCase {
    const char* name;
    std::string reply;       // empty: the post itself fails
    StoreRefusal refusal;
};

// Only a status with success 0 counts as a record refusal. A customer ID field, or no field with a
// "not found" error, gives NotFound, and the List ID field gives ListIdMismatch. Another field,
// another error without a field, no status, an HTML page containing "not found", or a failed post
// all give Failed.
const RefusalCase kRefusalCases[] = {
    {"record not found",
     ConnectorReply("<Status success=\"0\" field=\"Tandrel_Customer_ID\" error=\"Customer #5 not found\"/>"),
     StoreRefusal::NotFound},
    {"not found without field", ConnectorReply("<Status success=\"0\" error=\"Customer #5 not found\"/>"),
     StoreRefusal::NotFound},
    {"list id mismatch",
     ConnectorReply("<Status success=\"0\" field=\"Tandrel_Customer_List_ID\" error=\"List ID mismatch\"/>"),
     StoreRefusal::ListIdMismatch},
    {"wrong store code",
     ConnectorReply("<Status success=\"0\" field=\"Store_Code\" error=\"Store 'X' not found\"/>"),
     StoreRefusal::Failed},
    {"another product's field",
     ConnectorReply("<Status success=\"0\" field=\"Tandrel_Product_ID\" error=\"Product #5 not found\"/>"),
     StoreRefusal::Failed},
    {"other refusal", ConnectorReply("<Status success=\"0\" error=\"A customer login is required\"/>"),
     StoreRefusal::Failed},
    {"no status", ConnectorReply(""), StoreRefusal::Failed},
    {"login page", "<html><head><title>Login</title></head><body>not found</body></html>", StoreRefusal::Failed},
    {"network", "", StoreRefusal::Failed},
};

// Each pass queues one reply, fails one SyncCustomer for customer 5, then classifies that failure
// against the "Tandrel_Customer" prefix.
TEST_F(SyncTest, OnlyTheConnectorsRefusalOfTheRecordDropsAnAssociation)
{
    CSyncEngine& engine = MakeEngine(nullptr);
    // ConnectStore must return 1 before Store() is used in the loop.
    ASSERT_EQ(1, engine.ConnectStore());
    for (const RefusalCase& c : kRefusalCases) {
        SCOPED_TRACE(c.name);
        SCannedReply reply;
        reply.body = c.reply;
        // An empty reply is delivered as a transport send error whose text contains "not found",
        // and that still has to count as Failed.
        if (c.reply.empty())
            reply.sendError = "not found: the server name could not be resolved";
        m_http.AddReply(reply);
        CStoreCustomer customer;
        customer.m_id = 5;
        EXPECT_EQ(0, engine.Store().SyncCustomer(&customer, 2, nullptr, nullptr, nullptr));
        EXPECT_EQ(c.refusal, engine.ClassifyStoreFailure("Tandrel_Customer"));
    }
}

}  // namespace
