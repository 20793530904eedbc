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
#include "sync/ChangeRule.h"
#include "sync/PairAgreements.h"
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
// the next run; what the run itself wrote is told apart by the values both
// sides agreed on (sync/ChangeRule.h), not by the clock. Returns Run's
// result.
int RunAndStamp(CSyncEngine& engine);

// Which values the field appliers copy: true copies the value a mapping
// reads from the source record. A new record's send may match a record the
// other side holds already, so its empty values stay out; an update leaves
// out the empty values its source did not change (the other side may hold a
// value the source cannot); a first link copies what the first-link rule
// chose.
typedef std::function<bool(const CFieldMapping& mapping, const void* value, int type)> CopyFilter;

// What the clock and the store's change marks say of a pair without an
// agreement: 1 changed since the last run, 0 not, -1 not known.
struct ChangeHints {
    int qb = -1;
    int store = -1;
    // Made by the store-to-QuickBooks pass: where QuickBooks wins, its values
    // reach the store record with the link's send whatever the direction.
    bool storePass = false;
};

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
    // The appliers' filter until the scope ends (none: every value).
    class CopyScope {
    public:
        CopyScope(CSyncEngine& engine, CopyFilter filter) : m_engine(engine), m_old(std::move(engine.m_copyFilter))
        {
            engine.m_copyFilter = std::move(filter);
        }
        ~CopyScope() { m_engine.m_copyFilter = std::move(m_old); }
        CopyScope(const CopyScope&) = delete;
        CopyScope& operator=(const CopyScope&) = delete;

    private:
        CSyncEngine& m_engine;
        CopyFilter m_old;
    };
    // Copies that leave empty values out.
    static CopyFilter FilledOnly();
    // Whether the current filter copies a value.
    bool Copies(const CFieldMapping& mapping, const void* value, int type) const
    {
        return !m_copyFilter || m_copyFilter(mapping, value, type);
    }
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
    // by its code and an item's name. The store's full list is read once per
    // run and indexed by those names; Failed when it cannot be read.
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
    // A customer modification that keeps a name read with characters
    // outside the code page as QuickBooks holds it. 0 with the session's
    // error text.
    int ModifyQBCustomer(CQBCustomer& customer);

    // ---- what both sides of each linked pair last agreed on (Agreements.cpp) ----
    // The layout of an item kind (null for kinds without mappings) and of
    // customers, from the profile's mappings.
    const CPairLayout* ItemLayout(int kind);
    const CPairLayout& CustomerLayout();
    TaxCodes Codes() const;
    // What a QuickBooks record gives the store now (its layout's values).
    SideValues ValuesOf(CQBItem& item);
    SideValues ValuesOf(CQBCustomer& customer);
    // At a run's start: the agreements whose writes got no answer (a lost
    // reply, a killed run) are settled from both records. 0 after a
    // reported error.
    int SettleAgreements();
    // QuickBooks' changed values of a pair whose store product the store
    // pass read unchanged, with the overwrite flag. 0 after a reported error.
    int SendItemValuesToStore(CQBItem& item, int productId, const CPairLayout& layout, const CAgreement& kept,
                              const SideValues& storeNow);
    // The products' (or customers') phase has taken this run's full-scan
    // flag: true when a full scan was asked for the next run before it.
    bool PhaseTakesFlags(bool customers)
    {
        const int bit = customers ? 2 : 1;
        m_phasesBegun |= bit;
        return (m_fullScanForNextRun & bit) != 0;
    }
    // A registry that refused an agreement stops the run: reported, 0.
    int AgreementError();
    // What a send of QuickBooks' values left of a pair with an agreement,
    // from the store's reply; false when the registry refused it. Without
    // the overwrite flag the store keeps the values of a record it marks
    // changed, an edit this run has not read yet, or takes values equal to
    // that edit's: the pair then stays as agreed before, to be decided once
    // the store's pass has read the record (CPairAgreements::Deferred).
    // wonRecord: the send won the record (StoreHolds' overwrote). Without a
    // store pass in this run (records going QuickBooks to the store only)
    // the store's values stay its own, and what it kept is agreed.
    bool PairLeftBySend(const CPairLayout& layout, const SideValues& before, const SideValues& willHold,
                        const SideValues& qbNow, CStoreRecord& reply, bool overwrote, bool wonRecord,
                        bool storePassFollows);
    // The first-link rule, wherever a link is first made: a value filled on
    // one side and empty or absent on the other is kept and copied across; a
    // value filled on both sides is decided by the conflict rule; both sides
    // end holding what each can of it. Writes both records as the direction
    // allows and keeps what they agree on. qb is the record as read, store
    // the store's own record. 0 after a reported error.
    //
    // A pair linked before any agreement was kept (by an earlier version of
    // the program) is a first link too, but what changed since the last run
    // may be known from the clock and the store's change marks (hints): a
    // side that alone changed gives the other all its values, as it did
    // before agreements were kept; otherwise the first-link rule holds,
    // a side that alone changed deciding values filled on both.
    // withStock: the store's send also carries QuickBooks' quantity on hand
    // as the stock. 1 when both records agree, 0 after a reported error, -1
    // when the store refused the record (gone, or linked elsewhere). A store
    // that kept values of its own (a change it marks, the store winning)
    // leaves the pair without an agreement: its change is taken when the
    // store lists it.
    // A customer's modification that QuickBooks refuses is logged as any
    // other refused update: -2, the pair left without an agreement.
    int FirstLinkItem(CQBItem& item, CStoreProduct& store, bool withStock, ChangeHints hints = ChangeHints());
    // The hints of a first link from what is known of the pair's history:
    // an agreement kept for it under other mappings or settled before its
    // link was written, else the earlier version's record of its own
    // QuickBooks writes. Left as given where nothing is known.
    void HintsFromHistory(AddKind kind, int storeId, const char* listID, const char* editSequence,
                          const CPairLayout* layout, const SideValues& qbNow, const SideValues& storeNow,
                          ChangeHints& hints);
    // Whether HintsFromHistory has anything to go on for the pair.
    bool KnowsHistory(AddKind kind, int storeId, const char* listID, const CPairLayout* layout);
    // The EditSequence the earlier version's last write of the record left,
    // or null.
    const std::string* EarlierQBWrite(AddKind kind, const char* listID) const;
    int FirstLinkCustomer(CQBCustomer& customer, CStoreCustomer& store, ChangeHints hints = ChangeHints());
    // The characters QuickBooks keeps of a text field of an item kind or of
    // a customer (0: any, or no text). Found once per kind and field with a
    // scratch record (a few kilobytes), since a first link asks for each of
    // its fields.
    size_t QBItemTextWidth(int kind, const char* field);
    size_t QBCustomerTextWidth(const char* field);
    std::map<std::string, size_t> m_textWidths;
    // Which values of an update the appliers copy: every filled one, and an
    // empty one only where its source changed it since the pair's agreement
    // (fromQB: QuickBooks is the source).
    CopyFilter ChangedOrFilled(const CPairLayout& layout, const CAgreement* kept, bool fromQB);
    // Which store values an update of an agreed pair carries to QuickBooks:
    // those the store changed since the agreement, and a filled one whose
    // QuickBooks side changed since (the store winning) or, where no
    // agreement holds that side (a field going only to QuickBooks), says
    // otherwise now. A value neither side changed stays as QuickBooks holds
    // it: the store's form of it need not give it back whole (a text in
    // other capitals, one longer than the store keeps).
    CopyFilter StoreChangesFor(const CPairLayout& layout, const CAgreement& kept, const SideValues& qbNow,
                               CQBItem& item);
    CopyFilter StoreChangesFor(const CPairLayout& layout, const CAgreement& kept, const SideValues& qbNow,
                               CQBCustomer& customer);
    // Whether an update of an agreed pair writes the item's tax code: the
    // store's taxable flag says nothing of a code that is neither the
    // taxable nor the non-taxable one, so the code goes only where the flag
    // changed since the agreement, or the code did (the store winning).
    static bool TaxCodeGoes(const CPairLayout& layout, const CAgreement& kept, const SideValues& qbNow,
                            const SideValues& storeNow);
    // The conflict rule for an item: a group's values are QuickBooks' (its
    // components'), whatever "Product Sync Resolution" says.
    int ResolutionFor(const CQBItem& item) const;
    // An item's modification of its kind, logged as an update for the store
    // product; a group keeps the price its components give it, a group or an
    // assembly the tax code they give it (componentsTax, as read before the
    // store's values went in). 0 with the session's error text.
    int ModifyItemFor(CQBItem& item, CStoreProduct& product, const std::string& componentsTax);
    // The store's own product (customer) of an id from its full list, read
    // once a run (shared with the comparisons of shortened texts). Failed
    // when the list cannot be read: logged once a run, the next run is asked
    // for a full scan, and the records that needed it wait for it.
    Lookup StoreProductNow(int id, CStoreProduct** product);
    Lookup StoreCustomerNow(int id, CStoreCustomer** customer);
    // A group's price, cost and tax code, or an assembly's tax code, from
    // its components, each looked up by ListID. 0 after a failed look-up.
    int PriceFromComponents(CQBItem& item);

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
    void ForgetMadeOrder(int orderId);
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
    // The QuickBooks-to-store pass's first link of an item and its store
    // product, with both links written. 0 after a reported error.
    int FirstLinkFromItem(CQBItem& item, CStoreProduct& store, bool tracksQuantity, ChangeHints hints);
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
    static bool RetryListHas(const std::vector<int>& retry, int storeId);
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
    int SendCustomerToStore(CQBCustomer& customer, int sendFlags, int fullScan, int64_t cutoff);
    // After a failed store update: 1 when the connector refused the customer
    // (the association is dropped), 0 for any other failure.
    int DropStoreCustomerLink(CQBCustomer& customer, CStoreCustomer& store);
    // The store's login and password into a customer the store just created.
    int CarryLoginToQB(CStoreCustomer& store, CQBCustomer& customer);
    int AcknowledgeDeletedCustomer(CStoreCustomer& store);
    int ReceiveCustomerFromStore(CStoreCustomer& store, int64_t cutoff);
    // The QuickBooks-to-store pass's first link of a customer and its store
    // customer, with both links written.
    int FirstLinkFromQB(CQBCustomer& customer, CStoreCustomer& store, ChangeHints hints);
    // The links of a customer the store-to-QuickBooks pass updated (updated:
    // its custom fields too, and what both now hold is agreed) or first
    // linked; counted and notified.
    int FinishCustomerLink(CStoreCustomer& store, CQBCustomer& customer, bool linked, bool updated);
    int MarkQBCustomerMissing(CStoreCustomer& store);
    // The store customer's "qb_listid" = the customer's ListID, sent; the
    // send's result.
    int LinkStoreCustomer(CStoreCustomer& store, CQBCustomer& customer);
    // Asks the store to list the customer as changed again; 0 after a
    // reported error.
    int MarkStoreCustomerChanged(int id, const char* listId);
    // The same without reporting; the send's result.
    int SendChangedMark(int id, const char* listId);
    std::map<const CFieldMappingList*, std::unique_ptr<CPairLayout>> m_layouts;
    const CPairLayout& LayoutFor(CFieldMappingList& list, bool taxFields);
    // AddQBCustomerUniqueName keeps each name it sends for this store
    // customer with the profile first (0: none).
    int m_pendingAddFor = 0;
    int SettlePendingCustomerAdd(int storeId, const char* name);
    int SettlePendingItemAdd(int productId, const char* name);
    std::map<int, std::string>& PendingAdds(AddKind kind);
    // The store's records by the name QuickBooks would hold for them (cut,
    // lower case), in the store's order, built once from its full list.
    std::map<std::string, std::vector<CStoreCustomer*>> m_storeCustomersByName;
    std::map<std::string, std::vector<CStoreProduct*>> m_storeProductsByCode;
    // The store records of those indexes that a QuickBooks record of this
    // run took (store id to its ListID). Kept apart from the records, whose
    // link must stay what the store holds: a first link sends the store its
    // side only where the store lacks it.
    std::map<int, std::string> m_takenStoreCustomers;
    std::map<int, std::string> m_takenStoreProducts;
    bool m_customersIndexed = false;
    bool m_productsIndexed = false;
    // The store-to-QuickBooks pass works on the store's full list (a full
    // scan), not on the records the store lists as changed.
    bool m_listedAll = false;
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
    // Both custom-field writers on the record's own list.
    int SetListCustomField(const char* listID, const char* listType, CQBDataExtList& fields, const char* owner,
                           const char* name, const char* text);

    CStoreProfile& m_profile;
    // Per kind (1 products, 2 customers): the phases begun in this run, and
    // the full scans asked for the next run before their phase began.
    int m_phasesBegun = 0;
    int m_fullScanForNextRun = 0;
    // What both sides of each linked pair last agreed on.
    CPairAgreements m_pairs;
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
    CopyFilter m_copyFilter;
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
    // The linked groups and assemblies by the ListIDs of their components,
    // as the QuickBooks-to-store pass met them: a component the
    // store-to-QuickBooks pass writes reprices its bundles for the store at
    // the pass's end (RepriceBundles), so that a bundle ends the run priced
    // from what its components end it with. Per bundle, its store product
    // and whether it is an assembly; per component written, whether its tax
    // code may have changed.
    struct Bundle {
        int productId;
        bool assembly;
    };
    std::map<std::string, std::map<std::string, Bundle>> m_bundlesOfComponent;
    std::map<std::string, bool> m_componentsWritten;
    void ComponentWritten(const CQBItem& item, const std::string& taxCodeBefore);
    int RepriceBundles();
    // The items a group's or an assembly's lines name.
    static std::vector<std::string> ComponentListIDs(CQBItem& item);
    // The secret values both traces mask wherever they stand: what either
    // masked by name, and the store's password from the start.
    std::shared_ptr<CTraceSecrets> m_traceSecrets;
    void CountOrderedStock(const std::vector<CStoreOrder*>& orders);
};

template <class QBRecordType>
void CSyncEngine::ApplyStoreToQBByList(CFieldMappingList& list, CStoreRecord& store, QBRecordType& qb, int mask)
{
    ApplyStoreToQB(list, store, [&qb](const char* name, const void* value, int type) { qb.SetField(name, value, type); },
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
