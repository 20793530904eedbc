/*
 * Reads one order line. The field table takes the line's attributes, and OnTag adds each
 * "OrderOption" as a new owned list element. It sends "Product" into the embedded m_product and
 * returns to the parent at "/OrderItem".
 */
#include "store/StoreOrderItem.h"

#include <cstddef>
#include <memory>

#include "common/TextCompare.h"

namespace {

#define FIELD(member) offsetof(StoreOrderItemData, member), sizeof(StoreOrderItemData::member)
// Every row has change bit 0: lines are read, never sent.
const StoreField kOrderItemFields[] = {
    {"order_id",   nullptr, FIELD_INT,    FIELD(m_orderId),   0, 0},
    {"line_id",    nullptr, FIELD_INT,    FIELD(m_lineId),    0, 0},
    {"product_id", nullptr, FIELD_INT,    FIELD(m_productId), 0, 0},
    {"code",       nullptr, FIELD_TEXT,   FIELD(m_code),      0, 0},
    {"name",       nullptr, FIELD_TEXT,   FIELD(m_name),      0, 0},
    {"sku",        nullptr, FIELD_TEXT,   FIELD(m_sku),       0, 0},
    {"price",      nullptr, FIELD_DOUBLE, FIELD(m_price),     0, 0},
    {"weight",     nullptr, FIELD_DOUBLE, FIELD(m_weight),    0, 0},
    {"taxable",    nullptr, FIELD_INT,    FIELD(m_taxable),   0, 0},
    {"upsold",     nullptr, FIELD_INT,    FIELD(m_upsold),    0, 0},
    {"quantity",   nullptr, FIELD_INT,    FIELD(m_quantity),  0, 0},
};
#undef FIELD

}  // namespace

// m_product gets this line as its parent, so its "/Product" end tag hands control back to the
// line.
CStoreOrderItem::CStoreOrderItem(CXmlElementHandler* parent)
    : StoreOrderItemData(), CStoreRecord(parent), m_product(this), m_options(1)
{
    AddFields(MakeStoreFieldTable(kOrderItemFields), static_cast<StoreOrderItemData*>(this), sizeof(StoreOrderItemData));
}

CXmlElementHandler* CStoreOrderItem::OnTag(const char* name)
{
    if (TextEqualsNoCase(name, "OrderOption")) {
        return m_options.AddOwned(std::unique_ptr<CStoreOrderOption>(new CStoreOrderOption(this)));
    }
    if (TextEqualsNoCase(name, "Product"))
        return m_product.Enter();
    if (TextEqualsNoCase(name, "/OrderItem"))
        return Parent();
    return CStoreRecord::OnTag(name);
}

CXmlElementHandler* CStoreOrderItem::OnStartTagEnd(int selfClosing)
{
    // A self-closing line has neither options nor product; staying current
    // would let the next line's attributes overwrite this one.
    return EndOwnStartTag(selfClosing);
}
