/*
 * Describes the Status element's four attributes to the record base, which fills the data block
 * while the reply is parsed.
 */
#include "store/StoreStatus.h"

#include <cstddef>

namespace {

#define FIELD(member) offsetof(StoreStatusData, member), sizeof(StoreStatusData::member)
// No mapping name and change bit 0: these fields are filled only from the reply.
const StoreField kStatusFields[] = {
    {"success", nullptr, FIELD_INT,  FIELD(m_success), 0, 0},
    {"field",   nullptr, FIELD_TEXT, FIELD(m_field),   0, 0},
    {"error",   nullptr, FIELD_TEXT, FIELD(m_error),   0, 0},
    {"message", nullptr, FIELD_TEXT, FIELD(m_message), 0, 0},
};
#undef FIELD

}  // namespace

CStoreStatus::CStoreStatus(CXmlElementHandler* parent)
    : StoreStatusData(), CStoreRecord(parent)
{
    AddFields(MakeStoreFieldTable(kStatusFields), static_cast<StoreStatusData*>(this), sizeof(StoreStatusData));
}
