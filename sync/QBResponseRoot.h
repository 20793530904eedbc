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
#include "sync/QBAccount.h"
#include "sync/QBCustomer.h"
#include "sync/QBDataExtDef.h"
#include "sync/QBHost.h"
#include "sync/QBInvoice.h"
#include "sync/QBItem.h"
#include "sync/QBPaymentMethod.h"
#include "sync/QBSalesOrder.h"
#include "sync/QBSalesReceipt.h"
#include "sync/QBSalesRep.h"
#include "sync/QBSalesTaxCode.h"
#include "sync/QBShipMethod.h"
#include "sync/QBStatus.h"
#include "sync/QBTerms.h"
#include "sync/QBUIExtensionEvent.h"

class CQBResponseRoot : public CXmlElementHandler {
public:
    CQBResponseRoot();
    ~CQBResponseRoot() override;

    CXmlElementHandler* OnTag(const char* name) override;

    // Destroys the status; the session does this before every request.
    void ClearStatus();
    // Sets every target back to null.
    void ClearTargets();

    // Owned: the status of the latest recognised response element; null
    // until one is seen.
    CQBStatus* m_status;

    // Targets. A caller that sets a single target first makes the root its
    // parent (SetParent), so that the record hands control back at its end.
    CQBHost* m_host;
    CQBCustomerList* m_customerList;
    CQBCustomer* m_customer;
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
