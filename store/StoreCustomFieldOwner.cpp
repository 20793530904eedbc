/*
 * Base of records that carry "CustomField" children and track which table fields the program set.
 * Parsing passes each tag through OnTag, which opens a new custom field child, returns to the
 * parent at the record's end tag, or defers to CStoreRecord. GetField and SetField send a name
 * containing ':' to the custom field list and any other name to the field table. A set table field
 * ORs its change bit into m_changeBits, which IsFieldSet reads and Clear resets.
 */
#include "store/StoreCustomFieldOwner.h"

#include <cstring>
#include <memory>

#include "common/TextCompare.h"
#include "common/Value.h"

CStoreCustomFieldOwner::CStoreCustomFieldOwner(CXmlElementHandler* parent, const char* endTag)
    : CStoreRecord(parent), m_changeBits(0), m_customFields(1), m_endTag(endTag)
{
}

void CStoreCustomFieldOwner::Clear()
{
    ClearFields();
    m_changeBits = 0;
    m_customFields.RemoveAll();
}

bool CStoreCustomFieldOwner::IsFieldSet(const char* name) const
{
    if (name == nullptr)
        return false;
    if (std::strchr(name, ':') != nullptr) {
        const CStoreCustomField* field =
            FindStoreCustomField(const_cast<CStoreCustomFieldList&>(m_customFields), name);
        return field != nullptr && field->m_changed != 0;
    }
    const int bit = ChangeBitOf(name);
    // Every bit of the mask must be set. A product's inventory_stock (0x30000) reads false after
    // only inventory_low (0x50000) was set, since 0x20000 is then missing.
    return bit != 0 && (m_changeBits & bit) == bit;
}

CXmlElementHandler* CStoreCustomFieldOwner::OnTag(const char* name)
{
    if (TextEqualsNoCase(name, "CustomField")) {
        return m_customFields.AddOwned(std::unique_ptr<CStoreCustomField>(new CStoreCustomField(this)));
    }
    if (TextEqualsNoCase(name, m_endTag))
        return Parent();
    return CStoreRecord::OnTag(name);
}

CXmlElementHandler* CStoreCustomFieldOwner::OnStartTagEnd(int selfClosing)
{
    return EndOwnStartTag(selfClosing);
}

const void* CStoreCustomFieldOwner::GetField(const char* name, int* type)
{
    if (const void* value = GetNamedField(name, type))
        return value;
    if (const char* derived = GetDerivedField(name)) {
        *type = VALUE_TEXT;
        return derived;
    }
    return GetStoreCustomFieldValue(m_customFields, name, type);
}

void CStoreCustomFieldOwner::SetField(const char* name, const void* value, int type)
{
    if (name == nullptr)
        return;
    if (std::strchr(name, ':') != nullptr) {
        SetStoreCustomFieldValue(m_customFields, this, name, value, type);
        return;
    }
    const int changeBit = SetNamedField(name, value, type);
    m_changeBits |= changeBit;
    OnFieldSet(changeBit);
}
