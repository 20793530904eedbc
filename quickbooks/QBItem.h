// QuickBooks items: one record class for every kind of item, keeping the
// union of the fields the system uses, with the two price blocks of
// non-inventory and similar items and the component lines of group and
// assembly items.
#pragma once

#include "common/HashTable.h"
#include "common/LinkedList.h"
#include "quickbooks/QBDataExt.h"
#include "quickbooks/QBRecord.h"
#include "quickbooks/QBRef.h"

// From the element name given to the constructor.
enum QBItemKind {
    QB_ITEM_NONE = 0,  // items the system builds for new store products
    QB_ITEM_INVENTORY = 1,
    QB_ITEM_NON_INVENTORY = 2,
    QB_ITEM_OTHER_CHARGE = 3,
    QB_ITEM_SALES_TAX = 4,
    QB_ITEM_SERVICE = 5,
    QB_ITEM_INVENTORY_ASSEMBLY = 6,
    QB_ITEM_SUBTOTAL = 7,
    QB_ITEM_DISCOUNT = 8,
    QB_ITEM_PAYMENT = 9,
    QB_ITEM_SALES_TAX_GROUP = 10,
    QB_ITEM_GROUP = 11,
    QB_ITEM_FIXED_ASSET = 12,  // never routed by the response root
};

// The kind of an item element name ("ItemServiceRet": 5), any case;
// QB_ITEM_NONE for any other name.
int QBItemKindOf(const char* elementName);

struct QBSalesOrPurchaseFields {
    CQBHeapText m_desc;
    double m_price;
    double m_pricePercent;
    CQBChild<CQBRef> m_accountRef;
};

// The SalesOrPurchase block.
class CQBSalesOrPurchase : public CQBRecord, public QBSalesOrPurchaseFields {
public:
    typedef QBSalesOrPurchaseFields Fields;
    static const QBTable kTable;

    explicit CQBSalesOrPurchase(CXmlElementHandler* parent);

    const char* GetDesc() const { return m_desc.Get(); }
    void SetDesc(const char* desc) { m_desc.Set(desc); }

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};

struct QBSalesAndPurchaseFields {
    CQBHeapText m_salesDesc;
    double m_salesPrice;
    CQBChild<CQBRef> m_incomeAccountRef;
    CQBHeapText m_purchaseDesc;
    double m_purchaseCost;
    CQBChild<CQBRef> m_expenseAccountRef;
    CQBChild<CQBRef> m_prefVendorRef;
};

// The SalesAndPurchase block.
class CQBSalesAndPurchase : public CQBRecord, public QBSalesAndPurchaseFields {
public:
    typedef QBSalesAndPurchaseFields Fields;
    static const QBTable kTable;

    explicit CQBSalesAndPurchase(CXmlElementHandler* parent);

    const char* GetSalesDesc() const { return m_salesDesc.Get(); }
    void SetSalesDesc(const char* desc) { m_salesDesc.Set(desc); }
    const char* GetPurchaseDesc() const { return m_purchaseDesc.Get(); }
    void SetPurchaseDesc(const char* desc) { m_purchaseDesc.Set(desc); }

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};

// A line keeps the union of the two kinds' fields, as items do: a group
// line names its component in ItemRef, an assembly line in ItemInventoryRef.
struct QBItemLineFields {
    CQBChild<CQBRef> m_itemRef;
    CQBChild<CQBRef> m_itemInventoryRef;
    double m_quantity;  // decimal in QuickBooks (0.5 kg)
};

// One component of a group item (ItemGroupLine) or of an assembly item
// (ItemInventoryAssemblyLine).
class CQBItemLine : public CQBRecord, public QBItemLineFields {
public:
    typedef QBItemLineFields Fields;
    static const QBTable kTable;

    explicit CQBItemLine(CXmlElementHandler* parent);

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};

typedef CQBItemLine CQBItemGroupLine;
typedef CQBItemLine CQBAssemblyLine;
typedef CLinkedList<CQBItemLine> CQBItemGroupLineList;
typedef CLinkedList<CQBItemLine> CQBAssemblyLineList;

struct QBItemFields {
    QBListHeader m_header;
    char m_name[32];
    char m_fullName[160];
    int m_isActive;
    char m_manufacturerPartNumber[32];
    int m_subLevel;
    CQBChild<CQBRef> m_parentRef;
    CQBChild<CQBRef> m_unitOfMeasureSetRef;
    CQBChild<CQBRef> m_salesTaxCodeRef;
    CQBChild<CQBRef> m_salesTaxReturnLineRef;
    CQBChild<CQBRef> m_purchaseTaxCodeRef;
    CQBChild<CQBRef> m_itemSalesTaxRef;
    CQBHeapText m_salesDesc;
    double m_salesPrice;
    CQBChild<CQBRef> m_incomeAccountRef;
    CQBHeapText m_purchaseDesc;
    double m_purchaseCost;
    CQBChild<CQBRef> m_accountRef;
    CQBChild<CQBRef> m_cogsAccountRef;
    CQBChild<CQBRef> m_prefVendorRef;
    CQBChild<CQBRef> m_assetAccountRef;
    int m_reorderPoint;
    int m_buildPoint;
    // Whether the item carries a reorder point (build point): QuickBooks
    // leaves both out of an item that has none, and an item without one is
    // not one whose point is 0. Set when a response carries the element or a
    // mapping sets the value; the requests write the element only then.
    int m_reorderPointSet;
    int m_buildPointSet;
    int m_quantityOnHand;  // a fractional quantity is truncated
    int m_quantityOnOrder;
    double m_averageCost;
    CQBChild<CQBSalesOrPurchase> m_salesOrPurchase;
    CQBChild<CQBSalesAndPurchase> m_salesAndPurchase;
    CQBChild<CQBRef> m_taxVendorRef;
    double m_taxRate;
    CQBHeapText m_itemDesc;
    CQBChild<CQBDataExtList> m_dataExts;
    CQBChild<CQBItemGroupLineList> m_groupLines;
    CQBChild<CQBAssemblyLineList> m_assemblyLines;
    // From the element name at construction; callers may set it later.
    int m_kind;
};

class CQBItem : public CQBRecord, public QBItemFields {
public:
    typedef QBItemFields Fields;
    static const QBTable kTable;

    // elementName and closingTag ("ItemServiceRet", "/ItemServiceRet") are
    // kept alive by the creator. An item built for a new store product has
    // empty texts: kind QB_ITEM_NONE until the caller sets it, and no end.
    CQBItem(CXmlElementHandler* parent, const char* elementName = "", const char* closingTag = "");

    const char* GetElementName() const { return m_elementName; }

    // Field access by lower-case mapping name; which names work depends on
    // the kind (and for non-inventory items on which price block is used).
    // A reorder or build point the item does not carry reads as no value.
    virtual const void* GetField(const char* name, int* type);
    virtual void SetField(const char* name, const void* value, int type);

    // A non-inventory item uses its SalesAndPurchase block when that block
    // names an expense account, its SalesOrPurchase block otherwise.
    bool UsesSalesAndPurchase() const;

    CQBDataExt* FindDataExt(const char* name);

    const char* GetItemDesc() const { return m_itemDesc.Get(); }
    void SetItemDesc(const char* desc) { m_itemDesc.Set(desc); }
    const char* GetSalesDesc() const { return m_salesDesc.Get(); }
    void SetSalesDesc(const char* desc) { m_salesDesc.Set(desc); }
    const char* GetPurchaseDesc() const { return m_purchaseDesc.Get(); }
    void SetPurchaseDesc(const char* desc) { m_purchaseDesc.Set(desc); }

protected:
    CXmlElementHandler* RouteElement(const char* name) override;

private:
    // The mapping column of this item's kind (QBItem.cpp).
    unsigned char ColumnOfKind() const;

    const char* m_elementName;
};

typedef CLinkedList<CQBItem> CQBItemList;

struct QBItemTablePolicy {
    static const char* Key(const CQBItem* item, int* length);
    static void Delete(CQBItem* item) { delete item; }
};

// Items by ListID, case-insensitively; refers to items that a list owns.
class CQBItemTable : public CHashTable<CQBItem, QBItemTablePolicy> {
public:
    CQBItemTable() : CHashTable(0, 1, 12, 512) {}
};
