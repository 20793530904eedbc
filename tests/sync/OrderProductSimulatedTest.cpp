// The order and product phases in whole runs against the simulators that
// the ctest fixtures start, in both builds (under Wine through the COM
// proxy and WinInet): both sides are read back afterwards.
#include "sync/SimulatedSync.h"

#include "sync/KilledRuns.h"

#include <algorithm>

#include "common/PaymentMethodMapping.h"
#include "common/TextCompare.h"

namespace {

class OrderProductSimulated : public SimulatedSync {
protected:
    void LoadStoreWithOrders(const std::string& products, const std::string& orders)
    {
        const std::string state =
            "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": {\"version\": \"9.07.00\"}, "
            "\"module\": {\"installed\": true, \"version\": \"5.0200\", \"install_id\": 17}, "
            "\"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", \"module_assigned\": true, "
            "\"customers\": [], \"products\": [" + products + "], \"orders\": [" + orders + "]}]}";
        ASSERT_NE("", StoreControl("state", state));
        ASSERT_NE("", StoreControl("journal/clear", "{}"));
    }
    static size_t Count(const std::string& text, const std::string& pattern)
    {
        return sim::Matches(text, pattern).size();
    }

    // A company whose item "A-1" is linked to the store's product 1, so that
    // the only custom fields the order phase writes are the transactions'
    // links; the given transactions (JSON, e.g. ", \"invoices\": [...]")
    // are there already.
    void LoadLinkedCompany(const std::string& more = std::string())
    {
        LoadCompany("",
                    ", \"items\": [{\"ListID\": \"80000100-1600000000\", \"_kind\": \"ItemNonInventory\", "
                    "\"Name\": \"A-1\", \"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, "
                    "\"SalesOrPurchase\": {\"Price\": \"10.00\", \"AccountRef\": {\"ListID\": "
                    "\"80000010-1600000000\"}}}]" +
                        more);
    }
    // The store with product 1 linked to that item and the given orders, each
    // of one "A-1" line.
    void LoadOrders(std::initializer_list<int> ids)
    {
        std::string orders;
        for (int id : ids) {
            if (!orders.empty())
                orders += ", ";
            orders += "{\"id\": " + std::to_string(id) +
                      ", \"date\": 1700000000, \"ship_fname\": \"Cy\", \"ship_lname\": \"Moe\", "
                      "\"bill_fname\": \"Cy\", \"bill_lname\": \"Moe\", \"pay_method\": \"Check\", "
                      "\"items\": [{\"product_id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, "
                      "\"quantity\": 1}]}";
        }
        LoadStoreWithOrders("{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, "
                            "\"qb_listid\": \"80000100-1600000000\"}",
                            orders);
    }
    // Orders only, as invoices (or the given document).
    void OrdersOnly(int type = ORDER_INVOICE)
    {
        m_profile.m_orderSyncFlags = 1;
        m_profile.m_lastOrder = 10;
        m_profile.m_paymentMappings.RemoveAll();
        m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", type, "80000020-1600000000"));
    }
    // One run whose non-fatal flag is kept.
    int Run(int* nonFatal)
    {
        CSyncEngine& engine = MakeEngine(nullptr);
        const int result = engine.Run();
        *nonFatal = engine.HasNonFatalError();
        m_engine.reset();
        return result;
    }
    // Download Orders of one order, as Quillet runs it.
    int DownloadOrder(int id)
    {
        CIntList numbers(1);
        numbers.Add(static_cast<int*>(new int(id)));
        CSyncEngine& engine = MakeEngine(nullptr);
        const int result = engine.SyncOrderList(numbers);
        m_engine.reset();
        return result;
    }
    // The value of the transaction's link to its order, or "none".
    std::string TxnLink(const std::string& refNumber)
    {
        const std::string txn = sim::ObjectAround(CompanyState(), "\"RefNumber\": \"" + refNumber + "\"");
        // The store id may hold '+' and '/': found as text, not as a pattern.
        const size_t name = txn.find("\"DataExtName\": \"" + SyncIdName() + "\"");
        if (name == std::string::npos)
            return "none";
        const std::vector<std::string> value =
            sim::Matches(txn.substr(name, txn.find('}', name) - name), "\"DataExtValue\": \"([^\"]*)\"");
        return value.empty() ? "none" : value[0];
    }
};

// An order with option lines becomes an invoice whose first line has rate
// 13.00 and amount 26.00 and whose item was added for the ordered product
// and linked both ways; a store product gets an item too. A second run from
// the same point finds everything and adds nothing on either side.
TEST_F(OrderProductSimulated, AnOrderAndAProductReachQuickBooksOnce)
{
    LoadCompany("");
    LoadStoreWithOrders(
        "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"taxable\": 1}, "
        "{\"id\": 2, \"code\": \"B-2\", \"name\": \"Bell\", \"price\": 3, \"modified\": true}",
        "{\"id\": 11, \"date\": 1700000000, \"ship_fname\": \"Cy\", \"ship_lname\": \"Moe\", \"bill_fname\": \"Cy\", "
        "\"bill_lname\": \"Moe\", \"pay_method\": \"Check\", \"items\": [{\"product_id\": 1, \"code\": \"A-1\", "
        "\"name\": \"Anvil\", \"price\": 10, \"quantity\": 2, \"options\": [{\"attr_code\": \"finish\", "
        "\"opt_code\": \"matte\", \"price\": 1.5}, {\"attr_code\": \"size\", \"opt_code\": \"L\", \"price\": 1.5}]}]}");
    m_profile.m_orderSyncFlags = 1;
    m_profile.m_lastOrder = 10;
    m_profile.m_productSyncFlags = 0x1;
    m_profile.m_productSyncDirection = 1;
    m_profile.m_paymentMappings.RemoveAll();
    m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, "80000020-1600000000"));
    std::string errors;
    ASSERT_TRUE(m_profile.Validate(errors)) << errors;

    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ(11, m_profile.m_lastOrder);
    const std::string company = CompanyState();
    EXPECT_EQ(1u, Count(company, "\"RefNumber\": \"(11)\""));
    EXPECT_EQ(1u, Count(company, "\"Rate\": \"(13.00)\", \"Amount\": \"26.00\""));
    EXPECT_EQ(1u, Count(company, "\"Desc\": \"(Anvil\\\\nfinish: matte\\\\nsize: L)\""));
    const std::vector<std::string> anvil =
        sim::Matches(sim::ObjectAround(company, "\"Name\": \"A-1\""), "\"ListID\": \"([^\"]+)\"");
    const std::vector<std::string> bell =
        sim::Matches(sim::ObjectAround(company, "\"Name\": \"B-2\""), "\"ListID\": \"([^\"]+)\"");
    // The item's own ListID follows its references'.
    ASSERT_FALSE(anvil.empty());
    ASSERT_FALSE(bell.empty());
    const std::string store = StoreState();
    EXPECT_NE(std::string::npos, sim::ObjectAround(store, "\"qb_listid\": \"" + anvil.back() + "\"").find("\"A-1\""));
    EXPECT_NE(std::string::npos, sim::ObjectAround(store, "\"qb_listid\": \"" + bell.back() + "\"").find("\"B-2\""));

    // Again from the same point.
    m_profile.m_lastOrder = 10;
    ASSERT_NE("", StoreControl("journal/clear", "{}"));
    ASSERT_TRUE(qbsim::Control("clear_journal").ok);
    ASSERT_EQ(1, RunOnce());
    for (const std::string& request : QBRequests()) {
        if (request.compare(0, 10, "DataExtDef") != 0) {
            EXPECT_EQ(std::string::npos, request.find("Add")) << request;
        }
    }
    for (const std::string& action : StoreActions())
        EXPECT_TRUE(action == "ORDS" || action == "PRDS" || action.compare(0, 7, "screen ") == 0) << action;
    EXPECT_EQ(1u, Count(CompanyState(), "\"RefNumber\": \"(11)\""));
}

// An order's product first linked by name to a same-named QuickBooks item
// that holds no price and no description: the product phase of the same
// run, QuickBooks winning, keeps the store's name and price (the link is a
// first one, made by the order phase).
TEST_F(OrderProductSimulated, AnOrdersFirstLinkToASparseItemKeepsTheStoresValues)
{
    for (const int direction : {0, 2}) {
        SCOPED_TRACE(direction);
        LoadCompany("", ", \"items\": [{\"ListID\": \"80000100-1600000000\", \"_kind\": \"ItemNonInventory\", "
                        "\"Name\": \"A-1\", \"SalesOrPurchase\": {\"AccountRef\": {\"ListID\": "
                        "\"80000010-1600000000\"}}}]");
        LoadStoreWithOrders("{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10}",
                            "{\"id\": 11, \"date\": 1700000000, \"ship_fname\": \"Cy\", \"ship_lname\": \"Moe\", "
                            "\"bill_fname\": \"Cy\", \"bill_lname\": \"Moe\", \"pay_method\": \"Check\", "
                            "\"items\": [{\"product_id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, "
                            "\"quantity\": 1}]}");
        OrdersOnly();
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_productSyncDirection = direction;
        m_profile.m_productSyncResolution = 1;
        m_profile.m_lastSynchronization.clear();
        ASSERT_EQ(1, RunOnce());
        const std::string product = sim::ObjectAround(StoreState(), "\"code\": \"A-1\"");
        EXPECT_NE(std::string::npos, product.find("\"qb_listid\": \"80000100-1600000000\"")) << product;
        EXPECT_NE(std::string::npos, product.find("\"name\": \"Anvil\"")) << product;
        EXPECT_NE(std::string::npos, product.find("\"price\": 10")) << product;
    }
}

// A transaction whose link to its order cannot be written stands; "Last
// Order" stays before it while the orders after it are still created, so
// the next run downloads it again, finds the transaction by its number and
// writes the link (a failure there ends the phase), and only then moves on
// and counts the order. For each of the three documents.
TEST_F(OrderProductSimulated, ATransactionLeftUnlinkedIsLinkedByTheNextRun)
{
    struct Case {
        int type;
        const char* label;
    };
    for (const Case& c : {Case{ORDER_INVOICE, "Invoice"}, Case{ORDER_SALES_RECEIPT, "Sales Receipt"},
                          Case{ORDER_SALES_ORDER, "Sales Order"}}) {
        SCOPED_TRACE(c.label);
        std::remove(m_logPath.c_str());
        m_settings.m_ordersDownloaded = 0;
        LoadLinkedCompany();
        LoadOrders({11, 12, 13});
        OrdersOnly(c.type);
        ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"DataExtAddRq\", \"statusCode\": 3180, "
                                    "\"statusMessage\": \"There was an error when saving a data extension.\"}"));
        int nonFatal = 0;
        ASSERT_EQ(1, Run(&nonFatal));
        EXPECT_EQ(1, nonFatal);
        EXPECT_EQ(10, m_profile.m_lastOrder);
        EXPECT_EQ(2, m_settings.m_ordersDownloaded);
        EXPECT_EQ("none", TxnLink("11"));
        EXPECT_EQ("12", TxnLink("12"));
        EXPECT_EQ("13", TxnLink("13"));
        EXPECT_EQ(1u, LoggedStart(std::string("Unable to link ") + c.label + " '11' to Kestrine Order #11: "));
        EXPECT_EQ(1u, LoggedStart("Unable to link "));
        EXPECT_EQ(0u, Logged("Out of sequence order detected."));

        // The link cannot be written at the next run either: the phase ends
        // there and "Last Order" stays.
        ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"DataExtAddRq\", \"statusCode\": 3180, "
                                    "\"statusMessage\": \"There was an error when saving a data extension.\"}"));
        EXPECT_EQ(0, Run(&nonFatal));
        EXPECT_EQ(10, m_profile.m_lastOrder);
        EXPECT_EQ("none", TxnLink("11"));

        // A clean run.
        ASSERT_EQ(1, Run(&nonFatal));
        EXPECT_EQ(13, m_profile.m_lastOrder);
        EXPECT_EQ("11", TxnLink("11"));
        const std::string company = CompanyState();
        for (const char* ref : {"11", "12", "13"})
            EXPECT_EQ(1u, Count(company, std::string("\"RefNumber\": \"(") + ref + ")\"")) << ref;
        EXPECT_EQ(3, m_settings.m_ordersDownloaded);
        EXPECT_EQ(1u, Logged(std::string("Skipping Kestrine Order #11 as ") + c.label + " '11' already exists"));
    }
}

// An order counts once in "Orders Downloaded" and "Order Total", whatever
// stops its run between the transaction's add and the link: the run that
// finds the transaction and writes the link counts it. A link whose reply
// was lost is looked for at once, since the next run would take the linked
// transaction for one counted before.
TEST_F(OrderProductSimulated, AnOrderCountsOnceWhateverStopsItsRunBeforeTheLink)
{
    struct Case {
        const char* what;
        const char* fault;
        int firstRun;
    };
    const Case cases[] = {
        {"the add's reply lost", "{\"kind\": \"lost\", \"request\": \"InvoiceAddRq\", \"nth\": 2}", 0},
        {"the add's reply cut", "{\"kind\": \"cutoff\", \"request\": \"InvoiceAddRq\", \"nth\": 2, \"at\": 90}", 0},
        {"the link refused", "{\"kind\": \"status\", \"request\": \"DataExtAddRq\", \"nth\": 2, \"statusCode\": 3180, "
                             "\"statusMessage\": \"There was an error when saving a data extension.\"}",
         1},
        // QuickBooks wrote the link: the run looks again and counts the order.
        {"the link's reply lost", "{\"kind\": \"lost\", \"request\": \"DataExtAddRq\", \"nth\": 2}", 1},
        {"the link's reply cut", "{\"kind\": \"cutoff\", \"request\": \"DataExtAddRq\", \"nth\": 2, \"at\": 60}", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(m_logPath.c_str());
        m_settings.m_ordersDownloaded = 0;
        m_settings.m_orderTotal = 0;
        LoadLinkedCompany();
        LoadOrders({11, 12, 13});
        OrdersOnly();
        ASSERT_TRUE(qbsim::AddFault(c.fault));
        int nonFatal = 0;
        EXPECT_EQ(c.firstRun, Run(&nonFatal));
        ASSERT_TRUE(qbsim::ClearFaults());
        ASSERT_EQ(1, Run(&nonFatal));
        EXPECT_EQ(13, m_profile.m_lastOrder);
        const std::string company = CompanyState();
        for (const char* ref : {"11", "12", "13"}) {
            EXPECT_EQ(1u, Count(company, std::string("\"RefNumber\": \"(") + ref + ")\"")) << ref;
            EXPECT_EQ(ref, TxnLink(ref));
        }
        EXPECT_EQ(3, m_settings.m_ordersDownloaded);
        EXPECT_DOUBLE_EQ(30.0, m_settings.m_orderTotal);
    }
}

// Without a mapping to the transaction's number the duplicate check has no
// number to look for: the transaction is found by the TxnID kept with the
// profile, so "Last Order" stays before an unlinked transaction as with the
// number, and the next run links it instead of adding it a second time.
TEST_F(OrderProductSimulated, AnUnlinkedTransactionWithoutAReferenceNumberIsLinkedByTheNextRun)
{
    LoadLinkedCompany();
    LoadOrders({11, 12});
    OrdersOnly();
    MapNoRefNumber(MAPPINGS_INVOICES);
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"DataExtAddRq\", \"statusCode\": 3180, "
                                "\"statusMessage\": \"There was an error when saving a data extension.\"}"));
    int nonFatal = 0;
    ASSERT_EQ(1, Run(&nonFatal));
    EXPECT_EQ(1, nonFatal);
    EXPECT_EQ(10, m_profile.m_lastOrder);
    EXPECT_EQ(1, m_settings.m_ordersDownloaded);
    const std::vector<std::string> lines = LogLines();
    const auto unlinked = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.compare(0, 15, "Unable to link ") == 0;
    });
    ASSERT_NE(lines.end(), unlinked);
    EXPECT_NE(std::string::npos, unlinked->find("to Kestrine Order #11: "));
    EXPECT_NE(std::string::npos, unlinked->find("next synchronization"));

    ASSERT_EQ(1, Run(&nonFatal));
    EXPECT_EQ(12, m_profile.m_lastOrder);
    EXPECT_EQ(2, m_settings.m_ordersDownloaded);
    EXPECT_EQ(2u, Count(CompanyState(), "\"(TxnID)\""));
    EXPECT_EQ(1u, LoggedStart("Skipping Kestrine Order #11 as Invoice "));
    EXPECT_EQ(1u, LoggedStart("Skipping Kestrine Order #12 as Invoice "));
    EXPECT_EQ(2u, Count(CompanyState(), "\"DataExtValue\": \"(1[12])\""));
    // Both linked and passed: nothing is kept any longer.
    EXPECT_TRUE(m_profile.m_madeOrders.empty());
}

// A profile whose invoices map no "refnumber": an add whose reply was lost
// (QuickBooks made the transaction) and a run stopped after the add before
// the link leave the order to the next run of a new process, which finds
// the transaction by what the profile kept in the registry and links it;
// each order is one transaction, counted once.
TEST_F(OrderProductSimulated, AnOrderIsMadeOnceWhateverStopsItsRunAfterTheAdd)
{
    struct Case {
        const char* what;
        std::vector<const char*> faults;
        int firstRun;
        size_t madeByFirstRun;  // transactions
    };
    const Case cases[] = {
        {"the add's reply lost", {"{\"kind\": \"lost\", \"request\": \"InvoiceAddRq\"}"}, 0, 1},
        {"the add's reply cut", {"{\"kind\": \"cutoff\", \"request\": \"InvoiceAddRq\", \"at\": 90}"}, 0, 1},
        // As a kill right after the add's reply: the link is not written and
        // nothing in the run can tell whether it stands.
        {"stopped before the link",
         {"{\"kind\": \"hresult\", \"request\": \"DataExtAddRq\"}",
          "{\"kind\": \"hresult\", \"request\": \"InvoiceQueryRq\"}"},
         1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(m_logPath.c_str());
        m_settings.m_ordersDownloaded = 0;
        m_profile.m_madeOrders.clear();
        LoadLinkedCompany();
        LoadOrders({11, 12});
        OrdersOnly();
        MapNoRefNumber(MAPPINGS_INVOICES);
        ASSERT_EQ(kRegOk, m_profile.Save());
        ASSERT_EQ(kRegOk, m_profile.SaveLastOrder());
        ASSERT_EQ(kRegOk, m_profile.SaveMadeOrders());
        for (const char* fault : c.faults)
            ASSERT_TRUE(qbsim::AddFault(fault));
        int nonFatal = 0;
        EXPECT_EQ(c.firstRun, Run(&nonFatal));
        ASSERT_TRUE(qbsim::ClearFaults());
        EXPECT_EQ(c.madeByFirstRun, Count(CompanyState(), "\"(TxnID)\""));
        ASSERT_EQ(kRegOk, m_profile.Reload());
        EXPECT_EQ(10, m_profile.m_lastOrder);
        ASSERT_EQ(1u, m_profile.m_madeOrders.count(11));

        ASSERT_EQ(1, Run(&nonFatal));
        EXPECT_EQ(12, m_profile.m_lastOrder);
        const std::string company = CompanyState();
        EXPECT_EQ(2u, Count(company, "\"(TxnID)\""));
        EXPECT_EQ(1u, Count(company, "\"DataExtValue\": \"(11)\""));
        EXPECT_EQ(1u, Count(company, "\"DataExtValue\": \"(12)\""));
        EXPECT_EQ(1u, LoggedStart("Skipping Kestrine Order #11 as Invoice "));
        EXPECT_EQ(2, m_settings.m_ordersDownloaded);
        EXPECT_TRUE(m_profile.m_madeOrders.empty());
    }
}

// Without a "refnumber" mapping, an add QuickBooks refused (a closed
// period, an inactive item) made nothing, so the next run has nothing to
// look for: it adds the order's own transaction, and the unlinked one a
// person made for that customer on that day keeps no link.
TEST_F(OrderProductSimulated, ARefusedAddLeavesNothingForTheNextRunToTake)
{
    struct Case {
        int type;
        int mappings;
        const char* label;
        const char* list;     // the company's list of that document
        const char* request;  // its add
    };
    const Case cases[] = {
        {ORDER_INVOICE, MAPPINGS_INVOICES, "Invoice", "invoices", "InvoiceAddRq"},
        {ORDER_SALES_RECEIPT, MAPPINGS_SALES_RECEIPTS, "Sales Receipt", "sales_receipts", "SalesReceiptAddRq"},
        {ORDER_SALES_ORDER, MAPPINGS_SALES_ORDERS, "Sales Order", "sales_orders", "SalesOrderAddRq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::remove(m_logPath.c_str());
        m_profile.m_madeOrders.clear();
        LoadLinkedCompany(std::string(", \"") + c.list +
                          "\": [{\"TxnID\": \"7-1600000000\", \"RefNumber\": \"H-7\", \"TxnDate\": \"2023-11-14\", "
                          "\"CustomerRef\": {\"ListID\": \"80000090-1600000000\"}}], \"customers\": "
                          "[{\"ListID\": \"80000090-1600000000\", \"Name\": \"Cy Moe\"}]");
        LoadOrders({11});
        OrdersOnly(c.type);
        MapNoRefNumber(c.mappings);
        ASSERT_EQ(kRegOk, m_profile.Save());
        ASSERT_EQ(kRegOk, m_profile.SaveLastOrder());
        ASSERT_EQ(kRegOk, m_profile.SaveMadeOrders());
        ASSERT_TRUE(qbsim::AddFault(std::string("{\"kind\": \"status\", \"request\": \"") + c.request +
                                    "\", \"statusCode\": 3180, \"statusMessage\": \"There was an error when saving "
                                    "the transaction. QuickBooks error message: The date is in a closed period.\"}"));
        int nonFatal = 0;
        EXPECT_EQ(0, Run(&nonFatal));
        ASSERT_TRUE(qbsim::ClearFaults());
        EXPECT_EQ(1u, Count(CompanyState(), "\"(TxnID)\""));
        ASSERT_EQ(kRegOk, m_profile.Reload());
        EXPECT_EQ(0u, m_profile.m_madeOrders.count(11));

        ASSERT_EQ(1, Run(&nonFatal));
        EXPECT_EQ(11, m_profile.m_lastOrder);
        EXPECT_EQ("none", TxnLink("H-7"));
        EXPECT_EQ(2u, Count(CompanyState(), "\"(TxnID)\""));
        EXPECT_EQ(1u, Count(CompanyState(), "\"DataExtValue\": \"(11)\""));
        EXPECT_EQ(0u, LoggedStart("Skipping Kestrine Order #11 "));
    }
}

// The refusal's twins: an add whose answer never came (the reply lost or
// cut, the run killed right after QuickBooks made the transaction) may have
// made it, so "Made Orders" keeps the entry and the next run finds that
// transaction instead of adding a second one. (With a hand-made transaction
// of that customer and day beside it, the limit the docs name applies.)
TEST_F(OrderProductSimulated, AnAddWhoseAnswerNeverCameIsFoundAgainNotMadeTwice)
{
    struct Case {
        int type;
        int mappings;
        const char* label;
        const char* request;
    };
    const Case types[] = {
        {ORDER_INVOICE, MAPPINGS_INVOICES, "Invoice", "InvoiceAddRq"},
        {ORDER_SALES_RECEIPT, MAPPINGS_SALES_RECEIPTS, "Sales Receipt", "SalesReceiptAddRq"},
        {ORDER_SALES_ORDER, MAPPINGS_SALES_ORDERS, "Sales Order", "SalesOrderAddRq"},
    };
    enum Break { kLost, kCut, kKilled };
    for (const Case& c : types) {
        for (const Break how : {kLost, kCut, kKilled}) {
            SCOPED_TRACE(std::string(c.label) + (how == kLost ? ", reply lost" : how == kCut ? ", reply cut" : ", killed"));
            std::remove(m_logPath.c_str());
            m_profile.m_madeOrders.clear();
            LoadLinkedCompany(", \"customers\": [{\"ListID\": \"80000090-1600000000\", \"Name\": \"Cy Moe\"}]");
            LoadOrders({11});
            OrdersOnly(c.type);
            MapNoRefNumber(c.mappings);
            ASSERT_EQ(kRegOk, m_profile.Save());
            ASSERT_EQ(kRegOk, m_profile.SaveLastOrder());
            ASSERT_EQ(kRegOk, m_profile.SaveMadeOrders());
            int nonFatal = 0;
            if (how == kKilled) {
                killed::CKillableRegistry killable(m_registry);
                SetRegistryApi(&killable);
                killed::CKillingFactory factory(qbsim::ProcessorFactory(), killed::KillPoint{c.request, "", true},
                                                killable);
                killed::CKillableHttpFactory http(qbsim::HttpRequestFactory(), killable);
                CSyncEngine& engine = MakeEngine(nullptr);
                engine.SetTransports(&factory, &http);
                RunAndStamp(engine);
                m_engine.reset();
                SetRegistryApi(&m_registry);
                ASSERT_TRUE(factory.Killed());
            } else {
                ASSERT_TRUE(qbsim::AddFault(std::string("{\"kind\": \"") + (how == kLost ? "lost" : "cutoff") +
                                            "\", \"request\": \"" + c.request + "\"" +
                                            (how == kCut ? ", \"at\": 60}" : "}")));
                EXPECT_EQ(0, Run(&nonFatal));
                ASSERT_TRUE(qbsim::ClearFaults());
            }
            EXPECT_EQ(1u, Count(CompanyState(), "\"(TxnID)\""));
            ASSERT_EQ(kRegOk, m_profile.Reload());
            EXPECT_EQ(1u, m_profile.m_madeOrders.count(11));

            ASSERT_EQ(1, Run(&nonFatal));
            EXPECT_EQ(11, m_profile.m_lastOrder);
            EXPECT_EQ(1u, Count(CompanyState(), "\"(TxnID)\""));
            EXPECT_EQ(1u, Count(CompanyState(), "\"DataExtValue\": \"(11)\""));
        }
    }
}

// Guest orders 11 and 12 of one customer and date, invoices without a
// "refnumber": 11's invoice is made but QuickBooks refuses its link, and
// 12's add fails before QuickBooks sees it. Among that customer's invoices
// of the day, the one "Made Orders" keeps for 11 is not 12's: Download
// Orders of 12 makes 12's own invoice and leaves 11's to 11.
TEST_F(OrderProductSimulated, AnUnansweredAddNeverTakesTheTransactionKeptForAnotherOrder)
{
    LoadLinkedCompany(", \"customers\": [{\"ListID\": \"80000090-1600000000\", \"Name\": \"Cy Moe\"}]");
    LoadOrders({11, 12});
    OrdersOnly();
    MapNoRefNumber(MAPPINGS_INVOICES);
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"DataExtAddRq\", \"statusCode\": 3180, "
                                "\"statusMessage\": \"There was an error when saving a data extension.\"}"));
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"hresult\", \"request\": \"InvoiceAddRq\", \"nth\": 2}"));
    int nonFatal = 0;
    EXPECT_EQ(0, Run(&nonFatal));
    ASSERT_TRUE(qbsim::ClearFaults());
    ASSERT_EQ(1u, Count(CompanyState(), "\"(TxnID)\""));
    ASSERT_EQ(1u, m_profile.m_madeOrders.count(11));
    ASSERT_EQ(1u, m_profile.m_madeOrders.count(12));
    const std::string made11 = m_profile.m_madeOrders[11].txnID;
    ASSERT_NE("", made11);

    ASSERT_EQ(1, DownloadOrder(12));
    const std::string company = CompanyState();
    EXPECT_EQ(2u, Count(company, "\"(TxnID)\""));
    EXPECT_EQ(1u, Count(company, "\"DataExtValue\": \"(12)\""));
    const std::string invoice11 = sim::ObjectAround(company, "\"TxnID\": \"" + made11 + "\"");
    EXPECT_EQ("", SyncIdOf(invoice11)) << invoice11;
}

// Download Orders of order 5, which "Last Order" has passed, whose add's
// reply is lost: the invoice stands, unlinked, and "Made Orders" keeps the
// add. A Synchronize in between forgets only linked orders, so Download
// Orders of 5 again finds that invoice by customer and date and links it.
TEST_F(OrderProductSimulated, AnUnlinkedOrderBeforeLastOrderOutlastsASynchronize)
{
    LoadLinkedCompany();
    LoadOrders({5});
    OrdersOnly();
    MapNoRefNumber(MAPPINGS_INVOICES);
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"lost\", \"request\": \"InvoiceAddRq\"}"));
    EXPECT_EQ(0, DownloadOrder(5));
    ASSERT_TRUE(qbsim::ClearFaults());
    ASSERT_EQ(1u, Count(CompanyState(), "\"(TxnID)\""));

    int nonFatal = 0;
    ASSERT_EQ(1, Run(&nonFatal));
    EXPECT_EQ(10, m_profile.m_lastOrder);

    ASSERT_EQ(1, DownloadOrder(5));
    const std::string company = CompanyState();
    EXPECT_EQ(1u, Count(company, "\"(TxnID)\""));
    EXPECT_EQ(1u, Count(company, "\"DataExtValue\": \"(5)\""));
}

// With the gap rule on: order 11 stays unlinked, 12 is in QuickBooks
// already without its link (made from the order: it carries the order's
// date), 14 leaves a gap. All three end as transactions once, 12 is linked
// when it is found, and neither the found 12 nor the gap moves "Last Order"
// past the unlinked 11; the next run links 11 and, finding 12 and 14
// present, moves past the gap that the first run judged.
TEST_F(OrderProductSimulated, AFoundDuplicateAndAGapAfterAnUnlinkedOrderKeepLastOrderBeforeIt)
{
    LoadLinkedCompany(", \"invoices\": [{\"TxnID\": \"5-1600000000\", \"RefNumber\": \"12\", \"TxnDate\": "
                      "\"2023-11-14\", \"CustomerRef\": {\"ListID\": \"80000090-1600000000\"}, "
                      "\"ARAccountRef\": {\"ListID\": \"80000020-1600000000\"}}], \"customers\": "
                      "[{\"ListID\": \"80000090-1600000000\", \"Name\": \"Cy Moe\"}]");
    LoadOrders({11, 12, 14});
    OrdersOnly();
    m_profile.m_orderDetectOutOfSequence = 1;
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"DataExtAddRq\", \"statusCode\": 3180, "
                                "\"statusMessage\": \"There was an error when saving a data extension.\"}"));
    int nonFatal = 0;
    ASSERT_EQ(1, Run(&nonFatal));
    EXPECT_EQ(10, m_profile.m_lastOrder);
    EXPECT_EQ("none", TxnLink("11"));
    EXPECT_EQ("12", TxnLink("12"));
    EXPECT_EQ("14", TxnLink("14"));
    EXPECT_EQ(1u, Logged("Skipping Kestrine Order #12 as Invoice '12' already exists"));
    EXPECT_EQ(1u, Logged("Out of sequence order detected."));

    ASSERT_EQ(1, Run(&nonFatal));
    EXPECT_EQ(14, m_profile.m_lastOrder);
    EXPECT_EQ("11", TxnLink("11"));
    EXPECT_EQ(3u, Count(CompanyState(), "\"(TxnID)\""));
    EXPECT_EQ(1u, Logged("Out of sequence order detected."));
}

// Download Orders of an order whose transaction is present without its
// link: the link is written and nothing is added.
TEST_F(OrderProductSimulated, DownloadingAnOrderAgainLinksItsTransaction)
{
    LoadLinkedCompany(", \"invoices\": [{\"TxnID\": \"5-1600000000\", \"RefNumber\": \"12\", \"TxnDate\": "
                      "\"2023-11-14\", \"CustomerRef\": {\"ListID\": \"80000090-1600000000\"}, "
                      "\"ARAccountRef\": {\"ListID\": \"80000020-1600000000\"}}], \"customers\": "
                      "[{\"ListID\": \"80000090-1600000000\", \"Name\": \"Cy Moe\"}]");
    LoadOrders({12});
    OrdersOnly();
    CIntList numbers(1);
    numbers.Add(static_cast<int*>(new int(12)));
    CSyncEngine& engine = MakeEngine(nullptr);
    ASSERT_EQ(1, engine.SyncOrderList(numbers));
    EXPECT_EQ(1, engine.HasNonFatalError());
    m_engine.reset();
    EXPECT_EQ("12", TxnLink("12"));
    EXPECT_EQ(1u, Count(CompanyState(), "\"(TxnID)\""));
}

}  // namespace
