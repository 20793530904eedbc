/*
 * Maps QuickBooks item XML, and the mapping layer's field names, onto the item records. Four
 * constexpr field tables drive both directions: each RouteElement hands an element to Route with
 * its table and the fields base, and CQBItem's GetField and SetField go through GetMapped and
 * SetMapped with the column bit of the item's kind. That kind comes from the element name at
 * construction, through QBItemKindOf scanning kItemElementNames. A non-inventory item's column
 * instead depends on whether its SalesAndPurchase block names an expense account, so it can change
 * once a response fills that block. Flags for the reorder and build points are raised both while
 * parsing and on mapped writes, and GetField consults them.
 */
#include "quickbooks/QBItem.h"

#include <cstddef>
#include <cstring>

#include "common/TextCompare.h"

namespace {

// The mapping columns of items: which mapping names an item answers, and
// where their fields lie, depends on its kind (and for a non-inventory item
// on which price block it uses).
enum : unsigned char {
    INV = 0x01,   // inventory
    ASM = 0x02,   // inventory assembly
    NSAP = 0x04,  // non-inventory with the sales-and-purchase block
    NSOP = 0x08,  // non-inventory with the sales-or-purchase block
    GRP = 0x10,   // group
    OTHER = 0x20, // every other kind
    // As a Map column, NONE means no kind takes the name in that direction: averagecost and
    // quantityonorder are readable for inventory and assembly items but no kind can set them.
    NONE = 0,
};

using SOP = QBSalesOrPurchaseFields;
// These mapping names repeat the item-level ones, which is how salesdesc and salesprice reach an
// item in the NSOP column through the /SalesOrPurchase entry of kItemFields.
constexpr QBField kSalesOrPurchaseFields[] = {
    QBString("/Desc",                   QB_AT(SOP, m_desc)).Map("salesdesc"),
    QBDouble("/Price",                  QB_AT(SOP, m_price)).Map("salesprice"),
    QBDouble("/PricePercent",           QB_AT(SOP, m_pricePercent)),
    QBChildField<CQBRef>("/AccountRef", QB_AT(SOP, m_accountRef)),
};

using SAP = QBSalesAndPurchaseFields;
// PricePercent-style extras and all three account references stay unmapped; only the two
// descriptions and two amounts answer mapping names.
constexpr QBField kSalesAndPurchaseFields[] = {
    QBString("/SalesDesc",                     QB_AT(SAP, m_salesDesc)).Map("salesdesc"),
    QBDouble("/SalesPrice",                    QB_AT(SAP, m_salesPrice)).Map("salesprice"),
    QBChildField<CQBRef>("/IncomeAccountRef",  QB_AT(SAP, m_incomeAccountRef)),
    QBString("/PurchaseDesc",                  QB_AT(SAP, m_purchaseDesc)).Map("purchasedesc"),
    QBDouble("/PurchaseCost",                  QB_AT(SAP, m_purchaseCost)).Map("purchasecost"),
    QBChildField<CQBRef>("/ExpenseAccountRef", QB_AT(SAP, m_expenseAccountRef)),
    QBChildField<CQBRef>("/PrefVendorRef",     QB_AT(SAP, m_prefVendorRef)),
};

// No entry is mapped, so a line's fields are reached only by parsing, never by GetField or
// SetField.
constexpr QBField kItemLineFields[] = {
    QBChildField<CQBRef>("/ItemRef",          QB_AT(QBItemLineFields, m_itemRef)),
    QBChildField<CQBRef>("/ItemInventoryRef", QB_AT(QBItemLineFields, m_itemInventoryRef)),
    QBDouble("/Quantity",                     QB_AT(QBItemLineFields, m_quantity)),
};

// Every element is read whatever the kind; Map(name, get in, set in) gives
// the columns in which GetField and SetField take the mapping name.
using F = QBItemFields;
constexpr unsigned char ALL = QB_ALL_COLUMNS;
// Reads and writes differ per column: salesprice reads for INV, ASM and GRP but is set only for
// INV and ASM; purchasedesc, purchasecost, reorderpoint and quantityonhand are set only for INV,
// buildpoint only for ASM, and itemdesc is read and set only for GRP.
constexpr QBField kItemFields[] = {
    QBHeader(QB_AT(F, m_header)),
    QBText("/Name",                                QB_AT(F, m_name)).Map("name"),
    QBText("/FullName",                            QB_AT(F, m_fullName)),
    QBFlag("/IsActive",                            QB_AT(F, m_isActive)).Map("isactive"),
    QBText("/ManufacturerPartNumber",              QB_AT(F, m_manufacturerPartNumber)).Map("manufacturerpartnumber"),
    QBChildField<CQBRef>("/ParentRef",             QB_AT(F, m_parentRef)),
    QBChildField<CQBRef>("/UnitOfMeasureSetRef",   QB_AT(F, m_unitOfMeasureSetRef)),
    QBInt("/SubLevel",                             QB_AT(F, m_subLevel)),
    QBChildField<CQBRef>("/SalesTaxCodeRef",       QB_AT(F, m_salesTaxCodeRef)),
    QBChildField<CQBRef>("/SalesTaxReturnLineRef", QB_AT(F, m_salesTaxReturnLineRef)),
    QBChildField<CQBRef>("/PurchaseTaxCodeRef",    QB_AT(F, m_purchaseTaxCodeRef)),
    QBChildField<CQBRef>("/ItemSalesTaxRef",       QB_AT(F, m_itemSalesTaxRef)),
    QBString("/SalesDesc",                         QB_AT(F, m_salesDesc)).Map("salesdesc", INV | ASM, INV | ASM),
    QBDouble("/SalesPrice",                        QB_AT(F, m_salesPrice)).Map("salesprice", INV | ASM | GRP, INV | ASM),
    QBChildField<CQBRef>("/IncomeAccountRef",      QB_AT(F, m_incomeAccountRef)),
    QBString("/PurchaseDesc",                      QB_AT(F, m_purchaseDesc)).Map("purchasedesc", INV | ASM, INV),
    QBDouble("/PurchaseCost",                      QB_AT(F, m_purchaseCost)).Map("purchasecost", INV | ASM | GRP, INV),
    QBChildField<CQBRef>("/AccountRef",            QB_AT(F, m_accountRef)),
    QBChildField<CQBRef>("/COGSAccountRef",        QB_AT(F, m_cogsAccountRef)),
    QBChildField<CQBRef>("/PrefVendorRef",         QB_AT(F, m_prefVendorRef)),
    QBChildField<CQBRef>("/AssetAccountRef",       QB_AT(F, m_assetAccountRef)),
    QBInt("/ReorderPoint",                         QB_AT(F, m_reorderPoint)).Map("reorderpoint", INV | ASM, INV),
    QBInt("/BuildPoint",                           QB_AT(F, m_buildPoint)).Map("buildpoint", INV | ASM, ASM),
    QBInt("/QuantityOnHand",                       QB_AT(F, m_quantityOnHand)).Map("quantityonhand", INV | ASM, INV),
    QBDouble("/AverageCost",                       QB_AT(F, m_averageCost)).Map("averagecost", INV | ASM, NONE),
    QBInt("/QuantityOnOrder",                      QB_AT(F, m_quantityOnOrder)).Map("quantityonorder", INV | ASM, NONE),
    // Their mapping names (salesdesc, salesprice, purchasedesc,
    // purchasecost) answer for the non-inventory items that use the block.
    QBChildField<CQBSalesOrPurchase>("/SalesOrPurchase",   QB_AT(F, m_salesOrPurchase)).Map("", NSOP, NSOP),
    QBChildField<CQBSalesAndPurchase>("/SalesAndPurchase", QB_AT(F, m_salesAndPurchase)).Map("", NSAP, NSAP),
    QBChildField<CQBRef>("/TaxVendorRef",          QB_AT(F, m_taxVendorRef)),
    QBDouble("/TaxRate",                           QB_AT(F, m_taxRate)),
    QBString("/ItemDesc",                          QB_AT(F, m_itemDesc)).Map("itemdesc", GRP, GRP),
    QBListField<CQBDataExt, CQBDataExtList>("/DataExtRet",            QB_AT(F, m_dataExts)),
    QBListField<CQBItemLine, CQBItemGroupLineList>("/ItemGroupLine",  QB_AT(F, m_groupLines)),
    QBListField<CQBItemLine, CQBAssemblyLineList>("/ItemInventoryAssemblyLine", QB_AT(F, m_assemblyLines)),
};

// Indexed by QBItemKind value, so the order must match that enum exactly; entry 0 stands for
// QB_ITEM_NONE and is never compared, as the scan starts at 1.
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

}  // namespace

// Each class's kTable, built once at static initialization, is what its Route and mapped-access
// calls take.
const QBTable CQBSalesOrPurchase::kTable = QBMakeTable(kSalesOrPurchaseFields);
const QBTable CQBSalesAndPurchase::kTable = QBMakeTable(kSalesAndPurchaseFields);
const QBTable CQBItemLine::kTable = QBMakeTable(kItemLineFields);
const QBTable CQBItem::kTable = QBMakeTable(kItemFields);

int QBItemKindOf(const char* elementName)
{
    // Items built for new store products pass empty text and land here without a scan.
    if (elementName == nullptr || elementName[0] == 0)
        return QB_ITEM_NONE;
    // Runs over kinds 1 to 12, the last index of the 13-entry name array; for example
    // "itemgroupret" matches at 11 and yields QB_ITEM_GROUP.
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
    // The cast moves the pointer to the Fields subobject, which under multiple inheritance does
    // not share the record's address; the table's QB_AT offsets are relative to that subobject.
    return Route(name, kTable, static_cast<Fields*>(this));
}

CQBSalesAndPurchase::CQBSalesAndPurchase(CXmlElementHandler* parent)
    : CQBRecord(parent, "/SalesAndPurchase"), QBSalesAndPurchaseFields()
{
}

CXmlElementHandler* CQBSalesAndPurchase::RouteElement(const char* name)
{
    return Route(name, kTable, static_cast<Fields*>(this));
}

// The list that receives the line gives it its end tag.
CQBItemLine::CQBItemLine(CXmlElementHandler* parent) : CQBRecord(parent, nullptr), QBItemLineFields()
{
}

CXmlElementHandler* CQBItemLine::RouteElement(const char* name)
{
    return Route(name, kTable, static_cast<Fields*>(this));
}

CQBItem::CQBItem(CXmlElementHandler* parent, const char* elementName, const char* closingTag)
    : CQBRecord(parent, closingTag), QBItemFields(), m_elementName(elementName ? elementName : "")
{
    // Active by default, so a new store product item is written with IsActive 1 unless a response
    // or mapping says otherwise.
    m_isActive = 1;
    // The kind is fixed here from the name; m_kind stays a public field that callers may change
    // afterwards.
    m_kind = QBItemKindOf(m_elementName);
}

CXmlElementHandler* CQBItem::RouteElement(const char* name)
{
    // The flags are raised when the element arrives, before its value is parsed, so an element
    // carrying 0 still counts as a point the item has.
    if (TextEqualsNoCase(name, "ReorderPoint"))
        m_reorderPointSet = 1;
    else if (TextEqualsNoCase(name, "BuildPoint"))
        m_buildPointSet = 1;
    return Route(name, kTable, static_cast<Fields*>(this));
}

bool CQBItem::UsesSalesAndPurchase() const
{
    // Only the first character of the expense account's ListID is tested: an empty ListID means
    // the SalesOrPurchase block.
    return m_salesAndPurchase.Get().m_expenseAccountRef.Get().m_listID[0] != 0;
}

const void* CQBItem::GetField(const char* name, int* type)
{
    // An unset point answers null rather than 0, so a mapping does not copy a zero the item never
    // had; all other names go to GetMapped.
    if ((!m_reorderPointSet && TextEqualsNoCase(name, "reorderpoint")) ||
        (!m_buildPointSet && TextEqualsNoCase(name, "buildpoint")))
        return nullptr;
    return GetMapped(kTable, static_cast<Fields*>(this), ColumnOfKind(), name, type);
}

void CQBItem::SetField(const char* name, const void* value, int type)
{
    const QBField* field = SetMapped(kTable, static_cast<Fields*>(this), ColumnOfKind(), name, value, type);
    // A name the item's column does not take leaves both flags as they were.
    if (field == nullptr)
        return;
    // field->name is checked for null before the comparison; a mapped write of a point raises its
    // flag, so the add and modify requests then write that element.
    if (field->name != nullptr && TextEqualsNoCase(field->name, "reorderpoint"))
        m_reorderPointSet = 1;
    else if (field->name != nullptr && TextEqualsNoCase(field->name, "buildpoint"))
        m_buildPointSet = 1;
}

unsigned char CQBItem::ColumnOfKind() const
{
    // Only four kinds have their own columns; every other kind, QB_ITEM_NONE included, gets OTHER.
    switch (m_kind) {
    case QB_ITEM_INVENTORY:
        return INV;
    case QB_ITEM_INVENTORY_ASSEMBLY:
        return ASM;
    case QB_ITEM_NON_INVENTORY:
        // Decided on every call from the block's current content rather than stored.
        return UsesSalesAndPurchase() ? NSAP : NSOP;
    case QB_ITEM_GROUP:
        return GRP;
    default:
        return OTHER;
    }
}

CQBDataExt* CQBItem::FindDataExt(const char* name)
{
    return FindDataExtIn(m_dataExts.Peek(), name);
}

// The key is the ListID and its strlen; an item whose ListID is empty gets a key of length 0.
const char* QBItemTablePolicy::Key(const CQBItem* item, int* length)
{
    *length = static_cast<int>(std::strlen(item->m_header.m_listID));
    return item->m_header.m_listID;
}
