/*
 * Builds the ordered key-and-label tables that the field mapping dialog offers for each side and
 * record kind, and converts between mapping flag bits and the dialog's direction and timing
 * choices. Fixed entries come from the static arrays below. The Build functions append those
 * entries to a caller's CFieldNameTable and then append custom fields: QuickBooks ones keyed
 * "owner:name", store ones as the store gives them. A ':' in a key is what marks a field as
 * custom, both in BuildMappingFlags and in MappingOffered, which decides whether a saved mapping
 * still matches the tables built here.
 */
#include "desktop/FieldTables.h"

#include <cstring>

#include "common/FieldMapping.h"
#include "common/TextCompare.h"

namespace {

// One fixed field: the key is the mapping name and the label is the text listed for it.
struct Entry {
    const char* key;
    const char* label;
};

// Customer fields in listing order. Transaction tables reuse them and change only the "notes"
// label.
const Entry kQBCustomer[] = {
    {"name", "Name"},
    {"isactive", "Active"},
    {"companyname", "Company Name"},
    {"salutation", "Salutation"},
    {"firstname", "First Name"},
    {"middlename", "Middle Name"},
    {"lastname", "Last Name"},
    {"suffix", "Suffix"},
    {"bill_addr_smart", "Billing Address: Street Address (Read Only)"},
    {"bill_addr1", "Billing Address: Line 1"},
    {"bill_addr2", "Billing Address: Line 2"},
    {"bill_addr3", "Billing Address: Line 3"},
    {"bill_addr4", "Billing Address: Line 4"},
    {"bill_addr5", "Billing Address: Line 5"},
    {"bill_city", "Billing Address: City"},
    {"bill_state", "Billing Address: State"},
    {"bill_zip", "Billing Address: Zip"},
    {"bill_cntry", "Billing Address: Country"},
    {"bill_note", "Billing Address: Note"},
    {"ship_addr_smart", "Shipping Address: Street Address (Read Only)"},
    {"ship_addr1", "Shipping Address: Line 1"},
    {"ship_addr2", "Shipping Address: Line 2"},
    {"ship_addr3", "Shipping Address: Line 3"},
    {"ship_addr4", "Shipping Address: Line 4"},
    {"ship_addr5", "Shipping Address: Line 5"},
    {"ship_city", "Shipping Address: City"},
    {"ship_state", "Shipping Address: State"},
    {"ship_zip", "Shipping Address: Zip"},
    {"ship_cntry", "Shipping Address: Country"},
    {"ship_note", "Shipping Address: Note"},
    {"phone", "Phone"},
    {"mobile", "Mobile"},
    {"pager", "Pager"},
    {"altphone", "Alternate Phone"},
    {"fax", "Fax"},
    {"email", "Email"},
    {"contact", "Contact"},
    {"altcontact", "Alternate Contact"},
    {"accountnumber", "Account Number"},
    {"creditlimit", "Credit Limit"},
    {"notes", "Notes"},
};

// The 16 address entries of one side of a store record.
const Entry kStoreAddress[] = {
    {"name", "Name (Read Only)"},
    {"lastfirst", "Last, First (Read Only)"},
    {"fname", "First Name"},
    {"lname", "Last Name"},
    {"email", "Email"},
    {"comp", "Company"},
    {"comp_name", "Company or Name (Read Only)"},
    {"phone", "Phone"},
    {"fax", "Fax"},
    {"addr", "Address (Combined)"},
    {"addr1", "Address: Line 1"},
    {"addr2", "Address: Line 2"},
    {"city", "City"},
    {"state", "State"},
    {"zip", "Zip"},
    {"cntry", "Country"},
};

// Product fields of the store side, listed in this order ahead of any store custom fields.
const Entry kStoreProduct[] = {
    {"id", "ID (Read Only)"},
    {"code", "Code"},
    {"name", "Name"},
    {"sku", "SKU"},
    {"canonical_category", "Canonical Category Code"},
    {"alternate_display", "Alternate Display Page"},
    {"thumbnail", "Thumbnail Image"},
    {"image", "Fullsized Image"},
    {"price", "Price"},
    {"cost", "Cost"},
    {"desc", "Description"},
    {"weight", "Weight"},
    {"taxable", "Taxable"},
    {"active", "Active"},
    {"inventory_stock", "Inventory: Stock Level"},
    {"inventory_low", "Inventory: Low Stock Level"},
    {"inventory_out", "Inventory: Out of Stock Level"},
    {"width", "Width"},
    {"length", "Length"},
    {"height", "Height"},
};

// Item fields and the kinds that offer them (non-inventory, inventory,
// group, assembly).
struct ItemEntry {
    const char* key;
    const char* label;
    // Indexed by FieldsItemKind, so the order must stay non-inventory, inventory, group, assembly.
    bool kinds[4];
};

// For example, reorderpoint is offered only for inventory items and buildpoint only for
// assemblies.
const ItemEntry kQBItem[] = {
    {"name", "Name", {true, true, true, true}},
    {"isactive", "Active", {true, true, true, true}},
    {"itemdesc", "Description", {false, false, true, false}},
    {"salesdesc", "Sales Description", {true, true, false, true}},
    {"salesprice", "Sales Price", {true, true, false, true}},
    {"purchasedesc", "Purchase Description", {true, true, false, false}},
    {"purchasecost", "Purchase Cost", {true, true, false, false}},
    {"reorderpoint", "Re-order Point", {false, true, false, false}},
    {"buildpoint", "Build Point", {false, false, false, true}},
    {"manufacturerpartnumber", "Manufacturer Part Number", {true, true, false, true}},
    {"quantityonhand", "Quantity on Hand (Read Only)", {false, true, false, true}},
    {"averagecost", "Average Cost (Read Only)", {false, true, false, true}},
    {"quantityonorder", "Quantity on Order (Read Only)", {false, true, false, true}},
};

// Prefixes each address entry. With "ship_" and "Shipping:", "fname" becomes the key "ship_fname"
// with the label "Shipping: First Name".
void AddAddress(CFieldNameTable& table, const char* keyPrefix, const char* labelPrefix)
{
    for (const Entry& e : kStoreAddress)
        table.Add(std::string(keyPrefix) + e.key, std::string(labelPrefix) + " " + e.label);
}

// Store custom fields go in unchanged: the store's id is the key and its name the label, with no
// "Custom Field:" prefix.
void AddStoreCustomFields(CFieldNameTable& table, const CustomFieldList& customFields)
{
    for (const auto& field : customFields)
        table.Add(field.first, field.second);
}

// In transaction tables the notes label gains a QuickBooks version note; every other label is
// copied as is.
void AddQBCustomerEntries(CFieldNameTable& table, bool transaction)
{
    for (const Entry& e : kQBCustomer) {
        bool notes = std::strcmp(e.key, "notes") == 0;
        table.Add(e.key, transaction && notes ? "Notes (QuickBooks 2004+)" : e.label);
    }
}

}  // namespace

// Linear search in insertion order, so when a key was added twice the first index wins. A null key
// is compared as an empty string.
int CFieldNameTable::Find(const char* key) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (TextEqualsNoCase(m_entries[i].key.c_str(), key != nullptr ? key : ""))
            return static_cast<int>(i);
    }
    return -1;
}

// With owner "0" and name "Color", the key is "0:Color" and the label "Custom Field: Color".
void AddQBCustomFields(CFieldNameTable& table, const CustomFieldList& definitions)
{
    for (const auto& def : definitions)
        table.Add(def.first + ":" + def.second, "Custom Field: " + def.second);
}

void BuildQBCustomerFields(CFieldNameTable& table, const CustomFieldList& definitions)
{
    AddQBCustomerEntries(table, false);
    AddQBCustomFields(table, definitions);
}

// Order of entries: reference number, then PO number for invoices only, then the customer fields,
// then the custom fields.
void BuildQBTransactionFields(CFieldNameTable& table, FieldsTransactionKind kind, const CustomFieldList& definitions)
{
    table.Add("refnumber", "Reference Number");
    if (kind == FIELDS_INVOICE)
        table.Add("ponumber", "PO Number");
    AddQBCustomerEntries(table, true);
    AddQBCustomFields(table, definitions);
}

// kind indexes the kinds array directly, so it must be one of the four FieldsItemKind values.
// Assemblies show salesdesc as "Description", the same label that groups use for itemdesc.
void BuildQBItemFields(CFieldNameTable& table, FieldsItemKind kind)
{
    for (const ItemEntry& e : kQBItem) {
        if (!e.kinds[kind])
            continue;
        bool description = kind == FIELDS_ASSEMBLY && std::strcmp(e.key, "salesdesc") == 0;
        table.Add(e.key, description ? "Description" : e.label);
    }
}

// Four account entries, then 16 shipping and 16 billing address entries, then the store custom
// fields: 36 entries before any custom field.
void BuildStoreCustomerFields(CFieldNameTable& table, const CustomFieldList& customFields)
{
    table.Add("id", "ID (Read Only)");
    table.Add("login", "Login (Read Only)");
    table.Add("pw_email", "Password Recovery Email");
    table.Add("password", "Password");
    AddAddress(table, "ship_", "Shipping:");
    AddAddress(table, "bill_", "Billing:");
    AddStoreCustomFields(table, customFields);
}

// Two id entries and the 32 address entries, 34 in all.
void BuildStoreOrderFields(CFieldNameTable& table)
{
    table.Add("id", "Order ID (Read Only)");
    table.Add("prefixed_id", "Order ID with Prefix (Read Only)");
    AddAddress(table, "ship_", "Shipping:");
    AddAddress(table, "bill_", "Billing:");
}

void BuildStoreProductFields(CFieldNameTable& table, const CustomFieldList& customFields)
{
    for (const Entry& e : kStoreProduct)
        table.Add(e.key, e.label);
    AddStoreCustomFields(table, customFields);
}

// Any direction or timing other than 1 or 2 sets both bits. For example, direction 1, timing 0 and
// qbKey "0:Color" give MAP_QB_TO_STORE, MAP_ON_CREATE, MAP_ON_UPDATE and MAP_QB_CUSTOM.
int BuildMappingFlags(int direction, int timing, const char* storeKey, const char* qbKey)
{
    int flags = direction == 1 ? MAP_QB_TO_STORE : direction == 2 ? MAP_STORE_TO_QB : MAP_QB_TO_STORE | MAP_STORE_TO_QB;
    flags |= timing == 1 ? MAP_ON_CREATE : timing == 2 ? MAP_ON_UPDATE : MAP_ON_CREATE | MAP_ON_UPDATE;
    if (qbKey != nullptr && std::strchr(qbKey, ':') != nullptr)
        flags |= MAP_QB_CUSTOM;
    if (storeKey != nullptr && std::strchr(storeKey, ':') != nullptr)
        flags |= MAP_STORE_CUSTOM;
    return flags;
}

// Inverse of BuildMappingFlags for the direction bits. Flags with neither bit also map to 0, so
// the dialog shows them as both.
int DirectionIndex(int flags)
{
    int direction = flags & (MAP_QB_TO_STORE | MAP_STORE_TO_QB);
    return direction == MAP_QB_TO_STORE ? 1 : direction == MAP_STORE_TO_QB ? 2 : 0;
}

int TimingIndex(int flags)
{
    int timing = flags & (MAP_ON_CREATE | MAP_ON_UPDATE);
    return timing == MAP_ON_CREATE ? 1 : timing == MAP_ON_UPDATE ? 2 : 0;
}

// Flags with neither direction bit give an empty text rather than "Both".
const char* DirectionText(int flags)
{
    switch (flags & (MAP_QB_TO_STORE | MAP_STORE_TO_QB)) {
    case MAP_QB_TO_STORE:
        return "QuickBooks -> Kestrine";
    case MAP_STORE_TO_QB:
        return "Kestrine -> QuickBooks";
    case MAP_QB_TO_STORE | MAP_STORE_TO_QB:
        return "Both";
    default:
        return "";
    }
}

const char* TimingText(int flags)
{
    switch (flags & (MAP_ON_CREATE | MAP_ON_UPDATE)) {
    case MAP_ON_CREATE:
        return "Creation";
    case MAP_ON_UPDATE:
        return "Update";
    case MAP_ON_CREATE | MAP_ON_UPDATE:
        return "Both";
    default:
        return "";
    }
}

// A side counts as offered when its key is in that side's table. A missing key still counts only
// when it contains ':' and that side's custom fields failed to load. Example: qbKey "0:Color"
// absent from qbTable keeps the mapping while qbCustomLoaded is false, but drops it once the
// custom fields have loaded without it.
bool MappingOffered(const CFieldMapping& mapping, const CFieldNameTable& storeTable, const CFieldNameTable& qbTable,
                    bool storeCustomLoaded, bool qbCustomLoaded)
{
    const char* storeKey = mapping.GetStoreField();
    const char* qbKey = mapping.GetQBField();
    bool store = storeTable.Find(storeKey) >= 0 || (!storeCustomLoaded && std::strchr(storeKey, ':') != nullptr);
    bool qb = qbTable.Find(qbKey) >= 0 || (!qbCustomLoaded && std::strchr(qbKey, ':') != nullptr);
    return store && qb;
}
