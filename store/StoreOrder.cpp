#include "store/StoreOrder.h"

#include <cstddef>

#include "common/TextCompare.h"
#include "common/Value.h"

namespace {

#define FIELD(member) offsetof(StoreOrderData, member), sizeof(StoreOrderData::member)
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
    delete m_customer;
}

CXmlElementHandler* CStoreOrder::OnTag(const char* name)
{
    if (TextEqualsNoCase(name, "OrderCharge")) {
        CStoreOrderCharge* charge = new CStoreOrderCharge(this);
        m_charges.Add(charge, LIST_TAIL);
        return charge;
    }
    if (TextEqualsNoCase(name, "OrderItem")) {
        CStoreOrderItem* item = new CStoreOrderItem(this);
        m_items.Add(item, LIST_TAIL);
        return item;
    }
    if (TextEqualsNoCase(name, "PaymentField")) {
        CStorePaymentField* field = new CStorePaymentField(this);
        m_paymentFields.Add(field, LIST_TAIL);
        return field;
    }
    if (TextEqualsNoCase(name, "Customer")) {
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
    if (const char* derived = m_names.Get(*this, name)) {
        *type = VALUE_TEXT;
        return derived;
    }
    return nullptr;
}
