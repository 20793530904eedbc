// Products and customers against both simulators when a run fails, is
// cancelled, loses a reply or meets records deleted in the store: no change
// is lost, nothing is created twice and no deletion is undone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sync/SimulatedSync.h"

namespace {

using Lines = std::vector<std::string>;

class RecordsKept : public SimulatedSync {
protected:
    // A non-inventory item of the company, linked to a store product when
    // syncId is not empty.
    std::string Item(const std::string& listID, const std::string& name, const std::string& price,
                     const std::string& syncId, const std::string& extra = std::string()) const
    {
        std::string item = "{\"ListID\": \"" + listID + "\", \"_kind\": \"ItemNonInventory\", \"Name\": \"" + name +
                           "\", \"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": "
                           "{\"Price\": \"" + price + "\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}" +
                           extra;
        if (!syncId.empty())
            item += ", \"DataExtRet\": [{\"OwnerID\": \"" + std::string(QB_OWNER_ID) + "\", \"DataExtName\": \"" +
                    SyncIdName() + "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"" + syncId + "\"}]";
        return item + "}";
    }
    void LoadItems(const std::string& items, const std::string& customers = std::string())
    {
        LoadCompany(customers, ", \"items\": [" + items + "]");
    }

    std::string QBItemState(const std::string& name)
    {
        return sim::ObjectAround(CompanyState(), "\"Name\": \"" + name + "\"");
    }
    std::string QBCustomerState(const std::string& name)
    {
        return sim::ObjectAround(CompanyState(), "\"Name\": \"" + name + "\"");
    }
    std::string StoreRecord(const std::string& key, const std::string& value)
    {
        return sim::ObjectAround(StoreState(), "\"" + key + "\": \"" + value + "\"");
    }
    // The record's "SyncID-" value, "" without one.
    std::string SyncIdOf(const std::string& record)
    {
        size_t at = record.find("\"DataExtName\": \"" + SyncIdName() + "\"");
        if (at == std::string::npos)
            return std::string();
        const std::string key = "\"DataExtValue\": \"";
        at = record.find(key, at);
        if (at == std::string::npos)
            return std::string();
        at += key.size();
        return record.substr(at, record.find('"', at) - at);
    }
    static std::string Field(const std::string& object, const std::string& name)
    {
        std::vector<std::string> values = sim::Matches(object, "\"" + name + "\": \"?([^\",}\\n]*)");
        return values.empty() ? std::string("<none>") : values[0];
    }
    static size_t CountOf(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // The profile as the registry holds it now (what a killed run leaves).
    void Stored(CStoreProfile& stored) { ASSERT_EQ(kRegOk, stored.Reload()); }
};

// The store stops listing a product as changed once it listed it. Those a
// pass did not finish (it failed, it was cancelled, or the process was
// killed while it worked) are kept with the profile before the pass works
// on them, and the next run takes them besides what the store lists.
TEST_F(RecordsKept, ProductsAPassDidNotFinishReachQuickBooksLater)
{
    for (const char* how : {"failed", "cancelled", "killed"}) {
        SCOPED_TRACE(how);
        const std::string way = how;
        LoadItems(Item("80000101-1", "A-1", "10.00", "1") + ", " + Item("80000102-1", "B-2", "20.00", "2"));
        LoadStore("", "{\"id\": 1, \"code\": \"A-1\", \"name\": \"A\", \"price\": 11, \"qb_listid\": \"80000101-1\", "
                      "\"modified\": true}, "
                      "{\"id\": 2, \"code\": \"B-2\", \"name\": \"B\", \"price\": 190.25, \"qb_listid\": "
                      "\"80000102-1\", \"modified\": true}");
        m_profile.m_productSyncDirection = 1;
        m_profile.m_productSyncFlags = 0x1;
        m_profile.m_productRetry.clear();
        m_profile.Save();
        m_profile.SaveRetryLists();
        m_profile.StampLastSynchronization();
        CRecordingSyncWindow window(true, false);
        std::vector<int> keptAtFirst;
        window.m_cancelOnStatus = [&](const std::string& status) {
            if (status != "Synchronizing products from Kestrine: 1 of 2")
                return false;
            CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
            if (stored.Reload() == kRegOk)
                keptAtFirst = stored.m_productRetry;
            return way == "cancelled";
        };
        if (way == "failed") {
            ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"ItemNonInventoryModRq\", "
                                        "\"statusCode\": 3180}"));
            ASSERT_EQ(0, RunOnce(&window));
            qbsim::ClearFaults();
            EXPECT_EQ("10.00", Field(QBItemState("A-1"), "Price"));
            EXPECT_EQ("20.00", Field(QBItemState("B-2"), "Price"));
        } else if (way == "cancelled") {
            ASSERT_EQ(1, RunOnce(&window));
            EXPECT_EQ("11.00", Field(QBItemState("A-1"), "Price"));
            EXPECT_EQ("20.00", Field(QBItemState("B-2"), "Price"));
        } else {
            // What a run killed at its first product leaves: the store has
            // listed both (and lists them no more), QuickBooks holds the old
            // prices, the registry what the run kept before it worked.
            ASSERT_EQ(1, RunOnce(&window));
            LoadItems(Item("80000101-1", "A-1", "10.00", "1") + ", " + Item("80000102-1", "B-2", "20.00", "2"));
            m_profile.m_productRetry = keptAtFirst;
            m_profile.SaveRetryLists();
        }
        // Kept before the first product was worked on.
        EXPECT_EQ((std::vector<int>{1, 2}), keptAtFirst);

        CStoreProfile next(&m_settings, m_profile.GetStoreKey().c_str(), 0);
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ("11.00", Field(QBItemState("A-1"), "Price"));
        EXPECT_EQ("190.25", Field(QBItemState("B-2"), "Price"));
        Stored(next);
        EXPECT_TRUE(next.m_productRetry.empty());
    }
}

// The same for customers; a cancelled pass ends without one store request
// per customer left (they stay in the retry list), and a customer that
// QuickBooks refused is tried again without a full scan.
TEST_F(RecordsKept, CustomersAPassDidNotFinishAreKeptWithoutARequestEach)
{
    CFieldMappingList& list = m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
    list.RemoveAll();
    list.Add(new CFieldMapping("login", "name", MAP_STORE_TO_QB | MAP_QB_TO_STORE | MAP_ON_CREATE), LIST_TAIL);
    list.Add(new CFieldMapping("bill_fname", "firstname", MAP_QB_TO_STORE | MAP_STORE_TO_QB | MAP_ON_CREATE |
                                                              MAP_ON_UPDATE),
             LIST_TAIL);
    std::string customers;
    std::string store;
    for (int id = 11; id <= 20; ++id) {
        const std::string n = std::to_string(id);
        customers += std::string(customers.empty() ? "" : ", ") + QBCustomer("800000" + n + "-1", "C" + n, n);
        store += std::string(store.empty() ? "" : ", ") + "{\"id\": " + n + ", \"login\": \"C" + n +
                 "\", \"bill_fname\": \"F" + n + "\", \"qb_listid\": \"800000" + n + "-1\", \"modified\": true}";
    }
    LoadCompany(customers);
    LoadStore(store);
    m_profile.m_customerSyncDirection = 1;
    m_profile.m_customerSyncFlags = 0x1;
    m_profile.StampLastSynchronization();
    CRecordingSyncWindow window(true, false);
    window.m_cancelOnStatus = [](const std::string& status) {
        return status == "Synchronizing customers from Kestrine: 2 of 10";
    };
    ASSERT_EQ(1, RunOnce(&window));
    const Lines actions = StoreActions();
    // The list and the two finished customers' links; nothing for the rest.
    EXPECT_EQ(2, std::count(actions.begin(), actions.end(), "CSYC"));
    EXPECT_EQ("F11", Field(QBCustomerState("C11"), "FirstName"));
    EXPECT_EQ("<none>", Field(QBCustomerState("C13"), "FirstName"));
    CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
    Stored(stored);
    EXPECT_EQ((std::vector<int>{13, 14, 15, 16, 17, 18, 19, 20}), stored.m_customerRetry);

    ClearJournals();
    ASSERT_EQ(1, RunOnce());
    for (int id = 11; id <= 20; ++id)
        EXPECT_EQ("F" + std::to_string(id), Field(QBCustomerState("C" + std::to_string(id)), "FirstName")) << id;
    Stored(stored);
    EXPECT_TRUE(stored.m_customerRetry.empty());
    EXPECT_EQ(0, m_profile.m_customerSyncFlags & 0x10);
}

// QuickBooks performs a customer add but its reply is cut (or the process
// dies before reading it): the next run finds the customer by the name the
// add used and links it, and both sides end as after a run without the
// fault, with one customer each.
TEST_F(RecordsKept, ACustomerAddWhoseReplyWasLostIsLinkedNotMadeTwice)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    LoadCompany("");
    LoadStore("{\"id\": 5, \"login\": \"quinn\", \"pw_email\": \"quinn@example.com\", \"ship_fname\": \"Quinn\", "
              "\"ship_lname\": \"Ames\", \"bill_fname\": \"Quinn\", \"modified\": true}");
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"cutoff\", \"call\": \"ProcessRequest\", \"request\": "
                                "\"CustomerAddRq\", \"at\": 60}"));
    m_profile.m_customerSyncDirection = 0;
    m_profile.m_customerSyncFlags = 0x3;
    RunOnce();
    qbsim::ClearFaults();
    const std::string added = Field(sim::ObjectAround(CompanyState(), "\"FirstName\": \"Quinn\""), "Name");
    ASSERT_NE("<none>", added);
    // The store customer as the store held it before: no link yet.
    CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
    Stored(stored);
    EXPECT_EQ(5, stored.m_pendingAddId);
    EXPECT_EQ(added, stored.m_pendingAddName);

    ASSERT_EQ(1, RunOnce());
    ASSERT_EQ(1, RunOnce());
    const std::string company = CompanyState();
    EXPECT_EQ(1u, CountOf(company, "\"FirstName\": \"Quinn\"")) << company;
    const std::string customer = QBCustomerState(added);
    EXPECT_EQ("5", SyncIdOf(customer));
    const std::string store = StoreState();
    EXPECT_EQ(1u, CountOf(store, "\"pw_email\": ")) << store;
    EXPECT_EQ(Field(customer, "ListID"), Field(StoreRecord("login", "quinn"), "qb_listid"));
    Stored(stored);
    EXPECT_EQ(0, stored.m_pendingAddId);
}

// A product and a customer deleted in the store, whose QuickBooks records
// changed since the last run: the QuickBooks-to-store pass meets "not found"
// and drops the links, and the deletions still reach QuickBooks (inactive,
// "-1"), so no later run makes them again.
TEST_F(RecordsKept, RecordsDeletedInTheStoreStayDeleted)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    LoadItems(Item("80000103-1", "GONE-1", "10.00", "3"), QBCustomer("80000031-1", "Dana", "7"));
    LoadStore("{\"id\": 7, \"login\": \"dana\", \"qb_listid\": \"80000031-1\", \"deleted\": 1}",
              "{\"id\": 3, \"code\": \"GONE-1\", \"name\": \"Gone\", \"qb_listid\": \"80000103-1\", "
              "\"deleted\": 1}");
    m_profile.m_customerSyncDirection = 0;
    m_profile.m_customerSyncFlags = 0x3;
    m_profile.m_productSyncDirection = 0;
    m_profile.m_productSyncFlags = 0x3;
    m_profile.m_lastSynchronization.clear();
    ASSERT_EQ(1, RunOnce());
    const std::string item = QBItemState("GONE-1");
    EXPECT_EQ("-1", SyncIdOf(item));
    EXPECT_EQ("false", Field(item, "IsActive"));
    const std::string dana = QBCustomerState("Dana");
    EXPECT_EQ("-1", SyncIdOf(dana));
    EXPECT_EQ("false", Field(dana, "IsActive"));

    m_profile.m_lastSynchronization.clear();
    ASSERT_EQ(1, RunOnce());
    const std::string store = StoreState();
    EXPECT_EQ(0u, CountOf(store, "\"code\": \"GONE-1\"")) << store;
    EXPECT_EQ(0u, CountOf(store, "\"pw_email\": ")) << store;
}

}  // namespace
