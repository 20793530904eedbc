/*
 * Registers the eight fields of an order charge against its StoreOrderChargeData base. Each offset
 * and size comes from offsetof and sizeof on that struct, so the cast to it gives the address they
 * are added to. A charge has no children and no change bits; it is only read.
 */
#include "store/StoreOrderCharge.h"

#include <cstddef>

namespace {

#define FIELD(member) offsetof(StoreOrderChargeData, member), sizeof(StoreOrderChargeData::member)
const StoreField kOrderChargeFields[] = {
    {"order_id",   nullptr, FIELD_INT,    FIELD(m_orderId),   0, 0},
    {"charge_id",  nullptr, FIELD_INT,    FIELD(m_chargeId),  0, 0},
    {"module_id",  nullptr, FIELD_INT,    FIELD(m_moduleId),  0, 0},
    {"type",       nullptr, FIELD_TEXT,   FIELD(m_type),      0, 0},
    {"desc",       nullptr, FIELD_TEXT,   FIELD(m_desc),      0, 0},
    {"amount",     nullptr, FIELD_DOUBLE, FIELD(m_amount),    0, 0},
    {"disp_amt",   nullptr, FIELD_DOUBLE, FIELD(m_dispAmt),   0, 0},
    {"tax_exempt", nullptr, FIELD_INT,    FIELD(m_taxExempt), 0, 0},
};
#undef FIELD

}  // namespace

CStoreOrderCharge::CStoreOrderCharge(CXmlElementHandler* parent)
    : StoreOrderChargeData(), CStoreRecord(parent)
{
    AddFields(MakeStoreFieldTable(kOrderChargeFields), static_cast<StoreOrderChargeData*>(this), sizeof(StoreOrderChargeData));
}
