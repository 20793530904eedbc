// The customer passes over a scripted QuickBooks (answers chosen per
// request by the test) and canned store replies: which requests each case
// sends, in order, and what it logs and counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sync/SyncTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// Wraps a success reply in the fake QuickBooks envelope: an element named rs with statusCode 0,
// the given body inside and a matching closing tag, so Ok("CustomerQueryRs") yields an empty but
// successful query response.
std::string Ok(const std::string& rs, const std::string& body = std::string())
{
    return CFakeQBProcessorFactory::Envelope("<" + rs +
                                             " statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">" +
                                             body + "</" + rs + ">\n");
}

// Builds an error reply as a self-closing element with the given code and message and no body,
// which the tests below use for both an empty query result and a failing one.
std::string Refused(const std::string& rs, int code, const std::string& message)
{
    return CFakeQBProcessorFactory::Envelope("<" + rs + " statusCode=\"" + std::to_string(code) +
                                             "\" statusSeverity=\"Error\" statusMessage=\"" + message + "\" />\n");
}

// Describes one QuickBooks customer for CustomerRet; the test fills each field in order as ListID,
// name, sublevel and sync id.
struct QBCustomerSpec {
    std::string listID, name;
    // Copied verbatim into the Sublevel element; the first test gives 1 to "Ann:Kitchen" and 0 to
    // the others.
    int subLevel = 0;
    std::string syncId;  // empty: no "SyncID-" field
    std::string timeModified = "2024-06-01T10:00:00";
};

class CustomerSyncTest : public SyncTest {
protected:
    // Every case starts with direction 2, no flags and a single customer mapping, store login to
    // QuickBooks name, applied only on create.
    CustomerSyncTest()
    {
        m_profile.m_customerSyncDirection = 2;
        m_profile.m_customerSyncFlags = 0;
        m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS).RemoveAll();
        m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS)
            .Add(new CFieldMapping("login", "name", MAP_STORE_TO_QB | MAP_ON_CREATE), LIST_TAIL);
    }

    // Reads m_engine for the sync-id field's name, so an engine must be made before any customer
    // reply is built; every test calls Connected, Opened or MakeEngine first.
    std::string CustomerRet(const QBCustomerSpec& c)
    {
        std::string ret = "<CustomerRet><ListID>" + c.listID + "</ListID><TimeModified>" + c.timeModified +
                          "</TimeModified><EditSequence>7</EditSequence><Name>" + c.name + "</Name><FullName>" +
                          c.name + "</FullName><IsActive>true</IsActive><Sublevel>" + std::to_string(c.subLevel) +
                          "</Sublevel>";
        // Without a sync id the customer carries no DataExtRet at all, which is how the tests
        // model an unlinked QuickBooks customer.
        if (!c.syncId.empty())
            ret += "<DataExtRet><OwnerID>" + std::string(QB_OWNER_ID) + "</OwnerID><DataExtName>" +
                   m_engine->SyncIdName() + "</DataExtName><DataExtType>STR255TYPE</DataExtType><DataExtValue>" +
                   c.syncId + "</DataExtValue></DataExtRet>";
        return ret + "</CustomerRet>";
    }
    void AnswerCustomerQuery(const std::vector<QBCustomerSpec>& customers)
    {
        std::string body;
        for (const QBCustomerSpec& c : customers)
            body += CustomerRet(c);
        // An empty list is answered as a refusal with code 1 ("no match"), not as an empty
        // success, so the engine's handling of that code is what every empty query exercises.
        m_qb.SetResponse("CustomerQueryRq", customers.empty() ? Refused("CustomerQueryRs", 1, "no match")
                                                              : Ok("CustomerQueryRs", body));
    }
    // An engine after a run without phases: the log is open and both
    // connections exist.
    CSyncEngine& Opened(CSyncWindow* window = nullptr)
    {
        // Runs the engine once with direction 3 and restores the test's own direction afterwards,
        // so only the pass called next uses it.
        const int direction = m_profile.m_customerSyncDirection;
        m_profile.m_customerSyncDirection = 3;
        CSyncEngine& engine = MakeEngine(window);
        EXPECT_EQ(1, engine.Run());
        m_profile.m_customerSyncDirection = direction;
        // Forgets the run's requests and counts its log lines, so Requests and PassLines show only
        // what the pass under test did.
        m_qb.ClearRequests();
        m_runLines = LogLines().size();
        return engine;
    }
    // Connects both sides without a run, so m_runLines keeps its old value and PassLines is not
    // meant to be used with this helper.
    CSyncEngine& Connected()
    {
        CSyncEngine& engine = MakeEngine(nullptr);
        EXPECT_EQ(1, engine.ConnectQuickBooks());
        EXPECT_EQ(1, engine.ConnectStore());
        m_qb.ClearRequests();
        return engine;
    }
    // Queues one connector reply per entry, in the order given; each case queues exactly as many
    // replies as the store requests it expects.
    void StoreAnswers(const std::vector<std::string>& inners)
    {
        for (const std::string& inner : inners)
            m_http.AddReply(ConnectorReply(inner));
    }
    // The log lines written after Opened.
    Lines PassLines() const
    {
        Lines lines = LogLines();
        // The std::min keeps the erase inside the log if it is shorter than the recorded count;
        // with m_runLines at 0 nothing is removed.
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(std::min(m_runLines, lines.size())));
        return lines;
    }

    // Stays 0 until Opened sets it.
    size_t m_runLines = 0;
};

// Of four QuickBooks customers only Ann, at sublevel 0 and linked to store id 5, reaches the
// store: the job at sublevel 1, Bob with no sync id and Cy with -1 send nothing while the flags
// are 0.
TEST_F(CustomerSyncTest, JobsAndUnlinkedCustomersStayInQuickBooks)
{
    CSyncEngine& engine = Connected();
    AnswerCustomerQuery({{"10-1", "Ann", 0, "5"}, {"11-1", "Ann:Kitchen", 1, "6"}, {"12-1", "Bob", 0, ""},
                         {"13-1", "Cy", 0, "-1"}});
    // One reply, since exactly one store request (CSYC for Ann) is expected.
    StoreAnswers({"<Status success=\"1\"/><Customer id=\"5\" login=\"ann\"/>"});
    m_profile.m_lastSynchronization.clear();
    EXPECT_EQ(1, engine.SyncCustomersFromQB(0, 0));
    EXPECT_EQ((Lines{"CSYC"}), StoreActions(m_http));
    EXPECT_NE(std::string::npos, m_http.Sent()[0].body.find("Tandrel_Customer_ID=5&"));
    // The list ID goes form-encoded, with its dash as %2D: "10-1" becomes "10%2D1".
    EXPECT_NE(std::string::npos, m_http.Sent()[0].body.find("Tandrel_Customer_List_ID=10%2D1"));
    // The association is unchanged: nothing but the query went to QuickBooks.
    EXPECT_EQ(1u, m_qb.Requests().size());
    EXPECT_EQ(1, engine.GetCounter(COUNT_STORE_CUSTOMERS_UPDATED));
    EXPECT_EQ("Ann", m_settings.m_lastCustomer);
}

TEST_F(CustomerSyncTest, FlagsDecideWhichUnlinkedCustomersAreCreated)
{
    // Flag 0x2 creates the customer with no sync id (Bob), 0x20 the one holding -1 (Cy), and 0x22
    // both, in query order.
    struct Case {
        int flags;
        Lines created;
    } const cases[] = {
        {0x0, {}},
        {0x2, {"Creating Kestrine Customer for QB Customer 'Bob'"}},
        {0x20, {"Creating Kestrine Customer for QB Customer 'Cy'"}},
        {0x22, {"Creating Kestrine Customer for QB Customer 'Bob'", "Creating Kestrine Customer for QB Customer 'Cy'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        m_profile.m_customerSyncFlags = c.flags;
        CSyncEngine& engine = Opened();
        AnswerCustomerQuery({{"12-1", "Bob", 0, ""}, {"13-1", "Cy", 0, "-1"}});
        // The store's customers, read once before the first is created: none
        // of them is Bob's or Cy's.
        const size_t listRead = c.created.empty() ? 0 : 1;
        // The list-read reply is queued only when something is created, because with flags 0 the
        // store list is never read.
        if (listRead != 0)
            StoreAnswers({"<Status success=\"1\"/><Customer id=\"3\" login=\"Dee\"/>"});
        // Each creation gets its own reply with a new id, 40 and then 41.
        for (size_t i = 0; i < c.created.size(); ++i)
            StoreAnswers({"<Status success=\"1\"/><Customer id=\"" + std::to_string(40 + i) + "\"/>"});
        const size_t before = m_http.Sent().size();
        // The second argument is 1 here, as in the full-scan case of the next test, so no
        // modified-date filter is involved.
        EXPECT_EQ(1, engine.SyncCustomersFromQB(0, 1));
        // With 0x22 this is 1 list read + 2 creations = 3 store requests.
        EXPECT_EQ(listRead + c.created.size(), m_http.Sent().size() - before);
        Lines logged;
        for (const std::string& line : PassLines()) {
            if (line.compare(0, 8, "Creating") == 0)
                logged.push_back(line);
        }
        EXPECT_EQ(c.created, logged);
        EXPECT_EQ(static_cast<int>(c.created.size()), engine.GetCounter(COUNT_STORE_CUSTOMERS_ADDED));
        // Each new store id replaces the missing or -1 association.
        Lines requests = QBRequestNames();
        // The query plus one QuickBooks request per created customer; with 0x22 that makes 3.
        EXPECT_EQ(1 + c.created.size(), requests.size());
    }
}

TEST_F(CustomerSyncTest, WithoutALastSynchronizationEveryCustomerIsQueried)
{
    // Only a parsable last time together with fullScan 0 adds FromModifiedDate; an empty or
    // unparsable time, or fullScan 1, queries every customer.
    struct Case {
        const char* last;
        int fullScan;
        bool since;
    } const cases[] = {
        {"", 0, false},
        {"garbage", 0, false},
        {"2024-06-01T10:00:00", 0, true},
        {"2024-06-01T10:00:00", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        CSyncEngine& engine = Connected();
        m_profile.m_lastSynchronization = c.last;
        // The "no match" refusal still lets the pass return 1, so an empty company is not an
        // error.
        AnswerCustomerQuery({});
        EXPECT_EQ(1, engine.SyncCustomersFromQB(ParseIsoTime(c.last), c.fullScan));
        ASSERT_EQ(1u, m_qb.Requests().size());
        EXPECT_EQ(c.since, m_qb.LastRequest().find("<FromModifiedDate>2024-06-01T10:00:00</FromModifiedDate>") !=
                               std::string::npos);
    }
}

// Unlike code 1, a refusal with code 3250 ends the pass with 0, shows the QuickBooks message as an
// error and sends nothing to the store.
TEST_F(CustomerSyncTest, AFailedQueryEndsThePassInsteadOfLookingEmpty)
{
    CRecordingSyncWindow window(true, false);
    CSyncEngine& engine = MakeEngine(&window);
    ASSERT_EQ(1, engine.ConnectQuickBooks());
    ASSERT_EQ(1, engine.ConnectStore());
    m_qb.SetResponse("CustomerQueryRq", Refused("CustomerQueryRs", 3250, "This feature is not enabled"));
    EXPECT_EQ(0, engine.SyncCustomersFromQB(0, 1));
    EXPECT_EQ((Lines{"error: QuickBooks Error: This feature is not enabled"}), window.Lines("error: "));
    EXPECT_TRUE(m_http.Sent().empty());
}

TEST_F(CustomerSyncTest, TheConnectorsRefusalDropsAnAssociationAndNothingElseDoes)
{
    // Only the connector's "not found" or "List ID mismatch" status makes the engine delete the
    // QuickBooks association (DataExtDelRq); with no sync id there is nothing to delete, and other
    // refusals or an empty reply fail the pass.
    struct Case {
        const char* name;
        std::string syncId;
        std::string status;
        int result;
        Lines qbRequests;
        const char* logLine;
        int updated, added;
    } const cases[] = {
        {"update not found", "5",
         "<Status success=\"0\" field=\"Tandrel_Customer_ID\" error=\"Customer #5 not found\"/>", 1,
         {"DataExtDelRq"}, "Removing association between Missing Kestrine Customer #5 and QB Customer 'Ann'", 1, 0},
        {"update mismatch", "5",
         "<Status success=\"0\" field=\"Tandrel_Customer_List_ID\" error=\"List ID mismatch\"/>", 1,
         {"DataExtDelRq"}, "Removing mismatched association between Kestrine Customer #5 and QB Customer 'Ann'", 1, 0},
        {"create mismatch", "",
         "<Status success=\"0\" field=\"Tandrel_Customer_List_ID\" error=\"List ID mismatch\"/>", 1, {},
         "Removing mismatched association between Kestrine Customer #0 and QB Customer 'Ann'", 0, 0},
        {"wrong store code", "5", "<Status success=\"0\" field=\"Store_Code\" error=\"Store 'X' not found\"/>", 0, {},
         "Kestrine Error: Store 'X' not found", 0, 0},
        {"no status", "5", "", 0, {}, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_profile.m_customerSyncFlags = 0x2;
        // What an earlier case left unsettled is not this case's.
        m_profile.m_agreements.clear();
        CSyncEngine& engine = Opened();
        AnswerCustomerQuery({{"10-1", "Ann", 0, c.syncId}});
        // The query's request is also dropped further down with erase(begin()), so qbRequests
        // lists only what follows the query.
        m_qb.ClearRequests();
        // A new customer is looked for among the store's first.
        if (c.syncId[0] == '\0')
            StoreAnswers({"<Status success=\"1\"/>"});
        StoreAnswers({c.status});
        // An incremental run after the last one (the customer changed
        // since): the pair, linked before agreements were kept, goes as the
        // clock says, without the store's list.
        m_profile.m_lastSynchronization = "2024-06-01T09:00:00";
        EXPECT_EQ(c.result, engine.SyncCustomersFromQB(ParseIsoTime("2024-06-01T09:00:00"), 0));
        Lines requests = QBRequestNames();
        requests.erase(requests.begin());
        EXPECT_EQ(c.qbRequests, requests);
        if (c.logLine != nullptr) {
            ASSERT_FALSE(PassLines().empty());
            // Compares against the last line the pass wrote.
            EXPECT_EQ(c.logLine, PassLines().back());
        }
        EXPECT_EQ(c.updated, engine.GetCounter(COUNT_STORE_CUSTOMERS_UPDATED));
        EXPECT_EQ(c.added, engine.GetCounter(COUNT_STORE_CUSTOMERS_ADDED));
        // The refused-but-handled cases return 1 and still flag a non-fatal error; the failing
        // cases return 0 without one.
        EXPECT_EQ(c.result == 0 ? 0 : 1, engine.HasNonFatalError());
    }
}

TEST_F(CustomerSyncTest, BothPassesShowTheirProgressInHalves)
{
    // Direction 0 runs both passes: QuickBooks to store first, then store to QuickBooks.
    m_profile.m_customerSyncDirection = 0;
    m_profile.m_lastSynchronization = "2024-06-01T10:00:00";
    CRecordingSyncWindow window(true, false);
    CSyncEngine& engine = MakeEngine(&window);
    ASSERT_EQ(1, engine.ConnectQuickBooks());
    AnswerCustomerQuery({{"10-1", "Ann", 0, "5"}, {"11-1", "Bob", 0, "6"}});
    // Two updates, one for each linked customer, then the reply to the store pass's list download
    // (CSTS).
    StoreAnswers({"<Status success=\"1\"/><Customer id=\"5\"/>", "<Status success=\"1\"/><Customer id=\"6\"/>",
                  "<Status success=\"1\"/>"});
    EXPECT_EQ(1, engine.SyncCustomers());
    EXPECT_EQ((Lines{"Loading list of modified customers from QuickBooks", "Synchronizing customers from QuickBooks",
                     "Synchronizing customers from QuickBooks: 1 of 2", "Synchronizing customers from QuickBooks: 2 of 2",
                     "Downloading list of modified customers from Kestrine", "Synchronizing customers from Kestrine"}),
              window.m_statuses);
    // The QuickBooks pass takes half of the bar in three steps of 50/3 ≈ 16.6667, and the store
    // pass takes the other half in a single step of 50.
    EXPECT_EQ((Lines{"step 16.6667", "step 16.6667", "step 16.6667", "step 50.0000"}), window.Lines("step "));
    EXPECT_EQ((Lines{"CSYC", "CSYC", "CSTS"}), StoreActions(m_http));
}

TEST_F(CustomerSyncTest, CancelStopsThePassBeforeTheNextCustomer)
{
    m_profile.m_customerSyncDirection = 0;
    CRecordingSyncWindow window(true, false);
    // Cancels as soon as the first customer's progress is shown, after Ann's update is queued but
    // before Bob's.
    window.m_cancelOnStatus = [](const std::string& status) { return status == "Synchronizing customers from QuickBooks: 1 of 2"; };
    CSyncEngine& engine = MakeEngine(&window);
    ASSERT_EQ(1, engine.ConnectQuickBooks());
    AnswerCustomerQuery({{"10-1", "Ann", 0, "5"}, {"11-1", "Bob", 0, "6"}});
    StoreAnswers({"<Status success=\"1\"/><Customer id=\"5\"/>", "<Status success=\"1\"/>"});
    // A cancelled run still returns 1.
    EXPECT_EQ(1, engine.SyncCustomers());
    // The second pass still downloads its list, then stops at once.
    EXPECT_EQ((Lines{"CSYC", "CSTS"}), StoreActions(m_http));
    EXPECT_TRUE(engine.WasCancelled());
    // After a cancel, SyncProducts returns 1 without any store request, so the action count stays
    // at 2.
    EXPECT_EQ(1, engine.SyncProducts());
    EXPECT_EQ(2u, StoreActions(m_http).size());
}

}  // namespace
