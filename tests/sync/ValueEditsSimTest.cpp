// What counts as an edit of a linked pair's values, against both
// simulators: a price moved by cents, a text changed only in letter case
// and a value emptied cross; texts equal but for case at a first link, a
// sale in QuickBooks and a change of the field mappings are no edit.
#include <gtest/gtest.h>

#include <string>

#include "sync/AgreedPairs.h"

namespace {

class ValueEdits : public AgreedPairs {};

// One side edits one value of a linked pair by a small step: the other side
// takes it, and the run after writes nothing.
TEST_F(ValueEdits, AnEditByCentsOrOnlyInLetterCaseCrosses)
{
    struct Case {
        const char* what;
        bool inStore;          // else in QuickBooks
        const char* record;    // a product's code or a customer's login
        const char* storeField;
        const char* qbField;
        const char* value;     // as the edit leaves it
    };
    const Case cases[] = {
        {"a store price by cents", true, "A-1", "price", "Price", "24.50"},
        {"a QuickBooks price by cents", false, "A-1", "price", "Price", "24.50"},
        {"a store name in letter case", true, "A-1", "name", "Desc", "ANVIL"},
        {"a QuickBooks description in letter case", false, "A-1", "name", "Desc", "ANVIL"},
        {"a store first name in letter case", true, "ann", "ship_fname", "FirstName", "ANN"},
        {"a QuickBooks first name in letter case", false, "ann", "ship_fname", "FirstName", "ANN"},
    };
    for (const Case& c : cases)
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(c.what) + (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        qbsim::ClearFaults();
        LinkedAndAgreed(resolution);
        const bool product = c.record[1] == '-';
        const bool price = std::string(c.storeField) == "price";
        if (c.inStore) {
            EditStore(product ? "code" : "login", c.record, c.storeField,
                      price ? std::string(c.value) : "\"" + std::string(c.value) + "\"");
        } else if (product) {
            EditInQuickBooks(ItemMod("80000101-1", "<SalesOrPurchaseMod>" + std::string(price ? "<Price>" : "<Desc>") +
                                                       c.value + (price ? "</Price>" : "</Desc>") +
                                                       "</SalesOrPurchaseMod>"));
        } else {
            EditInQuickBooks(CustomerMod("80000005-1", "<FirstName>" + std::string(c.value) + "</FirstName>"));
        }
        ASSERT_EQ(1, RunOnce());
        const std::string store = StoreRecord(product ? "code" : "login", c.record);
        const std::string qb = product ? QBItemState(c.record) : QBCustomerState(c.record);
        if (price) {
            ExpectPriceOnBothSides(c.record, c.value);
        } else {
            EXPECT_EQ(c.value, Field(store, c.storeField)) << store;
            EXPECT_EQ(c.value, Field(qb, c.qbField)) << qb;
        }
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// A value one side emptied since the pair last agreed is emptied on the
// other side, whoever wins conflicts.
TEST_F(ValueEdits, AValueEmptiedOnOneSideIsEmptiedOnTheOther)
{
    for (const bool inStore : {false, true})
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(inStore ? "the store's phone cleared" : "QuickBooks' phone cleared") +
                     (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        LinkedAndAgreed(resolution);
        if (inStore)
            EditStore("login", "ann", "ship_phone", "\"\"");
        else
            EditInQuickBooks(CustomerMod("80000005-1", "<Phone></Phone>"));
        ASSERT_EQ(1, RunOnce());
        const std::string store = StoreRecord("login", "ann");
        const std::string qb = QBCustomerState("ann");
        EXPECT_EQ("", TextOf(store, "ship_phone")) << store;
        EXPECT_EQ("", TextOf(qb, "Phone")) << qb;
        EXPECT_EQ("555-0600", Field(StoreRecord("login", "bo"), "ship_phone"));
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// A store product and an item, a store customer and a QuickBooks customer
// whose texts differ only in letter case are linked by a first run: each
// side keeps its own, whoever wins conflicts, and nothing is written but
// the links.
TEST_F(ValueEdits, TextsEqualButForCaseStayAsTheyAreAtAFirstLink)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(resolution == 1 ? "QuickBooks wins" : "the store wins");
        LoadItems(PlainItem("80000101-1", "A-1", "ANVIL", "24.00"),
                  "{\"ListID\": \"80000005-1\", \"Name\": \"ann\", \"FirstName\": \"ANN\", \"Phone\": \"555-0100\"" +
                      std::string(kOld) + "}");
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_phone\": \"555-0100\"}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 24, \"active\": 1}");
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(resolution));
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ("Anvil", Field(StoreRecord("code", "A-1"), "name"));
        EXPECT_EQ("ANVIL", Field(QBItemState("A-1"), "Desc"));
        EXPECT_EQ("Ann", Field(StoreRecord("login", "ann"), "ship_fname"));
        EXPECT_EQ("ANN", Field(QBCustomerState("ann"), "FirstName"));
        for (const std::string& write : Writes()) {
            EXPECT_TRUE(write == "QB DataExtAddRq" || write == "QB DataExtModRq" || write == "store PSYC" ||
                        write == "store CSYC")
                << write;
        }
        EXPECT_EQ(0u, LoggedStart("Updating QB ")) << "a QuickBooks record was updated";
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// An inventory item sold in QuickBooks (its quantity on hand moved, nothing
// else) while the store edited its product's price: with QuickBooks winning
// conflicts the sale is no QuickBooks change of the item's values, so the
// store's price reaches QuickBooks and the store takes the new stock.
TEST_F(ValueEdits, ASaleInQuickBooksIsNoChangeOfTheItemsValues)
{
    LoadItems("{\"ListID\": \"80000105-1\", \"_kind\": \"ItemInventory\", \"Name\": \"RYE-1\", \"SalesDesc\": "
              "\"Rye\", \"SalesPrice\": \"25.25\", \"QuantityOnHand\": \"40\", \"SalesTaxCodeRef\": {\"ListID\": "
              "\"80000002-1600000000\"}, \"IncomeAccountRef\": {\"ListID\": \"80000010-1600000000\"}, "
              "\"COGSAccountRef\": {\"ListID\": \"80000011-1600000000\"}" +
                  std::string(kOld) + "}",
              "{\"ListID\": \"80000009-1\", \"Name\": \"Walk-in\"}");
    LoadStore("", "{\"id\": 18, \"code\": \"RYE-1\", \"name\": \"Rye\", \"price\": 25.25, \"inventory_active\": 1, "
                  "\"inventory_stock\": 40, \"active\": 1}");
    ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(1));
    m_profile.m_customerSyncDirection = 3;
    ASSERT_EQ(kRegOk, m_profile.Save());
    ASSERT_EQ(1, RunOnce());
    ASSERT_EQ("80000105-1", Field(StoreRecord("code", "RYE-1"), "qb_listid"));

    EditInQuickBooks("<SalesReceiptAddRq><SalesReceiptAdd><CustomerRef><ListID>80000009-1</ListID></CustomerRef>"
                     "<SalesReceiptLineAdd><ItemRef><ListID>80000105-1</ListID>"
                     "</ItemRef><Quantity>2</Quantity></SalesReceiptLineAdd></SalesReceiptAdd></SalesReceiptAddRq>");
    ASSERT_EQ("38", Field(QBItemState("RYE-1"), "QuantityOnHand"));
    EditStore("code", "RYE-1", "price", "26.5");
    ASSERT_EQ(1, RunOnce());
    const std::string product = StoreRecord("code", "RYE-1");
    EXPECT_EQ("26.50", Money(Field(product, "price"))) << product;
    EXPECT_EQ("26.50", Money(Field(QBItemState("RYE-1"), "SalesPrice")));
    EXPECT_EQ("38", Field(product, "inventory_stock")) << product;
    ClearJournals();
    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ(Lines{}, Writes());
}

// After a change of the field mappings (the agreements kept under the old
// ones count as none) a full scan of pairs nobody edited finds both sides
// alike and writes nothing.
TEST_F(ValueEdits, AFullScanAfterAMappingChangeWritesNothing)
{
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(resolution == 1 ? "QuickBooks wins" : "the store wins");
        LinkedAndAgreed(resolution);
        for (const int mappings : {MAPPINGS_NON_INVENTORY_ITEMS, MAPPINGS_CUSTOMERS}) {
            CFieldMappingList& list = m_profile.GetFieldMappings(mappings);
            for (CFieldMapping* mapping = list.GetFirst(); mapping != nullptr; mapping = list.GetNext()) {
                if (TextEqualsNoCase(mapping->GetStoreField(), "cost") ||
                    TextEqualsNoCase(mapping->GetStoreField(), "ship_fax")) {
                    list.Remove(LIST_CURSOR);
                    if (list.OwnsElements())
                        list.DeleteElement(mapping);
                    break;
                }
            }
        }
        m_profile.m_productSyncFlags |= 0x10;
        m_profile.m_customerSyncFlags |= 0x10;
        ASSERT_EQ(kRegOk, m_profile.Save());
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
        ExpectPriceOnBothSides("A-1", "24.00");
        EXPECT_EQ("555-0100", Field(QBCustomerState("ann"), "Phone"));
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

}  // namespace
