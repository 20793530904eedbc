/*
 * Builds new QuickBooks records from a store order through two templates. Transactions take their
 * date from the order's m_date, while terms and payment methods are initialised from its
 * m_payMethod. Each public function only picks the record type and hands the caller sole ownership
 * of the result.
 */
#include "sync/QBFromStoreOrder.h"

#include "store/StoreOrder.h"

namespace {

template <class Txn>
std::unique_ptr<Txn> NewTransaction(const CStoreOrder& order)
{
    // Made with a null parent, so the record starts attached to no handler.
    auto txn = std::make_unique<Txn>(nullptr);
    txn->SetTxnDateFromOrderDate(order.m_date);
    return txn;
}

template <class Named>
std::unique_ptr<Named> NewNamedAfterPayMethod(const CStoreOrder& order)
{
    auto record = std::make_unique<Named>(nullptr);
    record->InitFromPayMethod(order.m_payMethod);
    return record;
}

}  // namespace

std::unique_ptr<CQBInvoice> NewInvoiceForOrder(const CStoreOrder& order)
{
    return NewTransaction<CQBInvoice>(order);
}

std::unique_ptr<CQBSalesReceipt> NewSalesReceiptForOrder(const CStoreOrder& order)
{
    return NewTransaction<CQBSalesReceipt>(order);
}

std::unique_ptr<CQBSalesOrder> NewSalesOrderForOrder(const CStoreOrder& order)
{
    return NewTransaction<CQBSalesOrder>(order);
}

std::unique_ptr<CQBTerms> NewTermsForOrder(const CStoreOrder& order)
{
    return NewNamedAfterPayMethod<CQBTerms>(order);
}

std::unique_ptr<CQBPaymentMethod> NewPaymentMethodForOrder(const CStoreOrder& order)
{
    return NewNamedAfterPayMethod<CQBPaymentMethod>(order);
}
