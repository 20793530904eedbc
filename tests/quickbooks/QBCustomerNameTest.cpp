// The customer drop-down's query: only each customer's own ListID and full
// name are kept, whatever else the response carries, and a company of many
// customers costs little more than those texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeQBProcessor.h"
#include "quickbooks/QBSession.h"

namespace {

class QBCustomerNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.reset(new CQBSession(nullptr, "Kestrine", nullptr, &factory));
        ASSERT_EQ(1, session->BeginSession("C:\\Company\\Oak.qbw", 2)) << session->GetLastError();
    }

    void Answer(const std::string& status, const std::string& body)
    {
        factory.SetResponse("CustomerQueryRq",
                            CFakeQBProcessorFactory::Envelope("<CustomerQueryRs requestID=\"1\" " + status + ">" + body +
                                                              "</CustomerQueryRs>\n"));
    }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> entries;
        for (int i = 0; i < names.GetCount(); ++i)
            entries.push_back(std::string(names.ListID(i)) + "|" + names.FullName(i));
        return entries;
    }

    CFakeQBProcessorFactory factory;
    std::unique_ptr<CQBSession> session;
    CQBCustomerNameList names;
};

const char kOk[] = "statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\"";

// A customer as QuickBooks sends it when it ignores IncludeRetElement.
std::string FullCustomer(const std::string& listID, const std::string& name)
{
    return "<CustomerRet><ListID>" + listID + "</ListID><TimeCreated>2024-01-02T10:00:00-08:00</TimeCreated>"
           "<EditSequence>1700000555</EditSequence><Name>" + name + "</Name><FullName>" + name + "</FullName>"
           "<IsActive>true</IsActive><CompanyName>" + name + " Inc.</CompanyName>"
           "<BillAddress><Addr1>12 Mill Road</Addr1><City>Springfield</City><State>OR</State>"
           "<PostalCode>97477</PostalCode><Country>US</Country></BillAddress>"
           "<ShipAddress><Addr1>Dock 4</Addr1><City>Eugene</City></ShipAddress>"
           "<Phone>541-555-0100</Phone><Email>orders@example.com</Email>"
           "<TermsRef><ListID>80000030-1600000000</ListID><FullName>Net 30</FullName></TermsRef>"
           "<Balance>1200.00</Balance><TotalBalance>1200.00</TotalBalance><JobStatus>None</JobStatus>"
           "<Notes>Prefers delivery after 2 pm; ring the bell twice and wait at the loading dock.</Notes>"
           "<DataExtRet><OwnerID>0</OwnerID><DataExtName>Region</DataExtName><DataExtType>STR255TYPE</DataExtType>"
           "<DataExtValue>North-West</DataExtValue></DataExtRet></CustomerRet>";
}

// The ListID and FullName of references (a job's ParentRef, TermsRef), of
// custom fields and of unknown blocks never stand for the customer's own.
TEST_F(QBCustomerNames, OnlyTheCustomersOwnListIDAndFullNameAreKept)
{
    Answer(kOk,
           "<CustomerRet><ListID>80000005-1700000000</ListID><Name>Baker, Ann &amp; Co</Name>"
           "<FullName>Baker, Ann &amp; Co</FullName></CustomerRet>"
           // A job: its parent's reference comes between its own ListID and FullName.
           "<CustomerRet><ListID>80000006-1700000000</ListID>"
           "<ParentRef><ListID>80000005-1700000000</ListID><FullName>Baker, Ann &amp; Co</FullName></ParentRef>"
           "<FullName>Baker, Ann &amp; Co:Kitchen Remodel</FullName><Sublevel>1</Sublevel></CustomerRet>"
           // The references first, the customer's own texts last.
           "<CustomerRet><SalesRepRef><ListID>R-1</ListID><FullName>Jane Doe</FullName></SalesRepRef>"
           "<CurrencyRef><ListID>C-9</ListID><FullName>Euro</FullName></CurrencyRef>"
           "<ListID>80000007-1700000000</ListID><FullName>Cole &lt;Trading&gt;</FullName></CustomerRet>"
           // No full name at all, and an empty one.
           "<CustomerRet><ListID>80000008-1700000000</ListID></CustomerRet>"
           "<CustomerRet><ListID>80000009-1700000000</ListID><FullName/></CustomerRet>"
           // Without a ListID a customer cannot be chosen: left out.
           "<CustomerRet><FullName>Nobody</FullName></CustomerRet>"
           "<CustomerRet><ListID></ListID><FullName>Empty</FullName></CustomerRet>"
           "<CustomerRet><ListID/><FullName>Empty too</FullName></CustomerRet>"
           "<CustomerRet/>" +
               FullCustomer("8000000A-1700000000", "Dunn Hardware"));
    ASSERT_EQ(1, session->QueryCustomerNames(&names)) << session->GetLastError();
    EXPECT_EQ(Entries(), (std::vector<std::string>{
                             "80000005-1700000000|Baker, Ann & Co",
                             "80000006-1700000000|Baker, Ann & Co:Kitchen Remodel",
                             "80000007-1700000000|Cole <Trading>",
                             "80000008-1700000000|",
                             "80000009-1700000000|",
                             "8000000A-1700000000|Dunn Hardware",
                         }));
    EXPECT_EQ(1, names.Find("80000006-1700000000"));
    EXPECT_EQ(5, names.Find("8000000a-1700000000"));
    EXPECT_EQ(-1, names.Find(""));
    EXPECT_EQ(-1, names.Find("R-1"));
}

// "No match" is an empty list; a failure says so through LastRequestFailed.
TEST_F(QBCustomerNames, NoMatchIsAnEmptyListAndAFailureIsNot)
{
    Answer("statusCode=\"1\" statusSeverity=\"Info\" statusMessage=\"A query request did not find a matching object\"",
           "");
    EXPECT_EQ(0, session->QueryCustomerNames(&names));
    EXPECT_EQ(0, session->LastRequestFailed());
    EXPECT_EQ(0, names.GetCount());
    Answer("statusCode=\"3100\" statusSeverity=\"Error\" statusMessage=\"Busy\"", "");
    EXPECT_EQ(0, session->QueryCustomerNames(&names));
    EXPECT_EQ(1, session->LastRequestFailed());
}

// A company of many customers, each sent whole: what stays is a pointer and
// the two texts per customer, not a record.
TEST_F(QBCustomerNames, ManyCustomersCostAPointerAndTheirTwoTextsEach)
{
    const int count = 20000;
    std::string body;
    size_t texts = 0;
    for (int i = 0; i < count; ++i) {
        char listID[32];
        std::snprintf(listID, sizeof(listID), "%08X-1700000000", 0x80000000u + static_cast<unsigned>(i));
        std::string name = "Customer number " + std::to_string(i);
        texts += std::strlen(listID) + name.size() + 2;
        body += FullCustomer(listID, name);
    }
    Answer(kOk, body);
    ASSERT_EQ(1, session->QueryCustomerNames(&names));
    ASSERT_EQ(count, names.GetCount());
    EXPECT_STREQ("Customer number 19999", names.FullName(count - 1));
    // Spare room: the entries' array may be up to twice as long as needed,
    // the last text block partly empty.
    size_t bound = texts + 2 * count * sizeof(const char*) + 64 * 1024 + 1024;
    EXPECT_LE(names.BytesHeld(), bound);
    EXPECT_LT(names.BytesHeld(), count * sizeof(CQBCustomer) / 10);
}

TEST(QBCustomerNameList, TextsStayWhereTheyAreAndALongOneIsKeptWhole)
{
    CQBCustomerNameList names;
    names.Add("A-1", "First");
    const char* first = names.ListID(0);
    std::string longName(100000, 'x');
    names.Add("A-2", longName.c_str());
    for (int i = 0; i < 10000; ++i)
        names.Add(("B-" + std::to_string(i)).c_str(), "Later");
    names.Add(nullptr, nullptr);
    EXPECT_EQ(first, names.ListID(0));
    EXPECT_STREQ("First", names.FullName(0));
    EXPECT_EQ(longName, names.FullName(1));
    EXPECT_STREQ("B-9999", names.ListID(10001));
    EXPECT_STREQ("", names.FullName(10002));
    names.RemoveAll();
    EXPECT_EQ(0, names.GetCount());
    EXPECT_EQ(0u, names.BytesHeld());
}

}  // namespace
