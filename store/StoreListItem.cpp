/*
 * Registers a list entry's id, code and name against its StoreListItemData base. One record type
 * serves every kind of store list, and it adds no child or end-tag handling of its own.
 */
#include "store/StoreListItem.h"

#include <cstddef>

namespace {

#define FIELD(member) offsetof(StoreListItemData, member), sizeof(StoreListItemData::member)
const StoreField kListItemFields[] = {
    {"id",   nullptr, FIELD_INT,  FIELD(m_id),   0, 0},
    {"code", nullptr, FIELD_TEXT, FIELD(m_code), 0, 0},
    {"name", nullptr, FIELD_TEXT, FIELD(m_name), 0, 0},
};
#undef FIELD

}  // namespace

CStoreListItem::CStoreListItem(CXmlElementHandler* parent)
    : StoreListItemData(), CStoreRecord(parent)
{
    AddFields(MakeStoreFieldTable(kListItemFields), static_cast<StoreListItemData*>(this), sizeof(StoreListItemData));
}
