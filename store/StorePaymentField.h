// One line of an order's payment details ("PaymentField": a label and a
// value), as the store hands them out when the order's payment is read.
#pragma once

#include "common/LinkedList.h"
#include "store/StoreRecord.h"

struct StorePaymentFieldData {
    char m_label[513];
    char m_value[1025];
};

class CStorePaymentField : public StorePaymentFieldData, public CStoreRecord {
public:
    explicit CStorePaymentField(CXmlElementHandler* parent);
    // Rows that the payment display adds itself; each text cut to its width.
    CStorePaymentField(const char* label, const char* value);
    // The value is the amount as "%.2f".
    CStorePaymentField(const char* label, double amount);
};

typedef CLinkedList<CStorePaymentField> CStorePaymentFieldList;
