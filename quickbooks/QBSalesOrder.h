// A QuickBooks sales order: an invoice's fields under its own element.
#pragma once

#include "common/LinkedList.h"
#include "quickbooks/QBInvoice.h"

class CQBSalesOrder : public CQBInvoice {
public:
    // Ends at its own "/SalesOrderRet": one that waited for the invoice's
    // end tag would stay current after its element and read every later
    // sales order of a query response into its own fields.
    explicit CQBSalesOrder(CXmlElementHandler* parent);

    int GetKind() const override { return QB_TXN_SALES_ORDER; }
};

typedef CLinkedList<CQBSalesOrder> CQBSalesOrderList;
