// One charge of a store order ("OrderCharge": shipping, tax, discount, ...).
#pragma once

#include "common/LinkedList.h"
#include "store/StoreRecord.h"

struct StoreOrderChargeData {
    int m_orderId;
    int m_chargeId;
    int m_moduleId;
    char m_type[51];
    char m_desc[101];
    double m_amount;
    double m_dispAmt;
    int m_taxExempt;
};

class CStoreOrderCharge : public StoreOrderChargeData, public CStoreRecord {
public:
    explicit CStoreOrderCharge(CXmlElementHandler* parent);
};

typedef CLinkedList<CStoreOrderCharge> CStoreOrderChargeList;
