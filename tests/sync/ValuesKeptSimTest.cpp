// What a run leaves of a linked pair's values that one side did not change,
// against both simulators: a store edit of one value carries that value to
// QuickBooks, not the store's form of the others (which need not give back
// what QuickBooks holds: an item's own tax code, a text in other capitals);
// and a QuickBooks customer made inactive stays its store customer's pair,
// read wherever the pair is read.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "sync/RecordsKept.h"

#include "common/Value.h"
#include "quickbooks/QBSession.h"

namespace {

// A sales tax code that is neither the profile's taxable nor its
// non-taxable one.
const char kOutOfState[] = "80000003-1600000000";

class ValuesKept : public FaultedRuns {
protected:
    // The standard company's tax codes and the third one, before the items
    // and customers given.
    void LoadCompanyWithThirdCode(const std::string& customers, const std::string& items)
    {
        // The later "sales_tax_codes" replaces the standard one.
        LoadCompany(customers, ", \"sales_tax_codes\": [{\"ListID\": \"80000001-1600000000\", \"Name\": \"Tax\", "
                               "\"IsTaxable\": true}, {\"ListID\": \"80000002-1600000000\", \"Name\": \"Non\", "
                               "\"IsTaxable\": false}, {\"ListID\": \"" + std::string(kOutOfState) +
                                   "\", \"Name\": \"Out\", \"IsTaxable\": false}], \"items\": [" + items + "]");
    }
    // A person's edit in QuickBooks, through a session of its own.
    void EditItemInQB(const std::string& name, const std::function<void(CQBItem&)>& edit)
    {
        CQBSession session(nullptr, "Tester", nullptr, qbsim::ProcessorFactory());
        ASSERT_TRUE(session.BeginSession("", 2)) << session.GetLastError();
        std::unique_ptr<CQBItem> item(session.FindItemByName(name.c_str(), 0));
        ASSERT_TRUE(item) << name;
        edit(*item);
        ASSERT_TRUE(session.ModifyNonInventoryItem(item.get())) << session.GetLastError();
    }
    void EditCustomerInQB(const std::string& name, const std::function<void(CQBCustomer&)>& edit)
    {
        CQBSession session(nullptr, "Tester", nullptr, qbsim::ProcessorFactory());
        ASSERT_TRUE(session.BeginSession("", 2)) << session.GetLastError();
        std::unique_ptr<CQBCustomer> customer(session.FindCustomerByName(name.c_str()));
        ASSERT_TRUE(customer) << name;
        edit(*customer);
        customer->m_keepName = true;
        ASSERT_TRUE(session.ModifyCustomer(customer.get())) << session.GetLastError();
    }
    // Non-inventory item A-1, linked to store product 1, at 7.00, with
    // the description given.
    std::string ItemDescribed(const std::string& description) const
    {
        return "{\"ListID\": \"80000201-1\", \"_kind\": \"ItemNonInventory\", \"Name\": \"A-1\", "
               "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Desc\": \"" +
               description + "\", \"Price\": \"7.00\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}, "
               "\"DataExtRet\": [{\"OwnerID\": \"" + std::string(QB_OWNER_ID) + "\", \"DataExtName\": \"" + SyncIdName() +
               "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"1\"}]}";
    }
    std::string TaxCodeOf(const std::string& item)
    {
        return Field(item.substr(item.find("\"SalesTaxCodeRef\"")), "ListID");
    }
};

// An item and a customer agreed by a run (and a second run that writes
// nothing); then the store edits the product's price and the customer's
// phone alone. The run carries those to QuickBooks and leaves every other
// value as QuickBooks holds it, whoever wins conflicts, where the store's
// form of it is not QuickBooks' own: an item's tax code that is neither the
// taxable nor the non-taxable one (a person gave it after the first run;
// the store's flag says neither), an item's description and a customer's
// first name equal but for capitals (which a first link by a full scan
// leaves on both sides).
TEST_F(ValuesKept, AStoreEditOfOneValueLeavesQuickBooksOwnFormOfTheOthers)
{
    struct Row {
        const char* name;
        const char* qbDesc;       // the item's description
        const char* qbFirstName;  // the customer's first name
        bool thirdCodeAfterLink;  // a person gives the item the third code after the first run
    } const rows[] = {
        {"the item's own tax code", "Anvil", "Ann", true},
        {"texts in other capitals", "ANVIL", "ANN", false},
    };
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const Row& row : rows)
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(row.name);
        SCOPED_TRACE(resolution == 1 ? "QuickBooks wins" : "the store wins");
        LoadCompanyWithThirdCode(QBCustomer("80000202-1", "ann", "5", ", \"FirstName\": \"" +
                                                                          std::string(row.qbFirstName) +
                                                                          "\", \"Phone\": \"555-0100\""),
                                 ItemDescribed(row.qbDesc));
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_phone\": \"555-0100\", "
                  "\"qb_listid\": \"80000202-1\", \"modified\": true}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 7, \"taxable\": 0, "
                  "\"qb_listid\": \"80000201-1\", \"modified\": true}");
        NewProfileBothWays(resolution);
        // A full scan first: neither side counts as the one that changed.
        m_profile.m_productSyncFlags |= kFullScanFlag;
        m_profile.m_customerSyncFlags |= kFullScanFlag;
        ASSERT_EQ(1, RunOnce());
        if (row.thirdCodeAfterLink) {
            EditItemInQB("A-1", [](CQBItem& item) { item.m_salesTaxCodeRef.Edit().SetListID(kOutOfState); });
            ASSERT_EQ(1, RunOnce());
        }
        ASSERT_EQ(row.qbDesc, Field(QBItemState("A-1"), "Desc"));
        ASSERT_EQ("Anvil", Field(StoreRecord("code", "A-1"), "name"));
        ASSERT_EQ(row.qbFirstName, Field(QBCustomerState("ann"), "FirstName"));
        ASSERT_EQ("Ann", Field(StoreRecord("login", "ann"), "ship_fname"));
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ(Lines{}, Writes());

        EditStore("code", "A-1", "price", "8");
        EditStore("login", "ann", "ship_phone", "\"555-0111\"");
        ASSERT_EQ(1, RunOnce());
        const std::string item = QBItemState("A-1");
        EXPECT_EQ("8.00", Money(ItemPrice("A-1")));
        EXPECT_EQ(row.thirdCodeAfterLink ? kOutOfState : "80000002-1600000000", TaxCodeOf(item));
        EXPECT_EQ(row.qbDesc, Field(item, "Desc"));
        const std::string customer = QBCustomerState("ann");
        EXPECT_EQ("555-0111", Field(customer, "Phone"));
        EXPECT_EQ(row.qbFirstName, Field(customer, "FirstName"));
        // Nothing is left to carry either way.
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// A store customer linked to a QuickBooks customer that a person then made
// inactive and edited (the phone): the edit reaches the store, at an
// incremental run (QuickBooks' list of changed customers) and at a full
// scan (its whole list), whoever wins conflicts; then nothing is left to
// write.
TEST_F(ValuesKept, AQuickBooksCustomerMadeInactiveStillGivesItsEditsToTheStore)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const bool fullScan : {false, true})
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(fullScan ? "a full scan" : "an incremental run");
        SCOPED_TRACE(resolution == 1 ? "QuickBooks wins" : "the store wins");
        LoadCompany(QBCustomer("80000202-1", "ann", "5", ", \"FirstName\": \"Ann\", \"Phone\": \"555-0100\""));
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_phone\": \"555-0100\", "
                  "\"qb_listid\": \"80000202-1\", \"modified\": true}");
        NewProfileBothWays(resolution);
        ASSERT_EQ(1, RunOnce());
        EditCustomerInQB("ann", [](CQBCustomer& customer) {
            customer.m_isActive = 0;
            customer.SetField("phone", "555-0199", VALUE_TEXT);
        });
        if (fullScan)
            m_profile.m_customerSyncFlags |= kFullScanFlag;
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ("555-0199", Field(StoreRecord("login", "ann"), "ship_phone"));
        const std::string qb = QBCustomerState("ann");
        EXPECT_EQ("false", Field(qb, "IsActive"));
        EXPECT_EQ("555-0199", Field(qb, "Phone"));
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// Inactive QuickBooks customers are read as pairs, not as new customers: a
// store edit of a customer whose QuickBooks customer is inactive reaches it
// (found by its List ID) and leaves it inactive, and an inactive customer
// without a store customer is not made in the store, also by a full scan
// with unlinked customers going to the store.
TEST_F(ValuesKept, AnInactiveQuickBooksCustomerIsReadOnlyAsAPairs)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(resolution == 1 ? "QuickBooks wins" : "the store wins");
        const std::string inactive = ", \"IsActive\": \"false\"";
        LoadCompany(QBCustomer("80000202-1", "ann", "5", ", \"FirstName\": \"Ann\", \"Phone\": \"555-0100\"" +
                                                          inactive) +
                    ", " + QBCustomer("80000203-1", "bob", "", ", \"FirstName\": \"Bob\"" + inactive));
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_phone\": \"555-0100\", "
                  "\"qb_listid\": \"80000202-1\", \"modified\": true}");
        NewProfileBothWays(resolution);
        m_profile.m_customerSyncFlags |= kFullScanFlag;
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ("", StoreRecord("ship_fname", "Bob"));
        EditStore("login", "ann", "ship_phone", "\"555-0111\"");
        m_profile.m_customerSyncFlags |= kFullScanFlag;
        ASSERT_EQ(1, RunOnce());
        const std::string qb = QBCustomerState("ann");
        EXPECT_EQ("555-0111", Field(qb, "Phone"));
        EXPECT_EQ("false", Field(qb, "IsActive"));
        EXPECT_EQ("", StoreRecord("ship_fname", "Bob"));
        EXPECT_EQ("", SyncIdOf(QBCustomerState("bob")));
    }
}

}  // namespace
