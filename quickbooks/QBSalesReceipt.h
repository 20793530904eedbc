// A QuickBooks sales receipt: an invoice with a payment method and a
// deposit account.
#pragma once

#include "common/LinkedList.h"
#include "quickbooks/QBInvoice.h"

struct QBSalesReceiptFields {
    CQBChild<CQBRef> m_paymentMethodRef;
    CQBChild<CQBRef> m_depositToAccountRef;
};

class CQBSalesReceipt : public CQBInvoice, public QBSalesReceiptFields {
public:
    static const QBTable kReceiptTable;

    explicit CQBSalesReceipt(CXmlElementHandler* parent);

    int GetKind() const override { return QB_TXN_SALES_RECEIPT; }

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};

typedef CLinkedList<CQBSalesReceipt> CQBSalesReceiptList;
