/*
 * Reads a store order and its children. OnTag hands each charge, line and payment field to a new
 * owned list element, keeps a single customer, and returns to the parent at "/Order". GetField
 * serves the table names and the derived names, but no custom fields.
 */
#include "store/StoreOrder.h"

#include <cstddef>
#include <memory>

#include "common/TextCompare.h"
#include "common/Value.h"

namespace {

#define FIELD(member) offsetof(StoreOrderData, member), sizeof(StoreOrderData::member)
// prefixed_id has no first name, so reply parsing leaves it to the order synchronization. Only id
// and prefixed_id carry a second name.
const StoreField kOrderFields[] = {
    {"id",         "id",          FIELD_INT,    FIELD(m_id),         0, 0},
    {nullptr,      "prefixed_id", FIELD_TEXT,   FIELD(m_prefixedId), 0, 0},
    {"batch_id",   nullptr,       FIELD_INT,    FIELD(m_batchId),    0, 0},
    {"processed",  nullptr,       FIELD_INT,    FIELD(m_processed),  0, 0},
    {"date",       nullptr,       FIELD_TEXT,   FIELD(m_date),       0, 0},
    {"cust_id",    nullptr,       FIELD_INT,    FIELD(m_custId),     0, 0},
    // The address fields are the shared address table.
    {"affil_code", nullptr,       FIELD_TEXT,   FIELD(m_affilCode),  0, 0},
    {"total",      nullptr,       FIELD_DOUBLE, FIELD(m_total),      0, 0},
    {"pay_method", nullptr,       FIELD_TEXT,   FIELD(m_payMethod),  0, 0},
};
#undef FIELD

}  // namespace

CStoreOrder::CStoreOrder(CXmlElementHandler* parent)
    : StoreOrderData(), StoreAddressData(), CStoreRecord(parent),
      m_charges(1), m_items(1), m_paymentFields(1), m_customer(nullptr)
{
    AddFields(MakeStoreFieldTable(kOrderFields), static_cast<StoreOrderData*>(this), sizeof(StoreOrderData));
    AddFields(StoreAddressTable(), static_cast<StoreAddressData*>(this), sizeof(StoreAddressData));
}

CStoreOrder::~CStoreOrder()
{
    // Frees the customer that OnTag created last.
    delete m_customer;
}

CXmlElementHandler* CStoreOrder::OnTag(const char* name)
{
    if (TextEqualsNoCase(name, "OrderCharge")) {
        return m_charges.AddOwned(std::unique_ptr<CStoreOrderCharge>(new CStoreOrderCharge(this)));
    }
    if (TextEqualsNoCase(name, "OrderItem")) {
        return m_items.AddOwned(std::unique_ptr<CStoreOrderItem>(new CStoreOrderItem(this)));
    }
    if (TextEqualsNoCase(name, "PaymentField")) {
        return m_paymentFields.AddOwned(std::unique_ptr<CStorePaymentField>(new CStorePaymentField(this)));
    }
    if (TextEqualsNoCase(name, "Customer")) {
        // A later "Customer" replaces the earlier one. Clearing the pointer before new means a
        // throwing allocation leaves null for the destructor rather than a freed pointer.
        delete m_customer;
        m_customer = nullptr;
        m_customer = new CStoreCustomer(this);
        return m_customer;
    }
    if (TextEqualsNoCase(name, "/Order"))
        return Parent();
    return CStoreRecord::OnTag(name);
}

CXmlElementHandler* CStoreOrder::OnStartTagEnd(int selfClosing)
{
    // A self-closing order has no children; staying current would let the
    // next order's attributes overwrite this one.
    return EndOwnStartTag(selfClosing);
}

const void* CStoreOrder::GetField(const char* name, int* type)
{
    if (const void* value = GetNamedField(name, type))
        return value;
    // m_names builds the derived names from this order. Orders have no custom fields, so an
    // unknown name ends in null.
    if (const char* derived = m_names.Get(*this, name)) {
        *type = VALUE_TEXT;
        return derived;
    }
    return nullptr;
}
