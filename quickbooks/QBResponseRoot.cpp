/*
 * Dispatches the tags of a QuickBooks response that reach the root handler. End tags matter only
 * for "/QBXML", which marks the document as complete. A response element replaces the owned status
 * with a new CQBStatus that reads its children. A record element is matched against kRoutes and
 * passed to RouteRecord, which picks the target the request method set: a single record to refill,
 * the customer name reader, or a list that gains a new record. Any other tag keeps the root
 * current.
 */
#include "quickbooks/QBResponseRoot.h"

#include <memory>

#include "common/TextCompare.h"

namespace {

// The response element of every request the system sends, and
// "CompanyQueryRs".
const char* const kStatusElements[] = {
    "HostQueryRs",
    "CompanyQueryRs",
    "ItemInventoryAddRs",
    "ItemInventoryModRs",
    "ItemNonInventoryAddRs",
    "ItemNonInventoryModRs",
    "ItemGroupModRs",
    "ItemInventoryAssemblyModRs",
    "ItemQueryRs",
    "ItemOtherChargeQueryRs",
    "ItemSalesTaxQueryRs",
    "ItemOtherChargeAddRs",
    "ItemSalesTaxAddRs",
    "DataExtAddRs",
    "DataExtModRs",
    "DataExtDelRs",
    "DataExtDefQueryRs",
    "DataExtDefAddRs",
    "DataExtDefModRs",
    "InvoiceAddRs",
    "InvoiceQueryRs",
    "SalesReceiptAddRs",
    "SalesReceiptQueryRs",
    "SalesOrderAddRs",
    "SalesOrderQueryRs",
    "CustomerAddRs",
    "CustomerModRs",
    "CustomerQueryRs",
    "AccountQueryRs",
    "SalesRepQueryRs",
    "ShipMethodAddRs",
    "ShipMethodQueryRs",
    "StandardTermsAddRs",
    "TermsQueryRs",
    "PaymentMethodAddRs",
    "PaymentMethodQueryRs",
    "SalesTaxCodeQueryRs",
    "UIExtensionSubscriptionAddRs",
    "SubscriptionDelRs",
};

// Groups the routes by what receives them: several element names share TARGET_ITEM and
// TARGET_TERMS, and RouteRecord switches on these values.
enum Target {
    TARGET_HOST,
    TARGET_CUSTOMER,
    TARGET_ITEM,
    TARGET_INVOICE,
    TARGET_SALES_RECEIPT,
    TARGET_SALES_ORDER,
    TARGET_ACCOUNT,
    TARGET_DATA_EXT_DEF,
    TARGET_SALES_REP,
    TARGET_SHIP_METHOD,
    TARGET_TERMS,
    TARGET_PAYMENT_METHOD,
    TARGET_SALES_TAX_CODE,
    TARGET_EVENT,
};

// Creates a record for a list target and puts it at the list's tail.
template <class T, class List>
CXmlElementHandler* Append(List* list, T* record, const char* endTag)
{
    // If Add throws, the unique_ptr deletes the record; once the list holds it, release gives up
    // ownership and the record's Enter returns the handler that reads this element, returning to
    // its own parent at endTag.
    std::unique_ptr<T> owned(record);
    list->Add(owned.get(), LIST_TAIL);
    return owned.release()->Enter(record->GetParent(), endTag);
}

// A single target reads the element into itself: what the element carries
// overwrites, what it does not carry stays. Each element ends at its own end
// tag: a caller's record made without one (the product phase's new item)
// that kept the end tag of the first element it received would never end a
// later element of another item kind, and would swallow the rest of the
// response with the status that reports a failure.
CXmlElementHandler* Refill(CQBRecord* record, const char* endTag)
{
    // The end tag is passed every time, so a record refilled by several elements ends each at the
    // tag it was routed with.
    return record->Enter(record->GetParent(), endTag);
}

// Matching reads endTag + 1, so each entry's text must begin with the slash.
struct Route {
    const char* endTag;  // the element name follows the slash
    Target target;
};

// "ItemFixedAssetRet" and "CompanyRet" are not routed: fixed-asset items
// are left out of item lists, and nothing asks for company data.
const Route kRoutes[] = {
    {"/HostRet",                  TARGET_HOST},
    {"/CustomerRet",              TARGET_CUSTOMER},
    {"/ItemInventoryRet",         TARGET_ITEM},
    {"/ItemNonInventoryRet",      TARGET_ITEM},
    {"/ItemOtherChargeRet",       TARGET_ITEM},
    {"/ItemSalesTaxRet",          TARGET_ITEM},
    {"/ItemServiceRet",           TARGET_ITEM},
    {"/ItemInventoryAssemblyRet", TARGET_ITEM},
    {"/ItemSubtotalRet",          TARGET_ITEM},
    {"/ItemDiscountRet",          TARGET_ITEM},
    {"/ItemPaymentRet",           TARGET_ITEM},
    {"/ItemSalesTaxGroupRet",     TARGET_ITEM},
    {"/ItemGroupRet",             TARGET_ITEM},
    {"/InvoiceRet",               TARGET_INVOICE},
    {"/SalesReceiptRet",          TARGET_SALES_RECEIPT},
    {"/SalesOrderRet",            TARGET_SALES_ORDER},
    {"/AccountRet",               TARGET_ACCOUNT},
    {"/DataExtDefRet",            TARGET_DATA_EXT_DEF},
    {"/SalesRepRet",              TARGET_SALES_REP},
    {"/ShipMethodRet",            TARGET_SHIP_METHOD},
    {"/StandardTermsRet",         TARGET_TERMS},
    {"/DateDrivenTermsRet",       TARGET_TERMS},
    {"/PaymentMethodRet",         TARGET_PAYMENT_METHOD},
    {"/SalesTaxCodeRet",          TARGET_SALES_TAX_CODE},
    {"/UIExtensionEvent",         TARGET_EVENT},
};

// A linear, case-insensitive search that returns the first match; the pointer is into the static
// table and stays valid for the program's life.
const Route* FindRoute(const char* name)
{
    for (const Route& route : kRoutes) {
        if (TextEqualsNoCase(name, route.endTag + 1))
            return &route;
    }
    return nullptr;
}

}  // namespace

// No parent, and every target null, so until a request method sets one each record element is
// skipped.
CQBResponseRoot::CQBResponseRoot()
    : CXmlElementHandler(nullptr),
      m_status(nullptr),
      m_documentEnded(0),
      m_host(nullptr),
      m_customerList(nullptr),
      m_customer(nullptr),
      m_customerNames(nullptr),
      m_itemList(nullptr),
      m_item(nullptr),
      m_invoiceList(nullptr),
      m_invoice(nullptr),
      m_salesReceiptList(nullptr),
      m_salesReceipt(nullptr),
      m_salesOrderList(nullptr),
      m_salesOrder(nullptr),
      m_accountList(nullptr),
      m_dataExtDefList(nullptr),
      m_salesRepList(nullptr),
      m_termsList(nullptr),
      m_terms(nullptr),
      m_paymentMethodList(nullptr),
      m_paymentMethod(nullptr),
      m_shipMethodList(nullptr),
      m_shipMethod(nullptr),
      m_salesTaxCodeList(nullptr),
      m_event(nullptr)
{
}

CQBResponseRoot::~CQBResponseRoot()
{
    // Only the status is owned here; targets and listed records are left to their callers.
    delete m_status;
}

void CQBResponseRoot::ClearStatus()
{
    // Nulled after deleting so a later ClearStatus or the destructor cannot delete it twice.
    delete m_status;
    m_status = nullptr;
    m_documentEnded = 0;
}

void CQBResponseRoot::ClearTargets()
{
    // Only forgets the pointers: nothing is deleted.
    m_host = nullptr;
    m_customerList = nullptr;
    m_customer = nullptr;
    m_customerNames = nullptr;
    m_itemList = nullptr;
    m_item = nullptr;
    m_invoiceList = nullptr;
    m_invoice = nullptr;
    m_salesReceiptList = nullptr;
    m_salesReceipt = nullptr;
    m_salesOrderList = nullptr;
    m_salesOrder = nullptr;
    m_accountList = nullptr;
    m_dataExtDefList = nullptr;
    m_salesRepList = nullptr;
    m_termsList = nullptr;
    m_terms = nullptr;
    m_paymentMethodList = nullptr;
    m_paymentMethod = nullptr;
    m_shipMethodList = nullptr;
    m_shipMethod = nullptr;
    m_salesTaxCodeList = nullptr;
    m_event = nullptr;
}

CXmlElementHandler* CQBResponseRoot::OnTag(const char* name)
{
    // An end tag that reaches the root, such as a response's "/CustomerQueryRs", changes nothing;
    // only "/QBXML" sets m_documentEnded.
    if (name[0] == '/') {
        if (TextEqualsNoCase(name, "/QBXML"))
            m_documentEnded = 1;
        return this;
    }
    for (const char* status : kStatusElements) {
        if (TextEqualsNoCase(name, status)) {
            delete m_status;
            // Nulled before the allocation so that, if new throws, m_status never points at the
            // deleted status.
            m_status = nullptr;
            m_status = new CQBStatus(this);
            return m_status;
        }
    }
    // The element name's text is matched, so an unlisted record element such as
    // "ItemFixedAssetRet" falls through to the root.
    if (const Route* route = FindRoute(name))
        return RouteRecord(route->target, route->endTag);
    // Tags such as "QBXML" and "QBXMLMsgsRq" arrive here and keep the root as the current handler.
    return this;
}

CXmlElementHandler* CQBResponseRoot::RouteRecord(int target, const char* endTag)
{
    // The name without the slash is passed only to CQBItem, the one record type whose element
    // kinds share a target.
    const char* element = endTag + 1;
    switch (target) {
    case TARGET_HOST:
        // The host and the event are handed over as they are, without Refill's Enter, so they read
        // with the end tag they already have.
        if (m_host)
            return m_host;
        break;
    case TARGET_EVENT:
        if (m_event)
            return m_event;
        break;
    case TARGET_CUSTOMER:
        // A single record takes precedence over the name reader, and the reader over the list: if
        // m_customer and m_customerList are both set, each customer element refills m_customer and
        // the list stays as it was.
        if (m_customer)
            return Refill(m_customer, endTag);
        if (m_customerNames)
            return m_customerNames->Begin(this, endTag);
        if (m_customerList)
            return Append(m_customerList, new CQBCustomer(this), endTag);
        break;
    case TARGET_ITEM:
        if (m_item)
            return Refill(m_item, endTag);
        if (m_itemList)
            return Append(m_itemList, new CQBItem(this, element, endTag), endTag);
        break;
    case TARGET_INVOICE:
        if (m_invoice)
            return Refill(m_invoice, endTag);
        if (m_invoiceList)
            return Append(m_invoiceList, new CQBInvoice(this), endTag);
        break;
    case TARGET_SALES_RECEIPT:
        if (m_salesReceipt)
            return Refill(m_salesReceipt, endTag);
        if (m_salesReceiptList)
            return Append(m_salesReceiptList, new CQBSalesReceipt(this), endTag);
        break;
    case TARGET_SALES_ORDER:
        if (m_salesOrder)
            return Refill(m_salesOrder, endTag);
        if (m_salesOrderList)
            return Append(m_salesOrderList, new CQBSalesOrder(this), endTag);
        break;
    // Accounts, custom field definitions, sales reps and sales tax codes can only go to lists.
    case TARGET_ACCOUNT:
        if (m_accountList)
            return Append(m_accountList, new CQBAccount(this), endTag);
        break;
    case TARGET_DATA_EXT_DEF:
        if (m_dataExtDefList)
            return Append(m_dataExtDefList, new CQBDataExtDef(this), endTag);
        break;
    case TARGET_SALES_REP:
        if (m_salesRepList)
            return Append(m_salesRepList, new CQBSalesRep(this), endTag);
        break;
    case TARGET_SHIP_METHOD:
        if (m_shipMethod)
            return Refill(m_shipMethod, endTag);
        if (m_shipMethodList)
            return Append(m_shipMethodList, new CQBShipMethod(this), endTag);
        break;
    case TARGET_TERMS:
        if (m_terms)
            return Refill(m_terms, endTag);
        if (m_termsList)
            return Append(m_termsList, new CQBTerms(this), endTag);
        break;
    case TARGET_PAYMENT_METHOD:
        if (m_paymentMethod)
            return Refill(m_paymentMethod, endTag);
        if (m_paymentMethodList)
            return Append(m_paymentMethodList, new CQBPaymentMethod(this), endTag);
        break;
    case TARGET_SALES_TAX_CODE:
        if (m_salesTaxCodeList)
            return Append(m_salesTaxCodeList, new CQBSalesTaxCode(this), endTag);
        break;
    }
    // With no target set the root stays current, so the skipped record's child tags also reach
    // OnTag, where only names in the two tables have any effect.
    return this;
}

