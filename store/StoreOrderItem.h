// One line of a store order ("OrderItem", with "OrderOption" children and
// the line's "Product").
#pragma once

#include "common/LinkedList.h"
#include "store/StoreOrderOption.h"
#include "store/StoreProduct.h"
#include "store/StoreRecord.h"

struct StoreOrderItemData {
    int m_orderId;
    int m_lineId;
    int m_productId;
    char m_code[51];
    char m_name[101];
    char m_sku[51];
    double m_price;
    double m_weight;
    int m_taxable;
    int m_upsold;
    int m_quantity;
};

class CStoreOrderItem : public StoreOrderItemData, public CStoreRecord {
public:
    explicit CStoreOrderItem(CXmlElementHandler* parent);

    CXmlElementHandler* OnTag(const char* name) override;
    CXmlElementHandler* OnStartTagEnd(int selfClosing) override;

    // Filled by a "Product" element inside the line; empty without one.
    CStoreProduct m_product;
    CStoreOrderOptionList m_options;
};

typedef CLinkedList<CStoreOrderItem> CStoreOrderItemList;
