// What both sides of each linked pair last agreed on, as the engine keeps it
// with the store's profile: the layouts, the write of a pair's agreement
// ahead of its writes and after them, the settling of writes that got no
// answer, and the store's own records that first links and full scans
// compare against.
#include "sync/SyncEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/StoreProfile.h"
#include "common/TextCompare.h"
#include "store/StoreCustomer.h"
#include "store/StoreProduct.h"

namespace {

std::string PairKey(AddKind kind, int storeId)
{
    return std::string(kind == AddKind::Customer ? "Customer " : "Product ") + std::to_string(storeId);
}

bool SameValues(const SideValues& a, const SideValues& b)
{
    return a == b;
}

}  // namespace

// ---- layouts and values ----

const CPairLayout& CSyncEngine::LayoutFor(CFieldMappingList& list, bool taxFields)
{
    std::unique_ptr<CPairLayout>& layout = m_layouts[&list];
    if (!layout)
        layout = std::make_unique<CPairLayout>(list, taxFields);
    return *layout;
}

const CPairLayout* CSyncEngine::ItemLayout(int kind)
{
    CFieldMappingList* list = ItemMappings(kind);
    return list != nullptr ? &LayoutFor(*list, true) : nullptr;
}

const CPairLayout& CSyncEngine::CustomerLayout()
{
    return LayoutFor(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS), false);
}

TaxCodes CSyncEngine::Codes() const
{
    return {m_profile.m_productTaxableTaxCode, m_profile.m_productNonTaxableTaxCode};
}

SideValues CSyncEngine::ValuesOf(CQBItem& item)
{
    const CPairLayout* layout = ItemLayout(item.m_kind);
    return layout != nullptr ? QBValuesOf(*layout, item, Codes()) : SideValues();
}

SideValues CSyncEngine::ValuesOf(CQBCustomer& customer)
{
    return QBValuesOf(CustomerLayout(), customer, Codes());
}

// ---- the kept agreements ----

std::map<std::string, CAgreement>& CSyncEngine::Agreements()
{
    if (m_agreementsRead)
        return m_agreements;
    m_agreementsRead = true;
    m_agreements.clear();
    uint64_t last = m_profile.m_agreedThrough;
    uint64_t newest = 0;
    for (const auto& kept : m_profile.m_agreements) {
        CAgreement agreement;
        // A damaged value is no agreement: the pair is a first link again.
        if (!DecodeAgreement(kept.second, &agreement))
            continue;
        if (agreement.seq > last && agreement.seq > newest)
            newest = agreement.seq;
        m_agreements.emplace(kept.first, std::move(agreement));
    }
    // Every agreement up to "Agreed Through" was written by a run that
    // learned how its writes ended. After it, a run was killed: it wrote the
    // agreement of each pair ahead of that pair's writes, and reached the
    // next pair only once they were answered, so only its last one may
    // still be in flight.
    for (auto& kept : m_agreements) {
        CAgreement& agreement = kept.second;
        const bool inFlight = agreement.unknown || (agreement.seq > last && agreement.seq == newest);
        if (inFlight) {
            agreement.unknown = true;
            continue;
        }
        agreement.writesQB = agreement.writesStore = agreement.firstLink = false;
        agreement.prevQB.clear();
        agreement.prevStore.clear();
        agreement.editSequence.clear();
    }
    m_nextSeq = (newest > last ? newest : last) + 1;
    return m_agreements;
}

const CAgreement* CSyncEngine::KeptAgreement(AddKind kind, int storeId, const char* listID, const CPairLayout& layout)
{
    std::map<std::string, CAgreement>& agreements = Agreements();
    const auto kept = agreements.find(PairKey(kind, storeId));
    if (kept == agreements.end())
        return nullptr;
    const CAgreement& agreement = kept->second;
    if (agreement.unknown || agreement.signature != layout.Signature() || listID == nullptr ||
        !TextEqualsNoCase(agreement.listID.c_str(), listID))
        return nullptr;
    return &agreement;
}

void CSyncEngine::SaveAgreement(const std::string& key, const CAgreement* agreement)
{
    Agreements();
    if (agreement != nullptr) {
        m_agreements[key] = *agreement;
        m_profile.m_agreements[key] = EncodeAgreement(*agreement);
    } else {
        if (m_agreements.erase(key) == 0 && m_profile.m_agreements.count(key) == 0)
            return;
        m_profile.m_agreements.erase(key);
    }
    m_profile.SaveAgreement(key);
    m_wroteAgreements = true;
}

bool CSyncEngine::LinkedThisRun(AddKind kind, int storeId) const
{
    return m_linkedThisRun.count(PairKey(kind, storeId)) != 0;
}

void CSyncEngine::BeginPair(AddKind kind, int storeId, const char* listID, const CPairLayout& layout,
                            const CAgreement* kept, const SideValues& qbBefore, const SideValues& storeBefore,
                            const char* editSequence)
{
    PairFailed();
    Agreements();
    if (kept == nullptr)
        m_linkedThisRun.insert(PairKey(kind, storeId));
    m_pair = PairInFlight();
    m_pair.active = true;
    m_pair.key = PairKey(kind, storeId);
    CAgreement& agreement = m_pair.agreement;
    agreement.listID = listID != nullptr ? listID : "";
    agreement.signature = layout.Signature();
    agreement.firstLink = kept == nullptr;
    agreement.prevQB = kept != nullptr ? kept->qb : qbBefore;
    agreement.prevStore = kept != nullptr ? kept->store : storeBefore;
    agreement.qb = qbBefore;
    agreement.store = storeBefore;
    agreement.editSequence = editSequence != nullptr ? editSequence : "";
}

void CSyncEngine::PairWillLeave(const SideValues& qb, const SideValues& store, bool writesQB, bool writesStore)
{
    if (!m_pair.active)
        return;
    CAgreement& agreement = m_pair.agreement;
    agreement.qb = qb;
    agreement.store = store;
    agreement.writesQB = agreement.writesQB || writesQB;
    agreement.writesStore = agreement.writesStore || writesStore;
    agreement.seq = m_nextSeq++;
    SaveAgreement(m_pair.key, &agreement);
    m_pair.saved = true;
}

void CSyncEngine::PairLeft(const SideValues& qb, const SideValues& store)
{
    if (!m_pair.active)
        return;
    m_pair.active = false;
    CAgreement left;
    left.listID = m_pair.agreement.listID;
    left.signature = m_pair.agreement.signature;
    left.qb = qb;
    left.store = store;
    if (m_pair.saved && SameValues(qb, m_pair.agreement.qb) && SameValues(store, m_pair.agreement.store)) {
        // What was kept ahead is what the writes left: its in-flight part
        // only matters to a run that did not learn their outcome.
        left.seq = m_pair.agreement.seq;
        m_agreements[m_pair.key] = left;
        return;
    }
    left.seq = m_nextSeq++;
    SaveAgreement(m_pair.key, &left);
}

void CSyncEngine::AgreeNow(AddKind kind, int storeId, const char* listID, const CPairLayout& layout,
                           const SideValues& qb, const SideValues& store)
{
    BeginPair(kind, storeId, listID, layout, nullptr, qb, store, "");
    PairLeft(qb, store);
}

void CSyncEngine::PairFailed()
{
    if (!m_pair.active)
        return;
    m_pair.active = false;
    // Nothing was written ahead: no write of the pair went out.
    if (!m_pair.saved)
        return;
    m_pair.agreement.unknown = true;
    SaveAgreement(m_pair.key, &m_pair.agreement);
}

void CSyncEngine::ForgetPair(AddKind kind, int storeId)
{
    const std::string key = PairKey(kind, storeId);
    if (m_pair.active && m_pair.key == key)
        m_pair.active = false;
    SaveAgreement(key, nullptr);
}

SideValues CSyncEngine::StoreWillHold(const CPairLayout& layout, const SideValues& before, CStoreRecord& sent)
{
    CStoreCustomFieldOwner& record = static_cast<CStoreCustomFieldOwner&>(sent);
    SideValues values = before;
    values.resize(layout.StoreFields().size(), kChangedValue);
    for (size_t i = 0; i < layout.StoreFields().size(); ++i) {
        const char* name = layout.StoreFields()[i].name.c_str();
        if (!record.IsFieldSet(name))
            continue;
        int type = 0;
        const void* value = record.GetField(name, &type);
        values[i] = HashValue(value, type);
    }
    return values;
}

SideValues CSyncEngine::StoreAheadOfCustomWrites(CFieldMappingList& list, const CPairLayout& layout,
                                                  const SideValues& storeNow, const CAgreement& kept)
{
    // A custom field is written after the record's modification, by a
    // request of its own that moves no EditSequence: a run that never learns
    // how that write ended (a lost reply, a kill, a refusal) cannot tell
    // from the record whether it took. Agreed ahead as sent, the store's
    // value would pass for one QuickBooks holds, and the edit would never
    // reach QuickBooks; agreed as before, it goes again.
    SideValues values = storeNow;
    for (CFieldMapping* mapping = list.GetFirst(); mapping != nullptr; mapping = list.GetNext()) {
        const int wanted = MAP_STORE_TO_QB | MAP_QB_CUSTOM | MAP_ON_UPDATE;
        if ((mapping->m_flags & wanted) != wanted)
            continue;
        const int index = layout.StoreIndex(mapping->GetStoreField());
        if (index < 0 || static_cast<size_t>(index) >= values.size())
            continue;
        const size_t at = static_cast<size_t>(index);
        values[at] = at < kept.store.size() ? kept.store[at] : kChangedValue;
    }
    return values;
}

SideValues CSyncEngine::StoreHolds(const CPairLayout& layout, const SideValues& before, const SideValues& willHold,
                                   CStoreRecord& reply, bool overwrote)
{
    const SideValues held = StoreValuesOf(layout, reply);
    // Left as the store held it, such an edit would go to QuickBooks at
    // whichever later run looked at the record (a full scan, the retry
    // list of a run that failed) and at none other: the same edit would
    // end one way or the other by chance.
    if (overwrote && held.size() == willHold.size())
        return held;
    SideValues values = willHold;
    for (size_t i = 0; i < values.size() && i < held.size(); ++i) {
        const ValueHash was = i < before.size() ? before[i] : kChangedValue;
        if (willHold[i] != was && held[i] != willHold[i])
            values[i] = was;
    }
    return values;
}

void CSyncEngine::AgreeOnReply(AddKind kind, int storeId, const CPairLayout& layout, const char* listID,
                               const SideValues& qbNow, const SideValues& sent, CStoreRecord& reply)
{
    const SideValues held = StoreValuesOf(layout, reply);
    for (size_t i = 0; i < sent.size() && i < held.size(); ++i) {
        // The store kept a value of its own: its change goes when it lists
        // the record, and the pair is agreed then.
        if (sent[i] != kChangedValue && held[i] != sent[i])
            return;
    }
    AgreeNow(kind, storeId, listID, layout, qbNow, held);
}

void CSyncEngine::AgreementsThrough()
{
    PairFailed();
    if (!m_wroteAgreements)
        return;
    m_wroteAgreements = false;
    m_profile.m_agreedThrough = m_nextSeq > 0 ? m_nextSeq - 1 : 0;
    m_profile.SaveAgreedThrough();
}

// ---- settling writes that got no answer ----

std::vector<std::string> CSyncEngine::ComponentListIDs(CQBItem& item)
{
    std::vector<std::string> listIDs;
    if (CQBItemGroupLineList* lines = item.m_groupLines.Peek()) {
        for (CQBItemLine* line = lines->GetFirst(); line != nullptr; line = lines->GetNext())
            listIDs.push_back(line->m_itemRef.Get().m_listID);
    }
    if (CQBAssemblyLineList* lines = item.m_assemblyLines.Peek()) {
        for (CQBItemLine* line = lines->GetFirst(); line != nullptr; line = lines->GetNext())
            listIDs.push_back(line->m_itemInventoryRef.Get().m_listID);
    }
    return listIDs;
}

int CSyncEngine::PriceFromComponents(CQBItem& item)
{
    if (item.m_kind != QB_ITEM_GROUP && item.m_kind != QB_ITEM_INVENTORY_ASSEMBLY)
        return 1;
    std::vector<std::string> wanted;
    for (const std::string& listID : ComponentListIDs(item)) {
        if (!listID.empty() && std::find(wanted.begin(), wanted.end(), listID) == wanted.end())
            wanted.push_back(listID);
    }
    // All components in one request.
    CQBItemList components(1);
    if (!wanted.empty() && !Session().QueryItemsByListID(wanted, &components)) {
        // A component deleted since makes QuickBooks refuse the whole
        // request: each is asked for alone, and the one gone found missing.
        components.RemoveAll();
        for (const std::string& listID : wanted) {
            std::unique_ptr<CQBItem> component;
            const Lookup found = Found(Session().FindItemByListID(listID.c_str()), &component);
            if (found == Lookup::Failed)
                return 0;
            if (found == Lookup::Found)
                components.Add(component.release(), LIST_TAIL);
        }
    }
    CQBItemTable table;
    for (CQBItem* component = components.GetFirst(); component != nullptr; component = components.GetNext())
        table.Add(component);
    if (item.m_kind == QB_ITEM_GROUP)
        TotalGroupItem(item, table);
    else
        SetAssemblyTaxCode(item, table);
    return 1;
}

int CSyncEngine::SettleAgreements()
{
    std::vector<std::string> unsettled;
    for (const auto& kept : Agreements()) {
        if (kept.second.unknown)
            unsettled.push_back(kept.first);
    }
    for (const std::string& key : unsettled) {
        CAgreement agreement = m_agreements[key];
        const bool customer = key.compare(0, 9, "Customer ") == 0;
        const int storeId = std::atoi(key.c_str() + (customer ? 9 : 8));
        SideValues qbNow;
        SideValues storeNow;
        std::string editSequence;
        const CPairLayout* layout = nullptr;
        bool gone = false;
        if (customer) {
            std::unique_ptr<CQBCustomer> record;
            const Lookup found = Found(Session().FindCustomerByListID(agreement.listID.c_str()), &record);
            if (found == Lookup::Failed)
                return QuickBooksError();
            CStoreCustomer* store = nullptr;
            const Lookup inStore = found == Lookup::Found ? StoreCustomerNow(storeId, &store) : Lookup::None;
            if (inStore == Lookup::Failed)
                continue;  // settled by a run that can read the store's list
            gone = found == Lookup::None || inStore == Lookup::None;
            if (!gone) {
                layout = &CustomerLayout();
                qbNow = ValuesOf(*record);
                storeNow = StoreValuesOf(*layout, *store);
                editSequence = record->m_header.m_editSequence;
            }
        } else {
            std::unique_ptr<CQBItem> record;
            const Lookup found = Found(Session().FindItemByListID(agreement.listID.c_str()), &record);
            if (found == Lookup::Failed)
                return QuickBooksError();
            CStoreProduct* store = nullptr;
            const Lookup inStore = found == Lookup::Found ? StoreProductNow(storeId, &store) : Lookup::None;
            if (inStore == Lookup::Failed)
                continue;
            layout = found == Lookup::Found ? ItemLayout(record->m_kind) : nullptr;
            gone = found == Lookup::None || inStore == Lookup::None || layout == nullptr;
            if (!gone) {
                if (!PriceFromComponents(*record))
                    return QuickBooksError();
                qbNow = ValuesOf(*record);
                storeNow = StoreValuesOf(*layout, *store);
                editSequence = record->m_header.m_editSequence;
            }
        }
        // A record gone on either side takes its pair's link with it; the
        // passes find the rest.
        if (gone || agreement.signature != layout->Signature() || !SettleAgreement(agreement, qbNow, editSequence, storeNow)) {
            SaveAgreement(key, nullptr);
            continue;
        }
        agreement.seq = m_nextSeq++;
        SaveAgreement(key, &agreement);
        // A store value found otherwise than the writes left may be one the
        // store's own list will never name: a send that overwrote took the
        // record's change mark with it, edits made before it included. Kept
        // for the store-to-QuickBooks pass, it crosses at the next run, not
        // only at whichever full scan comes.
        if (std::find(agreement.store.begin(), agreement.store.end(), kChangedValue) != agreement.store.end()) {
            std::vector<int>& retry = customer ? m_profile.m_customerRetry : m_profile.m_productRetry;
            if (!RetryListHas(retry, storeId)) {
                retry.push_back(storeId);
                m_profile.SaveRetryLists();
            }
        }
    }
    return 1;
}

// ---- the store's own records ----

Lookup CSyncEngine::StoreProductNow(int id, CStoreProduct** product)
{
    *product = nullptr;
    if (!ConnectStore())
        return Lookup::Failed;
    if (m_store->ProductsReadOnce() == nullptr)
        return Lookup::Failed;  // logged by the list's notice, which asks for a full scan
    *product = m_store->ProductReadOnce(id);
    return *product != nullptr && !(*product)->m_deleted ? Lookup::Found : Lookup::None;
}

Lookup CSyncEngine::StoreCustomerNow(int id, CStoreCustomer** customer)
{
    *customer = nullptr;
    if (!ConnectStore())
        return Lookup::Failed;
    if (m_store->CustomersReadOnce() == nullptr)
        return Lookup::Failed;  // logged by the list's notice, which asks for a full scan
    *customer = m_store->CustomerReadOnce(id);
    return *customer != nullptr && !(*customer)->m_deleted ? Lookup::Found : Lookup::None;
}
