// Whole runs of the engine against both simulators: the QuickBooks company
// of tools/qbsim (which checks every request against QuickBooks' schema and
// rules) and the store of tools/storesim, both read back afterwards.
// Native build: the test starts the QuickBooks simulator itself.
#include "sync/PhaseTestSupport.h"

#ifndef _WIN32

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/PaymentMethodMapping.h"
#include "support/QBSim.h"

namespace {

const char kSample[] = "/tools/qbsim/fixtures/sample.json";

class QBSimulator {
public:
    QBSimulator()
    {
        m_dir = "/tmp/tandrel-qbsim-phases-" + std::to_string(getpid());
        const std::string command = "PYTHONDONTWRITEBYTECODE=1 python3 " + storesim::SourceDir() +
                                    "/tools/qbsim/qbsim.py start --dir " + m_dir + " --state " +
                                    storesim::SourceDir() + kSample + " --owner " + std::to_string(getpid()) +
                                    " > /dev/null";
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(m_dir + "/address");
            std::getline(in, m_address);
        }
        setenv("QBSIM_ADDRESS", m_address.c_str(), 1);
    }
    ~QBSimulator()
    {
        const std::string command =
            "python3 " + storesim::SourceDir() + "/tools/qbsim/qbsim.py stop --dir " + m_dir + " > /dev/null";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "the QuickBooks simulator in %s did not stop\n", m_dir.c_str());
    }
    const std::string& Address() const { return m_address; }

private:
    std::string m_dir;
    std::string m_address;
};

class SimulatorsTest : public PhaseTest {
protected:
    static QBSimulator* QB()
    {
        static QBSimulator qb;
        return &qb;
    }

    SimulatorsTest() : m_factory(QB()->Address())
    {
        EXPECT_FALSE(QB()->Address().empty()) << "the QuickBooks simulator did not start";
        qbsim::Reset();
        m_profile.m_productAccountIncome = "80000010-1600000000";
        m_profile.m_productAccountCogs = "80000011-1600000000";
        m_profile.m_productAccountAsset = "80000012-1600000000";
        m_profile.m_productAccountExpense = "80000014-1600000000";
        m_profile.m_productTaxableTaxCode = "80000001-1600000000";
        m_profile.m_productNonTaxableTaxCode = "80000002-1600000000";
        m_profile.m_orderSyncFlags = 1;
        m_profile.m_lastOrder = 10;
        m_profile.m_customerSyncDirection = 1;
        m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, "80000020-1600000000"));
        m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("Visa", ORDER_SALES_RECEIPT, "80000041-1600000000"));
        m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("PO", ORDER_SALES_ORDER, ""));
        for (int type = 0; type < 3; ++type) {
            COrderSettings& block = m_profile.GetOrderSettings(type);
            block.m_prefix = "W";
            block.m_syncTerms = 1;
            block.m_syncShipping = 1;
            block.m_syncShippingCreateInvoiceLine = 1;
            block.m_syncShippingLineItem = "80000047-1700000000";  // "Shipping"
            block.m_syncTax = 1;
            block.m_syncTaxLineItem = "80000047-1700000000";
            block.m_syncTaxInvoice = "80000033-1600000000";  // "County Tax"
        }
    }

    // A Python expression over the company's state ("d").
    std::string Company(const std::string& expression) { return Query(qbsim::State(), expression); }

    // The whole run, with the engine's transports pointed at both simulators.
    int RunAll()
    {
        m_engine = std::make_unique<CSyncEngine>(m_profile, &m_window, REFRESH_SHOW_COUNTERS);
        m_engine->SetTransports(&m_factory, &m_http);
        return m_engine->Run();
    }

    CQBSimProcessorFactory m_factory;
};

std::string Order(int id, const char* payMethod, int customer)
{
    return "{\"id\": " + std::to_string(id) + ", \"date\": 1700000000, \"cust_id\": " + std::to_string(customer) +
           ", \"bill_fname\": \"Eve\", \"bill_lname\": \"Stone\", \"ship_fname\": \"Eve\", \"ship_lname\": \"Stone\", "
           "\"ship_addr1\": \"1 Main St\", \"ship_city\": \"Oslo\", \"pay_method\": \"" + payMethod + "\", "
           "\"items\": [{\"product_id\": 1, \"code\": \"ANVIL-1\", \"name\": \"Anvil\", \"price\": 10, \"quantity\": 2, "
           "\"options\": [{\"attr_code\": \"finish\", \"opt_code\": \"matte\", \"price\": 1.5}, "
           "{\"attr_code\": \"size\", \"opt_code\": \"L\", \"price\": 1.5}]}, "
           "{\"code\": \"ZITHER\", \"name\": \"Zither\", \"price\": 99, \"quantity\": 1}], "
           "\"charges\": [{\"type\": \"SHIPPING\", \"desc\": \"Shipping: Overnight Express Delivery\", \"amount\": 5}, "
           "{\"type\": \"TAX\", \"desc\": \"Sales Tax\", \"amount\": 2.1}]}";
}

// Orders of the three documents and both product passes in one run: what
// QuickBooks and the store hold afterwards, and a second run that adds
// nothing to either.
TEST_F(SimulatorsTest, AWholeRunWritesBothSidesOnceAndASecondRunNothing)
{
    m_profile.m_productSyncDirection = 0;
    m_profile.m_productSyncFlags = 0x1 | 0x2;
    SetStore("\"products\": [{\"id\": 1, \"code\": \"ANVIL-1\", \"name\": \"Anvil\", \"price\": 10, \"taxable\": 1, "
             "\"inventory_active\": 1, \"inventory_stock\": 6}, "
             "{\"id\": 2, \"code\": \"POSTER\", \"name\": \"Poster\", \"price\": 3, \"modified\": true}], "
             "\"customers\": [{\"id\": 1, \"login\": \"eve\", \"ship_fname\": \"Eve\", \"ship_lname\": \"Stone\"}], "
             "\"orders\": [" + Order(11, "Check", 1) + ", " + Order(12, "Visa", 1) + ", " + Order(13, "PO", 0) + "]");

    ASSERT_EQ(1, RunAll()) << (m_window.Lines("error: ").empty() ? "" : m_window.Lines("error: ")[0]);
    EXPECT_TRUE(m_window.Lines("error: ").empty());
    EXPECT_EQ(13, m_profile.m_lastOrder);

    // The three documents, each linked to its order.
    EXPECT_EQ("W11", Company("[i['RefNumber'] for i in d['invoices'] if i.get('RefNumber') == 'W11'][0]"));
    EXPECT_EQ("1", Company("len([r for r in d['sales_receipts'] if r.get('RefNumber') == 'W12'])"));
    EXPECT_EQ("1", Company("len([r for r in d['sales_orders'] if r.get('RefNumber') == 'W13'])"));
    EXPECT_EQ("['11']", Company("[x['DataExtValue'] for i in d['invoices'] if i.get('RefNumber') == 'W11' "
                                "for x in i.get('DataExtRet', []) if x['DataExtName'].startswith('SyncID-')]"));
    // The option line: rate 13.00, amount 26.00, three lines of text.
    EXPECT_EQ("('13.00', '26.00', 'Anvil\\nfinish: matte\\nsize: L')",
              Company("[(l.get('Rate'), l.get('Amount'), l.get('Desc')) for i in d['invoices'] "
                      "if i.get('RefNumber') == 'W11' for kind, l in i['_lines']][0]"));
    // One item per product, one ship method cut to 15 characters.
    EXPECT_EQ("1", Company("len([i for i in d['items'] if i['Name'] == 'ANVIL-1'])"));
    EXPECT_EQ("1", Company("len([i for i in d['items'] if i['Name'] == 'ZITHER'])"));
    EXPECT_EQ("1", Company("len([s for s in d['ship_methods'] if s['Name'] == 'Overnight Expre'])"));
    // The product added to QuickBooks from the store and linked back.
    EXPECT_EQ(Company("[i['ListID'] for i in d['items'] if i['Name'] == 'POSTER'][0]"),
              Store("[p['qb_listid'] for p in st['products'] if p['code'] == 'POSTER'][0]"));
    EXPECT_EQ(Company("[i['ListID'] for i in d['items'] if i['Name'] == 'ANVIL-1'][0]"),
              Store("[p['qb_listid'] for p in st['products'] if p['code'] == 'ANVIL-1'][0]"));
    // The store's stock follows the item's quantity on hand.
    EXPECT_EQ(Company("[i['QuantityOnHand'] for i in d['items'] if i['Name'] == 'ANVIL-1'][0]"),
              Store("[p['inventory_stock'] for p in st['products'] if p['code'] == 'ANVIL-1'][0]"));
    // The store customer became a QuickBooks customer linked both ways.
    const std::string eve = Company("[c['ListID'] for c in d['customers'] if c['Name'] == 'eve'][0]");
    EXPECT_EQ(eve, Store("st['customers'][0]['qb_listid']"));

    // Again from the same point: nothing is added on either side.
    const std::string items = Company("len(d['items'])");
    const std::string customers = Company("len(d['customers'])");
    const std::string store = Store("json.dumps([st['products'], st['customers']], sort_keys=True)");
    m_profile.m_lastOrder = 10;
    m_profile.StampLastSynchronization();
    Sim()->Control("journal/clear", "{}");
    ASSERT_EQ(1, RunAll());
    EXPECT_EQ(items, Company("len(d['items'])"));
    EXPECT_EQ(customers, Company("len(d['customers'])"));
    EXPECT_EQ("1", Company("len(d['sales_orders'])"));
    EXPECT_EQ("1", Company("len(d['sales_receipts'])"));
    EXPECT_EQ(store, Store("json.dumps([st['products'], st['customers']], sort_keys=True)"));
    EXPECT_EQ("", Query(Sim()->Journal(), "' '.join(e['action'] for e in d if e.get('action') in ('PSYC', 'CSYC', 'PDEL'))"));
}

// Every item of the sample company goes to the store, and every product
// changed in the store goes back to its item with the modification of the
// item's kind, each accepted by QuickBooks' schema and rules.
TEST_F(SimulatorsTest, ItemsOfEveryKindGoToTheStoreAndBack)
{
    m_profile.m_orderSyncFlags = 0;
    m_profile.m_productSyncFlags = 0x2;
    m_profile.m_productSyncDirection = 2;
    SetStore("\"products\": []");
    ASSERT_EQ(1, RunAll()) << (m_window.Lines("error: ").empty() ? "" : m_window.Lines("error: ")[0]);
    const std::string kinds = "('ItemInventory', 'ItemNonInventory', 'ItemInventoryAssembly', 'ItemGroup')";
    const std::string synced = Company("sorted(i['Name'] for i in d['items'] if i['_kind'] in " + kinds + ")");
    EXPECT_EQ(synced, Store("sorted(p['code'] for p in st['products'])"));
    EXPECT_EQ("[]", Company("[i['Name'] for i in d['items'] if i['_kind'] in " + kinds +
                            " and not any(x['DataExtName'].startswith('SyncID-') for x in i.get('DataExtRet', []))]"));

    // Changed in the store (its name): each product goes back to its item.
    Sim()->Control("state", Query(Sim()->State(), "json.dumps(dict(d, stores=[dict(st, products=[dict(p, modified=True, "
                                                  "name=p['name'] + ' (2)') for p in st['products']])]))"));
    m_profile.m_productSyncDirection = 1;
    m_profile.StampLastSynchronization();
    ASSERT_EQ(1, RunAll()) << (m_window.Lines("error: ").empty() ? "" : m_window.Lines("error: ")[0]);
    EXPECT_TRUE(m_window.Lines("error: ").empty());
    EXPECT_TRUE(Logged("Updating QB Item Group 'Kitchen Kit'/Kestrine Product 'Kitchen Kit'"));
    EXPECT_TRUE(Logged("Updating QB Inventory Assembly Item 'Cabinet Set'/Kestrine Product 'Cabinet Set'"));
    EXPECT_TRUE(Logged("Updating QB Non Inventory Item 'Walnut Shelf'/Kestrine Product 'Walnut Shelf'"));
    EXPECT_EQ(std::stoi(Company("len([i for i in d['items'] if i['_kind'] in " + kinds + "])")),
              m_engine->GetCounter(COUNT_QB_PRODUCTS_UPDATED));
}

// The texts of the store below, in UTF-8 as the store writes them, and as
// Python literals for the checks of both sides' states.
// Café “Noir” – 5€
const char kCafe[] = "Caf\xC3\xA9 \xE2\x80\x9CNoir\xE2\x80\x9D \xE2\x80\x93 5\xE2\x82\xAC";
const char kCafePy[] = "'Caf\\u00e9 \\u201cNoir\\u201d \\u2013 5\\u20ac'";
// Benoît’s Pâté…
const char kPate[] = "Beno\xC3\xAEt\xE2\x80\x99s P\xC3\xA2t\xC3\xA9\xE2\x80\xA6";
const char kPatePy[] = "'Beno\\u00eet\\u2019s P\\u00e2t\\u00e9\\u2026'";

// A store of accented and typographic texts: two products, a customer and
// an order of both products.
std::string AccentedStore()
{
    return std::string("\"products\": [") +
           "{\"id\": 1, \"code\": \"CAFE-NOIR\", \"name\": \"" + kCafe + "\", \"price\": 5, \"modified\": true}, "
           "{\"id\": 2, \"code\": \"CR\xC3\x88ME-BR\xC3\x9BL\xC3\x89\x45\", \"name\": \"" + kPate +
           "\", \"price\": 7, \"modified\": true}], "
           "\"customers\": [{\"id\": 1, \"login\": \"benoit\", \"ship_fname\": \"Beno\xC3\xAEt\", "
           "\"ship_lname\": \"O\xE2\x80\x99" "Brien\", \"ship_comp\": \"\xE2\x80\x9C" "Chez \xC3\x89lodie\xE2\x80\x9D\", "
           "\"ship_city\": \"Besan\xC3\xA7on\", \"modified\": true}], "
           "\"orders\": [{\"id\": 11, \"date\": 1700000000, \"cust_id\": 1, \"bill_fname\": \"Beno\xC3\xAEt\", "
           "\"bill_lname\": \"O\xE2\x80\x99" "Brien\", \"ship_fname\": \"Beno\xC3\xAEt\", \"ship_lname\": "
           "\"O\xE2\x80\x99" "Brien\", \"ship_addr1\": \"1 Rue de l\xE2\x80\x99\xC3\x89glise\", \"ship_city\": "
           "\"Besan\xC3\xA7on\", \"pay_method\": \"Check\", "
           "\"items\": [{\"product_id\": 1, \"code\": \"CAFE-NOIR\", \"name\": \"" + kCafe + "\", \"price\": 5, "
           "\"quantity\": 2}, {\"product_id\": 2, \"code\": \"CR\xC3\x88ME-BR\xC3\x9BL\xC3\x89\x45\", \"name\": \"" +
           kPate + "\", \"price\": 7, \"quantity\": 1}], "
           "\"charges\": [{\"type\": \"SHIPPING\", \"desc\": \"Livraison \xE2\x80\x93 express\", \"amount\": 5}]}]";
}

// The store's texts of products and customers, as ASCII-escaped JSON.
const char kStoreTexts[] =
    "json.dumps([[(p['code'], p['name']) for p in st['products'] if p['id'] in (1, 2)], "
    "[(c['login'], c['ship_fname'], c['ship_lname'], c['ship_comp'], c['ship_city']) for c in st['customers'] "
    "if c['id'] == 1]])";

// The sales description of the item of that name, whatever its kind.
std::string SalesDesc(const std::string& name)
{
    return "[i.get('SalesDesc') or i.get('SalesOrPurchase', {}).get('Desc') or i.get('SalesAndPurchase', "
           "{}).get('SalesDesc') for i in d['items'] if i['Name'] == " + name + "][0]";
}

// Accented letters and typographic quotes of a UTF-8 store reach QuickBooks
// as the same characters, and what QuickBooks sends back leaves the store's
// texts as they were, byte for byte.
TEST_F(SimulatorsTest, AccentedAndTypographicTextsCrossBothWaysUnchanged)
{
    m_profile.m_productSyncDirection = 1;
    m_profile.m_productSyncFlags = 0x1 | 0x2;
    m_profile.m_customerSyncDirection = 1;
    SetStore(AccentedStore());
    const std::string before = Store(kStoreTexts);

    ASSERT_EQ(1, RunAll()) << (m_window.Lines("error: ").empty() ? "" : m_window.Lines("error: ")[0]);
    EXPECT_TRUE(m_window.Lines("error: ").empty());

    // QuickBooks holds the characters themselves, not their UTF-8 bytes.
    EXPECT_EQ("True", Company(SalesDesc("'CAFE-NOIR'") + " == " + kCafePy));
    EXPECT_EQ("True", Company(SalesDesc("'CR\\u00c8ME-BR\\u00dbL\\u00c9E'") + " == " + kPatePy));
    EXPECT_EQ("('Beno\\xeet', 'O\\u2019Brien', '\\u201cChez \\xc9lodie\\u201d', 'Besan\\xe7on')",
              Company("ascii([(c.get('FirstName'), c.get('LastName'), c.get('CompanyName'), c.get('ShipAddress', "
                      "{}).get('City')) for c in d['customers'] if c['Name'] == 'benoit'][0])"));
    EXPECT_EQ("True", Company(std::string("any(l.get('Desc') == ") + kCafePy +
                              " for i in d['invoices'] if i.get('RefNumber') == 'W11' for kind, l in i['_lines'])"));
    EXPECT_EQ("True", Company("any(l.get('Desc') == 'Livraison \\u2013 express' for i in d['invoices'] "
                              "if i.get('RefNumber') == 'W11' for kind, l in i['_lines'])"));
    EXPECT_EQ(before, Store(kStoreTexts));

    // Everything QuickBooks holds goes back to the store, as after a change
    // in QuickBooks: the store's texts stay byte for byte as they were.
    m_profile.m_orderSyncFlags = 0;
    m_profile.m_productSyncDirection = 2;
    m_profile.m_customerSyncDirection = 2;
    // An early stamp, and the first run's writes forgotten: every record
    // looks changed in QuickBooks.
    m_profile.m_lastSynchronization = "2000-01-01T00:00:00";
    m_profile.m_agreements.clear();
    Sim()->Control("journal/clear", "{}");
    ASSERT_EQ(1, RunAll()) << (m_window.Lines("error: ").empty() ? "" : m_window.Lines("error: ")[0]);
    EXPECT_TRUE(Logged("Updating Kestrine Product 'CAFE-NOIR'/QB Item 'CAFE-NOIR'"));
    EXPECT_TRUE(Logged("Updating Kestrine Customer #1/QB Customer 'benoit'"));
    EXPECT_EQ(before, Store(kStoreTexts));
    EXPECT_EQ("False", Store("'\\ufffd' in json.dumps(st)"));
}

// A character that cp1252 lacks reaches QuickBooks as '?'. The store keeps
// its own text whenever QuickBooks sends the record back with the same
// text (as the run after one that wrote the record to QuickBooks does, when
// runs are stamped with their start); a text really changed in QuickBooks
// goes to the store with its '?'.
TEST_F(SimulatorsTest, ACharacterQuickBooksCannotHoldLeavesTheStoresTextAlone)
{
    m_profile.m_orderSyncFlags = 0;
    m_profile.m_productSyncDirection = 0;
    m_profile.m_productSyncFlags = 0x1 | 0x2;
    m_profile.m_customerSyncDirection = 0;
    m_profile.m_customerSyncFlags = 0x1;  // store customers get a QuickBooks customer
    // Łódź mug 😀; Lech Wałęsa
    SetStore("\"products\": [{\"id\": 1, \"code\": \"LODZ\", \"name\": \"\xC5\x81\xC3\xB3" "d\xC5\xBA mug "
             "\xF0\x9F\x98\x80\", \"price\": 5, \"modified\": true}], "
             "\"customers\": [{\"id\": 1, \"login\": \"lech\", \"ship_fname\": \"Lech\", \"ship_lname\": "
             "\"Wa\xC5\x82\xC4\x99sa\", \"modified\": true}]");
    const std::string texts = "ascii([st['products'][0]['name'], st['customers'][0]['ship_lname']])";
    const std::string original = Store(texts);
    ASSERT_EQ("['\\u0141\\xf3d\\u017a mug \\U0001f600', 'Wa\\u0142\\u0119sa']", original);

    ASSERT_EQ(1, RunAll()) << (m_window.Lines("error: ").empty() ? "" : m_window.Lines("error: ")[0]);
    EXPECT_EQ("'?\\xf3d? mug ?'", Company("ascii(" + SalesDesc("'LODZ'") + ")"));
    EXPECT_EQ("'Wa??sa'", Company("ascii([c.get('LastName') for c in d['customers'] if c['Name'] == 'lech'][0])"));
    EXPECT_EQ(original, Store(texts));

    // The next run: nothing changed on either side, nothing is sent. (The
    // stamp falls after the second in which run 1 wrote: a record changed
    // in the stamp's own second counts as changed.)
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    m_profile.StampLastSynchronization();
    Sim()->Control("journal/clear", "{}");
    ASSERT_EQ(1, RunAll());
    EXPECT_EQ("", Query(Sim()->Journal(), "' '.join(e['action'] for e in d if e.get('action') in ('PSYC', 'CSYC'))"));
    EXPECT_EQ(original, Store(texts));

    // Every QuickBooks record goes back to the store, these two with their
    // '?': the updates leave those texts out, the store keeps its own.
    // An early stamp, and the first run's writes forgotten: every record
    // looks changed in QuickBooks.
    m_profile.m_lastSynchronization = "2000-01-01T00:00:00";
    m_profile.m_agreements.clear();
    Sim()->Control("journal/clear", "{}");
    ASSERT_EQ(1, RunAll()) << (m_window.Lines("error: ").empty() ? "" : m_window.Lines("error: ")[0]);
    EXPECT_TRUE(Logged("Updating Kestrine Product 'LODZ'/QB Item 'LODZ'"));
    EXPECT_TRUE(Logged("Updating Kestrine Customer #1/QB Customer 'lech'"));
    EXPECT_EQ(original, Store(texts));
    EXPECT_EQ("['Tandrel_Product_Code']",
              Query(Sim()->Journal(), "[n for e in d if e.get('action') == 'PSYC' for n, v in e['fields'] "
                                      "if v.startswith('LODZ') or v.startswith('?')]"));

    // Changed in QuickBooks, the text goes to the store as QuickBooks holds it.
    const qbsim::Reply loaded = qbsim::Control(
        "load", Query(qbsim::State(), "json.dumps({'state': dict(d, items=[dict(i, SalesOrPurchase=dict("
                                      "i['SalesOrPurchase'], Desc=i['SalesOrPurchase']['Desc'] + ' XL')) "
                                      "if i['Name'] == 'LODZ' else i for i in d['items']])})"));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_EQ(1, RunAll());
    EXPECT_EQ("'?\\xf3d? mug ? XL'", Store("ascii(st['products'][0]['name'])"));
}

// Texts that the way into QuickBooks and back shortens: by the width of the
// program's own store record (a product's name, a customer's recovery
// e-mail) or by QuickBooks' (an item's name as the code, a company name, a
// first name, a city, a phone). Whichever way records go and whoever wins,
// QuickBooks sending the records back (twice) leaves every full text in the
// store; a text really changed in QuickBooks still reaches it.
TEST_F(SimulatorsTest, AShortenedFormOfAStoreTextNeverReplacesIt)
{
    struct LongText { const char* shortenedBy; const char* record; const char* field; std::string text; };
    const LongText kTexts[] = {
        {"the record", "products", "name", "Insulated travel mug " + std::string(119, 'x')},
        {"QuickBooks", "products", "code", "TRAVEL-MUG-STAINLESS-INSULATED-2024-XL"},
        {"the record", "customers", "pw_email", "maximilian.von.hohenberg-schwarzenbach.one@example.org"},
        {"QuickBooks", "customers", "ship_fname", "Maximilian-Alexander-Friedrich"},
        {"QuickBooks", "customers", "ship_comp", "Hohenberg-Schwarzenbach Feinkost Handel GmbH"},
        {"QuickBooks", "customers", "ship_city", "Hohenberg-Schwarzenbach an der Donau"},
        {"QuickBooks", "customers", "ship_phone", "+49 89 1234 5678 ext. 901"},
    };
    std::string product = "\"id\": 1, \"price\": 5, \"modified\": true";
    std::string customer = "\"id\": 1, \"login\": \"maxv\", \"ship_lname\": \"Hohenberg\", \"modified\": true";
    for (const LongText& t : kTexts)
        (std::string(t.record) == "products" ? product : customer) += ", \"" + std::string(t.field) + "\": \"" + t.text + "\"";
    auto held = [&](const LongText& t) { return Store("st['" + std::string(t.record) + "'][0]['" + t.field + "']"); };

    for (const int direction : {0, 2}) {
        for (const int resolution : {0, 1}) {
            SCOPED_TRACE("direction " + std::to_string(direction) + ", resolution " + std::to_string(resolution));
            qbsim::Reset();
            SetStore("\"products\": [{" + product + "}], \"customers\": [{" + customer + "}]");
            m_profile.m_orderSyncFlags = 0;
            m_profile.m_productSyncFlags = 0x1;
            m_profile.m_customerSyncFlags = 0x1;
            m_profile.m_productSyncDirection = 0;
            m_profile.m_customerSyncDirection = 0;
            m_profile.m_lastSynchronization.clear();
            ASSERT_EQ(1, RunAll()) << (m_window.Lines("error: ").empty() ? "" : m_window.Lines("error: ")[0]);
            ASSERT_EQ("'Insulated travel mug " + std::string(79, 'x') + "'",
                      Company("repr(" + SalesDesc("'TRAVEL-MUG-STAINLESS-INSULATED-'") + ")"));

            // QuickBooks sends every record back, as after a change there.
            m_profile.m_productSyncDirection = direction;
            m_profile.m_customerSyncDirection = direction;
            m_profile.m_productSyncResolution = resolution;
            m_profile.m_customerSyncResolution = resolution;
            for (int run = 2; run <= 3; ++run) {
                SCOPED_TRACE(run);
                m_profile.m_lastSynchronization = "2000-01-01T00:00:00";
                m_profile.m_agreements.clear();
                ASSERT_EQ(1, RunAll()) << (m_window.Lines("error: ").empty() ? "" : m_window.Lines("error: ")[0]);
                EXPECT_TRUE(Logged("Updating Kestrine Customer #1/QB Customer 'maxv'"));
                for (const LongText& t : kTexts) {
                    SCOPED_TRACE(std::string(t.field) + ", shortened by " + t.shortenedBy);
                    EXPECT_EQ(t.text, held(t));
                }
            }

            // Changed in QuickBooks, the texts reach the store.
            const qbsim::Reply loaded = qbsim::Control(
                "load", Query(qbsim::State(),
                              "json.dumps({'state': dict(d, items=[dict(i, SalesOrPurchase=dict(i['SalesOrPurchase'], "
                              "Desc='Travel mug'), EditSequence=i['EditSequence'] + '1') if i['Name'].startswith('TRAVEL-MUG') "
                              "else i for i in d['items']], "
                              "customers=[dict(c, CompanyName='Feinkost Hohenberg', Email='max@example.org', "
                              "EditSequence=c['EditSequence'] + '1') "
                              "if c['Name'] == 'maxv' else c for c in d['customers']])})"));
            ASSERT_TRUE(loaded.ok) << loaded.error;
            m_profile.m_lastSynchronization = "2000-01-01T00:00:00";
            ASSERT_EQ(1, RunAll());
            EXPECT_EQ("Travel mug", Store("st['products'][0]['name']"));
            EXPECT_EQ("Feinkost Hohenberg", Store("st['customers'][0]['ship_comp']"));
            EXPECT_EQ("max@example.org", Store("st['customers'][0]['pw_email']"));
            EXPECT_EQ(kTexts[1].text, Store("st['products'][0]['code']"));
        }
    }
}

// Prices of three and more decimals: each line's rate goes with the
// decimals QuickBooks' price type keeps, and the line amounts add up to the
// store's total (which the store rounds once, not line by line), on every
// kind of document.
TEST_F(SimulatorsTest, RatesOfManyDecimalsMakeTheTotalTheCustomerPaid)
{
    const std::string items =
        "\"items\": [{\"code\": \"PAPER\", \"name\": \"Paper\", \"price\": 3.333, \"quantity\": 3}, "
        "{\"code\": \"INK\", \"name\": \"Ink\", \"price\": 12.648, \"quantity\": 3}, "
        "{\"code\": \"PEN\", \"name\": \"Pen\", \"price\": 1.0049, \"quantity\": 1}, "
        "{\"code\": \"NIB\", \"name\": \"Nib\", \"price\": 0.0049, \"quantity\": 2}], "
        "\"charges\": [{\"type\": \"SHIPPING\", \"desc\": \"Shipping: Post\", \"amount\": 5}, "
        "{\"type\": \"TAX\", \"desc\": \"Sales Tax\", \"amount\": 2.1}]";
    std::string orders;
    const char* const kPaidBy[] = {"Check", "Visa", "PO"};
    for (int n = 0; n < 3; ++n) {
        orders += std::string(n ? ", " : "") + "{\"id\": " + std::to_string(11 + n) +
                  ", \"date\": 1700000000, \"bill_fname\": \"Eve\", \"bill_lname\": \"Stone\", \"ship_fname\": \"Eve\", "
                  "\"ship_lname\": \"Stone\", \"pay_method\": \"" + kPaidBy[n] + "\", " + items + "}";
    }
    SetStore("\"orders\": [" + orders + "]");
    ASSERT_EQ(1, RunAll()) << (m_window.Lines("error: ").empty() ? "" : m_window.Lines("error: ")[0]);

    const char* const kLists[] = {"invoices", "sales_receipts", "sales_orders"};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(kLists[n]);
        const std::string txn = "[t for t in d['" + std::string(kLists[n]) + "'] if t.get('RefNumber') == 'W" +
                                std::to_string(11 + n) + "'][0]";
        EXPECT_EQ("['3.333', '12.648', '1.0049', '0.0049']",
                  Company("[l['Rate'] for k, l in " + txn + "['_lines'] if l.get('Quantity') and "
                          "l['Rate'] not in ('5.00',)]"));
        EXPECT_EQ("56.06", Store("'%.2f' % st['orders'][" + std::to_string(n) + "]['total']"));
        EXPECT_EQ("56.06", Company("'%.2f' % sum(float(l.get('Amount') or 0) for k, l in " + txn + "['_lines'])"));
    }
}

}  // namespace

#endif
