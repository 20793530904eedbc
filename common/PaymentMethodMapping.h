// Which QuickBooks record type, and which receivables or deposit account,
// an order paid with a given store payment method becomes. The row named
// "*" is the default for every payment method without its own row.
#pragma once

#include <string>

#include "common/LinkedList.h"

enum OrderRecordType {
    ORDER_INVOICE = 0,
    ORDER_SALES_RECEIPT = 1,
    ORDER_SALES_ORDER = 2,
};

class CPaymentMethodMapping {
public:
    CPaymentMethodMapping(const char* name, int recordType, const char* account);
    CPaymentMethodMapping(const CPaymentMethodMapping& other);
    ~CPaymentMethodMapping();
    CPaymentMethodMapping& operator=(const CPaymentMethodMapping&) = delete;

    // The stored row "name,type,account".
    std::string FormatRow() const;
    // A stored row, or null for a row that has no record type. A name may
    // hold commas: the record type and the account, which cannot, are taken
    // from the right. Rows with two commas or fewer read as every release
    // read them: fields split at commas, empty fields dropped.
    static CPaymentMethodMapping* ParseRow(const char* text);

    std::string m_name;    // the store payment method, or "*"
    int m_recordType;      // OrderRecordType
    std::string m_account; // ListID; empty for sales orders and when not chosen
};

class CPaymentMethodMappingList : public CLinkedList<CPaymentMethodMapping> {
public:
    explicit CPaymentMethodMappingList(int owns = 1) : CLinkedList<CPaymentMethodMapping>(owns) {}

    // The default row: the last row named "*", or null. Looked up each time
    // (and without moving the cursor), so it cannot outlive a refill.
    CPaymentMethodMapping* FindDefault() const;
    // The first row of that name, compared without regard to case, or null.
    CPaymentMethodMapping* FindName(const char* name) const;
};
