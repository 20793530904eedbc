// A store product ("Product" element, with "CustomField" children). The
// change bits record which fields the program set, so that only those are
// sent back to the store.
#pragma once

#include "common/LinkedList.h"
#include "store/StoreCustomFieldOwner.h"

class CStoreOrderItem;

// Common to the three inventory fields' change bits (0x30000, 0x50000,
// 0x90000); the single values are 0x20000, 0x40000 and 0x80000.
const int PRODUCT_CHANGED_INVENTORY = 0x10000;

struct StoreProductData {
    int m_id;
    int m_catCount;
    int m_agrpCount;
    int m_pgrpCount;
    int m_order;
    char m_code[51];
    char m_name[101];
    char m_sku[51];
    char m_canonicalCategory[51];
    char m_alternateDisplay[51];
    char m_thumbnail[255];
    char m_image[255];
    double m_price;
    double m_cost;
    char* m_desc;
    double m_weight;
    int m_taxable;
    int m_active;
    // The QuickBooks ListID the product is linked to; "none" once that
    // QuickBooks record was found missing.
    char m_qbListId[128];
    double m_width;
    double m_length;
    double m_height;
    int m_inventoryActive;
    int m_inventoryStock;
    int m_inventoryLow;
    int m_inventoryOut;
    // Non-zero for a product deleted in the store.
    int m_deleted;
};

class CStoreProduct : public StoreProductData, public CStoreCustomFieldOwner {
public:
    explicit CStoreProduct(CXmlElementHandler* parent = nullptr);

    // code, name, sku, price, weight and taxable of an order line whose
    // product the store does not know.
    void CopyFromOrderItem(const CStoreOrderItem& item);
    void SetDescription(const char* text);

    // The changed fields as the connector's product send takes them.
    void WriteChanges(const StoreFormWriter& write) const;
    // Every field that a send can carry, whatever the change bits say.
    void WriteAllFields(const StoreFormWriter& write) const;
    // The field that a send carries under this form name, or null.
    const StoreField* SentField(const char* formName) const;

protected:
    // An inventory value also switches inventory on.
    void OnFieldSet(int changeBit) override;
};

typedef CLinkedList<CStoreProduct> CStoreProductList;
