#include "quickbooks/QBItem.h"

#include <cstddef>
#include <cstring>

#include "common/TextCompare.h"

namespace {

using SOP = QBSalesOrPurchaseFields;
const QBElementField kSalesOrPurchaseElements[] = {
    QBString("/Desc",                   offsetof(SOP, m_desc)),
    QBDouble("/Price",                  offsetof(SOP, m_price)),
    QBDouble("/PricePercent",           offsetof(SOP, m_pricePercent)),
    QBChildField<CQBRef>("/AccountRef", offsetof(SOP, m_accountRef)),
};

using SAP = QBSalesAndPurchaseFields;
const QBElementField kSalesAndPurchaseElements[] = {
    QBString("/SalesDesc",                     offsetof(SAP, m_salesDesc)),
    QBDouble("/SalesPrice",                    offsetof(SAP, m_salesPrice)),
    QBChildField<CQBRef>("/IncomeAccountRef",  offsetof(SAP, m_incomeAccountRef)),
    QBString("/PurchaseDesc",                  offsetof(SAP, m_purchaseDesc)),
    QBDouble("/PurchaseCost",                  offsetof(SAP, m_purchaseCost)),
    QBChildField<CQBRef>("/ExpenseAccountRef", offsetof(SAP, m_expenseAccountRef)),
    QBChildField<CQBRef>("/PrefVendorRef",     offsetof(SAP, m_prefVendorRef)),
};

const QBElementField kGroupLineElements[] = {
    QBChildField<CQBRef>("/ItemRef", offsetof(QBItemGroupLineFields, m_itemRef)),
    QBDouble("/Quantity",            offsetof(QBItemGroupLineFields, m_quantity)),
};

const QBElementField kAssemblyLineElements[] = {
    QBChildField<CQBRef>("/ItemInventoryRef", offsetof(QBAssemblyLineFields, m_itemInventoryRef)),
    QBDouble("/Quantity",                     offsetof(QBAssemblyLineFields, m_quantity)),
};

using F = QBItemFields;
const QBElementField kItemElements[] = {
    QBText("/Name",                                offsetof(F, m_name),     sizeof(F::m_name)),
    QBText("/FullName",                            offsetof(F, m_fullName), sizeof(F::m_fullName)),
    QBFlag("/IsActive",                            offsetof(F, m_isActive)),
    QBText("/ManufacturerPartNumber",              offsetof(F, m_manufacturerPartNumber), sizeof(F::m_manufacturerPartNumber)),
    QBChildField<CQBRef>("/ParentRef",             offsetof(F, m_parentRef)),
    QBChildField<CQBRef>("/UnitOfMeasureSetRef",   offsetof(F, m_unitOfMeasureSetRef)),
    QBInt("/SubLevel",                             offsetof(F, m_subLevel)),
    QBChildField<CQBRef>("/SalesTaxCodeRef",       offsetof(F, m_salesTaxCodeRef)),
    QBChildField<CQBRef>("/SalesTaxReturnLineRef", offsetof(F, m_salesTaxReturnLineRef)),
    QBChildField<CQBRef>("/PurchaseTaxCodeRef",    offsetof(F, m_purchaseTaxCodeRef)),
    QBChildField<CQBRef>("/ItemSalesTaxRef",       offsetof(F, m_itemSalesTaxRef)),
    QBString("/SalesDesc",                         offsetof(F, m_salesDesc)),
    QBDouble("/SalesPrice",                        offsetof(F, m_salesPrice)),
    QBChildField<CQBRef>("/IncomeAccountRef",      offsetof(F, m_incomeAccountRef)),
    QBString("/PurchaseDesc",                      offsetof(F, m_purchaseDesc)),
    QBDouble("/PurchaseCost",                      offsetof(F, m_purchaseCost)),
    QBChildField<CQBRef>("/AccountRef",            offsetof(F, m_accountRef)),
    QBChildField<CQBRef>("/COGSAccountRef",        offsetof(F, m_cogsAccountRef)),
    QBChildField<CQBRef>("/PrefVendorRef",         offsetof(F, m_prefVendorRef)),
    QBChildField<CQBRef>("/AssetAccountRef",       offsetof(F, m_assetAccountRef)),
    QBInt("/ReorderPoint",                         offsetof(F, m_reorderPoint)),
    QBInt("/BuildPoint",                           offsetof(F, m_buildPoint)),
    QBInt("/QuantityOnHand",                       offsetof(F, m_quantityOnHand)),
    QBDouble("/AverageCost",                       offsetof(F, m_averageCost)),
    QBInt("/QuantityOnOrder",                      offsetof(F, m_quantityOnOrder)),
    QBChildField<CQBSalesOrPurchase>("/SalesOrPurchase",   offsetof(F, m_salesOrPurchase)),
    QBChildField<CQBSalesAndPurchase>("/SalesAndPurchase", offsetof(F, m_salesAndPurchase)),
    QBChildField<CQBRef>("/TaxVendorRef",          offsetof(F, m_taxVendorRef)),
    QBDouble("/TaxRate",                           offsetof(F, m_taxRate)),
    QBString("/ItemDesc",                          offsetof(F, m_itemDesc)),
    QBListField<CQBDataExt, CQBDataExtList>("/DataExtRet",                            offsetof(F, m_dataExts)),
    QBListField<CQBItemGroupLine, CQBItemGroupLineList>("/ItemGroupLine",             offsetof(F, m_groupLines)),
    QBListField<CQBAssemblyLine, CQBAssemblyLineList>("/ItemInventoryAssemblyLine",   offsetof(F, m_assemblyLines)),
};

const char* const kItemElementNames[] = {
    "",
    "ItemInventoryRet",
    "ItemNonInventoryRet",
    "ItemOtherChargeRet",
    "ItemSalesTaxRet",
    "ItemServiceRet",
    "ItemInventoryAssemblyRet",
    "ItemSubtotalRet",
    "ItemDiscountRet",
    "ItemPaymentRet",
    "ItemSalesTaxGroupRet",
    "ItemGroupRet",
    "ItemFixedAssetRet",
};

// Mapping names by kind. Each row gives, per column, where the name's
// field lies and whether get and set take it; an empty cell reads null and
// writes nothing.
enum ItemColumn {
    COLUMN_INVENTORY,
    COLUMN_ASSEMBLY,
    COLUMN_NON_INVENTORY_SALES_AND_PURCHASE,
    COLUMN_NON_INVENTORY_SALES_OR_PURCHASE,
    COLUMN_GROUP,
    COLUMN_OTHER,
    COLUMN_COUNT,
};

enum ItemBlock { OWN, SALES_OR_PURCHASE, SALES_AND_PURCHASE };

struct ItemMapping {
    const char* name;
    QBMappedField cells[COLUMN_COUNT];
};

constexpr QBMappedField Own(unsigned char access, const QBElementField& field) { return QBMapped("", access, OWN, field); }
constexpr QBMappedField Sop(unsigned char access, const QBElementField& field) { return QBMapped("", access, SALES_OR_PURCHASE, field); }
constexpr QBMappedField Sap(unsigned char access, const QBElementField& field) { return QBMapped("", access, SALES_AND_PURCHASE, field); }
constexpr QBMappedField None() { return QBMapped("", 0, OWN, QBInt("", 0)); }

constexpr QBElementField kName = QBText("", offsetof(F, m_name), sizeof(F::m_name));
constexpr QBElementField kIsActive = QBFlag("", offsetof(F, m_isActive));
constexpr QBElementField kPartNumber = QBText("", offsetof(F, m_manufacturerPartNumber), sizeof(F::m_manufacturerPartNumber));
constexpr QBElementField kSalesDesc = QBString("", offsetof(F, m_salesDesc));
constexpr QBElementField kSalesPrice = QBDouble("", offsetof(F, m_salesPrice));
constexpr QBElementField kPurchaseDesc = QBString("", offsetof(F, m_purchaseDesc));
constexpr QBElementField kPurchaseCost = QBDouble("", offsetof(F, m_purchaseCost));
constexpr QBElementField kReorderPoint = QBInt("", offsetof(F, m_reorderPoint));
constexpr QBElementField kBuildPoint = QBInt("", offsetof(F, m_buildPoint));
constexpr QBElementField kQuantityOnHand = QBInt("", offsetof(F, m_quantityOnHand));
constexpr QBElementField kAverageCost = QBDouble("", offsetof(F, m_averageCost));
constexpr QBElementField kQuantityOnOrder = QBInt("", offsetof(F, m_quantityOnOrder));
constexpr QBElementField kItemDesc = QBString("", offsetof(F, m_itemDesc));
constexpr QBElementField kSopDesc = QBString("", offsetof(SOP, m_desc));
constexpr QBElementField kSopPrice = QBDouble("", offsetof(SOP, m_price));
constexpr QBElementField kSapSalesDesc = QBString("", offsetof(SAP, m_salesDesc));
constexpr QBElementField kSapSalesPrice = QBDouble("", offsetof(SAP, m_salesPrice));
constexpr QBElementField kSapPurchaseDesc = QBString("", offsetof(SAP, m_purchaseDesc));
constexpr QBElementField kSapPurchaseCost = QBDouble("", offsetof(SAP, m_purchaseCost));

constexpr unsigned char G = QB_GET;
constexpr unsigned char GS = QB_GET_SET;

// Columns: inventory, assembly, non-inventory with the sales-and-purchase
// block, non-inventory with the sales-or-purchase block, group, all others.
const ItemMapping kItemMappings[] = {
    {"name",                   {Own(GS, kName), Own(GS, kName), Own(GS, kName), Own(GS, kName), Own(GS, kName), Own(GS, kName)}},
    {"isactive",               {Own(GS, kIsActive), Own(GS, kIsActive), Own(GS, kIsActive), Own(GS, kIsActive), Own(GS, kIsActive), Own(GS, kIsActive)}},
    {"manufacturerpartnumber", {Own(GS, kPartNumber), Own(GS, kPartNumber), Own(GS, kPartNumber), Own(GS, kPartNumber), Own(GS, kPartNumber), Own(GS, kPartNumber)}},
    {"salesdesc",              {Own(GS, kSalesDesc), Own(GS, kSalesDesc), Sap(GS, kSapSalesDesc), Sop(GS, kSopDesc), None(), None()}},
    {"salesprice",             {Own(GS, kSalesPrice), Own(GS, kSalesPrice), Sap(GS, kSapSalesPrice), Sop(GS, kSopPrice), Own(G, kSalesPrice), None()}},
    {"purchasedesc",           {Own(GS, kPurchaseDesc), Own(G, kPurchaseDesc), Sap(GS, kSapPurchaseDesc), None(), None(), None()}},
    {"purchasecost",           {Own(GS, kPurchaseCost), Own(G, kPurchaseCost), Sap(GS, kSapPurchaseCost), None(), Own(G, kPurchaseCost), None()}},
    {"reorderpoint",           {Own(GS, kReorderPoint), Own(G, kReorderPoint), None(), None(), None(), None()}},
    {"buildpoint",             {Own(G, kBuildPoint), Own(GS, kBuildPoint), None(), None(), None(), None()}},
    {"quantityonhand",         {Own(GS, kQuantityOnHand), Own(G, kQuantityOnHand), None(), None(), None(), None()}},
    {"averagecost",            {Own(G, kAverageCost), Own(G, kAverageCost), None(), None(), None(), None()}},
    {"quantityonorder",        {Own(G, kQuantityOnOrder), Own(G, kQuantityOnOrder), None(), None(), None(), None()}},
    {"itemdesc",               {None(), None(), None(), None(), Own(GS, kItemDesc), None()}},
};

const ItemMapping* FindItemMapping(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const ItemMapping& m : kItemMappings) {
        if (TextEqualsNoCase(m.name, name))
            return &m;
    }
    return nullptr;
}

}  // namespace

int QBItemKindOf(const char* elementName)
{
    if (elementName == nullptr || elementName[0] == 0)
        return QB_ITEM_NONE;
    for (int kind = QB_ITEM_INVENTORY; kind <= QB_ITEM_FIXED_ASSET; ++kind) {
        if (TextEqualsNoCase(elementName, kItemElementNames[kind]))
            return kind;
    }
    return QB_ITEM_NONE;
}

CQBSalesOrPurchase::CQBSalesOrPurchase(CXmlElementHandler* parent)
    : CQBRecord(parent, "/SalesOrPurchase"), QBSalesOrPurchaseFields()
{
}

CXmlElementHandler* CQBSalesOrPurchase::RouteElement(const char* name)
{
    return Route(name, kSalesOrPurchaseElements, static_cast<QBSalesOrPurchaseFields*>(this));
}

CQBSalesAndPurchase::CQBSalesAndPurchase(CXmlElementHandler* parent)
    : CQBRecord(parent, "/SalesAndPurchase"), QBSalesAndPurchaseFields()
{
}

CXmlElementHandler* CQBSalesAndPurchase::RouteElement(const char* name)
{
    return Route(name, kSalesAndPurchaseElements, static_cast<QBSalesAndPurchaseFields*>(this));
}

CQBItemGroupLine::CQBItemGroupLine(CXmlElementHandler* parent)
    : CQBRecord(parent, "/ItemGroupLine"), QBItemGroupLineFields()
{
}

CXmlElementHandler* CQBItemGroupLine::RouteElement(const char* name)
{
    return Route(name, kGroupLineElements, static_cast<QBItemGroupLineFields*>(this));
}

CQBAssemblyLine::CQBAssemblyLine(CXmlElementHandler* parent)
    : CQBRecord(parent, "/ItemInventoryAssemblyLine"), QBAssemblyLineFields()
{
}

CXmlElementHandler* CQBAssemblyLine::RouteElement(const char* name)
{
    return Route(name, kAssemblyLineElements, static_cast<QBAssemblyLineFields*>(this));
}

CQBItem::CQBItem(CXmlElementHandler* parent, const char* elementName, const char* closingTag)
    : CQBRecord(parent, closingTag), QBItemFields(), m_elementName(elementName ? elementName : "")
{
    m_isActive = 1;
    m_kind = QBItemKindOf(m_elementName);
}

CXmlElementHandler* CQBItem::RouteElement(const char* name)
{
    QBItemFields* fields = this;
    if (CXmlElementHandler* next = RouteHeader(name, fields->m_header))
        return next;
    return Route(name, kItemElements, fields);
}

bool CQBItem::UsesSalesAndPurchase() const
{
    return m_salesAndPurchase.Get().m_expenseAccountRef.Get().m_listID[0] != 0;
}

const void* CQBItem::GetField(const char* name, int* type)
{
    const ItemMapping* m = FindItemMapping(name);
    if (m == nullptr)
        return nullptr;
    const QBMappedField& f = m->cells[ColumnOfKind()];
    if (!(f.access & QB_GET))
        return nullptr;
    const void* block = static_cast<const QBItemFields*>(this);
    if (f.block == SALES_OR_PURCHASE)
        block = static_cast<const QBSalesOrPurchaseFields*>(&m_salesOrPurchase.Get());
    else if (f.block == SALES_AND_PURCHASE)
        block = static_cast<const QBSalesAndPurchaseFields*>(&m_salesAndPurchase.Get());
    if (type != nullptr)
        *type = QBValueType(f.kind);
    return QBReadField(f.kind, static_cast<const char*>(block) + f.offset);
}

void CQBItem::SetField(const char* name, const void* value, int type)
{
    const ItemMapping* m = FindItemMapping(name);
    if (m == nullptr)
        return;
    const QBMappedField& f = m->cells[ColumnOfKind()];
    if (!(f.access & QB_SET))
        return;
    void* block = static_cast<QBItemFields*>(this);
    if (f.block == SALES_OR_PURCHASE)
        block = static_cast<QBSalesOrPurchaseFields*>(&m_salesOrPurchase.Edit());
    else if (f.block == SALES_AND_PURCHASE)
        block = static_cast<QBSalesAndPurchaseFields*>(&m_salesAndPurchase.Edit());
    QBWriteField(f.kind, f.width, static_cast<char*>(block) + f.offset, value, type);
}

int CQBItem::ColumnOfKind() const
{
    switch (m_kind) {
    case QB_ITEM_INVENTORY:
        return COLUMN_INVENTORY;
    case QB_ITEM_INVENTORY_ASSEMBLY:
        return COLUMN_ASSEMBLY;
    case QB_ITEM_NON_INVENTORY:
        return UsesSalesAndPurchase() ? COLUMN_NON_INVENTORY_SALES_AND_PURCHASE : COLUMN_NON_INVENTORY_SALES_OR_PURCHASE;
    case QB_ITEM_GROUP:
        return COLUMN_GROUP;
    default:
        return COLUMN_OTHER;
    }
}

CQBDataExt* CQBItem::FindDataExt(const char* name)
{
    return FindDataExtIn(m_dataExts.Peek(), name);
}

const char* QBItemTablePolicy::Key(const CQBItem* item, int* length)
{
    *length = static_cast<int>(std::strlen(item->m_header.m_listID));
    return item->m_header.m_listID;
}
