// The outcome of a connector action ("Status").
#pragma once

#include "store/StoreRecord.h"

struct StoreStatusData {
    // Non-zero when the action succeeded; a missing or non-numeric
    // attribute reads as 0.
    int m_success;
    // The field that an error concerns.
    char m_field[128];
    // Why the action failed, when m_success is 0.
    char m_error[512];
    // What a successful action hands back: a result text, the module's
    // install id, a product or customer message.
    char m_message[512];
};

class CStoreStatus : public StoreStatusData, public CStoreRecord {
public:
    explicit CStoreStatus(CXmlElementHandler* parent);
};
