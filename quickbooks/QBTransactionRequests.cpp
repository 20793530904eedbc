// The transaction requests of CQBSession: invoices, sales receipts and
// sales orders made from store orders, and their finds by reference number.
#include "quickbooks/QBSession.h"

#include <string>

#include "quickbooks/QBRequestText.h"

namespace {

// QuickBooks refuses a line description longer than this, counted in the
// escaped text.
const size_t kMaxLineDesc = 4035;

// Per transaction type, gives the element names (name plus AddRq, Add, LineAdd, LineGroupAdd),
// chooses which optional elements TxnAddText writes, and sets how address blocks are laid out.
struct TxnLayout {
    int kind;              // QB_TXN_INVOICE, ...
    const char* name;      // "Invoice": the Add element, the Rq, the lines
    int addressIndent;     // tabs of an address block's ten lines
    bool nullAddresses;    // an empty address still gives its ten null comments
};

// The address indentation differs between the three, and only the invoice
// writes empty addresses: requests have always been sent so.
const TxnLayout kInvoiceLayout = {QB_TXN_INVOICE, "Invoice", 6, true};
// A sales receipt's address lines sit one tab less deep than the other two.
const TxnLayout kSalesReceiptLayout = {QB_TXN_SALES_RECEIPT, "SalesReceipt", 5, false};
const TxnLayout kSalesOrderLayout = {QB_TXN_SALES_ORDER, "SalesOrder", 6, false};

// Null and empty text both count as unset, so neither writes an element.
bool IsSet(const char* text)
{
    return text != nullptr && text[0] != 0;
}

void WriteRefIfSet(CQBRequestText& text, const char* name, const CQBChild<CQBRef>& ref)
{
    // Only the ListID decides: a reference without one writes nothing, whatever else it holds.
    const char* listID = ref.Get().m_listID;
    if (IsSet(listID))
        text.Ref(name, listID);
}

void WriteLine(CQBRequestText& text, const std::string& lineAdd, const std::string& groupAdd, CQBInvoiceLine& line)
{
    // Escaped first, then cut, so entities count at their escaped length: an "&" takes five of the
    // 4035 characters.
    std::string desc = CutEscapedText(EscapedText(line.m_desc), kMaxLineDesc);
    const char* itemID = line.m_itemRef.Get().m_listID;
    const char* groupID = line.m_itemGroupRef.Get().m_listID;
    // Three shapes. Quantity 0 with amount 5 writes only Desc and Amount. Quantity 2 with a group
    // ListID writes ItemGroupRef, Desc and Quantity. Quantity 2 without a group writes Quantity,
    // Rate and Amount.
    if (line.m_quantity == 0) {
        // A charge or a comment line: the amount alone, whatever the item.
        // QuickBooks refuses an empty reference.
        text.Open(lineAdd.c_str());
        if (IsSet(itemID))
            text.Ref("ItemRef", itemID);
        text.Literal("Desc", desc.c_str());
        text.Money("Amount", line.m_amount);
        WriteRefIfSet(text, "SalesTaxCodeRef", line.m_salesTaxCodeRef);
    } else if (IsSet(groupID)) {
        // QuickBooks prices a group from its own items.
        text.Open(groupAdd.c_str());
        // A group line carries no Rate, Amount or tax code, only the group and its quantity.
        text.Ref("ItemGroupRef", groupID);
        text.Literal("Desc", desc.c_str());
        text.Int("Quantity", line.m_quantity);
    } else {
        // A plain item line; the item reference is still skipped when its ListID is empty.
        text.Open(lineAdd.c_str());
        if (IsSet(itemID))
            text.Ref("ItemRef", itemID);
        text.Literal("Desc", desc.c_str());
        text.Int("Quantity", line.m_quantity);
        text.Price("Rate", line.m_rate);
        text.Money("Amount", line.m_amount);
        WriteRefIfSet(text, "SalesTaxCodeRef", line.m_salesTaxCodeRef);
    }
    // Closes whichever line element the branch opened.
    text.Close();
}

// The add request of a transaction; receipt is the sales receipt's own
// fields, null for the other two.
std::string TxnAddText(const TxnLayout& layout, CQBInvoice& txn, const QBSalesReceiptFields* receipt)
{
    // Elements are written in the sequence qbXML's schema gives the Add element, so a new one must
    // go in at its place, not at the end.
    const std::string name = layout.name;
    const bool invoice = layout.kind == QB_TXN_INVOICE;
    const bool salesOrder = layout.kind == QB_TXN_SALES_ORDER;

    // All three adds are sent as qbXML 6.0, while their finds use a version per type.
    CQBRequestText text("6.0");
    text.Open((name + "AddRq").c_str()).Open((name + "Add").c_str());
    // CustomerRef and TxnDate are written even when empty; the other header elements are written
    // only when set.
    text.Ref("CustomerRef", txn.m_customerRef.Get().m_listID);
    if (invoice)
        WriteRefIfSet(text, "ARAccountRef", txn.m_arAccountRef);
    text.Text("TxnDate", txn.m_txnDate);
    if (IsSet(txn.m_refNumber))
        text.Text("RefNumber", txn.m_refNumber);
    // The layout decides the indentation, and whether an empty address still writes its lines.
    WriteAddressBlock(text, "BillAddress", txn.m_billAddress.Get(), layout.addressIndent, layout.nullAddresses);
    WriteAddressBlock(text, "ShipAddress", txn.m_shipAddress.Get(), layout.addressIndent, layout.nullAddresses);
    // A sales receipt always sends IsPending, even when 0; an invoice sends it only when pending;
    // a sales order never does.
    if (receipt != nullptr || (invoice && txn.m_isPending != 0))
        text.Int("IsPending", txn.m_isPending);
    if (invoice && IsSet(txn.m_poNumber))
        text.Text("PONumber", txn.m_poNumber);
    // The receipt's own fields give PaymentMethodRef here and DepositToAccountRef further down;
    // TermsRef is left out for a receipt.
    if (receipt != nullptr)
        WriteRefIfSet(text, "PaymentMethodRef", receipt->m_paymentMethodRef);
    if (invoice || salesOrder)
        WriteRefIfSet(text, "TermsRef", txn.m_termsRef);
    WriteRefIfSet(text, "SalesRepRef", txn.m_salesRepRef);
    WriteRefIfSet(text, "ShipMethodRef", txn.m_shipMethodRef);
    WriteRefIfSet(text, "ItemSalesTaxRef", txn.m_itemSalesTaxRef);
    if (receipt != nullptr)
        WriteRefIfSet(text, "DepositToAccountRef", receipt->m_depositToAccountRef);

    const std::string lineAdd = name + "LineAdd";
    const std::string groupAdd = name + "LineGroupAdd";
    // Lines go in list order. The list's own cursor is moved, so nothing inside the loop may walk
    // the same list.
    for (CQBInvoiceLine* line = txn.m_lines.GetFirst(); line != nullptr; line = txn.m_lines.GetNext())
        WriteLine(text, lineAdd, groupAdd, *line);
    return text.Finish();
}

// A query by reference number that also brings the transaction's custom
// fields, among them the link to its store order.
std::string TxnQueryText(const char* version, const char* element, const char* refNumber)
{
    // The version differs by type: 6.0 for invoices, 2.0 for sales receipts, 2.1 for sales orders.
    CQBRequestText text(version);
    text.Open(element);
    text.Text("RefNumber", refNumber);
    // The owner IDs after the filter ask for the custom fields to come back with the transaction.
    WriteOwnerIDs(text);
    return text.Finish();
}

// Like the reference-number query, but filtered by the TxnID that QuickBooks gave.
std::string TxnByIDText(const char* version, const char* element, const char* txnID)
{
    CQBRequestText text(version);
    text.Open(element);
    text.Text("TxnID", txnID);
    WriteOwnerIDs(text);
    return text.Finish();
}

std::string TxnsOfCustomerOnText(const char* version, const char* element, const char* customerListID,
                                 const char* date)
{
    CQBRequestText text(version);
    text.Open(element);
    // From and To are the same date, so the range is that single day.
    text.Open("TxnDateRangeFilter");
    text.Text("FromTxnDate", date);
    text.Text("ToTxnDate", date);
    text.Close();
    // Then only the given customer's transactions within that day.
    text.Open("EntityFilter");
    text.Text("ListID", customerListID);
    text.Close();
    WriteOwnerIDs(text);
    return text.Finish();
}

}  // namespace

// The response's InvoiceRet is parsed into the same invoice the request was built from.
int CQBSession::AddInvoice(CQBInvoice* invoice)
{
    std::string request = TxnAddText(kInvoiceLayout, *invoice, nullptr);
    return SendForRecord(request, invoice, &CQBResponseRoot::m_invoice);
}

CQBInvoice* CQBSession::FindInvoiceByRefNumber(const char* refNumber)
{
    std::string request = TxnQueryText("6.0", "InvoiceQueryRq", refNumber);
    // Returns null both when nothing matches and when the request failed; LastRequestFailed tells
    // the two apart.
    return SendFind<CQBInvoice>(request, &CQBResponseRoot::m_invoiceList);
}

int CQBSession::AddSalesReceipt(CQBSalesReceipt* salesReceipt)
{
    // Passed twice: once as the invoice-shaped transaction and once as the receipt's own fields,
    // the two bases TxnAddText reads.
    std::string request = TxnAddText(kSalesReceiptLayout, *salesReceipt, salesReceipt);
    return SendForRecord(request, salesReceipt, &CQBResponseRoot::m_salesReceipt);
}

CQBSalesReceipt* CQBSession::FindSalesReceiptByRefNumber(const char* refNumber)
{
    std::string request = TxnQueryText("2.0", "SalesReceiptQueryRq", refNumber);
    return SendFind<CQBSalesReceipt>(request, &CQBResponseRoot::m_salesReceiptList);
}

int CQBSession::AddSalesOrder(CQBSalesOrder* salesOrder)
{
    // A sales order also goes through the invoice-shaped add, with no receipt fields.
    std::string request = TxnAddText(kSalesOrderLayout, *salesOrder, nullptr);
    return SendForRecord(request, salesOrder, &CQBResponseRoot::m_salesOrder);
}

CQBSalesOrder* CQBSession::FindSalesOrderByRefNumber(const char* refNumber)
{
    std::string request = TxnQueryText("2.1", "SalesOrderQueryRq", refNumber);
    return SendFind<CQBSalesOrder>(request, &CQBResponseRoot::m_salesOrderList);
}

CQBInvoice* CQBSession::FindInvoiceByTxnID(const char* txnID)
{
    std::string request = TxnByIDText("6.0", "InvoiceQueryRq", txnID);
    return SendFind<CQBInvoice>(request, &CQBResponseRoot::m_invoiceList);
}

CQBSalesReceipt* CQBSession::FindSalesReceiptByTxnID(const char* txnID)
{
    std::string request = TxnByIDText("2.0", "SalesReceiptQueryRq", txnID);
    return SendFind<CQBSalesReceipt>(request, &CQBResponseRoot::m_salesReceiptList);
}

CQBSalesOrder* CQBSession::FindSalesOrderByTxnID(const char* txnID)
{
    std::string request = TxnByIDText("2.1", "SalesOrderQueryRq", txnID);
    return SendFind<CQBSalesOrder>(request, &CQBResponseRoot::m_salesOrderList);
}

int CQBSession::QueryInvoicesOfCustomerOn(const char* customerListID, const char* date, CQBInvoiceList* invoices)
{
    std::string request = TxnsOfCustomerOnText("6.0", "InvoiceQueryRq", customerListID, date);
    // Matches go into the caller's list, which stays the target only for this one request.
    return SendForList(request, invoices, &CQBResponseRoot::m_invoiceList);
}

int CQBSession::QuerySalesReceiptsOfCustomerOn(const char* customerListID, const char* date,
                                               CQBSalesReceiptList* receipts)
{
    std::string request = TxnsOfCustomerOnText("2.0", "SalesReceiptQueryRq", customerListID, date);
    return SendForList(request, receipts, &CQBResponseRoot::m_salesReceiptList);
}

int CQBSession::QuerySalesOrdersOfCustomerOn(const char* customerListID, const char* date,
                                             CQBSalesOrderList* orders)
{
    std::string request = TxnsOfCustomerOnText("2.1", "SalesOrderQueryRq", customerListID, date);
    return SendForList(request, orders, &CQBResponseRoot::m_salesOrderList);
}
