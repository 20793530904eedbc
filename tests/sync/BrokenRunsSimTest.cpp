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

class BrokenRuns : public RecordsKept {
protected:
    void SetUp() override
    {
        RecordsKept::SetUp();
        StoreControl("faults/clear", "{}");
    }
    void TearDown() override
    {
        qbsim::ClearFaults();
        StoreControl("faults/clear", "{}");
    }
    // A store fault (the simulator's rule), fired at the matching request.
    void StoreFault(const std::string& rule) { ASSERT_NE("", StoreControl("faults", rule)); }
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
        const std::string listed = c.products ? "Synchronizing products from Kestrine: 1 of 1"
                                              : "Synchronizing customers from Kestrine: 1 of 1";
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
    m_profile.m_orderSyncFlags = 1;
    m_profile.m_lastOrder = 10;
    m_profile.m_paymentMappings.RemoveAll();
    m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, "80000020-1600000000"));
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

}  // namespace
