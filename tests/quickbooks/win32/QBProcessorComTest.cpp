#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <memory>

#include "QBProcessorStandIn.h"
#include "quickbooks/QBRequestProcessor.h"

namespace {

class QBProcessorCom : public ::testing::Test {
protected:
    // If OLE cannot start, the test stops before any class object is registered.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
};

typedef std::unique_ptr<CQBRequestProcessor> ProcessorPtr;

TEST_F(QBProcessorCom, CallsEveryOperationByNameWithItsArguments)
{
    CQBProcessorStandIn standIn;
    standIn.SetTicket("{TICKET-1}");
    standIn.SetResponse("HostQueryRq", "<QBXML>host caf\xE9</QBXML>");
    standIn.SetSubscriptionResponse("<QBXML>subscribed</QBXML>");
    {
        std::string error;
        ProcessorPtr p(DefaultQBProcessorFactory()->Create(QB_PROCESSOR_NEWER, &error));
        ASSERT_TRUE(p != nullptr) << error;
        std::string ticket, response, subscribed;
        EXPECT_EQ(QB_S_OK, p->OpenConnection(nullptr, "Kestrine"));
        // The 0xE9 byte in the path and in the response checks that 8-bit text survives the trip
        // to wide strings and back in both directions.
        EXPECT_EQ(QB_S_OK, p->BeginSession("C:\\Company \xE9.qbw", 2, ticket));
        EXPECT_EQ("{TICKET-1}", ticket);
        EXPECT_EQ(QB_S_OK, p->ProcessRequest(ticket.c_str(), "<QBXMLMsgsRq><HostQueryRq/></QBXMLMsgsRq>", response));
        EXPECT_EQ("<QBXML>host caf\xE9</QBXML>", response);
        EXPECT_EQ(QB_S_OK, p->ProcessSubscription("<QBXMLSubscriptionMsgsRq/>", subscribed));
        EXPECT_EQ("<QBXML>subscribed</QBXML>", subscribed);
        EXPECT_EQ(QB_S_OK, p->EndSession(ticket.c_str()));
        EXPECT_EQ(QB_S_OK, p->CloseConnection());
        // The object still takes calls after CloseConnection. This call checks that an empty
        // string arrives as empty text, not as "<null>".
        EXPECT_EQ(QB_S_OK, p->BeginSession("", 0, ticket));
    }
    EXPECT_EQ(0, standIn.LiveObjects());  // every reference released

    const auto& j = standIn.Journal();
    // One journal entry for each of the seven calls. The null first argument of OpenConnection is
    // journaled as "<null>", and the integer 2 as "2".
    ASSERT_EQ(7u, j.size());
    EXPECT_EQ((std::vector<std::string>{"<null>", "Kestrine"}), j[0].arguments);
    EXPECT_EQ((std::vector<std::string>{"C:\\Company \xE9.qbw", "2"}), j[1].arguments);
    EXPECT_EQ((std::vector<std::string>{"{TICKET-1}", "<QBXMLMsgsRq><HostQueryRq/></QBXMLMsgsRq>"}), j[2].arguments);
    EXPECT_EQ("ProcessSubscription", j[3].method);
    EXPECT_EQ((std::vector<std::string>{"{TICKET-1}"}), j[4].arguments);
    EXPECT_EQ("CloseConnection", j[5].method);
    EXPECT_TRUE(j[5].arguments.empty());
    EXPECT_EQ((std::vector<std::string>{"", "0"}), j[6].arguments);  // empty text is not "no string"
}

TEST_F(QBProcessorCom, FailureCodesArriveFromExceptionsAndReturns)
{
    CQBProcessorStandIn standIn;
    // true delivers the code as a dispatch exception, and false returns it from Invoke. The two
    // checks below expect the same code back either way.
    standIn.FailCall("OpenConnection", static_cast<HRESULT>(0x80040408), true);
    standIn.FailCall("ProcessRequest", static_cast<HRESULT>(0x8004040C), false);
    std::string error, response;
    ProcessorPtr p(DefaultQBProcessorFactory()->Create(QB_PROCESSOR_NEWER, &error));
    ASSERT_TRUE(p != nullptr);
    EXPECT_EQ(static_cast<QBResultCode>(0x80040408), p->OpenConnection("", "Kestrine"));
    EXPECT_EQ(static_cast<QBResultCode>(0x8004040C), p->ProcessRequest("t", "<a/>", response));
}

TEST_F(QBProcessorCom, OlderInterfaceHasNoSubscriptionCall)
{
    CQBProcessorStandIn standIn;
    std::string error, response;
    ProcessorPtr p(DefaultQBProcessorFactory()->Create(QB_PROCESSOR_OLDER, &error));
    ASSERT_TRUE(p != nullptr);
    // The older kind's object never resolves the ProcessSubscription name, so only that call fails
    // and the others still work.
    EXPECT_TRUE(QBFailed(p->ProcessSubscription("<a/>", response)));
    EXPECT_EQ(QB_S_OK, p->OpenConnection(nullptr, "Kestrine"));
}

TEST_F(QBProcessorCom, ClassCreationFailureCarriesTheErrorDescription)
{
    CQBProcessorStandIn standIn;
    standIn.FailCreation(QB_PROCESSOR_NEWER, "Class not registered here");
    std::string error;
    EXPECT_EQ(nullptr, DefaultQBProcessorFactory()->Create(QB_PROCESSOR_NEWER, &error));
    EXPECT_EQ("Class not registered here", error);
    ProcessorPtr older(DefaultQBProcessorFactory()->Create(QB_PROCESSOR_OLDER, &error));
    EXPECT_TRUE(older != nullptr);
}

TEST_F(QBProcessorCom, WithoutTheProcessorCreationFailsWithoutDescription)
{
    std::string error = "stale";
    EXPECT_EQ(nullptr, DefaultQBProcessorFactory()->Create(QB_PROCESSOR_NEWER, &error));
    EXPECT_EQ("", error);
}

}  // namespace
