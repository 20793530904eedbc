// Links between store records and QuickBooks records against both
// simulators, where one slip would lose or double a record unseen: a
// deletion acknowledged before QuickBooks holds its mark, numbered and
// retired item names, the fill rule of a customer's first link, what the
// retry lists keep, and an order line whose product the store no longer has.
#include "sync/SimulatedSync.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/PaymentMethodMapping.h"

namespace {

using Lines = std::vector<std::string>;

class RecordLinks : public SimulatedSync {
protected:
    // Orders become invoices; nothing else runs unless the test says so.
    void TakeOrders()
    {
        m_profile.m_orderSyncFlags = 1;
        m_profile.m_lastOrder = 10;
        m_profile.m_paymentMappings.RemoveAll();
        m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, "80000020-1600000000"));
    }
    static std::string Order(int id, int product, const std::string& code)
    {
        return "{\"id\": " + std::to_string(id) +
               ", \"date\": 1700000000, \"ship_fname\": \"Cy\", \"ship_lname\": \"Moe\", \"bill_fname\": \"Cy\", "
               "\"bill_lname\": \"Moe\", \"pay_method\": \"Check\", \"items\": [{\"product_id\": " +
               std::to_string(product) + ", \"code\": \"" + code + "\", \"name\": \"" + code +
               " name\", \"price\": 5, \"quantity\": 1}]}";
    }

    // Store product 2 of code "CODE", changed, without an item: its item
    // comes from the product pass, or (ordered) from its order 11. One run.
    int RunNewProductCode(bool ordered)
    {
        const std::string product = "{\"id\": 2, \"code\": \"CODE\", \"name\": \"Code\", \"price\": 5, "
                                    "\"modified\": true}";
        if (ordered) {
            TakeOrders();
            LoadStore("", product, Order(11, 2, "CODE"));
            m_profile.m_productSyncDirection = 3;
        } else {
            m_profile.m_orderSyncFlags = 0;
            LoadStore("", product);
            m_profile.m_productSyncDirection = 1;
        }
        m_profile.m_productSyncFlags = 0x1;
        m_profile.m_lastSynchronization.clear();
        return RunOnce();
    }

    // The company's record that holds the text, "" when none does.
    std::string QBRecord(const std::string& name)
    {
        return sim::ObjectAround(CompanyState(), "\"Name\": \"" + name + "\"");
    }
    size_t ActionCount(const std::string& action)
    {
        const Lines actions = StoreActions();
        return static_cast<size_t>(std::count(actions.begin(), actions.end(), action));
    }
    // "Customer Retry List" or "Product Retry List" as the registry holds it.
    std::vector<int> StoredRetryList(bool customers)
    {
        CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
        EXPECT_EQ(kRegOk, stored.Reload());
        return customers ? stored.m_customerRetry : stored.m_productRetry;
    }
};

// A store record deleted in the store whose QuickBooks record cannot take
// the "-1" mark: the deletion stays unacknowledged (the store keeps the
// record and lists it again) and the run fails with the QuickBooks error,
// whether the run only sends store records to QuickBooks or its
// QuickBooks-to-store pass met the deleted record first (the store refused
// the link as "not found"). The next run without the fault marks the record
// and acknowledges the deletion, and makes no new store record of it: the
// failed run left the QuickBooks record linked to the deleted one.
TEST_F(RecordLinks, ADeletionIsAcknowledgedOnlyOnceQuickBooksHoldsItsMark)
{
    struct Case {
        const char* what;
        bool customer;
        bool bothWays;  // the QuickBooks-to-store pass meets the deleted record first
        const char* alsoRefused;  // a request QuickBooks refuses besides the mark
    };
    const Case cases[] = {
        {"customer, store to QuickBooks", true, false, nullptr},
        {"customer, both ways", true, true, nullptr},
        {"customer, both ways, not made inactive", true, true, "CustomerModRq"},
        {"product, store to QuickBooks", false, false, nullptr},
        {"product, both ways", false, true, nullptr},
        {"product, both ways, not made inactive", false, true, "Item*ModRq"},
    };
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string listId = c.customer ? "80000031-1" : "80000103-1";
        LoadItems(Item("80000103-1", "GONE-1", "5.00", "3"), QBCustomer("80000031-1", "Dana", "7"));
        if (c.customer)
            LoadStore("{\"id\": 7, \"login\": \"dana\", \"qb_listid\": \"80000031-1\", \"deleted\": 1}");
        else
            LoadStore("", "{\"id\": 3, \"code\": \"GONE-1\", \"name\": \"Gone\", \"qb_listid\": \"80000103-1\", "
                          "\"deleted\": 1}");
        const int direction = c.bothWays ? 0 : 1;
        m_profile.m_customerSyncDirection = c.customer ? direction : 3;
        m_profile.m_customerSyncFlags = 0x3;
        m_profile.m_productSyncDirection = c.customer ? 3 : direction;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_lastSynchronization.clear();
        const std::string name = c.customer ? "Dana" : "GONE-1";
        const std::string acknowledge = c.customer ? "CDEL" : "PDEL";
        // The mark is a modification of the link, or an add where none is.
        for (const char* request : {"DataExtModRq", "DataExtAddRq", c.alsoRefused}) {
            if (request != nullptr) {
                ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"" + std::string(request) +
                                            "\", \"statusCode\": 3180, \"repeat\": \"always\"}"));
            }
        }
        const size_t errorsBefore = LoggedStart("QuickBooks Error: ");
        EXPECT_EQ(0, RunOnce());
        ASSERT_TRUE(qbsim::ClearFaults());
        EXPECT_EQ(0u, ActionCount(acknowledge));
        EXPECT_NE("", c.customer ? StoreRecord("login", "dana") : StoreRecord("code", "GONE-1"));
        EXPECT_NE("-1", SyncIdOf(QBRecord(name)));
        EXPECT_EQ(errorsBefore + 1, LoggedStart("QuickBooks Error: "));

        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(1u, ActionCount(acknowledge));
        EXPECT_EQ("-1", SyncIdOf(QBRecord(name)));
        EXPECT_EQ("false", Field(QBRecord(name), "IsActive"));
        EXPECT_EQ(std::string::npos, StoreState().find("\"qb_listid\": \"" + listId + "\""))
            << "made again in the store: " << StoreState();
    }
}

// A store record deleted in the store, whose QuickBooks record's link the
// QuickBooks-to-store pass found refused ("not found") and kept for the
// deletion pass; the user cancels the store-to-QuickBooks pass before it
// reaches the deletion. The link stays: the next run makes the QuickBooks
// record inactive, marks it "-1" and acknowledges the deletion, and the
// deleted record does not come back into the store.
TEST_F(RecordLinks, AKeptLinkOutlastsACancelledDeletionPass)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const bool customer : {true, false}) {
        SCOPED_TRACE(customer ? "customer" : "product");
        LoadItems(Item("80000103-1", "GONE-1", "5.00", "3"), QBCustomer("80000031-1", "Dana", "7"));
        if (customer)
            LoadStore("{\"id\": 7, \"login\": \"dana\", \"qb_listid\": \"80000031-1\", \"deleted\": 1}");
        else
            LoadStore("", "{\"id\": 3, \"code\": \"GONE-1\", \"name\": \"Gone\", \"qb_listid\": \"80000103-1\", "
                          "\"deleted\": 1}");
        m_profile.m_customerSyncDirection = customer ? 0 : 3;
        m_profile.m_customerSyncFlags = 0x3;
        m_profile.m_productSyncDirection = customer ? 3 : 0;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_lastSynchronization.clear();
        const std::string name = customer ? "Dana" : "GONE-1";
        const std::string listId = customer ? "80000031-1" : "80000103-1";
        const std::string acknowledge = customer ? "CDEL" : "PDEL";
        CRecordingSyncWindow window(true, false);
        const std::string listed =
            customer ? "Synchronizing customers from Kestrine" : "Synchronizing products from Kestrine";
        window.m_cancelOnStatus = [&](const std::string& status) { return status == listed; };
        ASSERT_EQ(1, RunOnce(&window));
        EXPECT_EQ(0u, ActionCount(acknowledge));
        EXPECT_EQ(customer ? "7" : "3", SyncIdOf(QBRecord(name))) << "the kept link was dropped";

        m_profile.m_lastSynchronization.clear();
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(1u, ActionCount(acknowledge));
        EXPECT_EQ("-1", SyncIdOf(QBRecord(name)));
        EXPECT_EQ("false", Field(QBRecord(name), "IsActive"));
        EXPECT_EQ(std::string::npos, StoreState().find("\"qb_listid\": \"" + listId + "\""))
            << "made again in the store: " << StoreState();
    }
}

// A QuickBooks record linked to a store record that the store no longer has
// at all (not a deletion waiting to be acknowledged) loses its link in the
// run that meets the store's "not found", whether or not a store pass
// follows, and so gets a new store record at the next run that takes it.
TEST_F(RecordLinks, ALinkToARecordTheStoreNoLongerHasIsDroppedInTheRun)
{
    struct Case {
        const char* what;
        bool customer;
        int direction;
    };
    const Case cases[] = {
        {"customer, both ways", true, 0},
        {"customer, QuickBooks to store", true, 2},
        {"product, both ways", false, 0},
        {"product, QuickBooks to store", false, 2},
    };
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadItems(Item("80000103-1", "GONE-1", "5.00", "3"), QBCustomer("80000031-1", "Dana", "7"));
        LoadStore("");
        m_profile.m_customerSyncDirection = c.customer ? c.direction : 3;
        m_profile.m_customerSyncFlags = 0x3;
        m_profile.m_productSyncDirection = c.customer ? 3 : c.direction;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_lastSynchronization.clear();
        const std::string name = c.customer ? "Dana" : "GONE-1";
        const std::string listId = c.customer ? "80000031-1" : "80000103-1";
        const std::string dropped =
            c.customer ? "Removing association between Missing Kestrine Customer #7 and QB Customer 'Dana'"
                       : "Removing association between Missing Kestrine Product #3 and QB Item 'GONE-1'";
        const size_t droppedBefore = Logged(dropped);
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ("", SyncIdOf(QBRecord(name)));
        EXPECT_EQ(droppedBefore + 1, Logged(dropped));

        m_profile.m_lastSynchronization.clear();
        ASSERT_EQ(1, RunOnce());
        const std::string made = sim::ObjectAround(StoreState(), "\"qb_listid\": \"" + listId + "\"");
        EXPECT_NE("", made) << StoreState();
        if (!made.empty()) {
            EXPECT_EQ(Field(made, "id"), SyncIdOf(QBRecord(name)));
        }
    }
}

// An add that a broken run kept for a store record the store has deleted
// since (it has no "qb_listid"): the next run settles it on the record of
// that name, the store refuses the link as "not found", and the deletion
// pass still takes that record as the deleted one's: inactive, "-1", the
// deletion acknowledged.
TEST_F(RecordLinks, AKeptAddSettledForADeletedRecordIsMarkedDeleted)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const bool customer : {true, false}) {
        SCOPED_TRACE(customer ? "customer" : "product");
        LoadItems(Item("80000103-1", "GONE-1", "5.00", ""), QBCustomer("80000031-1", "Dana", ""));
        if (customer)
            LoadStore("{\"id\": 7, \"login\": \"Dana\", \"deleted\": 1}");
        else
            LoadStore("", "{\"id\": 3, \"code\": \"GONE-1\", \"name\": \"Gone\", \"deleted\": 1}");
        m_profile.m_customerSyncDirection = customer ? 1 : 3;
        m_profile.m_customerSyncFlags = 0x1;
        m_profile.m_productSyncDirection = customer ? 3 : 1;
        m_profile.m_productSyncFlags = 0x1;
        m_profile.StampLastSynchronization();
        ASSERT_EQ(kRegOk, m_profile.Save());
        m_profile.m_pendingCustomerAdds.clear();
        m_profile.m_pendingItemAdds.clear();
        if (customer)
            m_profile.m_pendingCustomerAdds[7] = "Dana";
        else
            m_profile.m_pendingItemAdds[3] = "GONE-1";
        m_profile.SavePendingAdds();
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        const std::string name = customer ? "Dana" : "GONE-1";
        EXPECT_EQ(1u, ActionCount(customer ? "CDEL" : "PDEL"));
        EXPECT_EQ("-1", SyncIdOf(QBRecord(name)));
        EXPECT_EQ("false", Field(QBRecord(name), "IsActive"));
    }
}

// QuickBooks keeps one item per name (31 characters, case ignored). A new
// product whose code names an item linked to another product gets the
// code's first free numbered name, up to " 010"; one whose code names an
// item retired for a deleted product ("-1") takes that item. Both in the
// product pass and for an ordered product.
TEST_F(RecordLinks, ANewProductTakesARetiredItemOrTheNextNumberedNameUpToTen)
{
    std::string taken = Item("80000200-1", "CODE", "5.00", "101");
    for (int n = 1; n <= 9; ++n)
        taken += ", " + Item("8000020" + std::to_string(n) + "-1", "CODE 00" + std::to_string(n), "5.00",
                             std::to_string(101 + n));
    const std::string retired = Item("80000200-1", "CODE", "5.00", "-1", ", \"IsActive\": false");
    struct Case {
        const char* what;
        std::string items;
        bool ordered;
        const char* expected;  // the product's item
    };
    const Case cases[] = {
        {"001 to 009 taken, product pass", taken, false, "CODE 010"},
        {"001 to 009 taken, ordered", taken, true, "CODE 010"},
        {"retired, product pass", retired, false, "CODE"},
        {"retired, ordered", retired, true, "CODE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadItems(c.items);
        EXPECT_EQ(1, RunNewProductCode(c.ordered));

        const std::string item = QBRecord(c.expected);
        EXPECT_NE("", item);
        if (item.empty())
            continue;
        EXPECT_EQ("2", SyncIdOf(item));
        EXPECT_NE(std::string::npos,
                  item.find("\"ListID\": \"" + Field(StoreRecord("code", "CODE"), "qb_listid") + "\""));
        const std::string company = CompanyState();
        EXPECT_EQ(std::string(c.expected) == "CODE" ? 1u : 11u,
                  sim::Matches(company, "\"Name\": \"(CODE[ 0-9]*)\"").size())
            << company;
    }
}

// An item renamed in QuickBooks to a name that ends in a blank and three
// digits is no numbered form of its product's code unless the program could
// have made it: " 001" to " 010", with the plain name (the code as
// QuickBooks keeps it) held by another product's item. Any other such name
// reaches the store's code, whoever wins conflicts.
TEST_F(RecordLinks, AnItemRenamedToANumberReachesTheStoresCode)
{
    const std::string black = "TRAVEL-MUG-STAINLESS-INSULATED-2024-BLK";
    const std::string silver = "TRAVEL-MUG-STAINLESS-INSULATED-2024-SLV";
    const std::string numbered = silver.substr(0, 27) + " 001";
    struct Case {
        std::string code;    // product 2's code before the run
        std::string name;    // its item's name in QuickBooks
        bool plainHeld;      // product 1's item holds the code's plain name
        std::string result;  // product 2's code after the run
    };
    const Case cases[] = {
        {"CABLE", "CABLE 500", false, "CABLE 500"},
        {"CABLE", "CABLE 250", false, "CABLE 250"},
        {"CABLE", "CABLE 010", false, "CABLE 010"},
        {silver, numbered, false, numbered},
        {silver, numbered, true, silver},
    };
    const std::string later = ", \"TimeModified\": \"2030-01-02T09:00:00+00:00\"";
    for (const int resolution : {0, 1})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.plainHeld ? ", plain name held" : "") + ", resolution " + std::to_string(resolution));
        std::string items = Item("80000302-1", c.name, "7.00", "2", later);
        std::string products = "{\"id\": 2, \"code\": \"" + c.code + "\", \"name\": \"Two\", \"price\": 5, "
                               "\"qb_listid\": \"80000302-1\"}";
        if (c.plainHeld) {
            items += ", " + Item("80000301-1", black.substr(0, 31), "5.00", "1");
            products += ", {\"id\": 1, \"code\": \"" + black + "\", \"name\": \"One\", \"price\": 5, "
                        "\"qb_listid\": \"80000301-1\"}";
        }
        LoadItems(items);
        LoadStore("", products);
        m_profile.m_orderSyncFlags = 0;
        m_profile.m_productSyncDirection = 2;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_productSyncResolution = resolution;
        m_profile.m_lastSynchronization = "2026-01-01T00:00:00";
        ASSERT_EQ(1, RunOnce());
        const std::string product = sim::ObjectAround(StoreState(), "\"id\": 2,");
        EXPECT_EQ(c.result, Field(product, "code")) << product;
        EXPECT_EQ(7.0, std::stod(Field(product, "price"))) << product;
    }
}

// The same for a customer whose name goes to the store: "Ames 001" is the
// program's name for store customer 5 only while QuickBooks holds "Ames" for
// another customer (store customer 9's); "Ames 500" is a rename. A look-up
// of "Ames" that fails tells nothing: the name may be held, and taking
// "Ames 001" for a rename would give store customer 5 the program's number.
TEST_F(RecordLinks, ACustomerRenamedToANumberReachesTheStore)
{
    CFieldMappingList& list = m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
    list.RemoveAll();
    const int both = MAP_STORE_TO_QB | MAP_QB_TO_STORE | MAP_ON_CREATE | MAP_ON_UPDATE;
    list.Add(new CFieldMapping("ship_lname", "name", both), LIST_TAIL);
    list.Add(new CFieldMapping("ship_phone", "phone", both), LIST_TAIL);
    struct Case {
        const char* name;   // store customer 5's QuickBooks customer
        bool plainHeld;     // store customer 9's QuickBooks customer is "Ames"
        bool lookUpFails;   // QuickBooks answers the look-up of "Ames" with an error
        const char* result; // store customer 5's last name after the run
    };
    const Case cases[] = {
        {"Ames 001", true, false, "Ames"},
        {"Ames 001", false, false, "Ames 001"},
        {"Ames 500", true, false, "Ames 500"},
        {"Ames 001", true, true, "Ames"},
    };
    const std::string later = ", \"Phone\": \"555-0105\", \"TimeModified\": \"2030-01-02T09:00:00+00:00\"";
    for (const int resolution : {0, 1})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.plainHeld ? ", plain name held" : "") +
                     (c.lookUpFails ? ", its look-up failing" : "") + ", resolution " + std::to_string(resolution));
        std::string customers = QBCustomer("80000005-1", c.name, "5", later);
        if (c.plainHeld)
            customers += ", " + QBCustomer("80000009-1", "Ames", "9");
        LoadCompany(customers);
        LoadStore("{\"id\": 9, \"login\": \"ames9\", \"ship_lname\": \"Ames\", \"qb_listid\": \"80000009-1\"}, "
                  "{\"id\": 5, \"login\": \"ames5\", \"ship_lname\": \"Ames\", \"ship_phone\": \"555-0005\", "
                  "\"qb_listid\": \"80000005-1\"}");
        m_profile.m_orderSyncFlags = 0;
        m_profile.m_productSyncDirection = 3;
        m_profile.m_customerSyncDirection = 2;
        m_profile.m_customerSyncFlags = 0x3;
        m_profile.m_customerSyncResolution = resolution;
        m_profile.m_lastSynchronization = "2029-01-01T00:00:00";
        // The second customer query, after the one for changed customers.
        if (c.lookUpFails) {
            ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"CustomerQueryRq\", \"nth\": 2, "
                                        "\"statusCode\": 3231, \"statusMessage\": \"The request has not been "
                                        "processed.\"}"));
        }
        ASSERT_EQ(1, RunOnce());
        ASSERT_TRUE(qbsim::ClearFaults());
        const std::string customer = StoreRecord("login", "ames5");
        EXPECT_EQ(c.result, Field(customer, "ship_lname")) << customer;
        EXPECT_EQ("555-0105", Field(customer, "ship_phone")) << customer;
    }
}

// A product whose code's item belongs to another product takes its own
// numbered item only by that item's link to it: an unlinked item that merely
// holds the first numbered name ("CODE 001", someone else's, price 99.00)
// stays as it is, and the product gets the next free name. In the product
// pass and for an ordered product.
TEST_F(RecordLinks, AnUnlinkedItemOfANumberedNameIsNotTakenOver)
{
    for (const bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "ordered" : "product pass");
        LoadItems(Item("80000200-1", "CODE", "5.00", "101") + ", " + Item("80000201-1", "CODE 001", "99.00", ""));
        EXPECT_EQ(1, RunNewProductCode(ordered));
        const std::string other = QBRecord("CODE 001");
        EXPECT_EQ("", SyncIdOf(other)) << other;
        EXPECT_EQ("99.00", Field(other, "Price")) << other;
        const std::string own = QBRecord("CODE 002");
        EXPECT_EQ("2", SyncIdOf(own)) << CompanyState();
        EXPECT_NE(std::string::npos,
                  own.find("\"ListID\": \"" + Field(StoreRecord("code", "CODE"), "qb_listid") + "\""));
    }
}

// A store customer first linked by name to a QuickBooks customer blanks
// none of its filled values; once linked, a value emptied in the store is
// emptied in QuickBooks.
TEST_F(RecordLinks, OnlyALinkedCustomerHasItsEmptiedFieldsEmptied)
{
    struct Case {
        const char* what;
        const char* qbListId;  // the store customer's link
        const char* syncId;    // the QuickBooks customer's
        const char* phone;     // QuickBooks' phone afterwards
    };
    const Case cases[] = {
        {"first link by name", "", "", "555-0100"},
        {"already linked", "80000051-1", "4", ""},
    };
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadCompany(QBCustomer("80000051-1", "Carver", c.syncId, ", \"Phone\": \"555-0100\""));
        LoadStore("{\"id\": 4, \"login\": \"Carver\", \"ship_fname\": \"Tom\", \"ship_phone\": \"\", "
                  "\"qb_listid\": \"" + std::string(c.qbListId) + "\", \"modified\": true}");
        m_profile.m_customerSyncDirection = 1;
        m_profile.m_customerSyncFlags = 0x1;
        m_profile.m_customerSyncResolution = 0;
        m_profile.StampLastSynchronization();
        ASSERT_EQ(1, RunOnce());
        const std::string customer = QBRecord("Carver");
        EXPECT_EQ("4", SyncIdOf(customer));
        EXPECT_EQ("Tom", Field(customer, "FirstName"));
        EXPECT_EQ(c.phone, Field(customer, "Phone"));
    }
}

// What the retry lists keep: an id the store no longer has leaves them at
// the next incremental run (else every run would read the store's full
// list for it); a deleted record listed by a pass that stopped early is not
// kept (the store lists it until its deletion is acknowledged).
TEST_F(RecordLinks, TheRetryListsKeepOnlyRecordsTheStoreStillOwes)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    struct Case {
        const char* what;
        bool customers;
        const char* fullList;  // the store's full list action
    };
    for (const Case& c : {Case{"products", false, "PRDA"}, Case{"customers", true, "CSTA"}}) {
        SCOPED_TRACE(c.what);
        LoadItems(Item("80000101-1", "A-1", "5.00", "1"), QBCustomer("80000031-1", "Dana", "5"));
        LoadStore("{\"id\": 5, \"login\": \"dana\", \"qb_listid\": \"80000031-1\"}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"A\", \"price\": 5, \"qb_listid\": \"80000101-1\"}");
        m_profile.m_customerSyncDirection = c.customers ? 1 : 3;
        m_profile.m_customerSyncFlags = 0x1;
        m_profile.m_productSyncDirection = c.customers ? 3 : 1;
        m_profile.m_productSyncFlags = 0x1;
        (c.customers ? m_profile.m_customerRetry : m_profile.m_productRetry) = {c.customers ? 5 : 1, 99};
        ASSERT_EQ(kRegOk, m_profile.Save());
        m_profile.SaveRetryLists();
        m_profile.StampLastSynchronization();
        ASSERT_EQ(1, RunOnce());
        EXPECT_TRUE(StoredRetryList(c.customers).empty());
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(0u, ActionCount(c.fullList));

        // A pass that lists only a deletion and is cancelled before it.
        if (c.customers)
            LoadStore("{\"id\": 9, \"login\": \"fay\", \"deleted\": 1}");
        else
            LoadStore("", "{\"id\": 3, \"code\": \"GONE-1\", \"name\": \"Gone\", \"deleted\": 1}");
        CRecordingSyncWindow window(true, false);
        const std::string listedStatus =
            c.customers ? "Synchronizing customers from Kestrine" : "Synchronizing products from Kestrine";
        window.m_cancelOnStatus = [&](const std::string& status) { return status == listedStatus; };
        ASSERT_EQ(1, RunOnce(&window));
        EXPECT_EQ(0u, ActionCount(c.customers ? "CDEL" : "PDEL"));
        EXPECT_TRUE(StoredRetryList(c.customers).empty());
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(1u, ActionCount(c.customers ? "CDEL" : "PDEL"));
        EXPECT_EQ(0u, ActionCount(c.fullList));
    }
}

// An order line whose product the store no longer has: its item is found
// or made by the line's code, the order becomes an invoice, and no link is
// sent to the store for it, so nothing is refused and the run ends clean.
TEST_F(RecordLinks, AnOrderLineOfAProductTheStoreNoLongerHasSendsNoLink)
{
    for (const bool itemExists : {false, true}) {
        SCOPED_TRACE(itemExists ? "item found by the code" : "item made");
        LoadItems(itemExists ? Item("80000101-1", "OLD-1", "5.00", "") : std::string());
        TakeOrders();
        LoadStore("", "", Order(11, 5, "OLD-1"));
        m_profile.m_productSyncDirection = 3;
        CRecordingSyncWindow window(true, false);
        ASSERT_EQ(1, RunOnce(&window));
        EXPECT_EQ(1u, sim::Matches(CompanyState(), "\"(TxnID)\"").size());
        EXPECT_NE("", QBRecord("OLD-1"));
        EXPECT_EQ(0u, ActionCount("PSYC"));
        const Lines completion = window.Lines("completion");
        ASSERT_EQ(1u, completion.size());
        EXPECT_EQ("clean", completion[0].substr(completion[0].rfind(' ') + 1));
        EXPECT_EQ(0u, LoggedStart("Unable to link QB Item"));
    }
}

// A QuickBooks value longer than the store record's field (an e-mail
// address of 60 characters where the store keeps 50, a description of 120
// for a product name of 100) would reach the store cut: it is left out of
// the update, with a log line that names the record, the field and the
// length, and the record's other values still go. A value exactly as long
// as the field fits whole, and goes.
TEST_F(RecordLinks, AValueTheStoresRecordCannotHoldWholeIsLeftOut)
{
    CFieldMappingList& customers = m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
    customers.RemoveAll();
    for (const char* store : {"bill_email", "bill_phone"})
        customers.Add(new CFieldMapping(store, std::string(store) == "bill_email" ? "email" : "phone",
                                        MAP_QB_TO_STORE | MAP_ON_UPDATE),
                      LIST_TAIL);
    CFieldMappingList& items = m_profile.GetFieldMappings(MAPPINGS_NON_INVENTORY_ITEMS);
    items.RemoveAll();
    items.Add(new CFieldMapping("name", "salesdesc", MAP_QB_TO_STORE | MAP_ON_UPDATE), LIST_TAIL);
    items.Add(new CFieldMapping("price", "salesprice", MAP_QB_TO_STORE | MAP_ON_UPDATE), LIST_TAIL);
    struct Case {
        const char* what;
        bool customer;
        size_t length;        // of QuickBooks' e-mail address or description
        const char* field;    // its store field
        const char* kept;     // that field's value as the store held it
        const char* other;    // a store field that still goes
        const char* updated;  // its value afterwards
        std::string logged;   // the line that leaves the value out; "" when it goes
    };
    const Case cases[] = {
        {"customer e-mail", true, 60, "bill_email", "old@example.com", "bill_phone", "555-0199",
         "Leaving bill_email of QB Customer 'Carver' out of the Kestrine update: 60 characters, more than the 50 "
         "the store's record keeps"},
        {"product name", false, 120, "name", "Anvil", "price", "7",
         "Leaving name of QB Item 'A-1' out of the Kestrine update: 120 characters, more than the 100 the store's "
         "record keeps"},
        {"customer e-mail as long as the field", true, 50, "bill_email", "old@example.com", "bill_phone", "555-0199",
         ""},
        {"product name as long as the field", false, 100, "name", "Anvil", "price", "7", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(m_logPath.c_str());
        const std::string email = std::string(c.length - 12, 'a') + "@example.com";
        const std::string description(c.length, 'D');
        LoadItems("{\"ListID\": \"80000101-1\", \"_kind\": \"ItemNonInventory\", \"Name\": \"A-1\", "
                  "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Desc\": \"" +
                      description + "\", \"Price\": \"7.00\", \"AccountRef\": {\"ListID\": "
                      "\"80000010-1600000000\"}}, \"DataExtRet\": [{\"OwnerID\": \"" + std::string(QB_OWNER_ID) +
                      "\", \"DataExtName\": \"" + SyncIdName() + "\", \"DataExtType\": \"STR255TYPE\", "
                      "\"DataExtValue\": \"1\"}]}",
                  QBCustomer("80000051-1", "Carver", "4", ", \"Email\": \"" + email + "\", \"Phone\": \"555-0199\""));
        LoadStore("{\"id\": 4, \"login\": \"carver\", \"bill_email\": \"old@example.com\", \"bill_phone\": "
                  "\"555-0100\", \"qb_listid\": \"80000051-1\"}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 5, \"qb_listid\": \"80000101-1\"}");
        m_profile.m_customerSyncDirection = c.customer ? 2 : 3;
        m_profile.m_customerSyncFlags = 0;
        m_profile.m_productSyncDirection = c.customer ? 3 : 2;
        m_profile.m_productSyncFlags = 0;
        m_profile.m_lastSynchronization.clear();
        ASSERT_EQ(1, RunOnce());
        const std::string record = c.customer ? StoreRecord("login", "carver") : StoreRecord("code", "A-1");
        const std::string qbValue = c.customer ? email : description;
        EXPECT_EQ(c.logged.empty() ? qbValue : std::string(c.kept), Field(record, c.field)) << record;
        EXPECT_EQ(c.updated, Field(record, c.other).substr(0, std::string(c.updated).size())) << record;
        if (c.logged.empty()) {
            EXPECT_EQ(0u, LoggedStart("Leaving "));
        } else {
            EXPECT_EQ(1u, Logged(c.logged));
        }
    }
}

// Two stores on one company: QuickBooks' customer "b.ivan6" and item
// "<31 characters of a longer code>" are linked to the first store's
// records, and the second store holds its own customer of that login
// (changed since the last run) and product of that code, unlinked. The
// second store's run links each pair (in the QuickBooks-to-store pass,
// before it would create a store record): one customer and one item for
// the person and the product, on each side, and a second run changes
// nothing.
TEST_F(RecordLinks, AQuickBooksRecordOfAnotherStoreFindsThisStoresRecordOfItsName)
{
    // The first store's "SyncID-", under its own store id.
    const std::string otherLink = "\"DataExtRet\": [{\"OwnerID\": \"" + std::string(QB_OWNER_ID) +
                                  "\", \"DataExtName\": \"SyncID-QUFBQUFBQUFBQUFBQUFBQUFBQUE=\", "
                                  "\"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"7\"}]";
    const std::string code = "TRAVEL-MUG-STAINLESS-INSULATED-2024-BLK";
    const std::string itemName = code.substr(0, 31);
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    LoadItems("{\"ListID\": \"80000161-1\", \"_kind\": \"ItemNonInventory\", \"Name\": \"" + itemName + "\", "
              "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Price\": "
              "\"5.00\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}, " + otherLink + "}",
              "{\"ListID\": \"80000061-1\", \"Name\": \"b.ivan6\", \"FirstName\": \"Ivan\", " + otherLink + "}");
    LoadStore("{\"id\": 3, \"login\": \"b.ivan6\", \"ship_fname\": \"Ivan\", \"ship_lname\": \"Bel\", "
              "\"modified\": true}",
              "{\"id\": 4, \"code\": \"" + code + "\", \"name\": \"Mug\", \"price\": 5}");
    m_profile.m_customerSyncDirection = 0;
    m_profile.m_customerSyncFlags = 0x3;
    m_profile.m_productSyncDirection = 0;
    m_profile.m_productSyncFlags = 0x3;
    m_profile.m_lastSynchronization.clear();
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(1, RunOnce());
        const std::string company = CompanyState();
        EXPECT_EQ((Lines{"b.ivan6"}), sim::Matches(company, "\"Name\": \"(b\\.ivan6[^\"]*)\"")) << company;
        EXPECT_EQ((Lines{itemName}), sim::Matches(company, "\"Name\": \"(TRAVEL-MUG[^\"]*)\"")) << company;
        EXPECT_EQ("3", SyncIdOf(QBRecord("b.ivan6")));
        EXPECT_EQ("4", SyncIdOf(QBRecord(itemName)));
        const std::string store = StoreState();
        EXPECT_EQ(1u, sim::Matches(store, "\"(qb_listid)\": \"80000061-1\"").size()) << store;
        EXPECT_EQ(1u, sim::Matches(store, "\"(qb_listid)\": \"80000161-1\"").size()) << store;
        EXPECT_EQ(0u, sim::Matches(store, "\"(login)\": \"\"").size()) << store;
        EXPECT_EQ((Lines{code}), sim::Matches(store, "\"code\": \"(TRAVEL-MUG[^\"]*)\"")) << store;
    }
}

}  // namespace
