// The connector actions against canned replies: golden request bodies, the
// change-bit serialisation of products and customers, where each reply's
// records go, and the payment action's passphrase round.
#include "store/StoreClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "common/CannedHttpRequest.h"
#include "common/Value.h"

namespace {

// Fields that follow each action's own fields: the credentials passed to the fixture's client in
// form encoding (space as '+', '!' as %21), then the action field, whose code Golden appends.
const char kFrame[] =
    "UserName=admin&Password=Secret+1%21&Store_Code=S1&Module_Code=tandrel&Action=SUTL&Tandrel_Action=";

std::string Reply(const std::string& inner)
{
    // The XML declaration here states utf-8, so any reply built with this tells the client that
    // the store writes UTF-8, which the encoding tests rely on.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TandrelResponse version=\"5.0200\">\n" + inner +
           "\n</TandrelResponse>\n";
}

const std::string kOk = Reply("<Status success=\"1\"/>");

// The body an action sends: its own fields, then the frame.
std::string Golden(const std::string& own, const char* code)
{
    // An empty own part adds no '&', so for an action without fields the body starts with the
    // frame: Golden("", "MNT1") begins with UserName=.
    return own + (own.empty() ? "" : "&") + kFrame + code + "&Screen=SUTL&TemporarySession=1";
}

void AddIds(CIntKeyedList& list, std::initializer_list<int> ids)
{
    // Each id is added as a newly allocated int, the element form the list takes. Ids go out in
    // the order given: 3, 7, 12 is sent as 3%2C7%2C12.
    for (int id : ids)
        list.Add(new int(id));
}

class StoreActionsTest : public ::testing::Test {
protected:
    // The URL's path and query become the request's object name, without the leading slash, and
    // https gives port 443 and a secure request. Replacing the request factory sends every post to
    // the canned transport.
    StoreActionsTest() : client("https://store.test/mm5/admin.vnx?Screen=x", "S1", "admin", "Secret 1!", nullptr)
    {
        client.HttpClient()->SetRequestFactory(&transport);
    }

    // Runs the call against a reply and returns the body it sent.
    std::string Sent(const std::function<int()>& call, const std::string& reply = kOk, int* result = nullptr)
    {
        // The reply is queued before the call so that the call's post receives it.
        transport.AddReply(reply);
        const size_t before = transport.Sent().size();
        const int r = call();
        if (result)
            *result = r;
        // Anything other than exactly one new request, whether none or more than one, returns a
        // marker instead of a body, so the golden comparison fails visibly.
        if (transport.Sent().size() != before + 1)
            return "(no request)";
        return transport.Sent().back().body;
    }

    // Declared before client, so it is built first and destroyed last, outliving the client that
    // holds its address as request factory.
    CCannedHttpTransport transport;
    CStoreClient client;
    // Shared targets for the list actions; within one test, every action that fills the same list
    // adds to it.
    CStoreProductList products{1};
    CStoreCustomerList customers{1};
    CStoreOrderList orders{1};
    CStorePaymentMethodList methods{1};
    CStoreListItemList items{1};
    CStoreCustomFieldList fields{1};
};

TEST_F(StoreActionsTest, EveryActionSendsItsFieldsThenTheFrame)
{
    CStoreProduct product;
    CStoreCustomer customer;
    CStoreOrder order;
    // Each case gives the action code, the call and the fields sent before the frame. Form
    // encoding turns '-' into %2D and space into '+': core-6 goes as core%2D6 and -3 as %2D3.
    const struct {
        const char* code;
        std::function<int()> call;
        std::string own;
    } cases[] = {
        {"PATC", [&] { return client.CheckPatch("core-6"); }, "Patch_Code=core%2D6"},
        {"MNT1", [&] { return client.BeginMaintenance(); }, ""},
        {"MNT0", [&] { return client.EndMaintenance(); }, ""},
        {"PSYC", [&] { return client.SyncProduct(&product, 0, nullptr, nullptr); }, "Tandrel_Product_List_ID="},
        {"PDEL", [&] { return client.DeleteProduct(42); }, "Tandrel_Product_ID=42"},
        {"PRDA", [&] { return client.GetAllProducts(&products); }, ""},
        {"PRDS", [&] { return client.GetModifiedProducts(&products); }, ""},
        {"PMTH", [&] { return client.GetPaymentMethods(&methods); }, ""},
        {"ORDS", [&] { return client.GetNewOrders(0, &orders); }, "Tandrel_OrderList_Last_ID=0"},
        {"ORDR", [&] { return client.GetOrder(1017, &order); }, "Tandrel_Order_ID=1017"},
        {"ORDP", [&] { return client.ProcessOrderPayment(11, "mark", "open sesame", nullptr, 0, &order); },
         "Tandrel_Order_ID=11&Tandrel_Order_Process=mark&Tandrel_Passphrase=open+sesame"},
        {"CSYC", [&] { return client.SyncCustomer(&customer, 0, nullptr, nullptr, nullptr); },
         "Tandrel_Customer_List_ID="},
        {"CDEL", [&] { return client.DeleteCustomer(-3); }, "Tandrel_Customer_ID=%2D3"},
        {"CSTA", [&] { return client.GetAllCustomers(&customers); }, ""},
        {"CSTS", [&] { return client.GetModifiedCustomers(&customers); }, ""},
        {"AGRP", [&] { return client.GetAvailabilityGroups(&items); }, ""},
        {"PGRP", [&] { return client.GetPriceGroups(&items); }, ""},
        {"MLST", [&] { return client.GetMailingLists(&items); }, ""},
        {"PFLD", [&] { return client.GetProductCustomFields(&fields); }, ""},
        {"CFLD", [&] { return client.GetCustomerCustomFields(&fields); }, ""},
        {"RSET", [&] { return client.ResetConnector(); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        int result = 0;
        // The same bare success reply serves every case, so every action must return 1 for it.
        EXPECT_EQ(Golden(c.own, c.code), Sent(c.call, kOk, &result));
        EXPECT_EQ(1, result) << client.ErrorText();
        // Every action posts the same object name and port taken from the client's URL, securely,
        // as a form-encoded body.
        const SSentRequest& sent = transport.Sent().back();
        EXPECT_EQ("mm5/admin.vnx?Screen=x", sent.objectName);
        EXPECT_EQ(443, sent.port);
        EXPECT_EQ(1, sent.secure);
        EXPECT_NE(std::string::npos, sent.headers.find("Content-Type: application/x-www-form-urlencoded\r\n"));
    }
}

TEST_F(StoreActionsTest, RunActionAppendsTheFrameToTheCallersBody)
{
    char* body = nullptr;
    // AddFormField returns the new length of the body it builds, and RunAction needs that length
    // to append the frame.
    int length = client.AddFormField(&body, 0, "Extra", "x y");
    transport.AddReply(kOk);
    // body is passed by address because RunAction extends the caller's buffer and may move it. The
    // test therefore reads body afterwards and releases it with free.
    EXPECT_EQ(1, client.RunAction("ABCD", &body, length));
    EXPECT_EQ(Golden("Extra=x+y", "ABCD"), std::string(body));
    free(body);
}

TEST_F(StoreActionsTest, ProductSendsEachChangedFieldInTheConnectorsOrder)
{
    CStoreProduct product;
    strcpy(product.m_code, "A-1");
    strcpy(product.m_name, "Anvil & Co");
    strcpy(product.m_sku, "SKU");
    strcpy(product.m_canonicalCategory, "cat");
    strcpy(product.m_alternateDisplay, "alt");
    strcpy(product.m_image, "i.png");
    strcpy(product.m_thumbnail, "t.png");
    product.m_cost = 7.255;
    product.m_price = 12.5;
    product.m_weight = 40;
    product.m_taxable = 1;
    product.m_active = 0;
    product.m_width = 1;
    product.m_length = 2;
    product.m_height = 3.333;
    product.m_inventoryActive = 1;
    product.m_inventoryStock = 5;
    product.m_inventoryLow = -2;
    product.m_inventoryOut = 0;
    // Each bit selects one field, and the fields go out in a fixed order whatever bits are set:
    // 0x1|0x10 sends Code, then Price. Doubles go with two decimals, so 7.255 is sent as 7%2E25,
    // 3.333 as 3%2E33 and 40 as 40%2E00. 0x30000 and 0x50000 both include the inventory-active
    // bit, which goes before stock or low. 0xFFFFF raises the 20 bits that list the 20 fields,
    // including an empty Descrip, since no description was set.
    const struct { int bits; std::string fields; } cases[] = {
        {0x1 | 0x10, "Tandrel_Product_Code=A%2D1&Tandrel_Product_Price=12%2E50"},
        {0x8, "Tandrel_Product_Cost=7%2E25"},
        {0x100, "Tandrel_Product_Descrip="},
        {0x30000, "Tandrel_Product_Inventory_Active=1&Tandrel_Product_Inventory_Stock=5"},
        {0x50000, "Tandrel_Product_Inventory_Active=1&Tandrel_Product_Inventory_Low=%2D2"},
        {0xFFFFF,
         "Tandrel_Product_Code=A%2D1&Tandrel_Product_Name=Anvil+%26+Co&Tandrel_Product_SKU=SKU"
         "&Tandrel_Product_CanonicalCategory=cat&Tandrel_Product_AlternateDisplay=alt"
         "&Tandrel_Product_Cost=7%2E25&Tandrel_Product_Price=12%2E50&Tandrel_Product_Weight=40%2E00"
         "&Tandrel_Product_Image=i%2Epng&Tandrel_Product_Thumbnail=t%2Epng&Tandrel_Product_Descrip="
         "&Tandrel_Product_Taxable=1&Tandrel_Product_Active=0&Tandrel_Product_Width=1%2E00"
         "&Tandrel_Product_Length=2%2E00&Tandrel_Product_Height=3%2E33&Tandrel_Product_Inventory_Active=1"
         "&Tandrel_Product_Inventory_Stock=5&Tandrel_Product_Inventory_Low=%2D2&Tandrel_Product_Inventory_Out=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        product.m_changeBits = c.bits;
        // List_ID is sent every time, empty here because no list id was set.
        EXPECT_EQ(Golden("Tandrel_Product_List_ID=&" + c.fields, "PSYC"),
                  Sent([&] { return client.SyncProduct(&product, 0, nullptr, nullptr); }));
        // A sync with flags 0 leaves the change bits as they were, and the next case overwrites
        // them anyway.
        EXPECT_EQ(c.bits, product.m_changeBits);
    }
}

TEST_F(StoreActionsTest, ProductSendAddsIdFlagsGroupsAndChangedCustomFields)
{
    CStoreProduct product;
    product.m_id = 9;
    strcpy(product.m_qbListId, "80000001-1");
    product.SetField("customfields:finish", "matte black", VALUE_TEXT);
    product.SetField("customfields:size", "L", VALUE_TEXT);
    // A custom field that came from the store and was not changed is not sent.
    CStoreCustomField* untouched = new CStoreCustomField(&product);
    strcpy(untouched->m_id, "customfields:weight");
    // Put at the head, before the two changed fields. It is left out, and the numbering counts
    // only the fields that are sent, so finish and size become 1 and 2.
    product.m_customFields.Add(untouched, LIST_HEAD);
    // With the change bits cleared, only the id, list id, flags, groups and custom fields remain
    // to be sent.
    product.m_changeBits = 0;

    // availability stays empty. An empty list still sends its field with no value, while a null
    // list sends no field at all, as the second call shows.
    CIntKeyedList prices(1), availability(1);
    AddIds(prices, {3, 7, 12});
    // With flags 0xF the body carries Sync twice, with 1 and 0, and both overwrite fields,
    // followed by the price groups, the empty availability groups and the custom fields with their
    // count.
    EXPECT_EQ(Golden("Tandrel_Product_ID=9&Tandrel_Product_List_ID=80000001%2D1"
                     "&Tandrel_Product_Sync=1&Tandrel_Product_Sync=0&Tandrel_Product_Overwrite=1"
                     "&Tandrel_Product_Overwrite_List_ID=1"
                     "&Tandrel_Product_PriceGroups=3%2C7%2C12&Tandrel_Product_AvailabilityGroups="
                     "&Tandrel_Product_CustomField_1_ID=customfields%3Afinish"
                     "&Tandrel_Product_CustomField_1_Value=matte+black"
                     "&Tandrel_Product_CustomField_2_ID=customfields%3Asize"
                     "&Tandrel_Product_CustomField_2_Value=L&Tandrel_Product_CustomField_Count=2",
                     "PSYC"),
              Sent([&] { return client.SyncProduct(&product, 0xF, &prices, &availability); }));

    // STORE_SYNC_CLEAR_CHANGED alone gives a single Sync=0 and no overwrite fields, and the null
    // availability list drops its field. The custom fields go again, unchanged from the first
    // call.
    EXPECT_EQ(Golden("Tandrel_Product_ID=9&Tandrel_Product_List_ID=80000001%2D1"
                     "&Tandrel_Product_Sync=0&Tandrel_Product_PriceGroups=3%2C7%2C12"
                     "&Tandrel_Product_CustomField_1_ID=customfields%3Afinish"
                     "&Tandrel_Product_CustomField_1_Value=matte+black"
                     "&Tandrel_Product_CustomField_2_ID=customfields%3Asize"
                     "&Tandrel_Product_CustomField_2_Value=L&Tandrel_Product_CustomField_Count=2",
                     "PSYC"),
              Sent([&] { return client.SyncProduct(&product, STORE_SYNC_CLEAR_CHANGED, &prices, nullptr); }));
}

TEST_F(StoreActionsTest, CustomerSendsEachChangedFieldInTheConnectorsOrder)
{
    // Rows are listed in the order the fields go out, which is not bit order: Password (0x4) goes
    // before PW_Email (0x2). Each name is the key SetField takes, and setting that key raises the
    // row's bit.
    const struct { int bit; const char* field; const char* name; } rows[] = {
        {0x1, "Tandrel_Customer_Login", "login"},
        {0x4, "Tandrel_Customer_Password", "password"},
        {0x2, "Tandrel_Customer_PW_Email", "pw_email"},
        {0x8, "Tandrel_Customer_ShipFirstName", "ship_fname"},
        {0x10, "Tandrel_Customer_ShipLastName", "ship_lname"},
        {0x20, "Tandrel_Customer_ShipEmail", "ship_email"},
        {0x40, "Tandrel_Customer_ShipCompany", "ship_comp"},
        {0x80, "Tandrel_Customer_ShipPhone", "ship_phone"},
        {0x100, "Tandrel_Customer_ShipFax", "ship_fax"},
        {0x200, "Tandrel_Customer_ShipAddr", "ship_addr"},
        {0x400, "Tandrel_Customer_ShipAddr1", "ship_addr1"},
        {0x800, "Tandrel_Customer_ShipAddr2", "ship_addr2"},
        {0x1000, "Tandrel_Customer_ShipCity", "ship_city"},
        {0x2000, "Tandrel_Customer_ShipState", "ship_state"},
        {0x4000, "Tandrel_Customer_ShipZip", "ship_zip"},
        {0x8000, "Tandrel_Customer_ShipCountry", "ship_cntry"},
        {0x10000, "Tandrel_Customer_BillFirstName", "bill_fname"},
        {0x20000, "Tandrel_Customer_BillLastName", "bill_lname"},
        {0x40000, "Tandrel_Customer_BillEmail", "bill_email"},
        {0x80000, "Tandrel_Customer_BillCompany", "bill_comp"},
        {0x100000, "Tandrel_Customer_BillPhone", "bill_phone"},
        {0x200000, "Tandrel_Customer_BillFax", "bill_fax"},
        {0x400000, "Tandrel_Customer_BillAddr", "bill_addr"},
        {0x800000, "Tandrel_Customer_BillAddr1", "bill_addr1"},
        {0x1000000, "Tandrel_Customer_BillAddr2", "bill_addr2"},
        {0x2000000, "Tandrel_Customer_BillCity", "bill_city"},
        {0x4000000, "Tandrel_Customer_BillState", "bill_state"},
        {0x8000000, "Tandrel_Customer_BillZip", "bill_zip"},
        {0x10000000, "Tandrel_Customer_BillCountry", "bill_cntry"},
    };
    CStoreCustomer customer;
    std::string all;
    int n = 0;
    for (const auto& r : rows) {
        // Values are numbered by row, so Password gets v2 and PW_Email v3; the later part of the
        // test reuses them.
        const std::string value = std::string("v") + std::to_string(++n);
        customer.SetField(r.name, value.c_str(), VALUE_TEXT);
        all += std::string("&") + r.field + "=" + value;
    }
    // 29 rows raise the 29 bits from 0x1 to 0x10000000.
    EXPECT_EQ(0x1FFFFFFF, customer.m_changeBits);
    EXPECT_EQ(Golden("Tandrel_Customer_List_ID=" + all, "CSYC"),
              Sent([&] { return client.SyncCustomer(&customer, 0, nullptr, nullptr, nullptr); }));

    // The password goes before the e-mail address, whatever the bits' order.
    customer.m_changeBits = 0x2 | 0x4;
    // With an id set, Customer_ID now leads the body, before the always-sent List_ID.
    customer.m_id = 4;
    CIntKeyedList prices(1), availability(1), mailing(1);
    AddIds(prices, {1});
    AddIds(mailing, {12, 13});
    customer.SetField("customfields:tier", "gold", VALUE_TEXT);
    // Set again after SetField, so only the password and e-mail bits are raised whatever that call
    // did to them.
    customer.m_changeBits = 0x2 | 0x4;
    // STORE_SYNC_OVERWRITE adds Overwrite=1. Each group list sends its ids joined by %2C, with
    // nothing after '=' for the empty availability list, and the custom field is numbered 1 with a
    // count of 1.
    EXPECT_EQ(Golden("Tandrel_Customer_ID=4&Tandrel_Customer_List_ID=&Tandrel_Customer_Password=v2"
                     "&Tandrel_Customer_PW_Email=v3&Tandrel_Customer_Overwrite=1"
                     "&Tandrel_Customer_PriceGroups=1&Tandrel_Customer_AvailabilityGroups="
                     "&Tandrel_Customer_MailingLists=12%2C13"
                     "&Tandrel_Customer_CustomField_1_ID=customfields%3Atier"
                     "&Tandrel_Customer_CustomField_1_Value=gold&Tandrel_Customer_CustomField_Count=1",
                     "CSYC"),
              Sent([&] { return client.SyncCustomer(&customer, STORE_SYNC_OVERWRITE, &prices, &availability, &mailing); }));
}

TEST_F(StoreActionsTest, RepliesFillTargetsAndListsForTheirPostOnly)
{
    CStoreProduct product;
    // One raised bit, so the sync has a field to send.
    product.m_changeBits = 0x1;
    strcpy(product.m_code, "N-1");
    int result = 0;
    // The Product element in the reply fills the product given to this post: id 42 goes to m_id,
    // and the status message is kept on the client's root.
    Sent([&] { return client.SyncProduct(&product, 0, nullptr, nullptr); },
         Reply("<Status success=\"1\" message=\"Product added\"/><Product id=\"42\" code=\"N-1\" price=\"2\"/>"),
         &result);
    EXPECT_EQ(1, result);
    EXPECT_EQ(42, product.m_id);
    EXPECT_STREQ("Product added", client.Root().GetStatusMessage());

    // The target is gone after its post: a later reply leaves the product alone.
    Sent([&] { return client.BeginMaintenance(); }, Reply("<Status success=\"1\"/><Product id=\"99\"/>"));
    EXPECT_EQ(42, product.m_id);

    // Lists are filled by appending, also when the action fails afterwards.
    orders.Add(new CStoreOrder);
    Sent([&] { return client.GetNewOrders(10, &orders); },
         Reply("<Status success=\"1\"/><Order id=\"11\"><OrderItem code=\"A\" quantity=\"2\">"
               "<OrderOption opt_code=\"m\"/></OrderItem><Customer login=\"ann\"/></Order><Order id=\"12\"/>"),
         &result);
    EXPECT_EQ(1, result);
    // Three: the order added beforehand, then the two from the reply, appended after it.
    ASSERT_EQ(3, orders.GetCount());
    // GetFirst returns the order added beforehand, so the following GetNext yields the first order
    // from the reply.
    orders.GetFirst();
    CStoreOrder* o = orders.GetNext();
    EXPECT_EQ(11, o->m_id);
    ASSERT_EQ(1, o->m_items.GetCount());
    EXPECT_EQ(2, o->m_items.GetFirst()->m_quantity);
    ASSERT_NE(nullptr, o->m_customer);
    EXPECT_STREQ("ann", o->m_customer->m_login);
    // The Customer nested in an Order goes to that order, not to the fixture's customer list.
    EXPECT_EQ(0, customers.GetCount());

    // The status fails, yet the ListItem is still appended. Its UTF-8 name is stored in the
    // single-byte form, the pair C3 A9 becoming E9.
    Sent([&] { return client.GetPriceGroups(&items); },
         Reply("<Status success=\"0\" error=\"Nope\"/><ListItem id=\"3\" code=\"W\" name=\"Caf\xC3\xA9\"/>"),
         &result);
    EXPECT_EQ(0, result);
    // A failed status puts its error attribute into ErrorText.
    EXPECT_STREQ("Nope", client.ErrorText());
    ASSERT_EQ(1, items.GetCount());
    EXPECT_STREQ("Caf\xE9", items.GetFirst()->m_name);

    Sent([&] { return client.GetProductCustomFields(&fields); },
         Reply("<Status success=\"1\"/><CustomField id=\"customfields:color\" name=\"Color\"/>"));
    ASSERT_EQ(1, fields.GetCount());
    EXPECT_STREQ("Color", fields.GetFirst()->GetName());
    Sent([&] { return client.GetPaymentMethods(&methods); },
         Reply("<Status success=\"1\"/><PaymentMethod module=\"cod\" code=\"COD\" name=\"Cash\"/>"));
    ASSERT_EQ(1, methods.GetCount());
    EXPECT_STREQ("COD", methods.GetFirst()->m_code);
}

TEST_F(StoreActionsTest, PaymentAsksForThePassphraseAndRetriesCleanly)
{
    CStoreOrder order;
    // 16 bytes hold 15 characters plus the terminator, and "Enter the store" is exactly 15
    // characters.
    char prompt[16] = "";
    const std::string asked = Reply(
        "<Status success=\"0\" field=\"Tandrel_Passphrase\" error=\"Passphrase required\"/>"
        "<Passphrase prompt=\"Enter the store passphrase\"/>"
        "<Order id=\"11\"><PaymentField label=\"Card Type\" value=\"Visa\"/></Order>");
    // result starts at 1, so the check below shows that the call itself set 0.
    int result = 1;
    Sent([&] { return client.ProcessOrderPayment(11, "", "", prompt, sizeof prompt, &order); }, asked, &result);
    EXPECT_EQ(0, result);
    EXPECT_STREQ("Enter the store", prompt);  // a copy, cut to the buffer
    EXPECT_STREQ("Passphrase required", client.ErrorText());

    const std::string paid = Reply(
        "<Status success=\"1\" message=\"Payment information retrieved\"/>"
        "<Order id=\"11\"><PaymentField label=\"Card Type\" value=\"Visa\"/>"
        "<PaymentField label=\"Card Number\" value=\"4111\"/></Order>");
    char untouched[16] = "";
    Sent([&] { return client.ProcessOrderPayment(11, "", "open sesame", untouched, sizeof untouched, &order); },
         paid, &result);
    EXPECT_EQ(1, result) << client.ErrorText();
    // A reply with no passphrase request leaves the caller's buffer empty and the root's
    // passphrase null; the buffer from the first call is not written again.
    EXPECT_STREQ("", untouched);
    EXPECT_EQ(nullptr, client.Root().GetPassphrase());
    EXPECT_STREQ("Enter the store", prompt);
    // Two, not three: the payment field from the first, failed reply does not remain on the order.
    ASSERT_EQ(2, order.m_paymentFields.GetCount());
    EXPECT_STREQ("Card Type", order.m_paymentFields.GetFirst()->m_label);
    EXPECT_STREQ("4111", order.m_paymentFields.GetNext()->m_value);

    // A prompt exactly as long as the caller's buffer is cut inside it.
    struct {
        // 26 bytes of prompt, then 4 guard bytes, all filled with '#' so that any write beyond the
        // prompt shows up.
        char prompt[26];
        char after[4];
    } exact;
    std::memset(&exact, '#', sizeof exact);
    const std::string askedExactly = Reply(
        "<Status success=\"0\" field=\"Tandrel_Passphrase\" error=\"Passphrase required\"/>"
        "<Passphrase prompt=\"Enter the store passphrase\"/>");
    // The prompt has 26 characters, exactly the buffer size, so 25 are kept and the terminator
    // takes the last byte.
    ASSERT_EQ(sizeof exact.prompt, std::strlen("Enter the store passphrase"));
    Sent([&] { return client.ProcessOrderPayment(11, "", "", exact.prompt, sizeof exact.prompt, &order); },
         askedExactly, &result);
    EXPECT_EQ(0, result);
    EXPECT_STREQ("Enter the store passphras", exact.prompt);
    EXPECT_EQ(0, std::memcmp(exact.after, "####", 4)) << "wrote past the prompt buffer";

    // Without a passphrase request the Status's message explains the failure.
    const struct { std::string reply; const char* error; } failures[] = {
        {Reply("<Status success=\"0\" error=\"Payment processing failed\" message=\"Card %s declined\"/>"),
         "Card %s declined"},
        {Reply("<Status success=\"0\" error=\"Payment processing failed\"/>"), "Payment processing failed"},
        {"<html>no status</html>", "Unknown error"},
    };
    // A message, when present, wins over the error and is returned exactly as sent, its %s
    // included. With neither, a reply without a Status yields "Unknown error".
    for (const auto& f : failures) {
        SCOPED_TRACE(f.error);
        char none[16] = "";
        Sent([&] { return client.ProcessOrderPayment(12, "process", "open sesame", none, sizeof none, &order); },
             f.reply, &result);
        EXPECT_EQ(0, result);
        EXPECT_STREQ(f.error, client.ErrorText());
        // No passphrase was asked for, so the caller's prompt buffer stays empty.
        EXPECT_STREQ("", none);
    }
}

// Declares iso-8859-1, so after this reply texts go as the programs hold them.
const std::string kLatinReply =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<TandrelResponse><Status success=\"1\"/></TandrelResponse>";
// No declaration at all, so the client keeps whatever encoding it knew before.
const std::string kUndeclaredReply = "<TandrelResponse><Status success=\"1\"/></TandrelResponse>";

// Benoît “Noël” – 5€, as the programs hold it, and on the wire in cp1252
// and in UTF-8.
const char kAccented[] = "Beno\xEEt \x93No\xEBl\x94 \x96 5\x80";
// Each 8-bit byte is percent-encoded as its own value, and spaces become '+'.
const std::string kAccentedAsHeld = "Beno%EEt+%93No%EBl%94+%96+5%80";
// The same characters converted to UTF-8 first, so every byte of each multibyte sequence is
// percent-encoded.
const std::string kAccentedInUtf8 = "Beno%C3%AEt+%E2%80%9CNo%C3%ABl%E2%80%9D+%E2%80%93+5%E2%82%AC";

// A store that writes UTF-8 is sent its texts in UTF-8; a store that
// declares another encoding gets them as the programs hold them (cp1252).
// The connection's own fields never change: the very first request
// carries them before any reply could tell.
TEST_F(StoreActionsTest, TextsGoInTheEncodingTheStoresRepliesDeclare)
{
    const std::string utf8Reply = kOk;
    const std::string latinReply = kLatinReply;
    const std::string undeclaredReply = kUndeclaredReply;
    const std::string adminPage = "<html><title>Kestrine Administration: Login</title></html>";
    const char* name = kAccented;
    const std::string asHeld = kAccentedAsHeld;
    const std::string inUtf8 = kAccentedInUtf8;

    // Each step's sends get the step's reply too, which changes nothing.
    struct Step { const char* what; std::string reply; bool utf8; };
    // The steps run in order on one client, and each expects the state the earlier ones left:
    // undeclared replies and a page without an XML declaration keep the last declared encoding.
    const Step kSteps[] = {
        {"after a reply declared utf-8", utf8Reply, true},
        {"an undeclared reply keeps what is known", undeclaredReply, true},
        {"an administration page keeps what is known", adminPage, true},
        {"after a reply declared iso-8859-1", latinReply, false},
        {"an undeclared reply keeps that too", undeclaredReply, false},
        {"utf-8 again", utf8Reply, true},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.what);
        // The price-group list only serves to deliver the step's reply, after which
        // StoreWritesUtf8 reports 1 or 0.
        Sent([&] { return client.GetPriceGroups(&items); }, step.reply);
        EXPECT_EQ(step.utf8 ? 1 : 0, client.StoreWritesUtf8());
        const std::string& text = step.utf8 ? inUtf8 : asHeld;

        CStoreProduct product;
        product.m_id = 7;
        product.SetField("name", name, VALUE_TEXT);
        product.SetField("desc", name, VALUE_TEXT);
        product.SetField("customfields:color", name, VALUE_TEXT);
        // Name, description and custom field value all follow the store's encoding, while the
        // field id stays ASCII and is encoded the same either way.
        EXPECT_EQ(Golden("Tandrel_Product_ID=7&Tandrel_Product_List_ID=&Tandrel_Product_Name=" + text +
                             "&Tandrel_Product_Descrip=" + text + "&Tandrel_Product_CustomField_1_ID=customfields%3Acolor"
                             "&Tandrel_Product_CustomField_1_Value=" + text + "&Tandrel_Product_CustomField_Count=1",
                         "PSYC"),
                  Sent([&] { return client.SyncProduct(&product, 0, nullptr, nullptr); }, step.reply));

        CStoreCustomer customer;
        customer.SetField("ship_fname", name, VALUE_TEXT);
        customer.SetField("bill_addr1", name, VALUE_TEXT);
        EXPECT_EQ(Golden("Tandrel_Customer_List_ID=&Tandrel_Customer_ShipFirstName=" + text +
                             "&Tandrel_Customer_BillAddr1=" + text,
                         "CSYC"),
                  Sent([&] { return client.SyncCustomer(&customer, 0, nullptr, nullptr, nullptr); }, step.reply));

        CStoreOrder order;
        // The passphrase is a text too and follows the same encoding, while the empty process
        // still sends its field.
        EXPECT_EQ(Golden("Tandrel_Order_ID=3&Tandrel_Order_Process=&Tandrel_Passphrase=" + text, "ORDP"),
                  Sent([&] { return client.ProcessOrderPayment(3, "", name, nullptr, 0, &order); }, step.reply));
    }
}

// The euro sign is cp1252's 0x80, the lowest 8-bit byte: a text whose only
// 8-bit character it is still goes to a UTF-8 store in UTF-8.
TEST_F(StoreActionsTest, ATextWhoseOnly8BitCharacterIsTheEuroSignGoesInUtf8)
{
    // The default reply declares UTF-8.
    Sent([&] { return client.GetPriceGroups(&items); });
    ASSERT_EQ(1, client.StoreWritesUtf8());
    CStoreProduct product;
    product.m_id = 7;
    product.SetField("name", "Gift card 50\x80", VALUE_TEXT);
    // The single byte 80 goes out as its UTF-8 form E2 82 AC.
    EXPECT_EQ(Golden("Tandrel_Product_ID=7&Tandrel_Product_List_ID=&Tandrel_Product_Name=Gift+card+50%E2%82%AC", "PSYC"),
              Sent([&] { return client.SyncProduct(&product, 0, nullptr, nullptr); }));
}

TEST_F(StoreActionsTest, TheConnectionsOwnFieldsGoAsTheyAreHeld)
{
    // Store code, user name and password hold the single byte E9.
    CStoreClient accented("https://store.test/mm5/admin.vnx", "S\xE9", "Ren\xE9", "S\xE9same", nullptr);
    accented.HttpClient()->SetRequestFactory(&transport);
    for (int i = 0; i < 2; ++i) {
        transport.AddReply(kOk);
        accented.BeginMaintenance();
        // These fields go as held (E9 as %E9) on both passes, including the second one, sent after
        // a UTF-8 reply, even though the client then reports UTF-8.
        EXPECT_EQ("UserName=Ren%E9&Password=S%E9same&Store_Code=S%E9&Module_Code=tandrel&Action=SUTL"
                  "&Tandrel_Action=MNT1&Screen=SUTL&TemporarySession=1",
                  transport.Sent().back().body);
    }
    EXPECT_EQ(1, accented.StoreWritesUtf8());
}

// Before any reply has declared the store's encoding, the first text with
// 8-bit characters has the connection ask the store once (the price-group
// list, which changes nothing); texts of plain ASCII need no answer.
TEST_F(StoreActionsTest, AStoreWhoseEncodingIsNotKnownYetIsAskedOnce)
{
    struct Case { const char* what; std::string answer; const std::string* text; };
    // Each case pairs the answer to the client's question with the form the 8-bit text must then
    // take. Only a declared utf-8 answer gives UTF-8; the others leave texts as held.
    const Case kCases[] = {
        {"the store answers in utf-8", kOk, &kAccentedInUtf8},
        {"the store answers in iso-8859-1", kLatinReply, &kAccentedAsHeld},
        {"the answer declares nothing", kUndeclaredReply, &kAccentedAsHeld},
        {"the answer is an administration page", "<title>Kestrine Administration: Login</title>", &kAccentedAsHeld},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CCannedHttpTransport wire;
        CStoreClient fresh("https://store.test/mm5/admin.vnx", "S1", "admin", "Secret 1!", nullptr);
        fresh.HttpClient()->SetRequestFactory(&wire);

        CStoreProduct plain;
        plain.SetField("name", "Plain name", VALUE_TEXT);
        // A plain ASCII name needs no question, so exactly one request goes out.
        wire.AddReply(kUndeclaredReply);
        fresh.SyncProduct(&plain, 0, nullptr, nullptr);
        ASSERT_EQ(1u, wire.Sent().size());

        // Queued in send order: the answer to the question, then the reply to the customer sync
        // itself.
        wire.AddReply(c.answer);
        wire.AddReply(kUndeclaredReply);
        CStoreCustomer customer;
        customer.SetField("ship_fname", kAccented, VALUE_TEXT);
        fresh.SyncCustomer(&customer, 0, nullptr, nullptr, nullptr);
        ASSERT_EQ(3u, wire.Sent().size());
        // The question is the bare price-group action, with no fields of its own.
        EXPECT_EQ(Golden("", "PGRP"), wire.Sent()[1].body);
        EXPECT_EQ(Golden("Tandrel_Customer_List_ID=&Tandrel_Customer_ShipFirstName=" + *c.text, "CSYC"),
                  wire.Sent()[2].body);

        // Asked once per connection, whatever the answer was.
        wire.AddReply(kUndeclaredReply);
        // A second sync with the same 8-bit text sends only itself, with a body equal to the
        // first, whatever the answer declared.
        fresh.SyncCustomer(&customer, 0, nullptr, nullptr, nullptr);
        ASSERT_EQ(4u, wire.Sent().size());
        EXPECT_EQ(wire.Sent()[2].body, wire.Sent()[3].body);
    }
}

// A '?' that QuickBooks sends may stand for a character it could not hold.
// An update of an existing record leaves out each text that the store's
// own text (read once per connection) already reads as in cp1252, so a
// UTF-8 store keeps its characters; a text that says something else goes.
TEST_F(StoreActionsTest, AnUpdateLeavesTheStoresOwnTextsWhereQuickBooksHoldsThemWithQuestionMarks)
{
    // Łódź mug, of colour “Zółć”, and Wałęsa
    const std::string products = Reply(
        "<Status success=\"1\"/><Product id=\"7\" code=\"LODZ\" name=\"\xC5\x81\xC3\xB3" "d\xC5\xBA mug\">"
        "<CustomField id=\"customfields:color\" value=\"Z\xC3\xB3\xC5\x82\xC4\x87\"/></Product>"
        "<Product id=\"8\" code=\"WHY\" name=\"Why?\"/>");
    const std::string customers = Reply(
        "<Status success=\"1\"/><Customer id=\"3\" login=\"lech\" ship_lname=\"Wa\xC5\x82\xC4\x99sa\"/>");
    // The default reply declares UTF-8, the only case in which the store's own texts are read and
    // compared.
    Sent([&] { return client.GetPriceGroups(&items); });  // the store writes UTF-8

    struct Case { const char* what; int id; const char* name; const char* color; std::string sent; };
    // Each case gives the texts the program holds and the fields that must go, an empty string
    // meaning only the id and an empty List_ID. For product 7, a '?' where the store's text has a
    // character outside cp1252 still matches, so an unchanged name or colour is left out. Product
    // 8's "Why?" is the store's own text and is left out too, while product 9, which the store
    // does not list, and the new product 0 send their '?'.
    const Case kCases[] = {
        {"QuickBooks holds the store's texts", 7, "?\xF3" "d? mug", "Z\xF3??", ""},
        {"the name really changed", 7, "?\xF3" "d? mug XL", "Z\xF3??",
         "&Tandrel_Product_Name=%3F%C3%B3d%3F+mug+XL"},
        {"the colour really changed", 7, "?\xF3" "d? mug", "?",
         "&Tandrel_Product_CustomField_1_ID=customfields%3Acolor&Tandrel_Product_CustomField_1_Value=%3F"
         "&Tandrel_Product_CustomField_Count=1"},
        {"a text without '?' always goes", 8, "Why not", "",
         "&Tandrel_Product_Name=Why+not"},
        {"a '?' the store holds itself", 8, "Why?", "", ""},
        {"a product the store does not list", 9, "?", "", "&Tandrel_Product_Name=%3F"},
        {"a new product", 0, "?", "", "&Tandrel_Product_Name=%3F"},
    };
    bool first = true;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CStoreProduct product;
        product.m_id = c.id;
        product.SetField("name", c.name, VALUE_TEXT);
        if (c.color[0] != 0)
            product.SetField("customfields:color", c.color, VALUE_TEXT);
        const size_t before = transport.Sent().size();
        // The store's products are read once, for the first update that needs them.
        if (first)
            transport.AddReply(products);
        // A new product (id 0) sends no id field.
        const std::string id = c.id ? "Tandrel_Product_ID=" + std::to_string(c.id) + "&" : "";
        transport.AddReply(kOk);
        EXPECT_EQ(1, client.SyncProduct(&product, 0, nullptr, nullptr)) << client.ErrorText();
        EXPECT_EQ(Golden(id + "Tandrel_Product_List_ID=" + c.sent, "PSYC"), transport.Sent().back().body);
        // The first case sees two posts, the product listing and then the sync. Later cases see
        // one, because the listing is read only once per connection.
        EXPECT_EQ(first ? before + 2 : before + 1, transport.Sent().size());
        if (first) {
            EXPECT_EQ(Golden("", "PRDA"), transport.Sent()[before].body);
        }
        first = false;
    }

    CStoreCustomer customer;
    customer.m_id = 3;
    customer.SetField("ship_fname", "Lech", VALUE_TEXT);
    customer.SetField("ship_lname", "Wa??sa", VALUE_TEXT);
    // Customers have their own listing, read when the first customer update needs it, so two
    // replies are queued: the listing's, then the sync's.
    transport.AddReply(customers);
    transport.AddReply(kOk);
    EXPECT_EQ(1, client.SyncCustomer(&customer, 0, nullptr, nullptr, nullptr)) << client.ErrorText();
    EXPECT_EQ(Golden("Tandrel_Customer_ID=3&Tandrel_Customer_List_ID=&Tandrel_Customer_ShipFirstName=Lech", "CSYC"),
              transport.Sent().back().body);
    // The customer listing is the post just before the sync.
    EXPECT_EQ(Golden("", "CSTA"), transport.Sent()[transport.Sent().size() - 2].body);
}

TEST_F(StoreActionsTest, An8BitStoreGetsEveryTextAndIsNotReadFirst)
{
    // After an iso-8859-1 reply, the store's texts are not read before an update.
    Sent([&] { return client.GetPriceGroups(&items); }, kLatinReply);
    CStoreProduct product;
    product.m_id = 7;
    product.SetField("name", "Why?", VALUE_TEXT);
    const size_t before = transport.Sent().size();
    // "Why?" is sent as it is, '?' as %3F, and only the sync goes out.
    EXPECT_EQ(Golden("Tandrel_Product_ID=7&Tandrel_Product_List_ID=&Tandrel_Product_Name=Why%3F", "PSYC"),
              Sent([&] { return client.SyncProduct(&product, 0, nullptr, nullptr); }, kLatinReply));
    EXPECT_EQ(before + 1, transport.Sent().size());
}

}  // namespace
