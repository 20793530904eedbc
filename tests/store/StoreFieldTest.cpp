/*
 * Tests how store records map field names to their data: reading through GetField, writing through
 * SetField, the change bits each write records, the width each text is cut to, and the order in
 * which WriteChanges passes changed fields to a form writer. Get and SetText wrap GetField and
 * SetField, rendering values as text with ValueToBuffer. Collect turns WriteChanges output into a
 * vector, so tests compare names, values and types. The table-driven tests build a fresh record
 * for each name, so change bits from one name never mix with another's. Derived address names,
 * custom fields, payment display rows and store entries are covered too.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/Value.h"
#include "store/StoreCustomer.h"
#include "common/StoreEntry.h"
#include "store/StoreLink.h"
#include "store/StoreOrder.h"
#include "store/StoreOrderItem.h"
#include "store/StorePaymentField.h"
#include "store/StoreProduct.h"

namespace {

// At 300 characters this is longer than every text width in the tables below except desc, which
// keeps all 300, so each cut shows up in what is read back.
const std::string kLong(300, 'z');

// The value GetField hands out, as text; "<null>" when there is none.
std::string Get(CStoreRecord& record, const char* name, int* typeOut = nullptr)
{
    // Reported as the type only when a value comes back; otherwise typeOut gets -1, so a missing
    // field can never look like a typed one.
    int type = -1;
    const void* value = record.GetField(name, &type);
    if (typeOut)
        *typeOut = value ? type : -1;
    if (value == nullptr)
        return "<null>";
    // 512 bytes holds kLong with room to spare, so the rendered text is never the buffer's own
    // cut.
    char buffer[512];
    ValueToBuffer(value, type, buffer, sizeof(buffer));
    return buffer;
}

void SetText(CStoreRecord& record, const char* name, const std::string& text)
{
    // Every write goes in as VALUE_TEXT, so numeric fields must convert the text themselves:
    // "12.75" reads back as 12 from an int field and 12.75 from a double one.
    record.SetField(name, text.c_str(), VALUE_TEXT);
}

// Every name a product mapping may use, with the kind of value it gives and
// what SetField does: its change bit, and for texts the width.
struct ProductFieldCase { const char* name; int type; int changeBit; size_t kept; };
// The three inventory rows share the 0x10000 bit on top of one bit of their own, so 0x30000,
// 0x50000 and 0x90000 each carry it.
const ProductFieldCase kProductFields[] = {
    {"id",                 VALUE_INT,    0,       0},
    {"code",               VALUE_TEXT,   0x1,     50},
    {"name",               VALUE_TEXT,   0x2,     100},
    {"sku",                VALUE_TEXT,   0x4,     50},
    {"canonical_category", VALUE_TEXT,   0x800,   50},
    {"alternate_display",  VALUE_TEXT,   0x1000,  50},
    {"thumbnail",          VALUE_TEXT,   0x80,    254},
    {"image",              VALUE_TEXT,   0x40,    254},
    {"price",              VALUE_DOUBLE, 0x10,    0},
    {"cost",               VALUE_DOUBLE, 0x8,     0},
    {"desc",               VALUE_TEXT,   0x100,   300},
    {"weight",             VALUE_DOUBLE, 0x20,    0},
    {"taxable",            VALUE_INT,    0x200,   0},
    {"active",             VALUE_INT,    0x400,   0},
    {"width",              VALUE_DOUBLE, 0x2000,  0},
    {"length",             VALUE_DOUBLE, 0x4000,  0},
    {"height",             VALUE_DOUBLE, 0x8000,  0},
    {"inventory_stock",    VALUE_INT,    0x30000, 0},
    {"inventory_low",      VALUE_INT,    0x50000, 0},
    {"inventory_out",      VALUE_INT,    0x90000, 0},
};

TEST(StoreProductFields, EveryMappingNameGetsAndSetsItsField)
{
    for (const auto& c : kProductFields) {
        SCOPED_TRACE(c.name);
        CStoreProduct product;
        int type = -1;
        // Every mapped name yields a value even on a fresh product, so a null here means the name
        // is not mapped.
        EXPECT_NE("<null>", Get(product, c.name, &type));
        EXPECT_EQ(c.type, type);

        if (c.type == VALUE_TEXT)
            SetText(product, c.name, kLong);
        else
            SetText(product, c.name, "12.75");
        EXPECT_EQ(c.changeBit, product.m_changeBits);
        // For code, kept is 50, so the expected text is the first 50 of kLong's 300 'z's; an int
        // field truncates "12.75" to "12".
        std::string expected = c.type == VALUE_TEXT ? kLong.substr(0, c.kept) : c.type == VALUE_INT ? "12" : "12.75";
        // Only id has no change bit; its setter is ignored and it keeps its default, which reads
        // back as "0".
        if (c.changeBit == 0)
            expected = c.type == VALUE_INT ? "0" : "";
        EXPECT_EQ(expected, Get(product, c.name));
        // The inventory switch is turned on only by a write whose change bit overlaps
        // PRODUCT_CHANGED_INVENTORY; every other name leaves it at 0.
        EXPECT_EQ((c.changeBit & PRODUCT_CHANGED_INVENTORY) ? 1 : 0, product.m_inventoryActive);

        std::string upper = c.name;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Lookup ignores case, so "INVENTORY_LOW" reaches the same field as "inventory_low".
        EXPECT_EQ(Get(product, c.name), Get(product, upper.c_str())) << "names ignore case";
    }
}

TEST(StoreProductFields, FieldsWithoutMappingNameAreNotReachable)
{
    CStoreProduct product;
    // These are set directly because no name reaches them; the checks below confirm that names
    // such as qb_listid and deleted leave them as set here.
    CopyTextBounded(product.m_qbListId, sizeof(product.m_qbListId), "8000-1");
    product.m_deleted = 1;
    // Includes names that sound like members, a plain unknown word and the empty string; none of
    // them may read, write or flag anything.
    for (const char* name : {"qb_listid", "inventory_active", "deleted", "catcount", "agrpcount", "pgrpcount",
                             "order", "nothing", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ("<null>", Get(product, name));
        SetText(product, name, "5");
        EXPECT_EQ(0, product.m_changeBits);
    }
    EXPECT_STREQ("8000-1", product.m_qbListId);
    EXPECT_EQ(1, product.m_deleted);
    EXPECT_EQ(0, product.m_inventoryActive);
    // Names without ':' never create a custom field, even when the name is unknown.
    EXPECT_EQ(0, product.m_customFields.GetCount());
}

TEST(StoreProductFields, ChangeBitsAccumulate)
{
    CStoreProduct product;
    double price = 19.5;
    int cost = 7;
    product.SetField("price", &price, VALUE_DOUBLE);
    product.SetField("cost", &cost, VALUE_INT);
    // price sets 0x10 and cost sets 0x8, and the bits are ORed rather than replaced, giving 0x18.
    EXPECT_EQ(0x18, product.m_changeBits);
    // An int passed to a double field is widened, so 7 is stored as 7.0.
    EXPECT_EQ(7.0, product.m_cost);

    CStoreProduct stock;
    SetText(stock, "inventory_low", "3");
    EXPECT_EQ(0x50000, stock.m_changeBits);
    // A single inventory value is enough to switch inventory on, and its own member takes the
    // parsed 3.
    EXPECT_EQ(1, stock.m_inventoryActive);
    EXPECT_EQ(3, stock.m_inventoryLow);
}

TEST(StoreProductFields, UnsetDescriptionReadsAsEmptyText)
{
    CStoreProduct product;
    int type = 0;
    const void* value = product.GetField("desc", &type);
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(VALUE_TEXT, type);
    // The stored description pointer is still unset here, yet the getter hands out an empty text
    // rather than null.
    EXPECT_STREQ("", static_cast<const char*>(value));
    product.SetDescription("long description");
    EXPECT_EQ("long description", Get(product, "desc"));
    // SetDescription stores the text without marking a change, so it will not be sent by
    // WriteChanges.
    EXPECT_EQ(0, product.m_changeBits);
}

TEST(StoreProductFields, CustomFieldsByIdAndByColonName)
{
    CStoreProduct product;
    // The product is passed as the field's parent, and the field goes at the tail of the product's
    // list.
    CStoreCustomField* fabric = new CStoreCustomField(&product);
    CopyTextBounded(fabric->m_id, sizeof(fabric->m_id), "Fabric");
    product.m_customFields.Add(fabric, LIST_TAIL);

    // Get finds any id; the value is "" while unset.
    int type = 0;
    EXPECT_EQ("", Get(product, "fabric", &type));
    EXPECT_EQ(VALUE_TEXT, type);
    // Set reaches custom fields only through names with ':'.
    SetText(product, "fabric", "wool");
    // A name without ':' reads custom fields but never writes them, so "wool" is dropped and the
    // field stays unchanged.
    EXPECT_EQ("", Get(product, "fabric"));
    EXPECT_EQ(0, fabric->m_changed);

    double weight = 2.5;
    // A double written to a custom field is kept as text with two decimals, so 2.5 becomes "2.50".
    product.SetField("customfields:weight", &weight, VALUE_DOUBLE);
    ASSERT_EQ(2, product.m_customFields.GetCount());
    CStoreCustomField* added = product.m_customFields.GetLast();
    EXPECT_STREQ("customfields:weight", added->m_id);
    EXPECT_STREQ("2.50", added->GetValue());
    EXPECT_EQ(1, added->m_changed);
    // Custom fields keep their own m_changed flag and leave the product's change bits at 0.
    EXPECT_EQ(0, product.m_changeBits);

    // The id match ignores case, so this updates the field added above instead of adding a third.
    SetText(product, "CUSTOMFIELDS:WEIGHT", "3");
    EXPECT_EQ(2, product.m_customFields.GetCount());
    EXPECT_EQ("3", Get(product, "customfields:weight"));
}

TEST(StoreProductFields, ClearEmptiesEverything)
{
    CStoreProduct product;
    SetText(product, "name", "Shirt");
    SetText(product, "desc", "text");
    // Creates a custom field, which Clear must remove along with the named fields.
    SetText(product, "x:y", "1");
    product.m_id = 4;
    product.Clear();
    EXPECT_EQ(0, product.m_id);
    EXPECT_STREQ("", product.m_name);
    EXPECT_EQ(nullptr, product.m_desc);
    EXPECT_EQ(0, product.m_changeBits);
    EXPECT_EQ(0, product.m_customFields.GetCount());
}

TEST(StoreProductFields, CopyFromOrderItemTakesTheLinesIdentity)
{
    CStoreOrderItem line(nullptr);
    CopyTextBounded(line.m_code, sizeof(line.m_code), "MUG");
    CopyTextBounded(line.m_name, sizeof(line.m_name), "Mug");
    CopyTextBounded(line.m_sku, sizeof(line.m_sku), "SKU-1");
    line.m_price = 8.5;
    line.m_weight = 1.25;
    line.m_taxable = 1;
    line.m_quantity = 3;
    CStoreProduct product;
    // m_id is preset to -1 to show CopyFromOrderItem leaves it alone.
    product.m_id = -1;
    product.CopyFromOrderItem(line);
    EXPECT_EQ(-1, product.m_id);
    EXPECT_STREQ("MUG", product.m_code);
    EXPECT_STREQ("Mug", product.m_name);
    EXPECT_STREQ("SKU-1", product.m_sku);
    EXPECT_EQ(8.5, product.m_price);
    EXPECT_EQ(1.25, product.m_weight);
    EXPECT_EQ(1, product.m_taxable);
    // The line's quantity of 3 does not become stock, and the copy records no change bits.
    EXPECT_EQ(0, product.m_inventoryStock);
    EXPECT_EQ(0, product.m_changeBits);
}

// A text exactly as long as its field (51 characters into code[51]) is cut
// to 50 and terminated inside the field, whichever way it arrives and
// whichever neighbour is written first: a terminator one byte further would
// read the code back followed by the name, or empty the name.
TEST(StoreProductFields, TextsAsLongAsTheirFieldEndInsideIt)
{
    // A code as long as the whole array, 51 characters, must be cut to 50 so the terminator still
    // fits inside code.
    const std::string code(sizeof(StoreProductData::m_code), 'C');
    const std::string name = "Mug";
    const std::string sku(sizeof(StoreProductData::m_sku), 'S');
    // Both write orders are tried because a terminator written past the field would land on the
    // next one, and which text survives depends on which is written last.
    for (bool nameFirst : {false, true}) {
        SCOPED_TRACE(nameFirst ? "name first" : "code first");
        CStoreProduct product;
        if (nameFirst)
            SetText(product, "name", name);
        SetText(product, "code", code);
        SetText(product, "sku", sku);
        if (!nameFirst)
            SetText(product, "name", name);
        EXPECT_EQ(code.substr(0, 50), Get(product, "code"));
        EXPECT_EQ(name, Get(product, "name"));
        EXPECT_EQ(sku.substr(0, 50), Get(product, "sku"));
    }

    CStoreOrderItem line(nullptr);
    CopyTextBounded(line.m_code, sizeof(line.m_code), code.c_str());
    CopyTextBounded(line.m_name, sizeof(line.m_name), name.c_str());
    CopyTextBounded(line.m_sku, sizeof(line.m_sku), sku.c_str());
    CStoreProduct product;
    product.CopyFromOrderItem(line);
    EXPECT_EQ(code.substr(0, 50), product.m_code);
    EXPECT_EQ(name, product.m_name);
    EXPECT_EQ(sku.substr(0, 50), product.m_sku);
}

// Collects what WriteChanges hands to the form builder.
struct SentField { std::string name; std::string value; int type; };
// The lambda holds sent by reference, so the vector must outlive every call the writer receives;
// here WriteChanges runs at once.
StoreFormWriter Collect(std::vector<SentField>& sent)
{
    return [&sent](const char* name, const void* value, int type) {
        char buffer[512];
        ValueToBuffer(value, type, buffer, sizeof(buffer));
        sent.push_back({name, buffer, type});
    };
}

TEST(StoreProductFields, ChangedFieldsAreWrittenInTheConnectorsOrder)
{
    CStoreProduct product;
    // All bits are set directly, so every field is written no matter how it was set, and the full
    // fixed order shows.
    product.m_changeBits = 0xFFFFF;
    SetText(product, "code", "A-1");
    SetText(product, "price", "12.5");
    // Set directly because the switch has no mapping name of its own.
    product.m_inventoryActive = 1;
    std::vector<SentField> sent;
    product.WriteChanges(Collect(sent));

    const char* const kOrder[] = {
        "Tandrel_Product_Code", "Tandrel_Product_Name", "Tandrel_Product_SKU", "Tandrel_Product_CanonicalCategory",
        "Tandrel_Product_AlternateDisplay", "Tandrel_Product_Cost", "Tandrel_Product_Price", "Tandrel_Product_Weight",
        "Tandrel_Product_Image", "Tandrel_Product_Thumbnail", "Tandrel_Product_Descrip", "Tandrel_Product_Taxable",
        "Tandrel_Product_Active", "Tandrel_Product_Width", "Tandrel_Product_Length", "Tandrel_Product_Height",
        "Tandrel_Product_Inventory_Active", "Tandrel_Product_Inventory_Stock", "Tandrel_Product_Inventory_Low",
        "Tandrel_Product_Inventory_Out",
    };
    // Twenty names; index 6 is the price, 10 the description and 16 the inventory switch.
    ASSERT_EQ(std::size(kOrder), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(kOrder[i], sent[i].name);
    EXPECT_EQ("A-1", sent[0].value);
    EXPECT_EQ(VALUE_DOUBLE, sent[6].type);
    EXPECT_EQ("12.50", sent[6].value);
    EXPECT_EQ(VALUE_TEXT, sent[10].type);
    // The description was never set, yet it is sent as an empty text rather than skipped.
    EXPECT_EQ("", sent[10].value) << "an unset description goes out empty";
    EXPECT_EQ(VALUE_INT, sent[16].type);
    EXPECT_EQ("1", sent[16].value);

    // A new product with only code and price set sends just those two.
    CStoreProduct fresh;
    SetText(fresh, "code", "N");
    SetText(fresh, "price", "1");
    std::vector<SentField> few;
    fresh.WriteChanges(Collect(few));
    // Only set bits are sent, so a fresh record with two writes produces exactly two fields.
    ASSERT_EQ(2u, few.size());
    EXPECT_EQ("Tandrel_Product_Code", few[0].name);
    EXPECT_EQ("Tandrel_Product_Price", few[1].name);

    // Setting one inventory value sends the inventory switch with it.
    CStoreProduct stock;
    // inventory_stock carries the shared inventory bit, which makes WriteChanges send the switch
    // first, ahead of the stock value.
    SetText(stock, "inventory_stock", "9");
    std::vector<SentField> inventory;
    stock.WriteChanges(Collect(inventory));
    ASSERT_EQ(2u, inventory.size());
    EXPECT_EQ("Tandrel_Product_Inventory_Active", inventory[0].name);
    EXPECT_EQ("1", inventory[0].value);
    EXPECT_EQ("Tandrel_Product_Inventory_Stock", inventory[1].name);
    EXPECT_EQ("9", inventory[1].value);
}

// The customer's named fields with their change bits and widths.
struct CustomerFieldCase { const char* name; int changeBit; size_t kept; const char* form; };
const CustomerFieldCase kCustomerFields[] = {
    {"login",      0x1,        50,  "Tandrel_Customer_Login"},
    {"pw_email",   0x2,        50,  "Tandrel_Customer_PW_Email"},
    {"password",   0x4,        40,  "Tandrel_Customer_Password"},
    {"ship_fname", 0x8,        50,  "Tandrel_Customer_ShipFirstName"},
    {"ship_lname", 0x10,       50,  "Tandrel_Customer_ShipLastName"},
    {"ship_email", 0x20,       50,  "Tandrel_Customer_ShipEmail"},
    {"ship_comp",  0x40,       50,  "Tandrel_Customer_ShipCompany"},
    {"ship_phone", 0x80,       50,  "Tandrel_Customer_ShipPhone"},
    {"ship_fax",   0x100,      50,  "Tandrel_Customer_ShipFax"},
    {"ship_addr",  0x200,      200, "Tandrel_Customer_ShipAddr"},
    {"ship_addr1", 0x400,      100, "Tandrel_Customer_ShipAddr1"},
    {"ship_addr2", 0x800,      100, "Tandrel_Customer_ShipAddr2"},
    {"ship_city",  0x1000,     50,  "Tandrel_Customer_ShipCity"},
    {"ship_state", 0x2000,     50,  "Tandrel_Customer_ShipState"},
    {"ship_zip",   0x4000,     50,  "Tandrel_Customer_ShipZip"},
    {"ship_cntry", 0x8000,     50,  "Tandrel_Customer_ShipCountry"},
    {"bill_fname", 0x10000,    50,  "Tandrel_Customer_BillFirstName"},
    {"bill_lname", 0x20000,    50,  "Tandrel_Customer_BillLastName"},
    {"bill_email", 0x40000,    50,  "Tandrel_Customer_BillEmail"},
    {"bill_comp",  0x80000,    50,  "Tandrel_Customer_BillCompany"},
    {"bill_phone", 0x100000,   50,  "Tandrel_Customer_BillPhone"},
    {"bill_fax",   0x200000,   50,  "Tandrel_Customer_BillFax"},
    {"bill_addr",  0x400000,   200, "Tandrel_Customer_BillAddr"},
    {"bill_addr1", 0x800000,   100, "Tandrel_Customer_BillAddr1"},
    {"bill_addr2", 0x1000000,  100, "Tandrel_Customer_BillAddr2"},
    {"bill_city",  0x2000000,  50,  "Tandrel_Customer_BillCity"},
    {"bill_state", 0x4000000,  50,  "Tandrel_Customer_BillState"},
    {"bill_zip",   0x8000000,  50,  "Tandrel_Customer_BillZip"},
    {"bill_cntry", 0x10000000, 50,  "Tandrel_Customer_BillCountry"},
};

TEST(StoreCustomerFields, EveryMappingNameGetsSetsAndSendsItsField)
{
    for (const auto& c : kCustomerFields) {
        SCOPED_TRACE(c.name);
        CStoreCustomer customer;
        SetText(customer, c.name, kLong);
        EXPECT_EQ(c.changeBit, customer.m_changeBits);
        int type = 0;
        EXPECT_EQ(kLong.substr(0, c.kept), Get(customer, c.name, &type));
        EXPECT_EQ(VALUE_TEXT, type);

        std::vector<SentField> sent;
        customer.WriteChanges(Collect(sent));
        // One write sets one bit, so exactly one form field goes out, under the name in the table.
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(c.form, sent[0].name);
        EXPECT_EQ(kLong.substr(0, c.kept), sent[0].value);
    }
}

TEST(StoreCustomerFields, ReadOnlyAndUnknownNames)
{
    CStoreCustomer customer;
    customer.m_id = 31;
    int type = 0;
    EXPECT_EQ("31", Get(customer, "id", &type));
    EXPECT_EQ(VALUE_INT, type);
    // id reads but cannot be set, ship_name and bill_comp_name are derived, and the other names
    // are unknown; none may set a bit.
    for (const char* name : {"id", "pgrpcount", "qb_listid", "deleted", "ship_name", "bill_comp_name", "other"}) {
        SCOPED_TRACE(name);
        SetText(customer, name, "77");
        EXPECT_EQ(0, customer.m_changeBits);
    }
    EXPECT_EQ(31, customer.m_id);
    EXPECT_STREQ("", customer.m_qbListId);
    // id, ship_name and bill_comp_name are left out here because they do read back.
    for (const char* name : {"pgrpcount", "qb_listid", "deleted", "other"})
        EXPECT_EQ("<null>", Get(customer, name)) << name;
}

TEST(StoreCustomerFields, PasswordIsSentBeforeTheRecoveryAddress)
{
    CStoreCustomer customer;
    SetText(customer, "pw_email", "a@example.com");
    SetText(customer, "password", "pw");
    // 0x2 for pw_email ORed with 0x4 for password.
    EXPECT_EQ(0x6, customer.m_changeBits);
    std::vector<SentField> sent;
    customer.WriteChanges(Collect(sent));
    ASSERT_EQ(2u, sent.size());
    // The send order is fixed by the writer and not by the order of the writes: password goes
    // first even though pw_email was set first.
    EXPECT_EQ("Tandrel_Customer_Password", sent[0].name);
    EXPECT_EQ("Tandrel_Customer_PW_Email", sent[1].name);
}

TEST(StoreCustomerFields, CustomFieldIsAddedOnFirstSet)
{
    CStoreCustomer customer;
    SetText(customer, "customfields:color", "red");
    ASSERT_EQ(1, customer.m_customFields.GetCount());
    CStoreCustomField* field = customer.m_customFields.GetFirst();
    EXPECT_STREQ("customfields:color", field->m_id);
    EXPECT_STREQ("red", field->GetValue());
    EXPECT_EQ(1, field->m_changed);
    // The new field's parent is the customer whose setter created it.
    EXPECT_EQ(&customer, field->GetParent());
    int type = 0;
    EXPECT_EQ("red", Get(customer, "customfields:color", &type));
    EXPECT_EQ(VALUE_TEXT, type);
    EXPECT_EQ(0, customer.m_changeBits);

    // An id longer than its field is cut to 110 characters.
    const std::string longId = "customfields:" + std::string(200, 'k');
    // The id is 13 characters of prefix plus 200 'k's, 213 in all, so only the first 110 are kept.
    SetText(customer, longId.c_str(), "v");
    EXPECT_EQ(110u, std::strlen(customer.m_customFields.GetLast()->m_id));
}

// Sets one side of the address; the bill side mirrors the ship side.
template <class Record>
void SetNames(Record& r, bool bill, const char* fname, const char* lname, const char* comp)
{
    // 51 is the full array size shared by these name fields, and the same widths on customers and
    // orders let one template fill either.
    CopyTextBounded(bill ? r.m_billFname : r.m_shipFname, 51, fname);
    CopyTextBounded(bill ? r.m_billLname : r.m_shipLname, 51, lname);
    CopyTextBounded(bill ? r.m_billComp : r.m_shipComp, 51, comp);
}

TEST(StoreAddressNames, DerivedNamesOfCustomersAndOrders)
{
    const std::string a50(50, 'a'), b50(50, 'b');
    struct Case { std::string fname, lname, comp, name, expected; };
    // ship_name is first and last joined by a space, ship_lastfirst is last, comma, first, and
    // ship_comp_name is the company, or else the full name when the company is empty. Empty parts
    // still give " " and ", ". Results keep 100 characters: 50 + 1 + 50 drops one 'b', and 50 + 2
    // + 50 drops two 'a's.
    const Case kCases[] = {
        {"Ann", "Lee", "",     "ship_name",      "Ann Lee"},
        {"Ann", "Lee", "",     "ship_lastfirst", "Lee, Ann"},
        {"Ann", "Lee", "",     "ship_comp_name", "Ann Lee"},
        {"Ann", "Lee", "Acme", "ship_comp_name", "Acme"},
        {"Ann", "Lee", "Acme", "SHIP_NAME",      "Ann Lee"},
        {"",    "",    "",     "ship_name",      " "},
        {"",    "",    "",     "ship_lastfirst", ", "},
        {a50,   b50,   "",     "ship_name",      a50 + " " + b50.substr(0, 49)},
        {a50,   b50,   "",     "ship_lastfirst", b50 + ", " + a50.substr(0, 48)},
    };
    for (const auto& c : kCases) {
        for (bool bill : {false, true}) {
            std::string name = c.name;
            // Swapping the first four characters turns "ship" into "bill", so "SHIP_NAME" becomes
            // "bill_NAME", which also tests mixed case.
            if (bill)
                name.replace(0, 4, "bill");
            SCOPED_TRACE(name + " of " + c.fname + "/" + c.lname + "/" + c.comp);
            CStoreCustomer customer;
            CStoreOrder order;
            SetNames(customer, bill, c.fname.c_str(), c.lname.c_str(), c.comp.c_str());
            SetNames(order, bill, c.fname.c_str(), c.lname.c_str(), c.comp.c_str());
            int type = 0;
            EXPECT_EQ(c.expected, Get(customer, name.c_str(), &type));
            EXPECT_EQ(VALUE_TEXT, type);
            EXPECT_EQ(c.expected, Get(order, name.c_str()));
        }
    }
}

TEST(StoreAddressNames, LastFirstSurvivesALaterNameRequest)
{
    CStoreOrder order;
    SetNames(order, false, "Ann", "Lee", "Acme");
    int type = 0;
    // Holds the returned pointer across two later derived requests to show they do not overwrite
    // the text it points to.
    const char* lastFirst = static_cast<const char*>(order.GetField("ship_lastfirst", &type));
    order.GetField("ship_name", &type);
    order.GetField("bill_lastfirst", &type);
    EXPECT_STREQ("Lee, Ann", lastFirst);
}

TEST(StoreOrderFields, OrdersOfferTheirIdsAndAddressOnly)
{
    CStoreOrder order;
    order.m_id = 1001;
    CopyTextBounded(order.m_prefixedId, sizeof(order.m_prefixedId), "WEB-1001");
    CopyTextBounded(order.m_shipCity, sizeof(order.m_shipCity), "Springfield");
    int type = 0;
    EXPECT_EQ("1001", Get(order, "id", &type));
    EXPECT_EQ(VALUE_INT, type);
    EXPECT_EQ("WEB-1001", Get(order, "prefixed_id", &type));
    EXPECT_EQ(VALUE_TEXT, type);
    EXPECT_EQ("Springfield", Get(order, "ship_city"));
    // Every ship_ and bill_ name from the customer table must be readable on an order.
    for (const auto& c : kCustomerFields) {
        if (std::strncmp(c.name, "ship_", 5) == 0 || std::strncmp(c.name, "bill_", 5) == 0) {
            EXPECT_NE("<null>", Get(order, c.name)) << c.name;
        }
    }
    // Order totals, payment details, the login and custom fields are not offered by name on an
    // order.
    for (const char* name : {"date", "total", "pay_method", "batch_id", "processed", "cust_id", "affil_code",
                             "login", "customfields:x"})
        EXPECT_EQ("<null>", Get(order, name)) << name;

    // Orders are never sent back: the setter changes nothing.
    SetText(order, "ship_city", "Elsewhere");
    SetText(order, "customfields:x", "1");
    // Neither the named address field nor the custom-field path changes the order.
    EXPECT_STREQ("Springfield", order.m_shipCity);
}

TEST(StorePaymentFieldRows, DisplayRowsAreCutToTheirWidths)
{
    CStorePaymentField row(std::string(600, 'l').c_str(), std::string(2000, 'v').c_str());
    // The 600-character label is cut to 512 and the 2000-character value to 1024.
    EXPECT_EQ(512u, std::strlen(row.m_label));
    EXPECT_EQ(1024u, std::strlen(row.m_value));
    EXPECT_EQ(nullptr, row.GetParent());
    // The numeric constructor formats with two decimals, so 59.466 rounds to "59.47".
    CStorePaymentField total("Order Total:", 59.466);
    EXPECT_STREQ("Order Total:", total.m_label);
    EXPECT_STREQ("59.47", total.m_value);
}

TEST(StoreEntries, CodesAndNamesAreCut)
{
    CStoreEntryList list(1);  // frees its entries with free()
    CStoreEntry* entry = CStoreEntry::Create(std::string(150, 'c').c_str(), std::string(300, 'n').c_str());
    list.Add(entry, LIST_TAIL);
    // The code is cut from 150 to 100 characters and the name from 300 to 254.
    EXPECT_EQ(100u, std::strlen(entry->code));
    EXPECT_EQ(254u, std::strlen(entry->name));

    CStoreLink link(nullptr);
    std::string href = "admin.vnx?Edit_Store=" + std::string(150, 'S');
    // The href runs 21 characters of path and query, then 150 'S's.
    CopyTextBounded(link.m_href, sizeof(link.m_href), href.c_str());
    CStoreEntry* fromLink = CreateStoreEntry(link);
    list.Add(fromLink, LIST_TAIL);
    // The expected code is the run of 'S's after "Edit_Store=", cut to 100, and the name stays
    // empty.
    EXPECT_EQ(std::string(100, 'S'), fromLink->code);
    EXPECT_STREQ("", fromLink->name);
    EXPECT_EQ(2, list.GetCount());
}

}  // namespace
