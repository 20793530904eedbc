/*
 * Keeps each side of a mapping as whole text plus a group and name split at the first ':'.
 * Converts a mapping to and from its comma-separated registry row, and loads or saves a list of
 * rows under a subkey. ParseRow returns a new heap object that the caller, or the list it is added
 * to, owns.
 */
#include "common/FieldMapping.h"

#include <memory>

#include "common/Registry.h"
#include "common/RowFields.h"

namespace {

void SplitSide(const char* field, std::string& whole, std::string& group, std::string& name)
{
    // A null side becomes empty; "Owner:Name" splits into group "Owner" and name "Name", and
    // "Name" alone gets an empty group.
    whole = field != nullptr ? field : "";
    size_t colon = whole.find(':');
    if (colon == std::string::npos) {
        group.clear();
        name = whole;
    } else {
        group = whole.substr(0, colon);
        name = whole.substr(colon + 1);
    }
}

} // namespace

CFieldMapping::CFieldMapping(const char* storeField, const char* qbField, int flags) : m_flags(flags)
{
    SetStoreField(storeField);
    SetQBField(qbField);
}

CFieldMapping::CFieldMapping(const CFieldMapping& other)
    : m_flags(other.m_flags),
      m_storeGroup(other.m_storeGroup),
      m_storeName(other.m_storeName),
      m_storeField(other.m_storeField),
      m_qbGroup(other.m_qbGroup),
      m_qbName(other.m_qbName),
      m_qbField(other.m_qbField)
{
}

CFieldMapping::~CFieldMapping() {}

void CFieldMapping::SetStoreField(const char* field)
{
    SplitSide(field, m_storeField, m_storeGroup, m_storeName);
}

void CFieldMapping::SetQBField(const char* field)
{
    SplitSide(field, m_qbField, m_qbGroup, m_qbName);
}

std::string CFieldMapping::FormatRow() const
{
    // Flags are written as decimal: MAP_STORE_TO_QB | MAP_ON_CREATE (0x120) gives
    // "Price,Cost,288".
    return m_storeField + "," + m_qbField + "," + std::to_string(m_flags);
}

CFieldMapping* CFieldMapping::ParseRow(const char* text)
{
    std::string row = text != nullptr ? text : "";
    if (CountCommas(row) >= 3) {
        size_t first = row.find(',');
        size_t last = row.rfind(',');
        std::string flags = row.substr(last + 1);
        // Both the store field and the QuickBooks field must be non-empty. For example,
        // "Price,Own:A, B,48" gives store "Price", QuickBooks "Own:A, B" and flags 48.
        if (first > 0 && last > first + 1 && IsDecimalInteger(flags))
            return new CFieldMapping(row.substr(0, first).c_str(), row.substr(first + 1, last - first - 1).c_str(),
                                     DecimalValue(flags.c_str()));
    }
    std::vector<std::string> fields = SplitRowFields(row, 3);
    if (fields.size() < 3)
        return nullptr;
    return new CFieldMapping(fields[0].c_str(), fields[1].c_str(), DecimalValue(fields[2].c_str()));
}

bool LoadFieldMappingList(RegKey mappingsKey, const char* subkey, CFieldMappingList& list)
{
    // The list is emptied before the subkey is opened, so a missing subkey leaves it empty.
    list.RemoveAll();
    CRegKeyHolder key;
    if (key.Open(mappingsKey, subkey, 0) != kRegOk)
        return false;
    std::vector<RegRow> rows;
    ReadRegRows(key.Get(), rows);
    for (const RegRow& row : rows) {
        // Rows that do not parse are skipped rather than failing the load.
        if (CFieldMapping* mapping = CFieldMapping::ParseRow(row.text.c_str()))
            list.AddOwned(std::unique_ptr<CFieldMapping>(mapping));
    }
    return true;
}

int32_t SaveFieldMappingList(RegKey mappingsKey, const char* subkey, CFieldMappingList& list)
{
    CRegKeyHolder key;
    int32_t status = key.Create(mappingsKey, subkey);
    // The registry status is returned unchanged, whether it comes from Create or from
    // WriteRegRows.
    if (status != kRegOk)
        return status;
    std::vector<std::string> rows;
    for (CFieldMapping* m = list.GetFirst(); m != nullptr; m = list.GetNext())
        rows.push_back(m->FormatRow());
    return WriteRegRows(key.Get(), rows);
}
