#pragma once

// The QuickBooks records that the order phase builds from a store order:
// the only place where a QuickBooks record is made from a store record, so
// that neither connection stack needs to know the other.

#include <memory>

#include "quickbooks/QBInvoice.h"
#include "quickbooks/QBPaymentMethod.h"
#include "quickbooks/QBSalesOrder.h"
#include "quickbooks/QBSalesReceipt.h"
#include "quickbooks/QBTerms.h"

class CStoreOrder;

// A new transaction dated from the order (its TxnDate is the order's local date).
std::unique_ptr<CQBInvoice> NewInvoiceForOrder(const CStoreOrder& order);
std::unique_ptr<CQBSalesReceipt> NewSalesReceiptForOrder(const CStoreOrder& order);
std::unique_ptr<CQBSalesOrder> NewSalesOrderForOrder(const CStoreOrder& order);

// Terms and payment methods named after the order's payment method, to be added.
std::unique_ptr<CQBTerms> NewTermsForOrder(const CStoreOrder& order);
std::unique_ptr<CQBPaymentMethod> NewPaymentMethodForOrder(const CStoreOrder& order);
