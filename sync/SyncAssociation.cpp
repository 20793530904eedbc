// The link between QuickBooks records and store records (the "SyncID-" and
// "SyncIV-" custom fields, the store's "qb_listid"), the custom-field
// writers, the field-mapping appliers, the customer look-up by mapped name
// and the adding of a customer under a unique name.
#include "sync/SyncEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/ItemNameForm.h"
#include "common/StoreProfile.h"
#include "common/TextCompare.h"
#include "common/TextCopy.h"
#include "common/Value.h"
#include "store/StoreCustomer.h"
#include "store/StoreOrder.h"
#include "store/StoreProduct.h"

namespace {

// QuickBooks public custom fields (owner "0") hold at most 30 characters.
const size_t kPublicFieldLength = 30;
// A customer name that is in use is tried again as its first 30
// characters, a blank and a three-digit number.
const size_t kUniqueNameBase = 30;

bool IsPublicOwner(const char* owner)
{
    return TextEqualsNoCase(owner, "0");
}

bool IsLoginField(const CFieldMapping& mapping)
{
    return TextEqualsNoCase(mapping.GetStoreField(), "login") || TextEqualsNoCase(mapping.GetStoreField(), "password");
}

bool Takes(const CFieldMapping& mapping, int direction, int mask)
{
    return (mapping.m_flags & direction) != 0 && (mapping.m_flags & mask) != 0;
}

// The value a custom field of this owner can hold.
std::string FieldValue(const char* owner, const char* text)
{
    std::string value(text ? text : "");
    if (value.size() > sizeof(QBDataExtFields::m_dataExtValue) - 1)
        value.resize(sizeof(QBDataExtFields::m_dataExtValue) - 1);
    if (IsPublicOwner(owner) && value.size() > kPublicFieldLength)
        value.resize(kPublicFieldLength);
    return value;
}

// The characters a value takes as text in a store field.
size_t TextLength(const void* value, int type)
{
    if (type == VALUE_TEXT)
        return std::strlen(static_cast<const char*>(value));
    char text[64];
    ValueToBuffer(value, type, text, sizeof text);
    return std::strlen(text);
}

// The QuickBooks-to-store copies of a list for customers and items alike:
// a custom field by its name whatever its owner, any other field by its
// mapping name with its type. A text longer than the store record's field
// would reach the store cut (an e-mail address of 60 characters as an
// invalid one of 50): it is left out, and tooLong is told the field, the
// value's length and what the field keeps.
template <class QBRecordType>
void ApplyQBToStore(const CSyncEngine& engine, CFieldMappingList& list, QBRecordType& qb, CStoreRecord& store,
                    int mask, const std::function<void(const char*, size_t, size_t)>& tooLong)
{
    auto write = [&](const CFieldMapping& mapping, const void* value, int type) {
        if (!engine.Copies(mapping, value, type))
            return;
        const char* name = mapping.GetStoreField();
        const size_t capacity = store.TextCapacity(name);
        if (capacity != 0) {
            const size_t length = TextLength(value, type);
            if (length > capacity) {
                tooLong(name, length, capacity);
                return;
            }
        }
        store.SetField(name, value, type);
    };
    for (CFieldMapping* mapping = list.GetFirst(); mapping != nullptr; mapping = list.GetNext()) {
        if (!Takes(*mapping, MAP_QB_TO_STORE, mask))
            continue;
        if (mapping->m_flags & MAP_QB_CUSTOM) {
            if (const CQBDataExt* field = qb.FindDataExt(mapping->GetQBName()))
                write(*mapping, field->m_dataExtValue, VALUE_TEXT);
            continue;
        }
        int type = 0;
        if (const void* value = qb.GetField(mapping->GetQBField(), &type))
            write(*mapping, value, type);
    }
}

// The characters QuickBooks keeps of a mapped text field, as the record
// that holds it keeps them: a text longer than any field comes back from a
// scratch record cut to the field's width. 0: kept whole, or no text.
template <class QBRecordType>
size_t KeptLength(QBRecordType& scratch, const char* field)
{
    const std::string probe(2 * sizeof(QBDataExtFields::m_dataExtValue), 'x');
    scratch.SetField(field, probe.c_str(), VALUE_TEXT);
    int type = 0;
    const void* back = scratch.GetField(field, &type);
    if (back == nullptr || type != VALUE_TEXT)
        return 0;
    const size_t length = std::strlen(static_cast<const char*>(back));
    return length < probe.size() ? length : 0;
}

// What QuickBooks keeps of each text that the list carries to the store.
// A store field fed from several QuickBooks fields takes the narrowest.
template <class QBRecordType>
void AddQuickBooksLimits(CFieldMappingList& list, QBRecordType& scratch, size_t numberedBase, StoreTextLimits& limits)
{
    for (CFieldMapping* mapping = list.GetFirst(); mapping != nullptr; mapping = list.GetNext()) {
        if (!(mapping->m_flags & MAP_QB_TO_STORE))
            continue;
        TextLimits kept;
        if (mapping->m_flags & MAP_QB_CUSTOM) {
            kept.qbLength = IsPublicOwner(mapping->GetQBGroup()) ? kPublicFieldLength
                                                                 : sizeof(QBDataExtFields::m_dataExtValue) - 1;
        } else {
            kept.qbLength = KeptLength(scratch, mapping->GetQBField());
            kept.name = TextEqualsNoCase(mapping->GetQBField(), "name");
            kept.numberedBase = kept.name ? numberedBase : 0;
        }
        const std::string key = mapping->GetStoreField();
        const auto found = limits.find(key);
        if (found == limits.end()) {
            limits.emplace(key, kept);
            continue;
        }
        TextLimits& both = found->second;
        if (both.qbLength == 0 || (kept.qbLength != 0 && kept.qbLength < both.qbLength))
            both.qbLength = kept.qbLength;
        if (kept.name) {
            both.name = true;
            both.numberedBase = kept.numberedBase;
        }
    }
}

}  // namespace

size_t CSyncEngine::QBItemTextWidth(int kind, const char* field)
{
    const auto known = m_textWidths.emplace(std::to_string(kind) + ' ' + field, 0);
    if (known.second) {
        CQBItem scratch(nullptr);
        scratch.m_kind = kind;
        known.first->second = KeptLength(scratch, field);
    }
    return known.first->second;
}

size_t CSyncEngine::QBCustomerTextWidth(const char* field)
{
    const auto known = m_textWidths.emplace(std::string("customer ") + field, 0);
    if (known.second) {
        CQBCustomer scratch(nullptr);
        known.first->second = KeptLength(scratch, field);
    }
    return known.first->second;
}

CopyFilter CSyncEngine::FilledOnly()
{
    // A flag's 0 (inactive, not taxable) is a value like any other.
    return [](const CFieldMapping& mapping, const void* value, int type) {
        return !IsEmptyValue(value, type, IsFlagField(mapping.GetStoreField()));
    };
}

// ---- custom-field writers ----

int CSyncEngine::SetListCustomField(const char* listID, const char* listType, CQBDataExtList& fields,
                                    const char* owner, const char* name, const char* text)
{
    CQBDataExt* field = FindDataExtIn(&fields, name);
    const std::string value = FieldValue(owner, text);
    if (value.empty()) {
        if (field == nullptr)
            return 1;
        if (!m_session->DeleteListDataExt(field->m_ownerID, field->m_dataExtName, listID, listType))
            return 0;
        // A later write of the old value must not pass for one that is
        // still there.
        fields.Find(field);
        delete fields.Remove(LIST_CURSOR);
        return 1;
    }
    if (field != nullptr) {
        if (value == field->m_dataExtValue)
            return 1;
        // The record's own list changes only once QuickBooks holds the new
        // value: a failed write must be sent again, not taken as done.
        CQBDataExt changed(nullptr);
        changed.Set(field->m_ownerID, field->m_dataExtName, field->m_dataExtType, value.c_str());
        if (!m_session->ModifyListDataExt(listID, listType, &changed))
            return 0;
        CopyTextBounded(field->m_dataExtValue, sizeof field->m_dataExtValue, value.c_str());
        return 1;
    }
    std::unique_ptr<CQBDataExt> added(new CQBDataExt(nullptr));
    added->Set(owner, name, "", value.c_str());
    if (!m_session->AddListDataExt(listID, listType, added.get()))
        return 0;
    fields.Add(added.release(), LIST_TAIL);
    return 1;
}

int CSyncEngine::SetItemCustomField(CQBItem& item, const char* owner, const char* name, const char* text)
{
    return SetListCustomField(item.m_header.m_listID, "Item", item.m_dataExts.Edit(), owner, name, text);
}

int CSyncEngine::SetItemCustomFieldInt(CQBItem& item, const char* owner, const char* name, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return SetItemCustomField(item, owner, name, text);
}

int CSyncEngine::SetItemCustomFieldDouble(CQBItem& item, const char* owner, const char* name, double value)
{
    char text[512];
    std::snprintf(text, sizeof text, "%.2f", value);
    return SetItemCustomField(item, owner, name, text);
}

int CSyncEngine::SetCustomerCustomField(CQBCustomer& customer, const char* owner, const char* name, const char* text)
{
    return SetListCustomField(customer.m_header.m_listID, "Customer", customer.m_dataExts.Edit(), owner, name, text);
}

int CSyncEngine::SetCustomerCustomFieldInt(CQBCustomer& customer, const char* owner, const char* name, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return SetCustomerCustomField(customer, owner, name, text);
}

int CSyncEngine::SetCustomerCustomFieldDouble(CQBCustomer& customer, const char* owner, const char* name, double value)
{
    char text[512];
    std::snprintf(text, sizeof text, "%.2f", value);
    return SetCustomerCustomField(customer, owner, name, text);
}

int CSyncEngine::AddTxnCustomField(const char* txnID, const char* txnType, const char* owner, const char* name,
                                   const char* text)
{
    CQBDataExt field(nullptr);
    field.Set(owner, name, "", text);
    return m_session->AddTxnDataExt(txnID, txnType, &field);
}

int CSyncEngine::AddTxnCustomFieldInt(const char* txnID, const char* txnType, const char* owner, const char* name,
                                      int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return AddTxnCustomField(txnID, txnType, owner, name, text);
}

// ---- appliers ----

int CSyncEngine::ApplyStoreToQB(CFieldMappingList& list, CStoreRecord& store, const QBFieldSetter& set, int mask,
                                bool loginOnly)
{
    int copied = 0;
    for (CFieldMapping* mapping = list.GetFirst(); mapping != nullptr; mapping = list.GetNext()) {
        if (!Takes(*mapping, MAP_STORE_TO_QB, mask) || (mapping->m_flags & MAP_QB_CUSTOM))
            continue;
        if (loginOnly && !IsLoginField(*mapping))
            continue;
        int type = 0;
        const void* value = store.GetField(mapping->GetStoreField(), &type);
        if (value == nullptr || !Copies(*mapping, value, type))
            continue;
        set(mapping->GetQBField(), value, type);
        ++copied;
    }
    return copied;
}

void CSyncEngine::ApplyStoreToQBFields(CStoreCustomer& store, CQBCustomer& qb, int mask)
{
    ApplyStoreToQBByList(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS), store, qb, mask);
}

void CSyncEngine::ApplyQBToStoreFields(CQBCustomer& qb, CStoreCustomer& store, int mask)
{
    // "qb_listid" has no mapping name: the association is the record's own member.
    CopyTextBounded(store.m_qbListId, sizeof store.m_qbListId, qb.m_header.m_listID);
    ApplyQBToStore(*this, m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS), qb, store, mask,
                   LogTextTooLong("QB Customer", qb.m_name));
    // QuickBooks' cut form of a longer text the store holds stays out: what
    // the record carries is what the store will hold.
    if (store.m_id != 0 && m_store != nullptr)
        m_store->LeaveOutShortenedForms(&store);
}

std::function<void(const char*, size_t, size_t)> CSyncEngine::LogTextTooLong(const char* record, const char* name)
{
    return [this, record, name](const char* field, size_t length, size_t kept) {
        Log("Leaving %s of %s '%s' out of the Kestrine update: %d characters, more than the %d the store's record "
            "keeps",
            field, record, name, static_cast<int>(length), static_cast<int>(kept));
    };
}

void CSyncEngine::TellStoreQuickBooksLimits()
{
    StoreTextLimits products;
    const int kinds[] = {QB_ITEM_INVENTORY, QB_ITEM_NON_INVENTORY, QB_ITEM_INVENTORY_ASSEMBLY, QB_ITEM_GROUP};
    for (const int kind : kinds) {
        CQBItem scratch(nullptr);
        scratch.m_kind = kind;
        AddQuickBooksLimits(*ItemMappings(kind), scratch, kNumberedItemBase, products);
    }
    StoreTextLimits customers;
    CQBCustomer scratch(nullptr);
    AddQuickBooksLimits(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS), scratch, kUniqueNameBase, customers);
    m_store->SetQuickBooksLimits(products, customers);
    m_store->SetNameHeldCheck([this](bool forCustomers, const std::string& plainName, const char* listID) {
        return NameHeldElsewhere(forCustomers, plainName, listID);
    });
    m_store->SetListUnreadNotice([this](bool forCustomers, const char* error) {
        const char* noun = forCustomers ? "customers" : "products";
        SetNonFatalError();
        Log("Unable to download the list of %s from Kestrine to compare with the store's own records: texts "
            "QuickBooks may have shortened are left out of this synchronization's updates, QuickBooks records "
            "without a link wait, and the next synchronization scans all %s: %.1000s",
            noun, noun, error);
        // The left-out texts would otherwise wait for their record's next
        // edit, and the records left unlinked for a change in QuickBooks
        // after this run's start. Saved at once, a run that fails later
        // still leaves it. Met before the phase of their kind took this
        // run's flag (settling a pair at the run's start), it is that
        // phase's to take for the next run: a full scan now would read the
        // same list again, and the whole phase would fail with it.
        const int bit = forCustomers ? 2 : 1;
        int& flags = forCustomers ? m_profile.m_customerSyncFlags : m_profile.m_productSyncFlags;
        const bool asked = (flags & kFullScanFlag) != 0;
        flags |= kFullScanFlag;
        if (forCustomers)
            m_profile.SaveCustomerSyncFlags();
        else
            m_profile.SaveProductSyncFlags();
        if (!(m_phasesBegun & bit) && !asked) {
            flags &= ~kFullScanFlag;
            m_fullScanForNextRun |= bit;
        }
    });
}

bool CSyncEngine::NameHeldElsewhere(bool customers, const std::string& plainName, const char* listID)
{
    if (!m_session)
        return true;
    Lookup found;
    std::string holder;
    if (customers) {
        std::unique_ptr<CQBCustomer> customer;
        found = FindQBCustomerNamed(plainName.c_str(), &customer);
        if (customer)
            holder = customer->m_header.m_listID;
    } else {
        std::unique_ptr<CQBItem> item;
        found = FindQBItemNamed(plainName.c_str(), &item);
        if (item)
            holder = item->m_header.m_listID;
    }
    if (found == Lookup::None)
        return false;
    return found == Lookup::Failed || !TextEqualsNoCase(holder.c_str(), listID);
}

int CSyncEngine::ApplyStoreLoginToQB(CStoreCustomer& store, CQBCustomer& qb, int mask)
{
    const int copied = ApplyStoreToQB(
        m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS), store,
        [&qb](const char* name, const void* value, int type) { qb.SetField(name, value, type); }, mask, true);
    return copied > 0 ? 1 : 0;
}

namespace {

// The store-to-QuickBooks custom-field copies of a list, through the
// writer of the record's kind; 0 at the first write that fails.
template <class QBRecordType, class Writers>
int ApplyCustomFields(const CSyncEngine& engine, CQBSession& session, CFieldMappingList& list, CStoreRecord& store,
                      QBRecordType& qb, int mask, bool loginOnly, const Writers& writers)
{
    // QuickBooks below qbXML 3.0 has no custom fields to write.
    if (session.GetHostQBXMLVersion() < 3.0)
        return 1;
    for (CFieldMapping* mapping = list.GetFirst(); mapping != nullptr; mapping = list.GetNext()) {
        if (!Takes(*mapping, MAP_STORE_TO_QB, mask) || !(mapping->m_flags & MAP_QB_CUSTOM))
            continue;
        if (loginOnly && !IsLoginField(*mapping))
            continue;
        int type = 0;
        const void* value = store.GetField(mapping->GetStoreField(), &type);
        if (value == nullptr || !engine.Copies(*mapping, value, type))
            continue;
        if (!writers(qb, mapping->GetQBGroup(), mapping->GetQBName(), value, type))
            return 0;
    }
    return 1;
}

// The custom-field writer that fits a value's type; other types write
// nothing.
struct CustomerFieldWriter {
    CSyncEngine& engine;
    int operator()(CQBCustomer& record, const char* owner, const char* name, const void* value, int type) const
    {
        switch (type) {
        case VALUE_TEXT: return engine.SetCustomerCustomField(record, owner, name, static_cast<const char*>(value));
        case VALUE_DOUBLE:
            return engine.SetCustomerCustomFieldDouble(record, owner, name, *static_cast<const double*>(value));
        case VALUE_INT: return engine.SetCustomerCustomFieldInt(record, owner, name, *static_cast<const int*>(value));
        default: return 1;
        }
    }
};

struct ItemFieldWriter {
    CSyncEngine& engine;
    int operator()(CQBItem& record, const char* owner, const char* name, const void* value, int type) const
    {
        switch (type) {
        case VALUE_TEXT: return engine.SetItemCustomField(record, owner, name, static_cast<const char*>(value));
        case VALUE_DOUBLE:
            return engine.SetItemCustomFieldDouble(record, owner, name, *static_cast<const double*>(value));
        case VALUE_INT: return engine.SetItemCustomFieldInt(record, owner, name, *static_cast<const int*>(value));
        default: return 1;
        }
    }
};

}  // namespace

int CSyncEngine::ApplyStoreLoginToQBCustomFields(CStoreCustomer& store, CQBCustomer& qb, int mask)
{
    return ApplyCustomFields(*this, *m_session, m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS), store, qb, mask, true,
                             CustomerFieldWriter{*this});
}

int CSyncEngine::ApplyStoreToQBCustomFields(CStoreRecord& store, CQBCustomer& qb, int mask)
{
    return ApplyCustomFields(*this, *m_session, m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS), store, qb, mask, false,
                             CustomerFieldWriter{*this});
}

CFieldMappingList* CSyncEngine::ItemMappings(int kind)
{
    switch (kind) {
    case QB_ITEM_INVENTORY: return &m_profile.GetFieldMappings(MAPPINGS_INVENTORY_ITEMS);
    case QB_ITEM_NON_INVENTORY: return &m_profile.GetFieldMappings(MAPPINGS_NON_INVENTORY_ITEMS);
    case QB_ITEM_INVENTORY_ASSEMBLY: return &m_profile.GetFieldMappings(MAPPINGS_INVENTORY_ASSEMBLIES);
    case QB_ITEM_GROUP: return &m_profile.GetFieldMappings(MAPPINGS_ITEM_GROUPS);
    default: return nullptr;
    }
}

void CSyncEngine::ApplyStoreToQBItemFields(CStoreProduct& store, CQBItem& qb, int mask)
{
    // The list follows the item's kind: a new item must have its kind
    // before its fields are copied.
    if (CFieldMappingList* list = ItemMappings(qb.m_kind))
        ApplyStoreToQBByList(*list, store, qb, mask);
}

void CSyncEngine::ApplyQBToStoreItemFields(CQBItem& qb, CStoreProduct& store, int mask)
{
    CopyTextBounded(store.m_qbListId, sizeof store.m_qbListId, qb.m_header.m_listID);
    if (CFieldMappingList* list = ItemMappings(qb.m_kind))
        ApplyQBToStore(*this, *list, qb, store, mask, LogTextTooLong("QB Item", qb.m_name));
    // As a customer's: a cut or numbered name of a longer code stays out.
    if (store.m_id != 0 && m_store != nullptr)
        m_store->LeaveOutShortenedForms(&store);
}

int CSyncEngine::ApplyStoreToQBItemCustomFields(CStoreProduct& store, CQBItem& qb, int mask)
{
    CFieldMappingList* list = ItemMappings(qb.m_kind);
    if (list == nullptr)
        return 1;
    return ApplyCustomFields(*this, *m_session, *list, store, qb, mask, false,
                             ItemFieldWriter{*this});
}

// ---- look-ups ----

bool CSyncEngine::GetMappedRefNumber(CFieldMappingList& list, CStoreRecord& store, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return false;
    buffer[0] = '\0';
    for (CFieldMapping* mapping = list.GetFirst(); mapping != nullptr; mapping = list.GetNext()) {
        if ((mapping->m_flags & (MAP_STORE_TO_QB | MAP_ON_CREATE)) != (MAP_STORE_TO_QB | MAP_ON_CREATE) ||
            (mapping->m_flags & MAP_QB_CUSTOM) || !TextEqualsNoCase(mapping->GetQBField(), "refnumber"))
            continue;
        int type = 0;
        const void* value = store.GetField(mapping->GetStoreField(), &type);
        // A store field the order does not have gives no number: the
        // transaction gets none either, so there is nothing to look for.
        if (value == nullptr)
            return false;
        ValueToBuffer(value, type, buffer, size);
        return true;
    }
    return false;
}

namespace {

// The customer name that the mapping list gives a store record: the store
// field of the first mapping to QuickBooks' "name", else "ship_name".
// False when the record has no usable value.
bool MappedCustomerName(CFieldMappingList& list, CStoreRecord& store, char* name, size_t size)
{
    const char* field = "ship_name";
    for (CFieldMapping* mapping = list.GetFirst(); mapping != nullptr; mapping = list.GetNext()) {
        if (TextEqualsNoCase(mapping->GetQBField(), "name")) {
            field = mapping->GetStoreField();
            break;
        }
    }
    int type = 0;
    const void* value = store.GetField(field, &type);
    if (value == nullptr)
        return false;
    switch (type) {
    case VALUE_TEXT: CopyTextBounded(name, size, static_cast<const char*>(value)); break;
    case VALUE_DOUBLE: std::snprintf(name, size, "%.2f", *static_cast<const double*>(value)); break;
    case VALUE_INT: std::snprintf(name, size, "%d", *static_cast<const int*>(value)); break;
    default: return false;
    }
    // A name of blanks only (the "ship_name" of a customer without first
    // and last name is a lone blank) names nobody.
    return std::strspn(name, " ") != std::strlen(name);
}

}  // namespace

Lookup CSyncEngine::FindQBCustomerNamed(const char* name, std::unique_ptr<CQBCustomer>* found)
{
    char stored[sizeof(QBCustomerFields::m_name)];
    CopyTextBounded(stored, sizeof stored, name);
    return Found(m_session->FindCustomerByName(stored), found);
}

Lookup CSyncEngine::FindQBItemNamed(const char* name, std::unique_ptr<CQBItem>* found)
{
    char stored[sizeof(QBItemFields::m_name)];
    CopyTextBounded(stored, sizeof stored, name);
    return Found(m_session->FindItemByName(stored, 1), found);
}

Lookup CSyncEngine::FindQBCustomerByMappedName(CStoreCustomer& customer, std::unique_ptr<CQBCustomer>* found)
{
    found->reset();
    char name[210];
    if (!MappedCustomerName(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS), customer, name, sizeof name))
        return Lookup::None;
    return FindQBCustomerNamed(name, found);
}

namespace {

// A store record that may be linked to the QuickBooks record listID: it has
// no link, its link was found missing, or it names that very record.
bool FreeFor(const char* qbListId, const char* listID)
{
    return qbListId[0] == '\0' || std::strcmp(qbListId, "none") == 0 || std::strcmp(qbListId, listID) == 0;
}

}  // namespace

namespace {

std::string LowerCut(const char* text, size_t width)
{
    std::string key(text != nullptr ? text : "");
    if (key.size() > width)
        key.resize(width);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// The first record of a name that is free for listID; it is taken.
template <class Record>
Lookup TakeFree(std::map<std::string, std::vector<Record*>>& index, const std::string& key, const char* listID,
                std::map<int, std::string>& taken, int* storeId)
{
    *storeId = 0;
    const auto named = index.find(key);
    if (named == index.end())
        return Lookup::None;
    for (Record* record : named->second) {
        if (record->m_deleted || record->m_id <= 0 || !FreeFor(record->m_qbListId, listID))
            continue;
        const auto other = taken.find(record->m_id);
        if (other != taken.end() && other->second != listID)
            continue;
        // Taken: no other QuickBooks record of the run links to it. The
        // record itself keeps the link the store holds (none): written into
        // it, the first link would take the store for linked already and
        // send it nothing where the values agree, and the store's record
        // would stay unlinked, first linked again by every store pass.
        taken[record->m_id] = listID;
        *storeId = record->m_id;
        return Lookup::Found;
    }
    return Lookup::None;
}

}  // namespace

Lookup CSyncEngine::FindStoreCustomerByMappedName(CQBCustomer& customer, int* storeId)
{
    *storeId = 0;
    const size_t width = sizeof(QBCustomerFields::m_name) - 1;
    if (!m_customersIndexed) {
        CStoreCustomerList* all = m_store->CustomersReadOnce();
        if (all == nullptr)
            return Lookup::Failed;  // logged by the list's notice, which asks for a full scan
        m_customersIndexed = true;
        CFieldMappingList& list = m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
        for (CStoreCustomer* store = all->GetFirst(); store != nullptr; store = all->GetNext()) {
            char name[210];
            if (MappedCustomerName(list, *store, name, sizeof name))
                m_storeCustomersByName[LowerCut(name, width)].push_back(store);
        }
    }
    return TakeFree(m_storeCustomersByName, LowerCut(customer.m_name, width), customer.m_header.m_listID,
                    m_takenStoreCustomers, storeId);
}

Lookup CSyncEngine::FindStoreProductByCode(CQBItem& item, int* productId)
{
    *productId = 0;
    if (!m_productsIndexed) {
        CStoreProductList* all = m_store->ProductsReadOnce();
        if (all == nullptr)
            return Lookup::Failed;  // logged by the list's notice, which asks for a full scan
        m_productsIndexed = true;
        for (CStoreProduct* product = all->GetFirst(); product != nullptr; product = all->GetNext())
            m_storeProductsByCode[LowerCut(product->m_code, kItemNameLength)].push_back(product);
    }
    return TakeFree(m_storeProductsByCode, LowerCut(item.m_name, kItemNameLength), item.m_header.m_listID,
                    m_takenStoreProducts, productId);
}

Lookup CSyncEngine::FindQBCustomerForOrder(CFieldMappingList& orderList, CStoreOrder& order,
                                           std::unique_ptr<CQBCustomer>* found)
{
    found->reset();
    const int direction = m_profile.m_customerSyncDirection;
    // Only a customer with a store id is one of the store's customers.
    const bool byCustomer = order.m_customer != nullptr && order.m_customer->m_id > 0 && (direction == 0 || direction == 1);
    CFieldMappingList& list = byCustomer ? m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS) : orderList;
    CStoreRecord& record = byCustomer ? static_cast<CStoreRecord&>(*order.m_customer) : order;
    char name[210];
    if (!MappedCustomerName(list, record, name, sizeof name))
        return Lookup::None;
    return FindQBCustomerNamed(name, found);
}

namespace {

// Whether the session's last request was refused because the name is taken
// (status 3100). Any other failure, a transport failure above all, says
// nothing about the name: adding under a numbered name then would give the
// customer a name it must not have, or a second customer when QuickBooks
// performed the add whose reply was lost.
bool NameInUse(CQBSession& session)
{
    const CQBStatus* status = session.LastStatus();
    return status != nullptr && std::strcmp(status->m_statusCode, "3100") == 0;
}

}  // namespace

int CSyncEngine::AddQBCustomerUniqueName(CQBCustomer& customer)
{
    // Each name is kept before its add goes out: when the reply never
    // arrives, the next run finds the customer by it (SettlePendingAdds).
    auto add = [this, &customer]() {
        KeepPendingAdd(AddKind::Customer, m_pendingAddFor, customer.m_name);
        return m_session->AddCustomer(&customer);
    };
    if (add())
        return 1;
    if (!NameInUse(*m_session))
        return 0;
    char base[kUniqueNameBase + 1];
    CopyTextBounded(base, sizeof base, customer.m_name);
    // Numbers make a taken name unique; they do not make a name of a
    // customer that has none (QuickBooks would get " 001", " 002", ...).
    if (std::strspn(base, " ") == std::strlen(base))
        return 0;
    for (int i = 1; i <= 10; ++i) {
        Pump();
        std::snprintf(customer.m_name, sizeof customer.m_name, "%s %03d", base, i);
        if (add())
            return 1;
        if (!NameInUse(*m_session))
            return 0;
    }
    // QuickBooks refused every name: nothing was added.
    ClearPendingAdd(AddKind::Customer, m_pendingAddFor);
    Pump();
    return 0;
}

int CSyncEngine::ModifyQBCustomer(CQBCustomer& customer)
{
    return m_session->ModifyCustomer(&customer);
}

// ---- adds whose reply may be lost ----

std::map<int, std::string>& CSyncEngine::PendingAdds(AddKind kind)
{
    return kind == AddKind::Customer ? m_profile.m_pendingCustomerAdds : m_profile.m_pendingItemAdds;
}

void CSyncEngine::KeepPendingAdd(AddKind kind, int storeId, const char* name)
{
    if (storeId <= 0)
        return;
    std::map<int, std::string>& adds = PendingAdds(kind);
    auto kept = adds.find(storeId);
    if (kept != adds.end() && kept->second == name)
        return;
    adds[storeId] = name;
    m_profile.SavePendingAdds();
}

void CSyncEngine::ClearPendingAdd(AddKind kind, int storeId)
{
    if (PendingAdds(kind).erase(storeId) != 0)
        m_profile.SavePendingAdds();
}

namespace {

// A record QuickBooks holds under an add's name is the add's own unless its
// "SyncID-" links it to another store record.
template <class Record>
bool MadeForStoreRecord(Record& record, const char* syncIdName, int storeId)
{
    const CQBDataExt* link = record.FindDataExt(syncIdName);
    return link == nullptr || std::atoi(link->m_dataExtValue) == storeId;
}

}  // namespace

int CSyncEngine::SettlePendingAdds()
{
    // Pairs whose writes got no answer are settled before anything is
    // compared with what they agreed on.
    if (!SettleAgreements())
        return 0;
    // Copies: each settled add leaves the profile's list.
    const std::map<int, std::string> customers = m_profile.m_pendingCustomerAdds;
    for (const auto& add : customers) {
        if (!SettlePendingCustomerAdd(add.first, add.second.c_str()))
            return 0;
    }
    const std::map<int, std::string> items = m_profile.m_pendingItemAdds;
    for (const auto& add : items) {
        if (!SettlePendingItemAdd(add.first, add.second.c_str()))
            return 0;
    }
    return 1;
}

int CSyncEngine::SettlePendingCustomerAdd(int storeId, const char* name)
{
    std::unique_ptr<CQBCustomer> customer;
    switch (FindQBCustomerNamed(name, &customer)) {
    case Lookup::Failed: return QuickBooksError();
    case Lookup::None: break;
    case Lookup::Found:
        if (!MadeForStoreRecord(*customer, m_syncIdName, storeId))
            break;
        Log("Linking QB Customer '%s' to Kestrine Customer #%d", customer->m_name, storeId);
        if (!SetCustomerCustomFieldInt(*customer, QB_OWNER_ID, m_syncIdName, storeId))
            return QuickBooksError();
        if (!WriteStoreCustomerLink(storeId, *customer))
            return 0;
        // A first link: both records take the first-link values. Without the
        // store's list it waits for the pass that meets the pair.
        CStoreCustomer* store = nullptr;
        if (m_refusedCustomerLinks.count(storeId) == 0 && StoreCustomerNow(storeId, &store) == Lookup::Found &&
            FirstLinkCustomer(*customer, *store) == 0)
            return 0;
        break;
    }
    ClearPendingAdd(AddKind::Customer, storeId);
    return 1;
}

int CSyncEngine::SettlePendingItemAdd(int productId, const char* name)
{
    std::unique_ptr<CQBItem> item;
    switch (FindQBItemNamed(name, &item)) {
    case Lookup::Failed: return QuickBooksError();
    case Lookup::None: break;
    case Lookup::Found:
        if (!MadeForStoreRecord(*item, m_syncIdName, productId))
            break;
        Log("Linking QB Item '%s' to Kestrine Product #%d", item->m_name, productId);
        // Nothing has taken stock off the new item yet: what it holds is what
        // the add gave it from the store.
        if ((item->m_kind == QB_ITEM_INVENTORY || item->m_kind == QB_ITEM_INVENTORY_ASSEMBLY) &&
            item->FindDataExt(m_syncIvName) == nullptr &&
            !SetItemCustomFieldInt(*item, QB_OWNER_ID, m_syncIvName, item->m_quantityOnHand))
            return QuickBooksError();
        if (!SetItemCustomFieldInt(*item, QB_OWNER_ID, m_syncIdName, productId))
            return QuickBooksError();
        if (!WriteStoreProductLink(productId, *item))
            return 0;
        CStoreProduct* store = nullptr;
        if (m_refusedProductLinks.count(productId) == 0 && StoreProductNow(productId, &store) == Lookup::Found) {
            if (!PriceFromComponents(*item))
                return QuickBooksError();
            if (FirstLinkItem(*item, *store, false) == 0)
                return 0;
        }
        break;
    }
    ClearPendingAdd(AddKind::Item, productId);
    return 1;
}

int CSyncEngine::WriteStoreCustomerLink(int storeId, CQBCustomer& customer)
{
    // Only the link: the customer's values and its change mark stay as the
    // store holds them.
    CStoreCustomer link;
    link.m_id = storeId;
    CopyTextBounded(link.m_qbListId, sizeof link.m_qbListId, customer.m_header.m_listID);
    Pump();
    if (m_store->SyncCustomer(&link, STORE_SYNC_OVERWRITE | STORE_SYNC_OVERWRITE_LIST_ID, nullptr, nullptr, nullptr))
        return 1;
    if (ClassifyStoreFailure("Tandrel_Customer") != StoreRefusal::NotFound)
        return StoreError();
    m_refusedCustomerLinks[storeId] = customer.m_header.m_listID;
    return 1;
}

int CSyncEngine::WriteStoreProductLink(int productId, CQBItem& item)
{
    // Only the link, not as a synchronization, which would clear the
    // store's change mark: an edit made in the store before the run must
    // still win over QuickBooks and reach the item in the product phase.
    CStoreProduct link;
    link.m_id = productId;
    CopyTextBounded(link.m_qbListId, sizeof link.m_qbListId, item.m_header.m_listID);
    Pump();
    if (m_store->SyncProduct(&link, STORE_SYNC_OVERWRITE | STORE_SYNC_OVERWRITE_LIST_ID, nullptr, nullptr))
        return 1;
    // A product deleted in the store since: the deletion pass takes the
    // item as this product's.
    if (ClassifyStoreFailure("Tandrel_Product") != StoreRefusal::NotFound)
        return StoreError();
    SetNonFatalError();
    Log("Unable to link QB Item '%s' to Kestrine Product #%d: %.1000s", item.m_name, productId, m_store->ErrorText());
    m_refusedProductLinks[productId] = item.m_header.m_listID;
    return 1;
}
