// The request methods of CQBSession against a scripted processor: the
// exact bytes each one sends (kept as golden files under golden/), and what
// each one does with the response.
//
// To write the golden files anew after a deliberate change of a request,
// run the test with TANDREL_WRITE_GOLDEN=1 and review every diff.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeQBProcessor.h"
#include "ResponseFiles.h"
#include "quickbooks/QBSession.h"

#ifndef TANDREL_GOLDEN_DIR
#error "tests/CMakeLists.txt gives the golden files' folder"
#endif

namespace {

// Copies text into a fixed char array with snprintf, which writes at most N-1 bytes and always
// ends with a NUL. A text longer than the field is cut, never overrun: "State Tax" put into a
// char[4] holds "Sta". N comes from the array's own type, so callers must pass the member array
// itself, not a pointer to it.
template <size_t N>
void Put(char (&field)[N], const char* text)
{
    std::snprintf(field, N, "%s", text);
}

void PutRef(CQBChild<CQBRef>& ref, const char* listID)
{
    // Goes through the child's Edit accessor, so each reference the fill helpers set carries a
    // ListID and nothing else.
    ref.Edit().SetListID(listID);
}

// Three distinct identifier texts passed, in this order, to the custom-field definition methods,
// and kSyncID also to FillDataExt. They appear in the golden files exactly as sent, so changing
// one means writing those golden files anew.
const char kSyncID[] = "SyncID-ASNFZ4mrze8BI0VniavN7w==";
const char kSyncIV[] = "SyncIV-ASNFZ4mrze8BI0VniavN7w==";
const char kSyncCI[] = "SyncCI-ASNFZ4mrze8BI0VniavN7w==";

// ---- records as the engine builds them ----

void FillItem(CQBItem& item)
{
    // Sets fields of every item kind on one record: the plain sales and purchase fields and both
    // alternative blocks. Each item request in kGoldenCases then gets the same record, and its
    // golden file shows which of these fields that request writes.
    Put(item.m_header.m_listID, "80000042-1700000000");
    Put(item.m_header.m_editSequence, "1700000123");
    Put(item.m_name, "Oak & Pine Cabinet");
    item.m_isActive = 1;
    Put(item.m_manufacturerPartNumber, "OC-1042");
    PutRef(item.m_salesTaxCodeRef, "80000001-1600000000");
    // Descriptions with a quote, an ampersand or angle brackets put the escaping of each text
    // field into the golden files.
    item.SetSalesDesc("Solid oak cabinet, 36\" wide");
    item.m_salesPrice = 349.95;
    PutRef(item.m_incomeAccountRef, "80000010-1600000000");
    item.SetPurchaseDesc("Cabinet from Hollis Woodworks");
    // A cost of 2.50 with 3 on hand; HugeAmountsAreWrittenWhole keeps the quantity and expects
    // TotalValue to be 3 times the cost it sets.
    item.m_purchaseCost = 2.50;
    item.m_quantityOnHand = 3;
    PutRef(item.m_cogsAccountRef, "80000011-1600000000");
    PutRef(item.m_assetAccountRef, "80000012-1600000000");
    // Reorder and build points are paired with their Set flags, as the credit limit is in
    // FillCustomerWithCreditLimit, so a zero here would still count as given.
    item.m_reorderPoint = 5;
    item.m_reorderPointSet = 1;
    item.m_buildPoint = 2;
    item.m_buildPointSet = 1;
    // Both blocks are filled through Edit, so a request that writes only one of them shows in its
    // golden file which one it picked.
    CQBSalesOrPurchase& sop = item.m_salesOrPurchase.Edit();
    sop.SetDesc("Gift wrap <deluxe>");
    sop.m_price = 4.5;
    PutRef(sop.m_accountRef, "80000013-1600000000");
    CQBSalesAndPurchase& sap = item.m_salesAndPurchase.Edit();
    sap.SetSalesDesc("Walnut shelf");
    sap.m_salesPrice = 59.9;
    sap.SetPurchaseDesc("Walnut shelf, unfinished");
    sap.m_purchaseCost = 31.25;
    PutRef(sap.m_expenseAccountRef, "80000014-1600000000");
    item.SetItemDesc("Kitchen set: cabinet & shelf");
}

// Only what the store wizard gives a new item: no descriptions, no
// references.
void FillBareItem(CQBItem& item)
{
    // A new ListID and edit sequence keep this record's requests apart from FillItem's in the
    // golden files.
    Put(item.m_header.m_listID, "80000043-1700000000");
    Put(item.m_header.m_editSequence, "1700000124");
    Put(item.m_name, "State Tax");
    item.m_isActive = 1;
}

void FillAddress(CQBAddress& address, const char* addr1, const char* city)
{
    // The second line, state, postal code and country are fixed. The caller picks the first line
    // and the city, so a bill address and a ship address on one record differ.
    Put(address.m_addr1, addr1);
    Put(address.m_addr2, "12 Mill Road");
    Put(address.m_city, city);
    Put(address.m_state, "OR");
    Put(address.m_postalCode, "97477");
    Put(address.m_country, "US");
}

void AddLine(CQBInvoice& txn, const char* itemID, const char* groupID, const char* desc, int quantity, double rate,
             double amount)
{
    // The line is built without a parent and added at the tail before its fields are set. Lines
    // therefore go out in the order of the AddLine calls, and the local pointer is used to fill
    // the line after it joins the list.
    CQBInvoiceLine* line = new CQBInvoiceLine(nullptr);
    txn.m_lines.Add(line, LIST_TAIL);
    // A null itemID or groupID leaves that reference unset, which gives the amount-only and
    // description-only line forms below.
    if (itemID)
        PutRef(line->m_itemRef, itemID);
    if (groupID)
        PutRef(line->m_itemGroupRef, groupID);
    line->SetDesc(desc);
    line->m_quantity = quantity;
    line->m_rate = rate;
    line->m_amount = amount;
}

// A store order as any of the three transactions: the ship address empty,
// not pending, every line form.
void FillOrder(CQBInvoice& txn)
{
    // Sales receipts and sales orders are passed here as a CQBInvoice, so this one fill describes
    // the same order for all three transaction requests.
    PutRef(txn.m_customerRef, "80000005-1700000000");
    PutRef(txn.m_arAccountRef, "80000020-1600000000");
    Put(txn.m_txnDate, "2024-03-01");
    Put(txn.m_refNumber, "W10452");
    FillAddress(txn.m_billAddress.Edit(), "Ann Baker", "Springfield");
    txn.m_isPending = 0;
    Put(txn.m_poNumber, "PO-7781");
    PutRef(txn.m_termsRef, "80000030-1600000000");
    PutRef(txn.m_salesRepRef, "80000031-1600000000");
    PutRef(txn.m_shipMethodRef, "80000032-1600000000");
    PutRef(txn.m_itemSalesTaxRef, "80000033-1600000000");
    // An item line: quantity 2 at rate 100 with amount 200.
    AddLine(txn, "80000001-1700000000", nullptr, "Oak cabinet", 2, 100, 200);
    // A group is written as a group even when the line also names an item.
    AddLine(txn, "80000002-1700000000", "8000000E-1700000000", "Kitchen kit", 2, 15, 30);
    // A line with no item, quantity or rate, only an amount of 12.5.
    AddLine(txn, nullptr, nullptr, "Shipping: UPS Ground", 0, 0, 12.5);
    // A line with no item and no money, only a quoted text, so the escaping of a double quote
    // inside Desc is in the golden file.
    AddLine(txn, nullptr, nullptr, "Gift note \"Happy birthday\"", 1, 0, 0);
}

// Pending, both addresses, nothing optional set.
void FillPendingOrder(CQBInvoice& txn)
{
    // Unlike FillOrder, this sets both addresses and the pending flag. It leaves RefNumber, PO
    // number and the optional references unset, so its golden file shows what an add writes when
    // they are absent.
    PutRef(txn.m_customerRef, "80000005-1700000000");
    PutRef(txn.m_arAccountRef, "80000020-1600000000");
    Put(txn.m_txnDate, "2024-03-02");
    FillAddress(txn.m_billAddress.Edit(), "Ann Baker", "Springfield");
    FillAddress(txn.m_shipAddress.Edit(), "Dock 4", "Eugene");
    txn.m_isPending = 1;
    AddLine(txn, "80000001-1700000000", nullptr, "Oak cabinet", 1, 100, 100);
}

void FillCustomer(CQBCustomer& customer)
{
    // The name holds a comma and the company name an ampersand, so the escaping of list names
    // shows in the customer golden files.
    Put(customer.m_header.m_listID, "80000005-1700000000");
    Put(customer.m_header.m_editSequence, "1700000555");
    Put(customer.m_name, "Baker, Ann");
    customer.m_isActive = 1;
    Put(customer.m_companyName, "Baker & Sons");
    Put(customer.m_salutation, "Ms.");
    Put(customer.m_firstName, "Ann");
    Put(customer.m_middleName, "J");
    Put(customer.m_lastName, "Baker");
    FillAddress(customer.m_billAddress.Edit(), "Ann Baker", "Springfield");
    Put(customer.m_phone, "541-555-0100");
    Put(customer.m_email, "ann@example.com");
    Put(customer.m_accountNumber, "W-1001");
}

void FillDataExt(CQBDataExt& dataExt)
{
    // One custom-field value under the owner constant QB_OWNER_ID; the type is given as "INTTYPE"
    // even though the value is text with an ampersand.
    dataExt.Set(QB_OWNER_ID, kSyncID, "INTTYPE", "Q&A 17");
}

// ---- golden files ----

std::string GoldenPath(const std::string& name)
{
    // TANDREL_GOLDEN_DIR comes from the build (the #error above stops a build without it). Each
    // case name becomes <dir>/<name>.xml.
    return std::string(TANDREL_GOLDEN_DIR) + "/" + name + ".xml";
}

bool ReadFile(const std::string& path, std::string* text)
{
    // Binary mode keeps the bytes exactly as stored, so line endings are compared as written, not
    // translated.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    size_t n;
    text->clear();
    // Appends in 4096-byte chunks until fread returns 0; an empty file gives an empty text and
    // still returns true.
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text->append(buffer, n);
    std::fclose(file);
    return true;
}

void ExpectGolden(const std::string& name, const std::string& actual)
{
    // With TANDREL_WRITE_GOLDEN set to any non-empty value, the request is written as the new
    // golden file and nothing is compared, so every case in that run passes.
    std::string path = GoldenPath(name);
    const char* write = std::getenv("TANDREL_WRITE_GOLDEN");
    if (write != nullptr && *write != 0) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file) << path;
        std::fwrite(actual.data(), 1, actual.size(), file);
        std::fclose(file);
        return;
    }
    std::string expected;
    // A missing golden file stops the case with its path, rather than comparing the request
    // against an empty text.
    ASSERT_TRUE(ReadFile(path, &expected)) << "missing golden file " << path;
    EXPECT_EQ(expected, actual) << "request differs from " << path;
}

// ---- a begun session on the fake processor ----

class QBRequests : public ::testing::Test {
protected:
    // Gives the fake processor the host versions it will report, then starts a new session on it.
    // Tests call Begin again to try other hosts; reset replaces the session an earlier call made,
    // and the factory's scripted responses stay.
    void Begin(const std::vector<std::string>& hostVersions = {"13.0"})
    {
        factory.SetHostVersions(hostVersions);
        session.reset(new CQBSession(nullptr, "Kestrine", nullptr, &factory));
        // BeginSession must return 1. If it does not, the assertion ends the test with the
        // session's own error text.
        ASSERT_EQ(1, session->BeginSession("C:\\Company\\Oak.qbw", 2)) << session->GetLastError();
        // Drops whatever requests beginning the session sent, so SentRequest and Requests().size()
        // count only the requests a test makes.
        factory.ClearRequests();
    }
    void SetUp() override { Begin(); }

    // The only request sent since the last call.
    std::string SentRequest()
    {
        // Each case must send exactly one request. A method that sends two, or none, fails here
        // before its text is compared.
        EXPECT_EQ(1u, factory.Requests().size());
        std::string request = factory.LastRequest();
        factory.ClearRequests();
        return request;
    }

    CFakeQBProcessorFactory factory;
    std::unique_ptr<CQBSession> session;
};

// One response element with its status attributes around body.
std::string Status(const std::string& element, const char* code, const char* severity, const char* message,
                   const std::string& body = "")
{
    // Wraps one response element carrying requestID 1 and the given status attributes in the
    // factory's envelope. The message is placed in the attribute as given, so callers escape any
    // markup in it themselves (e.g. &quot;).
    return CFakeQBProcessorFactory::Envelope("<" + element + " requestID=\"1\" statusCode=\"" + code +
                                             "\" statusSeverity=\"" + severity + "\" statusMessage=\"" + message +
                                             "\">" + body + "</" + element + ">\n");
}

std::string Ok(const std::string& element, const std::string& body = "")
{
    // Status code 0, severity Info, optionally with Ret elements inside the body.
    return Status(element, "0", "Info", "Status OK", body);
}

// Pairs a golden file's base name with a call that sends exactly one request on a begun session.
struct GoldenCase {
    const char* name;  // the golden file
    std::function<void(CQBSession&)> send;
};

// Builds the record with a null parent, fills it and sends it. The method's result is ignored: the
// golden cases check only the bytes sent, against whatever reply the fake gives by default.
template <class Record>
std::function<void(CQBSession&)> Sends(int (CQBSession::*method)(Record*), void (*fill)(Record&))
{
    return [method, fill](CQBSession& session) {
        Record record(nullptr);
        fill(record);
        (session.*method)(&record);
    };
}

template <class Record>
std::function<void(CQBSession&)> Finds(Record* (CQBSession::*method)(const char*), const char* key)
{
    // A find hands its record to the caller, so the returned record is deleted here; delete on a
    // null result does nothing.
    return [method, key](CQBSession& session) { delete (session.*method)(key); };
}

template <class List>
std::function<void(CQBSession&)> Queries(int (CQBSession::*method)(List*))
{
    // A fresh list for each send, so records from one case never reach the next.
    return [method](CQBSession& session) {
        List list(1);
        (session.*method)(&list);
    };
}

void FillCustomerWithCreditLimit(CQBCustomer& customer)
{
    // Adds a ship address, notes and a credit limit to FillCustomer's record, which is the form
    // the customer change and AddCustomer_creditLimit use.
    FillCustomer(customer);
    FillAddress(customer.m_shipAddress.Edit(), "Dock 4", "Eugene");
    customer.SetNotes("Prefers delivery after 2 pm");
    // A mapped credit limit of zero still goes out.
    customer.m_creditLimit = 0;
    // The Set flag, not the value, decides whether CreditLimit is written, so 0 goes out as a
    // limit.
    customer.m_creditLimitSet = 1;
}

// The order of cases here is the order of requests on one session. Each name is also a golden file
// name; the _v8 test derives its file names from these names, and the version test picks cases by
// them.
const GoldenCase kGoldenCases[] = {
    // items
    {"AddOtherChargeItem", Sends(&CQBSession::AddOtherChargeItem, &FillItem)},
    {"AddSalesTaxItem", Sends(&CQBSession::AddSalesTaxItem, &FillBareItem)},
    {"AddInventoryItem", Sends(&CQBSession::AddInventoryItem, &FillItem)},
    {"ModifyInventoryItem", Sends(&CQBSession::ModifyInventoryItem, &FillItem)},
    {"ModifyInventoryItem_bare", Sends(&CQBSession::ModifyInventoryItem, &FillBareItem)},
    {"AddNonInventoryItem", Sends(&CQBSession::AddNonInventoryItem, &FillItem)},
    {"AddNonInventoryItemSalesAndPurchase", Sends(&CQBSession::AddNonInventoryItemSalesAndPurchase, &FillItem)},
    {"ModifyNonInventoryItem", Sends(&CQBSession::ModifyNonInventoryItem, &FillItem)},
    {"ModifyNonInventoryItemSalesAndPurchase", Sends(&CQBSession::ModifyNonInventoryItemSalesAndPurchase, &FillItem)},
    {"ModifyAssemblyItem", Sends(&CQBSession::ModifyAssemblyItem, &FillItem)},
    {"ModifyGroupItem", Sends(&CQBSession::ModifyGroupItem, &FillItem)},
    {"FindItemByListID", Finds(&CQBSession::FindItemByListID, "80000042-1700000000")},
    {"QueryItemsByListID",
     [](CQBSession& s) {
         // Three ListIDs in one query, so the golden file shows how several IDs are written into a
         // single request.
         CQBItemList items(1);
         s.QueryItemsByListID({"80000042-1700000000", "80000043-1700000000", "80000044-1700000000"}, &items);
     }},
    {"FindItemByName_owner0", [](CQBSession& s) { delete s.FindItemByName("Cabinets:Oak & Pine", 0); }},
    {"FindItemByName_owner1", [](CQBSession& s) { delete s.FindItemByName("Cabinets:Oak & Pine", 1); }},
    {"QueryItemsModifiedSince",
     [](CQBSession& s) {
         CQBItemList items(1);
         s.QueryItemsModifiedSince("2024-03-01T10:22:31", &items);
     }},
    {"QueryAllItems", Queries(&CQBSession::QueryAllItems)},
    {"QueryOtherChargeItems", Queries(&CQBSession::QueryOtherChargeItems)},
    {"QuerySalesTaxItems", Queries(&CQBSession::QuerySalesTaxItems)},
    // small lists
    {"QueryAccounts", Queries(&CQBSession::QueryAccounts)},
    {"QuerySalesReps", Queries(&CQBSession::QuerySalesReps)},
    {"AddShipMethod",
     Sends<CQBShipMethod>(&CQBSession::AddShipMethod,
                          [](CQBShipMethod& m) {
                              // A name with a colon, kept in the golden file as it is written.
                              Put(m.m_name, "Air: Next Day");
                              m.m_isActive = 1;
                          })},
    {"FindShipMethodByName", Finds(&CQBSession::FindShipMethodByName, "Air: Next Day")},
    {"QueryShipMethods", Queries(&CQBSession::QueryShipMethods)},
    {"AddStandardTerms",
     Sends<CQBTerms>(&CQBSession::AddStandardTerms,
                     [](CQBTerms& t) {
                         // InitFromPayMethod sets the terms from a payment method's text; the due
                         // days, discount days and discount percent are then set over it.
                         t.InitFromPayMethod("Net 30: Check & Money Order");
                         t.m_stdDueDays = 30;
                         t.m_stdDiscountDays = 10;
                         t.m_discountPct = 2;
                     })},
    {"FindTermsByName", Finds(&CQBSession::FindTermsByName, "Net 30: Check & Money Order")},
    {"QueryTerms", Queries(&CQBSession::QueryTerms)},
    {"AddPaymentMethod",
     Sends<CQBPaymentMethod>(&CQBSession::AddPaymentMethod,
                             [](CQBPaymentMethod& m) { m.InitFromPayMethod("Visa: Online & Phone"); })},
    {"FindPaymentMethodByName", Finds(&CQBSession::FindPaymentMethodByName, "Visa: Online & Phone")},
    {"QueryPaymentMethods", Queries(&CQBSession::QueryPaymentMethods)},
    {"QuerySalesTaxCodes", Queries(&CQBSession::QuerySalesTaxCodes)},
    // transactions
    {"AddInvoice", Sends<CQBInvoice>(&CQBSession::AddInvoice, &FillOrder)},
    {"AddInvoice_pending", Sends<CQBInvoice>(&CQBSession::AddInvoice, &FillPendingOrder)},
    {"AddSalesReceipt",
     Sends<CQBSalesReceipt>(&CQBSession::AddSalesReceipt,
                            [](CQBSalesReceipt& r) {
                                // A receipt is the shared order plus a payment method and a
                                // deposit account.
                                FillOrder(r);
                                PutRef(r.m_paymentMethodRef, "80000040-1600000000");
                                PutRef(r.m_depositToAccountRef, "80000041-1600000000");
                            })},
    {"AddSalesReceipt_pending", Sends<CQBSalesReceipt>(&CQBSession::AddSalesReceipt,
                                                       [](CQBSalesReceipt& r) { FillPendingOrder(r); })},
    {"AddSalesOrder", Sends<CQBSalesOrder>(&CQBSession::AddSalesOrder, [](CQBSalesOrder& o) { FillOrder(o); })},
    {"FindInvoiceByRefNumber", Finds(&CQBSession::FindInvoiceByRefNumber, "W10452")},
    {"FindSalesReceiptByRefNumber", Finds(&CQBSession::FindSalesReceiptByRefNumber, "W10452")},
    {"FindSalesOrderByRefNumber", Finds(&CQBSession::FindSalesOrderByRefNumber, "W10452")},
    {"FindInvoiceByTxnID", Finds(&CQBSession::FindInvoiceByTxnID, "1A2B-1700000000")},
    {"FindSalesReceiptByTxnID", Finds(&CQBSession::FindSalesReceiptByTxnID, "1A2B-1700000000")},
    {"FindSalesOrderByTxnID", Finds(&CQBSession::FindSalesOrderByTxnID, "1A2B-1700000000")},
    {"QueryInvoicesOfCustomerOn",
     [](CQBSession& s) {
         CQBInvoiceList invoices(1);
         s.QueryInvoicesOfCustomerOn("80000005-1700000000", "2024-03-01", &invoices);
     }},
    {"QuerySalesReceiptsOfCustomerOn",
     [](CQBSession& s) {
         CQBSalesReceiptList receipts(1);
         s.QuerySalesReceiptsOfCustomerOn("80000005-1700000000", "2024-03-01", &receipts);
     }},
    {"QuerySalesOrdersOfCustomerOn",
     [](CQBSession& s) {
         CQBSalesOrderList orders(1);
         s.QuerySalesOrdersOfCustomerOn("80000005-1700000000", "2024-03-01", &orders);
     }},
    // customers
    {"AddCustomer", Sends(&CQBSession::AddCustomer, &FillCustomer)},
    {"AddCustomer_creditLimit", Sends(&CQBSession::AddCustomer, &FillCustomerWithCreditLimit)},
    {"ModifyCustomer", Sends(&CQBSession::ModifyCustomer, &FillCustomerWithCreditLimit)},
    {"FindCustomerByListID", Finds(&CQBSession::FindCustomerByListID, "80000005-1700000000")},
    {"FindCustomerByName", Finds(&CQBSession::FindCustomerByName, "Baker, Ann & Co")},
    {"QueryAllCustomers", Queries(&CQBSession::QueryAllCustomers)},
    {"QueryCustomersModifiedSince",
     [](CQBSession& s) {
         CQBCustomerList customers(1);
         s.QueryCustomersModifiedSince("2024-03-01T10:22:31", &customers);
     }},
    {"QueryCustomerNames",
     [](CQBSession& s) {
         // Constructed with no argument, unlike the other lists in these cases.
         CQBCustomerNameList names;
         s.QueryCustomerNames(&names);
     }},
    // custom fields
    {"AddListDataExt",
     [](CQBSession& s) {
         CQBDataExt dataExt(nullptr);
         FillDataExt(dataExt);
         // The ListID and the type text "Item" name the list object the value belongs to.
         s.AddListDataExt("80000042-1700000000", "Item", &dataExt);
     }},
    {"AddTxnDataExt",
     [](CQBSession& s) {
         CQBDataExt dataExt(nullptr);
         FillDataExt(dataExt);
         s.AddTxnDataExt("1A2B-1700000000", "Invoice", &dataExt);
     }},
    {"ModifyListDataExt",
     [](CQBSession& s) {
         CQBDataExt dataExt(nullptr);
         FillDataExt(dataExt);
         s.ModifyListDataExt("80000005-1700000000", "Customer", &dataExt);
     }},
    {"DeleteListDataExt", [](CQBSession& s) { s.DeleteListDataExt(QB_OWNER_ID, kSyncIV, "80000042-1700000000", "Item"); }},
    {"QueryDataExtDefs",
     [](CQBSession& s) {
         CQBDataExtDefList definitions(1);
         s.QueryDataExtDefs("Customer", &definitions);
     }},
    {"AddDataExtDefs", [](CQBSession& s) { s.AddDataExtDefs(kSyncID, kSyncIV, kSyncCI); }},
    {"RenameDataExtDef", [](CQBSession& s) { s.RenameDataExtDef("Kestrine ID", kSyncID); }},
    {"AssignDataExtDef", [](CQBSession& s) { s.AssignDataExtDef(kSyncID, "SalesOrder"); }},
    // the File submenu subscription
    {"AddUIExtension", [](CQBSession& s) { s.AddUIExtension(); }},
    {"DeleteUIExtension", [](CQBSession& s) { s.DeleteUIExtension(); }},
};

TEST_F(QBRequests, EveryRequestIsSentByteForByteAsItsGoldenText)
{
    // Runs every case on the one session from SetUp, at host 13.0, and compares each request byte
    // for byte.
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.name);
        c.send(*session);
        ExpectGolden(c.name, SentRequest());
    }
}

// A host below qbXML 12.0 gets the item texts in their 8.0 form, golden
// files of their own ("_v8"); every other text is the same whatever the host.
TEST_F(QBRequests, ItemTextsHaveAGolden8FormForHostsBelow12)
{
    // A host reporting only 11.9, below 12.0.
    Begin({"11.9"});
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.name);
        std::string golden;
        // The 13.0 golden file tells whether a request is written at 12.0; only such a request has
        // a separate _v8 golden file.
        ASSERT_TRUE(ReadFile(GoldenPath(c.name), &golden)) << "missing golden file " << GoldenPath(c.name);
        c.send(*session);
        bool is12 = golden.find("<?qbxml version=\"12.0\" ?>\n") != std::string::npos;
        // For example, ModifyAssemblyItem's golden file holds the 12.0 version line, so at host
        // 11.9 it is compared with ModifyAssemblyItem_v8.xml. AddCustomer has no 12.0 line and
        // must match its usual golden file.
        ExpectGolden(is12 ? std::string(c.name) + "_v8" : std::string(c.name), SentRequest());
    }
}

TEST_F(QBRequests, HostQueryIsTheFixedQBXML2Request)
{
    // QueryHost must succeed against the fake and send the text kept in QueryHost.xml.
    ASSERT_EQ(1, session->QueryHost());
    ExpectGolden("QueryHost", SentRequest());
}

// ---- the qbXML version of the item queries and the assembly change ----

struct VersionCase {
    // The versions the fake host reports, and the version line expected in the item requests sent
    // to it.
    std::vector<std::string> hostVersions;
    const char* versionLine;
};

// 12.0 is asked when any reported version is 12.0 or higher, not only the last one:
// {"2.0","12.0","8.0"} gives 12.0. An empty list, or 11.9, falls back to 8.0.
const VersionCase kVersionCases[] = {
    {{"11.9"}, "<?qbxml version=\"8.0\" ?>"},
    {{"12.0"}, "<?qbxml version=\"12.0\" ?>"},
    {{"13.0"}, "<?qbxml version=\"12.0\" ?>"},
    {{}, "<?qbxml version=\"8.0\" ?>"},
    {{"2.0", "12.0", "8.0"}, "<?qbxml version=\"12.0\" ?>"},
};

TEST_F(QBRequests, ItemQueriesAndAssemblyChangeAsk12WhenTheHostHasItElse8)
{
    // The cases whose requests follow the host's version; all others keep a fixed version.
    const char* const itemCases[] = {"ModifyAssemblyItem", "FindItemByListID", "FindItemByName_owner0",
                                     "QueryItemsModifiedSince", "QueryAllItems", "QueryOtherChargeItems",
                                     "QuerySalesTaxItems"};
    for (const VersionCase& v : kVersionCases) {
        Begin(v.hostVersions);
        for (const GoldenCase& c : kGoldenCases) {
            bool isItemCase = false;
            for (const char* name : itemCases)
                isItemCase = isItemCase || std::strcmp(name, c.name) == 0;
            if (!isItemCase)
                continue;
            SCOPED_TRACE(std::string(c.name) + " at host " + (v.hostVersions.empty() ? "none" : v.hostVersions.back()));
            c.send(*session);
            std::string request = SentRequest();
            // The version line is the request's second line, after the line before the first
            // newline.
            size_t lineStart = request.find('\n') + 1;
            EXPECT_EQ(v.versionLine, request.substr(lineStart, request.find('\n', lineStart) - lineStart));
        }
        // Every other request keeps its own version whatever the host.
        {
            // AddInventoryItem stays at 7.0 for every host in kVersionCases, including the ones
            // that get 12.0.
            CQBItem item(nullptr);
            FillItem(item);
            session->AddInventoryItem(&item);
            EXPECT_NE(std::string::npos, SentRequest().find("<?qbxml version=\"7.0\" ?>\n"));
        }
    }
}


// ---- what the responses reach ----

struct FillCase {
    // The request element the fake matches to return response, a reply with one Ret, and a call
    // that returns the identifier that reply put into the record.
    const char* request;  // the request element the response answers
    std::string response;
    // Sends with a fresh record and returns the identifier the response put
    // into it.
    std::function<std::string(CQBSession&)> sendAndRead;
};

template <class Record>
std::function<std::string(CQBSession&)> FillsListID(int (CQBSession::*method)(Record*))
{
    return [method](CQBSession& session) {
        // The record starts empty, so a ListID read back can only have come from the response.
        Record record(nullptr);
        EXPECT_EQ(1, (session.*method)(&record)) << session.GetLastError();
        return std::string(record.m_header.m_listID);
    };
}

template <class Record>
std::function<std::string(CQBSession&)> FillsTxnID(int (CQBSession::*method)(Record*))
{
    return [method](CQBSession& session) {
        Record record(nullptr);
        // The order is filled so the add is a complete transaction; m_txnID is never set by the
        // fill, so it too can only come from the response.
        FillOrder(record);
        EXPECT_EQ(1, (session.*method)(&record)) << session.GetLastError();
        return std::string(record.m_txnID);
    };
}

// A list Ret whose ListID differs from every value the fills set.
const std::string kRetBody = "<ListID>80000099-1700000000</ListID><EditSequence>1700000999</EditSequence>"
                             "<Name>From QuickBooks</Name><IsActive>true</IsActive>";
// A transaction Ret whose TxnID, 1F3A-1700000000, the fills never set.
const std::string kTxnBody = "<TxnID>1F3A-1700000000</TxnID><TxnDate>2024-03-01</TxnDate><RefNumber>W10452</RefNumber>";

// Covers list adds, list changes and all three transaction adds; each case's reply element matches
// the request it answers.
const FillCase kFillCases[] = {
    {"ItemInventoryAddRq", Ok("ItemInventoryAddRs", "<ItemInventoryRet>" + kRetBody + "</ItemInventoryRet>"),
     FillsListID(&CQBSession::AddInventoryItem)},
    {"ItemOtherChargeAddRq", Ok("ItemOtherChargeAddRs", "<ItemOtherChargeRet>" + kRetBody + "</ItemOtherChargeRet>"),
     FillsListID(&CQBSession::AddOtherChargeItem)},
    {"ItemSalesTaxAddRq", Ok("ItemSalesTaxAddRs", "<ItemSalesTaxRet>" + kRetBody + "</ItemSalesTaxRet>"),
     FillsListID(&CQBSession::AddSalesTaxItem)},
    {"ItemGroupModRq", Ok("ItemGroupModRs", "<ItemGroupRet>" + kRetBody + "</ItemGroupRet>"),
     FillsListID(&CQBSession::ModifyGroupItem)},
    {"CustomerAddRq", Ok("CustomerAddRs", "<CustomerRet>" + kRetBody + "</CustomerRet>"),
     FillsListID(&CQBSession::AddCustomer)},
    {"CustomerModRq", Ok("CustomerModRs", "<CustomerRet>" + kRetBody + "</CustomerRet>"),
     FillsListID(&CQBSession::ModifyCustomer)},
    {"ShipMethodAddRq", Ok("ShipMethodAddRs", "<ShipMethodRet>" + kRetBody + "</ShipMethodRet>"),
     FillsListID(&CQBSession::AddShipMethod)},
    {"StandardTermsAddRq", Ok("StandardTermsAddRs", "<StandardTermsRet>" + kRetBody + "</StandardTermsRet>"),
     FillsListID(&CQBSession::AddStandardTerms)},
    {"PaymentMethodAddRq", Ok("PaymentMethodAddRs", "<PaymentMethodRet>" + kRetBody + "</PaymentMethodRet>"),
     FillsListID(&CQBSession::AddPaymentMethod)},
    {"InvoiceAddRq", Ok("InvoiceAddRs", "<InvoiceRet>" + kTxnBody + "</InvoiceRet>"),
     FillsTxnID(&CQBSession::AddInvoice)},
    {"SalesReceiptAddRq", Ok("SalesReceiptAddRs", "<SalesReceiptRet>" + kTxnBody + "</SalesReceiptRet>"),
     FillsTxnID(&CQBSession::AddSalesReceipt)},
    {"SalesOrderAddRq", Ok("SalesOrderAddRs", "<SalesOrderRet>" + kTxnBody + "</SalesOrderRet>"),
     FillsTxnID(&CQBSession::AddSalesOrder)},
};

TEST_F(QBRequests, AddsAndChangesFillTheCallersRecordFromTheirRet)
{
    for (const FillCase& c : kFillCases) {
        SCOPED_TRACE(c.request);
        // The response is bound to this request element only, so the other requests keep their
        // default replies.
        factory.SetResponse(c.request, c.response);
        std::string id = c.sendAndRead(*session);
        // A list case must come back with 80000099-1700000000 and a transaction case with
        // 1F3A-1700000000; the record's own empty value would fail here.
        EXPECT_TRUE(id == "80000099-1700000000" || id == "1F3A-1700000000") << id;
        // The target is the caller's record only for its own request.
        EXPECT_EQ(nullptr, session->ResponseRoot().m_item);
        EXPECT_EQ(nullptr, session->ResponseRoot().m_invoice);
        EXPECT_EQ(nullptr, session->ResponseRoot().m_customer);
    }
}

// A record refilled by its own request's response holds exactly what the
// response says: a list the response carries replaces the record's list
// (appending would double a group's lines and make it price twice its
// components); a list the response does not carry stays, as fields do.
TEST_F(QBRequests, ARefillReplacesTheListsTheResponseCarries)
{
    // Two group lines with distinct item ListIDs, so the first line tells which list the record
    // holds.
    const std::string line1 = "<ItemGroupLine><ItemRef><ListID>A-1</ListID></ItemRef><Quantity>0.5</Quantity></ItemGroupLine>";
    const std::string line2 = "<ItemGroupLine><ItemRef><ListID>B-1</ListID></ItemRef><Quantity>2</Quantity></ItemGroupLine>";
    const std::string ext = "<DataExtRet><OwnerID>0</OwnerID><DataExtName>Color</DataExtName>"
                            "<DataExtType>STR255TYPE</DataExtType><DataExtValue>Red</DataExtValue></DataExtRet>";
    // lines, exts and firstLine are what the record must hold after the refill, against two old
    // lines OLD-1 and OLD-2 and one old value Blue.
    struct RefillCase { const char* name; std::string body; int lines; int exts; const char* firstLine; };
    const RefillCase cases[] = {
        {"lines and a custom field", line1 + line2 + ext, 2, 1, "A-1"},
        {"one line, no custom field", line2, 1, 1, "B-1"},
        {"neither list", "", 2, 1, "OLD-1"},
    };
    for (const RefillCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A group item built with the Ret element names it is read back under.
        CQBItem group(nullptr, "ItemGroupRet", "/ItemGroupRet");
        Put(group.m_header.m_listID, "80000077-1");
        for (const char* id : {"OLD-1", "OLD-2"}) {
            CQBItemGroupLine* line = new CQBItemGroupLine(nullptr);
            // The old lines are added through Edit before their references are set, as AddLine
            // does.
            group.m_groupLines.Edit().Add(line, LIST_TAIL);
            line->m_itemRef.Edit().SetListID(id);
        }
        CQBDataExt* old = new CQBDataExt(nullptr);
        group.m_dataExts.Edit().Add(old, LIST_TAIL);
        old->Set("0", "Color", "STR255TYPE", "Blue");

        // kRetBody replaces the ListID. c.body decides which lists the response carries: two lines
        // and a value, one line only, or neither.
        factory.SetResponse("ItemGroupModRq", Ok("ItemGroupModRs", "<ItemGroupRet>" + kRetBody + c.body + "</ItemGroupRet>"));
        ASSERT_EQ(1, session->ModifyGroupItem(&group)) << session->GetLastError();
        EXPECT_STREQ("80000099-1700000000", group.m_header.m_listID);
        // Case two: the one line B-1 replaces both old lines (1 line), while the absent value list
        // keeps Blue (1 value).
        ASSERT_EQ(c.lines, group.m_groupLines.Peek()->GetCount());
        EXPECT_STREQ(c.firstLine, group.m_groupLines.Peek()->GetFirst()->m_itemRef.Get().m_listID);
        ASSERT_EQ(c.exts, group.m_dataExts.Peek()->GetCount());
        // Red exactly when the response carried a DataExtRet, otherwise the old Blue.
        EXPECT_STREQ(c.body.find("DataExtRet") != std::string::npos ? "Red" : "Blue",
                     group.m_dataExts.Peek()->GetFirst()->m_dataExtValue);
    }
}

TEST_F(QBRequests, AFailedTransactionAddLeavesTheRecordWithoutTxnID)
{
    // An error status (3140) answers the add.
    factory.SetResponse("InvoiceAddRq", Status("InvoiceAddRs", "3140", "Error",
                                               "There is an invalid reference to QuickBooks Customer"));
    CQBInvoice invoice(nullptr);
    FillOrder(invoice);
    EXPECT_EQ(0, session->AddInvoice(&invoice));
    // On a failed add the TxnID stays empty, so a caller cannot mistake the record for a stored
    // one.
    EXPECT_STREQ("", invoice.m_txnID);
    EXPECT_STREQ("There is an invalid reference to QuickBooks Customer", session->GetLastError());
    // The error status marks the request as failed, not as "no match".
    EXPECT_EQ(1, session->LastRequestFailed());
}

TEST_F(QBRequests, QueriesFillTheCallersListInDocumentOrder)
{
    // Four Rets of four item kinds in one reply; the fixed asset one is expected to be left out of
    // the list.
    factory.SetResponse("ItemQueryRq",
                        Ok("ItemQueryRs", "<ItemInventoryRet><ListID>A-1</ListID></ItemInventoryRet>"
                                          "<ItemFixedAssetRet><ListID>F-1</ListID></ItemFixedAssetRet>"
                                          "<ItemServiceRet><ListID>S-1</ListID></ItemServiceRet>"
                                          "<ItemGroupRet><ListID>G-1</ListID></ItemGroupRet>"));
    CQBItemList items(1);
    ASSERT_EQ(1, session->QueryAllItems(&items));
    // 3, not 4: ItemFixedAssetRet yields no record, and the others keep the reply's order.
    ASSERT_EQ(3, items.GetCount());
    const char* const expected[][2] = {{"A-1", "ItemInventoryRet"}, {"S-1", "ItemServiceRet"}, {"G-1", "ItemGroupRet"}};
    int i = 0;
    for (CQBItem* item = items.GetFirst(); item != nullptr; item = items.GetNext(), ++i) {
        EXPECT_STREQ(expected[i][0], item->m_header.m_listID);
        EXPECT_STREQ(expected[i][1], item->GetElementName());
    }
    // The last record is the group, and it carries m_kind QB_ITEM_GROUP.
    EXPECT_EQ(QB_ITEM_GROUP, items.GetLast()->m_kind);

    factory.SetResponse("TermsQueryRq", Ok("TermsQueryRs", "<StandardTermsRet><Name>Net 30</Name></StandardTermsRet>"
                                                           "<DateDrivenTermsRet><Name>10th</Name></DateDrivenTermsRet>"));
    // Standard and date-driven terms both land in one terms list, in reply order, so the
    // date-driven one is last.
    CQBTermsList terms(1);
    ASSERT_EQ(1, session->QueryTerms(&terms));
    ASSERT_EQ(2, terms.GetCount());
    EXPECT_STREQ("10th", terms.GetLast()->m_name);

    factory.SetResponse("DataExtDefQueryRq",
                        Ok("DataExtDefQueryRs", "<DataExtDefRet><OwnerID>0</OwnerID><DataExtName>Color</DataExtName>"
                                                "<DataExtType>STR255TYPE</DataExtType></DataExtDefRet>"));
    CQBDataExtDefList definitions(1);
    // Definitions read for the "Item" object type.
    ASSERT_EQ(1, session->QueryDataExtDefs("Item", &definitions));
    ASSERT_EQ(1, definitions.GetCount());
    EXPECT_STREQ("Color", definitions.GetFirst()->m_dataExtName);
}

TEST_F(QBRequests, AFailingQueryStillLeavesTheRecordsItCarried)
{
    // An error status (3100) whose reply still carries a customer.
    factory.SetResponse("CustomerQueryRq", Status("CustomerQueryRs", "3100", "Error", "Name not unique",
                                                  "<CustomerRet><ListID>C-1</ListID></CustomerRet>"));
    CQBCustomerList customers(1);
    // The query returns 0, yet the customer the reply carried stays in the caller's list, and the
    // error text is the status message.
    EXPECT_EQ(0, session->QueryAllCustomers(&customers));
    ASSERT_EQ(1, customers.GetCount());
    EXPECT_STREQ("C-1", customers.GetFirst()->m_header.m_listID);
    EXPECT_STREQ("Name not unique", session->GetLastError());
}

TEST_F(QBRequests, AFindHandsOutTheFirstRecordAndDeletesTheRest)
{
    // Two Rets answer a find. The first carries a custom-field value, which must reach the record
    // handed out.
    factory.SetResponse("ItemQueryRq", Ok("ItemQueryRs",
                                          "<ItemInventoryRet><ListID>A-1</ListID><DataExtRet><OwnerID>0</OwnerID>"
                                          "<DataExtName>Color</DataExtName><DataExtValue>Red</DataExtValue>"
                                          "</DataExtRet></ItemInventoryRet>"
                                          "<ItemInventoryRet><ListID>A-2</ListID></ItemInventoryRet>"));
    // The caller owns the result, so unique_ptr frees it; the second record, A-2, is freed by the
    // find itself.
    std::unique_ptr<CQBItem> item(session->FindItemByListID("A-1"));
    ASSERT_NE(nullptr, item);
    EXPECT_STREQ("A-1", item->m_header.m_listID);
    ASSERT_NE(nullptr, item->FindDataExt("Color"));
    EXPECT_STREQ("Red", item->FindDataExt("Color")->m_dataExtValue);
    // The record outlives the session's response root.
    EXPECT_EQ(nullptr, item->GetParent());
    EXPECT_EQ(nullptr, session->ResponseRoot().m_itemList);

    // A later response carrying items reaches no list of the finished find.
    factory.SetResponse("DataExtDelRq", Ok("DataExtDelRs", "<ItemInventoryRet><ListID>A-3</ListID></ItemInventoryRet>"));
    // This reply carries an item, yet the finished find's list must not receive it. The delete
    // still succeeds on its status 0.
    EXPECT_EQ(1, session->DeleteListDataExt(QB_OWNER_ID, kSyncID, "A-1", "Item"));

    factory.SetResponse("InvoiceQueryRq", Ok("InvoiceQueryRs", "<InvoiceRet>" + kTxnBody + "</InvoiceRet>"));
    // A transaction find after it still works and reads the TxnID from its own reply.
    std::unique_ptr<CQBInvoice> invoice(session->FindInvoiceByRefNumber("W10452"));
    ASSERT_NE(nullptr, invoice);
    EXPECT_STREQ("1F3A-1700000000", invoice->m_txnID);
}

// ---- status rules and telling "no match" from a failure ----

struct FindOutcome {
    // A label for the trace.
    const char* what;
    // An empty response makes the fake's call fail instead of replying.
    std::string response;   // empty: the request call itself fails
    bool found;
    // What LastRequestFailed must return after the find.
    int lastRequestFailed;
    // The expected GetLastError text.
    const char* lastError;  // null: not checked
};

// The outcomes run in this order on one session. "a match after a failure" follows "a failure" to
// show that a success clears the failed state the previous find left.
const FindOutcome kFindOutcomes[] = {
    {"a match", Ok("CustomerQueryRs", "<CustomerRet><ListID>C-1</ListID></CustomerRet>"), true, 0, nullptr},
    {"no match", Status("CustomerQueryRs", "1", "Info", "A query request did not find a matching object in QuickBooks"),
     false, 0, "A query request did not find a matching object in QuickBooks"},
    {"a failure", Status("CustomerQueryRs", "3170", "Error", "Object cannot be used"), false, 1, "Object cannot be used"},
    // QuickBooks' answer to a query by a ListID that names nothing (a record
    // deleted in QuickBooks) is an error status, but it means "not found".
    {"an object ID that names nothing",
     Status("CustomerQueryRs", "3120", "Error",
            "Object &quot;C-1&quot; specified in the request cannot be found.  QuickBooks error message: "
            "Invalid argument.  The specified record does not exist in the list."),
     false, 0, "Object \"C-1\" specified in the request cannot be found.  QuickBooks error message: "
               "Invalid argument.  The specified record does not exist in the list."},
    {"a match after a failure", Ok("CustomerQueryRs", "<CustomerRet><ListID>C-1</ListID></CustomerRet>"), true, 0,
     nullptr},
    {"a warning without a record", Status("CustomerQueryRs", "500", "Warn", "The query request has not been fully completed"),
     false, 0, nullptr},
    {"no status", CFakeQBProcessorFactory::Envelope("<CustomerRet><ListID>C-1</ListID></CustomerRet>\n"), false, 1,
     "Unknown error"},
    {"a failing processor", "", false, 1, "Error communicating with QuickBooks: Could not start QuickBooks."},
    {"a failed status with a record", Status("CustomerQueryRs", "3100", "Error", "Name not unique",
                                             "<CustomerRet><ListID>C-1</ListID></CustomerRet>"),
     false, 1, "Name not unique"},
};

TEST_F(QBRequests, AFindTellsNoMatchFromAFailureThroughLastRequestFailed)
{
    for (const FindOutcome& c : kFindOutcomes) {
        SCOPED_TRACE(c.what);
        // An empty response sets the fake to fail its calls with this result code; any other case
        // sets QB_S_OK, which undoes the failure the previous case set.
        factory.FailRequests(c.response.empty() ? static_cast<QBResultCode>(0x80040408u) : QB_S_OK);
        factory.SetResponse("CustomerQueryRq", c.response);
        // Every outcome uses the same ListID find, so only the reply differs.
        std::unique_ptr<CQBCustomer> found(session->FindCustomerByListID("C-1"));
        EXPECT_EQ(c.found, found != nullptr);
        EXPECT_EQ(c.lastRequestFailed, session->LastRequestFailed());
        // Cases with a null lastError leave the text unchecked, e.g. a warning whose message is
        // not checked.
        if (c.lastError != nullptr) {
            EXPECT_STREQ(c.lastError, session->GetLastError());
        }
    }
}

TEST_F(QBRequests, AQueryTellsAnEmptyListFromAFailureThroughLastRequestFailed)
{
    CQBItemList items(1);
    // Status 1 at Info: the query returns 0 and is not a failure, so the caller sees an empty
    // result.
    factory.SetResponse("ItemQueryRq", Status("ItemQueryRs", "1", "Info", "A query request did not find a matching object"));
    EXPECT_EQ(0, session->QueryAllItems(&items));
    EXPECT_EQ(0, session->LastRequestFailed());
    // An error status also returns 0, but LastRequestFailed is 1; the return value alone cannot
    // tell the two apart.
    factory.SetResponse("ItemQueryRq", Status("ItemQueryRs", "3200", "Error", "The provided edit sequence is out-of-date"));
    EXPECT_EQ(0, session->QueryAllItems(&items));
    EXPECT_EQ(1, session->LastRequestFailed());
    // Neither reply carried an item, so the list stays empty.
    EXPECT_EQ(0, items.GetCount());
}

TEST_F(QBRequests, AnUnknownObjectIDIsNotFoundForAQueryOnly)
{
    // Status 3120 to a query: the find returns null, and LastRequestFailed stays 0 because the
    // object is just not found.
    const std::string unknown = Status("ItemQueryRs", "3120", "Error", "Object &quot;I-9&quot; specified in the request cannot be found.");
    factory.SetResponse("ItemQueryRq", unknown);
    std::unique_ptr<CQBItem> item(session->FindItemByListID("I-9"));
    EXPECT_EQ(nullptr, item.get());
    EXPECT_EQ(0, session->LastRequestFailed());
    // The same status in answer to a change is the change's failure.
    factory.SetResponse("CustomerModRq", Status("CustomerModRs", "3120", "Error", "Object &quot;C-1&quot; specified in the request cannot be found."));
    // An empty customer. The scripted 3120 reply is what fails the change; for a change 3120 is
    // not read as "not found".
    CQBCustomer customer(nullptr);
    EXPECT_EQ(0, session->ModifyCustomer(&customer));
    EXPECT_EQ(1, session->LastRequestFailed());
}

// A status code, a severity and the result the data-ext add must return under them.
struct StatusCase {
    const char* code;
    const char* severity;
    int result;
};

// Code 0 succeeds whatever its severity. Warn succeeds in either letter case, e.g. 530 at "WARN".
// Error 3180 fails, and 1 at Info fails too, since an add that matched nothing did nothing.
const StatusCase kStatusCases[] = {
    {"0", "Info", 1}, {"0", "Error", 1}, {"530", "Warn", 1}, {"530", "WARN", 1}, {"3180", "Error", 0}, {"1", "Info", 0},
};

TEST_F(QBRequests, ARequestSucceedsOnStatusZeroOrAWarning)
{
    // One value sent under every status; the add carries the same bytes each time.
    CQBDataExt dataExt(nullptr);
    FillDataExt(dataExt);
    for (const StatusCase& c : kStatusCases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.severity);
        // The message is escaped in the reply; GetLastError must hand it out unescaped, "<x>".
        factory.SetResponse("DataExtAddRq", Status("DataExtAddRs", c.code, c.severity, "There was an error &lt;x&gt;"));
        EXPECT_EQ(c.result, session->AddListDataExt("80000042-1700000000", "Item", &dataExt));
        if (c.result == 0) {
            EXPECT_STREQ("There was an error <x>", session->GetLastError());
        }
    }
}

// The menu subscription is removed and added again over one session; a
// removal reply cut off inside its status start tag fails (whether the
// subscription was removed is unknown) and must not leave the
// parser in a status that the add's parse deletes.
TEST_F(QBRequests, ASubscriptionAfterACutOffReplyIsReadAfresh)
{
    // The reply ends inside the status start tag, before its closing '>'.
    factory.SetResponse("SubscriptionDelRq",
                        "<?xml version=\"1.0\" ?>\n<QBXML>\n<QBXMLMsgsRs>\n<SubscriptionDelRs statusCode=\"0\" statusSeverity=\"Info\"");
    factory.SetResponse("UIExtensionSubscriptionAddRq", Ok("UIExtensionSubscriptionAddRs"));
    // The cut reply fails the removal; whether it was removed is unknown.
    EXPECT_EQ(0, session->SendSubscription("<QBXML>\n\t\t<SubscriptionDelRq>\n</QBXML>\n"));
    // The add right after must parse its own reply from a clean start and succeed.
    EXPECT_EQ(1, session->SendSubscription("<QBXML>\n\t\t<UIExtensionSubscriptionAddRq>\n</QBXML>\n"))
        << session->GetLastError();

    // A well-formed error to a second add shows that the next status is again read and reported.
    factory.SetResponse("UIExtensionSubscriptionAddRq",
                        Status("UIExtensionSubscriptionAddRs", "3100", "Error", "Subscriber already exists"));
    EXPECT_EQ(0, session->SendSubscription("<QBXML>\n\t\t<UIExtensionSubscriptionAddRq>\n</QBXML>\n"));
    EXPECT_STREQ("Subscriber already exists", session->GetLastError());
}

// The same for ordinary requests: a reply cut off inside a tag (a status
// start tag, a record's field) leaves the parser mid-tag; the next reply is
// read from a clean start, never into the records the last one freed.
TEST_F(QBRequests, ARequestAfterACutOffReplyIsReadAfresh)
{
    // One reply is cut in the status start tag, the other in a field's tag after a customer record
    // has begun.
    const char* const cutReplies[] = {
        "<?xml version=\"1.0\" ?>\n<QBXML>\n<QBXMLMsgsRs>\n<CustomerQueryRs statusCode=\"0\" statusSeverity=\"Info\"",
        "<?xml version=\"1.0\" ?>\n<QBXML>\n<QBXMLMsgsRs>\n<CustomerQueryRs statusCode=\"0\">"
        "<CustomerRet><ListID>C-9</ListID><Name",
    };
    for (const char* cut : cutReplies) {
        SCOPED_TRACE(cut);
        factory.SetResponse("CustomerQueryRq", cut);
        CQBCustomerList first(1);
        // Its result is not checked; only the state this cut leaves behind matters.
        session->QueryAllCustomers(&first);

        factory.SetResponse("CustomerQueryRq", Ok("CustomerQueryRs", "<CustomerRet><ListID>C-1</ListID>"
                                                                     "<Name>Ann</Name></CustomerRet>"));
        CQBCustomerList customers(1);
        // The second query on the same session must read the whole reply into a fresh list.
        EXPECT_EQ(1, session->QueryAllCustomers(&customers)) << session->GetLastError();
        ASSERT_EQ(1, customers.GetCount());
        EXPECT_STREQ("C-1", customers.GetFirst()->m_header.m_listID);
        // The name reaching the record shows the field parse runs from the start, not from inside
        // the last reply's Name tag.
        EXPECT_STREQ("Ann", customers.GetFirst()->m_name);
    }
}

// A reply lost on its way arrives cut anywhere. Every cut of a real add
// response, at every byte before its document's end tag is whole, fails the
// request as a failure of QuickBooks (never "no match"), with a text that
// says so; only the whole response succeeds.
struct CutCase {
    // A trace label, the request element the cut reply answers, the whole reply, and a call that
    // returns the method's result.
    const char* what;
    const char* requestElement;
    std::string response;
    std::function<int(CQBSession&)> send;
};

TEST_F(QBRequests, AResponseCutAtAnyByteIsAFailure)
{
    // The simulator's answer to the terms add of the sample's first order,
    // and QuickBooks' own answer to a customer add.
    const CutCase cases[] = {
        {"terms add", "StandardTermsAddRq",
         "<?xml version=\"1.0\" ?>\n<QBXML>\n<QBXMLMsgsRs>\n<StandardTermsAddRs statusCode=\"0\" "
         "statusSeverity=\"Info\" statusMessage=\"Status OK\">\n<StandardTermsRet>\n"
         "<ListID>80000101-1796115600</ListID>\n<TimeCreated>2026-12-01T09:00:00+00:00</TimeCreated>\n"
         "<TimeModified>2026-12-01T09:00:00+00:00</TimeModified>\n<EditSequence>1796115600</EditSequence>\n"
         "<Name>Visa</Name>\n<IsActive>true</IsActive>\n</StandardTermsRet>\n</StandardTermsAddRs>\n"
         "</QBXMLMsgsRs>\n</QBXML>\n",
         [](CQBSession& s) {
             // Only a name is set; the reply alone decides success.
             CQBTerms terms(nullptr);
             Put(terms.m_name, "Visa");
             return s.AddStandardTerms(&terms);
         }},
        {"customer add", "CustomerAddRq", ReadResponse("qbxml-customer-add.xml"),
         [](CQBSession& s) {
             // This case's reply is read from the response file named by ReadResponse.
             CQBCustomer customer(nullptr);
             Put(customer.m_name, "20706 - Eastern XYZ University");
             return s.AddCustomer(&customer);
         }},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The cut points stop just after the last '>' of the reply. A trailing newline is not
        // needed, so the whole reply without it already counts as complete.
        const size_t end = c.response.rfind('>') + 1;
        // An end of 1 or less would mean the reply has no '>' after its first byte; this assertion
        // stops the case before the cut loop.
        ASSERT_GT(end, 1u);
        // Every prefix from empty to one byte short of the end tag, so a cut inside a tag, a text
        // or a status attribute is each tried.
        for (size_t at = 0; at < end; ++at) {
            factory.SetResponse(c.requestElement, c.response.substr(0, at));
            // Each cut must return 0 and count as a failure, never as "no match", and must give a
            // non-empty error text.
            ASSERT_EQ(0, c.send(*session)) << "cut at " << at << ": " << c.response.substr(0, at);
            ASSERT_EQ(1, session->LastRequestFailed()) << "cut at " << at;
            ASSERT_STRNE("", session->GetLastError()) << "cut at " << at;
        }
        // The whole reply then succeeds on the same session, so no cut left state behind.
        factory.SetResponse(c.requestElement, c.response);
        EXPECT_EQ(1, c.send(*session)) << session->GetLastError();
    }
}

// A request whose call fails, or whose reply cannot be read whole, has no
// status: the one before it (here QuickBooks' "name in use") must not answer
// for a request QuickBooks may have performed.
TEST_F(QBRequests, ARequestWithoutAReadableReplyHasNoStatus)
{
    // A full error reply whose 3100 status stays as LastStatus after the first add.
    const std::string inUse = Status("CustomerAddRs", "3100", "Error", "The name is already in use.");
    // A failing call result (or QB_S_OK) and the reply the fake gives for each case.
    const struct {
        const char* what;
        QBResultCode failure;
        std::string reply;
    } cases[] = {
        {"failed call", static_cast<QBResultCode>(0x80010108), inUse},
        {"reply cut after its status", QB_S_OK, inUse.substr(0, inUse.find("</CustomerAddRs>"))},
        {"reply without status code", QB_S_OK,
         CFakeQBProcessorFactory::Envelope("<CustomerAddRs statusSeverity=\"Info\" />\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case first leaves a readable 3100 status from a full reply, so the second add
        // starts with a status it must drop.
        factory.FailRequests(QB_S_OK);
        factory.SetResponse("CustomerAddRq", inUse);
        CQBCustomer customer(nullptr);
        EXPECT_EQ(0, session->AddCustomer(&customer));
        ASSERT_NE(nullptr, session->LastStatus());
        EXPECT_STREQ("3100", session->LastStatus()->m_statusCode);

        // The second add gets no readable status, by one of the three routes.
        factory.SetResponse("CustomerAddRq", c.reply);
        factory.FailRequests(c.failure);
        EXPECT_EQ(0, session->AddCustomer(&customer));
        // The earlier 3100 must not remain as the answer for a request that may have been
        // performed.
        EXPECT_EQ(nullptr, session->LastStatus());
        EXPECT_EQ(1, session->LastRequestFailed());
    }
    // The fake's calls succeed again.
    factory.FailRequests(QB_S_OK);
}

// A response element without a statusCode tells nothing of the outcome.
TEST_F(QBRequests, AResponseWithoutAStatusCodeIsAFailure)
{
    // A status element with a severity but no statusCode, and a Ret the add might otherwise read.
    factory.SetResponse("StandardTermsAddRq",
                        CFakeQBProcessorFactory::Envelope("<StandardTermsAddRs statusSeverity=\"Info\">\n"
                                                          "<StandardTermsRet><ListID>T-1</ListID></StandardTermsRet>\n"
                                                          "</StandardTermsAddRs>\n"));
    CQBTerms terms(nullptr);
    // The add fails even though a ListID came back.
    EXPECT_EQ(0, session->AddStandardTerms(&terms));
    EXPECT_EQ(1, session->LastRequestFailed());
    EXPECT_STREQ("The response from QuickBooks carries no status code: whether the request was performed is unknown",
                 session->GetLastError());

    // A reply cut inside a start tag.
    factory.SetResponse("StandardTermsAddRq", "<?xml version=\"1.0\" ?>\n<QBXML>\n<QBXMLMsgsRs>\n<StandardTermsAddRs ");
    EXPECT_EQ(0, session->AddStandardTerms(&terms));
    // 65 is the length of the cut reply: 23, 8 and 14 bytes for the three lines with their
    // newlines, and 20 for "<StandardTermsAddRs ".
    EXPECT_STREQ("The response from QuickBooks ended after 65 characters, before its end: whether the request was "
                 "performed is unknown",
                 session->GetLastError());
}

// ---- custom-field definitions ----

struct EnsureCase {
    // The host versions Begin passes to the fake.
    std::vector<std::string> hostVersions;
    // The reply to the definitions add.
    std::string definitionsResponse;  // empty: all three succeed
    // The reply to the assignment.
    std::string assignResponse;       // empty: succeeds
    // What EnsureDataExtDefs must return.
    int result;
    // How many requests it must send.
    size_t requests;
};

TEST_F(QBRequests, EnsureDataExtDefsSucceedsOnlyWhenBothStepsDo)
{
    // Three definition statuses, only the last of them an error.
    const std::string lastDefinitionFails = CFakeQBProcessorFactory::Envelope(
        "<DataExtDefAddRs statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\" />\n"
        "<DataExtDefAddRs statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\" />\n"
        "<DataExtDefAddRs statusCode=\"3100\" statusSeverity=\"Error\" statusMessage=\"The name is already in use\" />\n");
    // Only the first of the three statuses is an error.
    const std::string firstDefinitionFails = CFakeQBProcessorFactory::Envelope(
        "<DataExtDefAddRs statusCode=\"3100\" statusSeverity=\"Error\" statusMessage=\"The name is already in use\" />\n"
        "<DataExtDefAddRs statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\" />\n"
        "<DataExtDefAddRs statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\" />\n");
    // Hosts at 2.0 or reporting none get only the definitions request and a 0 result; from 2.1 on
    // the assignment follows. An error in the last definition or in the assignment returns 0.
    const EnsureCase cases[] = {
        {{"2.0"}, "", "", 0, 1},
        {{}, "", "", 0, 1},
        {{"2.1"}, "", "", 1, 2},
        {{"13.0"}, "", "", 1, 2},
        {{"13.0"}, lastDefinitionFails, "", 0, 2},
        // With continueOnError only the last definition's status counts.
        {{"13.0"}, firstDefinitionFails, "", 1, 2},
        {{"13.0"}, "", Status("DataExtDefModRs", "3100", "Error", "Object not found"), 0, 2},
    };
    for (const EnsureCase& c : cases) {
        SCOPED_TRACE(c.hostVersions.empty() ? std::string("no versions") : c.hostVersions.back());
        // A new session each case, so the request count starts at zero.
        Begin(c.hostVersions);
        if (!c.definitionsResponse.empty())
            factory.SetResponse("DataExtDefAddRq", c.definitionsResponse);
        if (!c.assignResponse.empty())
            factory.SetResponse("DataExtDefModRq", c.assignResponse);
        EXPECT_EQ(c.result, session->EnsureDataExtDefs(kSyncID, kSyncIV, kSyncCI));
        ASSERT_EQ(c.requests, factory.Requests().size());
        // The definitions request must match the AddDataExtDefs golden file whatever the host, and
        // the assignment must match AssignDataExtDef's.
        ExpectGolden("AddDataExtDefs", factory.Requests()[0]);
        if (c.requests > 1)
            ExpectGolden("AssignDataExtDef", factory.Requests()[1]);
    }
}

// ---- texts that once went out unescaped, numbers of any size, long descriptions ----

const char kCrafted[] = "1<Evil/>&";
// kCrafted with '<', '>' and '&' each escaped; the '/' stays as it is.
const char kCraftedEscaped[] = "1&lt;Evil/&gt;&amp;";

// Each case puts kCrafted into a text that goes into a request: reference numbers, IDs, edit
// sequences, dates and custom-field names and values.
const GoldenCase kCraftedCases[] = {
    {"RefNumber of an invoice find", [](CQBSession& s) { delete s.FindInvoiceByRefNumber(kCrafted); }},
    {"RefNumber of a sales receipt find", [](CQBSession& s) { delete s.FindSalesReceiptByRefNumber(kCrafted); }},
    {"RefNumber of a sales order find", [](CQBSession& s) { delete s.FindSalesOrderByRefNumber(kCrafted); }},
    {"RefNumber, PONumber and TxnDate of an invoice",
     [](CQBSession& s) {
         // The whole order is filled so the add writes every field; RefNumber, PONumber, the date
         // and the customer's ListID are then replaced.
         CQBInvoice invoice(nullptr);
         FillOrder(invoice);
         Put(invoice.m_refNumber, kCrafted);
         Put(invoice.m_poNumber, kCrafted);
         Put(invoice.m_txnDate, kCrafted);
         PutRef(invoice.m_customerRef, kCrafted);
         s.AddInvoice(&invoice);
     }},
    {"ListID of an item find", [](CQBSession& s) { delete s.FindItemByListID(kCrafted); }},
    {"ListID of a customer find", [](CQBSession& s) { delete s.FindCustomerByListID(kCrafted); }},
    {"date of a customer query",
     [](CQBSession& s) {
         CQBCustomerList customers(1);
         s.QueryCustomersModifiedSince(kCrafted, &customers);
     }},
    {"date of an item query",
     [](CQBSession& s) {
         CQBItemList items(1);
         s.QueryItemsModifiedSince(kCrafted, &items);
     }},
    {"ListID and EditSequence of a customer change",
     [](CQBSession& s) {
         CQBCustomer customer(nullptr);
         FillCustomer(customer);
         Put(customer.m_header.m_listID, kCrafted);
         Put(customer.m_header.m_editSequence, kCrafted);
         s.ModifyCustomer(&customer);
     }},
    {"ListID and EditSequence of an item change",
     [](CQBSession& s) {
         CQBItem item(nullptr);
         FillItem(item);
         Put(item.m_header.m_listID, kCrafted);
         Put(item.m_header.m_editSequence, kCrafted);
         s.ModifyInventoryItem(&item);
     }},
    {"custom field value add",
     [](CQBSession& s) {
         CQBDataExt dataExt(nullptr);
         // Owner, name and value all kCrafted; the type stays a known word.
         dataExt.Set(kCrafted, kCrafted, "INTTYPE", "1");
         s.AddListDataExt(kCrafted, kCrafted, &dataExt);
     }},
    {"custom field value on a transaction",
     [](CQBSession& s) {
         CQBDataExt dataExt(nullptr);
         dataExt.Set(kCrafted, kCrafted, "INTTYPE", "1");
         s.AddTxnDataExt(kCrafted, kCrafted, &dataExt);
     }},
    {"custom field value deletion", [](CQBSession& s) { s.DeleteListDataExt(kCrafted, kCrafted, kCrafted, kCrafted); }},
    {"custom field definitions", [](CQBSession& s) { s.AddDataExtDefs(kCrafted, kCrafted, kCrafted); }},
    {"custom field definition rename", [](CQBSession& s) { s.RenameDataExtDef(kCrafted, kCrafted); }},
    {"custom field definition assignment", [](CQBSession& s) { s.AssignDataExtDef(kCrafted, kCrafted); }},
    {"custom field definition query",
     [](CQBSession& s) {
         CQBDataExtDefList definitions(1);
         s.QueryDataExtDefs(kCrafted, &definitions);
     }},
};

TEST_F(QBRequests, ACraftedTextCannotInjectElements)
{
    // Each case must send one request on the SetUp session.
    for (const GoldenCase& c : kCraftedCases) {
        SCOPED_TRACE(c.name);
        c.send(*session);
        std::string request = SentRequest();
        // No raw "<Evil" may appear, and the escaped text must; a field dropped altogether fails
        // the second check.
        EXPECT_EQ(std::string::npos, request.find("<Evil")) << request;
        EXPECT_NE(std::string::npos, request.find(kCraftedEscaped)) << request;
    }
}

std::string Fixed2(double value)
{
    // snprintf with a null buffer and size 0 returns the length the text needs. The buffer gets
    // one more byte for the NUL, and resize then drops that NUL.
    int length = std::snprintf(nullptr, 0, "%.2f", value);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%.2f", value);
    text.resize(static_cast<size_t>(length));
    return text;
}

TEST_F(QBRequests, HugeAmountsAreWrittenWhole)
{
    // %.2f of 1e300 has 301 digits before the point plus ".00", 304 characters in all, so a field
    // cut at a fixed width fails the size check.
    const double huge = 1e300;
    const std::string hugeText = Fixed2(huge);
    ASSERT_GT(hugeText.size(), 300u);

    CQBItem item(nullptr);
    FillItem(item);
    // The purchase cost is negative, so TotalValue below is negative.
    item.m_salesPrice = huge;
    item.m_purchaseCost = -huge;
    ASSERT_EQ(1, session->AddInventoryItem(&item));
    std::string request = SentRequest();
    EXPECT_NE(std::string::npos, request.find("<SalesPrice>" + hugeText + "</SalesPrice>\n"));
    EXPECT_NE(std::string::npos, request.find("<PurchaseCost>-" + hugeText + "</PurchaseCost>\n"));
    // With quantity on hand 3 from FillItem, the expected TotalValue is -(3 × 1e300), written
    // whole.
    EXPECT_NE(std::string::npos, request.find("<TotalValue>-" + Fixed2(3 * huge) + "</TotalValue>\n"));

    CQBInvoice invoice(nullptr);
    FillOrder(invoice);
    // Every line, including the amount-only and description-only ones, gets the huge rate and
    // amount.
    for (CQBInvoiceLine* line = invoice.m_lines.GetFirst(); line != nullptr; line = invoice.m_lines.GetNext()) {
        line->m_rate = huge;
        line->m_amount = huge;
    }
    ASSERT_EQ(1, session->AddInvoice(&invoice));
    request = SentRequest();
    EXPECT_NE(std::string::npos, request.find("<Rate>" + hugeText + "</Rate>\n"));
    EXPECT_NE(std::string::npos, request.find("<Amount>" + hugeText + "</Amount>\n"));

    CQBCustomer customer(nullptr);
    FillCustomerWithCreditLimit(customer);
    customer.m_creditLimit = huge;
    ASSERT_EQ(1, session->ModifyCustomer(&customer));
    // The match includes the five-tab indent, which pins which CreditLimit in the request is
    // meant.
    EXPECT_NE(std::string::npos, SentRequest().find("\t\t\t\t\t<CreditLimit>" + hugeText + "</CreditLimit>\n"));

    CQBTerms terms(nullptr);
    terms.InitFromPayMethod("Net 30");
    // A discount percent of 1e300 must also be written in full.
    terms.m_discountPct = huge;
    ASSERT_EQ(1, session->AddStandardTerms(&terms));
    EXPECT_NE(std::string::npos, SentRequest().find("<DiscountPct>" + hugeText + "</DiscountPct>\n"));
}

// A line's rate keeps the five decimals of QuickBooks' price type (and at
// least two); its amount is money, two decimals.
TEST_F(QBRequests, LineRatesKeepTheDecimalsOfAPrice)
{
    struct Case { double rate; const char* sent; };
    // A rate keeps up to five decimals with trailing zeros trimmed, but never fewer than two: 10
    // gives 10.00, 1.0049 gives 1.0049, 3.3333333 gives 3.33333, and 0.000004 rounds to 0.00.
    const Case kCases[] = {
        {10, "10.00"}, {12.5, "12.50"}, {3.333, "3.333"}, {19.995, "19.995"}, {1.0049, "1.0049"},
        {3.3333333, "3.33333"}, {0.000004, "0.00"}, {-2.125, "-2.125"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sent);
        CQBInvoice invoice(nullptr);
        FillOrder(invoice);
        CQBInvoiceLine* line = invoice.m_lines.GetFirst();
        ASSERT_NE(nullptr, line);
        // The first line must have a quantity, so its Rate is written.
        ASSERT_NE(0, line->m_quantity);
        line->m_rate = c.rate;
        // The amount is rounded to two decimals: 9.999 goes out as 10.00 whatever the rate.
        line->m_amount = 9.999;
        ASSERT_EQ(1, session->AddInvoice(&invoice));
        const std::string request = SentRequest();
        EXPECT_NE(std::string::npos, request.find(std::string("<Rate>") + c.sent + "</Rate>\n")) << request;
        EXPECT_NE(std::string::npos, request.find("<Amount>10.00</Amount>\n"));
    }
}

// A trace label, the line's description as given, and the exact text expected between the Desc
// tags.
struct DescCase {
    const char* what;
    std::string desc;  // as the order gives it
    std::string sent;  // between <Desc> and </Desc>
};

TEST_F(QBRequests, LongLineDescriptionsAreCutWithoutSplittingAReference)
{
    // Plain filler that needs no escaping, so each escaped byte counts the same as its text.
    auto letters = [](size_t n) { return std::string(n, 'a'); };
    // The escaped description is cut at 4035 bytes, and a reference that would cross the limit is
    // dropped whole. With 4030 letters, "&amp;" ends at exactly 4035. With 4031 letters it would
    // reach 4036, so it goes. With 4028 letters the seven-byte "&#8364;" fits; with 4029 it does
    // not. With 4029 letters, "&amp;" and one ";" fill 4035.
    const DescCase cases[] = {
        {"5000 letters", std::string(5000, 'x'), std::string(4035, 'x')},
        {"exactly the limit", letters(4035), letters(4035)},
        {"a reference ending at the limit", letters(4030) + "&b", letters(4030) + "&amp;"},
        {"a reference crossing the limit", letters(4031) + "&b", letters(4031)},
        {"a numeric reference crossing the limit", letters(4032) + "\xE9" + "bcd", letters(4032)},
        {"a long reference ending at the limit", letters(4028) + "\x80" + "b", letters(4028) + "&#8364;"},
        {"a long reference crossing the limit", letters(4029) + "\x80" + "b", letters(4029)},
        {"a semicolon after a whole reference", letters(4029) + "&;;;;;", letters(4029) + "&amp;;"},
        {"short", "Oak & pine", "Oak &amp; pine"},
    };
    for (const DescCase& c : cases) {
        SCOPED_TRACE(c.what);
        CQBInvoice invoice(nullptr);
        PutRef(invoice.m_customerRef, "80000005-1700000000");
        // Quantity, rate and amount 1; only the description varies.
        AddLine(invoice, "80000001-1700000000", nullptr, c.desc.c_str(), 1, 1, 1);
        ASSERT_EQ(1, session->AddInvoice(&invoice));
        std::string request = SentRequest();
        // The text between the first <Desc> and </Desc>; the request holds a single line, so these
        // are that line's.
        size_t start = request.find("<Desc>") + 6;
        EXPECT_EQ(c.sent, request.substr(start, request.find("</Desc>") - start));
    }
}

}  // namespace
