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
void ApplyQBToStore(CFieldMappingList& list, QBRecordType& qb, CStoreRecord& store, int mask, FillMode mode,
                    const std::function<void(const char*, size_t, size_t)>& tooLong)
{
    auto write = [&store, mode, &tooLong](const char* name, const void* value, int type) {
        const size_t capacity = store.TextCapacity(name);
        if (capacity != 0) {
            const size_t length = TextLength(value, type);
            if (length > capacity) {
                tooLong(name, length, capacity);
                return;
            }
        }
        int currentType = 0;
        const void* current = mode == FILL_ALL ? nullptr : store.GetField(name, &currentType);
        if (!CSyncEngine::KeepsCurrent(mode, value, type, current, currentType))
            store.SetField(name, value, type);
    };
    for (CFieldMapping* mapping = list.GetFirst(); mapping != nullptr; mapping = list.GetNext()) {
        if (!Takes(*mapping, MAP_QB_TO_STORE, mask))
            continue;
        if (mapping->m_flags & MAP_QB_CUSTOM) {
            if (const CQBDataExt* field = qb.FindDataExt(mapping->GetQBName()))
                write(mapping->GetStoreField(), field->m_dataExtValue, VALUE_TEXT);
            continue;
        }
        int type = 0;
        if (const void* value = qb.GetField(mapping->GetQBField(), &type))
            write(mapping->GetStoreField(), value, type);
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

// A value that holds nothing: an empty text, or an amount of zero. A
// QuickBooks item without a price or cost reads as 0.00, so an amount of
// zero is all an absent one can be told by.
bool IsEmptyValue(const void* value, int type)
{
    if (value == nullptr)
        return false;
    if (type == VALUE_TEXT)
        return static_cast<const char*>(value)[0] == '\0';
    if (type == VALUE_DOUBLE)
        return *static_cast<const double*>(value) == 0.0;
    return false;
}

}  // namespace

bool CSyncEngine::KeepsCurrent(FillMode mode, const void* value, int type, const void* current, int currentType)
{
    if (mode == FILL_ALL || !IsEmptyValue(value, type))
        return false;
    if (mode == FILL_SKIP_EMPTY)
        return true;
    return current != nullptr && (currentType == VALUE_TEXT || currentType == VALUE_DOUBLE) &&
           !IsEmptyValue(current, currentType);
}

// ---- custom-field writers ----

int CSyncEngine::SetListCustomField(const char* listID, const QBListHeader* read, const char* listType,
                                    CQBDataExtList& fields,
                                    const char* owner, const char* name, const char* text)
{
    CQBDataExt* field = FindDataExtIn(&fields, name);
    const std::string value = FieldValue(owner, text);
    const AddKind kind = TextEqualsNoCase(listType, "Customer") ? AddKind::Customer : AddKind::Item;
    if (value.empty()) {
        if (field == nullptr)
            return 1;
        WillWriteQB(kind, listID, read);
        if (!CheckQBWrite(m_session->DeleteListDataExt(field->m_ownerID, field->m_dataExtName, listID, listType)))
            return 0;
        TookQBWrite(kind, listID);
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
        WillWriteQB(kind, listID, read);
        if (!CheckQBWrite(m_session->ModifyListDataExt(listID, listType, &changed)))
            return 0;
        TookQBWrite(kind, listID);
        CopyTextBounded(field->m_dataExtValue, sizeof field->m_dataExtValue, value.c_str());
        return 1;
    }
    std::unique_ptr<CQBDataExt> added(new CQBDataExt(nullptr));
    added->Set(owner, name, "", value.c_str());
    WillWriteQB(kind, listID, read);
    if (!CheckQBWrite(m_session->AddListDataExt(listID, listType, added.get())))
        return 0;
    TookQBWrite(kind, listID);
    fields.Add(added.release(), LIST_TAIL);
    return 1;
}

int CSyncEngine::SetItemCustomField(CQBItem& item, const char* owner, const char* name, const char* text)
{
    return SetListCustomField(item.m_header.m_listID, &item.m_header, "Item", item.m_dataExts.Edit(),
                              owner, name, text);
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
    return SetListCustomField(customer.m_header.m_listID, &customer.m_header, "Customer",
                              customer.m_dataExts.Edit(), owner, name, text);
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
        if (value == nullptr)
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
    ApplyQBToStore(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS), qb, store, mask, m_fillMode,
                   LogTextTooLong("QB Customer", qb.m_name));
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
        Log("Unable to download the list of %s from Kestrine to compare with the texts QuickBooks may have "
            "shortened: such texts are left out of this synchronization's updates, and the next synchronization "
            "scans all %s: %.1000s",
            noun, noun, error);
        // The left-out texts would otherwise wait for their record's next
        // edit. Asked for only now, in the phase of their kind, which has
        // taken this run's flag already; saved at once, a run that fails
        // later still leaves it.
        if (forCustomers) {
            m_profile.m_customerSyncFlags |= kFullScanFlag;
            m_profile.SaveCustomerSyncFlags();
        } else {
            m_profile.m_productSyncFlags |= kFullScanFlag;
            m_profile.SaveProductSyncFlags();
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
int ApplyCustomFields(CQBSession& session, CFieldMappingList& list, CStoreRecord& store, QBRecordType& qb, int mask,
                      bool loginOnly, const Writers& writers)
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
        if (value == nullptr)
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
    return ApplyCustomFields(*m_session, m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS), store, qb, mask, true,
                             CustomerFieldWriter{*this});
}

int CSyncEngine::ApplyStoreToQBCustomFields(CStoreRecord& store, CQBCustomer& qb, int mask)
{
    return ApplyCustomFields(*m_session, m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS), store, qb, mask, false,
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
        ApplyQBToStore(*list, qb, store, mask, m_fillMode, LogTextTooLong("QB Item", qb.m_name));
}

int CSyncEngine::ApplyStoreToQBItemCustomFields(CStoreProduct& store, CQBItem& qb, int mask)
{
    CFieldMappingList* list = ItemMappings(qb.m_kind);
    if (list == nullptr)
        return 1;
    return ApplyCustomFields(*m_session, *list, store, qb, mask, false,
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

// Whether a store record's text reads as QuickBooks holds a name: cut to
// its width, case ignored.
bool SameQBName(const char* storeText, const char* qbName, size_t width)
{
    const std::string cut = std::string(storeText).substr(0, width);
    return TextEqualsNoCase(cut.c_str(), qbName);
}

// A store record that may be linked to the QuickBooks record listID: it has
// no link, its link was found missing, or it names that very record.
bool FreeFor(const char* qbListId, const char* listID)
{
    return qbListId[0] == '\0' || std::strcmp(qbListId, "none") == 0 || std::strcmp(qbListId, listID) == 0;
}

}  // namespace

template <class Record>
Lookup CSyncEngine::FindStoreRecordFor(std::unique_ptr<CLinkedList<Record>>& cache,
                                       int (CStoreClient::*readAll)(CLinkedList<Record>*), const char* listID,
                                       const std::function<bool(Record&)>& named, int* storeId)
{
    *storeId = 0;
    if (!cache) {
        auto all = std::make_unique<CLinkedList<Record>>(1);
        if (!(m_store.get()->*readAll)(all.get()))
            return Lookup::Failed;
        cache = std::move(all);
    }
    for (Record* record = cache->GetFirst(); record != nullptr; record = cache->GetNext()) {
        if (record->m_deleted || record->m_id <= 0 || !FreeFor(record->m_qbListId, listID) || !named(*record))
            continue;
        // Taken: no other QuickBooks record of the run links to it.
        CopyTextBounded(record->m_qbListId, sizeof record->m_qbListId, listID);
        *storeId = record->m_id;
        return Lookup::Found;
    }
    return Lookup::None;
}

Lookup CSyncEngine::FindStoreCustomerByMappedName(CQBCustomer& customer, int* storeId)
{
    CFieldMappingList& list = m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
    return FindStoreRecordFor<CStoreCustomer>(
        m_storeCustomersByName, &CStoreClient::GetAllCustomers, customer.m_header.m_listID,
        [&list, &customer](CStoreCustomer& store) {
            char name[210];
            return MappedCustomerName(list, store, name, sizeof name) &&
                   SameQBName(name, customer.m_name, sizeof(QBCustomerFields::m_name) - 1);
        },
        storeId);
}

Lookup CSyncEngine::FindStoreProductByCode(CQBItem& item, int* productId)
{
    return FindStoreRecordFor<CStoreProduct>(
        m_storeProductsByCode, &CStoreClient::GetAllProducts, item.m_header.m_listID,
        [&item](CStoreProduct& product) { return SameQBName(product.m_code, item.m_name, kItemNameLength); },
        productId);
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
        if (!m_session->AddCustomer(&customer))
            return 0;
        WroteQB(AddKind::Customer, customer.m_header);
        return 1;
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

// ---- the run's own writes ----

namespace {

std::string QBWriteKey(AddKind kind, const char* listID)
{
    return std::string(kind == AddKind::Customer ? "Customer " : "Item ") + listID;
}

// What tells a record's state before a write from the one after it.
std::string QBState(const QBListHeader& header)
{
    return std::string(header.m_editSequence) + " " + header.m_timeModified;
}

}  // namespace

void CSyncEngine::WillWriteQB(AddKind kind, const char* listID, const QBListHeader* read)
{
    if (listID == nullptr || listID[0] == '\0')
        return;
    const std::string key = QBWriteKey(kind, listID);
    if (!m_unreadQBWrites.insert(key).second) {
        m_qbWriteBefore.key.clear();
        return;
    }
    const auto found = m_profile.m_qbWrites.find(key);
    m_qbWriteBefore.key = key;
    m_qbWriteBefore.kept = found != m_profile.m_qbWrites.end();
    m_qbWriteBefore.write = m_qbWriteBefore.kept ? found->second : CStoreProfile::QBWrite();
    CStoreProfile::QBWrite& kept = m_profile.m_qbWrites[key];
    // A state that was the run's own already stays its own, written or not.
    const bool ownBefore = read != nullptr && kept.editSequence == read->m_editSequence;
    kept.before = read != nullptr && !ownBefore ? QBState(*read) : "";
    kept.editSequence.clear();
    kept.timeModified.clear();
    m_profile.SaveQBWrite(key);
}

int CSyncEngine::CheckQBWrite(int result)
{
    if (result || m_session->LastStatus() == nullptr || m_qbWriteBefore.key.empty())
        return result;
    const std::string key = m_qbWriteBefore.key;
    m_qbWriteBefore.key.clear();
    m_unreadQBWrites.erase(key);
    if (m_qbWriteBefore.kept)
        m_profile.m_qbWrites[key] = m_qbWriteBefore.write;
    else
        m_profile.m_qbWrites.erase(key);
    m_profile.SaveQBWrite(key);
    return result;
}

void CSyncEngine::TookQBWrite(AddKind kind, const char* listID)
{
    const std::string key = QBWriteKey(kind, listID);
    const auto kept = m_profile.m_qbWrites.find(key);
    if (kept == m_profile.m_qbWrites.end() || kept->second.before.empty())
        return;
    kept->second.before.clear();
    m_profile.SaveQBWrite(key);
}

int CSyncEngine::ModifyQBCustomer(CQBCustomer& customer)
{
    WillWriteQB(AddKind::Customer, customer.m_header.m_listID, &customer.m_header);
    if (!CheckQBWrite(m_session->ModifyCustomer(&customer)))
        return 0;
    WroteQB(AddKind::Customer, customer.m_header);
    return 1;
}

void CSyncEngine::WroteQB(AddKind kind, const QBListHeader& header)
{
    if (header.m_listID[0] == '\0' || header.m_editSequence[0] == '\0')
        return;
    const std::string key = QBWriteKey(kind, header.m_listID);
    m_unreadQBWrites.erase(key);
    CStoreProfile::QBWrite& kept = m_profile.m_qbWrites[key];
    kept.editSequence = header.m_editSequence;
    kept.timeModified = header.m_timeModified;
    kept.before.clear();
    m_profile.SaveQBWrite(key);
}

namespace {

template <class List>
void KeepHeaders(List& list, std::map<std::string, QBListHeader>* held)
{
    for (auto* record = list.GetFirst(); record != nullptr; record = list.GetNext())
        (*held)[record->m_header.m_listID] = record->m_header;
}

}  // namespace

int CSyncEngine::ReadQBStamps(AddKind kind, const std::vector<std::string>& listIDs,
                              std::map<std::string, QBListHeader>* held)
{
    int result;
    if (kind == AddKind::Customer) {
        CQBCustomerList customers(1);
        result = m_session->QueryCustomerStamps(listIDs, &customers);
        KeepHeaders(customers, held);
    } else {
        CQBItemList items(1);
        result = m_session->QueryItemStamps(listIDs, &items);
        KeepHeaders(items, held);
    }
    if (!result && m_session->LastRequestFailed())
        return 0;
    if (listIDs.size() == 1)
        return 1;
    // One record gone makes QuickBooks answer the whole request with an
    // error, or a warning with part of the records: the others are not gone
    // for that. Each one left without an answer is asked alone, and only
    // that answer says whether it is there.
    for (const std::string& listID : listIDs) {
        if (held->count(listID) == 0 && !ReadQBStamps(kind, {listID}, held))
            return 0;
    }
    return 1;
}

int CSyncEngine::ReadBackQBWrites()
{
    // One query per kind reads back all that the step wrote: an order's
    // customer and items, or a record a pass wrote in several requests.
    for (const AddKind kind : {AddKind::Customer, AddKind::Item}) {
        const std::string prefix = QBWriteKey(kind, "");
        std::vector<std::string> listIDs;
        for (const std::string& key : m_unreadQBWrites) {
            if (key.compare(0, prefix.size(), prefix) == 0)
                listIDs.push_back(key.substr(prefix.size()));
        }
        if (listIDs.empty())
            continue;
        std::map<std::string, QBListHeader> held;
        // Left unread: a later read-back of the run, or the next run's start,
        // reads them back.
        if (!ReadQBStamps(kind, listIDs, &held))
            return QuickBooksError();
        for (const std::string& listID : listIDs) {
            const std::string key = prefix + listID;
            m_unreadQBWrites.erase(key);
            const auto found = held.find(listID);
            CStoreProfile::QBWrite& kept = m_profile.m_qbWrites[key];
            if (found == held.end() || (!kept.before.empty() && kept.before == QBState(found->second))) {
                // Gone, or never written: what it holds is not the run's own.
                m_profile.m_qbWrites.erase(key);
            } else {
                kept.editSequence = found->second.m_editSequence;
                kept.timeModified = found->second.m_timeModified;
                kept.before.clear();
            }
            m_profile.SaveQBWrite(key);
        }
    }
    return 1;
}

int CSyncEngine::SettleQBWrites()
{
    for (const auto& write : m_profile.m_qbWrites) {
        if (write.second.editSequence.empty())
            m_unreadQBWrites.insert(write.first);
    }
    if (!ReadBackQBWrites())
        return 0;
    const int64_t cutoff = ParseIsoTime(m_profile.m_lastSynchronization.c_str());
    if (cutoff == 0)
        return 1;
    std::vector<std::string> old;
    for (const auto& write : m_profile.m_qbWrites) {
        if (ParseIsoTime(write.second.timeModified.c_str()) < cutoff)
            old.push_back(write.first);
    }
    for (const std::string& key : old) {
        m_profile.m_qbWrites.erase(key);
        m_profile.SaveQBWrite(key);
    }
    return 1;
}

bool CSyncEngine::OwnQBWrite(AddKind kind, const QBListHeader& header) const
{
    const auto kept = m_profile.m_qbWrites.find(QBWriteKey(kind, header.m_listID));
    return kept != m_profile.m_qbWrites.end() && !kept->second.editSequence.empty() &&
           kept->second.editSequence == header.m_editSequence;
}

int64_t CSyncEngine::QBChangeTime(AddKind kind, const QBListHeader& header) const
{
    return OwnQBWrite(kind, header) ? 0 : ParseIsoTime(header.m_timeModified);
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
    // What an earlier run wrote is its own before anything is compared.
    if (!SettleQBWrites())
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
    return ReadBackQBWrites();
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
