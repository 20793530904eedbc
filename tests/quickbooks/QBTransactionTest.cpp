/*
 * Checks how invoices, sales orders and sales receipts are read from qbXML responses and written
 * through their setters. TxnBody builds one transaction body with references, addresses, a long
 * memo containing entities, a line, a line group and two custom fields. ExpectTxnBody checks the
 * fields a record must take from that body and the ones it must leave alone. The query tests
 * attach lists to the response root and run every feed mode, and the add test attaches one
 * prepared invoice. The rest call SetField, SetTxnDateFromOrderDate and SetDesc directly and
 * compare the stored text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QBResponseParser.h"
#include "common/Value.h"
#include "quickbooks/QBInvoice.h"
#include "quickbooks/QBSalesOrder.h"
#include "quickbooks/QBSalesReceipt.h"

namespace {

// This is the owner ID of the transaction's own custom field in TxnBody; the line's custom field
// carries OwnerID 0 instead.
const char kOwner[] = "{6A1F3C2E-8B4D-4E7A-9C10-2D5B7E8F9A03}";

// Each decoded piece is 56 characters, so the memo is 2800 characters. Encoded with &amp; each
// piece is 60, so 3000 in all. The whole decoded text is expected back under every feed, so the
// memo is not cut, and the entity is decoded even where a chunk ends inside it.
const std::string kLongMemo = Repeat("Order 10452 from the web store, gift wrapped &amp; insured. ", 50);
const std::string kLongMemoDecoded = Repeat("Order 10452 from the web store, gift wrapped & insured. ", 50);

// The body of a transaction element, as an add or query response gives it:
// with lines, a line group and other children the records do not read.
std::string TxnBody(const char* txnID, const char* refNumber, const char* syncID)
{
    // syncID becomes the value of the transaction-level DataExtRet, so records built with
    // different values can be told apart. TimeModified, EditSequence, TxnNumber and the other
    // unchecked children are there only to be read past.
    return std::string("<TxnID>") + txnID + "</TxnID><TimeCreated>2024-03-01T10:22:31-08:00</TimeCreated>"
           "<TimeModified>2024-03-01T10:22:31-08:00</TimeModified><EditSequence>1709317351</EditSequence>"
           "<TxnNumber>311</TxnNumber>\n"
           "<CustomerRef><ListID>80000101-1</ListID><FullName>Retail:Ann Baker</FullName></CustomerRef>\n"
           "<ClassRef><ListID>CLASS-1</ListID><FullName>Web</FullName></ClassRef>\n"
           "<ARAccountRef><ListID>ACC-AR</ListID><FullName>Accounts Receivable</FullName></ARAccountRef>\n"
           "<TemplateRef><ListID>TPL-1</ListID><FullName>Intuit Product Invoice</FullName></TemplateRef>\n"
           "<TxnDate>2024-03-01</TxnDate><RefNumber>" + refNumber + "</RefNumber>\n"
           "<BillAddress><Addr1>Ann Baker</Addr1><Addr2>12 Mill Road</Addr2><City>Springfield</City></BillAddress>\n"
           "<BillAddressBlock><Addr1>Ann Baker</Addr1><Addr2>12 Mill Road</Addr2></BillAddressBlock>\n"
           "<ShipAddress><Addr1>Dock 4</Addr1><PostalCode>97401</PostalCode></ShipAddress>\n"
           "<IsPending>true</IsPending><IsFinanceCharge>false</IsFinanceCharge><PONumber>PO-7781</PONumber>\n"
           "<TermsRef><ListID>TERMS-1</ListID><FullName>Net 30</FullName></TermsRef><DueDate>2024-03-31</DueDate>\n"
           "<SalesRepRef><ListID>REP-1</ListID><FullName>ABX</FullName></SalesRepRef><FOB>Origin</FOB>"
           "<ShipDate>2024-03-02</ShipDate>\n"
           "<ShipMethodRef><ListID>SM-1</ListID><FullName>UPS</FullName></ShipMethodRef><Subtotal>110.00</Subtotal>\n"
           "<ItemSalesTaxRef><ListID>80000005-1</ListID><FullName>State Tax</FullName></ItemSalesTaxRef>"
           "<SalesTaxPercentage>7.25</SalesTaxPercentage><SalesTaxTotal>7.98</SalesTaxTotal>\n"
           "<Memo>" + kLongMemo + "</Memo>\n"
           "<CustomerMsgRef><ListID>MSG-1</ListID><FullName>Thank you</FullName></CustomerMsgRef>"
           "<IsToBePrinted>true</IsToBePrinted>\n"
           "<CustomerSalesTaxCodeRef><ListID>STC-1</ListID><FullName>Tax</FullName></CustomerSalesTaxCodeRef>\n"
           "<InvoiceLineRet><TxnLineID>1-1</TxnLineID><ItemRef><ListID>80000001-1</ListID><FullName>Cabinet</FullName>"
           "</ItemRef><Desc>Oak cabinet</Desc><Quantity>1</Quantity><Rate>100</Rate>"
           "<ClassRef><ListID>CLASS-2</ListID></ClassRef><Amount>100.00</Amount>"
           "<DataExtRet><OwnerID>0</OwnerID><DataExtName>LineNote</DataExtName><DataExtType>STR255TYPE</DataExtType>"
           "<DataExtValue>x</DataExtValue></DataExtRet></InvoiceLineRet>\n"
           "<InvoiceLineGroupRet><TxnLineID>1-2</TxnLineID><ItemGroupRef><ListID>8000000E-1</ListID></ItemGroupRef>"
           "<Desc>Kit</Desc><Quantity>1</Quantity><TotalAmount>10</TotalAmount>"
           "<InvoiceLineRet><TxnLineID>1-3</TxnLineID><ItemRef><ListID>80000003-1</ListID></ItemRef><Amount>10</Amount>"
           "</InvoiceLineRet></InvoiceLineGroupRet>\n"
           "<DataExtRet><OwnerID>" + kOwner + "</OwnerID><DataExtName>SyncID-ASNFZ4mrze8BI0VniavN7w==</DataExtName>"
           "<DataExtType>INTTYPE</DataExtType><DataExtValue>" + syncID + "</DataExtValue></DataExtRet>\n";
}

// This takes CQBInvoice&, and the tests pass sales orders and receipts to it too.
void ExpectTxnBody(CQBInvoice& txn, const char* txnID, const char* refNumber, const char* syncID)
{
    EXPECT_STREQ(txnID, txn.m_txnID);
    EXPECT_STREQ("2024-03-01T10:22:31-08:00", txn.m_timeCreated);
    EXPECT_STREQ("Retail:Ann Baker", txn.m_customerRef.Get().m_fullName);
    // The lines' class references are not the transaction's.
    EXPECT_STREQ("CLASS-1", txn.m_classRef.Get().m_listID);
    EXPECT_STREQ("ACC-AR", txn.m_arAccountRef.Get().m_listID);
    EXPECT_STREQ("2024-03-01", txn.m_txnDate);
    EXPECT_STREQ(refNumber, txn.m_refNumber);
    EXPECT_STREQ("12 Mill Road", txn.m_billAddress.Get().m_addr2);
    EXPECT_STREQ("97401", txn.m_shipAddress.Get().m_postalCode);
    EXPECT_EQ(1, txn.m_isPending);
    EXPECT_STREQ("PO-7781", txn.m_poNumber);
    EXPECT_STREQ("Net 30", txn.m_termsRef.Get().m_fullName);
    EXPECT_STREQ("2024-03-31", txn.m_dueDate);
    EXPECT_STREQ("REP-1", txn.m_salesRepRef.Get().m_listID);
    EXPECT_STREQ("Origin", txn.m_fob);
    EXPECT_STREQ("2024-03-02", txn.m_shipDate);
    EXPECT_STREQ("UPS", txn.m_shipMethodRef.Get().m_fullName);
    EXPECT_STREQ("State Tax", txn.m_itemSalesTaxRef.Get().m_fullName);
    EXPECT_EQ(kLongMemoDecoded, txn.GetMemo());
    EXPECT_STREQ("Thank you", txn.m_customerMsgRef.Get().m_fullName);
    EXPECT_EQ(1, txn.m_isToBePrinted);
    EXPECT_STREQ("STC-1", txn.m_customerSalesTaxCodeRef.Get().m_listID);
    // Only the transaction's own custom field, none of a line's.
    ASSERT_TRUE(txn.m_dataExts.Exists());
    EXPECT_EQ(1, txn.m_dataExts.Peek()->GetCount());
    // FindDataExt looks the custom field up by name and returns the record whose value is
    // compared.
    EXPECT_STREQ(syncID, txn.FindDataExt("SyncID-ASNFZ4mrze8BI0VniavN7w==")->m_dataExtValue);
    // The response's InvoiceLineRet and InvoiceLineGroupRet do not become lines of the record, so
    // m_lines stays empty.
    EXPECT_EQ(0, txn.m_lines.GetCount());
}

TEST(QBTransactions, SalesOrdersOfAQueryStayApart)
{
    // Both orders use the same element names, so the second must start a new record rather than
    // overwrite the first. They differ only in TxnID, RefNumber and the custom field's value.
    const std::string doc = QBResponse(
        "<SalesOrderQueryRs requestID=\"1\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\n"
        "<SalesOrderRet>" + TxnBody("SO-1", "10452", "10452") + "</SalesOrderRet>\n"
        "<SalesOrderRet>" + TxnBody("SO-2", "10452-B", "10453") + "</SalesOrderRet>\n"
        "</SalesOrderQueryRs>\n");
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        // The lists and the parser are fresh for each feed, so records left over from an earlier
        // feed cannot make the count of 2 pass.
        CQBSalesOrderList orders(1);
        CQBResponseParser parser;
        parser.root.m_salesOrderList = &orders;
        parser.Feed(doc, feed);
        ASSERT_EQ(2, orders.GetCount());
        EXPECT_EQ(QB_TXN_SALES_ORDER, orders.GetFirst()->GetKind());
        ExpectTxnBody(*orders.GetFirst(), "SO-1", "10452", "10452");
        ExpectTxnBody(*orders.GetLast(), "SO-2", "10452-B", "10453");
    }
}

TEST(QBTransactions, OnlyASalesReceiptReadsThePaymentReferences)
{
    // The same payment references are appended to both transactions, the receipt and the invoice.
    const std::string payment =
        "<PaymentMethodRef><ListID>PM-1</ListID><FullName>Visa</FullName></PaymentMethodRef>"
        "<DepositToAccountRef><ListID>ACC-UNDEP</ListID><FullName>Undeposited Funds</FullName></DepositToAccountRef>\n";
    const std::string doc = QBResponse(
        "<SalesReceiptQueryRs statusCode=\"0\" statusSeverity=\"Info\">\n"
        "<SalesReceiptRet>" + TxnBody("SR-1", "10460", "10460") + payment + "</SalesReceiptRet>\n"
        "</SalesReceiptQueryRs>\n"
        "<InvoiceQueryRs statusCode=\"0\" statusSeverity=\"Info\">\n"
        "<InvoiceRet>" + TxnBody("INV-1", "10461", "10461") + payment + "</InvoiceRet>\n"
        "</InvoiceQueryRs>\n");
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        CQBSalesReceiptList receipts(1);
        CQBInvoiceList invoices(1);
        CQBResponseParser parser;
        parser.root.m_salesReceiptList = &receipts;
        parser.root.m_invoiceList = &invoices;
        parser.Feed(doc, feed);

        ASSERT_EQ(1, receipts.GetCount());
        CQBSalesReceipt& receipt = *receipts.GetFirst();
        EXPECT_EQ(QB_TXN_SALES_RECEIPT, receipt.GetKind());
        ExpectTxnBody(receipt, "SR-1", "10460", "10460");
        EXPECT_STREQ("Visa", receipt.m_paymentMethodRef.Get().m_fullName);
        EXPECT_STREQ("ACC-UNDEP", receipt.m_depositToAccountRef.Get().m_listID);

        ASSERT_EQ(1, invoices.GetCount());
        EXPECT_EQ(QB_TXN_INVOICE, invoices.GetFirst()->GetKind());
        // The invoice body must still read correctly even though it also contains the payment
        // elements.
        ExpectTxnBody(*invoices.GetFirst(), "INV-1", "10461", "10461");
    }
}

TEST(QBTransactions, AnAddResponseFillsTheRecordAndKeepsItsLines)
{
    // The invoice is prepared as for an add request, with a date, a customer ListID and three
    // lines made here.
    CQBInvoice invoice(nullptr);
    invoice.SetTxnDateFromOrderDate("1709317351");
    invoice.m_customerRef.Edit().SetListID("80000101-1");
    for (const char* desc : {"Oak cabinet", "Gift wrap", "Shipping"}) {
        CQBInvoiceLine* line = new CQBInvoiceLine(nullptr);
        line->SetDesc(desc);
        invoice.m_lines.Add(line, LIST_TAIL);
    }
    const std::string doc = QBResponse(
        "<InvoiceAddRs requestID=\"1\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\n"
        "<InvoiceRet>" + TxnBody("INV-9", "10470", "10470") + "</InvoiceRet>\n</InvoiceAddRs>\n");
    CQBResponseParser parser;
    parser.root.m_invoice = &invoice;
    invoice.SetParent(&parser.root);
    parser.Feed(doc, CQBResponseParser::FEED_CHUNKS_A);

    EXPECT_STREQ("INV-9", invoice.m_txnID);
    EXPECT_STREQ("10470", invoice.m_refNumber);
    EXPECT_STREQ("Retail:Ann Baker", invoice.m_customerRef.Get().m_fullName);
    // The three prepared lines stay, in order, and the response's InvoiceLineRet and line group
    // add none.
    ASSERT_EQ(3, invoice.m_lines.GetCount());
    EXPECT_STREQ("Oak cabinet", invoice.m_lines.GetFirst()->m_desc);
    EXPECT_STREQ("Gift wrap", invoice.m_lines.GetNext()->m_desc);
    EXPECT_STREQ("Shipping", invoice.m_lines.GetNext()->m_desc);
    ASSERT_NE(nullptr, parser.root.m_status);
    EXPECT_STREQ("0", parser.root.m_status->m_statusCode);
}

// One SetField case: the field name given, the value written, the text expected afterwards and the
// accessor that reads it back.
struct InvoiceFieldCase {
    const char* name;
    const char* value;
    const char* stored;  // null: nothing changes
    std::string (*field)(CQBInvoice&);
};

std::string RefNumber(CQBInvoice& t) { return t.m_refNumber; }
std::string PONumber(CQBInvoice& t) { return t.m_poNumber; }
std::string BillAddr1(CQBInvoice& t) { return t.m_billAddress.Get().m_addr1; }
std::string BillAddr3(CQBInvoice& t) { return t.m_billAddress.Get().m_addr3; }
std::string BillZip(CQBInvoice& t) { return t.m_billAddress.Get().m_postalCode; }
std::string ShipCity(CQBInvoice& t) { return t.m_shipAddress.Get().m_city; }
std::string ShipCountry(CQBInvoice& t) { return t.m_shipAddress.Get().m_country; }
std::string ShipNote(CQBInvoice& t) { return t.m_shipAddress.Get().m_note; }
std::string Memo(CQBInvoice& t) { return t.GetMemo(); }

// The refnumber value is 30 characters and keeps its first 21. The bill_zip value is 14 characters
// and keeps 13. Both lower-case names and mixed-case ones such as PONumber are accepted. The last
// three rows give names that SetField must not store.
const InvoiceFieldCase kInvoiceFields[] = {
    {"refnumber",       "A reference of thirty chars xx", "A reference of thirty",  RefNumber},
    {"PONumber",        "PO-7781",                        "PO-7781",                PONumber},
    {"bill_addr1",      "Ann Baker",                      "Ann Baker",              BillAddr1},
    {"bill_addr3",      "12 Mill Road",                   "12 Mill Road",           BillAddr3},
    {"bill_zip",        "97477-12345678",                 "97477-1234567",          BillZip},
    {"ship_city",       "Eugene",                         "Eugene",                 ShipCity},
    {"ship_cntry",      "US",                             "US",                     ShipCountry},
    {"ship_note",       "Ring twice",                     "Ring twice",             ShipNote},
    {"bill_addr_smart", "12 Mill Road",                   nullptr,                  BillAddr1},
    {"memo",            "Gift",                           nullptr,                  Memo},
    {"txnid",           "X",                              nullptr,                  RefNumber},
};

TEST(QBTransactions, SetFieldWritesTheMappedFields)
{
    for (const InvoiceFieldCase& c : kInvoiceFields) {
        SCOPED_TRACE(c.name);
        // A sales order is written here and read back through the CQBInvoice accessors that the
        // field functions take.
        CQBSalesOrder order(nullptr);
        order.SetField(c.name, c.value, VALUE_TEXT);
        // A null stored value means the field is expected to be empty.
        EXPECT_EQ(c.stored ? c.stored : "", c.field(order));
        // For the ignored names, SetField must also create no bill address and must leave the
        // TxnID empty. In particular, txnid must not write m_txnID.
        if (!c.stored) {
            EXPECT_FALSE(order.m_billAddress.Exists());
            EXPECT_STREQ("", order.m_txnID);
        }
    }
}

TEST(QBTransactions, TxnDateIsTheOrdersLocalDate)
{
    CQBInvoice invoice(nullptr);
    // Noon of 2 January 1970 UTC is 2 January in every time zone of twelve
    // hours or less.
    invoice.SetTxnDateFromOrderDate("129600");
    EXPECT_STREQ("1970-01-02", invoice.m_txnDate);
    // One day before the epoch yields 0000-00-00 rather than a date.
    invoice.SetTxnDateFromOrderDate("-86400");
    EXPECT_STREQ("0000-00-00", invoice.m_txnDate);
    invoice.SetTxnDateFromOrderDate("1709294400");  // 2024-03-01 12:00 UTC
    EXPECT_STREQ("2024-03-01", invoice.m_txnDate);
    // None of these calls makes the invoice pending.
    EXPECT_EQ(0, invoice.m_isPending);
}

TEST(QBTransactions, LineDescriptionsKeepAtMost4096Characters)
{
    CQBInvoiceLine line(nullptr);
    const std::string desc(5000, 'd');
    line.SetDesc(desc.c_str());
    // Of the 5000 characters given, the first 4096 are kept.
    EXPECT_EQ(desc.substr(0, 4096), line.m_desc);
}

}  // namespace
