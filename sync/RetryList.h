// The store records a store-to-QuickBooks pass still owes QuickBooks, kept
// with the profile. The store clears a record's changed mark when it lists
// it, so a record listed by a run that then fails, is cancelled or is
// killed would never be listed again: its id stays here until a pass has
// finished it, and the next pass takes it besides what the store lists.
#pragma once

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "common/LinkedList.h"
#include "store/StoreClient.h"
#include "sync/SyncEngine.h"

class CRetryList {
public:
    // stored: the profile's list; save writes it to the registry.
    CRetryList(std::vector<int>& stored, std::function<void()> save)
        : m_stored(stored), m_save(std::move(save)), m_ids(stored.begin(), stored.end())
    {
    }
    // Whatever way the pass ends, what it did not finish stays kept.
    ~CRetryList() { Save(); }

    CRetryList(const CRetryList&) = delete;
    CRetryList& operator=(const CRetryList&) = delete;

    bool Empty() const { return m_ids.empty(); }
    bool Has(int id) const { return m_ids.count(id) != 0; }
    const std::set<int>& Ids() const { return m_ids; }
    void Keep(int id)
    {
        if (id > 0)
            m_ids.insert(id);
    }
    void Done(int id) { m_ids.erase(id); }
    // Ids the store no longer has are dropped (a completed pass saw every
    // record that it could take).
    void KeepOnly(const std::set<int>& present)
    {
        for (auto at = m_ids.begin(); at != m_ids.end();)
            at = present.count(*at) ? std::next(at) : m_ids.erase(at);
    }
    // Writes the list when it differs from the profile's.
    void Save()
    {
        std::vector<int> ids(m_ids.begin(), m_ids.end());
        std::vector<int> stored = m_stored;
        std::sort(stored.begin(), stored.end());
        if (ids == stored)
            return;
        m_stored = ids;
        m_save();
    }

private:
    std::vector<int>& m_stored;
    std::function<void()> m_save;
    std::set<int> m_ids;
};

// What a store-to-QuickBooks pass works on, in order: the store's list (every
// record in a full scan, else those it lists as changed, which it then stops
// listing) and, after an incremental list, the records the retry list still
// owes, taken from the store's full list (read only then). The listed
// records are kept in the retry list, and the list saved, before the pass
// works on any of them. 0 when the store's list could not be read. A full
// list that cannot be read (a timeout, a store too large for one reply)
// fails nothing: the pass has the listed records in hand, and the retry
// list keeps the rest for the next run. noun: "products", "customers".
//
// The store stops listing a record as changed once it has listed it, so a
// list whose reply is lost, or a run killed before the listed records are
// kept, would leave their changes unsent for good: until they are kept, the
// profile asks the next run for a full scan (flags, saved by saveFlags),
// which compares every store record with what the pair last agreed on.
template <class Record>
int ListPassRecords(CSyncEngine& engine, bool fullScan, CLinkedList<Record>& listed, CLinkedList<Record>& all,
                    int (CStoreClient::*getAll)(CLinkedList<Record>*),
                    int (CStoreClient::*getModified)(CLinkedList<Record>*), CRetryList& retry,
                    std::vector<Record*>& records, const char* noun, int& flags, const std::function<void()>& saveFlags,
                    std::set<int>* marked = nullptr)
{
    CStoreClient& store = engine.Store();
    const bool asked = (flags & kFullScanFlag) != 0;
    if (!fullScan && !asked) {
        flags |= kFullScanFlag;
        saveFlags();
    }
    if (fullScan) {
        // The store's marks of changes it has not reported are consumed
        // first: the scan compares every record with what the pair last
        // agreed on, and marks left standing would have the next run look
        // at those records again for nothing. A record changed after this
        // read is in the full list read next, or marked again.
        CLinkedList<Record> changed(1);
        if (!(store.*getModified)(&changed))
            return 0;
        if (marked != nullptr) {
            for (Record* record = changed.GetFirst(); record != nullptr; record = changed.GetNext())
                marked->insert(record->m_id);
        }
    }
    if (!(store.*(fullScan ? getAll : getModified))(&listed))
        return 0;
    std::set<int> seen;
    for (Record* record = listed.GetFirst(); record != nullptr; record = listed.GetNext()) {
        records.push_back(record);
        seen.insert(record->m_id);
    }
    if (fullScan) {
        // Edits a broken run listed are the store's as well.
        if (marked != nullptr)
            marked->insert(retry.Ids().begin(), retry.Ids().end());
        return 1;
    }
    if (marked != nullptr)
        marked->insert(seen.begin(), seen.end());
    // Kept at once: the full list read below may fail.
    const bool owed = !retry.Empty();
    for (Record* record : records) {
        if (!record->m_deleted)
            retry.Keep(record->m_id);
    }
    retry.Save();
    // Nobody else asked for the full scan meanwhile: the listed records are
    // kept, the next run need not look at every record for them.
    if (!asked && (flags & kFullScanFlag) != 0) {
        flags &= ~kFullScanFlag;
        saveFlags();
    }
    if (owed && !(store.*getAll)(&all)) {
        engine.SetNonFatalError();
        engine.Log("Unable to download the list of %s from Kestrine to retry those an earlier synchronization "
                   "did not finish (they are tried at the next synchronization): %.1000s",
                   noun, store.ErrorText());
    } else if (owed) {
        std::set<int> present;
        for (Record* record = all.GetFirst(); record != nullptr; record = all.GetNext()) {
            present.insert(record->m_id);
            if (retry.Has(record->m_id) && !record->m_deleted && seen.insert(record->m_id).second)
                records.push_back(record);
        }
        retry.KeepOnly(present);
        if (marked != nullptr)
            marked->insert(retry.Ids().begin(), retry.Ids().end());
    }
    retry.Save();
    return 1;
}
