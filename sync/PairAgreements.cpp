#include "sync/PairAgreements.h"

#include <cstdlib>
#include <string>

#include "common/FieldMapping.h"
#include "common/RegistryApi.h"
#include "common/StoreProfile.h"
#include "common/TextCompare.h"
#include "store/StoreCustomFieldOwner.h"
#include "store/StoreRecord.h"

namespace {

std::string PairKey(AddKind kind, int storeId)
{
    return std::string(kind == AddKind::Customer ? "Customer " : "Product ") + std::to_string(storeId);
}

bool KeyOf(const std::string& key, AddKind* kind, int* storeId)
{
    if (key.compare(0, 9, "Customer ") == 0) {
        *kind = AddKind::Customer;
        *storeId = std::atoi(key.c_str() + 9);
        return true;
    }
    if (key.compare(0, 8, "Product ") == 0) {
        *kind = AddKind::Item;
        *storeId = std::atoi(key.c_str() + 8);
        return true;
    }
    return false;
}

// A name the store derives from its parts (first and last name, company):
// a send that sets a part changes it.
bool SetsPartOf(CStoreCustomFieldOwner& record, const char* field)
{
    static const char* const kDerived[] = {"ship_name", "ship_lastfirst", "ship_comp_name",
                                           "bill_name", "bill_lastfirst", "bill_comp_name"};
    for (const char* derived : kDerived) {
        if (!TextEqualsNoCase(derived, field))
            continue;
        const std::string side(field, 5);  // "ship_" or "bill_"
        return record.IsFieldSet((side + "fname").c_str()) || record.IsFieldSet((side + "lname").c_str()) ||
               record.IsFieldSet((side + "comp").c_str());
    }
    return false;
}

void ClearFlight(CAgreement& agreement)
{
    agreement.writesQB = agreement.writesStore = agreement.firstLink = agreement.unknown = false;
    agreement.prevQB.clear();
    agreement.prevStore.clear();
    agreement.editSequence.clear();
}

}  // namespace

// ---- loading ----

std::map<std::string, CAgreement>& CPairAgreements::Loaded()
{
    if (m_loaded)
        return m_agreements;
    m_loaded = true;
    m_agreements.clear();
    const uint64_t last = m_profile.m_agreedThrough;
    uint64_t newest = 0;
    for (const auto& kept : m_profile.m_agreements) {
        CAgreement agreement;
        // A damaged value is no agreement: the pair is a first link again.
        if (!DecodeAgreement(kept.second, &agreement))
            continue;
        if (agreement.seq > newest)
            newest = agreement.seq;
        m_agreements.emplace(kept.first, std::move(agreement));
    }
    // Every agreement up to "Agreed Through" was written by a run that
    // learned how its writes ended, or flagged by it as unknown. After it,
    // a run was killed: it wrote the agreement of each pair ahead of that
    // pair's writes and reached the next pair only once they were answered,
    // so only its last one may still be in flight. That one is flagged in
    // its own value before anything else is written, so that no later
    // "Agreed Through" passes it while no run could settle it.
    std::vector<std::string> flag;
    for (auto& kept : m_agreements) {
        CAgreement& agreement = kept.second;
        if (agreement.unknown)
            continue;
        if (agreement.seq > last && agreement.seq == newest) {
            agreement.unknown = true;
            flag.push_back(kept.first);
            continue;
        }
        ClearFlight(agreement);
    }
    m_nextSeq = (newest > last ? newest : last) + 1;
    for (const std::string& key : flag) {
        const CAgreement agreement = m_agreements[key];
        Save(key, &agreement);
    }
    return m_agreements;
}

bool CPairAgreements::Save(const std::string& key, const CAgreement* agreement)
{
    Loaded();
    const auto was = m_profile.m_agreements.find(key);
    const bool had = was != m_profile.m_agreements.end();
    const std::string before = had ? was->second : std::string();
    if (agreement != nullptr) {
        m_profile.m_agreements[key] = EncodeAgreement(*agreement);
    } else {
        if (!had && m_agreements.count(key) == 0)
            return true;
        m_profile.m_agreements.erase(key);
    }
    int32_t status = m_profile.SaveAgreement(key);
    // A value that was never there is gone already; a profile the registry
    // does not hold (one not saved yet) keeps nothing there to go stale.
    if (status == kRegNotFound)
        status = kRegOk;
    if (status != kRegOk) {
        if (had)
            m_profile.m_agreements[key] = before;
        else
            m_profile.m_agreements.erase(key);
        if (m_refusedStatus == 0) {
            m_refusedStatus = status;
            m_refusedValue = "Agreed Values\\" + key;
        }
        return false;
    }
    if (agreement != nullptr)
        m_agreements[key] = *agreement;
    else
        m_agreements.erase(key);
    m_wrote = true;
    return true;
}

// ---- what the passes ask ----

const CAgreement* CPairAgreements::Kept(AddKind kind, int storeId, const char* listID, const CPairLayout& layout)
{
    std::map<std::string, CAgreement>& agreements = Loaded();
    const auto kept = agreements.find(PairKey(kind, storeId));
    if (kept == agreements.end())
        return nullptr;
    const CAgreement& agreement = kept->second;
    if (agreement.unknown || listID == nullptr || !TextEqualsNoCase(agreement.listID.c_str(), listID))
        return nullptr;
    const bool positional = agreement.qbNames.empty() && agreement.storeNames.empty();
    if (positional ? agreement.signature != layout.Signature()
                   : agreement.qbNames != layout.QBNames() || agreement.storeNames != layout.StoreNames())
        return nullptr;
    return &agreement;
}

bool CPairAgreements::Partial(AddKind kind, int storeId, const char* listID, const CPairLayout& layout,
                              CAgreement* fitted, std::vector<bool>* qbKnown, std::vector<bool>* storeKnown)
{
    std::map<std::string, CAgreement>& agreements = Loaded();
    const auto kept = agreements.find(PairKey(kind, storeId));
    if (kept == agreements.end() || kept->second.unknown || listID == nullptr ||
        !TextEqualsNoCase(kept->second.listID.c_str(), listID))
        return false;
    *fitted = kept->second;
    return FitAgreement(*fitted, layout, qbKnown, storeKnown);
}

bool CPairAgreements::InFlight(AddKind kind, int storeId)
{
    std::map<std::string, CAgreement>& agreements = Loaded();
    const auto kept = agreements.find(PairKey(kind, storeId));
    return kept != agreements.end() && kept->second.unknown;
}

bool CPairAgreements::LinkedThisRun(AddKind kind, int storeId) const
{
    return m_linkedThisRun.count(PairKey(kind, storeId)) != 0;
}

// ---- what the passes tell ----

void CPairAgreements::Begin(AddKind kind, int storeId, const char* listID, const CPairLayout& layout,
                            const CAgreement* kept, const SideValues& qbBefore, const SideValues& storeBefore,
                            const char* editSequence)
{
    Failed();
    Loaded();
    if (kept == nullptr)
        m_linkedThisRun.insert(PairKey(kind, storeId));
    m_pair = PairInFlight();
    m_pair.active = true;
    m_pair.key = PairKey(kind, storeId);
    if (kept != nullptr) {
        m_pair.hadKept = true;
        m_pair.kept = *kept;
    }
    CAgreement& agreement = m_pair.agreement;
    agreement.listID = listID != nullptr ? listID : "";
    agreement.signature = layout.Signature();
    agreement.qbNames = layout.QBNames();
    agreement.storeNames = layout.StoreNames();
    agreement.firstLink = kept == nullptr;
    agreement.prevQB = kept != nullptr ? kept->qb : qbBefore;
    agreement.prevStore = kept != nullptr ? kept->store : storeBefore;
    agreement.qb = qbBefore;
    agreement.store = storeBefore;
    agreement.editSequence = editSequence != nullptr ? editSequence : "";
}

bool CPairAgreements::WillLeave(const SideValues& qb, const SideValues& store, bool writesQB, bool writesStore)
{
    if (Refused()) {
        m_pair.active = false;
        return false;
    }
    if (!m_pair.active)
        return true;
    CAgreement& agreement = m_pair.agreement;
    agreement.qb = qb;
    agreement.store = store;
    agreement.writesQB = agreement.writesQB || writesQB;
    agreement.writesStore = agreement.writesStore || writesStore;
    agreement.seq = m_nextSeq++;
    if (!Save(m_pair.key, &agreement)) {
        m_pair.active = false;
        return false;
    }
    m_pair.saved = true;
    return true;
}

CAgreement CPairAgreements::PairLeaving(const SideValues& qb, const SideValues& store) const
{
    CAgreement left;
    left.listID = m_pair.agreement.listID;
    left.signature = m_pair.agreement.signature;
    left.qbNames = m_pair.agreement.qbNames;
    left.storeNames = m_pair.agreement.storeNames;
    left.qb = qb;
    left.store = store;
    return left;
}

bool CPairAgreements::Left(const SideValues& qb, const SideValues& store)
{
    if (!m_pair.active)
        return !Refused();
    m_pair.active = false;
    CAgreement left = PairLeaving(qb, store);
    if (m_pair.saved && qb == m_pair.agreement.qb && store == m_pair.agreement.store) {
        // What was kept ahead is what the writes left: its in-flight part
        // only matters to a run that did not learn their outcome.
        left.seq = m_pair.agreement.seq;
        m_agreements[m_pair.key] = left;
        return true;
    }
    left.seq = m_nextSeq++;
    return Save(m_pair.key, &left);
}

bool CPairAgreements::Deferred(const SideValues& qb, const SideValues& store, bool tookAll)
{
    if (!m_pair.active)
        return !Refused();
    m_pair.active = false;
    m_deferred[m_pair.key] = {PairLeaving(qb, store), tookAll};
    if (!m_pair.saved)
        return true;
    if (!m_pair.hadKept)
        return Save(m_pair.key, nullptr);
    CAgreement kept = m_pair.kept;
    kept.seq = m_nextSeq++;
    return Save(m_pair.key, &kept);
}

bool CPairAgreements::Met(AddKind kind, int storeId, bool marked)
{
    const auto deferred = m_deferred.find(PairKey(kind, storeId));
    if (deferred == m_deferred.end())
        return true;
    const DeferredPair pair = deferred->second;
    m_deferred.erase(deferred);
    if (!pair.tookAll || marked)
        return true;
    CAgreement agreement = pair.agreement;
    agreement.seq = m_nextSeq++;
    return Save(PairKey(kind, storeId), &agreement);
}

bool CPairAgreements::AgreeDeferred(AddKind kind)
{
    const std::string prefix = PairKey(kind, 0).substr(0, kind == AddKind::Customer ? 9 : 8);
    for (auto at = m_deferred.begin(); at != m_deferred.end();) {
        if (at->first.compare(0, prefix.size(), prefix) != 0) {
            ++at;
            continue;
        }
        CAgreement agreement = at->second.agreement;
        agreement.seq = m_nextSeq++;
        if (!Save(at->first, &agreement))
            return false;
        at = m_deferred.erase(at);
    }
    return true;
}

void CPairAgreements::Failed()
{
    if (!m_pair.active)
        return;
    m_pair.active = false;
    // Nothing was written ahead: no write of the pair went out.
    if (!m_pair.saved)
        return;
    m_pair.agreement.unknown = true;
    Save(m_pair.key, &m_pair.agreement);
}

bool CPairAgreements::AgreeNow(AddKind kind, int storeId, const char* listID, const CPairLayout& layout,
                               const SideValues& qb, const SideValues& store)
{
    if (Refused())
        return false;
    Begin(kind, storeId, listID, layout, nullptr, qb, store, "");
    return Left(qb, store);
}

bool CPairAgreements::AgreeOnReply(AddKind kind, int storeId, const CPairLayout& layout, const char* listID,
                                   const SideValues& qbNow, const SideValues& sent, CStoreRecord& reply)
{
    const SideValues held = StoreValuesOf(layout, reply);
    for (size_t i = 0; i < sent.size() && i < held.size(); ++i) {
        // The store kept a value of its own: its change goes when it lists
        // the record, and the pair is agreed then.
        if (sent[i] != kChangedValue && held[i] != sent[i])
            return !Refused();
    }
    return AgreeNow(kind, storeId, listID, layout, qbNow, held);
}

bool CPairAgreements::Forget(AddKind kind, int storeId)
{
    const std::string key = PairKey(kind, storeId);
    if (m_pair.active && m_pair.key == key)
        m_pair.active = false;
    return Save(key, nullptr);
}

void CPairAgreements::Through()
{
    Failed();
    // A refused agreement may stand for writes it no longer describes:
    // every agreement after the last "Agreed Through" stays as a killed
    // run's would, for the next run to judge.
    if (!m_wrote || Refused())
        return;
    m_wrote = false;
    m_profile.m_agreedThrough = m_nextSeq > 0 ? m_nextSeq - 1 : 0;
    m_profile.SaveAgreedThrough();
}

// ---- what a write will leave ----

SideValues CPairAgreements::StoreWillHold(const CPairLayout& layout, const SideValues& before, CStoreRecord& sent)
{
    CStoreCustomFieldOwner& record = static_cast<CStoreCustomFieldOwner&>(sent);
    SideValues values = before;
    values.resize(layout.StoreFields().size(), kChangedValue);
    for (size_t i = 0; i < layout.StoreFields().size(); ++i) {
        const char* name = layout.StoreFields()[i].name.c_str();
        if (!record.IsFieldSet(name) && !SetsPartOf(record, name))
            continue;
        int type = 0;
        const void* value = record.GetField(name, &type);
        values[i] = HashValue(value, type);
    }
    return values;
}

SideValues CPairAgreements::StoreAheadOfCustomWrites(CFieldMappingList& list, const CPairLayout& layout,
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

SideValues CPairAgreements::StoreHolds(const CPairLayout& layout, const SideValues& before,
                                       const SideValues& willHold, CStoreRecord& reply, bool overwrote)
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

// ---- settling ----

std::vector<CPairAgreements::Unsettled> CPairAgreements::InFlightPairs()
{
    std::vector<Unsettled> pairs;
    for (const auto& kept : Loaded()) {
        Unsettled pair;
        if (!kept.second.unknown || !KeyOf(kept.first, &pair.kind, &pair.storeId))
            continue;
        pair.agreement = kept.second;
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

bool CPairAgreements::Settled(AddKind kind, int storeId, const CAgreement* agreement)
{
    const std::string key = PairKey(kind, storeId);
    if (agreement == nullptr)
        return Save(key, nullptr);
    CAgreement settled = *agreement;
    settled.seq = m_nextSeq++;
    return Save(key, &settled);
}
