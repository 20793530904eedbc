// Runs that fail, are cancelled, lose a reply or are killed, against both
// simulators: the next run ends as a run without the fault would have, with
// no store edit lost, no record made twice and no record linked to another
// side's record; and names that QuickBooks cuts find the record they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sync/RecordsKept.h"

#include "common/PaymentMethodMapping.h"

namespace {

class BrokenRuns : public FaultedRuns {
protected:
    // The profile as a run starts it: in the registry, stamped, no retries.
    void SaveProfile()
    {
        m_profile.m_productRetry.clear();
        m_profile.m_customerRetry.clear();
        ASSERT_EQ(kRegOk, m_profile.Save());
        m_profile.SaveRetryLists();
    }
    static double Number(const std::string& text) { return text == "<none>" ? -1 : std::stod(text); }
};

// A record the store listed as changed and a run did not finish (it failed
// before QuickBooks took the record, or it was cancelled) changed in the
// store: where the store wins, the next run's QuickBooks-to-store pass does
// not overwrite it, although the store no longer marks it. Both sides end
// as without the fault, whoever wins, for products and customers.
TEST_F(BrokenRuns, AStoreEditThatABrokenRunListedStillDecidesTheConflict)
{
    const std::string later = ", \"TimeModified\": \"2030-01-02T09:00:00+00:00\"";
    struct Case {
        bool products;
        int resolution;
        bool cancel;
        const char* expected;  // both sides after the next run
    };
    const Case cases[] = {
        {true, 0, false, "11"},          {true, 0, true, "11"},          {true, 1, false, "10"},
        {true, 1, true, "10"},           {false, 0, false, "555-0011"},  {false, 0, true, "555-0011"},
        {false, 1, false, "555-0010"},   {false, 1, true, "555-0010"},
    };
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.products ? "products" : "customers") + " resolution " +
                     std::to_string(c.resolution) + (c.cancel ? " cancelled" : " failed"));
        LoadItems(Item("80000101-1", "A-1", "10.00", "1", later),
                  QBCustomer("80000005-1", "C5", "5", ", \"Phone\": \"555-0010\"" + later));
        LoadStore("{\"id\": 5, \"login\": \"C5\", \"ship_phone\": \"555-0011\", \"qb_listid\": \"80000005-1\", "
                  "\"modified\": true}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"A\", \"price\": 11, \"qb_listid\": \"80000101-1\", "
                  "\"modified\": true}");
        m_profile.m_productSyncDirection = c.products ? 0 : 3;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_productSyncResolution = c.resolution;
        m_profile.m_customerSyncDirection = c.products ? 3 : 0;
        m_profile.m_customerSyncFlags = 0x3;
        m_profile.m_customerSyncResolution = c.resolution;
        m_profile.StampLastSynchronization();
        SaveProfile();
        // The run stops after the store listed the record and before
        // QuickBooks took it.
        CRecordingSyncWindow window(true, false);
        const std::string listed =
            c.products ? "Synchronizing products from Kestrine" : "Synchronizing customers from Kestrine";
        window.m_cancelOnStatus = [&](const std::string& status) { return c.cancel && status == listed; };
        if (!c.cancel) {
            ASSERT_TRUE(qbsim::AddFault(c.products ? "{\"kind\": \"status\", \"request\": \"ItemNonInventoryModRq\"}"
                                                   : "{\"kind\": \"status\", \"request\": \"CustomerQueryRq\", "
                                                     "\"nth\": 2}"));
        }
        RunOnce(&window);
        qbsim::ClearFaults();

        ASSERT_EQ(1, RunOnce());
        if (c.products) {
            EXPECT_EQ(Number(c.expected), Number(Field(QBItemState("A-1"), "Price")));
            EXPECT_EQ(Number(c.expected), Number(Field(StoreRecord("code", "A-1"), "price")));
        } else {
            EXPECT_EQ(c.expected, Field(QBCustomerState("C5"), "Phone"));
            EXPECT_EQ(c.expected, Field(StoreRecord("login", "C5"), "ship_phone"));
        }
    }
}

// A store customer whose mapped name is longer than the 41 characters
// QuickBooks keeps, beside an unlinked QuickBooks customer of its cut form:
// the customer pass links the two (a name of 41 characters is its own cut
// form), and no numbered customer is added.
TEST_F(BrokenRuns, ACustomerFindsTheQuickBooksCustomerOfItsCutName)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    const std::string longName = "Northwind Outfitters and Provisions Company Ltd";
    for (const size_t length : {41u, 42u, 45u}) {
        SCOPED_TRACE(length);
        const std::string login = longName.substr(0, length);
        const std::string cut = login.substr(0, 41);
        LoadCompany(QBCustomer("80000071-1", cut, ""));
        LoadStore("{\"id\": 8, \"login\": \"" + login + "\", \"ship_phone\": \"555-0071\", \"modified\": true}");
        m_profile.m_customerSyncDirection = 1;
        m_profile.m_customerSyncFlags = 0x1;
        SaveProfile();
        ASSERT_EQ(1, RunOnce());
        const std::string company = CompanyState();
        EXPECT_EQ(1u, CountOf(company, "\"Name\": \"" + longName.substr(0, 30))) << company;
        EXPECT_EQ("8", SyncIdOf(QBCustomerState(cut)));
        EXPECT_EQ("80000071-1", Field(StoreRecord("login", login), "qb_listid"));
    }
}

// Two store customers whose names meet after QuickBooks' 41-character cut:
// the second one's order is not booked to the QuickBooks customer linked to
// the first; it gets a (numbered) customer of its own, linked to it.
TEST_F(BrokenRuns, AnOrderIsNeverBookedToAnotherStoreCustomersCustomer)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    const std::string common = "Northwind Outfitters and Provisions Compa";  // 41 characters
    LoadCompany(QBCustomer("80000072-1", common, "1"));
    const std::string state =
        "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": {\"version\": \"9.07.00\"}, "
        "\"module\": {\"installed\": true, \"version\": \"5.0200\", \"install_id\": 17}, "
        "\"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", \"module_assigned\": true, "
        "\"customers\": [{\"id\": 1, \"login\": \"" + common + "ny East\", \"qb_listid\": \"80000072-1\"}, "
        "{\"id\": 2, \"login\": \"" + common + "ny West\"}], "
        "\"products\": [{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10}], "
        "\"orders\": [{\"id\": 11, \"date\": 1700000000, \"cust_id\": 2, \"ship_fname\": \"Wes\", "
        "\"ship_lname\": \"West\", \"bill_fname\": \"Wes\", \"bill_lname\": \"West\", \"pay_method\": \"Check\", "
        "\"items\": [{\"product_id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"quantity\": 1}]}]}]}";
    ASSERT_NE("", StoreControl("state", state));
    InvoiceOrdersAfter(10);
    m_profile.m_customerSyncDirection = 1;
    m_profile.m_customerSyncFlags = 0;
    SaveProfile();
    ASSERT_EQ(1, RunOnce());

    const std::string own = QBCustomerState(common.substr(0, 30) + " 001");
    ASSERT_NE("", own) << CompanyState();
    EXPECT_EQ("2", SyncIdOf(own));
    const std::string listId = Field(own, "ListID");
    EXPECT_EQ(listId, Field(StoreRecord("login", common + "ny West"), "qb_listid"));
    const std::string company = CompanyState();
    EXPECT_NE(std::string::npos, company.find("\"CustomerRef\": {\"ListID\": \"" + listId + "\"")) << company;
    EXPECT_EQ(std::string::npos, company.find("\"CustomerRef\": {\"ListID\": \"80000072-1\"")) << company;
    EXPECT_EQ("1", SyncIdOf(QBCustomerState(common)));
}

// While the retry list holds records, an incremental pass also reads the
// store's full list; when that read fails, the pass still works on what the
// store listed, logs the failure once and keeps the retry list for the next
// run, which takes the rest.
TEST_F(BrokenRuns, AFailedFullListReadKeepsTheRetriesAndFailsNothing)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const bool products : {true, false}) {
        SCOPED_TRACE(products ? "products" : "customers");
        LoadItems(Item("80000101-1", "A-1", "10.00", "1") + ", " + Item("80000102-1", "B-2", "20.00", "2"),
                  QBCustomer("80000011-1", "C11", "11") + ", " + QBCustomer("80000012-1", "C12", "12"));
        LoadStore("{\"id\": 11, \"login\": \"C11\", \"ship_phone\": \"555-0011\", \"qb_listid\": \"80000011-1\", "
                  "\"modified\": true}, {\"id\": 12, \"login\": \"C12\", \"ship_phone\": \"555-0012\", "
                  "\"qb_listid\": \"80000012-1\"}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"A\", \"price\": 11, \"qb_listid\": \"80000101-1\", "
                  "\"modified\": true}, {\"id\": 2, \"code\": \"B-2\", \"name\": \"B\", \"price\": 21, "
                  "\"qb_listid\": \"80000102-1\"}");
        m_profile.m_productSyncDirection = products ? 1 : 3;
        m_profile.m_customerSyncDirection = products ? 3 : 1;
        m_profile.StampLastSynchronization();
        SaveProfile();
        // An earlier run kept the second record for a retry.
        (products ? m_profile.m_productRetry : m_profile.m_customerRetry) = {products ? 2 : 12};
        m_profile.SaveRetryLists();
        StoreFault(products ? "{\"fault\": \"status\", \"action\": \"PRDA\", \"code\": 500}"
                            : "{\"fault\": \"status\", \"action\": \"CSTA\", \"code\": 500}");
        ASSERT_EQ(1, RunOnce());
        const Lines log = LogLines();
        const std::string noun = products ? "products" : "customers";
        EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [&](const std::string& line) {
                      return line.rfind("Unable to download the list of " + noun + " from Kestrine", 0) == 0;
                  }));
        if (products) {
            EXPECT_EQ("11.00", Field(QBItemState("A-1"), "Price"));
            EXPECT_EQ("20.00", Field(QBItemState("B-2"), "Price"));
        } else {
            EXPECT_EQ("555-0011", Field(QBCustomerState("C11"), "Phone"));
            EXPECT_EQ("<none>", Field(QBCustomerState("C12"), "Phone"));
        }
        CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
        Stored(stored);
        EXPECT_EQ(std::vector<int>{products ? 2 : 12}, products ? stored.m_productRetry : stored.m_customerRetry);

        ASSERT_EQ(1, RunOnce());
        if (products)
            EXPECT_EQ("21.00", Field(QBItemState("B-2"), "Price"));
        else
            EXPECT_EQ("555-0012", Field(QBCustomerState("C12"), "Phone"));
        Stored(stored);
        EXPECT_TRUE(stored.m_productRetry.empty());
        EXPECT_TRUE(stored.m_customerRetry.empty());
    }
}

// QuickBooks records without a link to this store, met by the
// QuickBooks-to-store pass, need the store's full list to find the store's
// own record of their name. When that list cannot be read the run goes on
// (the failure logged once, counted as non-fatal, the run stamped) and
// leaves those records alone; the next run, which can read it, links each
// to the store's record of its name, none made twice.
TEST_F(BrokenRuns, AStoreListThatCannotBeReadLeavesTheNewRecordsForTheNextRun)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const bool products : {true, false}) {
        SCOPED_TRACE(products ? "products" : "customers");
        LoadItems(Item("80000101-1", "A-1", "10.00", ""), QBCustomer("80000011-1", "C11", "", ", \"Phone\": \"555-0011\""));
        LoadStore("{\"id\": 11, \"login\": \"C11\", \"ship_fname\": \"Cy\"}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"A\"}");
        m_profile.m_productSyncDirection = products ? 2 : 3;
        m_profile.m_customerSyncDirection = products ? 3 : 2;
        m_profile.m_productSyncFlags = 0x2;
        m_profile.m_customerSyncFlags = 0x2;
        m_profile.m_lastSynchronization = "2020-01-01T00:00:00+00:00";
        SaveProfile();
        StoreFault(products ? "{\"fault\": \"status\", \"action\": \"PRDA\", \"code\": 500}"
                            : "{\"fault\": \"status\", \"action\": \"CSTA\", \"code\": 500}");
        ASSERT_EQ(1, RunOnce()) << LogLines().back();
        const Lines log = LogLines();
        const std::string noun = products ? "products" : "customers";
        EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [&](const std::string& line) {
                      return line.rfind("Unable to download the list of " + noun + " from Kestrine", 0) == 0;
                  }));
        const std::string state = StoreState();
        EXPECT_EQ(1u, CountOf(state, products ? "\"code\": \"A-1\"" : "\"login\": \"C11\""));
        EXPECT_EQ("", products ? SyncIdOf(QBItemState("A-1")) : SyncIdOf(QBCustomerState("C11")));

        StoreControl("faults/clear", "{}");
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(1u, CountOf(StoreState(), products ? "\"code\": \"A-1\"" : "\"login\": \"C11\""));
        if (products) {
            EXPECT_EQ("1", SyncIdOf(QBItemState("A-1")));
            EXPECT_EQ("80000101-1", Field(StoreRecord("code", "A-1"), "qb_listid"));
            EXPECT_EQ("10.0", Field(StoreRecord("code", "A-1"), "price"));
        } else {
            EXPECT_EQ("11", SyncIdOf(QBCustomerState("C11")));
            EXPECT_EQ("80000011-1", Field(StoreRecord("login", "C11"), "qb_listid"));
            EXPECT_EQ("555-0011", Field(StoreRecord("login", "C11"), "ship_phone"));
        }
    }
}

// Texts that QuickBooks keeps shorter than the store (a 39-character code
// as its item's 31-character name, a company name of 44 characters as 41)
// are told from real edits by the store's full list. When that list cannot
// be read (HTTP 500, a reply cut short), every text that may be such a form
// stays out of the run's updates, the failure is logged once and the list is
// not read again; the other values go. The next run scans all records, reads
// the list and still keeps the store's texts. Whoever wins conflicts.
TEST_F(BrokenRuns, TextsThatMayBeCutStayOutWhenTheStoresListCannotBeRead)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    const std::string mug = "TRAVEL-MUG-STAINLESS-INSULATED-2024-BLK";
    const std::string lantern = "CAMPING-LANTERN-RECHARGEABLE-LED-2024";
    const std::string company = "Hohenberg-Schwarzenbach Feinkost Handel GmbH";
    // After the last run; before the next one's.
    const std::string later = ", \"TimeModified\": \"2026-06-01T00:00:00+00:00\"";
    for (const bool products : {true, false})
    for (const char* fault : {"{\"fault\": \"status\", \"code\": 500}", "{\"fault\": \"truncate\", \"at\": 90}"})
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(products ? "products, " : "customers, ") + fault + ", resolution " +
                     std::to_string(resolution));
        std::remove(m_logPath.c_str());
        const std::string cutCompany = ", \"CompanyName\": \"" + company.substr(0, 41) + "\"";
        LoadItems(Item("80000161-1", mug.substr(0, 31), "12.00", "1", later) + ", " +
                      Item("80000162-1", lantern.substr(0, 31), "14.00", "2", later),
                  QBCustomer("80000061-1", "maxv", "1", cutCompany + ", \"Phone\": \"555-0161\"" + later) + ", " +
                      QBCustomer("80000062-1", "eva", "2", cutCompany + ", \"Phone\": \"555-0162\"" + later));
        LoadStore("{\"id\": 1, \"login\": \"maxv\", \"ship_comp\": \"" + company + "\", \"ship_phone\": \"555-0001\", "
                  "\"qb_listid\": \"80000061-1\"}, {\"id\": 2, \"login\": \"eva\", \"ship_comp\": \"" + company +
                      "\", \"ship_phone\": \"555-0002\", \"qb_listid\": \"80000062-1\"}",
                  "{\"id\": 1, \"code\": \"" + mug + "\", \"name\": \"Mug\", \"price\": 10, \"qb_listid\": "
                  "\"80000161-1\"}, {\"id\": 2, \"code\": \"" + lantern + "\", \"name\": \"Lantern\", \"price\": 10, "
                  "\"qb_listid\": \"80000162-1\"}");
        m_profile.m_productSyncDirection = products ? 2 : 3;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_productSyncResolution = resolution;
        m_profile.m_customerSyncDirection = products ? 3 : 2;
        m_profile.m_customerSyncFlags = 0x3;
        m_profile.m_customerSyncResolution = resolution;
        m_profile.m_lastSynchronization = "2026-01-01T00:00:00";
        SaveProfile();
        std::string rule = fault;
        rule.insert(1, products ? "\"action\": \"PRDA\", " : "\"action\": \"CSTA\", ");
        StoreFault(rule);
        ASSERT_EQ(1, RunOnce());
        StoreControl("faults/clear", "{}");
        const std::string noun = products ? "products" : "customers";
        EXPECT_EQ(1u, LoggedStart("Unable to download the list of " + noun +
                                  " from Kestrine to compare with the store's own records"));
        const Lines actions = StoreActions();
        EXPECT_EQ(1, std::count(actions.begin(), actions.end(), products ? "PRDA" : "CSTA"));
        // Stored at once: a run that failed later would still leave it.
        CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
        Stored(stored);
        EXPECT_EQ(0x10, (products ? stored.m_productSyncFlags : stored.m_customerSyncFlags) & 0x10);
        auto check = [&] {
            if (products) {
                const std::string one = sim::ObjectAround(StoreState(), "\"code\": \"" + mug + "\"");
                const std::string two = sim::ObjectAround(StoreState(), "\"code\": \"" + lantern + "\"");
                ASSERT_NE("", one);
                ASSERT_NE("", two);
                EXPECT_EQ(12.0, std::stod(Field(one, "price")));
                EXPECT_EQ(14.0, std::stod(Field(two, "price")));
            } else {
                for (const char* login : {"maxv", "eva"}) {
                    const std::string customer = StoreRecord("login", login);
                    EXPECT_EQ(company, Field(customer, "ship_comp")) << customer;
                    EXPECT_EQ(std::string("555-016") + (login[0] == 'm' ? "1" : "2"), Field(customer, "ship_phone"));
                }
            }
        };
        check();

        // The next run, nothing changed since, scans all: it reads the list,
        // finds every text the store holds to be one QuickBooks holds cut,
        // and has nothing to send.
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        const Lines again = StoreActions();
        EXPECT_EQ(1, std::count(again.begin(), again.end(), products ? "PRDA" : "CSTA"));
        EXPECT_EQ(0, std::count(again.begin(), again.end(), products ? "PSYC" : "CSYC"));
        check();
    }
}

// A store product and a store customer deleted in the store whose
// "qb_listid" names a QuickBooks record that no "SyncID-" links to them (the
// company's own item and customer): the deletions are acknowledged, and the
// company's records stay active and unmarked.
TEST_F(BrokenRuns, ADeletionLeavesRecordsItsStoreRecordDoesNotOwn)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        LoadItems(Item("80000103-1", "SHELF", "10.00", ""), QBCustomer("80000031-1", "Dana", ""));
        LoadStore("{\"id\": 7, \"login\": \"dana\", \"qb_listid\": \"80000031-1\", \"deleted\": 1}",
                  "{\"id\": 3, \"code\": \"SHELF\", \"name\": \"Shelf\", \"qb_listid\": \"80000103-1\", "
                  "\"deleted\": 1}");
        m_profile.m_customerSyncDirection = direction;
        m_profile.m_customerSyncFlags = 0x1;
        m_profile.m_productSyncDirection = direction;
        m_profile.m_productSyncFlags = 0x1;
        m_profile.m_lastSynchronization.clear();
        SaveProfile();
        ASSERT_EQ(1, RunOnce());
        const std::string item = QBItemState("SHELF");
        EXPECT_EQ("", SyncIdOf(item));
        EXPECT_NE("false", Field(item, "IsActive"));
        const std::string dana = QBCustomerState("Dana");
        EXPECT_EQ("", SyncIdOf(dana));
        EXPECT_NE("false", Field(dana, "IsActive"));
        const Lines actions = StoreActions();
        EXPECT_EQ(1, std::count(actions.begin(), actions.end(), "PDEL"));
        EXPECT_EQ(1, std::count(actions.begin(), actions.end(), "CDEL"));
    }
}

// QuickBooks answers a request that names a record it does not have with
// 3120. For a query that is "nothing found"; for anything else it is a
// failure, whatever the request's data holds (a name with "QueryRq" in it).
TEST_F(BrokenRuns, ObjectNotFoundIsNothingFoundOnlyForAQuery)
{
    LoadCompany("");
    CSyncEngine& engine = MakeEngine(nullptr);
    ASSERT_EQ(1, engine.ConnectQuickBooks());
    CQBSession& session = engine.Session();

    std::unique_ptr<CQBCustomer> found(session.FindCustomerByListID("8000FFFF-1"));
    EXPECT_EQ(nullptr, found);
    EXPECT_EQ(0, session.LastRequestFailed());

    CQBCustomer customer(nullptr);
    std::snprintf(customer.m_header.m_listID, sizeof customer.m_header.m_listID, "8000FFFF-1");
    std::snprintf(customer.m_header.m_editSequence, sizeof customer.m_header.m_editSequence, "1");
    std::snprintf(customer.m_name, sizeof customer.m_name, "CustomerQueryRq Supplies");
    EXPECT_EQ(0, session.ModifyCustomer(&customer));
    EXPECT_EQ(1, session.LastRequestFailed());
}

// What a break leaves between an add and the links of its record.
struct Break {
    const char* name;
    const char* qbFault;     // qbsim rule, or null
    const char* storeFault;  // storesim rule, or null
};

// Store customer 5 is added to QuickBooks under a numbered name ("Ames" is
// linked to store customer 9), and the run breaks before both sides hold
// the link: the add's reply is lost (cut, or the call fails after
// QuickBooks performed it, right after the 3100 that refused "Ames"), or the
// run is killed before the link's write in QuickBooks or in the store.
// Whatever the direction, the next runs end with one QuickBooks customer for
// store customer 5, linked both ways.
TEST_F(BrokenRuns, ACustomerAddABrokenRunDidNotLinkIsMadeOnce)
{
    CFieldMappingList& list = m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
    list.RemoveAll();
    list.Add(new CFieldMapping("ship_lname", "name", MAP_STORE_TO_QB | MAP_ON_CREATE), LIST_TAIL);
    list.Add(new CFieldMapping("ship_phone", "phone", MAP_STORE_TO_QB | MAP_QB_TO_STORE | MAP_ON_CREATE |
                                                          MAP_ON_UPDATE),
             LIST_TAIL);
    const Break breaks[] = {
        {"lost reply", "{\"kind\": \"cutoff\", \"request\": \"CustomerAddRq\", \"nth\": 2, \"at\": 60}", nullptr},
        {"failed call", "{\"kind\": \"lost\", \"request\": \"CustomerAddRq\", \"nth\": 2}", nullptr},
        {"killed before the QuickBooks link", "{\"kind\": \"status\", \"request\": \"DataExtAddRq\"}", nullptr},
        {"killed before the store link", nullptr, "{\"fault\": \"kill\", \"when\": \"before\", \"action\": \"CSYC\"}"},
    };
    for (const Break& b : breaks) {
        for (const int direction : {0, 1}) {
            SCOPED_TRACE(std::string(b.name) + ", direction " + std::to_string(direction));
            LoadCompany(QBCustomer("80000009-1", "Ames", "9", ", \"Phone\": \"555-0009\""));
            LoadStore("{\"id\": 9, \"login\": \"ames9\", \"ship_lname\": \"Ames\", \"ship_phone\": \"555-0009\", "
                      "\"qb_listid\": \"80000009-1\"}, "
                      "{\"id\": 5, \"login\": \"ames5\", \"ship_lname\": \"Ames\", \"ship_phone\": \"555-0005\", "
                      "\"modified\": true}");
            m_profile.m_customerSyncDirection = direction;
            m_profile.m_customerSyncFlags = 0x1;
            m_profile.StampLastSynchronization();
            SaveProfile();
            if (b.qbFault != nullptr) {
                ASSERT_TRUE(qbsim::AddFault(b.qbFault));
            }
            if (b.storeFault != nullptr)
                StoreFault(b.storeFault);
            RunOnce();
            qbsim::ClearFaults();
            StoreControl("faults/clear", "{}");
            ASSERT_NE("", QBCustomerState("Ames 001")) << CompanyState();

            ASSERT_EQ(1, RunOnce());
            ASSERT_EQ(1, RunOnce());
            const std::string company = CompanyState();
            EXPECT_EQ(2u, CountOf(company, "\"Name\": \"Ames")) << company;
            const std::string own = QBCustomerState("Ames 001");
            EXPECT_EQ("5", SyncIdOf(own));
            EXPECT_EQ("555-0005", Field(own, "Phone"));
            EXPECT_EQ(Field(own, "ListID"), Field(StoreRecord("login", "ames5"), "qb_listid"));
            EXPECT_EQ("9", SyncIdOf(QBCustomerState("Ames")));
            CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
            Stored(stored);
            EXPECT_TRUE(stored.m_pendingCustomerAdds.empty());
        }
    }
}

// An order's store customer gets a QuickBooks customer in the order phase
// ("Ames" is another store customer's, so "Ames 001"), and the add's reply
// is lost (cut, or the call fails after QuickBooks performed it, right after
// the 3100 that refused "Ames"): the order fails, and the next run, or
// Quillet's Download Orders of that order's number, links that customer to
// the store customer on both sides and books the order to it (not to a new
// "Ames 002").
TEST_F(BrokenRuns, AnOrdersCustomerAddWhoseReplyWasLostIsMadeOnce)
{
    CFieldMappingList& list = m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
    list.RemoveAll();
    list.Add(new CFieldMapping("ship_lname", "name", MAP_STORE_TO_QB | MAP_ON_CREATE), LIST_TAIL);
    const std::string state =
        "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", "
        "\"customers\": [{\"id\": 9, \"login\": \"ames9\", \"ship_lname\": \"Ames\", \"qb_listid\": \"80000009-1\"}, "
        "{\"id\": 5, \"login\": \"ames5\", \"ship_lname\": \"Ames\"}], "
        "\"products\": [{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10}], "
        "\"orders\": [{\"id\": 11, \"date\": 1700000000, \"cust_id\": 5, \"ship_fname\": \"Ava\", \"ship_lname\": "
        "\"Ames\", \"bill_fname\": \"Ava\", \"bill_lname\": \"Ames\", \"pay_method\": \"Check\", \"items\": "
        "[{\"product_id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"quantity\": 1}]}]}]}";
    for (const char* fault : {"{\"kind\": \"cutoff\", \"request\": \"CustomerAddRq\", \"nth\": 2, \"at\": 60}",
                              "{\"kind\": \"lost\", \"request\": \"CustomerAddRq\", \"nth\": 2}"})
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(std::string(fault) + (chosen ? ", Download Orders of order 11" : ", the next run"));
        LoadCompany(QBCustomer("80000009-1", "Ames", "9"));
        ASSERT_NE("", StoreControl("state", state));
        InvoiceOrdersAfter(10);
        m_profile.m_customerSyncDirection = 1;
        m_profile.m_customerSyncFlags = 0;
        m_profile.m_pendingCustomerAdds.clear();
        m_profile.SavePendingAdds();
        SaveProfile();
        ASSERT_TRUE(qbsim::AddFault(fault));
        EXPECT_EQ(0, RunOnce());
        qbsim::ClearFaults();
        ASSERT_NE("", QBCustomerState("Ames 001"));
        EXPECT_EQ("", QBCustomerState("Ames 002"));

        if (chosen) {
            CIntList numbers(1);
            numbers.Add(new int(11));
            ASSERT_EQ(1, MakeEngine(nullptr).SyncOrderList(numbers));
            m_engine.reset();
        } else {
            ASSERT_EQ(1, RunOnce());
        }
        const std::string company = CompanyState();
        EXPECT_EQ(2u, CountOf(company, "\"Name\": \"Ames")) << company;
        const std::string own = QBCustomerState("Ames 001");
        EXPECT_EQ("5", SyncIdOf(own));
        EXPECT_EQ(Field(own, "ListID"), Field(StoreRecord("login", "ames5"), "qb_listid"));
        EXPECT_NE(std::string::npos, company.find("\"CustomerRef\": {\"ListID\": \"" + Field(own, "ListID")))
            << company;
        EXPECT_EQ(1u, CountOf(company, "\"RefNumber\": ")) << company;
    }
}

// The same for items: the second of two products whose codes meet after
// QuickBooks' 31-character cut gets "<27 characters> 001", and the run
// breaks before both sides hold the link, in the product pass or in the
// order phase (an order names the product first). The next runs end with
// one item for each product.
TEST_F(BrokenRuns, AnItemAddABrokenRunDidNotLinkIsMadeOnce)
{
    const std::string black = "TRAVEL-MUG-STAINLESS-INSULATED-2024-BLK";
    const std::string silver = "TRAVEL-MUG-STAINLESS-INSULATED-2024-SLV";
    const std::string numbered = silver.substr(0, 27) + " 001";
    const Break breaks[] = {
        {"lost reply", "{\"kind\": \"cutoff\", \"request\": \"ItemNonInventoryAddRq\", \"nth\": 2, \"at\": 60}",
         nullptr},
        {"failed call", "{\"kind\": \"lost\", \"request\": \"ItemNonInventoryAddRq\", \"nth\": 2}", nullptr},
        {"killed before the QuickBooks link", "{\"kind\": \"status\", \"request\": \"DataExtAddRq\", \"nth\": 2}",
         nullptr},
        {"killed before the store link", nullptr,
         "{\"fault\": \"kill\", \"when\": \"before\", \"action\": \"PSYC\", \"skip\": 1}"},
    };
    for (const Break& b : breaks) {
        for (const bool ordered : {false, true}) {
            SCOPED_TRACE(std::string(b.name) + (ordered ? ", order phase" : ", product pass"));
            LoadItems("");
            const std::string products =
                "{\"id\": 1, \"code\": \"" + black + "\", \"name\": \"Black\", \"price\": 20, \"modified\": true}, "
                "{\"id\": 2, \"code\": \"" + silver + "\", \"name\": \"Silver\", \"price\": 21, \"modified\": true}";
            const std::string orders =
                !ordered ? std::string()
                         : "{\"id\": 11, \"date\": 1700000000, \"ship_fname\": \"Wes\", \"ship_lname\": \"West\", "
                           "\"bill_fname\": \"Wes\", \"bill_lname\": \"West\", \"pay_method\": \"Check\", \"items\": ["
                           "{\"product_id\": 1, \"code\": \"" + black + "\", \"name\": \"Black\", \"price\": 20, "
                           "\"quantity\": 1}, {\"product_id\": 2, \"code\": \"" + silver + "\", \"name\": \"Silver\", "
                           "\"price\": 21, \"quantity\": 1}]}";
            ASSERT_NE("", StoreControl("state", "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"stores\": "
                                                "[{\"code\": \"S1\", \"name\": \"Main Store\", \"customers\": [], "
                                                "\"products\": [" + products + "], \"orders\": [" + orders + "]}]}"));
            m_profile.m_orderSyncFlags = ordered ? 1 : 0;
            m_profile.m_lastOrder = 10;
            m_profile.m_paymentMappings.RemoveAll();
            m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, "80000020-1600000000"));
            m_profile.m_productSyncDirection = 1;
            m_profile.m_productSyncFlags = 0x1;
            m_profile.StampLastSynchronization();
            SaveProfile();
            if (b.qbFault != nullptr) {
                ASSERT_TRUE(qbsim::AddFault(b.qbFault));
            }
            if (b.storeFault != nullptr)
                StoreFault(b.storeFault);
            RunOnce();
            qbsim::ClearFaults();
            StoreControl("faults/clear", "{}");
            ASSERT_NE("", QBItemState(numbered)) << CompanyState();

            ASSERT_EQ(1, RunOnce());
            ASSERT_EQ(1, RunOnce());
            const std::string company = CompanyState();
            EXPECT_EQ(2u, CountOf(company, "\"_kind\": \"ItemNonInventory\"")) << company;
            const std::string own = QBItemState(numbered);
            EXPECT_EQ("2", SyncIdOf(own));
            // The item's own ListID follows its references.
            const Lines listIds = sim::Matches(own, "\"ListID\": \"([^\"]*)\", \"DataExtRet\"");
            ASSERT_EQ(1u, listIds.size()) << own;
            EXPECT_EQ(listIds[0], Field(StoreRecord("code", silver), "qb_listid"));
            EXPECT_EQ("1", SyncIdOf(QBItemState(black.substr(0, 31))));
            if (ordered) {
                EXPECT_NE(std::string::npos, company.find("\"ItemRef\": {\"ListID\": \"" + listIds[0])) << company;
            }
            CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
            Stored(stored);
            EXPECT_TRUE(stored.m_pendingItemAdds.empty());
        }
    }
}

// A product whose item has a numbered name ("<27 characters> 001", its code
// meeting another's after QuickBooks' cut) and whose link the store lost:
// the product pass and the order phase find that item again by its
// "SyncID-" instead of taking the next number.
TEST_F(BrokenRuns, ANumberedItemIsFoundAgainAfterItsLinkWasLost)
{
    const std::string black = "TRAVEL-MUG-STAINLESS-INSULATED-2024-BLK";
    const std::string silver = "TRAVEL-MUG-STAINLESS-INSULATED-2024-SLV";
    const std::string numbered = silver.substr(0, 27) + " 001";
    for (const bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "order phase" : "product pass");
        LoadItems(Item("80000141-1", black.substr(0, 31), "20.00", "1") + ", " +
                  Item("80000142-1", numbered, "21.00", "2"));
        const std::string products =
            "{\"id\": 1, \"code\": \"" + black + "\", \"name\": \"Black\", \"price\": 20, \"qb_listid\": "
            "\"80000141-1\"}, {\"id\": 2, \"code\": \"" + silver + "\", \"name\": \"Silver\", \"price\": 22, "
            "\"modified\": true}";
        const std::string orders =
            !ordered ? std::string()
                     : "{\"id\": 11, \"date\": 1700000000, \"ship_fname\": \"Wes\", \"ship_lname\": \"West\", "
                       "\"bill_fname\": \"Wes\", \"bill_lname\": \"West\", \"pay_method\": \"Check\", \"items\": ["
                       "{\"product_id\": 2, \"code\": \"" + silver + "\", \"name\": \"Silver\", \"price\": 22, "
                       "\"quantity\": 1}]}";
        ASSERT_NE("", StoreControl("state", "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"stores\": "
                                            "[{\"code\": \"S1\", \"name\": \"Main Store\", \"customers\": [], "
                                            "\"products\": [" + products + "], \"orders\": [" + orders + "]}]}"));
        m_profile.m_orderSyncFlags = ordered ? 1 : 0;
        m_profile.m_lastOrder = 10;
        m_profile.m_paymentMappings.RemoveAll();
        m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, "80000020-1600000000"));
        m_profile.m_productSyncDirection = ordered ? 3 : 1;
        m_profile.m_productSyncFlags = 0x1;
        // The pair's first link: where both hold a price, the store's wins.
        m_profile.m_productSyncResolution = 0;
        m_profile.StampLastSynchronization();
        SaveProfile();
        ASSERT_EQ(1, RunOnce());
        const std::string company = CompanyState();
        EXPECT_EQ(2u, CountOf(company, "\"_kind\": \"ItemNonInventory\"")) << company;
        EXPECT_EQ("80000142-1", Field(StoreRecord("code", silver), "qb_listid"));
        if (ordered) {
            EXPECT_NE(std::string::npos, company.find("\"ItemRef\": {\"ListID\": \"80000142-1\"")) << company;
        } else {
            EXPECT_EQ("22.00", Field(QBItemState(numbered), "Price"));
        }
    }
}

// Every numbered name of a code is held by other products' items: the
// product is logged and kept for a later run, and the run goes on to its
// customers.
TEST_F(BrokenRuns, NoNumberLeftForAnItemFailsNothing)
{
    const std::string black = "TRAVEL-MUG-STAINLESS-INSULATED-2024-BLK";
    const std::string silver = "TRAVEL-MUG-STAINLESS-INSULATED-2024-SLV";
    std::string items = Item("80000150-1", black.substr(0, 31), "20.00", "1");
    for (int i = 1; i <= 10; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "%s %03d", silver.substr(0, 27).c_str(), i);
        items += ", " + Item("8000015" + std::to_string(i) + "-1", name, "20.00", std::to_string(89 + i));
    }
    LoadItems(items);
    LoadStore("", "{\"id\": 1, \"code\": \"" + black + "\", \"name\": \"Black\", \"price\": 20, \"qb_listid\": "
                  "\"80000150-1\"}, {\"id\": 2, \"code\": \"" + silver + "\", \"name\": \"Silver\", \"price\": 21, "
                  "\"modified\": true}");
    m_profile.m_productSyncDirection = 1;
    m_profile.m_productSyncFlags = 0x1;
    m_profile.StampLastSynchronization();
    SaveProfile();
    ASSERT_EQ(1, RunOnce());
    const Lines log = LogLines();
    const std::string base = silver.substr(0, 27);
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(),
                                   "Unable to add a QB Item for Kestrine Product '" + silver + "': the names '" +
                                       base + " 001' to '" + base + " 010' are all in use"));
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "Customer Synchronization: Begin"));
    EXPECT_EQ(11u, CountOf(CompanyState(), "\"_kind\": \"ItemNonInventory\""));
    CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
    Stored(stored);
    EXPECT_EQ(std::vector<int>{2}, stored.m_productRetry);
}

// Adds that end linked on both sides leave nothing pending: a stale entry
// would link whatever record later takes that name. The customer pass, the
// product pass and the order phase (a customer and an item).
TEST_F(BrokenRuns, NoAddStaysPendingAfterACleanLink)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    LoadCompany("");
    const std::string state =
        "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", "
        "\"customers\": [{\"id\": 1, \"login\": \"eve\", \"modified\": true}, {\"id\": 2, \"login\": \"ann\"}], "
        "\"products\": [{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10}, {\"id\": 2, \"code\": "
        "\"B-2\", \"name\": \"Bolt\", \"price\": 2, \"modified\": true}], "
        "\"orders\": [{\"id\": 11, \"date\": 1700000000, \"cust_id\": 2, \"ship_fname\": \"Ann\", \"ship_lname\": "
        "\"Lee\", \"bill_fname\": \"Ann\", \"bill_lname\": \"Lee\", \"pay_method\": \"Check\", \"items\": "
        "[{\"product_id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"quantity\": 1}]}]}]}";
    ASSERT_NE("", StoreControl("state", state));
    InvoiceOrdersAfter(10);
    m_profile.m_productSyncDirection = 1;
    m_profile.m_productSyncFlags = 0x1;
    m_profile.m_customerSyncDirection = 1;
    m_profile.m_customerSyncFlags = 0x1;
    SaveProfile();
    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ("1", SyncIdOf(QBCustomerState("eve")));
    EXPECT_EQ("2", SyncIdOf(QBCustomerState("ann")));
    EXPECT_EQ("1", SyncIdOf(QBItemState("A-1")));
    EXPECT_EQ("2", SyncIdOf(QBItemState("B-2")));
    CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
    Stored(stored);
    EXPECT_TRUE(stored.m_pendingCustomerAdds.empty());
    EXPECT_TRUE(stored.m_pendingItemAdds.empty());
}

}  // namespace

namespace {

// A run with products going store to QuickBooks fails after the store
// listed a product edit, which the retry list keeps; then the direction
// changes to QuickBooks to store. No pass will send that edit any more: the
// retry list no longer keeps QuickBooks' price edit, or its stock alone
// (nobody edited the item), off the store, whichever side wins conflicts.
TEST_F(BrokenRuns, ARetryNoPassWillSendKeepsNothingFromTheStore)
{
    for (const int resolution : {0, 1})
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(resolution == 1 ? "QuickBooks wins" : "the store wins");
        SCOPED_TRACE(edited ? "price edited in QuickBooks" : "stock moved in QuickBooks");
        LoadItems(RyeItem("23.50", "33", "33"));
        LoadStore("", EditedRyeProduct());
        m_profile.m_productSyncDirection = 1;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_productSyncResolution = resolution;
        m_profile.m_lastSynchronization = "2025-01-01T00:00:00";
        SaveProfile();
        ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"ItemInventoryModRq\"}"));
        EXPECT_EQ(0, RunOnce());
        qbsim::ClearFaults();
        CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
        Stored(stored);
        ASSERT_EQ(std::vector<int>{18}, stored.m_productRetry);

        LoadItems(edited ? RyeItemChangedAt("2030-01-02T09:00:00+00:00", "15.00", "33", "33")
                         : RyeItemChangedAt("2024-06-01T00:00:00+00:00", "23.50", "31", "33"));
        m_profile.m_productSyncDirection = 2;
        ASSERT_EQ(1, RunOnce());
        const std::string product = StoreRecord("code", "RYE-1");
        EXPECT_EQ(edited ? 15 : 25.25, Number(Field(product, "price"))) << product;
        EXPECT_EQ(edited ? "33" : "31", Field(product, "inventory_stock")) << product;
        Stored(stored);
        EXPECT_TRUE(stored.m_productRetry.empty());
    }
}

// An item nobody changed in QuickBooks goes to the store for its stock, the
// store keeps its own edit of the product, and the run then fails before
// the store-to-QuickBooks pass sends that edit. QuickBooks winning, the next
// run must still take the item as unchanged in QuickBooks: the failed run's
// own bookkeeping on the item ("SyncIV-") is no QuickBooks edit.
TEST_F(BrokenRuns, AStoreEditSurvivesARunThatFailedAfterSendingItsItemsStock)
{
    // The first run fails in its QuickBooks-to-store pass (on another item,
    // after the stock went), or in its store-to-QuickBooks pass (after the
    // store listed the product as changed and stopped marking it).
    for (const int resolution : {0, 1})
    for (const bool inStorePass : {false, true}) {
        SCOPED_TRACE(resolution == 1 ? "QuickBooks wins" : "the store wins");
        SCOPED_TRACE(inStorePass ? "store-to-QuickBooks pass" : "QuickBooks-to-store pass");
        // A second inventory item, linked to product 19 and changed in
        // QuickBooks since the last run, that the QuickBooks-to-store pass
        // sends after RYE-1.
        std::string wheat = RyeItem("9.00", "5", "5");
        for (const auto& change : {std::make_pair(std::string("80000105-1"), std::string("80000106-1")),
                                   std::make_pair(std::string("RYE-1"), std::string("WHEAT-1")),
                                   std::make_pair(std::string("\"18\""), std::string("\"19\""))})
            wheat.replace(wheat.find(change.first), change.first.size(), change.second);
        wheat.insert(1, "\"TimeModified\": \"2026-06-01T00:00:00\", ");
        LoadItems(RyeItem("23.50", "31", "33") + ", " + wheat);
        LoadStore("", "{\"id\": 18, \"code\": \"RYE-1\", \"name\": \"Rye\", \"price\": 25.25, "
                      "\"inventory_active\": 1, \"inventory_stock\": 33, \"qb_listid\": \"80000105-1\", "
                      "\"modified\": true}, {\"id\": 19, \"code\": \"WHEAT-1\", \"name\": \"Wheat\", \"price\": 9, "
                      "\"qb_listid\": \"80000106-1\"}");
        m_profile.m_productSyncDirection = 0;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_productSyncResolution = resolution;
        // After the items' last change but WHEAT-1's, before the runs'.
        m_profile.m_lastSynchronization = "2025-01-01T00:00:00";
        SaveProfile();
        if (inStorePass)
            ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"ItemInventoryModRq\"}"));
        else
            StoreFault("{\"fault\": \"status\", \"action\": \"PSYC\", \"code\": 500, \"skip\": 1}");
        EXPECT_EQ(0, RunOnce());
        qbsim::ClearFaults();
        StoreControl("faults/clear", "{}");
        ASSERT_EQ(1, RunOnce());
        const std::string product = StoreRecord("code", "RYE-1");
        const std::string item = QBItemState("RYE-1");
        EXPECT_EQ("25.25", Field(product, "price")) << product;
        EXPECT_EQ("25.25", Field(item, "SalesPrice")) << item;
        EXPECT_EQ("31", Field(product, "inventory_stock")) << product;
    }
}

}  // namespace
