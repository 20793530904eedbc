// The handler that sees every tag of a QuickBooks response outside a
// record. It keeps the status of the latest response element (a name ending
// in Rs) and hands each record element (a name ending in Ret, and
// "UIExtensionEvent") to the target that the request method set: one
// record (single target) or a list that receives a new record per element
// (list target). A record element without a target is skipped.
//
// The root knows nothing of the request: a request method sets the one
// target its response needs just before sending and clears it afterwards.
// Targets and the records in target lists belong to the caller.
#pragma once

#include "common/XmlElementHandler.h"
#include "quickbooks/QBAccount.h"
#include "quickbooks/QBCustomer.h"
#include "quickbooks/QBCustomerName.h"
#include "quickbooks/QBDataExtDef.h"
#include "quickbooks/QBHost.h"
#include "quickbooks/QBInvoice.h"
#include "quickbooks/QBItem.h"
#include "quickbooks/QBPaymentMethod.h"
#include "quickbooks/QBSalesOrder.h"
#include "quickbooks/QBSalesReceipt.h"
#include "quickbooks/QBSalesRep.h"
#include "quickbooks/QBSalesTaxCode.h"
#include "quickbooks/QBShipMethod.h"
#include "quickbooks/QBStatus.h"
#include "quickbooks/QBTerms.h"
#include "quickbooks/QBUIExtensionEvent.h"

class CQBResponseRoot : public CXmlElementHandler {
public:
    CQBResponseRoot();
    ~CQBResponseRoot() override;

    CXmlElementHandler* OnTag(const char* name) override;

    // Destroys the status and forgets the last document's end; the session
    // does this before every request.
    void ClearStatus();
    // Sets every target back to null.
    void ClearTargets();

    // Owned: the status of the latest recognised response element; null
    // until one is seen.
    CQBStatus* m_status;
    // Whether the document's end tag ("</QBXML>") was read: a response
    // without it was cut off.
    int m_documentEnded;

    // Targets. A caller that sets a single target first makes the root its
    // parent (SetParent), so that the record hands control back at its end.
    CQBHost* m_host;
    CQBCustomerList* m_customerList;
    CQBCustomer* m_customer;
    // Reads only the ListID and full name of each customer.
    CQBCustomerNameReader* m_customerNames;
    CQBItemList* m_itemList;
    CQBItem* m_item;
    CQBInvoiceList* m_invoiceList;
    CQBInvoice* m_invoice;
    CQBSalesReceiptList* m_salesReceiptList;
    CQBSalesReceipt* m_salesReceipt;
    CQBSalesOrderList* m_salesOrderList;
    CQBSalesOrder* m_salesOrder;
    CQBAccountList* m_accountList;
    CQBDataExtDefList* m_dataExtDefList;
    CQBSalesRepList* m_salesRepList;
    CQBTermsList* m_termsList;
    CQBTerms* m_terms;
    CQBPaymentMethodList* m_paymentMethodList;
    CQBPaymentMethod* m_paymentMethod;
    CQBShipMethodList* m_shipMethodList;
    CQBShipMethod* m_shipMethod;
    CQBSalesTaxCodeList* m_salesTaxCodeList;
    CQBUIExtensionEvent* m_event;

private:
    CXmlElementHandler* RouteRecord(int target, const char* endTag);
};
