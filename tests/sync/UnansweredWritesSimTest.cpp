// Writes and lists whose answer a run never got: a send to the store that
// got no reply (the store did the work or never saw it), a product send
// whose reply was lost before the store edited the product again, a
// QuickBooks custom-field write that failed or went unanswered, and a store
// list of changed records whose reply broke (the run killed there, or only
// failing). No edit of either side is lost for it. Against both simulators.
#include <gtest/gtest.h>

#include <string>

#include "sync/AgreedPairs.h"

namespace {

class UnansweredWrites : public AgreedPairs {
protected:
    // Whether a fault set on either simulator fired in the run.
    bool FaultFired()
    {
        const std::string journals = qbsim::Journal() + StoreControl("journal", "");
        return !sim::Matches(journals, "\"faults\": \\[([^\\]])").empty();
    }
    void ClearFaults()
    {
        qbsim::ClearFaults();
        StoreControl("faults/clear", "{}");
    }
};

// QuickBooks edits a price and a phone; the run's send of each to the store
// gets no answer at all, the store having done the work or never having
// seen it. The next run leaves QuickBooks' edit on both sides, and the run
// after writes nothing.
TEST_F(UnansweredWrites, AQuickBooksEditWhoseSendGotNoAnswerGoesAgain)
{
    struct Case {
        const char* what;
        const char* fault;
    };
    const Case cases[] = {
        {"the product's send dropped after the store did it", "{\"fault\": \"drop\", \"action\": \"PSYC\"}"},
        {"the product's send never seen by the store",
         "{\"fault\": \"kill\", \"when\": \"before\", \"action\": \"PSYC\"}"},
        {"the customer's send dropped after the store did it", "{\"fault\": \"drop\", \"action\": \"CSYC\"}"},
        {"the customer's send never seen by the store",
         "{\"fault\": \"kill\", \"when\": \"before\", \"action\": \"CSYC\"}"},
    };
    for (const Case& c : cases)
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(c.what) + (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        ClearFaults();
        LinkedAndAgreed(resolution);
        EditInQuickBooks(ItemMod("80000101-1", "<SalesOrPurchaseMod><Price>25.50</Price></SalesOrPurchaseMod>") +
                         CustomerMod("80000005-1", "<Phone>555-0199</Phone>"));
        StoreFault(c.fault);
        ClearJournals();
        EXPECT_EQ(0, RunOnce());
        ASSERT_TRUE(FaultFired());
        ClearFaults();

        ASSERT_EQ(1, RunOnce());
        ExpectPriceOnBothSides("A-1", "25.50");
        EXPECT_EQ("555-0199", Field(StoreRecord("login", "ann"), "ship_phone"));
        EXPECT_EQ("555-0199", Field(QBCustomerState("ann"), "Phone"));
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// With QuickBooks winning, QuickBooks' new price goes to the store, which
// takes it while the reply is lost; the store then edits the product's name.
// The store's edit survives on both sides, with QuickBooks' price.
TEST_F(UnansweredWrites, AStoreEditAfterAProductSendWhoseReplyWasLostSurvives)
{
    LinkedAndAgreed(1);
    EditInQuickBooks(ItemMod("80000101-1", "<SalesOrPurchaseMod><Price>25.50</Price></SalesOrPurchaseMod>"));
    StoreFault("{\"fault\": \"drop\", \"action\": \"PSYC\"}");
    EXPECT_EQ(0, RunOnce());
    ClearFaults();
    ASSERT_EQ("25.50", StorePrice("A-1"));

    EditStore("code", "A-1", "name", "\"Big Anvil\"");
    ASSERT_EQ(1, RunOnce());
    ASSERT_EQ(1, RunOnce());
    ExpectPriceOnBothSides("A-1", "25.50");
    EXPECT_EQ("Big Anvil", Field(StoreRecord("code", "A-1"), "name"));
    EXPECT_EQ("Big Anvil", Field(QBItemState("A-1"), "Desc"));
    ClearJournals();
    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ(Lines{}, Writes());
}

// A store field that goes one way to a QuickBooks custom field (the
// product's weight to the item's "Color"): its write after the item's
// update is refused, fails before it ran, or runs while its answer is
// lost. The store's edit is sent again and ends on both sides.
TEST_F(UnansweredWrites, AOneWayCustomFieldWriteThatWentWrongIsSentAgain)
{
    struct Case {
        const char* what;
        const char* fault;
    };
    const Case cases[] = {
        {"refused", "{\"kind\": \"status\", \"request\": \"DataExtAddRq\", \"holds\": \"80000101-1\", "
                    "\"statusCode\": 3180}"},
        {"failed before it ran", "{\"kind\": \"hresult\", \"request\": \"DataExtAddRq\", \"holds\": \"80000101-1\"}"},
        {"its answer lost", "{\"kind\": \"lost\", \"request\": \"DataExtAddRq\", \"holds\": \"80000101-1\"}"},
    };
    for (const Case& c : cases)
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(c.what) + (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        ClearFaults();
        m_weightToColor = true;
        LinkedAndAgreed(resolution);
        EditStore("code", "A-1", "weight", "2.5");
        ASSERT_TRUE(qbsim::AddFault(c.fault));
        ClearJournals();
        RunOnce();
        ASSERT_TRUE(FaultFired());
        ClearFaults();

        ASSERT_EQ(1, RunOnce());
        const std::string item = QBItemState("A-1");
        const size_t color = item.find("\"DataExtName\": \"Color\"");
        ASSERT_NE(std::string::npos, color) << item;
        EXPECT_EQ(2.5, std::stod(Field(item.substr(color), "DataExtValue")));
        EXPECT_EQ(2.5, std::stod(Field(StoreRecord("code", "A-1"), "weight")));
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// The store lists its changed products (or customers), clearing their
// marks, and the reply breaks; the run is killed there. The next run
// carries every listed edit to QuickBooks.
TEST_F(UnansweredWrites, ARunKilledAtTheBrokenReplyOfTheChangedListLosesNoEdit)
{
    for (const char* list : {"PRDS", "CSTS"})
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(list) + (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        ClearFaults();
        LinkedAndAgreed(resolution);
        EditStore("code", "A-1", "price", "24.75");
        EditStore("code", "B-2", "name", "\"Hex Bolt\"");
        EditStore("login", "ann", "ship_phone", "\"555-0101\"");
        EditStore("login", "bo", "ship_fname", "\"Bob\"");
        StoreFault("{\"fault\": \"drop\", \"action\": \"" + std::string(list) + "\"}");
        RunKilledAtBrokenStoreReply();
        ClearFaults();
        const bool products = list[0] == 'P';
        // The store performed the list: it marks none of them any more.
        ASSERT_EQ("false", Field(StoreRecord(products ? "code" : "login", products ? "B-2" : "bo"), "modified"));

        ASSERT_EQ(1, RunOnce());
        ExpectPriceOnBothSides("A-1", "24.75");
        EXPECT_EQ("Hex Bolt", Field(QBItemState("B-2"), "Desc"));
        EXPECT_EQ("555-0101", Field(QBCustomerState("ann"), "Phone"));
        EXPECT_EQ("Bob", Field(QBCustomerState("bo"), "FirstName"));
        EXPECT_EQ("Hex Bolt", Field(StoreRecord("code", "B-2"), "name"));
        EXPECT_EQ("Bob", Field(StoreRecord("login", "bo"), "ship_fname"));
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// With the store winning: the store edits a product and a customer, and the
// reply of its list of changed records is lost (the marks gone with it); a
// person then edits the same records in QuickBooks. The full scan that
// follows meets each record changed on both sides and keeps the store's
// values on both.
TEST_F(UnansweredWrites, AFullScanKeepsTheStoresEditWhoseMarkWasLost)
{
    for (const char* list : {"PRDS", "CSTS"}) {
        SCOPED_TRACE(list);
        ClearFaults();
        LinkedAndAgreed(0);
        const bool products = list[0] == 'P';
        if (products)
            EditStore("code", "A-1", "price", "24.75");
        else
            EditStore("login", "ann", "ship_phone", "\"555-0101\"");
        StoreFault("{\"fault\": \"drop\", \"action\": \"" + std::string(list) + "\"}");
        EXPECT_EQ(0, RunOnce());
        ClearFaults();
        ASSERT_EQ("false", Field(StoreRecord(products ? "code" : "login", products ? "A-1" : "ann"), "modified"));
        EditInQuickBooks(ItemMod("80000101-1", "<SalesOrPurchaseMod><Price>26.00</Price></SalesOrPurchaseMod>") +
                         CustomerMod("80000005-1", "<Phone>555-0199</Phone>"));

        ASSERT_EQ(1, RunOnce());
        if (products) {
            ExpectPriceOnBothSides("A-1", "24.75");
        } else {
            EXPECT_EQ("555-0101", Field(StoreRecord("login", "ann"), "ship_phone"));
            EXPECT_EQ("555-0101", Field(QBCustomerState("ann"), "Phone"));
        }
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

}  // namespace
