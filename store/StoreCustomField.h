// One custom field of a store product or customer ("CustomField" inside
// their elements), or one custom-field definition of the store (the
// connector's field lists). Its id is the mapping name that addresses it.
#pragma once

#include "common/LinkedList.h"
#include "store/StoreRecord.h"

struct StoreCustomFieldData {
    char m_id[111];
    char* m_name;
    char* m_value;
};

class CStoreCustomField : public StoreCustomFieldData, public CStoreRecord {
public:
    explicit CStoreCustomField(CXmlElementHandler* parent);

    // "" when unset.
    const char* GetName() const { return m_name ? m_name : ""; }
    const char* GetValue() const { return m_value ? m_value : ""; }
    void SetName(const char* name);
    // A value set through the program is sent back to the store.
    void SetValue(const char* value);

    // Set when the program changed the value; only such fields are sent.
    int m_changed;
};

typedef CLinkedList<CStoreCustomField> CStoreCustomFieldList;

// The custom field whose id equals name without regard to case, or null.
CStoreCustomField* FindStoreCustomField(CStoreCustomFieldList& list, const char* name);

// GetField for custom fields: the value as text ("" when unset), or null
// when the list has no field of that id.
const void* GetStoreCustomFieldValue(CStoreCustomFieldList& list, const char* name, int* type);

// SetField for custom fields: the value as text, with the changed flag set;
// a field the list lacks is appended (its id cut to 110 characters) with
// owner as its parent.
void SetStoreCustomFieldValue(CStoreCustomFieldList& list, CXmlElementHandler* owner, const char* name, const void* value, int type);
