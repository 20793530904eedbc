/*
 * Checks the builders that turn a store order into QuickBooks records: each takes a CStoreOrder
 * and returns a handle, and the test reads the record through a reference to it. Transaction dates
 * come from the order's m_date, read as seconds since the epoch with local time as UTC. Terms and
 * payment-method names come from the order's pay method, cut to 31 characters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "store/StoreOrder.h"
#include "sync/QBFromStoreOrder.h"

namespace {

// An order date as text, paired with the transaction date expected on all three records built from
// it.
struct DateCase {
    const char* orderDate;
    const char* txnDate;
};

// The tests run with local time = UTC (TZ unset under both presets).
const DateCase kDateCases[] = {
    {"86400", "1970-01-02"},
    {"1718409600", "2024-06-15"},
    {"-5", "0000-00-00"},
    {"", "1970-01-01"},
};

TEST(QBFromStoreOrder, TransactionsTakeTheirDateFromTheOrder)
{
    for (const auto& c : kDateCases) {
        SCOPED_TRACE(c.orderDate);
        CStoreOrder order;
        // The cases show a negative date giving "0000-00-00" but an empty one giving the epoch
        // day.
        std::strcpy(order.m_date, c.orderDate);
        auto invoiceRecord = NewInvoiceForOrder(order);
        auto receiptRecord = NewSalesReceiptForOrder(order);
        auto salesOrderRecord = NewSalesOrderForOrder(order);
        CQBInvoice& invoice = *invoiceRecord;
        CQBSalesReceipt& receipt = *receiptRecord;
        CQBSalesOrder& salesOrder = *salesOrderRecord;
        EXPECT_STREQ(c.txnDate, invoice.m_txnDate);
        EXPECT_STREQ(c.txnDate, receipt.m_txnDate);
        EXPECT_STREQ(c.txnDate, salesOrder.m_txnDate);
        EXPECT_EQ(0, invoice.m_isPending);
        EXPECT_EQ(nullptr, invoice.GetParent());
        EXPECT_EQ(QB_TXN_SALES_RECEIPT, receipt.GetKind());
        EXPECT_EQ(QB_TXN_SALES_ORDER, salesOrder.GetKind());
    }
}

TEST(QBFromStoreOrder, TermsAndPaymentMethodsAreNamedAfterThePayMethod)
{
    CStoreOrder order;
    std::string longName = "Net 30 days on account for wholesale customers";
    std::strcpy(order.m_payMethod, longName.c_str());
    auto termsRecord = NewTermsForOrder(order);
    auto methodRecord = NewPaymentMethodForOrder(order);
    CQBTerms& terms = *termsRecord;
    CQBPaymentMethod& method = *methodRecord;
    // Only the first 31 characters stay, so both names read "Net 30 days on account for whol".
    EXPECT_EQ(longName.substr(0, 31), terms.m_name);
    EXPECT_EQ(longName.substr(0, 31), method.m_name);
    EXPECT_EQ(1, terms.m_isActive);
    EXPECT_EQ(1, method.m_isActive);
}

}  // namespace
