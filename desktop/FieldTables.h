// The fields that each side offers to a field mapping, per record kind, as
// the Fields dialog lists them: a key (the mapping name the record readers
// and writers understand, or a custom field's key) and the label shown. And
// the flag arithmetic of the dialog's direction and timing choices.
#pragma once

#include <string>
#include <utility>
#include <vector>

class CFieldMapping;

struct CFieldName {
    std::string key;
    std::string label;
};

// Entries in the order they were added; keys are found without regard to
// case.
class CFieldNameTable {
public:
    void Add(const std::string& key, const std::string& label) { m_entries.push_back(CFieldName{key, label}); }
    // The index of the key, -1 when it is not offered.
    int Find(const char* key) const;
    const CFieldName& At(int index) const { return m_entries[static_cast<size_t>(index)]; }
    int Count() const { return static_cast<int>(m_entries.size()); }

private:
    std::vector<CFieldName> m_entries;
};

// A custom field as either side defines it: QuickBooks gives (OwnerID,
// DataExtName), the store (id, name).
typedef std::vector<std::pair<std::string, std::string>> CustomFieldList;

enum FieldsTransactionKind { FIELDS_INVOICE, FIELDS_SALES_RECEIPT, FIELDS_SALES_ORDER };
enum FieldsItemKind { FIELDS_NON_INVENTORY, FIELDS_INVENTORY, FIELDS_GROUP, FIELDS_ASSEMBLY };

// QuickBooks custom fields: key "owner:name", label "Custom Field: name".
void AddQBCustomFields(CFieldNameTable& table, const CustomFieldList& definitions);
void BuildQBCustomerFields(CFieldNameTable& table, const CustomFieldList& definitions);
void BuildQBTransactionFields(CFieldNameTable& table, FieldsTransactionKind kind, const CustomFieldList& definitions);
// Without custom fields; AddQBCustomFields appends the item definitions.
void BuildQBItemFields(CFieldNameTable& table, FieldsItemKind kind);
void BuildStoreCustomerFields(CFieldNameTable& table, const CustomFieldList& customFields);
void BuildStoreOrderFields(CFieldNameTable& table);
void BuildStoreProductFields(CFieldNameTable& table, const CustomFieldList& customFields);

// Direction index 0 both, 1 QuickBooks to store, 2 store to QuickBooks;
// timing index 0 both, 1 on creation, 2 on update; custom bits from the
// keys (a ':' marks a custom field).
int BuildMappingFlags(int direction, int timing, const char* storeKey, const char* qbKey);
int DirectionIndex(int flags);
int TimingIndex(int flags);
const char* DirectionText(int flags);
const char* TimingText(int flags);

// Whether a mapping stays in its view: both of its fields are offered, or
// the missing one is a custom field of a side whose custom fields could not
// be loaded (then its absence says nothing about the field).
bool MappingOffered(const CFieldMapping& mapping, const CFieldNameTable& storeTable, const CFieldNameTable& qbTable,
                    bool storeCustomLoaded, bool qbCustomLoaded);
