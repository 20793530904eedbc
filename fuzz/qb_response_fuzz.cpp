// QuickBooks responses into the response root with the targets a request
// method would set (single records or lists, chosen by the input), fed in
// chunks the input chooses, several responses over one root as a session
// reads them.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "common/XmlParser.h"
#include "quickbooks/QBResponseRoot.h"

namespace {

// The parser's root handler is the member itself, so one response root, and whatever it points at,
// persists across Parse calls and across responses.
class CFuzzSession : public CXmlParser {
public:
    CQBResponseRoot root;

protected:
    CXmlElementHandler* CreateRootHandler() override { return &root; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    CFuzzSession session;
    // Every target lives for the whole call, declared after the session, so each is destroyed
    // before it.
    CQBHost host(nullptr, "HostRet", "/HostRet");
    CQBCustomer customer(nullptr);
    CQBItem item(nullptr);
    CQBInvoice invoice(nullptr);
    CQBSalesReceipt receipt(nullptr);
    CQBSalesOrder salesOrder(nullptr);
    CQBTerms terms(nullptr);
    CQBPaymentMethod paymentMethod(nullptr);
    CQBShipMethod shipMethod(nullptr);
    CQBUIExtensionEvent event(nullptr);
    CQBCustomerList customers(1);
    CQBItemList items(1);
    CQBInvoiceList invoices(1);
    CQBSalesReceiptList receipts(1);
    CQBSalesOrderList salesOrders(1);
    CQBAccountList accounts(1);
    CQBDataExtDefList definitions(1);
    CQBSalesRepList salesReps(1);
    CQBTermsList termsList(1);
    CQBPaymentMethodList paymentMethods(1);
    CQBShipMethodList shipMethods(1);
    CQBSalesTaxCodeList taxCodes(1);

    // One to three responses, stopping early once the input is used up.
    int responses = provider.ConsumeIntegralInRange<int>(1, 3);
    for (int r = 0; r < responses && provider.remaining_bytes() > 0; ++r) {
        CQBResponseRoot& root = session.root;
        // Status and targets from the previous response are cleared before new targets are set.
        root.ClearStatus();
        root.ClearTargets();
        // One byte picks single-record targets or list targets for this response.
        if (provider.ConsumeBool()) {
            CXmlElementHandler* singles[] = {&host, &customer, &item, &invoice, &receipt, &salesOrder, &terms, &paymentMethod,
                                             &shipMethod, &event};
            // Each single target gets the root as its parent before the root points at it.
            for (CXmlElementHandler* h : singles)
                h->SetParent(&root);
            root.m_host = &host;
            root.m_customer = &customer;
            root.m_item = &item;
            root.m_invoice = &invoice;
            root.m_salesReceipt = &receipt;
            root.m_salesOrder = &salesOrder;
            root.m_terms = &terms;
            root.m_paymentMethod = &paymentMethod;
            root.m_shipMethod = &shipMethod;
            root.m_event = &event;
        } else {
            root.m_customerList = &customers;
            root.m_itemList = &items;
            root.m_invoiceList = &invoices;
            root.m_salesReceiptList = &receipts;
            root.m_salesOrderList = &salesOrders;
            root.m_accountList = &accounts;
            root.m_dataExtDefList = &definitions;
            root.m_salesRepList = &salesReps;
            root.m_termsList = &termsList;
            root.m_paymentMethodList = &paymentMethods;
            root.m_shipMethodList = &shipMethods;
            root.m_salesTaxCodeList = &taxCodes;
        }
        // The document may take up to all of the bytes left; chunk sizes are drawn from whatever
        // follows.
        std::string doc = provider.ConsumeRandomLengthString(size);
        bool first = true;
        // The "|| first" makes Parse run once with zero bytes even for an empty document, and
        // first restarts the parser on each document's first call.
        for (size_t at = 0; at < doc.size() || first;) {
            size_t n = provider.ConsumeIntegralInRange<size_t>(1, 4096);
            // A chunk of 1 to 4096 bytes is cut to what remains.
            n = std::min(n, doc.size() - at);
            session.Parse(doc.data() + at, static_cast<int>(n), first);
            first = false;
            at += n;
        }
        // The targets are destroyed before the session that holds the root, so the root drops its
        // pointers to them after every response.
        root.ClearTargets();
    }
    return 0;
}
