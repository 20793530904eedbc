/*
 * Tests how the QuickBooks response parser fills customer, account, sales rep, terms, payment
 * method, ship method, sales tax code and custom-field definition records, and how those records
 * are read and written through text mapping names. Each parse test builds an XML response from
 * helper strings and points a member of the parser's root at a list or a single record. Most of
 * them feed the document in each feed mode, then check the fields, including defaults for absent
 * elements and the cut to each field's width. Other tests cover SetField and GetField with mapping
 * names, the derived street of an address, the address writer's output and its behaviour when a
 * write throws, and the reset and truncation helpers of terms, payment methods and custom fields.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "QBResponseParser.h"
#include "common/Value.h"
#include "quickbooks/QBAccount.h"
#include "quickbooks/QBAddress.h"
#include "quickbooks/QBCustomer.h"
#include "quickbooks/QBDataExtDef.h"
#include "quickbooks/XmlWriter.h"
#include "quickbooks/QBPaymentMethod.h"
#include "quickbooks/QBSalesRep.h"
#include "quickbooks/QBSalesTaxCode.h"
#include "quickbooks/QBShipMethod.h"
#include "quickbooks/QBTerms.h"

namespace {

// Owner ID shared by the second custom field of each customer and by the custom-field definition,
// so both kinds of test compare against the same text.
const char kOwner[] = "{6A1F3C2E-8B4D-4E7A-9C10-2D5B7E8F9A03}";

// The same sentence sixty times, once with &lt; and &gt; entity escapes as it appears in the XML
// and once with the characters those escapes stand for; the long text checks that notes are
// decoded in full and are not cut like the fixed-width fields.
const std::string kLongNotes = Repeat("Prefers delivery before noon &lt;gate code 4411&gt;. ", 60);
const std::string kLongNotesDecoded = Repeat("Prefers delivery before noon <gate code 4411>. ", 60);

// Builds one CustomerRet carrying every element the tests read, plus a credit card block and two
// DataExtRet entries; only the list ID, name, active flag and second custom value change between
// calls, and the name also appears in FullName behind a "Retail:" prefix.
std::string Customer(const char* id, const char* name, const char* active, const char* syncId)
{
    return std::string("<CustomerRet>\n<ListID>") + id +
           "</ListID><TimeCreated>2022-11-02T08:00:00-08:00</TimeCreated>"
           "<TimeModified>2024-01-15T16:30:00-08:00</TimeModified><EditSequence>1705365000</EditSequence>\n"
           "<Name>" + name + "</Name><FullName>Retail:" + name + "</FullName><IsActive>" + active + "</IsActive>\n"
           "<ParentRef><ListID>80000050-1</ListID><FullName>Retail</FullName></ParentRef><Sublevel>1</Sublevel>\n"
           "<CompanyName>Baker &amp; Daughters</CompanyName><Salutation>Ms.</Salutation><FirstName>Ann</FirstName>"
           "<MiddleName>B</MiddleName><LastName>Baker</LastName>\n"
           "<BillAddress><Addr1>Baker &amp; Daughters</Addr1><Addr2>12 Mill Road</Addr2><City>Springfield</City>"
           "<State>OR</State><PostalCode>97477</PostalCode><Country>US</Country></BillAddress>\n"
           "<BillAddressBlock><Addr1>Baker &amp; Daughters</Addr1><Addr2>12 Mill Road</Addr2></BillAddressBlock>\n"
           "<ShipAddress><Addr1>Dock 4</Addr1><Addr2>Gate B</Addr2><Addr3>77 Harbor Way</Addr3><City>Eugene</City>"
           "<Note>Ring twice</Note></ShipAddress>\n"
           "<Phone>541-555-0101</Phone><Fax>541-555-0102</Fax><Email>ann@example.com</Email><Contact>Ann Baker</Contact>\n"
           "<CustomerTypeRef><ListID>CT-1</ListID><FullName>Wholesale</FullName></CustomerTypeRef>\n"
           "<TermsRef><ListID>TERMS-1</ListID><FullName>Net 30</FullName></TermsRef>\n"
           "<Balance>1250.00</Balance><TotalBalance>1500.25</TotalBalance>\n"
           "<SalesTaxCodeRef><ListID>TAX-1</ListID><FullName>Tax</FullName></SalesTaxCodeRef>\n"
           "<CreditCardInfo><CreditCardNumber>xxxxxxxxxxxx1111</CreditCardNumber><ExpirationMonth>12</ExpirationMonth>"
           "<ExpirationYear>2027</ExpirationYear><NameOnCard>A BAKER</NameOnCard>"
           "<CreditCardAddress>12 Mill Road</CreditCardAddress><CreditCardPostalCode>97477</CreditCardPostalCode>"
           "</CreditCardInfo>\n"
           "<AccountNumber>C-1001</AccountNumber><CreditLimit>5000</CreditLimit>\n"
           "<JobStatus>None</JobStatus>\n"
           "<Notes>" + kLongNotes + "</Notes><IsStatementWithParent>true</IsStatementWithParent>"
           "<DeliveryMethod>Email</DeliveryMethod>\n"
           "<DataExtRet><OwnerID>0</OwnerID><DataExtName>Region</DataExtName><DataExtType>STR255TYPE</DataExtType>"
           "<DataExtValue>North</DataExtValue></DataExtRet>\n"
           "<DataExtRet><OwnerID>" + kOwner + "</OwnerID><DataExtName>SyncID-ASNFZ4mrze8BI0VniavN7w==</DataExtName>"
           "<DataExtType>INTTYPE</DataExtType><DataExtValue>" + syncId + "</DataExtValue></DataExtRet>\n"
           "</CustomerRet>\n";
}

// The third customer's name is 60 characters long.
const char kSixty[] = "Sixty characters of customer name, far beyond forty-one xxxx";

// Wraps three customers in one CustomerQueryRs: the second is inactive, and the third uses "TRUE"
// in capitals and the sixty-character name, so the tests cover a case-insensitive boolean and the
// name cut.
std::string CustomerQuery()
{
    return QBResponse("<CustomerQueryRs requestID=\"5\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\n" +
                      Customer("80000101-1", "Ann Baker", "true", "17") +
                      Customer("80000102-1", "Bob Carter", "false", "18") +
                      Customer("80000103-1", kSixty, "TRUE", "19") + "</CustomerQueryRs>\n");
}

// With a list as the target, each CustomerRet becomes a new list entry in the order it appears in
// the document.
TEST(QBCustomer, AQueryFillsTheListInDocumentOrder)
{
    const std::string doc = CustomerQuery();
    // The document is fed in each of the parser's feed modes; every expectation must hold the same
    // way in all of them, and SCOPED_TRACE names the mode that failed.
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        // A fresh list and parser for each mode, so no record carries over from the previous pass.
        CQBCustomerList customers(1);
        CQBResponseParser parser;
        // Pointing the root's customer list at the local list is what makes the parser collect
        // CustomerRet records into it.
        parser.root.m_customerList = &customers;
        parser.Feed(doc, feed);

        // ASSERT rather than EXPECT, because the lines below dereference the first three entries.
        ASSERT_EQ(3, customers.GetCount());
        // GetFirst and GetNext walk the list through an internal position, so the three reads
        // below must stay in this order.
        CQBCustomer& ann = *customers.GetFirst();
        EXPECT_STREQ("80000101-1", ann.m_header.m_listID);
        EXPECT_STREQ("1705365000", ann.m_header.m_editSequence);
        EXPECT_STREQ("Ann Baker", ann.m_name);
        EXPECT_STREQ("Retail:Ann Baker", ann.m_fullName);
        EXPECT_EQ(1, ann.m_isActive);
        EXPECT_STREQ("Retail", ann.m_parentRef.Get().m_fullName);
        EXPECT_EQ(1, ann.m_subLevel);
        // The &amp; in the XML comes back as a plain ampersand.
        EXPECT_STREQ("Baker & Daughters", ann.m_companyName);
        EXPECT_STREQ("Ms.", ann.m_salutation);
        EXPECT_STREQ("B", ann.m_middleName);
        EXPECT_STREQ("12 Mill Road", ann.m_billAddress.Get().m_addr2);
        EXPECT_STREQ("97477", ann.m_billAddress.Get().m_postalCode);
        EXPECT_STREQ("77 Harbor Way", ann.m_shipAddress.Get().m_addr3);
        EXPECT_STREQ("Ring twice", ann.m_shipAddress.Get().m_note);
        EXPECT_STREQ("541-555-0102", ann.m_fax);
        EXPECT_STREQ("ann@example.com", ann.m_email);
        EXPECT_STREQ("Wholesale", ann.m_customerTypeRef.Get().m_fullName);
        EXPECT_STREQ("TERMS-1", ann.m_termsRef.Get().m_listID);
        EXPECT_DOUBLE_EQ(1250.0, ann.m_balance);
        EXPECT_DOUBLE_EQ(1500.25, ann.m_totalBalance);
        EXPECT_STREQ("Tax", ann.m_salesTaxCodeRef.Get().m_fullName);
        EXPECT_STREQ("C-1001", ann.m_accountNumber);
        EXPECT_DOUBLE_EQ(5000.0, ann.m_creditLimit);
        // CreditLimit is read from the XML, yet the flag stays 0: only SetField through a mapping
        // name raises it, as the credit limit test below shows.
        EXPECT_EQ(0, ann.m_creditLimitSet);  // read, not mapped
        // Compared as std::string, so the whole decoded text is checked, with &lt; and &gt; turned
        // back into angle brackets.
        EXPECT_EQ(kLongNotesDecoded, ann.GetNotes());
        EXPECT_EQ(1, ann.m_isStatementWithParent);
        EXPECT_STREQ("Email", ann.m_deliveryMethod);
        // No SalesRepRef element appears, so the reference is never created.
        EXPECT_FALSE(ann.m_salesRepRef.Exists());
        ASSERT_TRUE(ann.m_dataExts.Exists());
        // Both DataExtRet entries are kept, the one with owner 0 and the one with kOwner.
        EXPECT_EQ(2, ann.m_dataExts.Peek()->GetCount());
        // The name differs from the XML only in letter case and still matches, so the lookup
        // ignores case.
        CQBDataExt* sync = ann.FindDataExt("SYNCID-asnfz4mrze8bi0vniavn7w==");
        ASSERT_NE(nullptr, sync);
        EXPECT_STREQ("17", sync->m_dataExtValue);
        EXPECT_STREQ("INTTYPE", sync->m_dataExtType);

        CQBCustomer& bob = *customers.GetNext();
        EXPECT_STREQ("Bob Carter", bob.m_name);
        EXPECT_EQ(0, bob.m_isActive);
        EXPECT_STREQ("18", bob.FindDataExt("SyncID-ASNFZ4mrze8BI0VniavN7w==")->m_dataExtValue);

        CQBCustomer& third = *customers.GetNext();
        // The sixty-character name is kept as its first 41 characters.
        EXPECT_EQ(std::string(kSixty).substr(0, 41), third.m_name);
        // "TRUE" in capitals still reads as 1.
        EXPECT_EQ(1, third.m_isActive);
    }
}

// With a single record as the target, each CustomerRet is parsed into the same object, so it ends
// holding the third customer, and its custom fields are those of that record alone: two, not six.
TEST(QBCustomer, ASingleTargetTakesTheLastCustomerAndItsCustomFields)
{
    const std::string doc = CustomerQuery();
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        CQBCustomer customer(nullptr);
        CQBResponseParser parser;
        parser.root.m_customer = &customer;
        customer.SetParent(&parser.root);
        parser.Feed(doc, feed);
        EXPECT_STREQ("80000103-1", customer.m_header.m_listID);
        EXPECT_EQ(1, customer.m_isActive);
        ASSERT_TRUE(customer.m_dataExts.Exists());
        EXPECT_EQ(2, customer.m_dataExts.Peek()->GetCount());
        EXPECT_STREQ("19", customer.FindDataExt("SyncID-ASNFZ4mrze8BI0VniavN7w==")->m_dataExtValue);
    }
}

// The Name and ListID inside CreditCardInfo must not overwrite the customer's own fields, and the
// Phone after the block must still be read, so the parser passes over the whole block.
TEST(QBCustomer, CreditCardInfoFillsNothing)
{
    const std::string doc = QBResponse(
        "<CustomerQueryRs statusCode=\"0\"><CustomerRet><ListID>1</ListID><Name>Kept</Name>"
        "<CreditCardInfo><CreditCardNumber>4111</CreditCardNumber><NameOnCard>Other</NameOnCard>"
        "<Name>Other</Name><ListID>2</ListID></CreditCardInfo><Phone>555</Phone></CustomerRet></CustomerQueryRs>");
    CQBCustomerList customers(1);
    CQBResponseParser parser;
    parser.root.m_customerList = &customers;
    parser.Feed(doc, CQBResponseParser::FEED_WHOLE);
    ASSERT_EQ(1, customers.GetCount());
    EXPECT_STREQ("1", customers.GetFirst()->m_header.m_listID);
    EXPECT_STREQ("Kept", customers.GetFirst()->m_name);
    EXPECT_STREQ("555", customers.GetFirst()->m_phone);
}

// One row of the mapping-name test: the name passed to SetField and GetField, the type GetField is
// expected to report, the text to set, and the text expected back.
struct CustomerFieldCase {
    const char* name;
    int type;
    const char* value;     // set as a text; null: not settable
    const char* readBack;  // the text of the value that GetField returns after the set
};

// The rows show the width each text field is cut to, for example 41 characters for name, 25 for
// firstname, 5 for middlename ("Maximilian" to "Maxim") and 13 for bill_zip ("97477-1234-5678" to
// "97477-1234-56"); isactive and creditlimit report integer and double types though they are set
// as text.
const CustomerFieldCase kCustomerFields[] = {
    {"name",          VALUE_TEXT,   "A customer name longer than forty-one chars", "A customer name longer than forty-one cha"},
    {"fullname",      VALUE_TEXT,   "Retail:Ann", "Retail:Ann"},
    {"isactive",      VALUE_INT,    "0", "0"},
    {"companyname",   VALUE_TEXT,   "Acme", "Acme"},
    {"salutation",    VALUE_TEXT,   "Dr.", "Dr."},
    {"firstname",     VALUE_TEXT,   "Forty characters of a first name, really", "Forty characters of a fir"},
    {"middlename",    VALUE_TEXT,   "Maximilian", "Maxim"},
    {"lastname",      VALUE_TEXT,   "Baker", "Baker"},
    {"suffix",        VALUE_TEXT,   "Jr.", "Jr."},
    {"bill_addr1",    VALUE_TEXT,   "1 Main St", "1 Main St"},
    {"bill_addr5",    VALUE_TEXT,   "Suite 5", "Suite 5"},
    {"bill_city",     VALUE_TEXT,   "Springfield", "Springfield"},
    {"bill_state",    VALUE_TEXT,   "OR", "OR"},
    {"bill_zip",      VALUE_TEXT,   "97477-1234-5678", "97477-1234-56"},
    {"bill_cntry",    VALUE_TEXT,   "US", "US"},
    {"bill_note",     VALUE_TEXT,   "Back door", "Back door"},
    {"ship_addr2",    VALUE_TEXT,   "Dock 4", "Dock 4"},
    {"ship_city",     VALUE_TEXT,   "Eugene", "Eugene"},
    {"ship_zip",      VALUE_TEXT,   "97401", "97401"},
    {"ship_note",     VALUE_TEXT,   "Ring", "Ring"},
    {"phone",         VALUE_TEXT,   "541-555-0101", "541-555-0101"},
    {"mobile",        VALUE_TEXT,   "541-555-0103", "541-555-0103"},
    {"pager",         VALUE_TEXT,   "1", "1"},
    {"altphone",      VALUE_TEXT,   "2", "2"},
    {"fax",           VALUE_TEXT,   "3", "3"},
    {"email",         VALUE_TEXT,   "ann@example.com", "ann@example.com"},
    {"contact",       VALUE_TEXT,   "Ann", "Ann"},
    {"altcontact",    VALUE_TEXT,   "Bob", "Bob"},
    {"accountnumber", VALUE_TEXT,   "C-1", "C-1"},
    {"creditlimit",   VALUE_DOUBLE, "1500.50", "1500.50"},
    {"NOTES",         VALUE_TEXT,   "Call first", "Call first"},
    {"printas",       0,            nullptr, nullptr},  // a field, but no mapping name
    {"balance",       0,            nullptr, nullptr},
    {"bill_addr_smart", VALUE_TEXT, nullptr, nullptr},  // computed, get only
};

// Each row starts from a fresh customer, sets the value as text where there is one, reads it back
// through GetField and renders it with ValueToBuffer for comparison.
TEST(QBCustomer, MappingNamesReadAndWriteTheirFields)
{
    for (const CustomerFieldCase& c : kCustomerFields) {
        SCOPED_TRACE(c.name);
        CQBCustomer customer(nullptr);
        if (c.value)
            customer.SetField(c.name, c.value, VALUE_TEXT);
        int type = 0;
        const void* value = customer.GetField(c.name, &type);
        // Rows without a read-back are only checked when their type is 0, meaning the name has no
        // mapping and GetField must return null; bill_addr_smart is left to the street test below.
        if (c.readBack == nullptr) {
            if (c.type == 0) {
                EXPECT_EQ(nullptr, value);
            }
            continue;
        }
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(c.type, type);
        char text[64];
        // A 64-byte buffer holds every read-back text in the table; the longest is 41 characters.
        ValueToBuffer(value, type, text, sizeof(text));
        EXPECT_STREQ(c.readBack, text);
    }
}

// Setting another field leaves the credit limit flag at 0; setting CreditLimit, spelled in a
// different case from the table's "creditlimit", both parses 1500.50 and raises the flag.
TEST(QBCustomer, CreditLimitSetMarksItForTheRequests)
{
    CQBCustomer customer(nullptr);
    customer.SetField("firstname", "Ann", VALUE_TEXT);
    EXPECT_EQ(0, customer.m_creditLimitSet);
    customer.SetField("CreditLimit", "1500.50", VALUE_TEXT);
    EXPECT_DOUBLE_EQ(1500.5, customer.m_creditLimit);
    EXPECT_EQ(1, customer.m_creditLimitSet);
}

// A customer that never had notes reads them as an empty text rather than null, and the read does
// not create the notes storage.
TEST(QBCustomer, NotesOfACustomerWithoutNotesReadEmpty)
{
    CQBCustomer customer(nullptr);
    int type = 0;
    const void* value = customer.GetField("NOTES", &type);
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(VALUE_TEXT, type);
    EXPECT_STREQ("", static_cast<const char*>(value));
    EXPECT_TRUE(customer.m_notes.IsNull());
    // Nor does reading an address create one.
    EXPECT_NE(nullptr, customer.GetField("bill_city", &type));
    EXPECT_FALSE(customer.m_billAddress.Exists());
}

// The three address lines to set and the street expected from the derived field, or null when no
// line begins with a digit.
struct StreetCase { const char* addr1; const char* addr2; const char* addr3; const char* street; };
// Traced: in the first row only addr1 starts with a digit, so it wins; in the second addr2 is the
// later one; in the third all three do and addr3 wins; the last two rows have no such line and
// give null.
const StreetCase kStreetCases[] = {
    {"12 Mill Road", "Baker & Daughters", "",            "12 Mill Road"},
    {"12 Mill Road", "4 Side Street",     "",            "4 Side Street"},
    {"12 Mill Road", "4 Side Street",     "9 Back Lane", "9 Back Lane"},
    {"Baker",        "Mill Road",         "",            nullptr},
    {"",             "",                  "",            nullptr},
};

TEST(QBCustomer, SmartAddressTakesTheLastLineThatBeginsWithADigit)
{
    for (const StreetCase& c : kStreetCases) {
        SCOPED_TRACE(c.addr1);
        CQBCustomer customer(nullptr);
        // Both the bill_ and ship_ prefixes are checked on the same customer, each against its own
        // address.
        for (const char* prefix : {"bill_", "ship_"}) {
            customer.SetField((std::string(prefix) + "addr1").c_str(), c.addr1, VALUE_TEXT);
            customer.SetField((std::string(prefix) + "addr2").c_str(), c.addr2, VALUE_TEXT);
            customer.SetField((std::string(prefix) + "addr3").c_str(), c.addr3, VALUE_TEXT);
            // addr4 begins with a digit in each case yet is never the answer, so the derived
            // street looks only at the first three lines.
            customer.SetField((std::string(prefix) + "addr4").c_str(), "5 Never Street", VALUE_TEXT);
            int type = 0;
            const char* street =
                static_cast<const char*>(customer.GetField((std::string(prefix) + "addr_smart").c_str(), &type));
            // The reported type is text even when the street is null.
            EXPECT_EQ(VALUE_TEXT, type);
            if (c.street) {
                EXPECT_STREQ(c.street, street);
            } else {
                EXPECT_EQ(nullptr, street);
            }
        }
    }
}

// Write takes an indent level, returns an allocated text and its length, and reports the total
// length of the written values through the sum.
TEST(QBAddress, WritesItsTenElementsAndTheLengthOfItsValues)
{
    CQBAddress address(nullptr, "/BillAddress");
    std::strcpy(address.m_addr1, "Baker & Daughters");
    std::strcpy(address.m_city, "Springfield");
    std::strcpy(address.m_postalCode, "97477");
    char* text = nullptr;
    int sum = -1;
    // Indent 2 puts two tabs before each line; all ten elements appear, each unset one as a "null"
    // comment, and the ampersand is escaped in the output.
    int length = address.Write(2, &text, &sum);
    const std::string expected =
        "\t\t<Addr1>Baker &amp; Daughters</Addr1>\n"
        "\t\t<!-- null Addr2 -->\n"
        "\t\t<!-- null Addr3 -->\n"
        "\t\t<!-- null Addr4 -->\n"
        "\t\t<!-- null Addr5 -->\n"
        "\t\t<City>Springfield</City>\n"
        "\t\t<!-- null State -->\n"
        "\t\t<PostalCode>97477</PostalCode>\n"
        "\t\t<!-- null Country -->\n"
        "\t\t<!-- null Note -->\n";
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(expected, text);
    EXPECT_EQ(static_cast<int>(expected.size()), length);
    // The sum counts values as set, before escaping: 17 for "Baker & Daughters", 11 for
    // "Springfield" and 5 for "97477"; it started at -1 and still comes out as 33, so Write sets
    // it rather than adding to it.
    EXPECT_EQ(17 + 11 + 5, sum);
    // The test releases Write's buffer with free, so the buffer has to come from the C allocator.
    std::free(text);

    CQBAddress empty(nullptr);
    // An address with nothing set sums to 0, and its returned length still matches the text.
    length = empty.Write(0, &text, &sum);
    EXPECT_EQ(0, sum);
    EXPECT_EQ(static_cast<int>(std::strlen(text)), length);
    std::free(text);
    // A null sum pointer is accepted, and the ten null comments still give a non-empty text.
    length = empty.Write(0, &text, nullptr);
    EXPECT_GT(length, 0);
    std::free(text);
}

// Writes the first five elements, then fails as an exhausted heap does.
int WriteFiveThenFail(const char* name, const char* value, int indent, char** out, int* total)
{
    // The counter is static and never reset, so the throw lands on every sixth call across the
    // whole run, not per address; a later use fails after five writes only if the earlier one
    // ended on the throw.
    static int calls = 0;
    // Throws before calling the real writer, so the sixth element, City, is never written.
    if (++calls % 6 == 0)
        throw std::bad_alloc();
    return WriteXmlElement(name, value, indent, out, total);
}

TEST(QBAddress, AFailedWriteLeavesNoPiecesBehind)
{
    // The native build's leak checker reports the first five pieces if the
    // writer drops them when the sixth write throws.
    CQBAddress address(nullptr, "/ShipAddress");
    std::strcpy(address.m_addr1, "Dock 4");
    std::strcpy(address.m_city, "Eugene");
    char* text = nullptr;
    int sum = 0;
    // WriteAddressElements takes the element writer as its last argument, which lets the test put
    // in the failing one; the exception must reach the caller.
    EXPECT_THROW(WriteAddressElements(address, 1, &text, &sum, &WriteFiveThenFail), std::bad_alloc);
    // After the throw the output pointer is still null, so no partial text is handed back.
    EXPECT_EQ(nullptr, text);
}

TEST(QBListRecords, OtherListsAreReadWithTheirDefaults)
{
    // One document carries responses for seven lists, each routed to the list the root points at;
    // the terms response mixes a standard and a date-driven record, and both go into the one terms
    // list.
    const std::string doc = QBResponse(
        "<AccountQueryRs requestID=\"1\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\n"
        "<AccountRet><ListID>ACC-INC</ListID><Name>Furniture</Name><FullName>Sales:Furniture</FullName>"
        "<ParentRef><ListID>ACC-SALES</ListID></ParentRef><Sublevel>1</Sublevel><AccountType>Income</AccountType>"
        "<AccountNumber>4000-12345</AccountNumber><Desc>Furniture sales</Desc><Balance>0.00</Balance>"
        "<TotalBalance>10.5</TotalBalance><TaxLineInfoRet><TaxLineID>1</TaxLineID><TaxLineName>Gross</TaxLineName>"
        "</TaxLineInfoRet><CashFlowClassification>None</CashFlowClassification></AccountRet>\n"
        "<AccountRet><ListID>ACC-BANK</ListID><Name>Checking</Name><FullName>Checking</FullName><IsActive>true</IsActive>"
        "<AccountType>Bank</AccountType><BankNumber>123-456</BankNumber><LastCheckNumber>1007</LastCheckNumber></AccountRet>\n"
        "</AccountQueryRs>\n"
        "<SalesRepQueryRs statusCode=\"0\"><SalesRepRet><ListID>REP-1</ListID><Initial>ABX</Initial>"
        "<IsActive>true</IsActive><SalesRepEntityRef><ListID>EMP-1</ListID><FullName>Ann Baker</FullName>"
        "</SalesRepEntityRef></SalesRepRet></SalesRepQueryRs>\n"
        "<TermsQueryRs statusCode=\"0\">"
        "<StandardTermsRet><ListID>TERMS-1</ListID><Name>Net 30</Name><IsActive>true</IsActive>"
        "<StdDueDays>30</StdDueDays><StdDiscountDays>10</StdDiscountDays><DiscountPct>2.5</DiscountPct></StandardTermsRet>"
        "<DateDrivenTermsRet><ListID>TERMS-2</ListID><Name>15th next month</Name><DayOfMonthDue>15</DayOfMonthDue>"
        "<DueNextMonthDays>5</DueNextMonthDays><DiscountDayOfMonth>1</DiscountDayOfMonth></DateDrivenTermsRet>"
        "</TermsQueryRs>\n"
        "<PaymentMethodQueryRs statusCode=\"0\"><PaymentMethodRet><ListID>PM-1</ListID><Name>Check</Name>"
        "<PaymentMethodType>Check</PaymentMethodType></PaymentMethodRet></PaymentMethodQueryRs>\n"
        "<ShipMethodQueryRs statusCode=\"0\"><ShipMethodRet><ListID>SM-1</ListID>"
        "<Name>Ground freight delivery</Name></ShipMethodRet></ShipMethodQueryRs>\n"
        "<SalesTaxCodeQueryRs statusCode=\"0\">"
        "<SalesTaxCodeRet><ListID>STC-1</ListID><Name>Tax</Name><IsActive>true</IsActive><IsTaxable>true</IsTaxable>"
        "<Desc>Taxable sales</Desc><ItemPurchaseTaxRef><ListID>X</ListID></ItemPurchaseTaxRef></SalesTaxCodeRet>"
        "<SalesTaxCodeRet><ListID>STC-2</ListID><Name>Exempt</Name><IsTaxable>false</IsTaxable></SalesTaxCodeRet>"
        "</SalesTaxCodeQueryRs>\n"
        "<DataExtDefQueryRs statusCode=\"0\"><DataExtDefRet><OwnerID>" + std::string(kOwner) + "</OwnerID>"
        "<DataExtName>SyncID-ASNFZ4mrze8BI0VniavN7w==</DataExtName><DataExtType>INTTYPE</DataExtType>"
        "<AssignToObject>Item</AssignToObject><AssignToObject>Customer</AssignToObject>"
        "<AssignToObject>SalesOrder</AssignToObject></DataExtDefRet></DataExtDefQueryRs>\n");
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        // Each list is created fresh for each feed mode and attached to the root below.
        CQBAccountKeyedList accounts(1);
        CQBSalesRepList reps(1);
        CQBTermsList terms(1);
        CQBPaymentMethodList methods(1);
        CQBShipMethodList shipMethods(1);
        CQBSalesTaxCodeKeyedList codes(1);
        CQBDataExtDefList definitions(1);
        CQBResponseParser parser;
        parser.root.m_accountList = &accounts;
        parser.root.m_salesRepList = &reps;
        parser.root.m_termsList = &terms;
        parser.root.m_paymentMethodList = &methods;
        parser.root.m_shipMethodList = &shipMethods;
        parser.root.m_salesTaxCodeList = &codes;
        parser.root.m_dataExtDefList = &definitions;
        parser.Feed(doc, feed);

        ASSERT_EQ(2, accounts.GetCount());
        // The keyed account list is searched by full name without regard to case, so
        // "sales:FURNITURE" finds "Sales:Furniture".
        CQBAccount* income = accounts.FindKey("sales:FURNITURE");
        ASSERT_NE(nullptr, income);
        // An absent IsActive leaves accounts at 0, while terms and payment methods below default
        // to 1 and ship methods and sales tax codes to 0.
        EXPECT_EQ(0, income->m_isActive);  // not in the response
        EXPECT_STREQ("ACC-SALES", income->m_parentRef.Get().m_listID);
        EXPECT_STREQ("Income", income->m_accountType);
        // "4000-12345" is cut to its first 7 characters.
        EXPECT_STREQ("4000-12", income->m_accountNumber);
        EXPECT_STREQ("Furniture sales", income->m_desc);
        EXPECT_DOUBLE_EQ(10.5, income->m_totalBalance);
        CQBAccount* bank = accounts.FindKey("Checking");
        ASSERT_NE(nullptr, bank);
        EXPECT_EQ(1, bank->m_isActive);
        EXPECT_STREQ("123-456", bank->m_bankNumber);
        EXPECT_STREQ("1007", bank->m_lastCheckNumber);
        EXPECT_EQ(nullptr, accounts.FindKey("Savings"));
        // The table is filled from the parsed accounts and looked up by list ID, again ignoring
        // case.
        CQBAccountTable byListID;
        for (CQBAccount* a = accounts.GetFirst(); a; a = accounts.GetNext())
            byListID.Add(a);
        EXPECT_EQ(bank, byListID.Find("acc-bank"));

        ASSERT_EQ(1, reps.GetCount());
        EXPECT_STREQ("ABX", reps.GetFirst()->m_initial);
        EXPECT_STREQ("Ann Baker", reps.GetFirst()->m_salesRepEntityRef.Get().m_fullName);

        ASSERT_EQ(2, terms.GetCount());
        CQBTerms& net30 = *terms.GetFirst();
        EXPECT_STREQ("Net 30", net30.m_name);
        EXPECT_EQ(30, net30.m_stdDueDays);
        EXPECT_EQ(10, net30.m_stdDiscountDays);
        EXPECT_DOUBLE_EQ(2.5, net30.m_discountPct);
        CQBTerms& dated = *terms.GetNext();
        EXPECT_STREQ("TERMS-2", dated.m_header.m_listID);
        EXPECT_EQ(1, dated.m_isActive);  // the default
        EXPECT_EQ(15, dated.m_dayOfMonthDue);
        EXPECT_EQ(5, dated.m_dueNextMonthDays);
        EXPECT_EQ(1, dated.m_discountDayOfMonth);

        ASSERT_EQ(1, methods.GetCount());
        EXPECT_STREQ("Check", methods.GetFirst()->m_name);
        EXPECT_EQ(1, methods.GetFirst()->m_isActive);

        ASSERT_EQ(1, shipMethods.GetCount());
        // "Ground freight delivery" is cut to 15 characters, trailing space included.
        EXPECT_STREQ("Ground freight ", shipMethods.GetFirst()->m_name);
        EXPECT_EQ(0, shipMethods.GetFirst()->m_isActive);

        ASSERT_EQ(2, codes.GetCount());
        // Sales tax codes are keyed by name, so "TAX" finds the code named "Tax".
        CQBSalesTaxCode* tax = codes.FindKey("TAX");
        ASSERT_NE(nullptr, tax);
        EXPECT_EQ(1, tax->m_isTaxable);
        EXPECT_STREQ("Taxable sales", tax->m_desc);
        // The last code, "Exempt", keeps only 3 characters.
        EXPECT_STREQ("Exe", codes.GetLast()->m_name);
        EXPECT_EQ(0, codes.GetLast()->m_isActive);

        ASSERT_EQ(1, definitions.GetCount());
        EXPECT_STREQ(kOwner, definitions.GetFirst()->m_ownerID);
        // Three AssignToObject elements appear and the field holds only the last one.
        EXPECT_STREQ("SalesOrder", definitions.GetFirst()->m_assignToObject);
    }
}

TEST(QBListRecords, RecordsForANewOrdersPaymentMethod)
{
    // 45 characters, longer than the 31 that the name fields keep.
    const char* payMethod = "Visa card through the store's payment gateway";
    CQBTerms terms(nullptr);
    std::strcpy(terms.m_header.m_listID, "old");
    terms.m_stdDueDays = 30;
    // InitFromPayMethod resets the record before naming it: the old list ID and due days are
    // cleared, it is marked active, and the text is cut to 31 characters.
    terms.InitFromPayMethod(payMethod);
    EXPECT_EQ(std::string(payMethod).substr(0, 31), terms.m_name);
    EXPECT_EQ(1, terms.m_isActive);
    EXPECT_EQ(0, terms.m_stdDueDays);
    EXPECT_STREQ("", terms.m_header.m_listID);

    CQBPaymentMethod method(nullptr);
    // A payment method built the same way gets the same 31-character name and the active flag.
    method.InitFromPayMethod(payMethod);
    EXPECT_EQ(std::string(payMethod).substr(0, 31), method.m_name);
    EXPECT_EQ(1, method.m_isActive);
}

TEST(QBDataExt, SetCutsEachFieldToItsWidth)
{
    CQBDataExt ext(nullptr);
    const std::string value(2000, 'v');
    // The name is cut to 31 characters, dropping the "-and-more" suffix, and the 2000-character
    // value to 1024; the owner ID and type fit and are kept whole.
    ext.Set(kOwner, "SyncID-ASNFZ4mrze8BI0VniavN7w==-and-more", "STR255TYPE", value.c_str());
    EXPECT_STREQ(kOwner, ext.m_ownerID);
    EXPECT_STREQ("SyncID-ASNFZ4mrze8BI0VniavN7w==", ext.m_dataExtName);
    EXPECT_STREQ("STR255TYPE", ext.m_dataExtType);
    EXPECT_EQ(value.substr(0, 1024), ext.m_dataExtValue);
}

}  // namespace
