// The order phase as a shop meets it in its first weeks, in whole runs
// against the simulators that the ctest fixtures start, in both builds:
// deleted products, gaps, bundles, stock of new items, store edits, long
// guest names, transactions of other stores, missing charge items, and
// "Last Order" as the registry keeps it.
#include "sync/SimulatedSync.h"

#include <cstdlib>

#include "common/PaymentMethodMapping.h"
#include "common/TextCompare.h"

namespace {

const char kAssetAccount[] = "80000012-1600000000";
const char kChargeItem[] = "80000300-1600000000";

class OrderRuns : public SimulatedSync {
protected:
    void SetUp() override
    {
        SimulatedSync::SetUp();
        m_profile.m_orderSyncFlags = 1;
        m_profile.m_lastOrder = 10;
        m_profile.m_paymentMappings.RemoveAll();
        m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, "80000020-1600000000"));
        m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("PO", ORDER_SALES_ORDER, ""));
        m_profile.m_productAccountAsset = kAssetAccount;
    }

    // The company of LoadCompany with an asset account, an other-charge item
    // and the given items (JSON objects) and further members.
    void LoadItems(const std::string& items, const std::string& more = std::string())
    {
        LoadCompany("",
                    ", \"accounts\": [{\"ListID\": \"80000010-1600000000\", \"Name\": \"Merchandise Sales\", "
                    "\"AccountType\": \"Income\"}, {\"ListID\": \"80000011-1600000000\", \"Name\": \"Cost of Goods "
                    "Sold\", \"AccountType\": \"CostOfGoodsSold\"}, {\"ListID\": \"80000020-1600000000\", \"Name\": "
                    "\"Accounts Receivable\", \"AccountType\": \"AccountsReceivable\"}, {\"ListID\": \"" +
                        std::string(kAssetAccount) +
                        "\", \"Name\": \"Inventory Asset\", \"AccountType\": \"OtherCurrentAsset\"}], "
                        "\"items\": [{\"ListID\": \"" +
                        kChargeItem +
                        "\", \"_kind\": \"ItemOtherCharge\", \"Name\": \"Charges\", \"SalesTaxCodeRef\": "
                        "{\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Price\": \"0.00\", "
                        "\"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}" +
                        (items.empty() ? "" : ", " + items) + "]" + more);
    }
    void LoadStoreWithOrders(const std::string& products, const std::string& orders)
    {
        const std::string state =
            "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": {\"version\": \"9.07.00\"}, "
            "\"module\": {\"installed\": true, \"version\": \"5.0200\", \"install_id\": 17}, "
            "\"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", \"module_assigned\": true, "
            "\"customers\": [], \"products\": [" +
            products + "], \"orders\": [" + orders + "]}]}";
        ASSERT_NE("", StoreControl("state", state));
        ASSERT_NE("", StoreControl("journal/clear", "{}"));
    }
    // An order of a guest; lines: JSON objects of order items.
    static std::string Order(int id, const std::string& lines, const std::string& extra = std::string())
    {
        return "{\"id\": " + std::to_string(id) +
               ", \"date\": 1700000000, \"ship_fname\": \"Cy\", \"ship_lname\": \"Moe\", \"bill_fname\": \"Cy\", "
               "\"bill_lname\": \"Moe\", \"pay_method\": \"Check\", \"items\": [" +
               lines + "]" + extra + "}";
    }
    static std::string Line(int product, const std::string& code, double price, int quantity)
    {
        return "{\"product_id\": " + std::to_string(product) + ", \"code\": \"" + code + "\", \"name\": \"" + code +
               " name\", \"price\": " + std::to_string(price) + ", \"quantity\": " + std::to_string(quantity) + "}";
    }
    int Run(int* nonFatal = nullptr)
    {
        CSyncEngine& engine = MakeEngine(nullptr);
        const int result = engine.Run();
        if (nonFatal != nullptr)
            *nonFatal = engine.HasNonFatalError();
        if (result == 1)
            m_profile.StampLastSynchronization();
        m_engine.reset();
        return result;
    }
    // A field of the record (transaction or item) that holds the given
    // member text; "" when there is none.
    std::string Field(const std::string& holder, const std::string& field)
    {
        const std::vector<std::string> value =
            sim::Matches(sim::ObjectAround(CompanyState(), holder), "\"" + field + "\": \"([^\"]*)\"");
        return value.empty() ? std::string() : value[0];
    }
    std::string TxnField(const std::string& refNumber, const std::string& field)
    {
        return Field("\"RefNumber\": \"" + refNumber + "\"", field);
    }
    double OnHand(const std::string& itemName)
    {
        const std::string value = Field("\"Name\": \"" + itemName + "\"", "QuantityOnHand");
        return value.empty() ? -1000 : std::atof(value.c_str());
    }
    // The item "A-1" and the store product 1 linked to it, with the given
    // orders.
    void LoadAnvil(const std::string& orders)
    {
        LoadItems("{\"ListID\": \"80000100-1600000000\", \"_kind\": \"ItemNonInventory\", \"Name\": \"A-1\", "
                  "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Price\": "
                  "\"10.00\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}");
        LoadStoreWithOrders("{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"qb_listid\": "
                            "\"80000100-1600000000\"}",
                            orders);
    }
    size_t TxnCount() { return sim::Matches(CompanyState(), "\"(TxnID)\"").size(); }
    // The store's product of that code (products come before orders).
    std::string StoreProduct(const std::string& code)
    {
        return sim::ObjectAround(StoreState(), "\"code\": \"" + code + "\"");
    }
};

// A product deleted in the store after it was ordered: its item is added,
// the store refuses the link ("not found"), and the order still becomes a
// transaction; the later order, the product phase (which acknowledges the
// deletion) and "Last Order" all go on.
TEST_F(OrderRuns, ADeletedProductDoesNotStopTheRun)
{
    LoadItems("");
    LoadStoreWithOrders("{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"deleted\": 1}",
                        Order(11, Line(1, "A-1", 10, 1)) + ", " + Order(12, Line(1, "A-1", 10, 1)));
    m_profile.m_productSyncFlags = 0x1;
    m_profile.m_productSyncDirection = 1;
    int nonFatal = 0;
    ASSERT_EQ(1, Run(&nonFatal));
    EXPECT_EQ(1, nonFatal);
    EXPECT_EQ(12, m_profile.m_lastOrder);
    EXPECT_EQ(2u, TxnCount());
    EXPECT_EQ(2u, Logged("Unable to link QB Item 'A-1' to Kestrine Product #1: Product #1 not found"));
    EXPECT_EQ(1u, Logged("Removing association between QB Item 'A-1' and Deleted Kestrine Product #1"));
    EXPECT_EQ(1u, Logged("End Synchronization: Main Store"));
    const std::vector<std::string> actions = StoreActions();
    EXPECT_EQ(1, std::count(actions.begin(), actions.end(), "PDEL"));
}

// The item added for an ordered product that the store has deleted since
// carries the deletion as any linked item would: inactive, "SyncID-" "-1"
// (whether the QuickBooks-to-store pass of the run dropped its link or
// did not run), and no later run makes the store product again.
TEST_F(OrderRuns, TheItemOfADeletedOrderedProductCarriesTheDeletion)
{
    for (const int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        LoadItems("");
        LoadStoreWithOrders("{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, "
                            "\"inventory_active\": 1, \"inventory_stock\": 4, \"deleted\": 1}",
                            Order(11, Line(1, "A-1", 10, 1)));
        m_profile.m_lastOrder = 10;
        m_profile.m_lastSynchronization.clear();
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_productSyncDirection = direction;
        const std::string removed = "Removing association between QB Item 'A-1' and Deleted Kestrine Product #1";
        const size_t removedBefore = Logged(removed);
        ASSERT_EQ(1, Run());
        EXPECT_EQ(1u, TxnCount());
        EXPECT_EQ("false", Field("\"Name\": \"A-1\"", "IsActive"));
        const std::string item = sim::ObjectAround(CompanyState(), "\"Name\": \"A-1\"");
        const size_t link = item.find("\"DataExtName\": \"" + SyncIdName() + "\"");
        ASSERT_NE(std::string::npos, link) << item;
        const std::string valueKey = "\"DataExtValue\": \"";
        const size_t value = item.find(valueKey, link) + valueKey.size();
        EXPECT_EQ("-1", item.substr(value, item.find('"', value) - value)) << item;
        EXPECT_EQ(removedBefore + 1, Logged(removed));

        m_profile.m_lastSynchronization.clear();
        ASSERT_NE("", StoreControl("journal/clear", "{}"));
        ASSERT_EQ(1, Run());
        EXPECT_EQ(std::string::npos, StoreState().find("\"name\": \"Anvil\"")) << StoreState();
        const std::vector<std::string> actions = StoreActions();
        EXPECT_EQ(0, std::count(actions.begin(), actions.end(), "PSYC"));
    }
}

// A gap in the order numbers with the gap rule on: the next run finds the
// orders after the gap (by their numbers with the default "refnumber"
// mapping, by what the profile kept of them without it) and moves "Last
// Order" past them, and the run after that downloads nothing again.
TEST_F(OrderRuns, AGapHoldsLastOrderBackForOneRunAtMost)
{
    for (bool checkable : {true, false}) {
        SCOPED_TRACE(checkable ? "with the number mapped" : "without");
        std::remove(m_logPath.c_str());
        m_profile.m_lastOrder = 10;
        m_profile.m_orderDetectOutOfSequence = 1;
        if (!checkable) {
            MapNoRefNumber(MAPPINGS_INVOICES);
        }
        LoadAnvil(Order(11, Line(1, "A-1", 10, 1)) + ", " + Order(14, Line(1, "A-1", 10, 1)) + ", " +
                      Order(15, Line(1, "A-1", 10, 1)));
        ASSERT_EQ(1, Run());
        EXPECT_EQ(11, m_profile.m_lastOrder);
        ASSERT_EQ(1, Run());
        EXPECT_EQ(15, m_profile.m_lastOrder);
        ASSERT_EQ(1, Run());
        EXPECT_EQ(15, m_profile.m_lastOrder);
        EXPECT_EQ(3u, TxnCount());
        EXPECT_EQ(1u, Logged("Out of sequence order detected."));
        EXPECT_EQ(1u, LoggedStart("Skipping Kestrine Order #14 as Invoice"));
    }
}

// With payment methods mixing documents that map "refnumber" and sales
// receipts that do not, a gap at an invoice holds "Last Order" back before
// a sales receipt of the same run: the next run downloads it again and
// finds its transaction by what the profile kept of it, instead of making
// it a second time; then nothing is kept any longer.
TEST_F(OrderRuns, AnOrderHeldBackByAGapIsMadeOnceWithoutAReferenceNumber)
{
    m_profile.m_orderDetectOutOfSequence = 1;
    m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("Visa", ORDER_SALES_RECEIPT, kAssetAccount));
    MapNoRefNumber(MAPPINGS_SALES_RECEIPTS);
    ASSERT_EQ(kRegOk, m_profile.Save());
    LoadAnvil(Order(11, Line(1, "A-1", 10, 1)) + ", " + Order(14, Line(1, "A-1", 10, 1)) + ", " +
                  Order(15, Line(1, "A-1", 10, 1), ", \"pay_method\": \"Visa\"") + ", " +
                  Order(16, Line(1, "A-1", 10, 1), ", \"pay_method\": \"Visa\""));
    ASSERT_EQ(1, Run());
    EXPECT_EQ(11, m_profile.m_lastOrder);
    EXPECT_EQ(4u, TxnCount());
    EXPECT_EQ(1u, Logged("Out of sequence order detected."));
    // What a new process finds in the registry.
    ASSERT_EQ(kRegOk, m_profile.Reload());
    EXPECT_EQ(3u, m_profile.m_madeOrders.size());

    ASSERT_EQ(1, Run());
    EXPECT_EQ(16, m_profile.m_lastOrder);
    EXPECT_EQ(4u, TxnCount());
    EXPECT_EQ(1u, LoggedStart("Skipping Kestrine Order #14 as Invoice '14'"));
    EXPECT_EQ(1u, LoggedStart("Skipping Kestrine Order #15 as Sales Receipt "));
    EXPECT_EQ(1u, LoggedStart("Skipping Kestrine Order #16 as Sales Receipt "));
    EXPECT_TRUE(m_profile.m_madeOrders.empty());

    ASSERT_EQ(1, Run());
    EXPECT_EQ(16, m_profile.m_lastOrder);
    EXPECT_EQ(4u, TxnCount());
    ASSERT_EQ(kRegOk, m_profile.Reload());
    EXPECT_TRUE(m_profile.m_madeOrders.empty());
}

// The transaction's lines add up to the total the store charged, whichever
// way the store rounded it: each line is its quantity times its rate in
// cents, moved by a cent where the store's total says so. A store total
// further off than a cent per line is logged, and the lines keep their own
// amounts.
TEST_F(OrderRuns, TheTransactionTotalsWhatTheStoreCharged)
{
    struct Case {
        const char* what;
        std::string lines;
        std::string extra;     // the store's own total and charges
        const char* amounts;   // of the transaction's lines, in order
        const char* subtotal;
        bool mismatch;
    };
    const Case cases[] = {
        {"1 x 2.125, rounded half to even", Line(1, "A-1", 2.125, 1), "", "2.12", "2.12", false},
        {"1 x 0.625, rounded half to even", Line(1, "A-1", 0.625, 1), "", "0.62", "0.62", false},
        {"2 x 1.0625 + 3.5", Line(1, "A-1", 1.0625, 2) + ", " + Line(2, "B-2", 3.5, 1), "", "2.12 3.50", "5.62",
         false},
        {"1 x 2.125, rounded half away from zero", Line(1, "A-1", 2.125, 1), ", \"total\": 2.13", "2.13", "2.13",
         false},
        {"0.625 and a charge", Line(1, "A-1", 0.625, 1),
         ", \"total\": 5.61, \"charges\": [{\"type\": \"HANDLING\", \"desc\": \"Handling\", \"amount\": 4.99}]",
         "0.62 4.99", "5.61", false},
        {"a discount", Line(1, "A-1", 2.125, 1) + ", " + Line(2, "B-2", 3.5, 1),
         ", \"total\": 4.62, \"charges\": [{\"type\": \"DISCOUNT\", \"desc\": \"Coupon\", \"amount\": -1}]",
         "2.12 3.50 -1.00", "4.62", false},
        {"3 x 3.333", Line(1, "A-1", 3.333, 3), "", "10.00", "10.00", false},
        {"a store total off by more than a cent a line", Line(1, "A-1", 2.125, 1), ", \"total\": 7", "2.13",
         "2.13", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(m_logPath.c_str());
        m_profile.m_lastOrder = 10;
        m_profile.m_madeOrders.clear();
        m_profile.m_invoiceSettings.m_syncOtherCharges = 1;
        m_profile.m_invoiceSettings.m_syncOtherChargeLineItem = kChargeItem;
        LoadItems("{\"ListID\": \"80000100-1600000000\", \"_kind\": \"ItemNonInventory\", \"Name\": \"A-1\", "
                  "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Price\": "
                  "\"1.00\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}, "
                  "{\"ListID\": \"80000101-1600000000\", \"_kind\": \"ItemNonInventory\", \"Name\": \"B-2\", "
                  "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Price\": "
                  "\"1.00\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}");
        LoadStoreWithOrders("{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 1, \"qb_listid\": "
                            "\"80000100-1600000000\"}, {\"id\": 2, \"code\": \"B-2\", \"name\": \"Bolt\", "
                            "\"price\": 1, \"qb_listid\": \"80000101-1600000000\"}",
                            Order(11, c.lines, c.extra));
        int nonFatal = 0;
        ASSERT_EQ(1, Run(&nonFatal));
        const std::string txn = sim::ObjectAround(CompanyState(), "\"RefNumber\": \"11\"");
        std::string amounts;
        for (const std::string& amount : sim::Matches(txn, "\"Amount\": \"([^\"]*)\""))
            amounts += (amounts.empty() ? "" : " ") + amount;
        EXPECT_EQ(c.amounts, amounts);
        EXPECT_EQ(c.subtotal, TxnField("11", "Subtotal"));
        EXPECT_EQ(c.mismatch ? 1u : 0u, LoggedStart("Total mismatch in Kestrine Order #11: "));
        EXPECT_EQ(c.mismatch, nonFatal == 1);
    }
    EXPECT_EQ(1u, Logged("Total mismatch in Kestrine Order #11: the store's total is 7.00, its lines and charges "
                         "come to 2.13"));
}

// A bundle (a QuickBooks group priced 2 x 5.00 + 3.00 = 13.00 from its
// items) sold in the store for 10.00 a piece: the group line stays, and a
// line on the other-charge item makes the transaction what the customer
// paid. At the group's own price no adjustment line is added; without an
// other-charge item the order is not created and the run stops before it.
TEST_F(OrderRuns, ABundleKeepsTheAmountTheCustomerPaid)
{
    const std::string items =
        "{\"ListID\": \"80000201-1600000000\", \"_kind\": \"ItemNonInventory\", \"Name\": \"Nail\", "
        "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Price\": \"5.00\", "
        "\"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}, "
        "{\"ListID\": \"80000202-1600000000\", \"_kind\": \"ItemNonInventory\", \"Name\": \"Hammer\", "
        "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Price\": \"3.00\", "
        "\"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}, "
        "{\"ListID\": \"80000200-1600000000\", \"_kind\": \"ItemGroup\", \"Name\": \"KIT\", \"ItemGroupLine\": "
        "[{\"ItemRef\": {\"ListID\": \"80000201-1600000000\"}, \"Quantity\": \"2\"}, {\"ItemRef\": {\"ListID\": "
        "\"80000202-1600000000\"}, \"Quantity\": \"1\"}]}";
    const std::string product =
        "{\"id\": 1, \"code\": \"KIT\", \"name\": \"Kit\", \"price\": 10, \"qb_listid\": \"80000200-1600000000\"}";
    struct Case {
        double price;
        int quantity;
        const char* subtotal;
        size_t lines;  // group line, its two components, the adjustment
    };
    for (const Case& c : {Case{10, 3, "30.00", 4}, Case{13, 2, "26.00", 3}, Case{12.9, 1, "12.90", 4}}) {
        SCOPED_TRACE(c.subtotal);
        std::remove(m_logPath.c_str());
        m_profile.m_lastOrder = 10;
        LoadItems(items);
        LoadStoreWithOrders(product, Order(11, Line(1, "KIT", c.price, c.quantity)));
        m_profile.m_invoiceSettings.m_syncOtherCharges = 1;
        m_profile.m_invoiceSettings.m_syncOtherChargeLineItem = kChargeItem;
        ASSERT_EQ(1, Run());
        EXPECT_EQ(c.subtotal, TxnField("11", "Subtotal"));
        const std::string txn = sim::ObjectAround(CompanyState(), "\"RefNumber\": \"11\"");
        EXPECT_EQ(1u, sim::Matches(txn, "\"(ItemGroupRef)\"").size());
        EXPECT_EQ(c.lines, sim::Matches(txn, "\"(TxnLineID)\"").size());
    }

    // No other-charge item: nothing is created and "Last Order" stays.
    std::remove(m_logPath.c_str());
    m_profile.m_lastOrder = 10;
    LoadItems(items);
    LoadStoreWithOrders(product, Order(11, Line(1, "KIT", 10, 1)));
    m_profile.m_invoiceSettings.m_syncOtherCharges = 0;
    m_profile.m_invoiceSettings.m_syncOtherChargeLineItem.clear();
    EXPECT_EQ(0, Run());
    EXPECT_EQ(10, m_profile.m_lastOrder);
    EXPECT_EQ(0u, TxnCount());
    EXPECT_EQ(1u, Logged("Order: Invoice Configuration: Bundle priced differently from its items but no Other "
                         "Charge Item Specified (Kestrine Order #11)"));
}

// A bundle of taxable components where QuickBooks computes the tax ("Sync
// Tax" 0) and other charges are not written ("Sync Other Charges" 0): the
// adjustment line is still written, and taxed as the group is, so that the
// taxable part of the transaction is what the customer paid for the bundle.
TEST_F(OrderRuns, ABundlesAdjustmentIsTaxedAsItsGroup)
{
    const std::string taxable = "80000001-1600000000";
    const std::string items =
        "{\"ListID\": \"80000201-1600000000\", \"_kind\": \"ItemNonInventory\", \"Name\": \"Nail\", "
        "\"SalesTaxCodeRef\": {\"ListID\": \"" + taxable + "\"}, \"SalesOrPurchase\": {\"Price\": \"5.00\", "
        "\"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}, "
        "{\"ListID\": \"80000202-1600000000\", \"_kind\": \"ItemNonInventory\", \"Name\": \"Hammer\", "
        "\"SalesTaxCodeRef\": {\"ListID\": \"" + taxable + "\"}, \"SalesOrPurchase\": {\"Price\": \"3.00\", "
        "\"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}, "
        "{\"ListID\": \"80000200-1600000000\", \"_kind\": \"ItemGroup\", \"Name\": \"KIT\", \"ItemGroupLine\": "
        "[{\"ItemRef\": {\"ListID\": \"80000201-1600000000\"}, \"Quantity\": \"2\"}, {\"ItemRef\": {\"ListID\": "
        "\"80000202-1600000000\"}, \"Quantity\": \"1\"}]}";
    LoadItems(items);
    LoadStoreWithOrders("{\"id\": 1, \"code\": \"KIT\", \"name\": \"Kit\", \"price\": 10, \"taxable\": 1, "
                        "\"qb_listid\": \"80000200-1600000000\"}",
                        Order(11, Line(1, "KIT", 10, 3)));
    COrderSettings& invoices = m_profile.m_invoiceSettings;
    invoices.m_syncTax = 0;
    invoices.m_syncOtherCharges = 0;
    invoices.m_syncOtherChargeLineItem = kChargeItem;
    ASSERT_EQ(1, Run());

    EXPECT_EQ("30.00", TxnField("11", "Subtotal"));
    const std::string txn = sim::ObjectAround(CompanyState(), "\"RefNumber\": \"11\"");
    const std::string adjustment = sim::ObjectAround(txn, "Bundle price adjustment");
    ASSERT_NE("", adjustment);
    EXPECT_EQ("-9.00", sim::Matches(adjustment, "\"Amount\": \"([^\"]*)\"").at(0));
    EXPECT_EQ(std::vector<std::string>{taxable},
              sim::Matches(adjustment, "\"SalesTaxCodeRef\": \\{\"ListID\": \"([^\"]*)\""));
    // Every line QuickBooks taxes: the components (39.00) and the adjustment.
    double taxed = 0;
    for (const std::string& amount :
         sim::Matches(txn, "\"Amount\": \"([^\"]*)\"[^{}]*\"SalesTaxCodeRef\": \\{\"ListID\": \"" + taxable + "\""))
        taxed += std::stod(amount);
    EXPECT_DOUBLE_EQ(30.0, taxed);
}

// An inventory product without an item, named by two lines of one invoice,
// a later invoice and a sales order, in a run of all new orders and in
// Quillet's download of chosen orders: the item created for it holds the
// store's stock (5) after the run.
TEST_F(OrderRuns, AnItemCreatedForOrderedProductsHoldsTheStoresStock)
{
    const std::string product =
        "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"inventory_active\": 1, "
        "\"inventory_stock\": 5}";
    const std::string orders = Order(11, Line(1, "A-1", 10, 2) + ", " + Line(1, "A-1", 10, 1)) + ", " +
                               Order(12, Line(1, "A-1", 10, 3)) + ", " +
                               Order(13, Line(1, "A-1", 10, 4), ", \"pay_method\": \"PO\"");
    for (bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "chosen orders" : "all new orders");
        m_profile.m_lastOrder = 10;
        LoadItems("");
        LoadStoreWithOrders(product, orders);
        CSyncEngine& engine = MakeEngine(nullptr);
        if (chosen) {
            CIntList numbers(1);
            for (int id : {13, 11, 12})
                numbers.Add(new int(id));
            ASSERT_EQ(1, engine.SyncOrderList(numbers));
        } else {
            ASSERT_EQ(1, engine.SyncOrders());
        }
        m_engine.reset();
        EXPECT_EQ(3u, TxnCount());
        EXPECT_EQ(5, OnHand("A-1"));
        EXPECT_EQ(1u, sim::Matches(StoreProduct("A-1"), "\"inventory_stock\": (5),").size());
    }
}

// A store edit (price 12.00) made before the run to a product whose item
// exists unlinked in QuickBooks (price 9.00): an order names the product,
// the order phase links it, and with the store winning the edit survives
// the QuickBooks-to-store pass and reaches the item.
TEST_F(OrderRuns, AStoreEditSurvivesTheLinkOfAnOrderedProduct)
{
    LoadItems("{\"ListID\": \"80000100-1600000000\", \"_kind\": \"ItemNonInventory\", \"Name\": \"A-1\", "
              "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Price\": "
              "\"9.00\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}");
    LoadStoreWithOrders("{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 12, \"modified\": true}",
                        Order(11, Line(1, "A-1", 12, 1)));
    m_profile.m_productSyncFlags = 0x3;
    m_profile.m_productSyncDirection = 0;
    m_profile.m_productSyncResolution = 0;
    ASSERT_EQ(1, Run());
    EXPECT_EQ(1u, sim::Matches(StoreProduct("A-1"), "\"price\": (12)(\\.0)?,").size()) << StoreProduct("A-1");
    EXPECT_EQ("12.00", Field("\"Name\": \"A-1\"", "Price"));
    EXPECT_EQ("80000100-1600000000", sim::Matches(StoreProduct("A-1"), "\"qb_listid\": \"([^\"]*)\"").at(0));
}

// Two store codes that QuickBooks' names cannot tell apart ("MUG-RED" and
// "Mug-Red"): an order of the unlinked one gets an item of its own instead
// of being booked to, and relinking, the other product's item.
TEST_F(OrderRuns, AnOrderedProductNeverTakesTheItemOfAnotherProduct)
{
    LoadItems("{\"ListID\": \"80000100-1600000000\", \"_kind\": \"ItemNonInventory\", \"Name\": \"MUG-RED\", "
              "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Price\": "
              "\"6.00\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}, \"DataExtRet\": [{\"OwnerID\": \"" +
              std::string(QB_OWNER_ID) + "\", \"DataExtName\": \"" + SyncIdName() +
              "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"1\"}]}");
    LoadStoreWithOrders("{\"id\": 1, \"code\": \"MUG-RED\", \"name\": \"Red too\", \"price\": 6, \"qb_listid\": "
                        "\"80000100-1600000000\"}, {\"id\": 2, \"code\": \"Mug-Red\", \"name\": \"Red\", \"price\": 5}",
                        Order(11, Line(2, "Mug-Red", 5, 1)));
    m_profile.m_productSyncFlags = 0;
    ASSERT_EQ(1, Run());
    const std::string own = sim::Matches(StoreProduct("Mug-Red"), "\"qb_listid\": \"([^\"]*)\"").at(0);
    EXPECT_NE("80000100-1600000000", own);
    const std::string item = sim::ObjectAround(CompanyState(), "\"Name\": \"Mug-Red 001\"");
    EXPECT_NE(std::string::npos, item.find("\"ListID\": \"" + own + "\"")) << CompanyState();
    EXPECT_EQ("80000100-1600000000", sim::Matches(StoreProduct("MUG-RED"), "\"qb_listid\": \"([^\"]*)\"").at(0));
    const std::string taken = sim::ObjectAround(CompanyState(), "\"Name\": \"MUG-RED\"");
    EXPECT_NE(std::string::npos, taken.find("\"DataExtValue\": \"1\"")) << taken;
    EXPECT_EQ(own, sim::Matches(sim::ObjectAround(CompanyState(), "\"RefNumber\": \"11\""),
                                "\"ItemRef\": \\{\"ListID\": \"([^\"]*)\"").at(0));
}

// A guest whose name is longer than the 41 characters QuickBooks keeps
// orders three times: one customer, found again by its stored name.
TEST_F(OrderRuns, AGuestWithALongNameIsOneCustomer)
{
    LoadItems("{\"ListID\": \"80000100-1600000000\", \"_kind\": \"ItemNonInventory\", \"Name\": \"A-1\", "
              "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Price\": "
              "\"10.00\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}");
    const std::string guest = ", \"ship_fname\": \"Bartholomew-Alexander\", \"ship_lname\": "
                              "\"Featherstonehaugh-Worthington\"";
    LoadStoreWithOrders("{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"qb_listid\": "
                        "\"80000100-1600000000\"}",
                        Order(11, Line(1, "A-1", 10, 1), guest) + ", " + Order(12, Line(1, "A-1", 10, 1), guest) +
                            ", " + Order(13, Line(1, "A-1", 10, 1), guest));
    ASSERT_EQ(1, Run());
    const std::string company = CompanyState();
    EXPECT_EQ(1u, sim::Matches(company, "\"Name\": \"(Bartholomew-Alexander Featherstonehaugh-W[^\"]*)\"").size());
    EXPECT_EQ(0u, sim::Matches(company, "\"Name\": \"([^\"]* 00[0-9])\"").size());
    EXPECT_EQ(3u, TxnCount());
    const std::vector<std::string> customers = sim::Matches(company, "\"CustomerRef\": \\{\"ListID\": \"([^\"]*)\"");
    ASSERT_EQ(3u, customers.size());
    EXPECT_EQ(customers[0], customers[2]);
}

// The duplicate check finds invoice "12" by its number: one carrying the
// link of another store's order, or made by hand on another day, keeps
// what it has (logged); one made from this order and left unlinked gets
// the link.
TEST_F(OrderRuns, TheDuplicateCheckLinksOnlyTransactionsOfItsOwnOrders)
{
    struct Case {
        const char* date;
        const char* exts;
        const char* link;  // this store's link afterwards
        const char* logged;
    };
    const std::string other = "SyncID-QUJDREVGR0hJSktMTU5PUFFSU1Q=";
    const std::string otherLink = ", \"DataExtRet\": [{\"OwnerID\": \"" + std::string(QB_OWNER_ID) +
                                  "\", \"DataExtName\": \"" + other +
                                  "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"77\"}]";
    const std::vector<Case> cases = {
        {"2023-11-14", otherLink.c_str(), "", "Not linking Invoice '12' to Kestrine Order #12: it is linked to an "
                                               "order of another store"},
        {"2023-10-02", "", "", "Not linking Invoice '12' to Kestrine Order #12: it was not created from this order"},
        {"2023-11-14", "", "12", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date + std::string(c.exts));
        std::remove(m_logPath.c_str());
        m_profile.m_lastOrder = 11;
        LoadItems("{\"ListID\": \"80000100-1600000000\", \"_kind\": \"ItemNonInventory\", \"Name\": \"A-1\", "
                  "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Price\": "
                  "\"10.00\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}",
                  ", \"customers\": [{\"ListID\": \"80000090-1600000000\", \"Name\": \"Cy Moe\"}], \"invoices\": "
                  "[{\"TxnID\": \"5-1600000000\", \"RefNumber\": \"12\", \"TxnDate\": \"" +
                      std::string(c.date) +
                      "\", \"CustomerRef\": {\"ListID\": \"80000090-1600000000\"}, \"ARAccountRef\": {\"ListID\": "
                      "\"80000020-1600000000\"}" +
                      c.exts + "}]");
        LoadStoreWithOrders("{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"qb_listid\": "
                            "\"80000100-1600000000\"}",
                            Order(12, Line(1, "A-1", 10, 1)));
        ASSERT_EQ(1, Run());
        EXPECT_EQ(1u, TxnCount());
        EXPECT_EQ(12, m_profile.m_lastOrder);
        const std::string txn = sim::ObjectAround(CompanyState(), "\"RefNumber\": \"12\"");
        const size_t own = txn.find("\"DataExtName\": \"" + SyncIdName() + "\"");
        EXPECT_EQ(std::string(c.link).empty(), own == std::string::npos);
        if (c.exts[0] != 0) {
            EXPECT_NE(std::string::npos, txn.find("\"DataExtValue\": \"77\""));
        }
        if (c.logged != nullptr) {
            EXPECT_EQ(1u, Logged(c.logged));
        } else {
            EXPECT_EQ(0u, LoggedStart("Not linking "));
        }
    }
}

// Shipping and tax lines chosen without their items, run by Quillet's
// Download Orders (no configuration check): the order is not sent, the
// error names what is missing, and "Last Order" stays. An invoice for a
// payment method without an account carries no empty reference either.
TEST_F(OrderRuns, ChargeLinesWithoutTheirItemsAreNeverSent)
{
    LoadItems("{\"ListID\": \"80000100-1600000000\", \"_kind\": \"ItemNonInventory\", \"Name\": \"A-1\", "
              "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Price\": "
              "\"10.00\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}");
    const std::string product =
        "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"qb_listid\": \"80000100-1600000000\"}";
    const std::string charges = ", \"charges\": [{\"type\": \"SHIPPING\", \"desc\": \"Shipping: UPS\", \"amount\": "
                                "4.5}, {\"type\": \"TAX\", \"desc\": \"Sales Tax\", \"amount\": 0.8}]";
    struct Case {
        int shipping;
        int tax;
        const char* error;
    };
    for (const Case& c :
         {Case{1, 0, "Order: Invoice Configuration: Create Line Items for Shipping Charges Selected but no Shipping "
                     "Charge Item Specified (Kestrine Order #11)"},
          Case{0, 1, "Order: Invoice Configuration: Sales Tax Line Item Selected but no Sales Tax Item Specified "
                     "(Kestrine Order #11)"}}) {
        SCOPED_TRACE(c.error);
        std::remove(m_logPath.c_str());
        m_profile.m_lastOrder = 10;
        LoadStoreWithOrders(product, Order(11, Line(1, "A-1", 10, 1), charges));
        m_profile.m_invoiceSettings.m_syncShippingCreateInvoiceLine = c.shipping;
        m_profile.m_invoiceSettings.m_syncShippingLineItem.clear();
        m_profile.m_invoiceSettings.m_syncTax = c.tax;
        m_profile.m_invoiceSettings.m_syncTaxLineItem.clear();
        std::string errors;
        EXPECT_FALSE(m_profile.Validate(errors));
        ClearJournals();
        CRecordingSyncWindow window(true, false);
        EXPECT_EQ(0, MakeEngine(&window).SyncOrders());
        m_engine.reset();
        EXPECT_EQ(std::vector<std::string>{std::string("error: ") + c.error}, window.Lines("error: "));
        EXPECT_EQ(10, m_profile.m_lastOrder);
        EXPECT_EQ(0u, TxnCount());
        const std::vector<std::string> requests = QBRequests();
        EXPECT_EQ(0, std::count(requests.begin(), requests.end(), "InvoiceAddRq"));
    }

    // No account for the payment method and nothing to charge: the invoice
    // goes without an ARAccountRef, never with an empty one.
    m_profile.m_invoiceSettings.m_syncShippingCreateInvoiceLine = 0;
    m_profile.m_invoiceSettings.m_syncTax = 0;
    m_profile.m_paymentMappings.RemoveAll();
    m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, ""));
    LoadStoreWithOrders(product, Order(11, Line(1, "A-1", 10, 1), charges));
    ClearJournals();
    ASSERT_EQ(1, MakeEngine(nullptr).SyncOrders());
    m_engine.reset();
    EXPECT_EQ(1u, TxnCount());
    EXPECT_EQ(std::string::npos, qbsim::Journal().find("<ListID></ListID>"));
}

// "Last Order" is in the registry after each order: a run whose third
// order fails leaves the second's number there, in a whole run and in
// Quillet's download of all new orders.
TEST_F(OrderRuns, LastOrderIsSavedAfterEachOrder)
{
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "run" : "download");
        m_profile.m_lastOrder = 10;
        // The store exists in the registry, as every profile a run works on
        // does; the run's own saves open its key and never create one.
        ASSERT_EQ(kRegOk, m_profile.Save());
        ASSERT_EQ(kRegOk, m_profile.SaveLastOrder());
        LoadAnvil(Order(11, Line(1, "A-1", 10, 1)) + ", " + Order(12, Line(1, "A-1", 10, 1)) + ", " +
                      Order(13, Line(1, "A-1", 10, 1)) + ", " + Order(14, Line(1, "A-1", 10, 1)));
        ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"InvoiceAddRq\", \"nth\": 3, "
                                    "\"statusCode\": 3000, \"statusMessage\": \"The given object ID is invalid.\"}"));
        CSyncEngine& engine = MakeEngine(nullptr);
        EXPECT_EQ(0, whole ? engine.Run() : engine.SyncOrders());
        m_engine.reset();
        EXPECT_EQ(2u, TxnCount());
        CProgramSettings settings;
        CStoreProfileList profiles(1);
        LoadStoreProfiles(&settings, profiles);
        const CStoreProfile* found = nullptr;
        for (CStoreProfile* profile = profiles.GetFirst(); profile != nullptr; profile = profiles.GetNext())
            if (profile->GetStoreKey() == m_profile.GetStoreKey())
                found = profile;
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(12, found->m_lastOrder);
        ASSERT_TRUE(qbsim::ClearFaults());
    }
}

}  // namespace
