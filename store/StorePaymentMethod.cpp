/*
 * Registers a payment method's module, code and name against its StorePaymentMethodData base. The
 * cast gives that base's address, which the table's offsetof values are relative to.
 */
#include "store/StorePaymentMethod.h"

#include <cstddef>

namespace {

#define FIELD(member) offsetof(StorePaymentMethodData, member), sizeof(StorePaymentMethodData::member)
const StoreField kPaymentMethodFields[] = {
    {"module", nullptr, FIELD_TEXT, FIELD(m_module), 0, 0},
    {"code",   nullptr, FIELD_TEXT, FIELD(m_code),   0, 0},
    {"name",   nullptr, FIELD_TEXT, FIELD(m_name),   0, 0},
};
#undef FIELD

}  // namespace

CStorePaymentMethod::CStorePaymentMethod(CXmlElementHandler* parent)
    : StorePaymentMethodData(), CStoreRecord(parent)
{
    AddFields(MakeStoreFieldTable(kPaymentMethodFields), static_cast<StorePaymentMethodData*>(this), sizeof(StorePaymentMethodData));
}
