/*
 * Registers the store identity's three text fields (uuid, code and name) against the
 * StoreIdentityData base. None of them has a change bit or a second name, so they are only read
 * from a reply.
 */
#include "store/StoreIdentity.h"

#include <cstddef>

namespace {

#define FIELD(member) offsetof(StoreIdentityData, member), sizeof(StoreIdentityData::member)
const StoreField kIdentityFields[] = {
    {"uuid", nullptr, FIELD_TEXT, FIELD(m_uuid), 0, 0},
    {"code", nullptr, FIELD_TEXT, FIELD(m_code), 0, 0},
    {"name", nullptr, FIELD_TEXT, FIELD(m_name), 0, 0},
};
#undef FIELD

}  // namespace

CStoreIdentity::CStoreIdentity(CXmlElementHandler* parent)
    : StoreIdentityData(), CStoreRecord(parent)
{
    AddFields(MakeStoreFieldTable(kIdentityFields), static_cast<StoreIdentityData*>(this), sizeof(StoreIdentityData));
}
