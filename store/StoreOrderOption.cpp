/*
 * Registers an order option's fields against its StoreOrderOptionData base. data fills the fixed
 * 255-byte buffer, while data_long is a heap text field kept whole. GetDataLong gives "" while
 * that pointer is still null, so callers need no null check.
 */
#include "store/StoreOrderOption.h"

#include <cstddef>

namespace {

#define FIELD(member) offsetof(StoreOrderOptionData, member), sizeof(StoreOrderOptionData::member)
const StoreField kOrderOptionFields[] = {
    {"line_id",   nullptr, FIELD_INT,       FIELD(m_lineId),   0, 0},
    {"attr_id",   nullptr, FIELD_INT,       FIELD(m_attrId),   0, 0},
    {"attr_code", nullptr, FIELD_TEXT,      FIELD(m_attrCode), 0, 0},
    {"option_id", nullptr, FIELD_INT,       FIELD(m_optionId), 0, 0},
    {"opt_code",  nullptr, FIELD_TEXT,      FIELD(m_optCode),  0, 0},
    {"price",     nullptr, FIELD_DOUBLE,    FIELD(m_price),    0, 0},
    {"data",      nullptr, FIELD_TEXT,      FIELD(m_data),     0, 0},
    {"data_long", nullptr, FIELD_HEAP_TEXT, FIELD(m_dataLong), 0, 0},
};
#undef FIELD

}  // namespace

CStoreOrderOption::CStoreOrderOption(CXmlElementHandler* parent)
    : StoreOrderOptionData(), CStoreRecord(parent)
{
    AddFields(MakeStoreFieldTable(kOrderOptionFields), static_cast<StoreOrderOptionData*>(this), sizeof(StoreOrderOptionData));
}
