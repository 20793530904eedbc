// One chosen attribute option of an order line ("OrderOption").
#pragma once

#include "common/LinkedList.h"
#include "store/StoreRecord.h"

struct StoreOrderOptionData {
    int m_lineId;
    int m_attrId;
    char m_attrCode[51];
    int m_optionId;
    char m_optCode[51];
    double m_price;
    char m_data[255];
    // Kept whole, of any length.
    char* m_dataLong;
};

class CStoreOrderOption : public StoreOrderOptionData, public CStoreRecord {
public:
    explicit CStoreOrderOption(CXmlElementHandler* parent);

    const char* GetDataLong() const { return m_dataLong ? m_dataLong : ""; }
};

typedef CLinkedList<CStoreOrderOption> CStoreOrderOptionList;
