/*
 * Sets up a product's fields, the rows that a product send writes, and the ways code fills a
 * product besides parsing. A field set through SetField ORs its change bit into m_changeBits, then
 * OnFieldSet runs. WriteChanges writes the send rows those bits select, WriteAllFields writes
 * every row, and SentField maps a form name back to its field. CopyFromOrderItem and
 * SetDescription write members directly, so they record no change bits.
 */
#include "store/StoreProduct.h"

#include <cstddef>
#include <iterator>

#include "common/Value.h"
#include "store/StoreOrderItem.h"

namespace {

#define FIELD(member) offsetof(StoreProductData, member), sizeof(StoreProductData::member)
// Inventory rows carry two bits. inventory_stock's 0x30000 is the inventory_active row's 0x10000
// plus its own 0x20000, so setting the stock also sends the active flag. The same holds for
// 0x50000 (low) and 0x90000 (out).
const StoreField kProductFields[] = {
    {"id",                 "id",                 FIELD_INT,       FIELD(m_id),                0,       0},
    {"catcount",           nullptr,              FIELD_INT,       FIELD(m_catCount),          0,       0},
    {"agrpcount",          nullptr,              FIELD_INT,       FIELD(m_agrpCount),         0,       0},
    {"pgrpcount",          nullptr,              FIELD_INT,       FIELD(m_pgrpCount),         0,       0},
    {"order",              nullptr,              FIELD_INT,       FIELD(m_order),             0,       0},
    {"code",               "code",               FIELD_TEXT,      FIELD(m_code),              0x1,     0},
    {"name",               "name",               FIELD_TEXT,      FIELD(m_name),              0x2,     0},
    {"sku",                "sku",                FIELD_TEXT,      FIELD(m_sku),               0x4,     0},
    {"canonical_category", "canonical_category", FIELD_TEXT,      FIELD(m_canonicalCategory), 0x800,   0},
    {"alternate_display",  "alternate_display",  FIELD_TEXT,      FIELD(m_alternateDisplay),  0x1000,  0},
    {"thumbnail",          "thumbnail",          FIELD_TEXT,      FIELD(m_thumbnail),         0x80,    0},
    {"image",              "image",              FIELD_TEXT,      FIELD(m_image),             0x40,    0},
    {"price",              "price",              FIELD_DOUBLE,    FIELD(m_price),             0x10,    0},
    {"cost",               "cost",               FIELD_DOUBLE,    FIELD(m_cost),              0x8,     0},
    {"desc",               "desc",               FIELD_HEAP_TEXT, FIELD(m_desc),              0x100,   0},
    {"weight",             "weight",             FIELD_DOUBLE,    FIELD(m_weight),            0x20,    0},
    {"taxable",            "taxable",            FIELD_INT,       FIELD(m_taxable),           0x200,   0},
    {"active",             "active",             FIELD_INT,       FIELD(m_active),            0x400,   0},
    {"qb_listid",          nullptr,              FIELD_TEXT,      FIELD(m_qbListId),          0,       0},
    {"width",              "width",              FIELD_DOUBLE,    FIELD(m_width),             0x2000,  0},
    {"length",             "length",             FIELD_DOUBLE,    FIELD(m_length),            0x4000,  0},
    {"height",             "height",             FIELD_DOUBLE,    FIELD(m_height),            0x8000,  0},
    {"inventory_active",   nullptr,              FIELD_INT,       FIELD(m_inventoryActive),   0,       0},
    {"inventory_stock",    "inventory_stock",    FIELD_INT,       FIELD(m_inventoryStock),    0x30000, 0},
    {"inventory_low",      "inventory_low",      FIELD_INT,       FIELD(m_inventoryLow),      0x50000, 0},
    {"inventory_out",      "inventory_out",      FIELD_INT,       FIELD(m_inventoryOut),      0x90000, 0},
    {"deleted",            nullptr,              FIELD_INT,       FIELD(m_deleted),           0,       0},
};
#undef FIELD

// Rows are written in this order, not bit order, so canonical_category and alternate_display
// follow sku. inventory_active has a row here but no change bit of its own in the field table.
const StoreSendField kProductSendFields[] = {
    {0x1,     "Tandrel_Product_Code",              "code"},
    {0x2,     "Tandrel_Product_Name",              "name"},
    {0x4,     "Tandrel_Product_SKU",               "sku"},
    {0x800,   "Tandrel_Product_CanonicalCategory", "canonical_category"},
    {0x1000,  "Tandrel_Product_AlternateDisplay",  "alternate_display"},
    {0x8,     "Tandrel_Product_Cost",              "cost"},
    {0x10,    "Tandrel_Product_Price",             "price"},
    {0x20,    "Tandrel_Product_Weight",            "weight"},
    {0x40,    "Tandrel_Product_Image",             "image"},
    {0x80,    "Tandrel_Product_Thumbnail",         "thumbnail"},
    {0x100,   "Tandrel_Product_Descrip",           "desc"},
    {0x200,   "Tandrel_Product_Taxable",           "taxable"},
    {0x400,   "Tandrel_Product_Active",            "active"},
    {0x2000,  "Tandrel_Product_Width",             "width"},
    {0x4000,  "Tandrel_Product_Length",            "length"},
    {0x8000,  "Tandrel_Product_Height",            "height"},
    {0x10000, "Tandrel_Product_Inventory_Active",  "inventory_active"},
    {0x20000, "Tandrel_Product_Inventory_Stock",   "inventory_stock"},
    {0x40000, "Tandrel_Product_Inventory_Low",     "inventory_low"},
    {0x80000, "Tandrel_Product_Inventory_Out",     "inventory_out"},
};

}  // namespace

CStoreProduct::CStoreProduct(CXmlElementHandler* parent)
    : StoreProductData(), CStoreCustomFieldOwner(parent, "/Product")
{
    // Unlike the customer, a product has no address table. The offsets are relative to
    // StoreProductData, hence the cast.
    AddFields(MakeStoreFieldTable(kProductFields), static_cast<StoreProductData*>(this), sizeof(StoreProductData));
}

void CStoreProduct::OnFieldSet(int changeBit)
{
    // When the set field's bit shares a bit with PRODUCT_CHANGED_INVENTORY, the product is marked
    // inventory-active, so the inventory_active value sent with it is 1.
    if (changeBit & PRODUCT_CHANGED_INVENTORY)
        m_inventoryActive = 1;
}

void CStoreProduct::CopyFromOrderItem(const CStoreOrderItem& item)
{
    // Only code, name, sku, price, weight and taxable come from the line. Each text is cut to this
    // product's buffer, and every other field keeps its value.
    CopyTextBounded(m_code, sizeof(m_code), item.m_code);
    CopyTextBounded(m_name, sizeof(m_name), item.m_name);
    CopyTextBounded(m_sku, sizeof(m_sku), item.m_sku);
    m_price = item.m_price;
    m_weight = item.m_weight;
    m_taxable = item.m_taxable;
}

void CStoreProduct::SetDescription(const char* text)
{
    // Writes the heap description directly without setting the 0x100 change bit, so WriteChanges
    // doesn't send it unless desc is also set through SetField.
    ValueToString(text, VALUE_TEXT, &m_desc);
}

void CStoreProduct::WriteChanges(const StoreFormWriter& write) const
{
    WriteChangedFields(kProductSendFields, static_cast<int>(std::size(kProductSendFields)), m_changeBits, write);
}

void CStoreProduct::WriteAllFields(const StoreFormWriter& write) const
{
    // ~0 selects all 20 rows.
    WriteChangedFields(kProductSendFields, static_cast<int>(std::size(kProductSendFields)), ~0, write);
}

const StoreField* CStoreProduct::SentField(const char* formName) const
{
    // Searches the send rows by form name; the result is null for a name none of them carries.
    return FieldOfForm(kProductSendFields, static_cast<int>(std::size(kProductSendFields)), formName);
}
