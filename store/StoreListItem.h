// One entry of a store list: a price group, an availability group or a
// mailing list ("ListItem").
#pragma once

#include "common/LinkedList.h"
#include "store/StoreRecord.h"

struct StoreListItemData {
    int m_id;
    char m_code[51];
    char m_name[101];
};

class CStoreListItem : public StoreListItemData, public CStoreRecord {
public:
    explicit CStoreListItem(CXmlElementHandler* parent);
};

typedef CLinkedList<CStoreListItem> CStoreListItemList;
