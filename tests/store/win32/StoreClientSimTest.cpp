// The store connection over real WinInet against the store simulator: every
// connector action with the store's state checked afterwards, and the
// transport's failures (refused port, cut-off, slow and large replies).
#include "store/StoreClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "StoreSim.h"
#include "common/Value.h"

namespace {

using storesim::Json;

// The prompt the store sends when a payment round begins without a passphrase; the client copies
// it into the caller's buffer.
const char kPrompt[] = "Enter the passphrase that protects this store's payment data";

class StoreClientSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_port = storesim::ReadNumberFile("port");
        ASSERT_NE(0, m_port) << "the store simulator is not running (STORESIM_DIR)";
        ASSERT_TRUE(Control("reset", "{}").ok);
        // Each test gets a new client, made after the reset, on the simulator's default state.
        m_client.reset(NewClient(m_port));
    }

    // The caller owns the returned client; SetUp hands it to m_client. A trace path makes the
    // client write its requests to that file, as the refused-port test reads back.
    CStoreClient* NewClient(int port, const char* trace = nullptr)
    {
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/mm5/admin.vnx";
        return new CStoreClient(url.c_str(), "S1", "admin", "Secret 1!", trace);
    }

    storesim::Reply Control(const std::string& what, const char* json = nullptr)
    {
        return storesim::Control(m_port, what, json);
    }

    void AddFault(const std::string& rule) { ASSERT_TRUE(Control("faults", rule.c_str()).ok); }

    // The simulator's state, and its store S1.
    std::unique_ptr<Json> State()
    {
        std::unique_ptr<Json> state(new Json(Control("state").body));
        // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions
        // returning void; a null root prints the parser's error.
        EXPECT_NE(nullptr, state->Root()) << state->Error();
        return state;
    }
    static CJsonNode* Store(const Json& state)
    {
        // Returns null when the state has no store S1.
        return Json::FindBy(Json::Member(state.Root(), "stores"), "code", "S1");
    }

    // The form fields of the last request that the store did not read:
    // a misspelt or unexpected field shows up here.
    std::string Unread()
    {
        // Only the last request is checked, so each test calls this right after the action it
        // checks.
        Json entry(Control("journal/last").body);
        std::string names;
        for (CJsonNode* n : Json::Elements(Json::Member(entry.Root(), "unread"))) {
            int length = 0;
            names += std::string(static_cast<CJsonString*>(n)->GetText(&length)) + " ";
        }
        return names;
    }

    int m_port = 0;
    std::unique_ptr<CStoreClient> m_client;
};

TEST_F(StoreClientSimTest, MaintenancePatchAndReset)
{
    CStoreClient& c = *m_client;
    // BeginMaintenance sets S1's maintenance flag to "1" and EndMaintenance sets it back to "0".
    ASSERT_EQ(1, c.BeginMaintenance()) << c.ErrorText();
    EXPECT_EQ("", Unread());
    EXPECT_EQ("1", Json::Text(Store(*State()), "maintenance"));
    ASSERT_EQ(1, c.EndMaintenance()) << c.ErrorText();
    EXPECT_EQ("0", Json::Text(Store(*State()), "maintenance"));

    // The default state has patch core-6 but not core-7; the missing one fails with a text naming
    // it.
    EXPECT_EQ(1, c.CheckPatch("core-6")) << c.ErrorText();
    EXPECT_EQ("", Unread());
    EXPECT_EQ(0, c.CheckPatch("core-7"));
    EXPECT_STREQ("Patch 'core-7' is not installed", c.ErrorText());

    EXPECT_EQ(1, c.ResetConnector()) << c.ErrorText();
    // On success the store's message is read from the reply's root through Root(), not from
    // ErrorText.
    EXPECT_STREQ("Change tracking reset", c.Root().GetStatusMessage());
}

TEST_F(StoreClientSimTest, ProductsListSendAndDelete)
{
    CStoreClient& c = *m_client;
    CStoreProductList all(1);
    ASSERT_EQ(1, c.GetAllProducts(&all)) << c.ErrorText();
    // The default store holds three products: A-1 first, with one custom field, and a deleted one
    // last.
    ASSERT_EQ(3, all.GetCount());
    CStoreProduct* anvil = all.GetFirst();
    EXPECT_STREQ("A-1", anvil->m_code);
    EXPECT_STREQ("A heavy anvil & a bench", anvil->m_desc);
    EXPECT_DOUBLE_EQ(7.25, anvil->m_cost);
    EXPECT_EQ(5, anvil->m_inventoryStock);
    ASSERT_EQ(1, anvil->m_customFields.GetCount());
    EXPECT_STREQ("black", anvil->m_customFields.GetFirst()->GetValue());
    EXPECT_EQ(1, all.GetLast()->m_deleted);

    // Reporting a change consumes it; a deleted product stays reported.
    CStoreProductList changed(1), again(1);
    ASSERT_EQ(1, c.GetModifiedProducts(&changed)) << c.ErrorText();
    // Two of the three are flagged as changed; the second call sees only C-3, the deleted product.
    EXPECT_EQ(2, changed.GetCount());
    ASSERT_EQ(1, c.GetModifiedProducts(&again)) << c.ErrorText();
    ASSERT_EQ(1, again.GetCount());
    EXPECT_STREQ("C-3", again.GetFirst()->m_code);

    // A new product: the store assigns the id and the reply updates the record.
    CStoreProduct added;
    const double price = 9.99;
    // Text values go in as strings, inventory_stock included, while the price goes in as a pointer
    // to a double with VALUE_DOUBLE.
    added.SetField("code", "N-1", VALUE_TEXT);
    // The single byte E9 arrives in the store as the UTF-8 pair C3 A9, as checked below, so the
    // client converts text on the way out.
    added.SetField("name", "Nail & \xE9tui", VALUE_TEXT);
    added.SetField("price", &price, VALUE_DOUBLE);
    added.SetField("inventory_stock", "40", VALUE_TEXT);
    // A custom field is set by its full name with the customfields: prefix, and the store keeps it
    // under custom_fields with that same name.
    added.SetField("customfields:color", "silver", VALUE_TEXT);
    // The list id is copied into the fixed buffer directly; the store keeps it as qb_listid.
    strcpy(added.m_qbListId, "80000009-1");
    CIntKeyedList prices(1);
    // Price group id 3, the WHOLE group that ListsOfTheStore reads from the same default state.
    prices.Add(new int(3));
    ASSERT_EQ(1, c.SyncProduct(&added, STORE_SYNC_MARK, &prices, nullptr)) << c.ErrorText();
    EXPECT_EQ("", Unread());
    EXPECT_STREQ("Product added", c.Root().GetStatusMessage());
    // Three products exist, so the store gives the new one id 4 and the reply writes it back into
    // the record.
    EXPECT_EQ(4, added.m_id);
    {
        auto state = State();
        CJsonNode* p = Json::FindBy(Json::Member(Store(*state), "products"), "code", "N-1");
        ASSERT_NE(nullptr, p);
        EXPECT_EQ("4", Json::Text(p, "id"));
        EXPECT_EQ("Nail & \xC3\xA9tui", Json::Text(p, "name"));
        // The double 9.99 reaches the store as the text "9.99".
        EXPECT_EQ("9.99", Json::Text(p, "price"));
        EXPECT_EQ("40", Json::Text(p, "inventory_stock"));
        EXPECT_EQ("1", Json::Text(p, "inventory_active"));
        EXPECT_EQ("80000009-1", Json::Text(p, "qb_listid"));
        EXPECT_EQ("silver", Json::Text(Json::Member(p, "custom_fields"), "customfields:color"));
        EXPECT_EQ(1u, Json::Elements(Json::Member(p, "price_groups")).size());
        EXPECT_EQ("1", Json::Text(p, "modified"));
    }

    // An update by id changes only what was sent.
    CStoreProduct update;
    // Setting only the id and cost updates product 1, A-1, and leaves its price at 12.5; the reply
    // fills in the rest of the record, such as the name.
    update.m_id = 1;
    const double cost = 8.5;
    update.SetField("cost", &cost, VALUE_DOUBLE);
    ASSERT_EQ(1, c.SyncProduct(&update, 0, nullptr, nullptr)) << c.ErrorText();
    EXPECT_STREQ("Product updated", c.Root().GetStatusMessage());
    EXPECT_STREQ("Anvil", update.m_name);
    {
        auto state = State();
        CJsonNode* p = Json::FindBy(Json::Member(Store(*state), "products"), "code", "A-1");
        EXPECT_EQ("8.5", Json::Text(p, "cost"));
        EXPECT_EQ("12.5", Json::Text(p, "price"));
    }

    // A product linked to another QuickBooks item is refused unless told.
    CStoreProduct relink;
    // Product 2 is stored with another list id, so a plain update fails; the overwrite flag lets
    // the same record go through.
    relink.m_id = 2;
    strcpy(relink.m_qbListId, "80000077-1");
    EXPECT_EQ(0, c.SyncProduct(&relink, 0, nullptr, nullptr));
    EXPECT_STREQ("List ID mismatch", c.ErrorText());
    EXPECT_EQ(1, c.SyncProduct(&relink, STORE_SYNC_OVERWRITE_LIST_ID, nullptr, nullptr)) << c.ErrorText();

    ASSERT_EQ(1, c.DeleteProduct(2)) << c.ErrorText();
    EXPECT_EQ(nullptr, Json::FindBy(Json::Member(Store(*State()), "products"), "id", "2"));
    // Deleting a second time fails, and the error names the missing id.
    EXPECT_EQ(0, c.DeleteProduct(2));
    EXPECT_STREQ("Product #2 not found", c.ErrorText());
}

TEST_F(StoreClientSimTest, CustomersListSendAndDelete)
{
    CStoreClient& c = *m_client;
    CStoreCustomerList all(1), changed(1);
    ASSERT_EQ(1, c.GetAllCustomers(&all)) << c.ErrorText();
    // The default state has two customers, and only bob is flagged as changed.
    ASSERT_EQ(2, all.GetCount());
    EXPECT_STREQ("Bergen", all.GetFirst()->m_billCity);
    ASSERT_EQ(1, c.GetModifiedCustomers(&changed)) << c.ErrorText();
    ASSERT_EQ(1, changed.GetCount());
    EXPECT_STREQ("bob", changed.GetFirst()->m_login);

    CStoreCustomer cy;
    cy.SetField("login", "cy", VALUE_TEXT);
    // The ampersand, space and newline in these values must reach the store unchanged, as the
    // state checks below show.
    cy.SetField("password", "p&ss w0rd", VALUE_TEXT);
    cy.SetField("bill_fname", "Cy", VALUE_TEXT);
    cy.SetField("bill_addr1", "1 Main St.\nSuite 2", VALUE_TEXT);
    cy.SetField("customfields:tier", "gold", VALUE_TEXT);
    CIntKeyedList mailing(1);
    // Mailing list id 12, the NEWS list of the default state.
    mailing.Add(new int(12));
    ASSERT_EQ(1, c.SyncCustomer(&cy, STORE_SYNC_CLEAR_CHANGED | STORE_SYNC_OVERWRITE, nullptr, nullptr, &mailing))
        << c.ErrorText();
    EXPECT_EQ("", Unread());
    EXPECT_STREQ("Customer added", c.Root().GetStatusMessage());
    // Two customers exist, so the new one gets id 3.
    EXPECT_EQ(3, cy.m_id);
    {
        auto state = State();
        CJsonNode* s = Json::FindBy(Json::Member(Store(*state), "customers"), "login", "cy");
        ASSERT_NE(nullptr, s);
        EXPECT_EQ("p&ss w0rd", Json::Text(s, "password"));
        EXPECT_EQ("1 Main St.\nSuite 2", Json::Text(s, "bill_addr1"));
        EXPECT_EQ("gold", Json::Text(Json::Member(s, "custom_fields"), "customfields:tier"));
        EXPECT_EQ(1u, Json::Elements(Json::Member(s, "mailing_lists")).size());
    }

    // Customer id 2 is bob, so after the delete no customer with that login is left.
    ASSERT_EQ(1, c.DeleteCustomer(2)) << c.ErrorText();
    EXPECT_EQ(nullptr, Json::FindBy(Json::Member(Store(*State()), "customers"), "login", "bob"));
}

TEST_F(StoreClientSimTest, OrdersAndThePaymentRound)
{
    CStoreClient& c = *m_client;
    CStoreOrderList orders(1);
    // An id of 0 returns both stored orders, 11 and 12; passing 11 below returns only 12.
    ASSERT_EQ(1, c.GetNewOrders(0, &orders)) << c.ErrorText();
    EXPECT_EQ("", Unread());
    ASSERT_EQ(2, orders.GetCount());
    CStoreOrder* first = orders.GetFirst();
    EXPECT_EQ(11, first->m_id);
    EXPECT_STREQ("1700000000", first->m_date);
    EXPECT_DOUBLE_EQ(30.1, first->m_total);
    ASSERT_EQ(1, first->m_items.GetCount());
    CStoreOrderItem* line = first->m_items.GetFirst();
    EXPECT_STREQ("A-1", line->m_product.m_code);
    ASSERT_EQ(1, line->m_options.GetCount());
    EXPECT_STREQ("matte", line->m_options.GetFirst()->m_optCode);
    EXPECT_EQ(2, first->m_charges.GetCount());
    ASSERT_NE(nullptr, first->m_customer);
    EXPECT_STREQ("ann", first->m_customer->m_login);
    // Payment fields stay empty until a payment round with the passphrase returns them.
    EXPECT_EQ(0, first->m_paymentFields.GetCount());

    CStoreOrderList later(1);
    ASSERT_EQ(1, c.GetNewOrders(11, &later)) << c.ErrorText();
    ASSERT_EQ(1, later.GetCount());
    EXPECT_EQ(12, later.GetFirst()->m_id);

    CStoreOrder order;
    ASSERT_EQ(1, c.GetOrder(12, &order)) << c.ErrorText();
    EXPECT_STREQ("Check", order.m_payMethod);
    EXPECT_EQ(0, c.GetOrder(99, &order));
    EXPECT_STREQ("Order #99 not found", c.ErrorText());

    // The store wants its passphrase first; the retry lists the fields once.
    CStoreOrder paid;
    char prompt[600] = "";
    // The round takes an action and a passphrase: with neither, the store refuses and the prompt
    // buffer receives kPrompt; a wrong passphrase then fails with its own text.
    EXPECT_EQ(0, c.ProcessOrderPayment(11, "", "", prompt, sizeof prompt, &paid));
    EXPECT_STREQ("Passphrase required", c.ErrorText());
    EXPECT_STREQ(kPrompt, prompt);
    EXPECT_EQ("", Unread());
    char again[600] = "";
    EXPECT_EQ(0, c.ProcessOrderPayment(11, "", "wrong", again, sizeof again, &paid));
    EXPECT_STREQ("Invalid passphrase", c.ErrorText());
    char none[600] = "";
    // The mark action with the right passphrase sets order 11 processed and leaves the prompt
    // buffer empty.
    ASSERT_EQ(1, c.ProcessOrderPayment(11, "mark", "open sesame", none, sizeof none, &paid)) << c.ErrorText();
    EXPECT_STREQ("", none);
    EXPECT_STREQ("Payment marked as processed", c.Root().GetStatusMessage());
    // With no action and the right passphrase the store returns the two payment fields, the card
    // number last.
    ASSERT_EQ(1, c.ProcessOrderPayment(11, "", "open sesame", none, sizeof none, &paid)) << c.ErrorText();
    ASSERT_EQ(2, paid.m_paymentFields.GetCount());
    EXPECT_STREQ("4111111111111111", paid.m_paymentFields.GetLast()->m_value);
    EXPECT_EQ("1", Json::Text(Json::FindBy(Json::Member(Store(*State()), "orders"), "id", "11"), "processed"));

    CStoreOrder declined;
    // The process action on order 12 fails with the store's decline text, and the order stays
    // unprocessed.
    EXPECT_EQ(0, c.ProcessOrderPayment(12, "process", "open sesame", none, sizeof none, &declined));
    EXPECT_STREQ("Card declined", c.ErrorText());
    EXPECT_STREQ("", none);
    EXPECT_EQ("0", Json::Text(Json::FindBy(Json::Member(Store(*State()), "orders"), "id", "12"), "processed"));
}

TEST_F(StoreClientSimTest, ListsOfTheStore)
{
    CStoreClient& c = *m_client;
    CStorePaymentMethodList methods(1);
    ASSERT_EQ(1, c.GetPaymentMethods(&methods)) << c.ErrorText();
    ASSERT_EQ(1, methods.GetCount());
    EXPECT_STREQ("Cash on Delivery", methods.GetFirst()->m_name);

    // Member function pointers let one loop check the three lists that share a signature; each
    // holds one item with the expected id and code.
    const struct {
        const char* name;
        int (CStoreClient::*get)(CStoreListItemList*);
        int id;
        const char* code;
    } lists[] = {
        {"price groups", &CStoreClient::GetPriceGroups, 3, "WHOLE"},
        {"availability groups", &CStoreClient::GetAvailabilityGroups, 7, "VIP"},
        {"mailing lists", &CStoreClient::GetMailingLists, 12, "NEWS"},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        CStoreListItemList items(1);
        // Calls the listed member through its pointer on client c.
        ASSERT_EQ(1, (c.*l.get)(&items)) << c.ErrorText();
        EXPECT_EQ("", Unread());
        ASSERT_EQ(1, items.GetCount());
        EXPECT_EQ(l.id, items.GetFirst()->m_id);
        EXPECT_STREQ(l.code, items.GetFirst()->m_code);
    }

    CStoreCustomFieldList productFields(1), customerFields(1);
    ASSERT_EQ(1, c.GetProductCustomFields(&productFields)) << c.ErrorText();
    ASSERT_EQ(1, productFields.GetCount());
    // Product custom fields are checked by display name, customer ones by id, which keeps the
    // customfields: prefix.
    EXPECT_STREQ("Color", productFields.GetFirst()->GetName());
    ASSERT_EQ(1, c.GetCustomerCustomFields(&customerFields)) << c.ErrorText();
    ASSERT_EQ(1, customerFields.GetCount());
    EXPECT_STREQ("customfields:tier", customerFields.GetFirst()->m_id);
}

TEST_F(StoreClientSimTest, FaultsFailThePostWithTheirTexts)
{
    // Each fault must make GetAllProducts fail with exactly this text: a login page gives Access
    // Denied, a sessions marker at offset 8000 is still found, the no_status and status 500 faults
    // both give Unknown error, and a truncated or aborted reply, with or without a length, gives
    // the same ended-early text.
    const struct { const char* fault; const char* error; } cases[] = {
        {"{\"fault\": \"attention\", \"page\": \"login\"}", "Access Denied"},
        {"{\"fault\": \"attention\", \"page\": \"twofactor_enable\", \"style\": \"json\", \"keep\": true}",
         "Account requires two-factor authentication"},
        {"{\"fault\": \"attention\", \"page\": \"sessions\", \"keep\": true, \"offset\": 8000}",
         "There are no available Kestrine administrative sessions"},
        {"{\"fault\": \"error\", \"error\": \"Store is busy, 100% sure\"}", "Store is busy, 100% sure"},
        {"{\"fault\": \"no_status\"}", "Unknown error"},
        {"{\"fault\": \"status\", \"code\": 500}", "Unknown error"},
        {"{\"fault\": \"truncate\", \"at\": 300}", "The store's reply ended before it was complete"},
        {"{\"fault\": \"truncate\", \"at\": 300, \"length\": \"none\"}",
         "The store's reply ended before it was complete"},
        {"{\"fault\": \"abort\", \"at\": 300}", "The store's reply ended before it was complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        AddFault(c.fault);
        CStoreProductList products(1);
        EXPECT_EQ(0, m_client->GetAllProducts(&products));
        const std::string error = m_client->ErrorText();
        // Where the reset meets WinInet is up to the scheduler: while it
        // still reads the headers (the send fails), after it took the cut-off
        // body in with them (the reply just ends short), or in a later read
        // (the read fails with the socket's text). Each way fails the post.
        if (strstr(c.fault, "abort") &&
            (error.find("HttpSendRequest() Failure: ") == 0 || error == "Connection reset by peer"))
            continue;
        EXPECT_EQ(c.error, error);
    }
    // A marker past the first chunk is not an administration page.
    AddFault("{\"fault\": \"attention\", \"page\": \"sessions\", \"keep\": true, \"offset\": 9000}");
    CStoreProductList products(1);
    // Only the offset differs from the 8000 case, and the call now succeeds with all three
    // products.
    EXPECT_EQ(1, m_client->GetAllProducts(&products)) << m_client->ErrorText();
    EXPECT_EQ(3, products.GetCount());
}

TEST_F(StoreClientSimTest, RefusedPortFailsAndLeavesTwoTraceLines)
{
    const int closed = storesim::ReadNumberFile("closed_port");
    ASSERT_NE(0, closed);
    const char trace[] = "storeclient-sim-trace.log";
    // Without this, a trace left by an earlier run would be read as this one.
    remove(trace);
    {
        // The inner block destroys the client before the trace file is opened, so the read sees
        // what the client wrote.
        std::unique_ptr<CStoreClient> c(NewClient(closed, trace));
        EXPECT_EQ(0, c->BeginMaintenance());
        EXPECT_STREQ("HttpSendRequest() Failure: The attempt to connect to the server failed.", c->ErrorText());
    }
    FILE* f = fopen(trace, "r");
    ASSERT_NE(nullptr, f);
    char text[2048] = "";
    // At most 2047 bytes are read, and only those n bytes are compared.
    const size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    remove(trace);
    // Two lines, the URL and the posted form: the user name and password are masked, and the store
    // code and action fields follow in posting order.
    const std::string expected = "http://127.0.0.1:" + std::to_string(closed) +
                                 "/mm5/admin.vnx\nUserName=********&Password=********&Store_Code=S1"
                                 "&Module_Code=tandrel&Action=SUTL&Tandrel_Action=MNT1&Screen=SUTL"
                                 "&TemporarySession=1\n";
    EXPECT_EQ(expected, std::string(text, n));
}

std::string Codes(CStoreProductList& products)
{
    std::string codes;
    // A null description is written as empty; the string covers codes, names and descriptions, so
    // any of them coming back altered changes it.
    for (CStoreProduct* p = products.GetFirst(); p; p = products.GetNext())
        codes += std::string(p->m_code) + ":" + p->m_name + ":" + (p->m_desc ? p->m_desc : "") + " ";
    return codes;
}

TEST_F(StoreClientSimTest, SlowAndLargeRepliesArriveWhole)
{
    // Four hundred products make a reply of some 300 KB.
    std::string state = "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"stores\": [{\"code\": \"S1\", \"products\": [";
    for (int i = 1; i <= 400; ++i) {
        char product[400];
        snprintf(product, sizeof product,
                 "%s{\"id\": %d, \"code\": \"P-%d\", \"name\": \"Product <%d>\", \"price\": %d.25,"
                 " \"desc\": \"%0200d\", \"custom_fields\": {\"customfields:n\": \"%d\"}}",
                 i > 1 ? "," : "", i, i, i, i, i, i);
        state += product;
    }
    state += "]}]}";
    ASSERT_TRUE(Control("state", state.c_str()).ok);

    CStoreProductList plain(1);
    ASSERT_EQ(1, m_client->GetAllProducts(&plain)) << m_client->ErrorText();
    ASSERT_EQ(400, plain.GetCount());
    EXPECT_STREQ("Product <400>", plain.GetLast()->m_name);
    // The plain reply is the reference: each fault below must yield the same codes, names and
    // descriptions.
    const std::string whole = Codes(plain);

    const char* faults[] = {
        "[{\"fault\": \"split\", \"at\": [1, 8191, 8192, 8193, 16384, 100000], \"interval\": 0.01}]",
        "[{\"fault\": \"pad\", \"bytes\": 20000}]",
        "[{\"fault\": \"slow\", \"chunk\": 4000, \"interval\": 0.001}]",
    };
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        AddFault(fault);
        CStoreProductList products(1);
        ASSERT_EQ(1, m_client->GetAllProducts(&products)) << m_client->ErrorText();
        EXPECT_EQ(whole, Codes(products));
    }

    // A small reply trickled a few bytes at a time.
    ASSERT_TRUE(Control("reset", "{}").ok);
    AddFault("{\"fault\": \"slow\", \"chunk\": 7, \"interval\": 0.002}");
    CStoreCustomerList customers(1);
    ASSERT_EQ(1, m_client->GetAllCustomers(&customers)) << m_client->ErrorText();
    EXPECT_EQ(2, customers.GetCount());
}

TEST_F(StoreClientSimTest, AnEndlessReplyFailsAtTheLimitAndTheConnectionGoesOn)
{
    CStoreClient& c = *m_client;
    // 2u << 20 is 2,097,152 bytes, the 2 MB that the error text names.
    c.SetReplyLimit(2u << 20);
    // Cut inside the first order's element: the filler grows an attribute.
    AddFault("{\"fault\": \"endless\", \"action\": \"ORDS\", \"at\": 200}");
    CStoreOrderList orders(1);
    // The reply never ends, so the call fails only once the limit is crossed and the client stops
    // the request.
    EXPECT_EQ(0, c.GetNewOrders(0, &orders));
    EXPECT_STREQ("The store's reply is larger than 2 MB; the request was stopped", c.ErrorText());
    // The store list of later platforms (JSON, read through a sink).
    AddFault("{\"fault\": \"endless\", \"script\": \"json.vnx\", \"at\": 10, \"filler\": \"[\"}");
    CStoreEntryList stores(1);
    // The JSON store list hits the same limit with the same text as the order list above.
    EXPECT_EQ(0, c.LoadStoreListFromJson(&stores));
    EXPECT_STREQ("The store's reply is larger than 2 MB; the request was stopped", c.ErrorText());

    CStoreOrderList again(1);
    // The same client then reads both orders normally, so neither stopped request left the
    // connection unusable.
    ASSERT_EQ(1, c.GetNewOrders(0, &again)) << c.ErrorText();
    EXPECT_EQ(2, again.GetCount());
}

}  // namespace
