// One synchronization of one store profile: the run frame (log file,
// configuration check, both connections, maintenance mode, schema and
// connector-module upgrades, the three phases in order, counters,
// completion), the phase drivers, the association custom fields, the
// field-mapping appliers and the phases themselves.
//
// The sources: SyncEngine.cpp (frame and drivers), SyncAssociation.cpp
// (custom-field writers, appliers, customer look-ups, unique names),
// OrderSync.cpp, ProductSync.cpp and CustomerSync.cpp (the phases).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/AppendFile.h"
#include "common/ErrorText.h"
#include "common/StoreProfile.h"
#include "common/FieldMapping.h"
#include "common/HttpRequest.h"
#include "common/LinkedList.h"
#include "common/TraceMask.h"
#include "quickbooks/QBCustomer.h"
#include "quickbooks/QBItem.h"
#include "quickbooks/QBSession.h"
#include "store/StoreClient.h"
#include "sync/SyncMessages.h"
#include "sync/SyncWindow.h"

class CProgramSettings;
class CStoreCustomer;
class CStoreOrder;
class CStoreProduct;
class CStoreProfile;
class CStoreRecord;
class CSyncEngine;

// The bit of "Product Sync Flags" and "Customer Sync Flags" that asks the
// next run for a full scan.
const int kFullScanFlag = 0x10;

// The three outcomes of every QuickBooks find and query. A failed request
// is never read as "nothing there": that is how duplicates are added and
// unsent changes are stamped as synchronized.
enum class Lookup { Found, None, Failed };

// The two kinds of QuickBooks record an add makes for a store record.
enum class AddKind { Customer, Item };

// What a failed store update means for the record's association.
enum class StoreRefusal {
    NotFound,        // the connector refused: the record is gone in the store
    ListIdMismatch,  // the connector refused: linked to another QuickBooks record
    Failed,          // anything else: the pass ends with a store error
};

// Seconds since 1970-01-01 00:00 UTC of a time written "%d-%d-%dT%d:%d:%d"
// with a UTC offset ("-05:00", "Z"), or without one in local time; 0 for an
// empty text and for one that is not a valid date or offset.
int64_t ParseIsoTime(const char* text);

// One synchronization as both programs and the test driver run it: Run, and
// when the run completed and was not cancelled, "Last Synchronization"
// stamped with the run's start and saved with the run's state. The start is
// taken before anything is read from QuickBooks or the store, so an edit
// made anywhere while the run works falls after the stamp and is taken by
// the next run; the run's own writes, which also fall after it, are told
// apart by their kept EditSequence (CSyncEngine::WillWriteQB). Returns Run's
// result.
int RunAndStamp(CSyncEngine& engine);

// How the field appliers treat an empty value (an empty text, an amount of
// zero). Where two records are first
// linked by name neither side has changed anything, so an empty value must
// not blank a filled one; later changes, emptied fields included, cross as
// the mappings say.
enum FillMode {
    FILL_ALL,          // every value is written
    FILL_KEEP_FILLED,  // an empty value does not replace a filled one
    FILL_SKIP_EMPTY,   // empty values are not written (a send that may match a record)
};

// A record's current value of a field, for records that can tell (the
// transaction records cannot: they are always new).
template <class Record>
auto CurrentFieldOf(Record& record, const char* name, int* type, int) -> decltype(record.GetField(name, type))
{
    return record.GetField(name, type);
}
template <class Record>
const void* CurrentFieldOf(Record&, const char*, int*, long)
{
    return nullptr;
}

class CSyncEngine {
public:
    // window: null is an unattended run with no owner window. An unattended
    // run with an owner passes a window whose IsAttended() is false.
    // notifyCode: the wParam of WM_SYNC_REFRESH. Nothing is opened here.
    CSyncEngine(CStoreProfile& profile, CSyncWindow* window, int notifyCode);
    virtual ~CSyncEngine();

    CSyncEngine(const CSyncEngine&) = delete;
    CSyncEngine& operator=(const CSyncEngine&) = delete;

    // Tests point the connections at simulators; null means the real
    // transports. Call before the first operation.
    void SetTransports(CQBProcessorFactory* qb, CHttpRequestFactory* http);

    // 1 when the run completed (also after a Cancel), 0 when it failed or
    // was refused.
    int Run();
    // Whether the user cancelled: a cancelled run returns 1 but skipped
    // records, so its caller must not stamp "Last Synchronization".
    bool WasCancelled() const;

    // ---- phases and drivers ----
    int SyncOrders();                               // OrderSync.cpp
    int SyncOrderList(const CIntList& numbers);     // OrderSync.cpp
    int SyncProducts();
    int SyncCustomers();
    void ShowCompletion();

    // ---- frame ----
    int ConnectQuickBooks();
    int ConnectStore();
    int UpgradeProfileSchema();
    int UpgradeConnectorModule();
    // printf-style; inserted external texts always go through "%s".
    void Log(const char* format, ...) TANDREL_PRINTF(2, 3);
    void ReportError(const char* format, ...) TANDREL_PRINTF(2, 3);
    void NotifyOwner();

    // ---- custom-field writers (SyncAssociation.cpp): 1 success, 0 failure
    // with the session's last-error text ----
    int SetItemCustomField(CQBItem& item, const char* owner, const char* name, const char* text);
    int SetItemCustomFieldInt(CQBItem& item, const char* owner, const char* name, int value);
    int SetItemCustomFieldDouble(CQBItem& item, const char* owner, const char* name, double value);
    int SetCustomerCustomField(CQBCustomer& customer, const char* owner, const char* name, const char* text);
    int SetCustomerCustomFieldInt(CQBCustomer& customer, const char* owner, const char* name, int value);
    int SetCustomerCustomFieldDouble(CQBCustomer& customer, const char* owner, const char* name, double value);
    // txnType: "Invoice", "SalesReceipt" or "SalesOrder".
    int AddTxnCustomField(const char* txnID, const char* txnType, const char* owner, const char* name,
                          const char* text);
    int AddTxnCustomFieldInt(const char* txnID, const char* txnType, const char* owner, const char* name,
                             int value);

    // ---- field-mapping appliers (SyncAssociation.cpp); mask is
    // MAP_ON_CREATE or MAP_ON_UPDATE ----
    // qbRecord: a CQBCustomer, CQBItem or transaction record (CQBInvoice and
    // its kin), written through its SetField.
    template <class QBRecordType>
    void ApplyStoreToQBByList(CFieldMappingList& list, CStoreRecord& store, QBRecordType& qb, int mask);
    template <class QBRecordType>
    void ApplyStoreToQBOnCreate(CFieldMappingList& list, CStoreRecord& store, QBRecordType& qb);
    void ApplyStoreToQBFields(CStoreCustomer& store, CQBCustomer& qb, int mask);
    void ApplyQBToStoreFields(CQBCustomer& qb, CStoreCustomer& store, int mask);
    int ApplyStoreLoginToQB(CStoreCustomer& store, CQBCustomer& qb, int mask);
    int ApplyStoreLoginToQBCustomFields(CStoreCustomer& store, CQBCustomer& qb, int mask);
    // store: a store customer or an order.
    int ApplyStoreToQBCustomFields(CStoreRecord& store, CQBCustomer& qb, int mask);
    void ApplyStoreToQBItemFields(CStoreProduct& store, CQBItem& qb, int mask);
    void ApplyQBToStoreItemFields(CQBItem& qb, CStoreProduct& store, int mask);
    int ApplyStoreToQBItemCustomFields(CStoreProduct& store, CQBItem& qb, int mask);
    // Tells the store connection what QuickBooks keeps of each text that the
    // mappings carry to the store, so that no update writes a shortened
    // form of the store's own text over it; how to learn whether a numbered
    // name is one the program made; and what to do when the store's list,
    // which tells, cannot be read.
    void TellStoreQuickBooksLimits();
    // Whether QuickBooks holds plainName for another customer (item) than
    // the one with listID. A look-up that fails says yes: the store's text
    // stays.
    bool NameHeldElsewhere(bool customers, const std::string& plainName, const char* listID);
    // The appliers' mode until the scope ends.
    class FillScope {
    public:
        FillScope(CSyncEngine& engine, FillMode mode) : m_engine(engine), m_old(engine.m_fillMode)
        {
            engine.m_fillMode = mode;
        }
        ~FillScope() { m_engine.m_fillMode = m_old; }
        FillScope(const FillScope&) = delete;
        FillScope& operator=(const FillScope&) = delete;

    private:
        CSyncEngine& m_engine;
        FillMode m_old;
    };
    FillMode GetFillMode() const { return m_fillMode; }
    // Whether the mode leaves value (of type) out over current (null: none).
    static bool KeepsCurrent(FillMode mode, const void* value, int type, const void* current, int currentType);
    // The mapping list of an item kind, or null for kinds without one.
    CFieldMappingList* ItemMappings(int kind);

    // ---- customer look-ups and adds (SyncAssociation.cpp) ----
    // The order's "refnumber" text into buffer (at most size - 1
    // characters); false when the list maps none.
    bool GetMappedRefNumber(CFieldMappingList& list, CStoreRecord& store, char* buffer, int size);
    // orderList: the mapping list of the order's document type.
    Lookup FindQBCustomerForOrder(CFieldMappingList& orderList, CStoreOrder& order, std::unique_ptr<CQBCustomer>* found);
    Lookup FindQBCustomerByMappedName(CStoreCustomer& customer, std::unique_ptr<CQBCustomer>* found);
    // Every look-up by name: QuickBooks keeps at most 41 characters of a
    // customer's name and 31 of an item's (and compares them without regard
    // to case), so a record added under a longer name is found again only
    // by that cut form. The item comes with the program's custom fields.
    Lookup FindQBCustomerNamed(const char* name, std::unique_ptr<CQBCustomer>* found);
    Lookup FindQBItemNamed(const char* name, std::unique_ptr<CQBItem>* found);
    // The store customer a QuickBooks customer without a link to this store
    // belongs to: the first one (not deleted, linked to no other QuickBooks
    // customer) whose mapped name (as FindQBCustomerByMappedName reads it)
    // QuickBooks would hold as the customer's name; the same for a product
    // by its code and an item's name. The store's full list is read once
    // per run; Failed when it cannot be.
    Lookup FindStoreCustomerByMappedName(CQBCustomer& customer, int* storeId);
    Lookup FindStoreProductByCode(CQBItem& item, int* productId);
    // 1 when the customer was added under its name or "%s %03d" of its first
    // 30 characters (001 to 010); the record keeps the last name tried.
    int AddQBCustomerUniqueName(CQBCustomer& customer);

    // ---- adds whose reply may be lost (SyncAssociation.cpp) ----
    // Every add of a QuickBooks customer or item for a store record keeps
    // the name it uses with the profile before the request goes out, and
    // drops it once both sides hold the link. An add whose reply never came
    // (a lost reply, a killed or failed run) is settled when the next run
    // starts, before anything else is made: the record QuickBooks holds
    // under that name, linked to no other store record, is the add's, and
    // both links are written whatever the direction. 0 after a reported
    // error (the adds stay kept).
    void KeepPendingAdd(AddKind kind, int storeId, const char* name);
    void ClearPendingAdd(AddKind kind, int storeId);
    int SettlePendingAdds();
    // ---- the run's own writes in QuickBooks (SyncAssociation.cpp) ----
    // Every write to a QuickBooks record (an add, a modification, a custom
    // field, a deactivation) moves the record's TimeModified past the run's
    // stamp, and a custom field's write hands back neither its new
    // EditSequence nor its TimeModified. Taken for QuickBooks edits, the
    // run's own writes would send QuickBooks' old values over store edits
    // made since. So a record is kept as written with the profile before the
    // run writes it (a run killed right after the write is covered too), and
    // once the step that wrote it is through, the EditSequence it holds is
    // read back, one query per kind for all that the step wrote. A later
    // run takes a record that still holds that EditSequence as unchanged in
    // QuickBooks; anyone's edit after the write changes it and still counts.
    // read: the record before the write as the caller read it (null: not
    // in hand). Should the write not happen after all (refused, or left
    // out), the record still holds its EditSequence and TimeModified at the
    // read-back, and nothing is taken for the run's own. Both count: whether
    // writing a custom field moves the EditSequence is QuickBooks' business,
    // but it always moves TimeModified.
    void WillWriteQB(AddKind kind, const char* listID, const QBListHeader* read);
    // After a write that failed: when QuickBooks answered it with a status,
    // it performed nothing, and the record is kept as it was before
    // WillWriteQB (a person's edit found at the read-back still counts). A
    // failed call or a reply cut short leaves it to the read-back. Returns
    // result.
    int CheckQBWrite(int result);
    // After a custom field's write QuickBooks took: what the record holds
    // after it is the run's own even where it reads as it did before the
    // write, as it may when both fall within one second of QuickBooks' clock.
    void TookQBWrite(AddKind kind, const char* listID);
    // A customer modification kept as the run's own write: before it goes,
    // and after it as QuickBooks' reply holds the customer. 0 with the
    // session's error text.
    int ModifyQBCustomer(CQBCustomer& customer);
    // A write whose reply holds the record as it left it (an add, a
    // modification): kept as it is, with nothing to read back unless
    // another write follows.
    void WroteQB(AddKind kind, const QBListHeader& header);
    // Reads back every record written and not yet read back (a killed run's
    // too), with one query per kind. 0 after a reported error.
    int ReadBackQBWrites();
    // What QuickBooks holds of the records of one kind the ListIDs name, by
    // ListID; a record it no longer has is left out. 0 when QuickBooks could
    // not be asked (not reported).
    int ReadQBStamps(AddKind kind, const std::vector<std::string>& listIDs,
                     std::map<std::string, QBListHeader>* held);
    // At a run's start: reads back what an earlier run left unread and
    // forgets the writes older than the cut-off, which no longer look
    // changed. 0 after a reported error.
    int SettleQBWrites();
    // Nobody changed the record since a run's last write of it.
    bool OwnQBWrite(AddKind kind, const QBListHeader& header) const;
    // When the record last changed in QuickBooks by someone else's hand: its
    // TimeModified, or 0 when nothing changed it since the run's own write.
    int64_t QBChangeTime(AddKind kind, const QBListHeader& header) const;

    // The store's side of a link ("qb_listid" of the store record id); a
    // record the store no longer has ("not found") is left to the deletion
    // pass. 0 after a reported error.
    int WriteStoreCustomerLink(int storeId, CQBCustomer& customer);
    int WriteStoreProductLink(int productId, CQBItem& item);

    // ---- order phase (OrderSync.cpp) ----
    int CreateTransactionFromOrder(CStoreOrder& order);
    // An order already in QuickBooks: its transaction gets the link when it
    // has none and is the order's own, the order is skipped as present.
    int SkipPresentOrder(CStoreOrder& order, int type, CQBInvoice& existing, bool kept);
    // The kept transactions of orders (the profile's "Made Orders"); each
    // change is saved at once.
    void KeepMadeOrder(int orderId, int type, const char* txnID);
    void MarkMadeOrderLinked(int orderId);
    // Drops the linked orders that "Last Order" has passed.
    void ForgetPassedOrders();
    // The kept transaction of an order whose add had no reply: the
    // customer's transaction of that date that is linked to the order, or
    // linked to nothing and not kept for another order.
    Lookup FindUnrepliedOrderTransaction(int type, CQBInvoice& record, int orderId,
                                         std::unique_ptr<CQBInvoice>* found);

    // ---- product phase (ProductSync.cpp) ----
    int SyncProductsFromQB(int64_t cutoff, int fullScan);
    int SyncProductsFromStore(int64_t cutoff, int fullScan);
    // The QuickBooks item of an ordered product, found or added; null after
    // a reported error.
    std::unique_ptr<CQBItem> AddQBItemForProduct(CStoreProduct& product);
    // The pass's index of items by ListID, built on the first call into
    // slot over items (not owning); later calls return the same table.
    CQBItemTable* GetItemTable(std::unique_ptr<CQBItemTable>& slot, CQBItemList& items);
    void TotalGroupItem(CQBItem& group, CQBItemTable& table);
    void SetAssemblyTaxCode(CQBItem& assembly, CQBItemTable& table);
    int64_t LatestGroupChange(int64_t limit, CQBItem& group, CQBItemTable& table);
    int64_t LatestAssemblyChange(int64_t limit, CQBItem& assembly, CQBItemTable& table);
    void SetProductTaxable(CQBItem& item, CStoreProduct& product);
    // The items a group's lines name, looked up one by one into table
    // (which components owns); 0 after a failed look-up.
    int FindGroupComponents(CQBItem& group, std::vector<std::unique_ptr<CQBItem>>& components, CQBItemTable& table);
    // The item's "SyncID-" names another store product (not "-1").
    bool LinkedToOtherProduct(CQBItem& item, int productId);
    // A product whose code's item belongs to another product: its own item
    // among the numbered names (one whose "SyncID-" names it, made by an
    // earlier run whose link to the store was lost), else None and in
    // freeName the first numbered name no item holds ("" when all ten are
    // taken).
    Lookup FindNumberedItem(CStoreProduct& product, std::unique_ptr<CQBItem>* found, std::string* freeName);
    // The customer's "SyncID-" holds another value than storeId: a customer
    // found by name for that store customer is not its own.
    bool LinkedToOtherCustomer(CQBCustomer& customer, int storeId);
    void SetItemTaxCode(CStoreProduct& product, CQBItem& item);

    // ---- customer phase (CustomerSync.cpp) ----
    int SyncCustomersFromQB(int64_t cutoff, int fullScan);
    int SyncCustomersFromStore(int64_t cutoff, int fullScan);

    // ---- what the phases share ----
    // Whether a QuickBooks-to-store pass leaves the store record storeId as
    // it is: the record is in the pass's retry list, so it changed in the
    // store and its change has not reached QuickBooks yet, and either the
    // store wins conflicts (resolution not 1) or nobody changed the
    // QuickBooks record (an item that goes only for its stock). The store no
    // longer marks such a record (it stopped when it listed it), and
    // QuickBooks' values would otherwise replace the store's edit.
    static bool StoreEditWins(const std::vector<int>& retry, int resolution, int storeId, bool changedInQB);
    // Whether the deletion of store record storeId makes the QuickBooks
    // record listID (whose "SyncID-" is link, null for none) inactive and
    // marks it "-1": its link holds that id, or it has none because this run
    // linked it to that record and lost the link to the store's "not found"
    // (refused). Any other record the deleted one names was made by
    // someone else and stays as it is.
    static bool DeletionReaches(const CQBDataExt* link, int storeId, const std::map<int, std::string>& refused,
                                const char* listID);
    CStoreProfile& Profile() { return m_profile; }
    CProgramSettings& Settings();
    // Valid after ConnectQuickBooks / ConnectStore succeeded.
    CQBSession& Session() { return *m_session; }
    CStoreClient& Store() { return *m_store; }
    bool IsAttended() const;
    // Attended and the user pressed Cancel (remembered for WasCancelled).
    bool Cancelled();
    // Attended only: the status line (printf-style), a progress step, the
    // message pump.
    void Status(const char* format, ...) TANDREL_PRINTF(2, 3);
    void Step(double units);
    void Pump();
    // The step of a pass over n records: 100/(n+1), or 50/(n+1) when the
    // driver runs both directions.
    static double PassStep(int count, int direction);

    // The outcome of a find: takes ownership of record.
    template <class Record>
    Lookup Found(Record* record, std::unique_ptr<Record>* out);
    // The outcome of a query that filled a list: Found with records in it,
    // None when QuickBooks matched nothing, Failed otherwise.
    Lookup Queried(int result, int count);
    // The last failed store update of a record whose form fields start
    // with prefix ("Tandrel_Product", "Tandrel_Customer").
    StoreRefusal ClassifyStoreFailure(const char* prefix);
    // Report "QuickBooks Error: %.7000s" / "Kestrine Error: %.7000s" with
    // the connection's last-error text; return 0.
    int QuickBooksError();
    int StoreError();

    // Raises a counter and its program settings value; the order counter
    // also adds the total.
    void Count(SyncCounter counter);
    void CountOrder(double total);
    // Counts an order as downloaded: "Last Order" text, counters, refresh.
    void CountDownloadedOrder(const CStoreOrder& order, const char* label, const char* refNumber);
    // The order phase's transaction of that document type and number.
    Lookup FindOrderTransaction(int type, const char* refNumber, std::unique_ptr<CQBInvoice>* found);
    Lookup FindOrderTransactionByTxnID(int type, const char* txnID, std::unique_ptr<CQBInvoice>* found);
    // Whether the transaction of that TxnID carries the link to the order.
    bool LinkWritten(int type, const char* txnID, int orderId);
    int GetCounter(SyncCounter counter) const { return m_counters[counter]; }
    double GetOrderTotal() const { return m_orderTotal; }
    void SetNonFatalError() { m_nonFatalError = 1; }
    int HasNonFatalError() const { return m_nonFatalError; }

    // "SyncID-", "SyncIV-" and "SyncCI-" followed by the store id.
    const char* SyncIdName() const { return m_syncIdName; }
    const char* SyncIvName() const { return m_syncIvName; }
    const char* SyncCiName() const { return m_syncCiName; }

private:
    // What the QuickBooks-to-store copies call for a text the store's
    // record cannot hold whole: a log line naming the record ("QB Customer",
    // "QB Item" and its name), the field and the lengths.
    std::function<void(const char*, size_t, size_t)> LogTextTooLong(const char* record, const char* name);
    // A QuickBooks record whose link the store refused as "not found" in a
    // QuickBooks-to-store pass: its store record is deleted (its deletion
    // waits for the store-to-QuickBooks pass) or gone.
    struct RefusedLink {
        std::string listID;
        bool quantity;  // an item that also carries "SyncIV-"
    };
    // The record's link goes at once only when no store-to-QuickBooks pass
    // follows in the run; else it is kept in refused until that pass has
    // taken the store's deletions (DropRefusedLinks).
    void DropRefusedLink(std::map<int, RefusedLink>& refused, int storeId, RefusedLink link, bool storePassFollows,
                         const char* listType);
    // At the end of a store-to-QuickBooks pass that went through its list
    // (the store lists every deletion it waits to have acknowledged): the
    // kept links of records that no deletion marked "-1" are dropped.
    void DropRefusedLinks(std::map<int, RefusedLink>& refused, const char* listType);
    // The record listID holds the "-1" of store record storeId's deletion:
    // its kept link is no longer one to drop.
    static void KeepMark(std::map<int, RefusedLink>& refused, int storeId, const char* listID);
    // Writes the stock marks the QuickBooks-to-store pass left for the end
    // of the store-to-QuickBooks pass (m_stockMarks). 0 on a QuickBooks error.
    int WriteStockMarks();

    // ---- customer phase steps (CustomerSync.cpp); 0 after a reported error ----
    // fullScan: the list holds every customer, not just the changed ones.
    int SendCustomerToStore(CQBCustomer& customer, int sendFlags, int fullScan);
    // After a failed store update: 1 when the connector refused the customer
    // (the association is dropped), 0 for any other failure.
    int DropStoreCustomerLink(CQBCustomer& customer, CStoreCustomer& store);
    // The store's login and password into a customer the store just created.
    int CarryLoginToQB(CStoreCustomer& store, CQBCustomer& customer);
    int AcknowledgeDeletedCustomer(CStoreCustomer& store);
    int ReceiveCustomerFromStore(CStoreCustomer& store, int64_t cutoff);
    // A customer found by name: dropped when linked to another store
    // customer, else it may first give the store customer its newer values.
    void TakeMatchedCustomer(CStoreCustomer& store, std::unique_ptr<CQBCustomer>& customer, int64_t cutoff);
    int MarkQBCustomerMissing(CStoreCustomer& store);
    // The store customer's "qb_listid" = the customer's ListID, sent; the
    // send's result.
    int LinkStoreCustomer(CStoreCustomer& store, CQBCustomer& customer);
    // Asks the store to list the customer as changed again; 0 after a
    // reported error.
    int MarkStoreCustomerChanged(int id, const char* listId);
    // The same without reporting; the send's result.
    int SendChangedMark(int id, const char* listId);
    // The keys of m_profile.m_qbWrites written and not yet read back.
    std::set<std::string> m_unreadQBWrites;
    // What the last WillWriteQB that kept a record replaced, so that a write
    // QuickBooks refused leaves the record as it was (an empty key: nothing
    // to put back, the step wrote the record before).
    struct QBWriteBefore {
        std::string key;
        bool kept = false;
        CStoreProfile::QBWrite write;
    } m_qbWriteBefore;
    // AddQBCustomerUniqueName keeps each name it sends for this store
    // customer with the profile first (0: none).
    int m_pendingAddFor = 0;
    int SettlePendingCustomerAdd(int storeId, const char* name);
    int SettlePendingItemAdd(int productId, const char* name);
    std::map<int, std::string>& PendingAdds(AddKind kind);
    // The store's full lists for FindStoreCustomerByMappedName and
    // FindStoreProductByCode, and their shared walk.
    std::unique_ptr<CLinkedList<CStoreCustomer>> m_storeCustomersByName;
    std::unique_ptr<CLinkedList<CStoreProduct>> m_storeProductsByCode;
    template <class Record>
    Lookup FindStoreRecordFor(std::unique_ptr<CLinkedList<Record>>& cache,
                              int (CStoreClient::*readAll)(CLinkedList<Record>*), const char* listID,
                              const std::function<bool(Record&)>& named, int* storeId);
    // Set by ReceiveCustomerFromStore when QuickBooks refused the customer.
    bool m_customerRefused = false;

    // Writes a QuickBooks field by mapping name.
    typedef std::function<void(const char* name, const void* value, int type)> QBFieldSetter;
    // The ordinary store-to-QuickBooks copies of a list; loginOnly takes
    // only the store fields "login" and "password". Returns how many values
    // were copied.
    int ApplyStoreToQB(CFieldMappingList& list, CStoreRecord& store, const QBFieldSetter& set, int mask,
                       bool loginOnly);

    void OpenLog();
    void CloseLog();
    void WriteLogLine(const char* text);
    int CheckConfiguration();
    // Run's steps; Run itself only turns an allocation failure into a
    // failed run.
    int RunSteps();
    int RunPhases();
    // Both custom-field writers on the record's own list; read: the record
    // as the caller read it (null: not in hand).
    int SetListCustomField(const char* listID, const QBListHeader* read, const char* listType,
                           CQBDataExtList& fields, const char* owner,
                           const char* name, const char* text);

    CStoreProfile& m_profile;
    CSyncWindow* m_window;
    int m_notifyCode;
    CAppendFile m_logFile;
    std::unique_ptr<CStoreClient> m_store;
    std::unique_ptr<CQBSession> m_session;
    CQBProcessorFactory* m_qbFactory;
    CHttpRequestFactory* m_httpFactory;
    char m_syncIdName[32];
    char m_syncIvName[32];
    char m_syncCiName[32];
    int m_counters[SYNC_COUNTER_COUNT];
    double m_orderTotal;
    int m_nonFatalError;
    // Maintenance mode was asked for and not yet switched off again.
    bool m_switchedMaintenance = false;
    bool m_cancelled;
    // Set by CreateTransactionFromOrder when a transaction stands without
    // its link to the order and the next run's duplicate check can find it
    // again: SyncOrders then keeps "Last Order" before that order.
    bool m_orderLinkPending = false;
    FillMode m_fillMode = FILL_ALL;
    // Set by CreateTransactionFromOrder when the order's transaction was
    // found in QuickBooks already: an earlier run created it, so a gap
    // before it has had its one look.
    bool m_orderFoundPresent = false;
    // Per store product id, the quantity that the invoices and sales
    // receipts of the orders still to be created in this phase will take
    // off hand in QuickBooks; an item created for such a product starts
    // with the store's stock plus this, and so ends holding the store's.
    std::map<int, int> m_orderedStock;
    // Per store product id, the item this run made or found for it whose
    // link the store refused ("not found": the product is deleted, not yet
    // acknowledged). The deletion pass finds the item through it, though
    // the deleted product carries no "qb_listid".
    std::map<int, std::string> m_refusedProductLinks;
    // The same for customers: per store customer id, the QuickBooks customer
    // whose link this run lost to the store's "not found".
    std::map<int, std::string> m_refusedCustomerLinks;
    // The links this run's QuickBooks-to-store passes found refused and kept
    // in QuickBooks until the store-to-QuickBooks pass (DropRefusedLink):
    // dropped at once, a run that fails, is cancelled or is killed before its
    // deletion pass marks the record "-1" would leave it unlinked, and the
    // next run would give it a new store record.
    std::map<int, RefusedLink> m_keptProductLinks;
    std::map<int, RefusedLink> m_keptCustomerLinks;
    // The quantities on hand this run's QuickBooks-to-store pass sent to the
    // store for items nobody changed in QuickBooks (per ListID, with the
    // "SyncIV-" value they held). Writing "SyncIV-" moves the item's last
    // change in QuickBooks; written before the store-to-QuickBooks pass, a
    // run that stopped in between would leave the item looking edited in
    // QuickBooks to the next run, whose QuickBooks-to-store pass would then
    // overwrite a product edited in the store (QuickBooks winning). So they
    // are written once that pass is through (WriteStockMarks).
    struct StockMark {
        int quantity;
        std::string sent;  // the "SyncIV-" value the item held; empty: none
    };
    std::map<std::string, StockMark> m_stockMarks;
    // The store products that this run first linked to an item found by name
    // (an order's product, or the QuickBooks-to-store pass's match): for the
    // product passes after that the link is still a first one.
    std::set<int> m_productsMatchedThisRun;
    // The secret values both traces mask wherever they stand: what either
    // masked by name, and the store's password from the start.
    std::shared_ptr<CTraceSecrets> m_traceSecrets;
    void CountOrderedStock(const std::vector<CStoreOrder*>& orders);
};

template <class QBRecordType>
void CSyncEngine::ApplyStoreToQBByList(CFieldMappingList& list, CStoreRecord& store, QBRecordType& qb, int mask)
{
    const FillMode mode = m_fillMode;
    ApplyStoreToQB(list, store,
                   [&qb, mode](const char* name, const void* value, int type) {
                       int currentType = 0;
                       const void* current = mode == FILL_ALL ? nullptr : CurrentFieldOf(qb, name, &currentType, 0);
                       if (!KeepsCurrent(mode, value, type, current, currentType))
                           qb.SetField(name, value, type);
                   },
                   mask, false);
}

template <class QBRecordType>
void CSyncEngine::ApplyStoreToQBOnCreate(CFieldMappingList& list, CStoreRecord& store, QBRecordType& qb)
{
    ApplyStoreToQBByList(list, store, qb, MAP_ON_CREATE);
}

template <class Record>
Lookup CSyncEngine::Found(Record* record, std::unique_ptr<Record>* out)
{
    out->reset(record);
    if (record != nullptr)
        return Lookup::Found;
    return Queried(0, 0);
}
