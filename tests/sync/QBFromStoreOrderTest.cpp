#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "sync/QBInvoice.h"
#include "sync/QBPaymentMethod.h"
#include "sync/QBSalesOrder.h"
#include "sync/QBSalesReceipt.h"
#include "sync/QBTerms.h"
#include "sync/StoreOrder.h"

namespace {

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
        std::strcpy(order.m_date, c.orderDate);
        CQBInvoice invoice(order);
        CQBSalesReceipt receipt(order);
        CQBSalesOrder salesOrder(order);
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
    CQBTerms terms(order);
    CQBPaymentMethod method(order);
    EXPECT_EQ(longName.substr(0, 31), terms.m_name);
    EXPECT_EQ(longName.substr(0, 31), method.m_name);
    EXPECT_EQ(1, terms.m_isActive);
    EXPECT_EQ(1, method.m_isActive);
}

}  // namespace
