// Store edits whose only trace a run loses: a full scan that follows a run
// which could not read the store's full list of products, and a list of
// changed products or customers that the store sent (clearing its change
// marks) while its reply never reached the run. The next run compares every
// store record with what both sides last agreed on: the store's edits cross
// to QuickBooks and QuickBooks' own values do not overwrite them; where both
// sides changed a record, the conflict rule decides. Against both
// simulators.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sync/RecordsKept.h"

namespace {

const char kOld[] = ", \"TimeModified\": \"2026-01-01T00:00:00+00:00\"";

class LostChanges : public FaultedRuns {
protected:
    // Two products and three customers, first linked and agreed by a run
    // both ways.
    void LinkedAndAgreed(const std::string& anvilPrice, int resolution)
    {
        CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
        auto item = [](const char* listID, const char* code, const char* desc, const std::string& price) {
            return "{\"ListID\": \"" + std::string(listID) + "\", \"_kind\": \"ItemNonInventory\", \"Name\": \"" +
                   code + "\", \"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": "
                   "{\"Desc\": \"" + desc + "\", \"Price\": \"" + price + "\", \"AccountRef\": {\"ListID\": "
                   "\"80000010-1600000000\"}}" + kOld + "}";
        };
        auto customer = [](const char* listID, const char* name, const char* more) {
            return "{\"ListID\": \"" + std::string(listID) + "\", \"Name\": \"" + name + "\", " + more + kOld + "}";
        };
        LoadItems(item("80000101-1", "A-1", "Anvil", anvilPrice) + ", " + item("80000102-1", "B-2", "Bolt", "20.00"),
                  customer("80000005-1", "ann", "\"Phone\": \"555-0100\"") + ", " +
                      customer("80000006-1", "bo", "\"Email\": \"bo@example.com\"") + ", " +
                      customer("80000007-1", "cat", "\"Phone\": \"555-0300\""));
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_phone\": \"555-0100\"}, "
                  "{\"id\": 6, \"login\": \"bo\", \"pw_email\": \"bo@example.com\", \"ship_email\": "
                  "\"bo@example.com\"}, {\"id\": 7, \"login\": \"cat\", \"ship_phone\": \"555-0300\"}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": " + anvilPrice +
                      ", \"active\": 1}, {\"id\": 2, \"code\": \"B-2\", \"name\": \"Bolt\", \"price\": 20, "
                      "\"active\": 1}");
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(resolution));
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ("80000101-1", Field(StoreRecord("code", "A-1"), "qb_listid"));
        ASSERT_EQ("80000007-1", Field(StoreRecord("login", "cat"), "qb_listid"));
    }

    // A person's edits in QuickBooks, made now.
    static void EditInQuickBooks(const std::string& requests)
    {
        ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"edit\", \"call\": \"Release\", \"request\": \"NoRequestRq\", "
                                    "\"qbxml\": \"" + requests + "\"}"));
        ASSERT_TRUE(qbsim::Control("run_edits").ok);
        ASSERT_TRUE(qbsim::ClearFaults());
    }

    // A customer new in the store, marked changed.
    void AddStoreCustomer(const std::string& customer)
    {
        std::string state = StoreState();
        const std::string list = "\"customers\": [";
        const size_t at = state.find(list);
        ASSERT_NE(std::string::npos, at);
        state.insert(at + list.size(), customer + ", ");
        ASSERT_NE("", StoreControl("state", state));
    }

    void ExpectProductOnBothSides(const char* code, const char* price)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(price, Money(Field(StoreRecord("code", code), "price")));
        EXPECT_EQ(price, Money(ItemPrice(code)));
    }
    void ExpectCustomerOnBothSides(const char* login, const char* storeField, const char* qbField, const char* value)
    {
        SCOPED_TRACE(login);
        EXPECT_EQ(value, Field(StoreRecord("login", login), storeField));
        EXPECT_EQ(value, Field(QBCustomerState(login), qbField));
    }
};

// The run before could not read the store's full list of products: a full
// scan that failed at it, or an incremental run that needed it to first
// link an item new in QuickBooks (it goes on without, and asks the next run
// for a full scan). The store then edits a price and a name; the full scan
// that follows sends both to QuickBooks, whoever wins conflicts.
TEST_F(LostChanges, StoreEditsCrossInTheFullScanAfterARefusedListRead)
{
    for (const bool failed : {true, false})
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(failed ? "a full scan failed at the list" : "a run could not first link without it") +
                     (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        StoreControl("faults/clear", "{}");
        LinkedAndAgreed("24.00", resolution);
        if (failed) {
            m_profile.m_productSyncFlags |= 0x10;
            ASSERT_EQ(kRegOk, m_profile.Save());
        } else {
            EditInQuickBooks("<ItemNonInventoryAddRq><ItemNonInventoryAdd><Name>C-3</Name><SalesOrPurchase><Price>"
                             "5.00</Price><AccountRef><ListID>80000010-1600000000</ListID></AccountRef>"
                             "</SalesOrPurchase></ItemNonInventoryAdd></ItemNonInventoryAddRq>");
        }
        StoreFault("{\"fault\": \"status\", \"action\": \"PRDA\", \"code\": 500, \"times\": 0}");
        ClearJournals();
        EXPECT_EQ(failed ? 0 : 1, RunOnce());
        const Lines actions = StoreActions();
        ASSERT_NE(0, std::count(actions.begin(), actions.end(), "PRDA"));
        StoreControl("faults/clear", "{}");
        CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
        Stored(stored);
        ASSERT_EQ(0x10, stored.m_productSyncFlags & 0x10);
        ASSERT_EQ(0x10, m_profile.m_productSyncFlags & 0x10);

        EditStore("code", "A-1", "price", "25.25");
        EditStore("code", "B-2", "name", "\"Hex Bolt\"");
        ASSERT_EQ(1, RunOnce());
        ExpectProductOnBothSides("A-1", "25.25");
        EXPECT_EQ("Hex Bolt", Field(StoreRecord("code", "B-2"), "name"));
        EXPECT_EQ("Hex Bolt", Field(QBItemState("B-2"), "Desc"));
        EXPECT_EQ("20.00", Money(ItemPrice("B-2")));
        if (!failed) {
            EXPECT_EQ("80000101-1", Field(StoreRecord("code", "A-1"), "qb_listid"));
            EXPECT_NE("", StoreRecord("code", "C-3"));
        }
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// The store sends its list of changed products (or customers) and clears
// their marks; the reply never comes and the run fails. The next run finds
// every change: a product and a customer both sides changed go as the
// conflict rule says, the store-only changes (a price, a phone, an e-mail
// address, a customer new in the store) reach QuickBooks.
TEST_F(LostChanges, ChangesOfAListWhoseReplyWasLostReachQuickBooks)
{
    for (const char* list : {"PRDS", "CSTS"})
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(list) + (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        StoreControl("faults/clear", "{}");
        LinkedAndAgreed("39.00", resolution);
        EditInQuickBooks("<ItemNonInventoryModRq><ItemNonInventoryMod><ListID>80000101-1</ListID>"
                         "<SalesOrPurchaseMod><Price>42.00</Price></SalesOrPurchaseMod></ItemNonInventoryMod>"
                         "</ItemNonInventoryModRq><CustomerModRq><CustomerMod><ListID>80000007-1</ListID>"
                         "<Phone>555-0302</Phone></CustomerMod></CustomerModRq>");
        EditStore("code", "A-1", "price", "40.0");
        EditStore("code", "B-2", "price", "21.5");
        EditStore("login", "ann", "ship_phone", "\"555-0101\"");
        EditStore("login", "bo", "pw_email", "\"bo@new.example.com\"");
        EditStore("login", "cat", "ship_phone", "\"555-0301\"");
        AddStoreCustomer("{\"id\": 8, \"login\": \"dee\", \"ship_fname\": \"Dee\", \"ship_lname\": \"Dunn\", "
                         "\"ship_phone\": \"555-0400\", \"modified\": true}");
        StoreFault("{\"fault\": \"drop\", \"action\": \"" + std::string(list) + "\"}");
        EXPECT_EQ(0, RunOnce());
        StoreControl("faults/clear", "{}");
        // The store performed the list: it marks none of them any more.
        const bool products = list[0] == 'P';
        EXPECT_EQ("false", Field(StoreRecord(products ? "code" : "login", products ? "B-2" : "ann"), "modified"));

        ASSERT_EQ(1, RunOnce());
        const bool storeWins = resolution == 0;
        ExpectProductOnBothSides("A-1", storeWins ? "40.00" : "42.00");
        ExpectProductOnBothSides("B-2", "21.50");
        ExpectCustomerOnBothSides("ann", "ship_phone", "Phone", "555-0101");
        ExpectCustomerOnBothSides("bo", "pw_email", "Email", "bo@new.example.com");
        ExpectCustomerOnBothSides("cat", "ship_phone", "Phone", storeWins ? "555-0301" : "555-0302");
        const std::string dee = QBCustomerState("dee");
        ASSERT_NE("", dee) << CompanyState();
        EXPECT_EQ("8", SyncIdOf(dee));
        EXPECT_EQ(Field(dee, "ListID"), Field(StoreRecord("login", "dee"), "qb_listid"));
        EXPECT_EQ("555-0400", Field(dee, "Phone"));
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

}  // namespace
