/*
 * A sales order record: invoice reading under "/SalesOrderRet".
 */
#include "quickbooks/QBSalesOrder.h"


CQBSalesOrder::CQBSalesOrder(CXmlElementHandler* parent) : CQBInvoice(parent, "/SalesOrderRet")
{
}

