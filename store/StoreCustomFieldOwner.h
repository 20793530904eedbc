// What products and customers share: "CustomField" children, which
// GetField and SetField reach by id (a name with ':' addresses one and adds
// it when missing), the change bits of the fields the program set, and
// Clear. Each record keeps its own field table, derived fields and what a
// set of one of its fields implies.
#pragma once

#include "store/StoreCustomField.h"
#include "store/StoreRecord.h"

class CStoreCustomFieldOwner : public CStoreRecord {
public:
    // endTag: the record's own end tag, such as "/Product".
    CStoreCustomFieldOwner(CXmlElementHandler* parent, const char* endTag);

    CXmlElementHandler* OnTag(const char* name) override;
    CXmlElementHandler* OnStartTagEnd(int selfClosing) override;

    // The table fields, the record's derived fields, then the custom fields
    // by id.
    const void* GetField(const char* name, int* type) override;
    void SetField(const char* name, const void* value, int type) override;

    // Every field, change bit and custom field cleared.
    void Clear();
    // Whether the program set the field since the record was read: a table
    // field by its change bit, a custom field ("group:name") by its own mark.
    bool IsFieldSet(const char* name) const;

    int m_changeBits;
    CStoreCustomFieldList m_customFields;

protected:
    // A field that is computed from the table fields; null when name is
    // none of them.
    virtual const char* GetDerivedField(const char* name) { return nullptr; }
    // Called after SetField set a table field with this change bit.
    virtual void OnFieldSet(int changeBit) {}

private:
    const char* m_endTag;
};
