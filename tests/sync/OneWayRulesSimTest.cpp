// The settings that send a kind one way only, or that decide conflicts
// for a record otherwise than the profile's rule: what a first link
// carries with products or customers going QuickBooks to the store only,
// a bundle's price, a customer changed on both sides with customers going
// to QuickBooks only, and a plain name whose look-up fails. Against both
// simulators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/AgreedPairs.h"

namespace {

class OneWayRules : public AgreedPairs {};

// Products going QuickBooks to the store only, the store winning: a first
// link gives the product the item's taxable flag (the store's flag goes
// nowhere), whichever it was.
TEST_F(OneWayRules, AFirstLinkToTheStoreOnlyCarriesTheItemsTaxableFlag)
{
    struct Case {
        const char* taxCode;  // the item's
        int storeTaxable;     // the product's before
        int taxable;          // the product's after
    };
    const Case cases[] = {
        {"80000001-1600000000", 0, 1},
        {"80000002-1600000000", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taxCode);
        std::string item = PlainItem("80000101-1", "A-1", "Anvil", "24.00");
        item.replace(item.find("80000002-1600000000"), 19, c.taxCode);
        LoadItems(item);
        LoadStore("", "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 24, \"active\": 1, "
                      "\"taxable\": " + std::to_string(c.storeTaxable) + "}");
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(0));
        m_profile.m_productSyncDirection = 2;
        m_profile.m_customerSyncDirection = 3;
        ASSERT_EQ(kRegOk, m_profile.Save());
        ASSERT_EQ(1, RunOnce());
        const std::string product = StoreRecord("code", "A-1");
        EXPECT_EQ("80000101-1", Field(product, "qb_listid")) << product;
        EXPECT_EQ(std::to_string(c.taxable), Field(product, "taxable")) << product;
        // The item keeps its own code.
        EXPECT_EQ(std::vector<std::string>{c.taxCode},
                  sim::Matches(QBItemState("A-1"), "\"SalesTaxCodeRef\": \\{\"ListID\": \"([^\"]*)\""));
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// Customers going QuickBooks to the store only: a first link fills the
// store customer's empty values from QuickBooks although the store marks
// the customer changed, whoever wins conflicts; its filled ones stay where
// the store wins.
TEST_F(OneWayRules, AFirstLinksFillsReachAStoreCustomerMarkedChanged)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(resolution == 1 ? "QuickBooks wins" : "the store wins");
        LoadCompany("{\"ListID\": \"80000005-1\", \"Name\": \"ann\", \"FirstName\": \"Annie\", \"Phone\": "
                    "\"555-0100\"" + std::string(kOld) + "}");
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_phone\": \"\", "
                  "\"modified\": true}");
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(resolution));
        m_profile.m_productSyncDirection = 3;
        m_profile.m_customerSyncDirection = 2;
        ASSERT_EQ(kRegOk, m_profile.Save());
        ASSERT_EQ(1, RunOnce());
        const std::string customer = StoreRecord("login", "ann");
        EXPECT_EQ("80000005-1", Field(customer, "qb_listid")) << customer;
        EXPECT_EQ("555-0100", Field(customer, "ship_phone")) << customer;
        EXPECT_EQ(resolution == 1 ? "Annie" : "Ann", Field(customer, "ship_fname")) << customer;
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// With the store winning product conflicts, a store product linked to a
// QuickBooks group that the store marks changed (its name or its price
// edited) takes its components' new price all the same.
TEST_F(OneWayRules, ABundleMarkedChangedInTheStoreTakesItsComponentsPrice)
{
    for (const bool priceEdited : {false, true}) {
        SCOPED_TRACE(priceEdited ? "the bundle's price edited in the store" : "the bundle's name edited in the store");
        LoadItems(PlainItem("80000101-1", "A-1", "Anvil", "24.00") +
                  ", {\"ListID\": \"80000200-1\", \"_kind\": \"ItemGroup\", \"Name\": \"KIT\", \"ItemDesc\": \"Kit\", "
                  "\"IsPrintItemsInGroup\": \"false\", \"ItemGroupLine\": [{\"ItemRef\": {\"ListID\": \"80000101-1\"}, "
                  "\"Quantity\": \"2\"}]" + std::string(kOld) + "}");
        LoadStore("", "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 24, \"active\": 1}, "
                      "{\"id\": 3, \"code\": \"KIT\", \"name\": \"Kit\", \"price\": 48, \"active\": 1}");
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(0));
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ("80000200-1", Field(StoreRecord("code", "KIT"), "qb_listid"));
        ASSERT_EQ("48.00", StorePrice("KIT"));

        if (priceEdited)
            EditStore("code", "KIT", "price", "40.0");
        else
            EditStore("code", "KIT", "name", "\"Kit Box\"");
        EditInQuickBooks(ItemMod("80000101-1", "<SalesOrPurchaseMod><Price>25.00</Price></SalesOrPurchaseMod>"));
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ("50.00", StorePrice("KIT"));
        ExpectPriceOnBothSides("A-1", "25.00");
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// A pair agreed, a QuickBooks edit of the customer's phone (its name
// "Ames 001", the program's numbered name beside "Ames", store customer 9's),
// and the look-up of the plain name "Ames" answered with an error: the
// store keeps its last name "Ames" and takes the phone.
TEST_F(OneWayRules, AFailedLookUpOfThePlainNameLeavesTheStoresText)
{
    CFieldMappingList& list = m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
    list.RemoveAll();
    const int both = MAP_STORE_TO_QB | MAP_QB_TO_STORE | MAP_ON_CREATE | MAP_ON_UPDATE;
    list.Add(new CFieldMapping("ship_lname", "name", both), LIST_TAIL);
    list.Add(new CFieldMapping("ship_phone", "phone", both), LIST_TAIL);
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(resolution == 1 ? "QuickBooks wins" : "the store wins");
        LoadCompany(QBCustomer("80000005-1", "Ames 001", "5", ", \"Phone\": \"555-0005\"" + std::string(kOld)) + ", " +
                    QBCustomer("80000009-1", "Ames", "9", kOld));
        LoadStore("{\"id\": 9, \"login\": \"ames9\", \"ship_lname\": \"Ames\", \"qb_listid\": \"80000009-1\"}, "
                  "{\"id\": 5, \"login\": \"ames5\", \"ship_lname\": \"Ames\", \"ship_phone\": \"555-0005\", "
                  "\"qb_listid\": \"80000005-1\"}");
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(resolution));
        m_profile.m_productSyncDirection = 3;
        m_profile.m_customerSyncDirection = 2;
        ASSERT_EQ(kRegOk, m_profile.Save());
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ("Ames", Field(StoreRecord("login", "ames5"), "ship_lname"));
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ(Lines{}, Writes());

        EditInQuickBooks(CustomerMod("80000005-1", "<Phone>555-0105</Phone>"));
        ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"CustomerQueryRq\", \"holds\": "
                                    "\"Ames\", \"repeat\": \"always\", \"statusCode\": 3231, \"statusMessage\": \"The "
                                    "request has not been processed.\"}"));
        ClearJournals();
        RunOnce();
        const bool fired = !sim::Matches(qbsim::Journal(), "\"faults\": \\[([^\\]])").empty();
        ASSERT_TRUE(qbsim::ClearFaults());
        ASSERT_TRUE(fired) << "the plain name was never looked up";
        const std::string customer = StoreRecord("login", "ames5");
        EXPECT_EQ("Ames", Field(customer, "ship_lname")) << customer;
        EXPECT_EQ("555-0105", Field(customer, "ship_phone")) << customer;
    }
}

// Customers going from the store to QuickBooks only, QuickBooks winning,
// both sides changed since they last agreed: the same phone, or each its
// own field. QuickBooks keeps its record as it holds it, and nothing of
// QuickBooks reaches the store; a later store edit sends what the store
// changed, as any store edit of a pair nobody changed in QuickBooks.
TEST_F(OneWayRules, CustomersToQuickBooksOnlyWithQuickBooksWinningAConflict)
{
    for (const bool sameField : {true, false}) {
        SCOPED_TRACE(sameField ? "the same phone" : "the store's phone, QuickBooks' first name");
        LinkedAndAgreed(1);
        m_profile.m_customerSyncDirection = 1;
        ASSERT_EQ(kRegOk, m_profile.Save());
        EditStore("login", "ann", "ship_phone", "\"555-0101\"");
        EditInQuickBooks(CustomerMod("80000005-1", sameField ? "<Phone>555-0199</Phone>" : "<FirstName>Annie</FirstName>"));
        ASSERT_EQ(1, RunOnce());
        const std::string store = StoreRecord("login", "ann");
        const std::string qb = QBCustomerState("ann");
        EXPECT_EQ("555-0101", Field(store, "ship_phone")) << store;
        EXPECT_EQ("Ann", Field(store, "ship_fname")) << store;
        EXPECT_EQ(sameField ? "555-0199" : "555-0100", Field(qb, "Phone")) << qb;
        EXPECT_EQ(sameField ? "Ann" : "Annie", Field(qb, "FirstName")) << qb;
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());

        EditStore("login", "ann", "ship_phone", "\"555-0102\"");
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ("555-0102", Field(QBCustomerState("ann"), "Phone"));
        EXPECT_EQ(sameField ? "Ann" : "Annie", Field(QBCustomerState("ann"), "FirstName"));
    }
}

}  // namespace
