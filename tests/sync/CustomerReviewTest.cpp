// The customer passes where a reply or a setting decides what is linked,
// flagged or overwritten: a store reply without the new customer's id, a
// QuickBooks customer that cannot be made inactive, and "QuickBooks wins"
// against "the store wins".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sync/SyncTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

std::string Ok(const std::string& rs, const std::string& body = std::string())
{
    return CFakeQBProcessorFactory::Envelope("<" + rs +
                                             " statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">" +
                                             body + "</" + rs + ">\n");
}

std::string Refused(const std::string& rs, int code, const std::string& message)
{
    return CFakeQBProcessorFactory::Envelope("<" + rs + " statusCode=\"" + std::to_string(code) +
                                             "\" statusSeverity=\"Error\" statusMessage=\"" + message + "\" />\n");
}

class CustomerReviewTest : public SyncTest {
protected:
    CustomerReviewTest()
    {
        CFieldMappingList& list = m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
        list.RemoveAll();
        list.Add(new CFieldMapping("login", "name", MAP_STORE_TO_QB | MAP_ON_CREATE), LIST_TAIL);
        list.Add(new CFieldMapping("bill_fname", "firstname",
                                   MAP_QB_TO_STORE | MAP_STORE_TO_QB | MAP_ON_CREATE | MAP_ON_UPDATE),
                 LIST_TAIL);
    }

    CSyncEngine& Connected()
    {
        CSyncEngine& engine = MakeEngine(nullptr);
        m_profile.m_customerSyncDirection = 3;
        EXPECT_EQ(1, engine.Run());
        m_qb.ClearRequests();
        m_logLines = LogLines().size();
        return engine;
    }

    // syncId empty: no "SyncID-" field.
    std::string CustomerRet(const std::string& listID, const std::string& name, const std::string& syncId,
                            const std::string& firstName = "Annie",
                            const std::string& timeModified = "2024-06-01T10:00:00")
    {
        std::string ret = "<CustomerRet><ListID>" + listID + "</ListID><TimeModified>" + timeModified +
                          "</TimeModified><EditSequence>7</EditSequence><Name>" + name + "</Name><FullName>" + name +
                          "</FullName><IsActive>true</IsActive><FirstName>" + firstName +
                          "</FirstName><Sublevel>0</Sublevel>";
        if (!syncId.empty())
            ret += "<DataExtRet><OwnerID>" + std::string(QB_OWNER_ID) + "</OwnerID><DataExtName>" +
                   m_engine->SyncIdName() + "</DataExtName><DataExtType>STR255TYPE</DataExtType><DataExtValue>" +
                   syncId + "</DataExtValue></DataExtRet>";
        return ret + "</CustomerRet>";
    }

    // The requests QuickBooks received, by their first element, and the
    // first request with that element.
    std::string FirstRequest(const std::string& element) const
    {
        for (const std::string& request : m_qb.Requests()) {
            std::vector<std::string> names = CFakeQBProcessorFactory::RequestElements(request);
            if (!names.empty() && names.front() == element)
                return request;
        }
        return std::string();
    }

    Lines PassLines() const
    {
        Lines lines = LogLines();
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(std::min(m_logLines, lines.size())));
        return lines;
    }

    size_t m_logLines = 0;
};

// A store that reports a new customer as created but names no id has
// created nothing the QuickBooks customer could be linked to: writing
// "SyncID-" 0 would have every later run send it as a new customer again.
TEST_F(CustomerReviewTest, ACreatedStoreCustomerWithoutAnIdIsLinkedToNothing)
{
    m_profile.m_customerSyncFlags = 0x2;
    CSyncEngine& engine = Connected();
    m_qb.SetResponse("CustomerQueryRq", Ok("CustomerQueryRs", CustomerRet("12-1", "Bob", "")));
    // The store's customers (none is Bob), then the create.
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
    m_http.AddReply(ConnectorReply("<Status success=\"1\" message=\"Customer added\"/>"));
    EXPECT_EQ(0, engine.SyncCustomersFromQB(0, 1));
    EXPECT_EQ((Lines{"CustomerQueryRq"}), QBRequestNames());
    EXPECT_EQ(0, engine.GetCounter(COUNT_STORE_CUSTOMERS_ADDED));
    ASSERT_FALSE(PassLines().empty());
    EXPECT_EQ("Kestrine Error: The store's reply to the customer update named no customer", PassLines().back());
}

// A deleted store customer whose QuickBooks customer cannot be made
// inactive is a problem the user must read about, though the pass goes on.
TEST_F(CustomerReviewTest, AFailedDeactivationIsANonFatalError)
{
    struct Case {
        const char* name;
        bool refuse;
    } const cases[] = {{"made inactive", false}, {"refused", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSyncEngine& engine = Connected();
        m_qb.SetResponse("CustomerQueryRq", Ok("CustomerQueryRs", CustomerRet("10-1", "Dana", "7")));
        if (c.refuse)
            m_qb.SetResponse("CustomerModRq", Refused("CustomerModRs", 3175, "The record is in use"));
        else
            m_qb.SetResponse("CustomerModRq", Ok("CustomerModRs", CustomerRet("10-1", "Dana", "")));
        m_http.AddReply(ConnectorReply("<Status success=\"1\"/><Customer id=\"7\" login=\"dana\" "
                                       "qb_listid=\"10-1\" deleted=\"1\"/>"));
        m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
        EXPECT_EQ(1, engine.SyncCustomersFromStore(0, 0));
        EXPECT_EQ((Lines{"CustomerQueryRq", "CustomerModRq", "DataExtModRq"}), QBRequestNames());
        EXPECT_EQ(c.refuse ? 1 : 0, engine.HasNonFatalError());
        const Lines lines = PassLines();
        EXPECT_EQ(c.refuse, std::find(lines.begin(), lines.end(), "Unable to set customer 'Dana' as inactive") !=
                                lines.end());
    }
}

// QuickBooks may answer the modification with the customer's custom
// fields, which replace the record's list: the "-1" mark must not be built
// from an entry of the list it had before.
TEST_F(CustomerReviewTest, TheDeletedMarkSurvivesTheModificationsReply)
{
    CSyncEngine& engine = Connected();
    m_qb.SetResponse("CustomerQueryRq", Ok("CustomerQueryRs", CustomerRet("10-1", "Dana", "7")));
    m_qb.SetResponse("CustomerModRq", Ok("CustomerModRs", CustomerRet("10-1", "Dana", "7")));
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/><Customer id=\"7\" login=\"dana\" "
                                   "qb_listid=\"10-1\" deleted=\"1\"/>"));
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
    EXPECT_EQ(1, engine.SyncCustomersFromStore(0, 0));
    ASSERT_EQ((Lines{"CustomerQueryRq", "CustomerModRq", "DataExtModRq"}), QBRequestNames());
    const std::string mark = FirstRequest("DataExtModRq");
    EXPECT_NE(std::string::npos, mark.find(std::string("<OwnerID>") + QB_OWNER_ID + "</OwnerID>"));
    EXPECT_NE(std::string::npos, mark.find(std::string("<DataExtName>") + engine.SyncIdName() + "</DataExtName>"));
    EXPECT_NE(std::string::npos, mark.find("<DataExtValue>-1</DataExtValue>"));
}

// A deletion is acknowledged to the store only once QuickBooks has been
// asked: a failed look-up is no "customer not there".
TEST_F(CustomerReviewTest, ADeletionIsNotAcknowledgedAfterAFailedLookUp)
{
    CRecordingSyncWindow window(true, false);
    CSyncEngine& engine = MakeEngine(&window);
    ASSERT_EQ(1, engine.ConnectQuickBooks());
    ASSERT_EQ(1, engine.ConnectStore());
    m_qb.ClearRequests();
    m_qb.SetResponse("CustomerQueryRq", Refused("CustomerQueryRs", 3250, "Access denied"));
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/><Customer id=\"7\" login=\"dana\" "
                                   "qb_listid=\"10-1\" deleted=\"1\"/>"));
    EXPECT_EQ(0, engine.SyncCustomersFromStore(0, 0));
    EXPECT_EQ((Lines{"CustomerQueryRq"}), QBRequestNames());
    EXPECT_EQ((Lines{"CSTS"}), StoreActions(m_http));
    EXPECT_EQ((Lines{"error: QuickBooks Error: Access denied"}), window.Lines("error: "));
}

// "Customer Sync Resolution" 1 (QuickBooks wins): store updates carry the
// overwrite flag; and a store customer matched by name, a first link, keeps
// the winner's value where both sides hold one, whenever the QuickBooks
// customer last changed.
TEST_F(CustomerReviewTest, QuickBooksWinsOnlyWithResolutionOne)
{
    struct Case {
        int resolution;
        const char* timeModified;
        bool overwrite;
        const char* firstName;  // sent back to QuickBooks; null: nothing sent
    } const cases[] = {
        {0, "2024-06-02T10:00:00", false, "Ann"},
        {1, "2024-06-02T10:00:00", true, nullptr},
        {0, "2024-05-31T10:00:00", false, "Ann"},
        {1, "2024-05-31T10:00:00", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.resolution) + " " + c.timeModified);
        m_profile.m_customerSyncResolution = c.resolution;
        m_profile.m_customerSyncFlags = 0x1;
        m_profile.m_agreements.clear();
        CSyncEngine& engine = Connected();
        m_profile.m_customerSyncDirection = 0;
        const size_t before = m_http.Sent().size();
        const int64_t cutoff = ParseIsoTime("2024-05-01T10:00:00");

        // A pair linked before agreements were kept, changed in QuickBooks
        // since the last run: it goes as the clock says.
        m_profile.m_lastSynchronization = "2024-05-01T10:00:00";
        m_qb.SetResponse("CustomerQueryRq",
                         Ok("CustomerQueryRs", CustomerRet("10-1", "ann", "5", "Annie", c.timeModified)));
        m_http.AddReply(ConnectorReply("<Status success=\"1\"/><Customer id=\"5\" login=\"ann\"/>"));
        EXPECT_EQ(1, engine.SyncCustomersFromQB(cutoff, 0));
        ASSERT_EQ(before + 1, m_http.Sent().size());
        const std::string& sent = m_http.Sent()[before].body;
        EXPECT_EQ(c.overwrite, sent.find("Tandrel_Customer_Overwrite=1") != std::string::npos);
        EXPECT_NE(std::string::npos, sent.find("Tandrel_Customer_Sync=0"));

        // The store customer has no "qb_listid": found by its login. A run of
        // its own, which reads no agreement: the send above may have left one.
        m_profile.m_agreements.clear();
        CSyncEngine& linking = Connected();
        m_profile.m_customerSyncDirection = 0;
        m_qb.ClearRequests();
        m_qb.SetResponse("CustomerQueryRq",
                         Ok("CustomerQueryRs", CustomerRet("10-1", "ann", "", "Annie", c.timeModified)));
        m_http.AddReply(ConnectorReply("<Status success=\"1\"/><Customer id=\"5\" login=\"ann\" bill_fname=\"Ann\"/>"));
        m_http.AddReply(ConnectorReply("<Status success=\"1\"/><Customer id=\"5\"/>"));
        const size_t listed = m_http.Sent().size();
        EXPECT_EQ(1, linking.SyncCustomersFromStore(cutoff, 0));
        EXPECT_NE(std::string::npos, FirstRequest("CustomerQueryRq").find("<FullName>ann</FullName>"));
        if (c.firstName != nullptr) {
            EXPECT_NE(std::string::npos,
                      FirstRequest("CustomerModRq").find(std::string("<FirstName>") + c.firstName + "</FirstName>"));
        } else {
            EXPECT_EQ("", FirstRequest("CustomerModRq"));
            // QuickBooks' first name reaches the store customer instead.
            ASSERT_EQ(listed + 2, m_http.Sent().size());
            EXPECT_NE(std::string::npos, m_http.Sent()[listed + 1].body.find("Tandrel_Customer_BillFirstName=Annie"));
        }
        EXPECT_EQ(c.firstName != nullptr ? 1 : 0, linking.GetCounter(COUNT_QB_CUSTOMERS_UPDATED));
    }
}

}  // namespace
