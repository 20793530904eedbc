/*
 * Checks how the QuickBooks response root reads status attributes and fills whatever record
 * targets a test attaches to it. Each test builds a qbXML document and points the root's target
 * pointers at local records or lists. Single records also get SetParent so that they can give
 * control back to the root. The test then feeds the document and inspects the targets and
 * m_status. Most tests repeat this for every feed mode on a fresh parser and fresh targets, so a
 * result that depends on where a chunk ends fails under its traced feed number. The cases cover
 * which status wins and how wide its fields are, lower-case element names, empty, self-closing,
 * unknown and unclosed elements, host query results and UI extension events.
 */
#include "quickbooks/QBResponseRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QBResponseParser.h"

namespace {

TEST(QBResponseRoot, AStatusOnlyResponseGivesItsDecodedAttributes)
{
    // The element is self-closing, so the status must come from its start tag alone. Entities in
    // the message are decoded: each &quot; becomes a double quote and &amp; becomes an ampersand,
    // as the expected text below shows.
    const std::string doc = QBResponse(
        "<CustomerModRs requestID=\"3\" statusCode=\"3200\" statusSeverity=\"Error\" "
        "statusMessage=\"The provided edit sequence &quot;1705365000&quot; is out-of-date. &amp; more\" />\n");
    // Feeds 0 to 3 each run on a new parser, and SCOPED_TRACE tags any failure with the feed
    // number.
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        CQBResponseParser parser;
        parser.Feed(doc, feed);
        CQBStatus* status = parser.root.m_status;
        ASSERT_NE(nullptr, status);
        EXPECT_STREQ("3", status->m_requestID);
        EXPECT_STREQ("3200", status->m_statusCode);
        EXPECT_STREQ("Error", status->m_statusSeverity);
        EXPECT_STREQ("The provided edit sequence \"1705365000\" is out-of-date. & more", status->m_statusMessage);
    }
}

TEST(QBResponseRoot, TheLastOfSeveralStatusesWins)
{
    // Two failures come before a success, and the success element is spelt in lower case. m_status
    // must describe request 3, so each later status replaces the earlier one rather than the first
    // error being kept.
    const std::string doc = QBResponse(
        "<DataExtDefAddRs requestID=\"1\" statusCode=\"3100\" statusSeverity=\"Error\" statusMessage=\"Name in use\"/>\n"
        "<DataExtDefAddRs requestID=\"2\" statusCode=\"3100\" statusSeverity=\"Error\" statusMessage=\"Name in use\"/>\n"
        "<dataextdefaddrs requestID=\"3\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\n"
        "<DataExtDefRet><DataExtName>SyncCI-x</DataExtName></DataExtDefRet></dataextdefaddrs>\n");
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        CQBResponseParser parser;
        parser.Feed(doc, feed);
        ASSERT_NE(nullptr, parser.root.m_status);
        EXPECT_STREQ("3", parser.root.m_status->m_requestID);
        EXPECT_STREQ("0", parser.root.m_status->m_statusCode);
        EXPECT_STREQ("Status OK", parser.root.m_status->m_statusMessage);
    }
}

TEST(QBResponseRoot, StatusFieldsAreCutToTheirWidths)
{
    // requestID is 40 characters and statusMessage 2000. The test expects 27 sevens and the first
    // 1023 message characters to be kept. The unknown attribute must be ignored without disturbing
    // the others.
    const std::string message(2000, 'm');
    const std::string doc = QBResponse("<ItemQueryRs requestID=\"" + std::string(40, '7') +
                                       "\" statusCode=\"1\" statusSeverity=\"Info\" statusMessage=\"" + message +
                                       "\" unknown=\"x\"></ItemQueryRs>");
    CQBResponseParser parser;
    parser.Feed(doc, CQBResponseParser::FEED_CHUNKS_B);
    ASSERT_NE(nullptr, parser.root.m_status);
    EXPECT_EQ(std::string(27, '7'), parser.root.m_status->m_requestID);
    EXPECT_EQ(message.substr(0, 1023), parser.root.m_status->m_statusMessage);
}

TEST(QBResponseRoot, AResponseWithoutAKnownStatusLeavesNone)
{
    CQBResponseParser parser;
    // CompanyRet is not a response element, and FooRs is not a known one even though it carries
    // statusCode, so neither may set m_status.
    parser.Feed(QBResponse("<CompanyRet><CompanyName>Acme</CompanyName></CompanyRet><FooRs statusCode=\"0\"/>"),
                CQBResponseParser::FEED_WHOLE);
    EXPECT_EQ(nullptr, parser.root.m_status);
}

TEST(QBResponseRoot, RecordsWithoutATargetAreSkipped)
{
    // No customer list is attached, so CustomerRet and its BillAddress must be read past without
    // effect. Only the item list receives a record.
    const std::string doc = QBResponse(
        "<CustomerQueryRs statusCode=\"0\">\n"
        "<CustomerRet><ListID>1</ListID><Name>Ann</Name><BillAddress><Addr1>x</Addr1></BillAddress></CustomerRet>\n"
        "</CustomerQueryRs>\n"
        "<itemqueryrs statusCode=\"0\"><iteminventoryret><ListID>80000001-1</ListID><name>Lower</name>"
        "</iteminventoryret></itemqueryrs>\n");
    CQBResponseParser parser;
    CQBItemList items(1);
    // The account list is attached, but the response holds no account element, so it must stay
    // empty.
    CQBAccountList accounts(1);
    parser.root.m_itemList = &items;
    parser.root.m_accountList = &accounts;
    parser.Feed(doc, CQBResponseParser::FEED_WHOLE);
    EXPECT_EQ(0, accounts.GetCount());
    // Names in lower case are recognised, record and status elements alike.
    ASSERT_EQ(1, items.GetCount());
    EXPECT_STREQ("Lower", items.GetFirst()->m_name);
    // The record's kind comes from the Ret element it was read from, here the inventory one.
    EXPECT_EQ(QB_ITEM_INVENTORY, items.GetFirst()->m_kind);
    ASSERT_NE(nullptr, parser.root.m_status);
}

TEST(QBResponseRoot, SingleTargetsAreFilledByTheirElements)
{
    const std::string doc = QBResponse(
        "<ShipMethodAddRs statusCode=\"0\"><ShipMethodRet><ListID>SM-9</ListID><EditSequence>2</EditSequence>"
        "<Name>Air Next Day</Name><IsActive>true</IsActive></ShipMethodRet></ShipMethodAddRs>\n"
        "<PaymentMethodAddRs statusCode=\"0\"><PaymentMethodRet><ListID>PM-9</ListID><Name>Visa</Name>"
        "</PaymentMethodRet></PaymentMethodAddRs>\n"
        "<StandardTermsAddRs statusCode=\"0\"><StandardTermsRet><ListID>T-9</ListID><Name>Visa</Name>"
        "<StdDueDays>0</StdDueDays></StandardTermsRet></StandardTermsAddRs>\n");
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        CQBResponseParser parser;
        CQBShipMethod ship(nullptr);
        CQBPaymentMethod method(nullptr);
        CQBTerms terms(nullptr);
        // These preset values must be replaced by the response. A StdDueDays of 0 overwrites 7,
        // which shows that a zero is stored rather than treated as absent.
        std::strcpy(terms.m_name, "Visa");
        terms.m_stdDueDays = 7;
        parser.root.m_shipMethod = &ship;
        parser.root.m_paymentMethod = &method;
        parser.root.m_terms = &terms;
        // SetParent links each single record to the root, so that parsing returns to the root
        // after the record's element and the next response element is still seen.
        ship.SetParent(&parser.root);
        method.SetParent(&parser.root);
        terms.SetParent(&parser.root);
        parser.Feed(doc, feed);
        EXPECT_STREQ("SM-9", ship.m_header.m_listID);
        EXPECT_STREQ("Air Next Day", ship.m_name);
        // IsActive true is stored as 1.
        EXPECT_EQ(1, ship.m_isActive);
        EXPECT_STREQ("PM-9", method.m_header.m_listID);
        EXPECT_STREQ("T-9", terms.m_header.m_listID);
        EXPECT_EQ(0, terms.m_stdDueDays);
        // ClearTargets detaches the targets from the root, and the check below confirms
        // m_shipMethod is null afterwards.
        parser.root.ClearTargets();
        EXPECT_EQ(nullptr, parser.root.m_shipMethod);
    }
}

TEST(QBResponseRoot, ANewItemTargetHandsBackControlAtTheEndOfItsElement)
{
    // An item made for an add request has no end tag of its own; it must
    // still give control back, or a later response element would be lost.
    const std::string doc = QBResponse(
        "<ItemInventoryAddRs statusCode=\"0\"><ItemInventoryRet><ListID>IT-1</ListID><Name>Lamp</Name>"
        "</ItemInventoryRet></ItemInventoryAddRs>\n"
        "<DataExtAddRs statusCode=\"3180\" statusSeverity=\"Error\" statusMessage=\"second\" />\n");
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        CQBResponseParser parser;
        // The item starts with no kind. The status m_status must hold is the DataExtAddRs one that
        // follows ItemInventoryAddRs.
        CQBItem item(nullptr);
        item.SetParent(&parser.root);
        parser.root.m_item = &item;
        parser.Feed(doc, feed);
        EXPECT_STREQ("IT-1", item.m_header.m_listID);
        EXPECT_STREQ("Lamp", item.m_name);
        ASSERT_NE(nullptr, parser.root.m_status);
        EXPECT_STREQ("second", parser.root.m_status->m_statusMessage);
    }
}

TEST(QBResponseRoot, ASingleItemTargetEndsEachElementAtItsOwnEndTag)
{
    // The product phase's item has no end tag of its own. One that kept the
    // end tag of the first element it received would never end a later
    // element of another kind: the status after it would be lost, and the
    // failure it reports read as success.
    const std::string doc = QBResponse(
        "<ItemInventoryAddRs statusCode=\"0\"><ItemServiceRet><ListID>SV-1</ListID><Name>Fitting</Name>"
        "</ItemServiceRet>\n<ItemInventoryRet><ListID>IT-2</ListID><Name>Lamp</Name>"
        "<QuantityOnHand>4</QuantityOnHand></ItemInventoryRet></ItemInventoryAddRs>\n"
        "<ItemInventoryModRs statusCode=\"3120\" statusSeverity=\"Error\" statusMessage=\"not found\" />\n");
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        CQBResponseParser parser;
        CQBItem item(nullptr);
        // The preset kind must survive both elements. An ItemServiceRet arrives first, then the
        // ItemInventoryRet whose values are the ones left in the item.
        item.m_kind = QB_ITEM_INVENTORY;
        item.SetParent(&parser.root);
        parser.root.m_item = &item;
        parser.Feed(doc, feed);
        EXPECT_STREQ("IT-2", item.m_header.m_listID);
        EXPECT_STREQ("Lamp", item.m_name);
        EXPECT_EQ(4, item.m_quantityOnHand);
        EXPECT_EQ(QB_ITEM_INVENTORY, item.m_kind);
        ASSERT_NE(nullptr, parser.root.m_status);
        // 3120 comes from ItemInventoryModRs, which follows elements of two different kinds.
        EXPECT_STREQ("3120", parser.root.m_status->m_statusCode);
    }
}

TEST(QBResponseRoot, AnEmptyElementEmptiesItsFieldAndNothingElse)
{
    // An empty element, however it is spelt, reads like <X></X>: it empties
    // its field at once. It must not stay pending and take the texts of a
    // later element that the record skips (a ClassRef's ListID and name, a
    // ContactsRet's contact).
    const char* const spellings[] = {"<FullName />", "<FullName/>", "<FullName></FullName>"};
    const char* const contacts[] = {"<Contact />", "<Contact/>", "<Contact></Contact>"};
    // Each pass uses one spelling for both the empty FullName and the empty Contact. The later
    // ClassRef FullName and ContactsRet Contact carry text that must not reach those fields.
    for (int s = 0; s < 3; ++s) {
        const std::string doc = QBResponse(
            std::string("<CustomerModRs statusCode=\"0\"><CustomerRet><ListID>C-1</ListID><Name>Ann</Name>") +
            spellings[s] + "<ClassRef><ListID>80000001-1</ListID><FullName>Shop</FullName></ClassRef>" +
            contacts[s] + "<ContactsRet><ListID>9-9</ListID><FirstName>Ann</FirstName><Contact>Ann Lee</Contact>"
            "</ContactsRet><Phone>555</Phone></CustomerRet></CustomerModRs>\n");
        for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
            SCOPED_TRACE(std::string(spellings[s]) + " feed " + std::to_string(feed));
            CQBResponseParser parser;
            CQBCustomer customer(nullptr);
            // These start non-empty, so a field that was emptied can be told apart from one that
            // was never written.
            std::strcpy(customer.m_fullName, "Old:Ann");
            std::strcpy(customer.m_contact, "Old contact");
            customer.SetParent(&parser.root);
            parser.root.m_customer = &customer;
            parser.Feed(doc, feed);
            EXPECT_STREQ("C-1", customer.m_header.m_listID);
            EXPECT_STREQ("Ann", customer.m_name);
            EXPECT_STREQ("", customer.m_fullName);
            EXPECT_STREQ("", customer.m_contact);
            // Phone comes after all the skipped elements, so reading it shows the record is still
            // being filled.
            EXPECT_STREQ("555", customer.m_phone);
        }
    }
}

TEST(QBResponseRoot, AnEmptyHostElementIsReadAsEmpty)
{
    // ProductName is self-closing inside HostRet. It must clear the old value, and MajorVersion
    // after it must still be read.
    const std::string doc = QBResponse(
        "<HostQueryRs statusCode=\"0\"><HostRet><ProductName /><MajorVersion>33</MajorVersion>"
        "</HostRet></HostQueryRs>\n");
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        CQBResponseParser parser;
        // The host is constructed with HostRet and /HostRet, the tags of the element in this
        // response.
        CQBHost host(nullptr, "HostRet", "/HostRet");
        std::strcpy(host.m_productName, "Old");
        host.SetParent(&parser.root);
        parser.root.m_host = &host;
        parser.Feed(doc, feed);
        EXPECT_STREQ("33", host.m_majorVersion);
        EXPECT_STREQ("", host.m_productName);
    }
}

TEST(QBResponseRoot, HostQueryFillsTheHostAndItsVersions)
{
    const std::string doc = QBResponse(
        "<HostQueryRs requestID=\"0\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\n"
        "<HostRet><ProductName>QuickBooks Pro 2019</ProductName><MajorVersion>29</MajorVersion>"
        "<MinorVersion>0</MinorVersion><Country>US</Country>\n"
        "<SupportedQBXMLVersion>1.0</SupportedQBXMLVersion><SupportedQBXMLVersion>2.0</SupportedQBXMLVersion>"
        "<SupportedQBXMLVersion>13.0</SupportedQBXMLVersion><SupportedQBXMLVersion>13.0.1b</SupportedQBXMLVersion>\n"
        "<IsAutomaticLogin>false</IsAutomaticLogin><QBFileMode>SingleUser</QBFileMode></HostRet>\n"
        "</HostQueryRs>\n");
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        CQBResponseParser parser;
        CQBHost host(nullptr, "HostRet", "/HostRet");
        parser.root.m_host = &host;
        host.SetParent(&parser.root);
        parser.Feed(doc, feed);
        EXPECT_STREQ("QuickBooks Pro 2019", host.m_productName);
        EXPECT_STREQ("29", host.m_majorVersion);
        EXPECT_STREQ("0", host.m_minorVersion);
        EXPECT_STREQ("US", host.m_country);
        // Each SupportedQBXMLVersion element appends one entry to m_versions in document order, so
        // four elements give four entries, walked with GetFirst and then GetNext.
        ASSERT_EQ(4, host.m_versions.GetCount());
        EXPECT_STREQ("1.0", host.m_versions.GetFirst()->m_version);
        EXPECT_STREQ("2.0", host.m_versions.GetNext()->m_version);
        EXPECT_STREQ("13.0", host.m_versions.GetNext()->m_version);
        EXPECT_STREQ("13.0.", host.m_versions.GetNext()->m_version);  // first five of seven
        ASSERT_NE(nullptr, parser.root.m_status);
        EXPECT_STREQ("Status OK", parser.root.m_status->m_statusMessage);
    }
}

TEST(QBResponseRoot, AnEventFillsItsRecordAndHostInformation)
{
    const std::string path = "C:\\Users\\Public\\Documents\\" + std::string(274, 'p') + ".QBW";
    // An event document has QBXMLEvents rather than QBXMLMsgsRs, so it is written out here instead
    // of through QBResponse. The path is 26 + 274 + 4 = 304 characters, and the record keeps the
    // first 260.
    const std::string doc =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QBXML>\n<QBXMLEvents>\n<UIExtensionEvent>\n"
        "<CompanyFilePath>" + path + "</CompanyFilePath>\n"
        "<HostInfo><ProductName>QuickBooks Premier 2020</ProductName><MajorVersion>30</MajorVersion>"
        "<MinorVersion>0</MinorVersion><Country>US</Country><SupportedQBXMLVersion>14.0</SupportedQBXMLVersion>"
        "</HostInfo>\n"
        "<EventTag>DownloadOrders</EventTag>\n</UIExtensionEvent>\n</QBXMLEvents>\n</QBXML>\n";
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        CQBResponseParser parser;
        CQBUIExtensionEvent event(nullptr);
        parser.root.m_event = &event;
        event.SetParent(&parser.root);
        parser.Feed(doc, feed);
        EXPECT_EQ(path.substr(0, 260), event.m_companyFilePath);
        // HostInfo fills a host record reached through m_hostInfo, with the same fields and
        // version list as a HostRet.
        EXPECT_STREQ("QuickBooks Premier 2020", event.m_hostInfo->m_productName);
        EXPECT_STREQ("30", event.m_hostInfo->m_majorVersion);
        ASSERT_EQ(1, event.m_hostInfo->m_versions.GetCount());
        EXPECT_STREQ("14.0", event.m_hostInfo->m_versions.GetFirst()->m_version);
        EXPECT_STREQ("DownloadOrders", event.m_eventTag);
    }
}

TEST(QBResponseRoot, AnEventTagIsCutToFiftyCharacters)
{
    CQBResponseParser parser;
    CQBUIExtensionEvent event(nullptr);
    parser.root.m_event = &event;
    event.SetParent(&parser.root);
    // 60 S characters are cut to 50. No CompanyFilePath element appears, so the path stays empty.
    parser.Feed("<QBXML><QBXMLEvents><UIExtensionEvent><EventTag>" + std::string(60, 'S') +
                    "</EventTag></UIExtensionEvent></QBXMLEvents></QBXML>",
                CQBResponseParser::FEED_WHOLE);
    EXPECT_EQ(std::string(50, 'S'), event.m_eventTag);
    EXPECT_STREQ("", event.m_companyFilePath);
}

TEST(QBResponseRoot, EmptyAndSelfClosingElementsDoNotSwallowTheRecord)
{
    // <ParentRef attr="x"/> and an unknown <Unknown attr="x"/> end with their
    // start tags; an unknown element that is never closed ends with the
    // record.
    const std::string doc = QBResponse(
        "<CustomerQueryRs statusCode=\"0\">"
        "<CustomerRet><ListID>1</ListID><Unknown kind=\"x\"/><ParentRef kind=\"none\"/><Name>Ann</Name><Email/>"
        "<JobDesc>text<Unclosed></JobDesc><Phone>555</Phone><Broken>never closed</CustomerRet>"
        "<CustomerRet><ListID>2</ListID><Name>Bob</Name></CustomerRet>"
        "</CustomerQueryRs>");
    // Ann's record holds a self-closing unknown element, a self-closing ParentRef, an empty Email,
    // a JobDesc with an unclosed child and a Broken element that is never closed. Phone after them
    // must still be read, and </CustomerRet> must end the record so that Bob becomes a second,
    // separate entry.
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        CQBResponseParser parser;
        CQBCustomerList customers(1);
        parser.root.m_customerList = &customers;
        parser.Feed(doc, feed);
        ASSERT_EQ(2, customers.GetCount());
        EXPECT_STREQ("1", customers.GetFirst()->m_header.m_listID);
        EXPECT_STREQ("Ann", customers.GetFirst()->m_name);
        EXPECT_STREQ("555", customers.GetFirst()->m_phone);
        EXPECT_STREQ("Bob", customers.GetLast()->m_name);
        EXPECT_STREQ("2", customers.GetLast()->m_header.m_listID);
    }
}

}  // namespace
