// Products and customers against both simulators when a run fails, is
// cancelled, loses a reply or meets records deleted in the store: no change
// is lost, nothing is created twice and no deletion is undone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "sync/RecordsKept.h"

#include "common/PaymentMethodMapping.h"

namespace {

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
    ASSERT_EQ(kRegOk, m_profile.Save());
    CRecordingSyncWindow window(true, false);
    window.m_cancelOnStatus = [](const std::string& status) {
        return status == "Synchronizing customers from Kestrine: 2 of 10";
    };
    ASSERT_EQ(1, RunOnce(&window));
    const Lines actions = StoreActions();
    // The list, and nothing for any customer: the two finished ones went to
    // QuickBooks, and the store holds their links already.
    EXPECT_EQ(0, std::count(actions.begin(), actions.end(), "CSYC"));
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
    ASSERT_EQ(kRegOk, m_profile.Save());
    RunOnce();
    qbsim::ClearFaults();
    const std::string added = Field(sim::ObjectAround(CompanyState(), "\"FirstName\": \"Quinn\""), "Name");
    ASSERT_NE("<none>", added);
    // The store customer as the store held it before: no link yet.
    CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
    Stored(stored);
    EXPECT_EQ((std::map<int, std::string>{{5, added}}), stored.m_pendingCustomerAdds);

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
    EXPECT_TRUE(stored.m_pendingCustomerAdds.empty());
}

// An inventory item whose quantity on hand fell in QuickBooks (an invoice)
// while the store edited its product (the store wins, so the store keeps
// its record against the QuickBooks-to-store pass): with products both
// ways the run still leaves the store holding QuickBooks' quantity and
// "SyncIV-" saying so, so that the next run has nothing to send; one way
// to QuickBooks, the store keeps its stock.
TEST_F(RecordsKept, QuickBooksStockReachesAProductTheStoreEdited)
{
    struct Case {
        int direction;
        const char* storeStock;
        const char* sent;
    };
    for (const Case& c : {Case{0, "31", "31"}, Case{1, "33", "33"}}) {
        SCOPED_TRACE(c.direction);
        LoadItems(RyeItem("23.50", "31", "33"));
        LoadStore("", "{\"id\": 18, \"code\": \"RYE-1\", \"name\": \"Rye (new recipe)\", \"price\": 23.5, "
                      "\"inventory_active\": 1, \"inventory_stock\": 33, \"qb_listid\": \"80000105-1\", "
                      "\"modified\": true}");
        m_profile.m_productSyncDirection = c.direction;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_productSyncResolution = 0;
        m_profile.m_lastSynchronization.clear();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ("Rye (new recipe)", Field(QBItemState("RYE-1"), "SalesDesc"));
        EXPECT_EQ(c.storeStock, Field(StoreRecord("code", "RYE-1"), "inventory_stock"));
        const std::string item = QBItemState("RYE-1");
        const size_t sent = item.find("\"DataExtName\": \"SyncIV-");
        ASSERT_NE(std::string::npos, sent) << item;
        EXPECT_EQ(c.sent, Field(item.substr(sent), "DataExtValue"));
    }
}

// An inventory item that nobody edited in QuickBooks but whose quantity on
// hand moved (a sale there, or an order this very run booked) is sent to the
// store for its stock. With QuickBooks winning conflicts, that send must not
// carry QuickBooks' unchanged values over a product edited in the store: the
// edit would be lost on both sides.
TEST_F(RecordsKept, AStockOnlyChangeInQuickBooksLeavesTheStoresEditStanding)
{
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(resolution);
        LoadItems(RyeItem("23.50", "31", "33"));
        LoadStore("", "{\"id\": 18, \"code\": \"RYE-1\", \"name\": \"Rye\", \"price\": 25.25, "
                      "\"inventory_active\": 1, \"inventory_stock\": 33, \"qb_listid\": \"80000105-1\", "
                      "\"modified\": true}");
        m_profile.m_productSyncDirection = 0;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_productSyncResolution = resolution;
        // Long after the item's last change: an incremental run that sends the
        // item only because its quantity moved.
        m_profile.m_lastSynchronization = "2030-01-01T00:00:00";
        ASSERT_EQ(1, RunOnce());
        const std::string product = StoreRecord("code", "RYE-1");
        const std::string item = QBItemState("RYE-1");
        EXPECT_EQ("25.25", Field(product, "price")) << product;
        EXPECT_EQ("25.25", Field(item, "SalesPrice")) << item;
        EXPECT_EQ("31", Field(product, "inventory_stock")) << product;
    }
}

// With products going QuickBooks to store only, no pass ever clears the
// change mark of a product edited in the store. QuickBooks' quantity on hand
// still reaches it, whether the item goes only for its stock (nobody edited
// it) or was edited too, whoever wins conflicts: the stock alone, leaving
// the store's other values and its mark as the conflict rule has them.
// "SyncIV-" records what the store took, so the next run sends nothing. The
// same for an item without link whose send the store matches to the
// product by its code.
TEST_F(RecordsKept, QuickBooksStockReachesAProductTheStoreMarksOneWayToTheStore)
{
    for (const int resolution : {0, 1})
    for (const int change : {0, 1, 2}) {
        const bool edited = change != 0;
        const bool linked = change != 2;
        SCOPED_TRACE(resolution == 1 ? "QuickBooks wins" : "the store wins");
        SCOPED_TRACE(!edited ? "stock moved in QuickBooks" : linked ? "item edited in QuickBooks" : "new item");
        std::string item = RyeItemChangedAt(edited ? "2030-01-02T09:00:00+00:00" : "2024-06-01T00:00:00+00:00",
                                            "23.50", "31", "33");
        std::string edit = EditedRyeProduct();
        if (!linked) {
            item.erase(item.find(", \"DataExtRet\""), std::string::npos).append("}");
            edit.replace(edit.find("80000105-1"), 10, "");
        }
        LoadItems(item);
        LoadStore("", edit);
        m_profile.m_productSyncDirection = 2;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_productSyncResolution = resolution;
        m_profile.m_lastSynchronization = "2025-01-01T00:00:00";
        ASSERT_EQ(1, RunOnce());
        const std::string product = StoreRecord("code", "RYE-1");
        EXPECT_EQ("31", Field(product, "inventory_stock")) << product;
        const bool qbWon = edited && resolution == 1;
        EXPECT_EQ(qbWon ? 23.5 : 25.25, std::stod(Field(product, "price"))) << product;
        EXPECT_EQ(qbWon ? "false" : "true", Field(product, "modified")) << product;
        const std::string held = QBItemState("RYE-1");
        const size_t sent = held.find("\"DataExtName\": \"SyncIV-");
        ASSERT_NE(std::string::npos, sent) << held;
        EXPECT_EQ(Field(product, "inventory_stock"), Field(held.substr(sent), "DataExtValue"));

        ClearJournals();
        m_profile.m_lastSynchronization = "2030-06-01T00:00:00";
        ASSERT_EQ(1, RunOnce());
        const Lines actions = StoreActions();
        EXPECT_EQ(0, std::count(actions.begin(), actions.end(), "PSYC"));
    }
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

// Two codes that meet in one QuickBooks name (equal in their first 31
// characters, or but for case) get an item each; the second is numbered,
// and no pass writes QuickBooks' form of a code back over the store's.
TEST_F(RecordsKept, ProductsWhoseCodesMeetInOneItemNameKeepItemsAndCodesOfTheirOwn)
{
    const std::string black = "TRAVEL-MUG-STAINLESS-INSULATED-2024-BLK";
    const std::string silver = "TRAVEL-MUG-STAINLESS-INSULATED-2024-SLV";
    LoadItems("");
    LoadStore("", "{\"id\": 1, \"code\": \"" + black + "\", \"name\": \"Black\", \"price\": 20, \"modified\": true}, "
                  "{\"id\": 2, \"code\": \"" + silver + "\", \"name\": \"Silver\", \"price\": 21, \"modified\": true}, "
                  "{\"id\": 3, \"code\": \"Mug-Red\", \"name\": \"Red\", \"price\": 5, \"modified\": true}, "
                  "{\"id\": 4, \"code\": \"MUG-RED\", \"name\": \"Red too\", \"price\": 6, \"modified\": true}");
    m_profile.m_productSyncDirection = 0;
    m_profile.m_productSyncFlags = 0x3;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // Every item goes to the store again.
        m_profile.m_lastSynchronization.clear();
        ASSERT_EQ(1, RunOnce());
        const struct {
            const char* code;
            std::string item;
            const char* id;
        } expected[] = {
            {black.c_str(), black.substr(0, 31), "1"},
            {silver.c_str(), silver.substr(0, 27) + " 001", "2"},
            {"Mug-Red", "Mug-Red", "3"},
            {"MUG-RED", "MUG-RED 001", "4"},
        };
        for (const auto& e : expected) {
            SCOPED_TRACE(e.code);
            const std::string product = sim::ObjectAround(StoreState(), "\"id\": " + std::string(e.id) + ",");
            EXPECT_EQ(e.code, Field(product, "code"));
            const std::string item = QBItemState(e.item);
            ASSERT_NE("", item);
            EXPECT_EQ(e.id, SyncIdOf(item));
            EXPECT_NE(std::string::npos, item.find("\"ListID\": \"" + Field(product, "qb_listid") + "\""));
        }
        EXPECT_EQ(4u, CountOf(CompanyState(), "\"_kind\": \"ItemNonInventory\""));
    }
}

// An item named by number beside another product's, made for its product
// by a run that never learned so (settled at the next run) or linked before
// agreements were kept: its name is no value for the store's code, which it
// keeps, and the two agree on what each holds. The run after writes
// nothing.
TEST_F(RecordsKept, AnItemNamedByNumberAgreesWithItsLongerCode)
{
    const std::string black = "TRAVEL-MUG-STAINLESS-INSULATED-2024-BLK";
    const std::string silver = "TRAVEL-MUG-STAINLESS-INSULATED-2024-SLV";
    const std::string numbered = silver.substr(0, 27) + " 001";
    for (const bool settled : {true, false}) {
        SCOPED_TRACE(settled ? "an add settled at the next run" : "linked before agreements were kept");
        LoadItems(Item("80000105-1", black.substr(0, 31), "20.00", "1") + ", " +
                  Item("80000106-1", numbered, "21.00", "2"));
        LoadStore("", "{\"id\": 1, \"code\": \"" + black + "\", \"name\": \"Black\", \"price\": 20, "
                      "\"qb_listid\": \"80000105-1\"}, "
                      "{\"id\": 2, \"code\": \"" + silver + "\", \"name\": \"Silver\", \"price\": 21" +
                      std::string(settled ? "" : ", \"qb_listid\": \"80000106-1\"") + "}");
        m_profile.m_productSyncDirection = 0;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_productSyncResolution = 1;
        m_profile.m_pendingItemAdds.clear();
        if (settled)
            m_profile.m_pendingItemAdds[2] = numbered;
        m_profile.SavePendingAdds();
        // The items changed since the last run, in QuickBooks' eyes.
        m_profile.m_lastSynchronization = "2020-01-01T00:00:00+00:00";
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(silver, Field(StoreRecord("code", silver), "code"));
        EXPECT_EQ("80000106-1", Field(StoreRecord("code", silver), "qb_listid"));

        // The next run, from this run's stamp: its own writes fell after
        // it on QuickBooks' clock.
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        const Lines actions = StoreActions();
        EXPECT_EQ(0, std::count(actions.begin(), actions.end(), "PSYC")) << StoreControl("journal", "");
    }
}

// A store customer and a store product first linked by name to QuickBooks
// records that lack some of their values: with QuickBooks winning, the
// empty values blank nothing, in either pass, and the filled ones cross.
TEST_F(RecordsKept, AFirstLinkByNameBlanksNoFilledField)
{
    CFieldMappingList& customers = m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
    CStoreProfile::SetDefaultCustomerMappings(customers);
    // A QuickBooks customer sent to the store finds the store's by login.
    customers.Add(new CFieldMapping("login", "name", MAP_QB_TO_STORE | MAP_ON_CREATE), LIST_TAIL);
    for (const int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        LoadItems(Item("80000105-1", "WIDGET", "7.00", ""),
                  QBCustomer("80000051-1", "Carver", "", ", \"FirstName\": \"Tom\""));
        LoadStore("{\"id\": 4, \"login\": \"Carver\", \"ship_fname\": \"Thomas\", \"ship_phone\": \"555-1234\", "
                  "\"ship_city\": \"Oslo\", \"modified\": true}",
                  "{\"id\": 6, \"code\": \"WIDGET\", \"name\": \"Widget Deluxe\", \"price\": 9, \"modified\": true}");
        m_profile.m_customerSyncDirection = direction;
        m_profile.m_customerSyncFlags = 0x3;
        m_profile.m_customerSyncResolution = 1;
        m_profile.m_productSyncDirection = direction;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_productSyncResolution = 1;
        m_profile.m_lastSynchronization.clear();
        ASSERT_EQ(1, RunOnce());

        const std::string store = StoreRecord("login", "Carver");
        EXPECT_EQ("555-1234", Field(store, "ship_phone"));
        EXPECT_EQ("Oslo", Field(store, "ship_city"));
        EXPECT_EQ("Tom", Field(store, "ship_fname"));
        const std::string customer = QBCustomerState("Carver");
        EXPECT_EQ("4", SyncIdOf(customer));
        EXPECT_EQ(1u, CountOf(StoreState(), "\"pw_email\": "));

        const std::string product = StoreRecord("code", "WIDGET");
        EXPECT_EQ("Widget Deluxe", Field(product, "name"));
        const std::string item = QBItemState("WIDGET");
        EXPECT_EQ("6", SyncIdOf(item));
        // Store to QuickBooks, the store's filled values fill QuickBooks'
        // empty ones. (Both ways, the QuickBooks-to-store pass linked the
        // two first, QuickBooks winning: nothing is left to send.)
        if (direction == 1) {
            EXPECT_EQ("555-1234", Field(customer, "Phone"));
            EXPECT_EQ("Widget Deluxe", Field(item, "Desc"));
        }
    }
}

// Same-named QuickBooks items that hold no price and no description (an
// item made with its name only) first linked to filled store products, in
// every direction and whoever wins: the store keeps its name and price, and
// the store's empty price takes nothing from QuickBooks' filled one.
TEST_F(RecordsKept, AFirstLinkToASparseItemKeepsTheStoresNameAndPrice)
{
    const std::string sparse = "{\"ListID\": \"80000106-1\", \"_kind\": \"ItemNonInventory\", \"Name\": \"BARE\", "
                               "\"SalesOrPurchase\": {\"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}";
    for (const int direction : {0, 1, 2}) {
        for (const int resolution : {0, 1}) {
            SCOPED_TRACE(std::to_string(direction) + "/" + std::to_string(resolution));
            LoadItems(sparse + ", " + Item("80000107-1", "PRICED", "7.00", ""));
            LoadStore("", "{\"id\": 6, \"code\": \"BARE\", \"name\": \"Bare Widget\", \"price\": 25.5, "
                          "\"modified\": true}, {\"id\": 7, \"code\": \"PRICED\", \"name\": \"Priced Widget\", "
                          "\"price\": 0, \"modified\": true}");
            m_profile.m_customerSyncDirection = 3;
            m_profile.m_productSyncDirection = direction;
            m_profile.m_productSyncFlags = 0x3;
            m_profile.m_productSyncResolution = resolution;
            m_profile.m_lastSynchronization.clear();
            ASSERT_EQ(1, RunOnce());

            const std::string bare = StoreRecord("code", "BARE");
            EXPECT_EQ("Bare Widget", Field(bare, "name"));
            EXPECT_EQ("25.5", Field(bare, "price"));
            EXPECT_EQ("7.00", Field(QBItemState("PRICED"), "Price"));
        }
    }
}

// A group's store price is its components' wherever QuickBooks' values go
// to the store: a product first matched to a group, and a linked group
// whose component's price changed since the last run.
TEST_F(RecordsKept, GroupsArePricedFromTheirComponentsForTheStore)
{
    const std::string old = ", \"TimeModified\": \"2024-01-02T09:00:00+00:00\"";
    auto company = [&](const std::string& shelfPrice, const std::string& shelfTime, const std::string& groupLink,
                       bool bracket = true) {
        const std::string group =
            "{\"ListID\": \"80000110-1\", \"_kind\": \"ItemGroup\", \"Name\": \"KIT\", \"ItemDesc\": \"Kit\", "
            "\"IsPrintItemsInGroup\": \"false\", \"ItemGroupLine\": [{\"ItemRef\": {\"ListID\": \"80000111-1\"}, "
            "\"Quantity\": \"2\"}, {\"ItemRef\": {\"ListID\": \"80000112-1\"}, \"Quantity\": \"3\"}]" + old +
            (groupLink.empty() ? std::string()
                               : ", \"DataExtRet\": [{\"OwnerID\": \"" + std::string(QB_OWNER_ID) +
                                     "\", \"DataExtName\": \"" + SyncIdName() +
                                     "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"" + groupLink + "\"}]") +
            "}";
        LoadItems(Item("80000111-1", "SHELF", shelfPrice, "", shelfTime) + ", " +
                  (bracket ? Item("80000112-1", "BRACKET", "1.00", "", old) + ", " : std::string()) + group);
    };
    company("5.00", old, "");
    LoadStore("", "{\"id\": 8, \"code\": \"KIT\", \"name\": \"Kit\", \"price\": 99, \"modified\": true}");
    m_profile.m_productSyncDirection = 1;
    m_profile.m_productSyncFlags = 0x1;
    m_profile.m_productSyncResolution = 1;
    m_profile.m_lastSynchronization.clear();
    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ("13.0", Field(StoreRecord("code", "KIT"), "price"));
    EXPECT_EQ("8", SyncIdOf(QBItemState("KIT")));

    // The shelf's price changes in QuickBooks after the last run.
    company("6.00", ", \"TimeModified\": \"2030-01-02T09:00:00+00:00\"", "8");
    m_profile.m_productSyncDirection = 0;
    m_profile.StampLastSynchronization();
    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ("15.0", Field(StoreRecord("code", "KIT"), "price"));

    // A component QuickBooks no longer has, which makes it refuse a query of
    // all of them: the others price the group, at its first link as later.
    company("6.00", old, "", false);
    LoadStore("", "{\"id\": 8, \"code\": \"KIT\", \"name\": \"Kit\", \"price\": 99, \"modified\": true}");
    m_profile.m_productSyncDirection = 1;
    m_profile.m_lastSynchronization.clear();
    ForgetAgreements();
    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ("12.0", Field(StoreRecord("code", "KIT"), "price"));
}

// Customers go from QuickBooks to the store only: the QuickBooks customer
// an order's store customer gets (added, or found by name) is linked to
// it, and the customer phase updates that store customer instead of
// making a second account beside it.
TEST_F(RecordsKept, AnOrdersCustomerMadeInQuickBooksStaysOneStoreCustomer)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    LoadCompany(QBCustomer("80000061-1", "Ann Lee", ""));
    auto order = [](int id, int customer, const char* first, const char* last) {
        return "{\"id\": " + std::to_string(id) + ", \"date\": 1700000000, \"cust_id\": " + std::to_string(customer) +
               ", \"ship_fname\": \"" + first + "\", \"ship_lname\": \"" + last + "\", \"bill_fname\": \"" + first +
               "\", \"bill_lname\": \"" + last + "\", \"pay_method\": \"Check\", \"items\": [{\"product_id\": 1, "
               "\"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"quantity\": 1}]}";
    };
    const std::string state =
        "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": {\"version\": \"9.07.00\"}, "
        "\"module\": {\"installed\": true, \"version\": \"5.0200\", \"install_id\": 17}, "
        "\"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", \"module_assigned\": true, "
        "\"customers\": [{\"id\": 1, \"login\": \"eve\", \"pw_email\": \"eve@example.com\", \"ship_fname\": "
        "\"Eve\", \"ship_lname\": \"Stone\"}, {\"id\": 2, \"login\": \"ann\", \"pw_email\": \"ann@example.com\", "
        "\"ship_fname\": \"Ann\", \"ship_lname\": \"Lee\"}], "
        "\"products\": [{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10}], "
        "\"orders\": [" + order(11, 1, "Eve", "Stone") + ", " + order(12, 2, "Ann", "Lee") + "]}]}";
    ASSERT_NE("", StoreControl("state", state));
    InvoiceOrdersAfter(10);
    m_profile.m_customerSyncDirection = 2;
    m_profile.m_customerSyncFlags = 0x2;
    m_profile.m_lastSynchronization.clear();
    ASSERT_EQ(1, RunOnce());
    ASSERT_EQ(1, RunOnce());

    const std::string store = StoreState();
    EXPECT_EQ(2u, CountOf(store, "\"pw_email\": ")) << store;
    EXPECT_EQ("1", SyncIdOf(QBCustomerState("Eve Stone")));
    EXPECT_EQ("2", SyncIdOf(QBCustomerState("Ann Lee")));
    EXPECT_NE(std::string::npos, QBCustomerState("Eve Stone").find("\"ListID\": \"" +
                                                                    Field(StoreRecord("login", "eve"), "qb_listid") + "\""));
}

// The incremental rule's boundary: an item changed exactly at the previous
// run's start is sent to the store, one changed a second before is not.
TEST_F(RecordsKept, AnItemChangedAtThePreviousRunsStartIsSent)
{
    LoadItems(Item("80000121-1", "AT-START", "12.00", "1", ", \"TimeModified\": \"2024-01-02T09:00:00+00:00\"") + ", " +
              Item("80000122-1", "BEFORE", "13.00", "2", ", \"TimeModified\": \"2024-01-02T08:59:59+00:00\""));
    LoadStore("", "{\"id\": 1, \"code\": \"AT-START\", \"name\": \"A\", \"price\": 1, \"qb_listid\": \"80000121-1\"}, "
                  "{\"id\": 2, \"code\": \"BEFORE\", \"name\": \"B\", \"price\": 1, \"qb_listid\": \"80000122-1\"}");
    m_profile.m_productSyncDirection = 2;
    m_profile.m_lastSynchronization = "2024-01-02T09:00:00";
    CSyncEngine& engine = MakeEngine(nullptr);
    ASSERT_EQ(1, engine.ConnectQuickBooks());
    ASSERT_EQ(1, engine.ConnectStore());
    ASSERT_EQ(1, engine.SyncProductsFromQB(ParseIsoTime("2024-01-02T09:00:00+00:00"), 0));
    EXPECT_EQ("12.0", Field(StoreRecord("code", "AT-START"), "price"));
    EXPECT_EQ("1", Field(StoreRecord("code", "BEFORE"), "price"));
}

// The store-to-QuickBooks pass's final send of a product carries the
// synchronization's mark and the overwrite flag, and not the flag that
// would replace another item's link in the store.
TEST_F(RecordsKept, TheFinalProductSendCarriesSyncAndOverwriteOnly)
{
    LoadItems(Item("80000131-1", "P-1", "12.00", "1"));
    LoadStore("", "{\"id\": 1, \"code\": \"P-1\", \"name\": \"P\", \"price\": 14, \"qb_listid\": \"80000131-1\", "
                  "\"modified\": true}");
    m_profile.m_productSyncDirection = 1;
    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ("14.00", Field(QBItemState("P-1"), "Price"));
    const std::vector<std::string> sends =
        sim::Matches(StoreControl("journal", ""), "\"body\": \"([^\"]*Tandrel_Action=PSYC[^\"]*)\"");
    ASSERT_EQ(1u, sends.size());
    const std::string body = "&" + sends[0] + "&";
    EXPECT_NE(std::string::npos, body.find("&Tandrel_Product_Sync=0&")) << body;
    EXPECT_NE(std::string::npos, body.find("&Tandrel_Product_Overwrite=1&")) << body;
    EXPECT_EQ(std::string::npos, body.find("Tandrel_Product_Overwrite_List_ID")) << body;
    EXPECT_EQ(std::string::npos, body.find("&Tandrel_Product_Sync=1&")) << body;
}

}  // namespace

// An inactive record on either side makes an inactive one on the other: a
// flag's 0 is a value, not an empty field left out of the send.
TEST_F(RecordsKept, AnInactiveRecordMakesAnInactiveOneOnTheOtherSide)
{
    for (const int direction : {2, 1}) {
        SCOPED_TRACE(direction == 2 ? "QuickBooks to the store" : "the store to QuickBooks");
        if (direction == 2) {
            LoadItems(Item("80000105-1", "OLD-1", "7.00", "", ", \"IsActive\": \"false\""));
            LoadStore("", "");
        } else {
            LoadItems("");
            LoadStore("", "{\"id\": 3, \"code\": \"OLD-1\", \"name\": \"Old\", \"price\": 7, \"active\": 0, "
                          "\"modified\": true}");
        }
        m_profile.m_productSyncDirection = direction;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_customerSyncDirection = 3;
        m_profile.m_lastSynchronization.clear();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ("0", Field(StoreRecord("code", "OLD-1"), "active"));
        EXPECT_EQ("false", Field(QBItemState("OLD-1"), "IsActive"));
    }
}
