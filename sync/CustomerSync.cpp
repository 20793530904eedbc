// The customer phase: QuickBooks customers to store customers, then store
// customers to QuickBooks customers, each pass a loop with one function per
// customer.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "common/TextCopy.h"
#include "store/StoreCustomer.h"
#include "sync/RetryList.h"
#include "sync/SyncEngine.h"

namespace {

// "Customer Sync Flags".
const int kCreateQBCustomers = 0x1;     // store customers without one get a QuickBooks customer
const int kCreateStoreCustomers = 0x2;  // unlinked QuickBooks customers get a store customer
const int kRecreateDeleted = 0x20;      // ... also those whose store customer was deleted

// The bits of a customer send (SyncCustomer's flags argument).
const int kSendFromSync = STORE_SYNC_CLEAR_CHANGED;
const int kSendMarkChanged = STORE_SYNC_MARK;
const int kSendOverwrite = STORE_SYNC_OVERWRITE;
const int kSendOverwriteListId = STORE_SYNC_OVERWRITE_LIST_ID;

// The association value of a customer whose store customer was deleted.
const int kDeletedInStore = -1;

// A store customer's "qb_listid" once its QuickBooks customer was found missing.
const char kMissingInQB[] = "none";

// A name that QuickBooks holds with a character the code page lacks reads
// with '?' (or, through Windows' conversion, the nearest letter) in its
// place: sent back in a modification it would rename the customer to that
// form (or clash with a customer of that name, refused at every run). A
// modification leaves out the name it did not change.
void KeepNameAsRead(CQBCustomer& customer, const std::string& readName)
{
    customer.m_keepName = readName == customer.m_name;
}

// The store id a "SyncID-" value names.
int LinkedId(const CQBDataExt& link)
{
    return std::atoi(link.m_dataExtValue);
}

}  // namespace

// ---- QuickBooks to store ----

int CSyncEngine::SyncCustomersFromQB(int64_t cutoff, int fullScan)
{
    const int sendFlags = kSendFromSync | (m_profile.m_customerSyncResolution == 1 ? kSendOverwrite : 0);
    CQBCustomerList customers(1);
    int queried;
    // Without a usable "Last Synchronization" (a profile that never completed
    // a run) there is no date to ask for changes since: QuickBooks refuses an
    // empty one, and that refusal must not pass for "no changes".
    if (fullScan || cutoff == 0) {
        Status("Loading list of customers from QuickBooks");
        queried = m_session->QueryAllCustomers(&customers);
    } else {
        Status("Loading list of modified customers from QuickBooks");
        queried = m_session->QueryCustomersModifiedSince(m_profile.m_lastSynchronization.c_str(), &customers);
    }
    if (Queried(queried, customers.GetCount()) == Lookup::Failed)
        return QuickBooksError();

    const int count = customers.GetCount();
    Status("Synchronizing customers from QuickBooks");
    const double step = PassStep(count, m_profile.m_customerSyncDirection);
    int index = 0;
    for (CQBCustomer* customer = customers.GetFirst(); customer != nullptr; customer = customers.GetNext()) {
        if (Cancelled())
            break;
        Status("Synchronizing customers from QuickBooks: %d of %d", ++index, count);
        Step(step);
        if (!SendCustomerToStore(*customer, sendFlags, fullScan, cutoff))
            return 0;
    }
    Step(step);
    return 1;
}

CopyFilter CSyncEngine::ChangedOrFilled(const CPairLayout& layout, const CAgreement* kept, bool fromQB)
{
    // Without an agreement every empty value stays out: the other side may
    // hold what this one never had.
    if (kept == nullptr)
        return FilledOnly();
    const SideValues agreed = fromQB ? kept->qb : kept->store;
    const SideValues otherAgreed = fromQB ? kept->store : kept->qb;
    return [&layout, agreed, otherAgreed, fromQB](const CFieldMapping& mapping, const void* value, int type) {
        if (!IsEmptyValue(value, type))
            return true;
        const int index = fromQB ? layout.QBIndex((mapping.m_flags & MAP_QB_CUSTOM) ? mapping.GetQBName()
                                                                                   : mapping.GetQBField())
                                 : layout.StoreIndex(mapping.GetStoreField());
        // Emptied since the agreement: a change, which crosses.
        if (index < 0 || static_cast<size_t>(index) >= agreed.size() ||
            agreed[static_cast<size_t>(index)] != HashValue(value, type))
            return true;
        // Empty on both sides when they last agreed: the other side's value
        // is an edit of its own, which this side's values replace where
        // they win the record (and equal them otherwise). An empty value
        // agreed against a filled one (a first link that kept the other
        // side's amount) stays out.
        const int other = fromQB ? layout.StoreIndex(mapping.GetStoreField())
                                 : layout.QBIndex((mapping.m_flags & MAP_QB_CUSTOM) ? mapping.GetQBName()
                                                                                    : mapping.GetQBField());
        if (other < 0 || static_cast<size_t>(other) >= otherAgreed.size())
            return false;
        return IsEmptyHash(otherAgreed[static_cast<size_t>(other)]);
    };
}

int CSyncEngine::SendCustomerToStore(CQBCustomer& customer, int sendFlags, int fullScan, int64_t cutoff)
{
    // Jobs and other sub-customers have no store customer.
    if (customer.m_subLevel != 0)
        return 1;
    const int flags = m_profile.m_customerSyncFlags;
    const CQBDataExt* link = customer.FindDataExt(m_syncIdName);
    if (link == nullptr && !(flags & kCreateStoreCustomers))
        return 1;
    if (link != nullptr && LinkedId(*link) == kDeletedInStore && !(flags & kRecreateDeleted))
        return 1;
    bool create = link == nullptr || LinkedId(*link) == kDeletedInStore;
    // The list holds inactive customers for the pairs' sake: one this store
    // has no customer of stays out of it, as before (unlike an item, it
    // would become a live account there, a store customer having no
    // inactive state).
    if (create && customer.m_isActive == 0)
        return 1;
    int storeId = create ? 0 : LinkedId(*link);
    const CPairLayout& layout = CustomerLayout();
    const char* listID = customer.m_header.m_listID;
    const SideValues qbNow = ValuesOf(customer);
    const CAgreement* kept = nullptr;
    bool firstLink = false;
    bool legacy = false;
    ChangeHints hints;
    if (create) {
        // The store may hold this person already (a customer of another
        // store on the same company, or one the order phase has not met): as
        // the store-to-QuickBooks pass finds the QuickBooks customer by the
        // mapped name, this pass finds the store customer by it, or the
        // person ends with two customers on each side. Without the store's
        // list it waits: a customer made now might be that one again.
        int matched = 0;
        switch (FindStoreCustomerByMappedName(customer, &matched)) {
        case Lookup::Failed: return 1;
        case Lookup::None: break;
        case Lookup::Found:
            create = false;
            storeId = matched;
            firstLink = true;
            break;
        }
    } else {
        // A write of the pair whose outcome no run has learned waits for the
        // run that can read both records and settle it.
        if (m_pairs.InFlight(AddKind::Customer, storeId))
            return 1;
        kept = m_pairs.Kept(AddKind::Customer, storeId, listID, layout);
        // Linked before agreements were kept: what changed since the last
        // run is told, this once, by the clock and the retry list.
        legacy = kept == nullptr;
        if (legacy) {
            // Never stamped: every QuickBooks record counts as changed, as
            // the list of changes asks for every one.
            hints.qb = cutoff > 0 ? (ParseIsoTime(customer.m_header.m_timeModified) >= cutoff ? 1 : 0) : 1;
            hints.store = RetryListHas(m_profile.m_customerRetry, storeId) ? 1 : -1;
        }
    }
    // The store's own record, where the pair's values must be compared: a
    // first link, and a full scan, which looks at every record because some
    // store change may have lost its mark.
    CStoreCustomer* storeNow = nullptr;
    if (!create && (firstLink || fullScan || (legacy && KnowsHistory(AddKind::Customer, storeId, listID, &layout)))) {
        // A first link waits for a run that can read the store's list; a
        // pair linked before agreements were kept goes as it went then.
        if (StoreCustomerNow(storeId, &storeNow) == Lookup::Failed && !legacy)
            return 1;
    }
    if ((firstLink || legacy) && storeNow != nullptr)
        return FirstLinkFromQB(customer, *storeNow, hints);
    // Without the store's customer in hand (an incremental run) a customer
    // linked before agreements were kept goes as it went then: when it
    // changed since the last run; what both then hold is agreed.
    if (legacy && hints.qb == 0)
        return 1;

    int changed = CHANGED_QB;
    if (kept != nullptr) {
        const SideValues storeValues = storeNow != nullptr ? StoreValuesOf(layout, *storeNow) : SideValues();
        changed = CPairAgreements::Changed(*kept, qbNow, storeNow != nullptr ? &storeValues : nullptr);
        // Nobody changed it in QuickBooks: its values are what the store
        // agreed on, and a store change goes in the store-to-QuickBooks pass.
        if (!(changed & CHANGED_QB))
            return 1;
        if ((changed & CHANGED_STORE) && !QuickBooksWins(m_profile.m_customerSyncResolution))
            return 1;
    }
    if (!create && StoreEditWins(m_profile.m_customerRetry, m_profile.m_customerSyncResolution, storeId, true)) {
        // As for a product: a store edit the retry list still owes, which
        // QuickBooks took before the run that listed it stopped, is no edit
        // to hold QuickBooks' newer change back for.
        CStoreCustomer* own = storeNow;
        if (kept == nullptr || (own == nullptr && StoreCustomerNow(storeId, &own) != Lookup::Found) ||
            Differs(StoreValuesOf(layout, *own), kept->store))
            return 1;
        storeNow = own;
    }

    CStoreCustomer store;
    if (create) {
        Log("Creating Kestrine Customer for QB Customer '%s'", customer.m_name);
    } else {
        store.m_id = storeId;
        Log("Updating Kestrine Customer #%d/QB Customer '%s'", store.m_id, customer.m_name);
    }
    {
        // A new customer's send may match an existing store customer by its
        // login: its empty fields stay out. An update leaves out the empty
        // values QuickBooks did not change.
        CopyScope copy(*this, create ? FilledOnly() : kept == nullptr ? CopyFilter() : ChangedOrFilled(layout, kept, true));
        ApplyQBToStoreFields(customer, store, create ? MAP_ON_CREATE : MAP_ON_UPDATE);
    }
    const SideValues storeBefore =
        storeNow != nullptr ? StoreValuesOf(layout, *storeNow) : kept != nullptr ? kept->store : SideValues();
    SideValues willHold;
    if (kept != nullptr) {
        m_pairs.Begin(AddKind::Customer, storeId, listID, layout, kept, qbNow, storeBefore, customer.m_header.m_editSequence);
        willHold = CPairAgreements::StoreWillHold(layout, storeBefore, store);
        if (!m_pairs.WillLeave(qbNow, willHold, false, true))
            return AgreementError();
    }
    const SideValues sentValues =
        kept == nullptr ? CPairAgreements::StoreWillHold(layout, SideValues(layout.StoreFields().size(), kChangedValue), store)
                        : SideValues();

    if (!m_store->SyncCustomer(&store, sendFlags, &m_profile.m_customerPriceGroups,
                               &m_profile.m_customerAvailabilityGroups, &m_profile.m_customerMailingLists)) {
        m_pairs.Failed();
        if (!DropStoreCustomerLink(customer, store))
            return StoreError();
        // The store created nothing and returned no id: linking the
        // QuickBooks customer to store customer 0 would churn every run.
        if (create)
            return 1;
    } else if (create) {
        // Without the store's id the QuickBooks customer would be linked to
        // store customer 0 and sent as a new customer on every later run.
        if (store.m_id <= 0) {
            ReportError("Kestrine Error: %.7000s", "The store's reply to the customer update named no customer");
            return 0;
        }
        if (!CarryLoginToQB(store, customer))
            return QuickBooksError();
        // What the new store customer and the customer hold now is agreed.
        if (!m_pairs.AgreeNow(AddKind::Customer, store.m_id, listID, layout, ValuesOf(customer),
                              StoreValuesOf(layout, store)))
            return AgreementError();
    } else if (kept != nullptr) {
        const bool overwrote = (sendFlags & kSendOverwrite) != 0;
        if (!PairLeftBySend(layout, storeBefore, willHold, qbNow, store, overwrote, overwrote,
                            m_profile.m_customerSyncDirection == 0))
            return AgreementError();
    } else if (!m_pairs.AgreeOnReply(AddKind::Customer, store.m_id, layout, listID, qbNow, sentValues, store)) {
        return AgreementError();
    }

    Pump();
    // After a dropped association the customer's own list still holds the
    // old value, so nothing is sent and the field stays deleted.
    if (!SetCustomerCustomFieldInt(customer, QB_OWNER_ID, m_syncIdName, store.m_id))
        return QuickBooksError();
    Count(create ? COUNT_STORE_CUSTOMERS_ADDED : COUNT_STORE_CUSTOMERS_UPDATED);
    Settings().m_lastCustomer = customer.m_fullName;
    NotifyOwner();
    return 1;
}

int CSyncEngine::FirstLinkFromQB(CQBCustomer& customer, CStoreCustomer& store, ChangeHints hints)
{
    Log("Updating Kestrine Customer #%d/QB Customer '%s'", store.m_id, customer.m_name);
    // A store customer matched by name is one this pass might have made:
    // the login and password the store holds go back to QuickBooks.
    if (customer.FindDataExt(m_syncIdName) == nullptr && !CarryLoginToQB(store, customer))
        return QuickBooksError();
    const int linked = FirstLinkCustomer(customer, store, hints);
    if (linked == 0)
        return 0;
    if (linked == -2)
        return 1;
    if (linked < 0) {
        // Refused as any send from QuickBooks' side: the link goes.
        if (!DropStoreCustomerLink(customer, store))
            return StoreError();
        return 1;
    }
    Pump();
    // The first link's send carried the store's side of the link.
    if (!SetCustomerCustomFieldInt(customer, QB_OWNER_ID, m_syncIdName, store.m_id))
        return QuickBooksError();
    Count(COUNT_STORE_CUSTOMERS_UPDATED);
    Settings().m_lastCustomer = customer.m_fullName;
    NotifyOwner();
    return 1;
}

int CSyncEngine::DropStoreCustomerLink(CQBCustomer& customer, CStoreCustomer& store)
{
    const StoreRefusal refusal = ClassifyStoreFailure("Tandrel_Customer");
    switch (refusal) {
    case StoreRefusal::NotFound:
        SetNonFatalError();
        Log("Removing association between Missing Kestrine Customer #%d and QB Customer '%s'", store.m_id,
            customer.m_name);
        m_refusedCustomerLinks[store.m_id] = customer.m_header.m_listID;
        break;
    case StoreRefusal::ListIdMismatch:
        SetNonFatalError();
        Log("Removing mismatched association between Kestrine Customer #%d and QB Customer '%s'", store.m_id,
            customer.m_name);
        break;
    case StoreRefusal::Failed:
        return 0;
    }
    m_pairs.Forget(AddKind::Customer, store.m_id);
    if (customer.FindDataExt(m_syncIdName) != nullptr)
        DropRefusedLink(m_keptCustomerLinks, store.m_id, {customer.m_header.m_listID, false},
                        refusal == StoreRefusal::NotFound && store.m_id > 0 &&
                            m_profile.m_customerSyncDirection == 0,
                        "Customer");
    return 1;
}

int CSyncEngine::CarryLoginToQB(CStoreCustomer& store, CQBCustomer& customer)
{
    const std::string readName = customer.m_name;
    if (ApplyStoreLoginToQB(store, customer, MAP_ON_UPDATE)) {
        KeepNameAsRead(customer, readName);
        if (!ModifyQBCustomer(customer))
            return 0;
    }
    return ApplyStoreLoginToQBCustomFields(store, customer, MAP_ON_UPDATE);
}

// ---- store to QuickBooks ----

int CSyncEngine::SyncCustomersFromStore(int64_t cutoff, int fullScan)
{
    CStoreCustomerList listed(1);
    CStoreCustomerList all(1);
    CRetryList retry(m_profile.m_customerRetry, [this] { m_profile.SaveRetryLists(); });
    std::vector<CStoreCustomer*> customers;
    Status(fullScan ? "Downloading list of customers from Kestrine"
                    : "Downloading list of modified customers from Kestrine");
    std::set<int> marked;
    if (!ListPassRecords(*this, fullScan != 0, listed, all, &CStoreClient::GetAllCustomers,
                         &CStoreClient::GetModifiedCustomers, retry, customers, "customers",
                         m_profile.m_customerSyncFlags, [this] { m_profile.SaveCustomerSyncFlags(); }, &marked))
        return StoreError();

    m_listedAll = fullScan != 0;
    const int count = static_cast<int>(customers.size());
    Status("Synchronizing customers from Kestrine");
    const double step = PassStep(count, m_profile.m_customerSyncDirection);
    int index = 0;
    for (CStoreCustomer* customer : customers) {
        // What is left stays in the retry list: no request per customer.
        if (Cancelled())
            break;
        Status("Synchronizing customers from Kestrine: %d of %d", ++index, count);
        Step(step);
        m_customerRefused = false;
        // Decided here from the store's record, whatever a send of the
        // QuickBooks-to-store pass left.
        if (!m_pairs.Met(AddKind::Customer, customer->m_id, marked.count(customer->m_id) != 0))
            return AgreementError();
        const int done = customer->m_deleted ? AcknowledgeDeletedCustomer(*customer)
                                             : ReceiveCustomerFromStore(*customer, cutoff);
        if (!done)
            return 0;
        if (m_customerRefused)
            retry.Keep(customer->m_id);
        else
            retry.Done(customer->m_id);
    }
    if (!Cancelled()) {
        // The store listed none of those: no edit of its own stood against
        // what the sends left.
        if (!m_pairs.AgreeDeferred(AddKind::Customer))
            return AgreementError();
        DropRefusedLinks(m_keptCustomerLinks, "Customer");
    }
    Step(step);
    return 1;
}

int CSyncEngine::AcknowledgeDeletedCustomer(CStoreCustomer& store)
{
    std::unique_ptr<CQBCustomer> customer;
    // A QuickBooks customer this run linked to the deleted one, whose link
    // the store refused: still that customer's, though the store never
    // took its ListID.
    const char* listID = store.m_qbListId;
    const auto refused = m_refusedCustomerLinks.find(store.m_id);
    if (listID[0] == '\0' && refused != m_refusedCustomerLinks.end())
        listID = refused->second.c_str();
    Lookup found = Lookup::None;
    if (listID[0] != '\0' && std::strcmp(listID, kMissingInQB) != 0)
        found = Found(m_session->FindCustomerByListID(listID), &customer);
    if (found == Lookup::Failed)
        return QuickBooksError();
    if (found == Lookup::Found) {
        Log("Removing association between QB Customer '%s' and Deleted Kestrine Customer #%d", customer->m_name,
            store.m_id);
        const CQBDataExt* link = customer->FindDataExt(m_syncIdName);
        if (DeletionReaches(link, store.m_id, m_refusedCustomerLinks, customer->m_header.m_listID)) {
            // Built first: a reply to the modification that carries the
            // customer's custom fields replaces the entries of its list.
            CQBDataExt deleted(nullptr);
            if (link != nullptr)
                deleted.Set(link->m_ownerID, link->m_dataExtName, link->m_dataExtType, "-1");
            customer->m_isActive = 0;
            KeepNameAsRead(*customer, customer->m_name);
            if (!ModifyQBCustomer(*customer)) {
                SetNonFatalError();
                Log("Unable to set customer '%s' as inactive", customer->m_name);
            }
            // Unmarked, the deletion would be undone by the next run: it is
            // acknowledged only once QuickBooks holds the mark.
            m_pairs.Forget(AddKind::Customer, store.m_id);
            const int marked = link != nullptr
                                   ? m_session->ModifyListDataExt(customer->m_header.m_listID, "Customer", &deleted)
                                   : SetCustomerCustomFieldInt(*customer, QB_OWNER_ID, m_syncIdName, kDeletedInStore);
            if (!marked)
                return QuickBooksError();
            KeepMark(m_keptCustomerLinks, store.m_id, customer->m_header.m_listID);
        }
    } else {
        Log("Acknowledging Deletion of Non-Synchronized Kestrine Customer #%d", store.m_id);
    }
    Pump();
    if (!m_store->DeleteCustomer(store.m_id))
        return StoreError();
    return 1;
}

int CSyncEngine::ReceiveCustomerFromStore(CStoreCustomer& store, int64_t cutoff)
{
    std::unique_ptr<CQBCustomer> customer;
    // The link as the store holds it.
    const std::string storedListId = store.m_qbListId;
    const bool linked = !storedListId.empty();
    if (!linked) {
        if (!(m_profile.m_customerSyncFlags & kCreateQBCustomers))
            return 1;
        switch (FindQBCustomerByMappedName(store, &customer)) {
        case Lookup::Failed: return QuickBooksError();
        case Lookup::None: break;
        case Lookup::Found:
            // A customer of that name linked to another store customer stays
            // with it: this one gets a QuickBooks customer of its own.
            if (LinkedToOtherCustomer(*customer, store.m_id))
                customer.reset();
            break;
        }
    } else if (storedListId == kMissingInQB) {
        // Found missing before and told to the store: a name that is no
        // ListID is not looked up again.
        return 1;
    } else {
        switch (Found(m_session->FindCustomerByListID(store.m_qbListId), &customer)) {
        case Lookup::Failed: return QuickBooksError();
        case Lookup::None: return MarkQBCustomerMissing(store);
        case Lookup::Found: break;
        }
    }

    Pump();
    const bool create = !customer;
    const CPairLayout& layout = CustomerLayout();
    if (!create) {
        // In flight: the store's change waits in the retry list with it.
        if (linked && m_pairs.InFlight(AddKind::Customer, store.m_id)) {
            m_customerRefused = true;
            return 1;
        }
        const CAgreement* kept =
            linked ? m_pairs.Kept(AddKind::Customer, store.m_id, customer->m_header.m_listID, layout) : nullptr;
        if (kept == nullptr) {
            // Found by name: a first link. Linked before agreements were
            // kept: what changed since the last run is told, this once, by
            // the clock and the store's list of changes.
            ChangeHints hints;
            hints.storePass = true;
            if (linked && !m_pairs.LinkedThisRun(AddKind::Customer, store.m_id)) {
                // Never stamped: the store's listed change is the one known.
                hints.qb = cutoff > 0 ? (ParseIsoTime(customer->m_header.m_timeModified) >= cutoff ? 1 : 0) : 0;
                hints.store = m_listedAll ? -1 : 1;
            }
            const int done = FirstLinkCustomer(*customer, store, hints);
            if (done == 0)
                return 0;
            // Refused by QuickBooks: the store listed this change once and
            // will not list it again; it is marked changed anew so that the
            // next run tries again.
            if (done == -2)
                return MarkStoreCustomerChanged(store.m_id, storedListId.c_str());
            if (done < 0)
                return 1;
            return FinishCustomerLink(store, *customer, linked, false);
        }
        const SideValues qbNow = ValuesOf(*customer);
        const SideValues storeNow = StoreValuesOf(layout, store);
        const int changed = CPairAgreements::Changed(*kept, qbNow, &storeNow);
        const bool qbChanged = (changed & CHANGED_QB) != 0;
        if (!(changed & CHANGED_STORE)) {
            // Listed for a change that gives QuickBooks nothing new (a field
            // no mapping carries, a link): only a missing link is written.
            const CQBDataExt* own = customer->FindDataExt(m_syncIdName);
            if (own == nullptr || LinkedId(*own) != store.m_id) {
                if (!SetCustomerCustomFieldInt(*customer, QB_OWNER_ID, m_syncIdName, store.m_id))
                    return QuickBooksError();
            }
            // QuickBooks' change is all there is: decided from the store's
            // record as just read, it goes over the store's mark (which kept
            // it out when the QuickBooks-to-store pass sent it unread).
            if (qbChanged && m_profile.m_customerSyncDirection == 0)
                return SendCustomerToStore(*customer, kSendFromSync | kSendOverwrite, 0, cutoff);
            return 1;
        }
        // Changed on both sides, QuickBooks winning: its values reach the
        // store through the QuickBooks-to-store pass (this run's met the
        // customer before its change, the next run's sends it).
        if (qbChanged && QuickBooksWins(m_profile.m_customerSyncResolution) &&
            m_profile.m_customerSyncDirection == 0)
            return 1;
        // The same with customers going to QuickBooks only: QuickBooks keeps
        // what it holds, nothing of it reaches the store, and each side's
        // values stand agreed as they are.
        if (qbChanged && QuickBooksWins(m_profile.m_customerSyncResolution))
            return m_pairs.AgreeNow(AddKind::Customer, store.m_id, customer->m_header.m_listID, layout, qbNow,
                                    storeNow)
                       ? 1
                       : AgreementError();
        const std::string readName = customer->m_name;
        m_pairs.Begin(AddKind::Customer, store.m_id, customer->m_header.m_listID, layout, kept, qbNow, storeNow,
                  customer->m_header.m_editSequence);
        {
            CopyScope copy(*this, StoreChangesFor(layout, *kept, qbNow, *customer));
            ApplyStoreToQBFields(store, *customer, MAP_ON_UPDATE);
        }
        KeepNameAsRead(*customer, readName);
        if (!m_pairs.WillLeave(ValuesOf(*customer),
                               CPairAgreements::StoreAheadOfCustomWrites(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS),
                                                                         layout, storeNow, *kept),
                               true, false))
            return AgreementError();
        Log("Updating QB Customer '%s'/Kestrine Customer '%s'", customer->m_name, store.m_login);
        if (!ModifyQBCustomer(*customer)) {
            m_pairs.Failed();
            SetNonFatalError();
            Log("Unable to update QuickBooks customer '%s'.  Please verify that the customer's information is "
                "complete.  The error message was: %.512s",
                customer->m_name, m_session->GetLastError());
            // The store listed this change once and will not list it again:
            // it is marked changed anew so that the next run tries again.
            return MarkStoreCustomerChanged(store.m_id, storedListId.c_str());
        }
        return FinishCustomerLink(store, *customer, linked, true);
    }

    customer = std::make_unique<CQBCustomer>(nullptr);
    ApplyStoreToQBFields(store, *customer, MAP_ON_CREATE);
    Log("Adding QB Customer '%s' for Kestrine Customer '%s'", customer->m_name, store.m_login);
    m_pendingAddFor = store.m_id;
    const int added = AddQBCustomerUniqueName(*customer);
    m_pendingAddFor = 0;
    if (!added) {
        SetNonFatalError();
        Log("Unable to add customer '%s' to QuickBooks.  Please verify that the customer's information is "
            "complete.",
            customer->m_name);
        // Later runs ask the store only for what changed since, and this
        // customer has not: it stays in the retry list for the next run.
        m_customerRefused = true;
        return 1;
    }
    // The link is written first, so that a failure of a later step leaves
    // a linked customer to finish instead of an unlinked one that the next
    // run would take for a customer of QuickBooks' own.
    if (!SetCustomerCustomFieldInt(*customer, QB_OWNER_ID, m_syncIdName, store.m_id) ||
        !ApplyStoreToQBCustomFields(store, *customer, MAP_ON_CREATE)) {
        // The store's side of the link still goes out (its own failure is
        // not the one to report): the next run finds this QuickBooks
        // customer's store customer by its ListID instead of adding one.
        LinkStoreCustomer(store, *customer);
        return QuickBooksError();
    }
    // Made from the store customer: what both hold now is agreed.
    if (!m_pairs.AgreeNow(AddKind::Customer, store.m_id, customer->m_header.m_listID, layout, ValuesOf(*customer),
                          StoreValuesOf(layout, store)))
        return AgreementError();
    Count(COUNT_QB_CUSTOMERS_ADDED);
    Settings().m_lastCustomer = customer->m_fullName;
    NotifyOwner();
    if (!LinkStoreCustomer(store, *customer))
        return StoreError();
    // Both sides hold the link only now: a run stopped before this settles
    // the add at its next start (with the store to QuickBooks only, nothing
    // else would give the store customer its link).
    ClearPendingAdd(AddKind::Customer, store.m_id);
    return 1;
}

int CSyncEngine::FinishCustomerLink(CStoreCustomer& store, CQBCustomer& customer, bool linked, bool updated)
{
    if (!SetCustomerCustomFieldInt(customer, QB_OWNER_ID, m_syncIdName, store.m_id) ||
        (updated && !ApplyStoreToQBCustomFields(store, customer, MAP_ON_UPDATE))) {
        m_pairs.Failed();
        if (!linked)
            LinkStoreCustomer(store, customer);
        return QuickBooksError();
    }
    Settings().m_lastCustomer = customer.m_fullName;
    if (updated) {
        if (!m_pairs.Left(ValuesOf(customer), StoreValuesOf(CustomerLayout(), store)))
            return AgreementError();
        Count(COUNT_QB_CUSTOMERS_UPDATED);
        NotifyOwner();
        if (!LinkStoreCustomer(store, customer))
            return StoreError();
    } else {
        // The first link's own send carried the store's side of the link.
        NotifyOwner();
    }
    ClearPendingAdd(AddKind::Customer, store.m_id);
    return 1;
}

int CSyncEngine::LinkStoreCustomer(CStoreCustomer& store, CQBCustomer& customer)
{
    CopyTextBounded(store.m_qbListId, sizeof store.m_qbListId, customer.m_header.m_listID);
    Pump();
    return m_store->SyncCustomer(&store, kSendFromSync | kSendOverwrite, nullptr, nullptr, nullptr);
}

int CSyncEngine::MarkStoreCustomerChanged(int id, const char* listId)
{
    if (!SendChangedMark(id, listId))
        return StoreError();
    return 1;
}

int CSyncEngine::SendChangedMark(int id, const char* listId)
{
    // Nothing but the id and the link: the customer's values stay as they
    // are.
    CStoreCustomer mark;
    mark.m_id = id;
    CopyTextBounded(mark.m_qbListId, sizeof mark.m_qbListId, listId);
    return m_store->SyncCustomer(&mark, kSendMarkChanged, nullptr, nullptr, nullptr);
}

bool CSyncEngine::LinkedToOtherCustomer(CQBCustomer& customer, int storeId)
{
    const CQBDataExt* link = customer.FindDataExt(m_syncIdName);
    return link != nullptr && LinkedId(*link) != storeId;
}

int CSyncEngine::MarkQBCustomerMissing(CStoreCustomer& store)
{
    Log("Removing association between Kestrine Customer '%s' and Deleted/Missing QuickBooks Customer '%s'",
        store.m_login, store.m_qbListId);
    CopyTextBounded(store.m_qbListId, sizeof store.m_qbListId, kMissingInQB);
    m_pairs.Forget(AddKind::Customer, store.m_id);
    if (!m_store->SyncCustomer(&store, kSendOverwrite | kSendOverwriteListId, nullptr, nullptr, nullptr))
        return StoreError();
    return 1;
}
