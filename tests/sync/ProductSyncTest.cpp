// The product phase against the store simulator and a small QuickBooks
// company, reading both sides afterwards.
#include "sync/PhaseTestSupport.h"

#ifndef _WIN32

#include <algorithm>

namespace {

class ProductSyncTest : public PhaseTest {
protected:
    ProductSyncTest()
    {
        m_profile.m_productSyncFlags = 0x1 | 0x2;
        m_profile.m_productSyncResolution = 0;
        m_syncId = "SyncID-" + m_profile.GetStoreCode();
        m_syncIv = "SyncIV-" + m_profile.GetStoreCode();
    }

    miniqb::Item& Linked(miniqb::Item& item, int productId)
    {
        item.exts.push_back({QB_OWNER_ID, m_syncId, std::to_string(productId)});
        return item;
    }

    // A run of the product driver alone after a synchronization at the
    // given time (empty: never).
    int RunProducts(int direction, const std::string& lastSynchronization = std::string())
    {
        m_profile.m_productSyncDirection = direction;
        m_profile.m_lastSynchronization = lastSynchronization;
        return Engine().SyncProducts();
    }

    std::string m_syncId, m_syncIv;
};

// QuickBooks to store: a group is priced from its components (inventory
// 5.00/3.00 twice, non-inventory 1.00 three times), and is taxable only
// when each component is.
TEST_F(ProductSyncTest, AGroupIsPricedAndTaxedFromItsComponents)
{
    SetStore("\"products\": []");
    miniqb::Item& inventory = m_qb.AddItem("ItemInventory", "Hammer");
    inventory.salesPrice = 5;
    inventory.purchaseCost = 3;
    inventory.taxCode = TAXABLE;
    miniqb::Item& nonInventory = m_qb.AddItem("ItemNonInventory", "Nails");
    nonInventory.sopPrice = 1;
    nonInventory.taxCode = NON_TAXABLE;
    const std::string hammer = inventory.listID, nails = nonInventory.listID;
    miniqb::Item& group = m_qb.AddItem("ItemGroup", "Kit");
    group.lines = {{hammer, 2}, {nails, 3}};

    ASSERT_EQ(1, RunProducts(2));
    EXPECT_EQ("13.0", Store("[p['price'] for p in st['products'] if p['code'] == 'Kit'][0]"));
    EXPECT_EQ("6.0", Store("[p['cost'] for p in st['products'] if p['code'] == 'Kit'][0]"));
    EXPECT_EQ("0", Store("[p['taxable'] for p in st['products'] if p['code'] == 'Kit'][0]"));
    EXPECT_EQ("1", Store("[p['taxable'] for p in st['products'] if p['code'] == 'Hammer'][0]"));
    EXPECT_EQ(3, m_engine->GetCounter(COUNT_STORE_PRODUCTS_ADDED));
    // Each item now names its product; quantity-tracking items also the
    // quantity sent.
    for (const char* name : {"Hammer", "Nails", "Kit"}) {
        SCOPED_TRACE(name);
        const std::string id = m_qb.ExtValue(m_qb.FindItem(name)->exts, m_syncId);
        EXPECT_EQ(m_qb.FindItem(name)->listID,
                  Store("[p['qb_listid'] for p in st['products'] if p['id'] == " + id + "][0]"));
    }
    EXPECT_EQ("0", m_qb.ExtValue(m_qb.FindItem("Hammer")->exts, m_syncIv));
    EXPECT_EQ("<none>", m_qb.ExtValue(m_qb.FindItem("Nails")->exts, m_syncIv));

    // A second run right after creates and changes nothing on either side.
    const std::string before = Store("json.dumps(st['products'], sort_keys=True)");
    Sim()->Control("journal/clear", "{}");
    ASSERT_EQ(1, RunProducts(2, "2099-01-01T00:00:00"));
    EXPECT_EQ("", StoreActions());
    EXPECT_EQ(before, Store("json.dumps(st['products'], sort_keys=True)"));
}

// An unchanged inventory item is sent again only when its quantity differs
// from the one last sent.
TEST_F(ProductSyncTest, AnUnchangedItemGoesAgainOnlyWithANewQuantity)
{
    SetStore("\"products\": [{\"id\": 4, \"code\": \"Hammer\", \"inventory_active\": 1, \"inventory_stock\": 5}]");
    miniqb::Item& item = Linked(m_qb.AddItem("ItemInventory", "Hammer"), 4);
    item.quantityOnHand = 5;
    item.exts.push_back({QB_OWNER_ID, m_syncIv, "5"});

    ASSERT_EQ(1, RunProducts(2, "2025-01-01T00:00:00"));
    EXPECT_EQ("", StoreActions());

    m_qb.FindItem("Hammer")->quantityOnHand = 8;
    ASSERT_EQ(1, RunProducts(2, "2025-01-01T00:00:00"));
    // Only the stock goes, QuickBooks to store being the only way: no text
    // that the store's list would have to tell from a shortened form.
    EXPECT_EQ("PSYC", StoreActions());
    EXPECT_EQ("8", Store("st['products'][0]['inventory_stock']"));
    EXPECT_EQ("8", m_qb.ExtValue(m_qb.FindItem("Hammer")->exts, m_syncIv));
    EXPECT_EQ(1, m_engine->GetCounter(COUNT_STORE_PRODUCTS_UPDATED));
}

// Only items whose selective custom field holds "Y" (any case) go to the store.
TEST_F(ProductSyncTest, TheSelectiveFieldChoosesTheItems)
{
    m_profile.m_productFieldSelective = "Web";
    SetStore("\"products\": []");
    m_qb.AddItem("ItemNonInventory", "Shown").exts.push_back({"0", "Web", "y"});
    m_qb.AddItem("ItemNonInventory", "Hidden").exts.push_back({"0", "Web", "no"});
    m_qb.AddItem("ItemNonInventory", "Plain");
    m_qb.AddItem("ItemService", "Labour").exts.push_back({"0", "Web", "Y"});
    ASSERT_EQ(1, RunProducts(2));
    EXPECT_EQ("['Shown']", Store("[p['code'] for p in st['products']]"));
}

// With direction 2 and 150 items every item moves the bar by 100/151.
TEST_F(ProductSyncTest, EachItemOfAPassMovesTheBarEvenly)
{
    m_profile.m_productSyncFlags = 0;
    SetStore("\"products\": []");
    for (int i = 0; i < 150; ++i)
        m_qb.AddItem("ItemNonInventory", "Item " + std::to_string(i));
    ASSERT_EQ(1, RunProducts(2));
    std::vector<std::string> steps = m_window.Lines("step ");
    ASSERT_EQ(151u, steps.size());
    char expected[64];
    std::snprintf(expected, sizeof expected, "step %.4f", 100.0 / 151);
    EXPECT_TRUE(std::all_of(steps.begin(), steps.end(), [&](const std::string& s) { return s == expected; }));
    EXPECT_EQ("Synchronizing products from QuickBooks: 150 of 150", m_window.m_statuses.back());
}

// Store to QuickBooks: a product that tracks no inventory gets a
// non-inventory item even with an asset account; one that does gets an
// inventory item with its stock; both are linked both ways.
TEST_F(ProductSyncTest, NewProductsGetItemsOfTheirKind)
{
    SetStore("\"products\": [{\"id\": 1, \"code\": \"Anvil\", \"name\": \"A heavy anvil\", \"price\": 12.5, "
             "\"taxable\": 1, \"inventory_active\": 1, \"inventory_stock\": 4, \"modified\": true}, "
             "{\"id\": 2, \"code\": \"Poster\", \"price\": 3, \"modified\": true}]");
    ASSERT_EQ(1, RunProducts(1));
    ASSERT_NE(nullptr, m_qb.FindItem("Anvil"));
    ASSERT_NE(nullptr, m_qb.FindItem("Poster"));
    EXPECT_EQ("ItemInventory", m_qb.FindItem("Anvil")->type);
    EXPECT_EQ(4, m_qb.FindItem("Anvil")->quantityOnHand);
    EXPECT_EQ(TAXABLE, m_qb.FindItem("Anvil")->taxCode);
    EXPECT_EQ("ASSET-1", m_qb.FindItem("Anvil")->assetAccount);
    EXPECT_EQ("ItemNonInventory", m_qb.FindItem("Poster")->type);
    EXPECT_EQ(NON_TAXABLE, m_qb.FindItem("Poster")->taxCode);
    EXPECT_EQ("4", m_qb.ExtValue(m_qb.FindItem("Anvil")->exts, m_syncIv));
    EXPECT_EQ("2", m_qb.ExtValue(m_qb.FindItem("Poster")->exts, m_syncId));
    EXPECT_EQ(m_qb.FindItem("Poster")->listID, Store("st['products'][1]['qb_listid']"));
    EXPECT_EQ(2, m_engine->GetCounter(COUNT_QB_PRODUCTS_ADDED));

    // Nothing changed since: the next incremental run sends nothing.
    m_qb.requests.clear();
    Sim()->Control("journal/clear", "{}");
    ASSERT_EQ(1, RunProducts(1, "2099-01-01T00:00:00"));
    EXPECT_EQ("PRDS", StoreActions());
    EXPECT_EQ(0, m_qb.Count("ItemInventoryModRq") + m_qb.Count("ItemNonInventoryModRq"));
}

// Deleted store products: one linked to an item that names another product
// is acknowledged without touching the item; one whose item names it makes
// the item inactive, with the modification of the item's own form.
TEST_F(ProductSyncTest, DeletedProductsAreAcknowledged)
{
    SetStore("\"products\": [{\"id\": 3, \"code\": \"Old\", \"deleted\": 1, \"qb_listid\": \"LINKED-ELSEWHERE\"}, "
             "{\"id\": 5, \"code\": \"Gone\", \"deleted\": 1, \"qb_listid\": \"PAPER\"}, "
             "{\"id\": 6, \"code\": \"Never\", \"deleted\": 1}]");
    miniqb::Item& other = Linked(m_qb.AddItem("ItemInventory", "Other"), 9);
    other.listID = "LINKED-ELSEWHERE";
    miniqb::Item& paper = Linked(m_qb.AddItem("ItemNonInventory", "Paper"), 5);
    paper.listID = "PAPER";
    paper.expenseAccount = "EXP-1";

    ASSERT_EQ(1, RunProducts(1));
    EXPECT_TRUE(m_qb.FindItem("Other")->active);
    EXPECT_EQ("9", m_qb.ExtValue(m_qb.FindItem("Other")->exts, m_syncId));
    EXPECT_FALSE(m_qb.FindItem("Paper")->active);
    EXPECT_EQ("-1", m_qb.ExtValue(m_qb.FindItem("Paper")->exts, m_syncId));
    EXPECT_EQ("[]", Store("st['products']"));
    EXPECT_EQ("PRDS PDEL PDEL PDEL", StoreActions());
}

// A product whose item is gone is unlinked; a store refusal of an item's
// product ("not found") drops the item's link and the pass goes on.
TEST_F(ProductSyncTest, MissingRecordsLoseTheirLinks)
{
    SetStore("\"products\": [{\"id\": 7, \"code\": \"Lost\", \"qb_listid\": \"NO-SUCH-ITEM\", \"modified\": true}]");
    miniqb::Item& orphan = Linked(m_qb.AddItem("ItemInventory", "Orphan"), 42);
    orphan.exts.push_back({QB_OWNER_ID, m_syncIv, "3"});
    m_qb.AddItem("ItemNonInventory", "Fresh");

    ASSERT_EQ(1, RunProducts(0));
    EXPECT_EQ("none", Store("st['products'][0]['qb_listid']"));
    EXPECT_EQ("<none>", m_qb.ExtValue(m_qb.FindItem("Orphan")->exts, m_syncId));
    EXPECT_EQ("<none>", m_qb.ExtValue(m_qb.FindItem("Orphan")->exts, m_syncIv));
    EXPECT_NE("<none>", m_qb.ExtValue(m_qb.FindItem("Fresh")->exts, m_syncId));
    EXPECT_TRUE(m_engine->HasNonFatalError());
}

// A product update the store reports as done without naming the product
// cannot link the item to anything: it is a store error.
TEST_F(ProductSyncTest, AnUpdateWithoutTheProductIsAStoreError)
{
    SetStore("\"products\": []");
    m_qb.AddItem("ItemNonInventory", "Widget");
    Sim()->Fault("{\"fault\": \"replace\", \"action\": \"PSYC\", \"body\": \"<?xml version=\\\"1.0\\\"?>"
                 "<TandrelResponse version=\\\"5.0200\\\"><Status success=\\\"1\\\" message=\\\"Product added\\\"/>"
                 "</TandrelResponse>\"}");
    EXPECT_EQ(0, RunProducts(2));
    EXPECT_EQ(1u, m_window.Lines("error: Kestrine Error: ").size());
    EXPECT_EQ("<none>", m_qb.ExtValue(m_qb.FindItem("Widget")->exts, m_syncId));
}

// One failing request of each kind in either simulator: the pass ends with
// its error, and a clean rerun completes the work without duplicates.
TEST_F(ProductSyncTest, AFailedRequestEndsThePassAndARerunCompletesIt)
{
    struct Case {
        const char* qbElement;  // or null
        const char* storeAction;
        const char* error;
    };
    const Case cases[] = {
        {"ItemQueryRq", nullptr, "error: QuickBooks Error: "},  // the list of items
        {"DataExtAddRq", nullptr, "error: QuickBooks Error: "},
        {"ItemNonInventoryAddRq", nullptr, "error: QuickBooks Error: "},
        {nullptr, "PSYC", "error: Kestrine Error: Database is locked"},
        {nullptr, "PRDS", "error: Kestrine Error: Database is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qbElement ? c.qbElement : c.storeAction);
        m_qb.items.clear();
        m_window.m_calls.clear();
        SetStore("\"products\": [{\"id\": 1, \"code\": \"Poster\", \"price\": 3, \"modified\": true}]");
        m_qb.AddItem("ItemNonInventory", "Widget");
        if (c.qbElement)
            m_qb.FailNext(c.qbElement);
        else
            Sim()->Fault(std::string("{\"fault\": \"error\", \"action\": \"") + c.storeAction +
                         "\", \"error\": \"Database is locked\"}");
        EXPECT_EQ(0, RunProducts(0));
        EXPECT_EQ(1u, m_window.Lines(c.error).size());

        Sim()->Control("faults/clear", "{}");
        // Changes not sent yet: a full scan finds them again.
        m_profile.m_productSyncFlags |= 0x10;
        ASSERT_EQ(1, RunProducts(0));
        EXPECT_EQ(2u, m_qb.items.size());
        EXPECT_EQ(2, std::stoi(Store("len(st['products'])")));
        for (const miniqb::Item& item : m_qb.items) {
            EXPECT_EQ(item.listID, Store("[p['qb_listid'] for p in st['products'] if p['code'] == '" + item.name +
                                         "'][0]"));
        }
    }
}

}  // namespace

#endif
