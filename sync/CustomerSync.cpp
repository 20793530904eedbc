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
        if (!ReadBackQBWrites())
            return 0;
        if (Cancelled())
            break;
        Status("Synchronizing customers from QuickBooks: %d of %d", ++index, count);
        Step(step);
        if (!SendCustomerToStore(*customer, sendFlags, fullScan || cutoff == 0))
            return 0;
    }
    if (!ReadBackQBWrites())
        return 0;
    Step(step);
    return 1;
}

int CSyncEngine::SendCustomerToStore(CQBCustomer& customer, int sendFlags, int fullScan)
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
    // The list holds every customer changed since the cut-off, those whose
    // last change was a run's own write included: nobody changed those. A
    // customer without a link still goes, as the flags say: the order phase
    // adds one for a guest order, and only this pass makes its store
    // customer.
    const bool changedInQB = link == nullptr || !OwnQBWrite(AddKind::Customer, customer.m_header);
    if (!changedInQB && !fullScan)
        return 1;
    // The store may hold this person already (a customer of another store
    // on the same company, or one the order phase has not met): as the
    // store-to-QuickBooks pass finds the QuickBooks customer by the mapped
    // name, this pass finds the store customer by it, or the person ends
    // with two customers on each side.
    int matchedId = 0;
    if (create) {
        switch (FindStoreCustomerByMappedName(customer, &matchedId)) {
        case Lookup::Failed: return StoreError();
        case Lookup::None: break;
        case Lookup::Found: create = false; break;
        }
    }
    const bool firstLink = matchedId != 0;
    if (!create && StoreEditWins(m_profile.m_customerRetry, m_profile.m_customerSyncResolution,
                                 firstLink ? matchedId : LinkedId(*link), changedInQB))
        return 1;

    CStoreCustomer store;
    if (create) {
        Log("Creating Kestrine Customer for QB Customer '%s'", customer.m_name);
    } else {
        store.m_id = firstLink ? matchedId : LinkedId(*link);
        Log("Updating Kestrine Customer #%d/QB Customer '%s'", store.m_id, customer.m_name);
    }
    {
        // A new customer's send may match an existing store customer by its
        // login, and a first link blanks nothing: their empty fields stay
        // out (the send holds none of the store's values to keep).
        FillScope fill(*this, create || firstLink ? FILL_SKIP_EMPTY : FILL_ALL);
        ApplyQBToStoreFields(customer, store, create ? MAP_ON_CREATE : MAP_ON_UPDATE);
    }

    if (!m_store->SyncCustomer(&store, sendFlags, &m_profile.m_customerPriceGroups,
                               &m_profile.m_customerAvailabilityGroups, &m_profile.m_customerMailingLists)) {
        if (!DropStoreCustomerLink(customer, store))
            return StoreError();
        // The store created nothing and returned no id: linking the
        // QuickBooks customer to store customer 0 would churn every run; a
        // customer found by name that the store refused is not linked.
        if (create || firstLink)
            return 1;
    } else if (create || firstLink) {
        // Without the store's id the QuickBooks customer would be linked to
        // store customer 0 and sent as a new customer on every later run.
        if (store.m_id <= 0) {
            ReportError("Kestrine Error: %.7000s", "The store's reply to the customer update named no customer");
            return 0;
        }
        if (!CarryLoginToQB(store, customer))
            return QuickBooksError();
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
    if (!ListPassRecords(*this, fullScan != 0, listed, all, &CStoreClient::GetAllCustomers,
                         &CStoreClient::GetModifiedCustomers, retry, customers, "customers"))
        return StoreError();

    const int count = static_cast<int>(customers.size());
    Status("Synchronizing customers from Kestrine");
    const double step = PassStep(count, m_profile.m_customerSyncDirection);
    int index = 0;
    for (CStoreCustomer* customer : customers) {
        if (!ReadBackQBWrites())
            return 0;
        // What is left stays in the retry list: no request per customer.
        if (Cancelled())
            break;
        Status("Synchronizing customers from Kestrine: %d of %d", ++index, count);
        Step(step);
        m_customerRefused = false;
        const int done = customer->m_deleted ? AcknowledgeDeletedCustomer(*customer)
                                             : ReceiveCustomerFromStore(*customer, cutoff);
        if (!done)
            return 0;
        if (m_customerRefused)
            retry.Keep(customer->m_id);
        else
            retry.Done(customer->m_id);
    }
    if (!Cancelled())
        DropRefusedLinks(m_keptCustomerLinks, "Customer");
    if (!ReadBackQBWrites())
        return 0;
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
            WillWriteQB(AddKind::Customer, customer->m_header.m_listID, &customer->m_header);
            const int marked = link != nullptr
                                   ? m_session->ModifyListDataExt(customer->m_header.m_listID, "Customer", &deleted)
                                   : SetCustomerCustomFieldInt(*customer, QB_OWNER_ID, m_syncIdName, kDeletedInStore);
            if (!marked)
                return QuickBooksError();
            TookQBWrite(AddKind::Customer, customer->m_header.m_listID);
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
    // The link as the store holds it: a matched customer's values may
    // replace the record's before the customer is written.
    const std::string storedListId = store.m_qbListId;
    const bool linked = !storedListId.empty();
    if (!linked) {
        if (!(m_profile.m_customerSyncFlags & kCreateQBCustomers))
            return 1;
        switch (FindQBCustomerByMappedName(store, &customer)) {
        case Lookup::Failed: return QuickBooksError();
        case Lookup::None: break;
        case Lookup::Found: TakeMatchedCustomer(store, customer, cutoff); break;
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
    if (!create) {
        const std::string readName = customer->m_name;
        {
            // Found by name: the first link of the two.
            FillScope fill(*this, linked ? FILL_ALL : FILL_KEEP_FILLED);
            ApplyStoreToQBFields(store, *customer, MAP_ON_UPDATE);
        }
        KeepNameAsRead(*customer, readName);
        Log("Updating QB Customer '%s'/Kestrine Customer '%s'", customer->m_name, store.m_login);
        if (!ModifyQBCustomer(*customer)) {
            SetNonFatalError();
            Log("Unable to update QuickBooks customer '%s'.  Please verify that the customer's information is "
                "complete.  The error message was: %.512s",
                customer->m_name, m_session->GetLastError());
            // The store listed this change once and will not list it again:
            // it is marked changed anew so that the next run tries again.
            return MarkStoreCustomerChanged(store.m_id, storedListId.c_str());
        }
    } else {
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
    }

    // The link is written first, so that a failure of a later step leaves
    // a linked customer to finish instead of an unlinked one that the next
    // run would take for a customer of QuickBooks' own.
    if (!SetCustomerCustomFieldInt(*customer, QB_OWNER_ID, m_syncIdName, store.m_id) ||
        !ApplyStoreToQBCustomFields(store, *customer, create ? MAP_ON_CREATE : MAP_ON_UPDATE)) {
        // The store's side of the link still goes out (its own failure is
        // not the one to report): the next run finds this QuickBooks
        // customer's store customer by its ListID instead of adding one.
        if (!linked)
            LinkStoreCustomer(store, *customer);
        return QuickBooksError();
    }
    Count(create ? COUNT_QB_CUSTOMERS_ADDED : COUNT_QB_CUSTOMERS_UPDATED);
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

void CSyncEngine::TakeMatchedCustomer(CStoreCustomer& store, std::unique_ptr<CQBCustomer>& customer, int64_t cutoff)
{
    // A customer of that name linked to another store customer stays with
    // it: this one gets a QuickBooks customer of its own.
    if (LinkedToOtherCustomer(*customer, store.m_id)) {
        customer.reset();
        return;
    }
    if (m_profile.m_customerSyncResolution == 1 && QBChangeTime(AddKind::Customer, customer->m_header) >= cutoff) {
        FillScope fill(*this, FILL_KEEP_FILLED);
        ApplyQBToStoreFields(*customer, store, MAP_ON_UPDATE);
    }
}

int CSyncEngine::MarkQBCustomerMissing(CStoreCustomer& store)
{
    Log("Removing association between Kestrine Customer '%s' and Deleted/Missing QuickBooks Customer '%s'",
        store.m_login, store.m_qbListId);
    CopyTextBounded(store.m_qbListId, sizeof store.m_qbListId, kMissingInQB);
    if (!m_store->SyncCustomer(&store, kSendOverwrite | kSendOverwriteListId, nullptr, nullptr, nullptr))
        return StoreError();
    return 1;
}
