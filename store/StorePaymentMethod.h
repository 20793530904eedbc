// One payment method that the store offers ("PaymentMethod").
#pragma once

#include "common/LinkedList.h"
#include "store/StoreRecord.h"

// A separate standard-layout struct, so the field table can use offsetof on it.
struct StorePaymentMethodData {
    char m_module[51];
    char m_code[51];
    char m_name[101];
};

// Parsed and read through CStoreRecord alone, with no children or change bits.
class CStorePaymentMethod : public StorePaymentMethodData, public CStoreRecord {
public:
    explicit CStorePaymentMethod(CXmlElementHandler* parent);
};

typedef CLinkedList<CStorePaymentMethod> CStorePaymentMethodList;
