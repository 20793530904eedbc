/*
 * Parsed like an invoice but closed by "/SalesOrderRet"; the order constructor dates it from the
 * order.
 */
#include "sync/QBSalesOrder.h"

#include "sync/StoreOrder.h"

CQBSalesOrder::CQBSalesOrder(CXmlElementHandler* parent) : CQBInvoice(parent, "/SalesOrderRet")
{
}

CQBSalesOrder::CQBSalesOrder(const CStoreOrder& order) : CQBSalesOrder(nullptr)
{
    SetTxnDateFromOrderDate(order.m_date);
}
