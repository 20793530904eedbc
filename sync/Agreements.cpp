// The engine's side of what both sides of each linked pair agreed on: the
// layouts, each side's values, the settling of writes that got no answer
// (from both records, read here) and the store's own records that first
// links and full scans compare against. The agreements themselves are
// CPairAgreements'.
#include "sync/SyncEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/StoreProfile.h"
#include "common/TextCompare.h"
#include "store/StoreCustomer.h"
#include "store/StoreProduct.h"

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

int CSyncEngine::AgreementError()
{
    ReportError("Registry Error: the agreed values of store '%.200s' could not be saved (\"%s\", error %ld); "
                "nothing of that record was written, and the next synchronization goes on from what was saved",
                m_profile.m_merchantName.c_str(), m_pairs.RefusedValue().c_str(),
                static_cast<long>(m_pairs.RefusedStatus()));
    return 0;
}

bool CSyncEngine::PairLeftBySend(const CPairLayout& layout, const SideValues& before, const SideValues& willHold,
                                 const SideValues& qbNow, CStoreRecord& reply, bool overwrote, bool wonRecord,
                                 bool storePassFollows)
{
    const SideValues held = CPairAgreements::StoreHolds(layout, before, willHold, reply, wonRecord);
    if (!overwrote && storePassFollows) {
        const SideValues replied = StoreValuesOf(layout, reply);
        bool tookAll = replied.size() == willHold.size();
        for (size_t i = 0; tookAll && i < willHold.size(); ++i) {
            const ValueHash was = i < before.size() ? before[i] : kChangedValue;
            tookAll = willHold[i] == was || replied[i] == willHold[i];
        }
        return m_pairs.Deferred(qbNow, held, tookAll);
    }
    return m_pairs.Left(qbNow, held);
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
    for (CPairAgreements::Unsettled& pair : m_pairs.InFlightPairs()) {
        CAgreement& agreement = pair.agreement;
        const bool customer = pair.kind == AddKind::Customer;
        const int storeId = pair.storeId;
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
                continue;  // in flight still, for a run that can read the store's list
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
        // Writes kept under other mappings (changed since) are settled only
        // where every field is still mapped; otherwise the pair goes as one
        // first linked, its fields' hints told by the record's clock.
        std::vector<bool> qbKnown;
        std::vector<bool> storeKnown;
        const bool fits = !gone && FitAgreement(agreement, *layout, &qbKnown, &storeKnown) &&
                          std::find(qbKnown.begin(), qbKnown.end(), false) == qbKnown.end() &&
                          std::find(storeKnown.begin(), storeKnown.end(), false) == storeKnown.end();
        if (!fits || !SettleAgreement(agreement, qbNow, editSequence, storeNow)) {
            if (!m_pairs.Settled(pair.kind, storeId, nullptr))
                return AgreementError();
            continue;
        }
        if (!m_pairs.Settled(pair.kind, storeId, &agreement))
            return AgreementError();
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
    // Flagging a killed run's last pair as in flight was refused.
    return m_pairs.Refused() ? AgreementError() : 1;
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
