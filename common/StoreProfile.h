// One store's whole configuration, kept in its own subkey of the program key
// named by the store key (a GUID in braces). The store id that names the
// QuickBooks custom fields linking records to the store is the Base64 text
// of the 16 bytes the key spells. Loading reads every layout that earlier
// releases stored and brings it into the current model in memory; the next
// save writes the current layout.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "common/FieldMapping.h"
#include "common/LinkedList.h"
#include "common/OrderSettings.h"
#include "common/PaymentMethodMapping.h"
#include "common/RegistryApi.h"
#include "common/StoreEntry.h"

class CProgramSettings;
class CXmlParser;

// The eight field-mapping lists of a profile, in their stored order.
enum FieldMappingListIndex {
    MAPPINGS_CUSTOMERS = 0,
    MAPPINGS_INVOICES = 1,
    MAPPINGS_SALES_RECEIPTS = 2,
    MAPPINGS_SALES_ORDERS = 3,
    MAPPINGS_NON_INVENTORY_ITEMS = 4,
    MAPPINGS_INVENTORY_ITEMS = 5,
    MAPPINGS_ITEM_GROUPS = 6,
    MAPPINGS_INVENTORY_ASSEMBLIES = 7,
    MAPPINGS_COUNT = 8,
};
// Their subkeys under "Field Mappings".
extern const char* const kFieldMappingKeys[MAPPINGS_COUNT];

class CStoreProfile {
public:
    // An existing store: isCode 0 takes text as the store key and derives
    // the id; isCode 1 takes it as the id and rebuilds the key. Reads
    // nothing; the lists start empty.
    CStoreProfile(CProgramSettings* settings, const char* text, int isCode);
    // A new store: a new GUID as key, the built-in field mappings and a
    // default payment row "*" for invoices. Writes nothing.
    explicit CStoreProfile(CProgramSettings* settings);
    ~CStoreProfile();

    CStoreProfile(const CStoreProfile&) = delete;
    CStoreProfile& operator=(const CStoreProfile&) = delete;

    void KeyToCode();
    void CodeToKey();
    const std::string& GetStoreKey() const { return m_storeKey; }
    const std::string& GetStoreCode() const { return m_storeCode; }
    CProgramSettings* GetSettings() const { return m_settings; }

    // Reads every value of the open profile key, migrating older layouts.
    void Load(RegKey key);
    // Writes the persistent values, the order-settings subkeys and both
    // mapping subkeys; "Version", "Last Synchronization" and "Last Order"
    // only by their own operations below.
    void WriteValues(RegKey key);

    // False for an empty store key (from an id that did not decode), which
    // would address the program key itself, or one holding a backslash.
    bool HasUsableKey() const;

    // Each opens or creates the program key and the profile's subkey and
    // returns the status of that; a profile without a usable store key
    // refuses with kRegInvalidParameter and touches nothing.
    int32_t Save();
    int32_t Reload();
    // What a run writes back. These open the profile's subkey and never
    // create it (a store deleted meanwhile stays deleted: kRegNotFound).
    // "Last Synchronization" and "Last Order" are written whole; of the
    // sync flags only the run's own bit (0x10 of the customer and product
    // flags, the full scan of the next run) replaces the stored one, so a
    // setting changed in Properties during the run is kept.
    int32_t SaveSyncState();
    int32_t SaveLastOrder();
    // "Customer Sync Flags" (or "Product Sync Flags") alone: a full scan
    // asked for during a run must outlast a run that fails afterwards.
    int32_t SaveCustomerSyncFlags();
    int32_t SaveProductSyncFlags();
    // The two retry lists alone: what a run keeps to retry must outlast a
    // run that fails or is killed afterwards.
    int32_t SaveRetryLists();
    // The adds in flight alone (written before each add request, cleared
    // once both sides hold the new record's link).
    int32_t SavePendingAdds();
    // The kept agreement of one linked pair (m_agreements) alone, as the
    // map holds it; a key the map no longer has is deleted.
    int32_t SaveAgreement(const std::string& key);
    // "Agreed Through" alone.
    int32_t SaveAgreedThrough();
    // The kept transactions of orders alone (written before each order's
    // add, after it and after its link).
    int32_t SaveMadeOrders();
    int32_t SaveVersion();
    int32_t DeleteFromRegistry();

    // "Last Synchronization" becomes the local time now with its UTC offset;
    // memory only.
    void StampLastSynchronization();
    // The same with a local time the caller took (the start of a run); its
    // tm_isdst, as localtime leaves it, tells the two readings of the hour
    // the clocks go back apart.
    void StampLastSynchronization(const struct tm& at);

    // Appends one line per missing choice to errors; true when none was.
    bool Validate(std::string& errors);

    bool LoadPaymentMethodMappings(RegKey key);
    void SavePaymentMethodMappings(RegKey key);
    void LoadFieldMappings(RegKey key);
    void SaveFieldMappings(RegKey key);

    void SetDefaultFieldMappings();
    static void SetDefaultCustomerMappings(CFieldMappingList& list);
    static void SetDefaultOrderMappings(CFieldMappingList& list);
    static void SetDefaultNonInventoryItemMappings(CFieldMappingList& list);
    static void SetDefaultInventoryItemMappings(CFieldMappingList& list);
    static void SetDefaultItemGroupMappings(CFieldMappingList& list);
    static void SetDefaultAssemblyMappings(CFieldMappingList& list);

    // The block an order of this record type uses: 1 sales receipt,
    // 2 sales order, anything else invoice.
    COrderSettings& GetOrderSettings(int recordType);
    CFieldMappingList& GetFieldMappings(int index) { return m_fieldMappings[index]; }
    // The last payment row named "*", or null.
    CPaymentMethodMapping* GetDefaultPaymentMapping() const { return m_paymentMappings.FindDefault(); }

    // Objects the Add Store Wizard attaches; the profile deletes them (an
    // earlier one is deleted when another is attached).
    void AttachQBSession(CXmlParser* session);
    void AttachStoreClient(CXmlParser* client);
    void AttachStoreList(CStoreEntryList* list);
    CXmlParser* GetQBSession() const { return m_qbSession; }
    CXmlParser* GetStoreClient() const { return m_storeClient; }
    CStoreEntryList* GetStoreList() const { return m_storeList; }

    // The stored "Merchant Password" could not be unprotected (saved by
    // another Windows user or on another computer, or damaged): the
    // password reads empty, and a save keeps the stored value until a new
    // password is typed.
    bool IsPasswordUnreadable() const { return !m_unreadablePassword.empty() && m_merchantPassword.empty(); }

    double m_version; // schema version; 1.69 for a profile made in memory

    std::string m_qbFile;
    std::string m_logFile;
    std::string m_merchantCode;
    std::string m_merchantName;
    std::string m_merchantUrl;
    std::string m_merchantLogin;
    std::string m_merchantPassword;
    int m_merchantMaintenanceMode;
    int m_autoSyncType;     // 0 days, 1 hours, 2 minutes
    int m_autoSyncInterval;
    int m_autoSyncEnabled;
    int m_customerSyncFlags;
    int m_customerSyncResolution; // 0 the store wins, 1 QuickBooks wins
    int m_customerSyncDirection;  // 0 both, 1 to QuickBooks, 2 to the store, 3 none
    CIntKeyedList m_customerPriceGroups;
    CIntKeyedList m_customerAvailabilityGroups;
    CIntKeyedList m_customerMailingLists;
    int m_productSyncFlags;
    int m_productSyncResolution;
    int m_productSyncDirection;
    int m_productNonInventoryCost;
    std::string m_productFieldSelective;
    std::string m_productAccountCogs;
    std::string m_productAccountAsset;
    std::string m_productAccountIncome;
    std::string m_productAccountExpense;
    CIntKeyedList m_productPriceGroups;
    CIntKeyedList m_productAvailabilityGroups;
    std::string m_productTaxableTaxCode;
    std::string m_productNonTaxableTaxCode;
    int m_orderSyncFlags;
    int m_orderDetectOutOfSequence;

    // "%04d-%02d-%02dT%02d:%02d:%02d" and the UTC offset ("-04:00"); a stamp
    // of an older copy has none and is local time; empty: never.
    std::string m_lastSynchronization;
    int m_lastOrder;

    // Store ids of products and customers that a run listed as changed (the
    // store no longer lists them so) or that QuickBooks refused, and that
    // no run has finished yet: the next store-to-QuickBooks pass takes them
    // besides what the store lists. "Product Retry List", "Customer Retry
    // List" (comma-separated), written only by SaveRetryLists.
    std::vector<int> m_productRetry;
    std::vector<int> m_customerRetry;
    // QuickBooks customer and item adds whose reply may never have arrived:
    // per store customer or product id, the name the add used.
    // "Pending Customer Add" and "Pending Item Add", one "id,name" a line (an
    // earlier version kept a single customer entry the same way), written
    // only by SavePendingAdds.
    std::map<int, std::string> m_pendingCustomerAdds;
    std::map<int, std::string> m_pendingItemAdds;
    // What the two sides of each linked pair held when a run last left
    // them agreed, per "Product <store id>" or "Customer <store id>", in
    // the engine's own text (sync/ChangeRule.h). One value each under the
    // subkey "Agreed Values", written only by SaveAgreement (ahead of a
    // run's writes of the pair, and again where they left otherwise): a
    // store of thousands of records rewrites one short value per record
    // written, not a list that grows.
    std::map<std::string, std::string> m_agreements;
    // The order of the last agreement written by a run that learned how
    // each of its writes ended ("Agreed Through", decimal); a later one was
    // written by a run killed while it wrote. Written only by
    // SaveAgreedThrough.
    uint64_t m_agreedThrough = 0;
    // What the version before agreements were kept left of its own writes
    // to QuickBooks records (its subkey "QuickBooks Writes"): per
    // "Item <ListID>" or "Customer <ListID>", the EditSequence the record
    // held after that version's last write of it. Read only; the key goes
    // with the first save of "Agreed Through", once a run has used it.
    std::map<std::string, std::string> m_earlierQBWrites;
    // The transactions the order phase made for this store's orders, per
    // order number, kept from just before the add until "Last Order" has
    // passed the linked order: an order downloaded again (after a gap, a
    // failed or killed run, a lost reply) finds its transaction by them
    // whatever the document's mappings. "Made Orders", one
    // "number,document type,linked,TxnID" a line (no TxnID while the add's
    // reply has not come), written only by SaveMadeOrders.
    struct MadeOrder {
        int type = 0;            // ORDER_INVOICE, ORDER_SALES_RECEIPT, ORDER_SALES_ORDER
        bool linked = false;     // the transaction carries its "SyncID-"
        std::string txnID;
    };
    std::map<int, MadeOrder> m_madeOrders;

    COrderSettings m_invoiceSettings;
    COrderSettings m_salesReceiptSettings;
    COrderSettings m_salesOrderSettings;
    CPaymentMethodMappingList m_paymentMappings;
    CFieldMappingList m_fieldMappings[MAPPINGS_COUNT];

private:
    int32_t OpenProfileKey(CRegKeyHolder& programKey, CRegKeyHolder& profileKey);
    int32_t OpenExistingProfileKey(CRegKeyHolder& programKey, CRegKeyHolder& profileKey);
    // The run's own bit of one sync-flags value over the stored settings.
    int32_t SaveRunStateBits(const char* name, int flags);
    void MigrateOrderValues(RegKey key);
    void AppendOrderLines(std::string& errors, const char* label, const COrderSettings& block);
    void ReadPassword(RegKey key, const char* name);
    void WritePassword(RegKey key, const char* name);

    CProgramSettings* m_settings;
    CXmlParser* m_qbSession;
    CXmlParser* m_storeClient;
    CStoreEntryList* m_storeList;
    std::string m_storeKey;
    std::string m_storeCode;
    std::string m_unreadablePassword;  // the stored blob, kept as it was
};

typedef CLinkedList<CStoreProfile> CStoreProfileList;

// Appends one loaded profile per subkey of the program key, in the
// registry's order.
void LoadStoreProfiles(CProgramSettings* settings, CStoreProfileList& list);
// Writes each profile into its subkey; returns the status of opening the
// program key.
int32_t SaveStoreProfiles(CStoreProfileList& list);

// The persistent values in their stored order; exactly one member pointer
// of each is set.
struct StoreProfileValue {
    const char* name;
    std::string CStoreProfile::*text;
    int CStoreProfile::*number;
    CIntKeyedList CStoreProfile::*list;
};
extern const StoreProfileValue kStoreProfileValues[32];
