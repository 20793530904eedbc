// One pair of a store field and a QuickBooks field that the engine copies
// values along, with direction and timing flags. Each side is kept whole
// and split at its first ':' into group and name (a custom field's owner or
// group, and its name); a side without ':' has an empty group.
#pragma once

#include <cstdint>
#include <string>

#include "common/LinkedList.h"
#include "common/RegistryApi.h"

enum FieldMappingFlags {
    MAP_QB_CUSTOM = 0x1,     // the QuickBooks side is owner:name of a custom field
    MAP_STORE_CUSTOM = 0x2,  // the store side is group:name of a custom field
    MAP_QB_TO_STORE = 0x10,
    MAP_STORE_TO_QB = 0x20,
    MAP_ON_CREATE = 0x100,
    MAP_ON_UPDATE = 0x200,
};

class CFieldMapping {
public:
    CFieldMapping(const char* storeField, const char* qbField, int flags);
    CFieldMapping(const CFieldMapping& other);
    ~CFieldMapping();
    CFieldMapping& operator=(const CFieldMapping&) = delete;

    void SetStoreField(const char* field);
    void SetQBField(const char* field);

    const char* GetStoreField() const { return m_storeField.c_str(); }
    const char* GetStoreGroup() const { return m_storeGroup.c_str(); }
    const char* GetStoreName() const { return m_storeName.c_str(); }
    const char* GetQBField() const { return m_qbField.c_str(); }
    const char* GetQBGroup() const { return m_qbGroup.c_str(); }
    const char* GetQBName() const { return m_qbName.c_str(); }

    // The stored row "store field,QuickBooks field,flags".
    std::string FormatRow() const;
    // A stored row, or null for one that lacks a field. A QuickBooks custom
    // field's name may hold commas: the flags are taken from the right and
    // the store field, a field name or id that cannot hold one, from the
    // left. Rows with two commas or fewer read as every release read them.
    static CFieldMapping* ParseRow(const char* text);

    int m_flags;

private:
    std::string m_storeGroup;
    std::string m_storeName;
    std::string m_storeField;
    std::string m_qbGroup;
    std::string m_qbName;
    std::string m_qbField;
};

class CFieldMappingList : public CLinkedList<CFieldMapping> {
public:
    explicit CFieldMappingList(int owns = 1) : CLinkedList<CFieldMapping>(owns) {}
};

// A list subkey of "Field Mappings": LoadFieldMappingList empties the list,
// then appends one mapping per readable row; it returns false, with the
// list empty, when the subkey does not exist. SaveFieldMappingList creates
// the subkey and leaves exactly the list's rows in it, "000" first.
bool LoadFieldMappingList(RegKey mappingsKey, const char* subkey, CFieldMappingList& list);
int32_t SaveFieldMappingList(RegKey mappingsKey, const char* subkey, CFieldMappingList& list);
