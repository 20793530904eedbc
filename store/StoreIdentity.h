// The store itself ("Store": its uuid, code and name). The reply root
// accepts it only into a target that a caller set; no caller sets one.
#pragma once

#include "store/StoreRecord.h"

struct StoreIdentityData {
    char m_uuid[129];
    char m_code[51];
    char m_name[101];
};

class CStoreIdentity : public StoreIdentityData, public CStoreRecord {
public:
    explicit CStoreIdentity(CXmlElementHandler* parent = nullptr);
};
