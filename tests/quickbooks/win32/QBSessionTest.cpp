// The QuickBooks session against the stand-in request processor, through
// real COM: life cycle, status rules, error texts and the trace file.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "QBProcessorStandIn.h"
#include "quickbooks/QBSession.h"
#include "support/win32/OwnerOnly.h"

namespace {

std::string HostResponse(const std::string& versions)
{
    return "<?xml version=\"1.0\" ?>\n<QBXML>\n<QBXMLMsgsRs>\n"
           "<HostQueryRs requestID=\"0\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\n"
           "<HostRet><ProductName>QuickBooks Pro 2024</ProductName><MajorVersion>34</MajorVersion>" +
           versions + "</HostRet>\n</HostQueryRs>\n</QBXMLMsgsRs>\n</QBXML>\n";
}

std::string StatusResponse(const char* element, const char* code, const char* severity, const char* message, const char* body = "")
{
    return std::string("<?xml version=\"1.0\" ?>\n<QBXML><QBXMLMsgsRs><") + element + " requestID=\"1\" statusCode=\"" + code +
           "\" statusSeverity=\"" + severity + "\" statusMessage=\"" + message + "\">" + body + "</" + element +
           "></QBXMLMsgsRs></QBXML>";
}

const char kAccountRequest[] = "<QBXML><QBXMLMsgsRq onError = \"stopOnError\"><AccountQueryRq /></QBXMLMsgsRq></QBXML>";

class QBSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // OLE is initialised before the processor object is created, and TearDown undoes the two
        // steps in the reverse order.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        standIn.reset(new CQBProcessorStandIn);
        // The versions are deliberately out of order. A text comparison would rank "8.0" above
        // "12.0" because '8' > '1', while a numeric comparison picks 12.0.
        standIn->SetResponse("HostQueryRq", HostResponse("<SupportedQBXMLVersion>2.0</SupportedQBXMLVersion>"
                                                         "<SupportedQBXMLVersion>12.0</SupportedQBXMLVersion>"
                                                         "<SupportedQBXMLVersion>8.0</SupportedQBXMLVersion>"));
    }
    void TearDown() override
    {
        // The processor object is released before OleUninitialize, so COM is still initialised
        // when it goes away.
        standIn.reset();
        OleUninitialize();
    }
    std::unique_ptr<CQBProcessorStandIn> standIn;
};

TEST_F(QBSessionTest, BeginRequestsAndEndInTheProcessorsOrder)
{
    {
        // A null first argument reaches OpenConnection as "<null>", as j[0] shows below.
        CQBSession session(nullptr, "Kestrine", nullptr);
        ASSERT_EQ(1, session.BeginSession("C:\\Books\\Shop.qbw", 2)) << session.GetLastError();
        EXPECT_DOUBLE_EQ(12.0, session.GetHostQBXMLVersion());  // numeric, not textual
        EXPECT_EQ(1, session.SendRequest(kAccountRequest));
        EXPECT_EQ(1, session.EndSession());
        // After EndSession the session holds no processor object.
        EXPECT_EQ(0, standIn->LiveObjects());
        EXPECT_EQ(0, session.SendRequest(kAccountRequest));  // no interface any more
        // Call failures read "Error communicating with QuickBooks: " followed by HResultText of
        // the code. This code has no text of its own, so it shows as "Unknown error" plus its hex
        // value.
        EXPECT_STREQ("Error communicating with QuickBooks: Unknown error 0x80004003", session.GetLastError());
    }
    // There are two ProcessRequest calls: BeginSession's own host query and the account request.
    // The request sent after EndSession never reaches the processor, and the session's destruction
    // at the closing brace adds no calls.
    EXPECT_EQ((std::vector<std::string>{"OpenConnection", "BeginSession", "ProcessRequest", "ProcessRequest", "EndSession",
                                        "CloseConnection"}),
              standIn->Methods());
    // The journal entries in order: 0 OpenConnection, 1 BeginSession, 2 host query, 3 account
    // request, 4 EndSession.
    const auto& j = standIn->Journal();
    EXPECT_EQ((std::vector<std::string>{"<null>", "Kestrine"}), j[0].arguments);
    EXPECT_EQ((std::vector<std::string>{"C:\\Books\\Shop.qbw", "2"}), j[1].arguments);
    // arguments[1] of a ProcessRequest entry is the request text.
    EXPECT_EQ("HostQueryRq", CQBProcessorStandIn::FirstRequestElement(j[2].arguments[1]));
    // The ticket BeginSession returned is the first argument of every later call on that session.
    EXPECT_EQ("{stand-in-ticket}", j[3].arguments[0]);
    EXPECT_EQ("{stand-in-ticket}", j[4].arguments[0]);
}

TEST_F(QBSessionTest, OpenModesOtherThanZeroAndOneArePassedAsTwo)
{
    // Modes 5 and -1 lie outside the range on either side. For example, mode 5 is journalled as
    // "2" and mode 1 as "1".
    for (int mode : {0, 1, 2, 5, -1}) {
        // The journal is cleared on each pass, so j[0] and j[1] are this session's OpenConnection
        // and BeginSession.
        standIn->ClearJournal();
        CQBSession session("", "Kestrine", nullptr);
        ASSERT_EQ(1, session.BeginSession("", mode));
        const auto& j = standIn->Journal();
        EXPECT_EQ((std::vector<std::string>{"", "Kestrine"}), j[0].arguments);  // empty id is not "no id"
        EXPECT_EQ(std::to_string(mode == 0 || mode == 1 ? mode : 2), j[1].arguments[1]);
    }
}

TEST_F(QBSessionTest, BeginTwiceEndsTheFirstSessionFirst)
{
    CQBSession session(nullptr, "Kestrine", nullptr);
    ASSERT_EQ(1, session.BeginSession(nullptr, 2));
    // The second BeginSession first ends and closes the running session, then opens a new
    // connection, as the method list shows.
    ASSERT_EQ(1, session.BeginSession(nullptr, 2));
    EXPECT_EQ((std::vector<std::string>{"OpenConnection", "BeginSession", "ProcessRequest", "EndSession", "CloseConnection",
                                        "OpenConnection", "BeginSession", "ProcessRequest"}),
              standIn->Methods());
    EXPECT_EQ("<null>", standIn->Journal()[1].arguments[0]);  // no company file: no string
    // Only the second session's object is still alive.
    EXPECT_EQ(1, standIn->LiveObjects());
}

TEST_F(QBSessionTest, OlderClassServesSessionsButNotSubscriptions)
{
    // When only the newer class fails to be created, the session falls back to the older class for
    // sessions and requests.
    standIn->FailCreation(QB_PROCESSOR_NEWER, "The newer processor is not installed");
    CQBSession session(nullptr, "Kestrine", nullptr);
    EXPECT_EQ(1, session.BeginSession("", 2)) << session.GetLastError();
    EXPECT_EQ(1, session.SendRequest(kAccountRequest));
    // Subscriptions need the newer class. The failure text is that class's creation error
    // description.
    EXPECT_EQ(0, session.SendSubscription("<QBXML />"));
    EXPECT_STREQ("Unable to load QBXML object: The newer processor is not installed", session.GetLastError());

    // Now neither class can be created, so BeginSession fails with the older class's description.
    standIn->FailCreation(QB_PROCESSOR_OLDER, "Neither is the older one");
    EXPECT_EQ(0, session.BeginSession("", 2));
    EXPECT_STREQ("Unable to load QBXML object: Neither is the older one", session.GetLastError());
}

TEST_F(QBSessionTest, WithoutAnyProcessorTheLoadFailsWithUnknownError)
{
    // With no processor object at all, creation fails without any description, so the text ends in
    // "Unknown error" with no code.
    standIn.reset();
    CQBSession session(nullptr, "Kestrine", nullptr);
    EXPECT_EQ(0, session.BeginSession("", 2));
    EXPECT_STREQ("Unable to load QBXML object: Unknown error", session.GetLastError());
}

TEST_F(QBSessionTest, SubscriptionUsesAFreshConnectionWithoutSession)
{
    standIn->SetSubscriptionResponse(StatusResponse("UIExtensionSubscriptionAddRs", "0", "Info", "Status OK"));
    CQBSession session(nullptr, "Kestrine", nullptr);
    ASSERT_EQ(1, session.BeginSession("", 2));
    // The journal is cleared after BeginSession, so the list below holds only what
    // SendSubscription does.
    standIn->ClearJournal();
    EXPECT_EQ(1, session.SendSubscription("<QBXML><QBXMLSubscriptionMsgsRq /></QBXML>")) << session.GetLastError();
    // The subscription ends the open session and closes its connection. It then opens a new
    // connection and calls ProcessSubscription without any BeginSession.
    EXPECT_EQ((std::vector<std::string>{"EndSession", "CloseConnection", "OpenConnection", "ProcessSubscription"}),
              standIn->Methods());
    standIn->ClearJournal();
    EXPECT_EQ(1, session.EndSession());  // no ticket: the connection just goes
    EXPECT_TRUE(standIn->Methods().empty());
    EXPECT_EQ(0, standIn->LiveObjects());
}

// One status code and severity, with the results that SendRequest, SendSubscription and
// LastRequestFailed must give for a reply carrying them.
struct StatusCase {
    const char* code;
    const char* severity;
    int request;       // SendRequest's result
    int subscription;  // SendSubscription's result
    int failed;        // LastRequestFailed after the request
};

// Code 0 passes whatever the severity. Codes 3100 and 500 with severity Warn pass a request but
// fail a subscription, and "WARN" behaves the same as "Warn". Codes 1 and 3120 fail the request
// without marking it failed, while 3170 and 3200 mark it failed.
const StatusCase kStatusCases[] = {
    {"0", "Info", 1, 1, 0},
    {"0", "Error", 1, 1, 0},
    {"3100", "Warn", 1, 0, 0},
    {"3100", "WARN", 1, 0, 0},
    {"500", "Warn", 1, 0, 0},
    {"1", "Info", 0, 0, 0},  // no match: a find's none is not a failure
    {"3120", "Error", 0, 0, 0},  // a query's object ID that names nothing: not found
    {"3170", "Error", 0, 0, 1},
    {"3200", "Info", 0, 0, 1},
    {"abc", "Error", 1, 1, 0},  // atoi reads 0
};

TEST_F(QBSessionTest, StatusRulesOfRequestsAndSubscriptions)
{
    for (const auto& c : kStatusCases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.severity);
        // The message carries &quot; entities, and the expected error text shows them decoded to
        // plain quotes.
        std::string response = StatusResponse("AccountQueryRs", c.code, c.severity, "Object &quot;x&quot; failed");
        standIn->SetResponse("AccountQueryRq", response);
        // The same reply serves both kinds of call, so the request rules and the subscription
        // rules are compared on identical input.
        standIn->SetSubscriptionResponse(response);
        // A new session per row lets each row start with a fresh error text and failure flag.
        CQBSession session(nullptr, "Kestrine", nullptr);
        ASSERT_EQ(1, session.BeginSession("", 2));
        EXPECT_EQ(c.request, session.SendRequest(kAccountRequest));
        // The error text is checked only when the request fails, because a successful request
        // gives no text to compare.
        if (!c.request) {
            EXPECT_STREQ("Object \"x\" failed", session.GetLastError());
        }
        EXPECT_EQ(c.failed, session.LastRequestFailed());
        EXPECT_EQ(c.subscription, session.SendSubscription("<QBXML />"));
    }
}

TEST_F(QBSessionTest, ResponsesWithoutStatusFailAndSeveralStatusesKeepTheLast)
{
    CQBSession session(nullptr, "Kestrine", nullptr);
    ASSERT_EQ(1, session.BeginSession("", 2));
    // This reply has no status attributes at all.
    standIn->SetResponse("AccountQueryRq", "<QBXML><QBXMLMsgsRs><AccountRet><ListID>1</ListID></AccountRet></QBXMLMsgsRs></QBXML>");
    CQBAccountList accounts(1);
    // The list is attached as a target for the AccountRet records. ClearTargets detaches it again
    // after the call, so the response root no longer points at this local list.
    session.ResponseRoot().m_accountList = &accounts;
    EXPECT_EQ(0, session.SendRequest(kAccountRequest));
    session.ResponseRoot().ClearTargets();
    // A reply without any status fails the request with "Unknown error" and marks it failed.
    EXPECT_STREQ("Unknown error", session.GetLastError());
    EXPECT_EQ(1, session.LastRequestFailed());

    // Several statuses in one message: the last recognised one decides.
    standIn->SetResponse("AccountQueryRq",
                         "<QBXML><QBXMLMsgsRs>"
                         "<AccountQueryRs statusCode=\"3100\" statusSeverity=\"Error\" statusMessage=\"first\"></AccountQueryRs>"
                         "<DataExtDefAddRs statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"ok\"/>"
                         "</QBXMLMsgsRs></QBXML>");
    // The first status (3100, Error) alone would fail the request. The later status (0, Info)
    // decides, so the request succeeds.
    EXPECT_EQ(1, session.SendRequest(kAccountRequest));
}

TEST_F(QBSessionTest, ResponsesFillTheCallersTargetsAcrossRecords)
{
    CQBSession session(nullptr, "Kestrine", nullptr);
    ASSERT_EQ(1, session.BeginSession("", 2));
    std::string body;
    // This builds three records with the ListIDs 800001-1, 800002-1 and 800003-1.
    for (int i = 1; i <= 3; ++i)
        body += "<AccountRet><ListID>80000" + std::to_string(i) + "-1</ListID><FullName>Income:Web " + std::to_string(i) +
                "</FullName></AccountRet>";
    standIn->SetResponse("AccountQueryRq", StatusResponse("AccountQueryRs", "0", "Info", "Status OK", body.c_str()));
    CQBAccountList accounts(1);
    session.ResponseRoot().m_accountList = &accounts;
    ASSERT_EQ(1, session.SendRequest(kAccountRequest));
    session.ResponseRoot().ClearTargets();
    // All three records land in the one list in reply order, so the last record is 800003-1.
    ASSERT_EQ(3, accounts.GetCount());
    EXPECT_STREQ("800003-1", accounts.GetLast()->m_header.m_listID);
}

TEST_F(QBSessionTest, ProcessorFailuresBecomeTexts)
{
    // 0x80040408 has a text of its own, "Could not start QuickBooks.", which appears in the error
    // below.
    standIn->FailCall("BeginSession", static_cast<HRESULT>(0x80040408));
    CQBSession session(nullptr, "Kestrine", nullptr);
    EXPECT_EQ(0, session.BeginSession("", 2));
    EXPECT_STREQ("Error communicating with QuickBooks: Could not start QuickBooks.", session.GetLastError());
    // The interface stays held without a ticket; a request reaches the
    // processor without one.
    standIn->ClearJournal();
    // The result is ignored here. The check is only that the request reached the processor, once,
    // with "<null>" where the ticket would go.
    session.SendRequest(kAccountRequest);
    ASSERT_EQ(1u, standIn->Journal().size());
    EXPECT_EQ("<null>", standIn->Journal()[0].arguments[0]);

    // 0x8004042E has no text, so the message is "Unknown error" followed by the code in hex.
    standIn->FailCall("ProcessRequest", static_cast<HRESULT>(0x8004042E), false);
    EXPECT_EQ(0, session.SendRequest(kAccountRequest));
    EXPECT_STREQ("Error communicating with QuickBooks: Unknown error 0x8004042E", session.GetLastError());
}

TEST_F(QBSessionTest, HostQueryFailureFailsTheBeginButKeepsTheSession)
{
    // The host query answers with status code 3 and severity Error.
    standIn->SetResponse("HostQueryRq", StatusResponse("HostQueryRs", "3", "Error", "Host unhappy"));
    CQBSession session(nullptr, "Kestrine", nullptr);
    // BeginSession reports the host's message and returns 0, yet the session stays begun:
    // EndSession below still ends it and closes the connection.
    EXPECT_EQ(0, session.BeginSession("", 2));
    EXPECT_STREQ("Host unhappy", session.GetLastError());
    standIn->ClearJournal();
    session.EndSession();
    EXPECT_EQ((std::vector<std::string>{"EndSession", "CloseConnection"}), standIn->Methods());
}

TEST_F(QBSessionTest, HostWithoutVersionsLeavesZero)
{
    // The host reply lists no SupportedQBXMLVersion elements. The version stays 0.0 while
    // BeginSession still returns 1.
    standIn->SetResponse("HostQueryRq", HostResponse(""));
    CQBSession session(nullptr, "Kestrine", nullptr);
    ASSERT_EQ(1, session.BeginSession("", 2));
    EXPECT_DOUBLE_EQ(0.0, session.GetHostQBXMLVersion());
}

TEST_F(QBSessionTest, TraceFileHoldsEachRequestAndResponseInOrder)
{
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // With 0 as the unique number, GetTempFileNameA creates the file, so the session traces into a
    // file that already exists.
    GetTempFileNameA(dir, "qbx", 0, path);
    {
        // The earlier content checks that the trace is appended after what the file already holds.
        std::ofstream existing(path, std::ios::binary);
        existing << "earlier\r\n";
    }
    std::string response = StatusResponse("AccountQueryRs", "0", "Info", "Status OK");
    standIn->SetResponse("AccountQueryRq", response);
    {
        CQBSession session(nullptr, "Kestrine", path);
        ASSERT_EQ(1, session.BeginSession("", 2));
        ASSERT_EQ(1, session.SendRequest(kAccountRequest));
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    // Respond gives the reply the processor makes to a host query, the same text the session
    // received.
    std::string host = standIn->Respond("<HostQueryRq/>");
    // Journal entry 2 is BeginSession's host-query ProcessRequest, and arguments[1] is its request
    // text.
    std::string hostRequest = standIn->Journal()[2].arguments[1];
    // The lambda turns each "\n" into "\r\n". For example, "a\nb" becomes "a\r\nb".
    auto textMode = [](std::string s) {  // the file is written in text mode
        std::string out;
        for (char c : s) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    };
    // The expected file is the earlier content followed by the host request, host reply, account
    // request and account reply, each ending in a newline.
    EXPECT_EQ("earlier\r\n" + textMode(hostRequest + "\n" + host + "\n" + kAccountRequest + "\n" + response + "\n"), contents.str());
    DeleteFileA(path);

    // Without a path nothing is written; an empty path counts as none.
    CQBSession quiet(nullptr, "Kestrine", "");
    // With an empty path the session still begins normally.
    EXPECT_EQ(1, quiet.BeginSession("", 2));
}

// Customers' custom fields may carry store passwords: a trace file the
// session creates is its owner's alone, and holds none of them.
TEST_F(QBSessionTest, ANewTraceFileGrantsItsOwnerAloneAndHoldsNoPassword)
{
    // The fixed name is deleted first, so the session itself creates the file, which is the case
    // whose permissions are checked.
    const std::string path = ::testing::TempDir() + "qbxml-private-trace.log";
    ::DeleteFileA(path.c_str());
    // The reply echoes the value inside DataExtRet, so both the request and the response carry the
    // secret.
    standIn->SetResponse("DataExtModRq", StatusResponse("DataExtModRs", "0", "Info", "Status OK",
                                                        "<DataExtRet><OwnerID>0</OwnerID><DataExtName>Web Password"
                                                        "</DataExtName><DataExtType>STR255TYPE</DataExtType>"
                                                        "<DataExtValue>hunter2</DataExtValue></DataExtRet>"));
    {
        CQBSession session(nullptr, "Kestrine", path.c_str());
        // The field name is registered before any request is sent. Its DataExtValue is masked in
        // the trace.
        session.AddSecretCustomField("Web Password");
        ASSERT_EQ(1, session.BeginSession("", 2));
        ASSERT_EQ(1, session.SendRequest("<QBXML><QBXMLMsgsRq onError = \"stopOnError\"><DataExtModRq><DataExtMod>"
                                         "<OwnerID>0</OwnerID><DataExtName>Web Password</DataExtName>"
                                         "<ListDataExtType>Customer</ListDataExtType><ListObjRef><ListID>8-1</ListID>"
                                         "</ListObjRef><DataExtValue>hunter2</DataExtValue></DataExtMod>"
                                         "</DataExtModRq></QBXMLMsgsRq></QBXML>"));
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    in.close();
    // The value appears nowhere in the trace, while its masked form appears at least once.
    EXPECT_EQ(std::string::npos, contents.str().find("hunter2")) << contents.str();
    EXPECT_NE(std::string::npos, contents.str().find("<DataExtValue>********</DataExtValue>")) << contents.str();
    ExpectOwnerAlone(path);
    ::DeleteFileA(path.c_str());
}

// A code paired with the exact text HResultText must return for it.
struct HResultCase {
    unsigned int code;
    const char* text;
};

// Known codes map to fixed messages. Any other code, inside or outside the 0x800404xx range, gives
// "Unknown error 0x" plus eight uppercase hex digits. For example, 0x0000ABCD gives "Unknown error
// 0x0000ABCD".
const HResultCase kHResultCases[] = {
    {0x80040400, "QuickBooks found an error when parsing the provided XML text stream."},
    {0x80040414, "A modal dialog box is showing in the QuickBooks user interface.  Your application cannot access QuickBooks until the "
                 "user dismisses the dialog box."},
    {0x80040419, "This application\x92s certificate is invalid. An application must have a valid certificate to access QuickBooks "
                 "company data files."},
    {0x8004041E, "This application\x92s certificate is expired. If you want to allow the application to log into QuickBooks "
                 "automatically, log into QuickBooks and try again. Then click Allow Always when you are notified that the certificate "
                 "has expired."},
    {0x8004042C, "Certificate has been revoked."},
    {0x8004042D, "Unknown error 0x8004042D"},
    {0x8004042F, "Unknown error 0x8004042F"},
    {0x80040430, "This QuickBooks company data file does not allow access to integrated applications, or does not allow automatic log in."},
    {0x80004005, "Unknown error 0x80004005"},
    {0x0000ABCD, "Unknown error 0x0000ABCD"},
};

// This is a plain test rather than a fixture, since HResultText is static and needs neither COM
// nor a processor.
TEST(QBSessionTexts, HResultTexts)
{
    for (const auto& c : kHResultCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.text, CQBSession::HResultText(static_cast<QBResultCode>(c.code)));
    }
    int known = 0;
    // The inclusive range 0x80040400 to 0x80040430 holds 49 codes. Exactly three of them have no
    // text: 0x8004042D, 0x8004042E and 0x8004042F.
    for (unsigned int code = 0x80040400; code <= 0x80040430; ++code)
        known += CQBSession::HResultText(static_cast<QBResultCode>(code)).compare(0, 14, "Unknown error ") != 0;
    EXPECT_EQ(46, known);
}

}  // namespace
