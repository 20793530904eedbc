/*
 * Keeps the custom fields of a store record. A static table maps the element names id, name and
 * value onto the data base's members by offset and size, and each constructed field registers that
 * table against its own data base. The free functions search a list by id without regard to case,
 * read a value as text, or set one, adding a field when none matches.
 */
#include "store/StoreCustomField.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "common/TextCompare.h"
#include "common/Value.h"

namespace {

// Offsets are taken within StoreCustomFieldData, not the derived class, so the address the table
// is applied to must be that base's address.
#define FIELD(member) offsetof(StoreCustomFieldData, member), sizeof(StoreCustomFieldData::member)
// id is copied into its fixed array, while name and value are held as heap text.
const StoreField kCustomFieldFields[] = {
    {"id",    nullptr, FIELD_TEXT,      FIELD(m_id),    0, 0},
    {"name",  nullptr, FIELD_HEAP_TEXT, FIELD(m_name),  0, 0},
    {"value", nullptr, FIELD_HEAP_TEXT, FIELD(m_value), 0, 0},
};
#undef FIELD

}  // namespace

CStoreCustomField::CStoreCustomField(CXmlElementHandler* parent)
    : StoreCustomFieldData(), CStoreRecord(parent), m_changed(0)
{
    // The cast moves this to the StoreCustomFieldData base, whose address can differ from the
    // CStoreRecord part in this multiple inheritance.
    AddFields(MakeStoreFieldTable(kCustomFieldFields), static_cast<StoreCustomFieldData*>(this), sizeof(StoreCustomFieldData));
}

void CStoreCustomField::SetName(const char* name)
{
    ValueToString(name, VALUE_TEXT, &m_name);
}

void CStoreCustomField::SetValue(const char* value)
{
    ValueToString(value, VALUE_TEXT, &m_value);
    // Only SetValue marks the field changed; SetName leaves the flag alone.
    m_changed = 1;
}

CStoreCustomField* FindStoreCustomField(CStoreCustomFieldList& list, const char* name)
{
    for (CStoreCustomField* field = list.GetFirst(); field != nullptr; field = list.GetNext()) {
        if (TextEqualsNoCase(field->m_id, name))
            return field;
    }
    return nullptr;
}

const void* GetStoreCustomFieldValue(CStoreCustomFieldList& list, const char* name, int* type)
{
    CStoreCustomField* field = FindStoreCustomField(list, name);
    if (field == nullptr)
        return nullptr;
    *type = VALUE_TEXT;
    return field->GetValue();
}

void SetStoreCustomFieldValue(CStoreCustomFieldList& list, CXmlElementHandler* owner, const char* name, const void* value, int type)
{
    CStoreCustomField* field = FindStoreCustomField(list, name);
    if (field == nullptr) {
        std::unique_ptr<CStoreCustomField> added(new CStoreCustomField(owner));
        // The id is cut to fit the 111-byte array, so a longer name is stored truncated.
        CopyTextBounded(added->m_id, sizeof(added->m_id), name);
        field = list.AddOwned(std::move(added));
    }
    ValueToString(value, type, &field->m_value);
    field->m_changed = 1;
}
