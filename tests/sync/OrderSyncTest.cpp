// The order phase against the store simulator and a small QuickBooks
// company, reading both sides afterwards.
#include "sync/PhaseTestSupport.h"

#ifndef _WIN32

#include <algorithm>

#include "common/PaymentMethodMapping.h"
#include "common/TextCopy.h"
#include "store/StoreCustomer.h"
#include "store/StoreOrder.h"

namespace {

const char kLongPayMethod[] = "Purchase Order Net 30 Days By Mail Only";  // 39 characters

class OrderSyncTest : public PhaseTest {
protected:
    OrderSyncTest()
    {
        m_profile.m_orderSyncFlags = 1;
        m_profile.m_customerSyncDirection = 0;
        m_profile.m_lastOrder = 10;
        m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, "AR-1"));
        m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("visa", ORDER_SALES_RECEIPT, "DEP-1"));
        m_profile.m_paymentMappings.Add(new CPaymentMethodMapping(kLongPayMethod, ORDER_SALES_ORDER, ""));
        m_shipItem = m_qb.AddItem("ItemOtherCharge", "Shipping").listID;
        m_chargeItem = m_qb.AddItem("ItemOtherCharge", "Charges").listID;
        m_taxLineItem = m_qb.AddItem("ItemOtherCharge", "Tax Line").listID;
        for (int type = 0; type < 3; ++type) {
            COrderSettings& block = m_profile.GetOrderSettings(type);
            block.m_prefix = "W";
            block.m_salesRep = "REP-1";
            block.m_syncTerms = 1;
            block.m_syncShipping = 1;
            block.m_syncShippingCreateInvoiceLine = 1;
            block.m_syncShippingLineItem = m_shipItem;
            block.m_syncOtherCharges = 1;
            block.m_syncOtherChargeLineItem = m_chargeItem;
            block.m_syncTax = 1;
            block.m_syncTaxLineItem = m_taxLineItem;
            block.m_syncTaxInvoice = "SALESTAX-1";
        }
    }

    // An order of one "A-1" line for a customer without a store account.
    static std::string SimpleOrder(int id)
    {
        return "{\"id\": " + std::to_string(id) +
               ", \"date\": 1700000000, \"bill_fname\": \"Cy\", \"bill_lname\": \"Moe\", \"ship_fname\": \"Cy\", "
               "\"ship_lname\": \"Moe\", \"pay_method\": \"Check\", \"items\": [{\"product_id\": 1, \"code\": \"A-1\", "
               "\"name\": \"Anvil\", \"price\": 10, \"quantity\": 2}]}";
    }
    static std::string Products()
    {
        return "\"products\": [{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"taxable\": 1, "
               "\"inventory_active\": 1, \"inventory_stock\": 5}]";
    }

    const miniqb::Txn* Txn(const std::string& refNumber) const
    {
        for (const miniqb::Txn& txn : m_qb.txns)
            if (txn.refNumber == refNumber)
                return &txn;
        return nullptr;
    }

    std::string m_shipItem, m_chargeItem, m_taxLineItem;
};

// Orders listed out of order, with a gap: each is created in the order of
// its number, "Last Order" stops before the gap, and the next run finds
// the orders after the gap as already present and moves it past them: the
// gap holds "Last Order" back for one run, not for ever.
TEST_F(OrderSyncTest, OrdersAfterAGapAreCreatedOnceAndLastOrderStaysBeforeTheGap)
{
    m_profile.m_orderDetectOutOfSequence = 1;
    SetStore(Products() + ", \"orders\": [" + SimpleOrder(15) + ", " + SimpleOrder(11) + ", " + SimpleOrder(14) +
             ", " + SimpleOrder(12) + "]");

    ASSERT_EQ(1, Engine().Run());
    ASSERT_EQ(4u, m_qb.txns.size());
    EXPECT_EQ("W11", m_qb.txns[0].refNumber);
    EXPECT_EQ("W12", m_qb.txns[1].refNumber);
    EXPECT_EQ("W14", m_qb.txns[2].refNumber);
    EXPECT_EQ("W15", m_qb.txns[3].refNumber);
    EXPECT_EQ(1, LogCount("Out of sequence order detected."));
    std::vector<std::string> lines = LogLines();
    auto gap = std::find(lines.begin(), lines.end(), "Out of sequence order detected.");
    ASSERT_NE(lines.end(), gap);
    EXPECT_EQ("Creating Invoice 'W14' from Kestrine Order #14", *(gap - 1));
    EXPECT_EQ(12, m_profile.m_lastOrder);
    EXPECT_EQ(4, m_engine->GetCounter(COUNT_ORDERS));
    EXPECT_EQ("Order #15/Invoice W15 - Cy Moe - $20.00", m_settings.m_lastOrder);

    // The new item started with the store's stock plus what the four
    // invoices take off it (this QuickBooks does not book them); the
    // store's own stock is not raised by the link it gets back.
    ASSERT_NE(nullptr, m_qb.FindItem("A-1"));
    EXPECT_EQ(13, m_qb.FindItem("A-1")->quantityOnHand);
    EXPECT_EQ("5", Store("st['products'][0]['inventory_stock']"));
    EXPECT_EQ(m_qb.FindItem("A-1")->listID, Store("st['products'][0]['qb_listid']"));
    EXPECT_EQ("1", m_qb.ExtValue(m_qb.FindItem("A-1")->exts, "SyncID-" + m_profile.GetStoreCode()));
    EXPECT_EQ(1u, m_qb.customers.size());

    // The next run asks again after 12: 14 and 15 are present already.
    ASSERT_EQ(1, Engine().Run());
    EXPECT_EQ(4u, m_qb.txns.size());
    EXPECT_TRUE(Logged("Skipping Kestrine Order #14 as Invoice 'W14' already exists"));
    EXPECT_TRUE(Logged("Skipping Kestrine Order #15 as Invoice 'W15' already exists"));
    EXPECT_EQ(15, m_profile.m_lastOrder);
    EXPECT_EQ(1, m_qb.Count("ItemInventoryAddRq"));
    EXPECT_EQ(1, LogCount("Out of sequence order detected."));

    // And the run after that asks after 15: nothing is downloaded again.
    ASSERT_EQ(1, Engine().Run());
    EXPECT_EQ(4u, m_qb.txns.size());
    EXPECT_EQ(1, LogCount("Skipping Kestrine Order #14 as Invoice 'W14' already exists"));
    EXPECT_EQ(15, m_profile.m_lastOrder);
}

TEST_F(OrderSyncTest, WithoutDetectionLastOrderFollowsEveryOrder)
{
    m_profile.m_orderDetectOutOfSequence = 0;
    SetStore(Products() + ", \"orders\": [" + SimpleOrder(14) + ", " + SimpleOrder(12) + "]");
    ASSERT_EQ(1, Engine().SyncOrders());
    EXPECT_EQ(14, m_profile.m_lastOrder);
    EXPECT_FALSE(Logged("Out of sequence order detected."));
}

TEST_F(OrderSyncTest, OrdersOffSendsNothing)
{
    m_profile.m_orderSyncFlags = 0;
    SetStore(Products() + ", \"orders\": [" + SimpleOrder(11) + "]");
    ASSERT_EQ(1, Engine().SyncOrders());
    EXPECT_TRUE(m_qb.requests.empty());
    EXPECT_EQ("", StoreActions());
    EXPECT_TRUE(LogLines().empty());
}

// The three documents end to end: lines with options, charges, tax, ship
// method, terms or payment method, a new customer linked back to the store;
// names longer than QuickBooks keeps are found again; a second run changes
// nothing on either side.
TEST_F(OrderSyncTest, EachDocumentEndToEndAndASecondRunChangesNothing)
{
    const std::string charges =
        "\"charges\": [{\"type\": \"SHIPPING\", \"desc\": \"Shipping: Overnight Express Delivery\", \"amount\": 5}, "
        "{\"type\": \"TAX\", \"desc\": \"Sales Tax\", \"amount\": 2.1}, "
        "{\"type\": \"DISCOUNT\", \"desc\": \"Spring sale\", \"amount\": -3}]";
    const std::string items =
        "\"items\": [{\"product_id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"quantity\": 2, "
        "\"options\": [{\"attr_code\": \"finish\", \"opt_code\": \"matte\", \"price\": 1.5}, "
        "{\"attr_code\": \"engraving\", \"data\": \"For Ann\", \"price\": 1.5}]}, "
        "{\"product_id\": 2, \"code\": \"LONG-CODE-FOR-A-PRODUCT-ABCDEFGHIJK\", \"name\": \"Long\", \"price\": 4, "
        "\"quantity\": 1}, "
        "{\"code\": \"Z-9\", \"name\": \"Zither\", \"price\": 99, \"quantity\": 1}]";
    auto order = [&](int id, const std::string& payMethod, int customer) {
        return "{\"id\": " + std::to_string(id) + ", \"date\": 1700000000, \"cust_id\": " + std::to_string(customer) +
               ", \"bill_fname\": \"Ann\", \"bill_lname\": \"Lee\", \"ship_fname\": \"Ann\", \"ship_lname\": \"Lee\", "
               "\"pay_method\": \"" + payMethod + "\", " + items + ", " + charges + "}";
    };
    SetStore("\"products\": [{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"taxable\": 1, "
             "\"inventory_active\": 1, \"inventory_stock\": 5}, "
             "{\"id\": 2, \"code\": \"LONG-CODE-FOR-A-PRODUCT-ABCDEFGHIJK\", \"name\": \"Long\", \"price\": 4}], "
             "\"customers\": [{\"id\": 1, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_lname\": \"Lee\", "
             "\"bill_fname\": \"Ann\", \"bill_lname\": \"Lee\"}], "
             "\"orders\": [" + order(21, "Check", 1) + ", " + order(22, "VISA", 1) + ", " +
             order(23, kLongPayMethod, 0) + ", " + order(24, kLongPayMethod, 0) + "]");
    m_profile.m_customerSyncDirection = 1;

    ASSERT_EQ(1, Engine().Run()) << m_window.Lines("error: ").size();
    ASSERT_EQ(4u, m_qb.txns.size());
    EXPECT_EQ("Invoice", m_qb.txns[0].type);
    EXPECT_EQ("SalesReceipt", m_qb.txns[1].type);
    EXPECT_EQ("SalesOrder", m_qb.txns[2].type);
    EXPECT_EQ("SalesOrder", m_qb.txns[3].type);
    EXPECT_TRUE(Logged("Creating Sales Receipt 'W22' from Kestrine Order #22"));
    EXPECT_TRUE(Logged("Creating Sales Order 'W23' from Kestrine Order #23"));

    const miniqb::Txn& invoice = m_qb.txns[0];
    EXPECT_EQ("AR-1", invoice.account);
    EXPECT_EQ("REP-1", invoice.salesRep);
    EXPECT_EQ("SALESTAX-1", invoice.itemSalesTax);
    ASSERT_EQ(6u, invoice.lines.size());
    EXPECT_EQ("Anvil\nfinish: matte\nengraving: For Ann", invoice.lines[0].desc);
    EXPECT_EQ("2", invoice.lines[0].quantity);
    EXPECT_EQ("13.00", invoice.lines[0].rate);
    EXPECT_EQ("26.00", invoice.lines[0].amount);
    EXPECT_EQ(m_qb.FindItem("A-1")->listID, invoice.lines[0].item);
    // Lines of other charges, then shipping, then tax.
    EXPECT_EQ(m_chargeItem, invoice.lines[3].item);
    EXPECT_EQ("-3.00", invoice.lines[3].amount);
    EXPECT_EQ(m_shipItem, invoice.lines[4].item);
    EXPECT_EQ("Shipping: Overnight Express Delivery", invoice.lines[4].desc);
    EXPECT_EQ(m_taxLineItem, invoice.lines[5].item);
    EXPECT_EQ("2.10", invoice.lines[5].amount);
    EXPECT_EQ("", invoice.lines[5].quantity);

    // Names are looked up as QuickBooks keeps them: one item, one ship
    // method, one set of terms, each added once and found again.
    ASSERT_EQ(1u, m_qb.shipMethods.size());
    EXPECT_EQ("Overnight Expre", m_qb.shipMethods[0].name);
    EXPECT_EQ(m_qb.shipMethods[0].listID, invoice.shipMethod);
    EXPECT_EQ(m_qb.shipMethods[0].listID, m_qb.txns[3].shipMethod);
    ASSERT_NE(nullptr, m_qb.FindItem("LONG-CODE-FOR-A-PRODUCT-ABCDEFG"));
    EXPECT_EQ(1, m_qb.Count("ItemNonInventoryAddRq", "LONG-CODE"));
    ASSERT_EQ(2u, m_qb.terms.size());
    EXPECT_EQ("Check", m_qb.terms[0].name);
    EXPECT_EQ(std::string(kLongPayMethod).substr(0, 31), m_qb.terms[1].name);
    EXPECT_EQ(m_qb.terms[1].listID, m_qb.txns[3].terms);
    ASSERT_EQ(1u, m_qb.paymentMethods.size());
    EXPECT_EQ(m_qb.paymentMethods[0].listID, m_qb.txns[1].paymentMethod);
    EXPECT_EQ("DEP-1", m_qb.txns[1].account);

    // The store customer became a QuickBooks customer linked both ways (by
    // its login, as the customer mappings name it); the customer of the
    // orders without an account was added once and found again.
    ASSERT_EQ(2u, m_qb.customers.size());
    const miniqb::Customer& ann = m_qb.customers[0];
    EXPECT_EQ("ann", ann.name);
    EXPECT_EQ("1", m_qb.ExtValue(ann.exts, "SyncID-" + m_profile.GetStoreCode()));
    EXPECT_EQ(ann.listID, Store("st['customers'][0]['qb_listid']"));
    EXPECT_EQ(ann.listID, m_qb.txns[1].customer);
    EXPECT_EQ("Ann Lee", m_qb.customers[1].name);
    EXPECT_EQ(m_qb.customers[1].listID, m_qb.txns[3].customer);
    EXPECT_EQ(2, m_qb.Count("CustomerAddRq"));
    // The transaction carries its order number.
    EXPECT_EQ("21", m_qb.ExtValue(invoice.exts, "SyncID-" + m_profile.GetStoreCode()));
    // A line whose product the store does not know got an item of its own.
    EXPECT_NE(nullptr, m_qb.FindItem("Z-9"));
    EXPECT_EQ("5", Store("st['products'][0]['inventory_stock']"));

    // Run again from the same point: everything is found, nothing is added.
    const size_t requestsBefore = m_qb.requests.size();
    m_profile.m_lastOrder = 10;
    SetStore(std::string("\"products\": ") + Query(Sim()->State(), "json.dumps(st['products'])") +
             ", \"customers\": " + Query(Sim()->State(), "json.dumps(st['customers'])") + ", \"orders\": [" +
             order(21, "Check", 1) + ", " + order(22, "VISA", 1) + ", " + order(23, kLongPayMethod, 0) + ", " +
             order(24, kLongPayMethod, 0) + "]");
    ASSERT_EQ(1, Engine().Run());
    EXPECT_EQ(4u, m_qb.txns.size());
    for (size_t i = requestsBefore; i < m_qb.requests.size(); ++i) {
        if (m_qb.requests[i].compare(0, 10, "DataExtDef") != 0) {  // the run's definitions
            EXPECT_EQ(std::string::npos, m_qb.requests[i].find("Add")) << m_qb.requests[i];
        }
    }
    // The customer phase (store to QuickBooks) only asks for changes.
    EXPECT_EQ("ORDS CSTS", StoreActions());
    EXPECT_TRUE(Logged("Skipping Kestrine Order #22 as Sales Receipt 'W22' already exists"));
    EXPECT_TRUE(Logged("Skipping Kestrine Order #24 as Sales Order 'W24' already exists"));
}

// A payment method without a row of its own takes the "*" row; names
// compare without regard to case.
TEST_F(OrderSyncTest, PaymentMethodsChooseTheDocument)
{
    SetStore(Products() + ", \"orders\": [{\"id\": 11, \"pay_method\": \"Bitcoin\", \"ship_fname\": \"Cy\", "
                          "\"items\": []}, {\"id\": 12, \"pay_method\": \"vIsA\", \"ship_fname\": \"Cy\", \"items\": []}]");
    ASSERT_EQ(1, Engine().SyncOrders());
    ASSERT_EQ(2u, m_qb.txns.size());
    EXPECT_EQ("Invoice", m_qb.txns[0].type);
    EXPECT_EQ("SalesReceipt", m_qb.txns[1].type);
}

// An order whose customer record carries no store id (0) is not linked to
// a store customer: its customer comes from the order's own fields and
// nothing is sent back to the store.
TEST_F(OrderSyncTest, ACustomerWithoutStoreIdIsNotAStoreCustomer)
{
    SetStore(Products());
    ASSERT_EQ(1, Engine().ConnectQuickBooks());
    ASSERT_EQ(1, m_engine->ConnectStore());
    CStoreOrder order;
    order.m_id = 31;
    CopyTextBounded(order.m_shipFname, sizeof order.m_shipFname, "Dee");
    CopyTextBounded(order.m_shipLname, sizeof order.m_shipLname, "Roe");
    order.m_customer = new CStoreCustomer();
    CopyTextBounded(order.m_customer->m_login, sizeof order.m_customer->m_login, "guest");
    ASSERT_EQ(1, m_engine->CreateTransactionFromOrder(order));
    ASSERT_EQ(1u, m_qb.customers.size());
    EXPECT_EQ("Dee Roe", m_qb.customers[0].name);
    EXPECT_EQ("<none>", m_qb.ExtValue(m_qb.customers[0].exts, "SyncID-" + m_profile.GetStoreCode()));
    EXPECT_EQ(1, m_qb.Count("CustomerQueryRq", "<FullName>Dee Roe</FullName>"));
    EXPECT_EQ("", StoreActions());
}

// A store customer linked to a QuickBooks customer already is used as it
// is: no look-up by name, nothing added, nothing sent to the store.
TEST_F(OrderSyncTest, ALinkedCustomerIsUsedWithoutANameLookUp)
{
    m_qb.customers.push_back({"CUST-7", "Ann at the old address", {}});
    SetStore(Products() + ", \"customers\": [{\"id\": 1, \"login\": \"ann\", \"qb_listid\": \"CUST-7\"}], "
                          "\"orders\": [{\"id\": 11, \"cust_id\": 1, \"ship_fname\": \"Ann\", \"items\": []}]");
    ASSERT_EQ(1, Engine().SyncOrders());
    ASSERT_EQ(1u, m_qb.txns.size());
    EXPECT_EQ("CUST-7", m_qb.txns[0].customer);
    EXPECT_EQ(0, m_qb.Count("CustomerQueryRq", "<FullName>"));
    EXPECT_EQ(0, m_qb.Count("CustomerAddRq"));
    EXPECT_EQ("ORDS", StoreActions());
}

// Downloading chosen numbers skips a number the store refuses, but a store
// that does not answer properly ends the phase.
TEST_F(OrderSyncTest, ChosenOrdersSkipOnlyWhatTheStoreRefuses)
{
    SetStore(Products() + ", \"orders\": [" + SimpleOrder(11) + ", " + SimpleOrder(12) + "]");
    CIntList numbers(1);
    for (int number : {11, 99, 12})
        numbers.Add(static_cast<int*>(new int(number)));
    ASSERT_EQ(1, Engine().SyncOrderList(numbers));
    EXPECT_EQ(2u, m_qb.txns.size());
    EXPECT_EQ(10, m_profile.m_lastOrder);
    EXPECT_TRUE(m_window.Lines("error: ").empty());

    Sim()->Fault("{\"fault\": \"no_status\", \"action\": \"ORDR\"}");
    CIntList again(1);
    again.Add(static_cast<int*>(new int(11)));
    EXPECT_EQ(0, Engine().SyncOrderList(again));
    EXPECT_EQ(1u, m_window.Lines("error: Kestrine Error: Unknown error").size());
}

// One failing QuickBooks request of each kind: the order ends as a
// QuickBooks error with nothing added after the failure, and a clean rerun
// completes it without duplicates.
TEST_F(OrderSyncTest, AFailedQuickBooksRequestEndsTheOrderAndARerunCompletesIt)
{
    struct Case {
        const char* element;
        int skip;
    };
    const Case cases[] = {
        {"InvoiceQueryRq", 0},   // the duplicate check
        {"TermsQueryRq", 0},     // terms by name
        {"ItemQueryRq", 0},      // the ordered product's item by name
        {"ItemInventoryAddRq", 0},
        {"DataExtAddRq", 0},     // the new item's link
        {"ShipMethodQueryRq", 0},
        {"CustomerQueryRq", 0},  // the customer by name
        {"InvoiceAddRq", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        m_qb.txns.clear();
        m_qb.items.resize(3);
        m_qb.customers.clear();
        m_qb.terms.clear();
        m_qb.shipMethods.clear();
        m_profile.m_lastOrder = 10;
        m_window.m_calls.clear();
        SetStore(Products() + ", \"orders\": [{\"id\": 11, \"ship_fname\": \"Cy\", \"pay_method\": \"Check\", "
                              "\"items\": [{\"product_id\": 1, \"code\": \"A-1\", \"price\": 3, \"quantity\": 1}], "
                              "\"charges\": [{\"type\": \"SHIPPING\", \"desc\": \"Shipping: Ground\", \"amount\": 1}]}]");
        m_qb.FailNext(c.element, c.skip);
        EXPECT_EQ(0, Engine().SyncOrders());
        EXPECT_EQ(1u, m_window.Lines("error: QuickBooks Error: ").size());
        EXPECT_TRUE(m_qb.txns.empty());
        EXPECT_EQ(10, m_profile.m_lastOrder);

        ASSERT_EQ(1, Engine().SyncOrders());
        EXPECT_EQ(1u, m_qb.txns.size());
        EXPECT_EQ(4u, m_qb.items.size());
        EXPECT_EQ(1u, m_qb.customers.size());
        EXPECT_EQ(1u, m_qb.terms.size());
        EXPECT_EQ(1u, m_qb.shipMethods.size());
        EXPECT_EQ(11, m_profile.m_lastOrder);
    }
}

// One failing store request of each kind: the phase ends with the store's
// error and a clean rerun completes the work without duplicates.
TEST_F(OrderSyncTest, AFailedStoreRequestEndsThePhaseAndARerunCompletesIt)
{
    for (const char* action : {"ORDS", "PSYC", "CSYC"}) {
        SCOPED_TRACE(action);
        m_qb.txns.clear();
        m_qb.items.resize(3);
        m_qb.customers.clear();
        m_qb.terms.clear();
        m_profile.m_lastOrder = 10;
        m_window.m_calls.clear();
        SetStore(Products() + ", \"customers\": [{\"id\": 1, \"login\": \"ann\", \"ship_fname\": \"Ann\"}], "
                              "\"orders\": [{\"id\": 11, \"cust_id\": 1, \"ship_fname\": \"Ann\", \"pay_method\": \"Check\", "
                              "\"items\": [{\"product_id\": 1, \"code\": \"A-1\", \"price\": 3, \"quantity\": 1}]}]");
        Sim()->Fault(std::string("{\"fault\": \"error\", \"action\": \"") + action +
                     "\", \"error\": \"Database is locked\"}");
        EXPECT_EQ(0, Engine().SyncOrders());
        EXPECT_EQ(1u, m_window.Lines("error: Kestrine Error: Database is locked").size());
        EXPECT_TRUE(m_qb.txns.empty());

        ASSERT_EQ(1, Engine().SyncOrders());
        EXPECT_EQ(1u, m_qb.txns.size());
        EXPECT_EQ(4u, m_qb.items.size());
        EXPECT_EQ(1u, m_qb.customers.size());
        if (std::string(action) != "CSYC") {
            EXPECT_EQ(m_qb.customers[0].listID, Store("st['customers'][0]['qb_listid']"));
        }
        EXPECT_EQ(m_qb.items[3].listID, Store("st['products'][0]['qb_listid']"));
    }
}

}  // namespace

#endif
