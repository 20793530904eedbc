/*
 * Tests a store reply root handler by running XML and HTML replies through a parser subclass that
 * returns that handler as its root, then checking what reaches the lists and targets set on it.
 * Each test sets destinations on the root, reads a reply whole or in seeded random chunks, clears
 * the destinations, and inspects the records, mostly through dump helpers that walk each record's
 * field table as "attribute=value;". The root keeps status, passphrase, version and encoding mode
 * between reads, and BeginReply runs before each reply's first chunk. Destinations are cleared
 * while their lists still exist, so the root is left holding no pointer into a destroyed list.
 */
#include "store/StoreResponseRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "common/Value.h"
#include "common/XmlParser.h"
#include "FailingAllocations.h"
#include "common/StoreEntry.h"

namespace {

// A connection's reading side: the reply root as root handler, the first
// chunk of every reply restarting the parser.
class CReplyReader : public CXmlParser {
public:
    // The root handler lives inside the reader, so it outlives every Parse call and tests can set
    // destinations on it and read status and version after a read.
    CStoreResponseRoot root;

    // Hands the whole reply to the parser as one chunk with the restart flag set. The length is
    // passed as an int.
    void ReadWhole(const std::string& reply)
    {
        // BeginReply comes before the restarting chunk. The tests show that per-reply state is
        // cleared at this point: status, version and encoding mode. The passphrase is not cleared.
        root.BeginReply();
        Parse(reply.data(), static_cast<int>(reply.size()), 1);
    }

    // Chunks of 0 to maxChunk bytes, the first with the restart flag.
    void ReadInChunks(const std::string& reply, unsigned seed, size_t maxChunk)
    {
        // The generator is seeded, so a given seed always gives the same splits and a failing
        // comparison can be replayed.
        std::mt19937 rng(seed);
        root.BeginReply();
        size_t at = 0;
        bool first = true;
        while (at < reply.size()) {
            // The range is inclusive and starts at 0, so empty chunks are passed too. With
            // maxChunk 1, every chunk is 0 or 1 bytes long.
            size_t n = std::uniform_int_distribution<size_t>(0, maxChunk)(rng);
            // Clamped to the bytes left, so the last chunk ends exactly at the end of the reply.
            // With 10 bytes left and n drawn as 17, n becomes 10 and the loop ends.
            n = std::min(n, reply.size() - at);
            // Only the first call carries the restart flag, even when that first chunk is empty.
            // Every later chunk continues the same reply.
            Parse(reply.data() + at, static_cast<int>(n), first ? 1 : 0);
            first = false;
            at += n;
        }
    }

protected:
    // Returns the member rather than a new handler, so the reader keeps ownership and the same
    // root receives every reply.
    CXmlElementHandler* CreateRootHandler() override { return &root; }
};

// Renders one field value for the dumps. Doubles use %.17g, so the stored binary value shows in
// full. For example, 19.99 prints as 19.989999999999998 and 5.00 prints as 5, as the expected
// strings rely on.
std::string ValueText(const void* value, int type)
{
    char buffer[2048];
    if (type == VALUE_DOUBLE) {
        std::snprintf(buffer, sizeof(buffer), "%.17g", *static_cast<const double*>(value));
        return buffer;
    }
    // Every type other than double goes through ValueToBuffer into a 2048-byte stack buffer.
    ValueToBuffer(value, type, buffer, sizeof(buffer));
    return buffer;
}

// Every table field of a record, "attribute=value;" in table order.
std::string Fields(const CStoreRecord& record)
{
    // The output follows the record's field table, not the order of attributes in the reply. The
    // customer dump, for instance, lists qb_listid before the ship_ fields although it arrives
    // after them. A field with no attribute is shown under its internal name.
    std::string out;
    record.ForEachField([&](const StoreField& field, const void* value, int type) {
        // Passing the attribute name lets the expected strings be written in the same names the
        // reply uses.
        out += std::string(field.attribute ? field.attribute : field.name) + "=" + ValueText(value, type) + ";";
    });
    return out;
}

// Declared ahead because the product and customer dumps below call it before its body.
std::string Dump(const CStoreCustomFieldList& list);

// A product dump is its fields followed by its custom fields, in list order.
std::string Dump(const CStoreProduct& p)
{
    return "Product{" + Fields(p) + Dump(p.m_customFields) + "}";
}

std::string Dump(const CStoreCustomer& c)
{
    return "Customer{" + Fields(c) + Dump(c.m_customFields) + "}";
}

template <class List, class Each>
std::string DumpList(const List& constList, Each each)
{
    // The cast is needed because GetFirst and GetNext are not const: they move the list's cursor.
    // Dumping a list therefore leaves its cursor at the end of that list.
    List& list = const_cast<List&>(constList);
    std::string out;
    // An empty list gives an empty string, so a missing record just drops out of the dump.
    for (auto* e = list.GetFirst(); e != nullptr; e = list.GetNext())
        out += each(*e);
    return out;
}

std::string Dump(const CStoreCustomFieldList& list)
{
    return DumpList(list, [](const CStoreCustomField& f) { return "CustomField{" + Fields(f) + "}"; });
}

// An order dump always has the same order: charges, then lines (each with its product and
// options), then payment fields, then the customer if one is set.
std::string Dump(const CStoreOrder& o)
{
    std::string out = "Order{" + Fields(o);
    out += DumpList(o.m_charges, [](const CStoreOrderCharge& c) { return "Charge{" + Fields(c) + "}"; });
    out += DumpList(o.m_items, [](const CStoreOrderItem& i) {
        return "Item{" + Fields(i) + Dump(i.m_product) +
               DumpList(i.m_options, [](const CStoreOrderOption& op) { return "Option{" + Fields(op) + "}"; }) + "}";
    });
    out += DumpList(o.m_paymentFields, [](const CStorePaymentField& f) { return "Payment{" + Fields(f) + "}"; });
    // m_customer is only set when the order held a Customer element. Otherwise nothing is
    // appended.
    if (o.m_customer)
        out += Dump(*o.m_customer);
    return out + "}";
}

// The destinations of one post, and everything they received.
struct Destinations {
    CStoreProductList products{1};
    CStoreCustomerList customers{1};
    CStoreOrderList orders{1};
    CStorePaymentMethodList methods{1};
    CStoreListItemList items{1};
    CStoreLinkList links{1};
    CStoreCustomFieldList fields{1};

    // Sets every list destination but no target. Elements of each kind therefore go into these
    // lists.
    void SetAll(CStoreResponseRoot& root)
    {
        root.SetProductList(&products);
        root.SetCustomerList(&customers);
        root.SetOrderList(&orders);
        root.SetPaymentMethodList(&methods);
        root.SetListItemList(&items);
        root.SetLinkList(&links);
        root.SetCustomFieldList(&fields);
    }
    // Static and takes only the root. It is called while the lists still exist, before the
    // Destinations object is destroyed.
    static void ClearAll(CStoreResponseRoot& root)
    {
        root.SetProductList(nullptr);
        root.SetCustomerList(nullptr);
        root.SetOrderList(nullptr);
        root.SetPaymentMethodList(nullptr);
        root.SetListItemList(nullptr);
        root.SetLinkList(nullptr);
        root.SetCustomFieldList(nullptr);
    }

    // Concatenates the kinds in a fixed order, so two reads of the same reply give equal strings
    // only if every list got the same records in the same order.
    std::string Dump() const
    {
        std::string out = DumpList(products, [](const CStoreProduct& p) { return ::Dump(p); });
        out += DumpList(customers, [](const CStoreCustomer& c) { return ::Dump(c); });
        out += DumpList(orders, [](const CStoreOrder& o) { return ::Dump(o); });
        out += DumpList(methods, [](const CStorePaymentMethod& m) { return "Method{" + Fields(m) + "}"; });
        out += DumpList(items, [](const CStoreListItem& i) { return "ListItem{" + Fields(i) + "}"; });
        // A link's text is appended after its table fields, so text gathered between the tags is
        // part of the comparison.
        out += DumpList(links, [](const CStoreLink& l) { return "Link{" + Fields(l) + "text=" + l.m_text + "}"; });
        out += ::Dump(fields);
        return out;
    }
};

// Covers what the root keeps itself, beyond the lists: version, status and passphrase. Chunked
// reads are compared on these as well.
std::string DumpRoot(const CStoreResponseRoot& root)
{
    std::string out = std::string("version=") + root.GetVersion() + ";";
    if (root.GetStatus())
        out += "Status{" + Fields(*root.GetStatus()) + "}";
    if (root.GetPassphrase())
        out += "Passphrase{" + Fields(*root.GetPassphrase()) + "}";
    return out;
}

// Reads the reply with every destination set; returns what arrived.
std::string ReadAll(const std::string& reply, int chunking, unsigned seed = 0)
{
    // A chunking of 0 reads whole; any other value is the largest chunk size. The seed is only
    // used when reading in chunks.
    CReplyReader reader;
    Destinations d;
    d.SetAll(reader.root);
    if (chunking == 0)
        reader.ReadWhole(reply);
    else
        reader.ReadInChunks(reply, seed, static_cast<size_t>(chunking));
    // Destinations are cleared before the dumps. The root never uses them again, and the lists are
    // destroyed before the reader when the function returns.
    Destinations::ClearAll(reader.root);
    return DumpRoot(reader.root) + d.Dump();
}

// The first product is minimal. The second has every attribute plus an unknown one (colour), an
// unknown empty child, a child holding only text, and two custom fields in both empty and
// open/close form. The third is deleted and written with an explicit end tag.
const char kProductReply[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<TandrelResponse version=\"5.12\">\n"
    "  <Status success=\"1\" message=\"\"/>\n"
    "  <Product id=\"7\" code=\"A-1\" price=\"12.5\"/>\n"
    "  <Product id=\"12\" catcount=\"2\" agrpcount=\"1\" pgrpcount=\"3\" order=\"4\" code=\"SHIRT-L\"\n"
    "           name=\"Shirt &amp; Tie, &quot;large&quot;\" sku=\"SKU-99\" canonical_category=\"apparel\"\n"
    "           alternate_display=\"alt\" thumbnail=\"graphics/t.jpg\" image=\"graphics/i.jpg\" price=\"19.99\"\n"
    "           cost=\"7.25\" desc=\"Line one&#10;Line two &lt;b&gt;bold&lt;/b&gt;\" weight=\"0.75\" taxable=\"1\"\n"
    "           active=\"1\" qb_listid=\"80000012-1234567890\" width=\"10\" length=\"20.5\" height=\"3\"\n"
    "           inventory_active=\"1\" inventory_stock=\"42\" inventory_low=\"5\" inventory_out=\"0\" deleted=\"0\"\n"
    "           colour=\"red\">\n"
    "    <CustomField id=\"customfields:fabric\" name=\"Fabric\" value=\"cotton\"/>\n"
    "    <Extra/>\n"
    "    <Notes>ignored text</Notes>\n"
    "    <CustomField id=\"customfields:fit\" name=\"Fit\" value=\"slim\"></CustomField>\n"
    "  </Product>\n"
    "  <Product id=\"13\" code=\"GONE\" deleted=\"1\"></Product>\n"
    "</TandrelResponse>\n";

// Uses single quotes and no whitespace between tags. ship_addr holds character references for a
// line break, and the second customer carries only id and login.
const char kCustomerReply[] =
    "<?xml version='1.0' encoding='utf-8'?>"
    "<TandrelResponse version='5.12'><Status success='1'/>"
    "<Customer id='31' pgrpcount='1' login='ann' pw_email='ann@example.com' password='secret'"
    " ship_fname='Ann' ship_lname='Lee' ship_email='ship@example.com' ship_comp='' ship_phone='555-1'"
    " ship_fax='555-2' ship_addr='1 Main St&#13;&#10;Suite 2' ship_addr1='1 Main St' ship_addr2='Suite 2'"
    " ship_city='Springfield' ship_state='IL' ship_zip='62701' ship_cntry='US'"
    " bill_fname='Bob' bill_lname='Lee' bill_email='bill@example.com' bill_comp='Lee &amp; Co'"
    " bill_phone='555-3' bill_fax='555-4' bill_addr='2 Side St' bill_addr1='2 Side St' bill_addr2=''"
    " bill_city='Shelbyville' bill_state='IL' bill_zip='62565' bill_cntry='US' qb_listid='8000-1' deleted='0'>"
    "<CustomField id='customfields:tier' name='Tier' value='gold'/></Customer>"
    "<Customer id='32' login='zed'/>"
    "</TandrelResponse>";

// Declares ISO-8859-1 and uses CRLF line ends. It carries a prefixed_id attribute that the order
// does not take, options and a product inside a line, multibyte payment text, two Customer
// elements, and a self-closing order 1002 directly before 1003.
const char kOrderReply[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
    "<TandrelResponse version=\"5.12\">\r\n"
    "<Status success=\"1\"/>\r\n"
    "<Order id=\"1001\" batch_id=\"3\" processed=\"0\" date=\"1700000000\" cust_id=\"31\"\r\n"
    " ship_fname=\"Ann\" ship_lname=\"Lee\" bill_fname=\"Bob\" bill_lname=\"Lee\" bill_comp=\"Lee Co\"\r\n"
    " affil_code=\"AFF\" total=\"59.47\" pay_method=\"Visa\" prefixed_id=\"not an attribute\">\r\n"
    "  <OrderCharge order_id=\"1001\" charge_id=\"1\" module_id=\"9\" type=\"SHIPPING\" desc=\"Ground\"\r\n"
    "   amount=\"5.00\" disp_amt=\"5.00\" tax_exempt=\"1\"/>\r\n"
    "  <OrderCharge order_id=\"1001\" charge_id=\"2\" type=\"TAX\" desc=\"Sales Tax\" amount=\"3.49\"/>\r\n"
    "  <OrderItem order_id=\"1001\" line_id=\"1\" product_id=\"12\" code=\"SHIRT-L\" name=\"Shirt\" sku=\"SKU-99\"\r\n"
    "   price=\"19.99\" weight=\"0.75\" taxable=\"1\" upsold=\"0\" quantity=\"2\">\r\n"
    "    <OrderOption line_id=\"1\" attr_id=\"4\" attr_code=\"size\" option_id=\"8\" opt_code=\"L\" price=\"1.5\"\r\n"
    "     data=\"\" data_long=\"\"/>\r\n"
    "    <OrderOption line_id=\"1\" attr_id=\"5\" attr_code=\"engraving\" data=\"Happy\" data_long=\"Happy birthday\"/>\r\n"
    "    <Product id=\"12\" code=\"SHIRT-L\" qb_listid=\"80000012-1234567890\" inventory_stock=\"40\">\r\n"
    "      <CustomField id=\"customfields:fabric\" value=\"cotton\"/>\r\n"
    "    </Product>\r\n"
    "  </OrderItem>\r\n"
    "  <OrderItem order_id=\"1001\" line_id=\"2\" code=\"MUG\" name=\"Mug\" price=\"8\" quantity=\"1\"/>\r\n"
    "  <OrderItem order_id=\"1001\" line_id=\"3\" code=\"CAP\" name=\"Cap\" price=\"9\" quantity=\"1\"><Product id=\"14\"/></OrderItem>\r\n"
    "  <PaymentField label=\"Card Type\" value=\"Visa\"/>\r\n"
    "  <PaymentField label=\"Name on Card\" value=\"Ren\xc3\xa9 Lee\"/>\r\n"
    "  <Customer id=\"99\" login=\"first\"/>\r\n"
    "  <Customer id=\"31\" login=\"ann\" ship_fname=\"Ann\"><CustomField id=\"c:x\" value=\"1\"/></Customer>\r\n"
    "</Order>\r\n"
    "<Order id=\"1002\" total=\"1\"/>\r\n"
    "<Order id=\"1003\" total=\"2\"></Order>\r\n"
    "</TandrelResponse>\r\n";

// Mixes payment methods, list items with multibyte text and a character reference, a top-level
// custom field, a list item inside an unknown Wrapper, and a Store element.
const char kListsReply[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<TandrelResponse version=\"5.12\"><Status success=\"1\" message=\"3\"/>"
    "<PaymentMethod module=\"cod\" code=\"COD\" name=\"Cash on Delivery\"/>"
    "<PaymentMethod module=\"paymentech\" code=\"VISA\" name=\"Visa\"/>"
    "<ListItem id=\"1\" code=\"WHOLESALE\" name=\"Caf\xc3\xa9 Wholesale \xe2\x82\xac\"/>"
    "<ListItem id=\"2\" code=\"RETAIL\" name=\"Retail &#233;\"></ListItem>"
    "<CustomField id=\"customfields:fabric\" name=\"Fabric\"/>"
    "<Wrapper kind=\"unknown\"><ListItem id=\"3\" code=\"NESTED\" name=\"Nested\"/></Wrapper>"
    "<Store uuid=\"abc\" code=\"S1\" name=\"Main\"/>"
    "</TandrelResponse>";

// An HTML page rather than a reply. It has lower and upper case tags, a raw & and an &amp; inside
// href, a self-closing link, and markup nested inside link text.
const char kNavigationPage[] =
    "<html><head><title>Kestrine Administration</title></head><body>\n"
    "<a href=\"admin.vnx?Screen=SFNT&Edit_Store=S1&x=y\">Main Store</a>\n"
    "<A HREF=\"admin.vnx?Screen=SFNT&amp;Edit_Store=OUTLET\" name=\"o&amp;n\"><b>Outlet</b> Store</A>\n"
    "<a href=\"admin.vnx?Screen=HELP\"/>\n"
    "<a href=\"admin.vnx?Screen=LOGOUT\">Log &amp; out</a>\n"
    "</body></html>\n";

// Reads into a product list only. Entities in attributes are decoded, unknown attributes and
// elements leave no trace, and reading does not set change bits.
TEST(StoreReply, ProductListReadsEveryAttributeAndSkipsUnknownOnes)
{
    CReplyReader reader;
    CStoreProductList products(1);
    reader.root.SetProductList(&products);
    reader.ReadWhole(kProductReply);
    reader.root.SetProductList(nullptr);

    ASSERT_EQ(3, products.GetCount());
    CStoreProduct* first = products.GetFirst();
    EXPECT_EQ(7, first->m_id);
    EXPECT_STREQ("A-1", first->m_code);
    EXPECT_EQ(12.5, first->m_price);
    // Values that arrive from a reply leave m_changeBits at 0, so a freshly read record does not
    // look edited.
    EXPECT_EQ(0, first->m_changeBits);
    EXPECT_EQ(0, first->m_customFields.GetCount());

    CStoreProduct* p = products.GetNext();
    EXPECT_EQ("Product{id=12;catcount=2;agrpcount=1;pgrpcount=3;order=4;code=SHIRT-L;"
              "name=Shirt & Tie, \"large\";sku=SKU-99;canonical_category=apparel;alternate_display=alt;"
              "thumbnail=graphics/t.jpg;image=graphics/i.jpg;price=19.989999999999998;cost=7.25;"
              "desc=Line one\nLine two <b>bold</b>;weight=0.75;taxable=1;active=1;qb_listid=80000012-1234567890;"
              "width=10;length=20.5;height=3;inventory_active=1;inventory_stock=42;inventory_low=5;"
              "inventory_out=0;deleted=0;"
              "CustomField{id=customfields:fabric;name=Fabric;value=cotton;}"
              "CustomField{id=customfields:fit;name=Fit;value=slim;}}",
              Dump(*p));
    EXPECT_EQ(0, p->m_changeBits);
    CStoreProduct* gone = products.GetNext();
    EXPECT_EQ(13, gone->m_id);
    EXPECT_EQ(1, gone->m_deleted);

    ASSERT_NE(nullptr, reader.root.GetStatus());
    EXPECT_EQ(1, reader.root.GetStatus()->m_success);
    EXPECT_STREQ("5.12", reader.root.GetVersion());
}

// A target is merged into, not replaced. Attributes present overwrite, absent ones keep the
// caller's values, and change bits are not touched.
TEST(StoreReply, ProductTargetTakesOnlyTheAttributesThatArrive)
{
    CReplyReader reader;
    CStoreProduct target;
    // Name, cost and change bits are set beforehand, none of them present in the reply, so any
    // reset would show.
    CopyTextBounded(target.m_name, sizeof(target.m_name), "Kept");
    target.m_cost = 3;
    target.m_changeBits = 0x2;
    reader.root.SetProductTarget(&target);
    reader.ReadWhole("<R><Status success='1' message='Product updated'/><Product id='7' code='A-1' price='12.5'/></R>");
    reader.root.SetProductTarget(nullptr);

    EXPECT_EQ(7, target.m_id);
    EXPECT_STREQ("A-1", target.m_code);
    EXPECT_EQ(12.5, target.m_price);
    EXPECT_STREQ("Kept", target.m_name);
    EXPECT_EQ(3, target.m_cost);
    EXPECT_EQ(0x2, target.m_changeBits);
    // Reading sets the target's parent to the root.
    EXPECT_EQ(&reader.root, target.GetParent());
    EXPECT_STREQ("Product updated", reader.root.GetStatusMessage());
}

// With both a target and a list set, the target takes priority.
TEST(StoreReply, TargetReceivesEveryElementOfItsKindAndReturnsToTheRoot)
{
    CReplyReader reader;
    CStoreProduct target;
    CStoreProductList list(1);
    reader.root.SetProductTarget(&target);
    reader.root.SetProductList(&list);
    reader.ReadWhole("<R><Product id='1' code='a'><CustomField id='x:y' value='1'/></Product>"
                     "<Product id='2'/><Product name='n'></Product><Status success='1'/></R>");
    reader.root.SetProductTarget(nullptr);
    reader.root.SetProductList(nullptr);

    // The list gets nothing. All three Product elements write into the one target: id ends as 2
    // from the second, code 'a' survives from the first, name 'n' comes from the third, and the
    // one custom field comes from the first.
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(2, target.m_id);
    EXPECT_STREQ("a", target.m_code);
    EXPECT_STREQ("n", target.m_name);
    EXPECT_EQ(1, target.m_customFields.GetCount());
    // The Status after the products is still read, so the root is back in control after each
    // product element ends.
    ASSERT_NE(nullptr, reader.root.GetStatus());
}

// The expected string follows table order: qb_listid and deleted come right after password,
// although they arrive last.
TEST(StoreReply, CustomerListReadsEveryAttribute)
{
    CReplyReader reader;
    CStoreCustomerList customers(1);
    reader.root.SetCustomerList(&customers);
    reader.ReadWhole(kCustomerReply);
    reader.root.SetCustomerList(nullptr);

    ASSERT_EQ(2, customers.GetCount());
    // The &#13;&#10; references in ship_addr become a real CR LF pair in the stored text.
    EXPECT_EQ("Customer{id=31;pgrpcount=1;login=ann;pw_email=ann@example.com;password=secret;"
              "qb_listid=8000-1;deleted=0;"
              "ship_fname=Ann;ship_lname=Lee;ship_email=ship@example.com;ship_comp=;ship_phone=555-1;"
              "ship_fax=555-2;ship_addr=1 Main St\r\nSuite 2;ship_addr1=1 Main St;ship_addr2=Suite 2;"
              "ship_city=Springfield;ship_state=IL;ship_zip=62701;ship_cntry=US;"
              "bill_fname=Bob;bill_lname=Lee;bill_email=bill@example.com;bill_comp=Lee & Co;"
              "bill_phone=555-3;bill_fax=555-4;bill_addr=2 Side St;bill_addr1=2 Side St;bill_addr2=;"
              "bill_city=Shelbyville;bill_state=IL;bill_zip=62565;bill_cntry=US;"
              "CustomField{id=customfields:tier;name=Tier;value=gold;}}",
              Dump(*customers.GetFirst()));
    EXPECT_EQ(32, customers.GetNext()->m_id);
}

// A root customer list is set as well, to show that customers inside an order do not go to it.
TEST(StoreReply, OrderReadsItsLinesChargesPaymentFieldsAndOwnCustomer)
{
    CReplyReader reader;
    CStoreOrderList orders(1);
    CStoreCustomerList rootCustomers(1);
    reader.root.SetOrderList(&orders);
    reader.root.SetCustomerList(&rootCustomers);
    reader.ReadWhole(kOrderReply);
    reader.root.SetOrderList(nullptr);
    reader.root.SetCustomerList(nullptr);

    // The self-closing order 1002 must not swallow order 1003.
    ASSERT_EQ(3, orders.GetCount());
    CStoreOrder* o = orders.GetFirst();
    EXPECT_EQ(1001, o->m_id);
    // The reply sends prefixed_id, but the field stays empty. That attribute is not read into it.
    EXPECT_STREQ("", o->m_prefixedId);
    EXPECT_EQ(3, o->m_batchId);
    EXPECT_STREQ("1700000000", o->m_date);
    EXPECT_EQ(31, o->m_custId);
    EXPECT_STREQ("AFF", o->m_affilCode);
    EXPECT_DOUBLE_EQ(59.47, o->m_total);
    EXPECT_STREQ("Visa", o->m_payMethod);
    EXPECT_STREQ("Lee Co", o->m_billComp);

    ASSERT_EQ(2, o->m_charges.GetCount());
    CStoreOrderCharge* c = o->m_charges.GetFirst();
    // amount and disp_amt arrive as "5.00" and print as 5 through %.17g.
    EXPECT_EQ("order_id=1001;charge_id=1;module_id=9;type=SHIPPING;desc=Ground;amount=5;disp_amt=5;tax_exempt=1;",
              Fields(*c));
    EXPECT_STREQ("TAX", o->m_charges.GetNext()->m_type);

    ASSERT_EQ(3, o->m_items.GetCount());
    CStoreOrderItem* line = o->m_items.GetFirst();
    EXPECT_EQ("order_id=1001;line_id=1;product_id=12;code=SHIRT-L;name=Shirt;sku=SKU-99;price=19.989999999999998;"
              "weight=0.75;taxable=1;upsold=0;quantity=2;",
              Fields(*line));
    ASSERT_EQ(2, line->m_options.GetCount());
    EXPECT_EQ("line_id=1;attr_id=4;attr_code=size;option_id=8;opt_code=L;price=1.5;data=;data_long=;",
              Fields(*line->m_options.GetFirst()));
    // The second option's long data is read through GetDataLong and is kept in full.
    EXPECT_STREQ("Happy birthday", line->m_options.GetNext()->GetDataLong());
    EXPECT_EQ(12, line->m_product.m_id);
    EXPECT_EQ(40, line->m_product.m_inventoryStock);
    EXPECT_EQ(1, line->m_product.m_customFields.GetCount());
    CStoreOrderItem* mug = o->m_items.GetNext();
    EXPECT_STREQ("MUG", mug->m_code);
    // The mug line has no Product child, so its embedded product keeps id 0.
    EXPECT_EQ(0, mug->m_product.m_id);
    // The third line's Product child is nested inside the open/close line element and still
    // reaches that line's own product.
    EXPECT_EQ(14, o->m_items.GetNext()->m_product.m_id);

    ASSERT_EQ(2, o->m_paymentFields.GetCount());
    EXPECT_STREQ("Card Type", o->m_paymentFields.GetFirst()->m_label);
    // Declared ISO-8859-1: the bytes stay as they came.
    EXPECT_STREQ("Ren\xc3\xa9 Lee", o->m_paymentFields.GetNext()->m_value);

    // The second Customer element replaced the first; neither reached the root's list.
    ASSERT_NE(nullptr, o->m_customer);
    EXPECT_EQ(31, o->m_customer->m_id);
    EXPECT_STREQ("ann", o->m_customer->m_login);
    EXPECT_EQ(1, o->m_customer->m_customFields.GetCount());
    EXPECT_EQ(o, o->m_customer->GetParent());
    EXPECT_EQ(0, rootCustomers.GetCount());

    EXPECT_EQ(1002, orders.GetNext()->m_id);
    CStoreOrder* last = orders.GetNext();
    EXPECT_EQ(1003, last->m_id);
    EXPECT_EQ(2, last->m_total);
}

// With an order target and a utf-8 declaration, the two-byte sequence in the first payment field
// is stored as the single byte \xe9.
TEST(StoreReply, OrderTargetFillsTheCallersOrder)
{
    CReplyReader reader;
    CStoreOrder order;
    reader.root.SetOrderTarget(&order);
    reader.ReadWhole("<?xml version='1.0' encoding='utf-8'?><R><Status success='1'/>"
                     "<Order id='5' processed='1' total='10.5'>"
                     "<PaymentField label='Card' value='Ren\xc3\xa9'/><PaymentField label='Exp' value='12/30'/>"
                     "</Order></R>");
    reader.root.SetOrderTarget(nullptr);

    EXPECT_EQ(5, order.m_id);
    EXPECT_EQ(1, order.m_processed);
    ASSERT_EQ(2, order.m_paymentFields.GetCount());
    EXPECT_STREQ("Ren\xe9", order.m_paymentFields.GetFirst()->m_value);
}

// Covers a failed status with field, error and message, a passphrase prompt with entities, and
// what survives into later replies.
TEST(StoreReply, StatusFailurePassphraseAndMissingStatus)
{
    CReplyReader reader;
    reader.ReadWhole("<?xml version=\"1.0\"?><TandrelResponse version=\"5.12\">"
                     "<Passphrase prompt=\"Enter the payment passphrase &amp; press OK\"/>"
                     "<Status success=\"0\" field=\"Tandrel_Passphrase\" error=\"Invalid passphrase &lt;2&gt;\" message=\"m\"/>"
                     "</TandrelResponse>");
    ASSERT_NE(nullptr, reader.root.GetStatus());
    EXPECT_EQ(0, reader.root.GetStatus()->m_success);
    EXPECT_STREQ("Tandrel_Passphrase", reader.root.GetStatus()->m_field);
    EXPECT_STREQ("Invalid passphrase <2>", reader.root.GetStatus()->m_error);
    EXPECT_STREQ("m", reader.root.GetStatusMessage());
    ASSERT_NE(nullptr, reader.root.GetPassphrase());
    EXPECT_STREQ("Enter the payment passphrase & press OK", reader.root.GetPassphrase()->m_prompt);

    // The next reply has no Status: the old one is gone, the prompt stays.
    reader.ReadWhole("<html><body>Internal error</body></html>");
    EXPECT_EQ(nullptr, reader.root.GetStatus());
    EXPECT_STREQ("", reader.root.GetStatusMessage());
    EXPECT_STREQ("", reader.root.GetVersion());
    ASSERT_NE(nullptr, reader.root.GetPassphrase());
    reader.root.DeletePassphrase();
    EXPECT_EQ(nullptr, reader.root.GetPassphrase());

    // Non-numeric and missing success attributes count as failure.
    reader.ReadWhole("<R><Status success='yes'/></R>");
    EXPECT_EQ(0, reader.root.GetStatus()->m_success);
    reader.ReadWhole("<R><Status error='e'></Status></R>");
    EXPECT_EQ(0, reader.root.GetStatus()->m_success);
    // A later Status in the same reply replaces the earlier one.
    reader.ReadWhole("<R><Status success='0' error='first'/><Status success='2'/></R>");
    EXPECT_EQ(2, reader.root.GetStatus()->m_success);
    EXPECT_STREQ("", reader.root.GetStatus()->m_error);
}

// Reads the lists reply with every destination set, then repeats a single list item under five
// declarations.
TEST(StoreReply, ListsFoldUtf8OnlyWhenTheReplyDeclaresIt)
{
    CReplyReader reader;
    Destinations d;
    d.SetAll(reader.root);
    reader.ReadWhole(kListsReply);
    Destinations::ClearAll(reader.root);

    ASSERT_EQ(2, d.methods.GetCount());
    EXPECT_EQ("module=cod;code=COD;name=Cash on Delivery;", Fields(*d.methods.GetFirst()));
    ASSERT_EQ(3, d.items.GetCount());
    // The euro sign is one of cp1252's own characters: the byte 0x80.
    EXPECT_STREQ("Caf\xe9 Wholesale \x80", d.items.GetFirst()->m_name);
    // GetCurrent returns the item last returned by GetFirst.
    EXPECT_STREQ("WHOLESALE", d.items.GetCurrent()->m_code);
    EXPECT_STREQ("Retail \xe9", d.items.GetNext()->m_name);
    // Inside an element the root does not know, records are read as if at the top.
    EXPECT_STREQ("NESTED", d.items.GetNext()->m_code);
    ASSERT_EQ(1, d.fields.GetCount());
    EXPECT_STREQ("Fabric", d.fields.GetFirst()->GetName());
    EXPECT_STREQ("", d.fields.GetFirst()->GetValue());
    EXPECT_STREQ("3", reader.root.GetStatusMessage());

    // Only a declaration of utf-8, in either case, folds the text. Other encodings, no encoding
    // attribute, or no declaration at all keep the two bytes per letter.
    struct EncodingCase { const char* declaration; const char* name; };
    const EncodingCase kCases[] = {
        {"<?xml version='1.0' encoding='utf-8'?>",      "\xe9t\xe9"},
        {"<?xml version='1.0' encoding='UTF-8'?>",      "\xe9t\xe9"},
        {"<?xml version='1.0' encoding='windows-1252'?>", "\xc3\xa9t\xc3\xa9"},
        {"<?xml version='1.0'?>",                       "\xc3\xa9t\xc3\xa9"},
        {"",                                            "\xc3\xa9t\xc3\xa9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.declaration);
        // A fresh list is used for each case, so each case checks exactly one item.
        CStoreListItemList items(1);
        reader.root.SetListItemList(&items);
        reader.ReadWhole(std::string(c.declaration) + "<R><ListItem id='1' name='\xc3\xa9t\xc3\xa9'/></R>");
        reader.root.SetListItemList(nullptr);
        ASSERT_EQ(1, items.GetCount());
        EXPECT_STREQ(c.name, items.GetFirst()->m_name);
    }
}

// Every text attribute that a record of this kind takes from replies, each
// set to value.
template <class Record>
std::string TextAttributes(const std::string& value)
{
    // Builds the attribute text from the record's own field table, so every text field the table
    // reads from replies is covered. Fields with no attribute, non-text fields and FIELD_RAW
    // fields are skipped. The record is built only to walk its table.
    Record record(nullptr);
    std::string out;
    record.ForEachField([&](const StoreField& field, const void*, int type) {
        if (field.attribute != nullptr && type == VALUE_TEXT && !(field.flags & FIELD_RAW))
            out += std::string(" ") + field.attribute + "='" + value + "'";
    });
    return out;
}

// The text fields of one record that differ from expected, "attribute=value;".
std::string OtherTexts(const CStoreRecord& record, const std::string& expected)
{
    // The skip rules match TextAttributes, so exactly the fields that were sent are the ones
    // checked.
    std::string out;
    int texts = 0;
    record.ForEachField([&](const StoreField& field, const void* value, int type) {
        if (field.attribute == nullptr || type != VALUE_TEXT || (field.flags & FIELD_RAW))
            return;
        ++texts;
        // Compares by content, since expected is a std::string. Each mismatch is listed under its
        // attribute name, which pinpoints the field.
        if (expected != static_cast<const char*>(value))
            out += std::string(field.attribute) + "=" + static_cast<const char*>(value) + ";";
    });
    // A record with no text fields returns a marker instead of "", so it cannot pass the check
    // without checking anything.
    return texts == 0 ? "no text fields;" : out;
}

// Every text field of every kind of record, from a reply that declares
// "utf-8", holds cp1252 text; from a reply that declares another encoding
// or none, the bytes as they came.
TEST(StoreReply, EveryTextFieldOfAUtf8ReplyIsConvertedToCp1252)
{
    // Euro sign, e acute, right single quotation mark: 8 bytes, so the
    // unconverted form fits the narrowest text field too.
    const std::string utf8 = "\xE2\x82\xAC\xC3\xA9\xE2\x80\x99";
    // Three single bytes, one for each of the three UTF-8 sequences above.
    const std::string cp1252 = "\x80\xE9\x92";
    // Builds one body with every kind of record, including a product inside an order line and a
    // customer inside an order, so nested handlers are covered too. The body is reused under each
    // declaration.
    const std::string body =
        "<R>"
        "<Status" + TextAttributes<CStoreStatus>(utf8) + "/>"
        "<Passphrase" + TextAttributes<CStorePassphrase>(utf8) + "/>"
        "<Product id='1'" + TextAttributes<CStoreProduct>(utf8) + ">"
        "<CustomField" + TextAttributes<CStoreCustomField>(utf8) + "/></Product>"
        "<Customer id='2'" + TextAttributes<CStoreCustomer>(utf8) + ">"
        "<CustomField" + TextAttributes<CStoreCustomField>(utf8) + "/></Customer>"
        "<Order id='3'" + TextAttributes<CStoreOrder>(utf8) + ">"
        "<OrderCharge" + TextAttributes<CStoreOrderCharge>(utf8) + "/>"
        "<OrderItem" + TextAttributes<CStoreOrderItem>(utf8) + ">"
        "<OrderOption" + TextAttributes<CStoreOrderOption>(utf8) + "/>"
        "<Product" + TextAttributes<CStoreProduct>(utf8) + "/></OrderItem>"
        "<PaymentField" + TextAttributes<CStorePaymentField>(utf8) + "/>"
        "<Customer" + TextAttributes<CStoreCustomer>(utf8) + "/></Order>"
        "<PaymentMethod" + TextAttributes<CStorePaymentMethod>(utf8) + "/>"
        "<ListItem" + TextAttributes<CStoreListItem>(utf8) + "/>"
        "<CustomField" + TextAttributes<CStoreCustomField>(utf8) + "/>"
        "</R>";

    struct Case { const char* declaration; std::string expected; };
    const Case kCases[] = {
        {"<?xml version='1.0' encoding='utf-8'?>", cp1252},
        {"<?xml version='1.0' encoding='UTF-8'?>", cp1252},
        {"<?xml version='1.0' encoding='iso-8859-1'?>", utf8},
        {"<?xml version='1.0'?>", utf8},
        {"", utf8},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.declaration);
        // Each case uses a fresh reader and fresh lists, so the results of one case cannot reach
        // the next.
        CReplyReader reader;
        Destinations d;
        d.SetAll(reader.root);
        reader.ReadWhole(c.declaration + body);
        Destinations::ClearAll(reader.root);

        ASSERT_NE(nullptr, reader.root.GetStatus());
        EXPECT_EQ("", OtherTexts(*reader.root.GetStatus(), c.expected));
        ASSERT_NE(nullptr, reader.root.GetPassphrase());
        EXPECT_EQ("", OtherTexts(*reader.root.GetPassphrase(), c.expected));
        ASSERT_EQ(1, d.products.GetCount());
        EXPECT_EQ("", OtherTexts(*d.products.GetFirst(), c.expected));
        ASSERT_EQ(1, d.products.GetFirst()->m_customFields.GetCount());
        EXPECT_EQ("", OtherTexts(*d.products.GetFirst()->m_customFields.GetFirst(), c.expected));
        ASSERT_EQ(1, d.customers.GetCount());
        EXPECT_EQ("", OtherTexts(*d.customers.GetFirst(), c.expected));
        ASSERT_EQ(1, d.customers.GetFirst()->m_customFields.GetCount());
        EXPECT_EQ("", OtherTexts(*d.customers.GetFirst()->m_customFields.GetFirst(), c.expected));
        ASSERT_EQ(1, d.orders.GetCount());
        CStoreOrder& order = *d.orders.GetFirst();
        EXPECT_EQ("", OtherTexts(order, c.expected));
        ASSERT_EQ(1, order.m_charges.GetCount());
        EXPECT_EQ("", OtherTexts(*order.m_charges.GetFirst(), c.expected));
        ASSERT_EQ(1, order.m_items.GetCount());
        CStoreOrderItem& line = *order.m_items.GetFirst();
        EXPECT_EQ("", OtherTexts(line, c.expected));
        EXPECT_EQ("", OtherTexts(line.m_product, c.expected));
        ASSERT_EQ(1, line.m_options.GetCount());
        EXPECT_EQ("", OtherTexts(*line.m_options.GetFirst(), c.expected));
        ASSERT_EQ(1, order.m_paymentFields.GetCount());
        EXPECT_EQ("", OtherTexts(*order.m_paymentFields.GetFirst(), c.expected));
        ASSERT_NE(nullptr, order.m_customer);
        EXPECT_EQ("", OtherTexts(*order.m_customer, c.expected));
        ASSERT_EQ(1, d.methods.GetCount());
        EXPECT_EQ("", OtherTexts(*d.methods.GetFirst(), c.expected));
        ASSERT_EQ(1, d.items.GetCount());
        EXPECT_EQ("", OtherTexts(*d.items.GetFirst(), c.expected));
        ASSERT_EQ(1, d.fields.GetCount());
        EXPECT_EQ("", OtherTexts(*d.fields.GetFirst(), c.expected));
    }
}

// A text field's width applies to the converted text: a name of 100
// two-byte letters fills the 100 characters of the field, not 50.
TEST(StoreReply, TheWidthOfAConvertedFieldCountsCp1252Characters)
{
    // 120 two-byte sequences make 240 bytes, which fold to 120 single bytes and are cut to 100. If
    // the text were cut before folding, 100 bytes would give only 50 letters.
    std::string utf8;
    for (int i = 0; i < 120; ++i)
        utf8 += "\xC3\xA9";
    CReplyReader reader;
    CStoreListItemList items(1);
    reader.root.SetListItemList(&items);
    reader.ReadWhole("<?xml version='1.0' encoding='utf-8'?><R><ListItem name='" + utf8 + "'/></R>");
    reader.root.SetListItemList(nullptr);
    ASSERT_EQ(1, items.GetCount());
    EXPECT_EQ(std::string(100, '\xE9'), items.GetFirst()->m_name);
}

TEST(StoreReply, EncodingAndVersionDoNotCarryOverToTheNextReply)
{
    // The order target stays set across both reads, so the second reply's payment field is
    // appended to the same order: two fields in all.
    CReplyReader reader;
    CStoreOrder order;
    reader.root.SetOrderTarget(&order);
    // The first reply declares utf-8 and carries version 7 on its root element.
    reader.ReadWhole("<?xml version='1.0' encoding='utf-8'?><R version='7'><Order><PaymentField value='\xc3\xa9'/></Order></R>");
    EXPECT_STREQ("7", reader.root.GetVersion());
    // This reply has no declaration and no version, so its bytes stay unconverted and the version
    // is reset by BeginReply.
    reader.ReadWhole("<R><Order><PaymentField value='\xc3\xa9'/></Order></R>");
    reader.root.SetOrderTarget(nullptr);

    ASSERT_EQ(2, order.m_paymentFields.GetCount());
    EXPECT_STREQ("\xe9", order.m_paymentFields.GetFirst()->m_value);
    EXPECT_STREQ("\xc3\xa9", order.m_paymentFields.GetNext()->m_value);
    EXPECT_STREQ("", reader.root.GetVersion());
    // The encoding mode read from the first reply does not remain after the second.
    EXPECT_EQ(XML_ENCODING_UNKNOWN, reader.root.GetEncodingMode());
}

TEST(StoreReply, VersionIsTheLastThatReachesTheRootCutToItsWidth)
{
    CReplyReader reader;
    // The version is taken from the reply's root element whatever that element is called. Here it
    // is R, not the usual response name.
    reader.ReadWhole("<?xml version='1.0'?><R version='5.1234'><Status success='1'/></R>");
    EXPECT_STREQ("5.1234", reader.root.GetVersion());
    // A 20-digit version keeps only its first 14 characters.
    reader.ReadWhole("<R version='12345678901234567890'/>");
    EXPECT_STREQ("12345678901234", reader.root.GetVersion());
}

// Four replies are read with no destination set, and their records are dropped. Afterwards one
// product still arrives, which shows the root still handles elements after all those skipped ones.
TEST(StoreReply, ElementsWithoutDestinationAreSkipped)
{
    CReplyReader reader;
    reader.ReadWhole(kProductReply);
    reader.ReadWhole(kOrderReply);
    reader.ReadWhole(kListsReply);
    reader.ReadWhole(kNavigationPage);
    // Nothing to receive them, nothing leaked (the sanitizer build checks),
    // and the root is still the current handler for the next reply.
    CStoreProductList products(1);
    reader.root.SetProductList(&products);
    reader.ReadWhole("<R><Product id='3'/></R>");
    reader.root.SetProductList(nullptr);
    EXPECT_EQ(1, products.GetCount());

    // A "Store" element reaches only a target a caller set.
    CStoreIdentity store;
    // The lists reply's Store element is skipped unless a store target is set. With one set, its
    // three attributes arrive.
    reader.root.SetStoreTarget(&store);
    reader.ReadWhole(kListsReply);
    reader.root.SetStoreTarget(nullptr);
    EXPECT_STREQ("abc", store.m_uuid);
    EXPECT_STREQ("S1", store.m_code);
    EXPECT_STREQ("Main", store.m_name);
}

// Reads links from HTML. Link tags are matched in either case, and the href keeps its raw text
// (&amp; stays as written) while name is decoded.
TEST(StoreReply, NavigationLinksBecomeStoreEntries)
{
    CReplyReader reader;
    CStoreLinkList links(1);
    reader.root.SetLinkList(&links);
    reader.ReadWhole(kNavigationPage);
    reader.root.SetLinkList(nullptr);

    ASSERT_EQ(4, links.GetCount());
    CStoreLink* main = links.GetFirst();
    EXPECT_STREQ("admin.vnx?Screen=SFNT&Edit_Store=S1&x=y", main->m_href);
    EXPECT_STREQ("Main Store", main->m_text);
    CStoreLink* outlet = links.GetNext();
    EXPECT_STREQ("admin.vnx?Screen=SFNT&amp;Edit_Store=OUTLET", outlet->m_href);
    EXPECT_STREQ("o&n", outlet->m_name);
    // The text between the tags is gathered without the nested bold markup: "<b>Outlet</b> Store"
    // becomes "Outlet Store".
    EXPECT_STREQ("Outlet Store", outlet->m_text);
    // The self-closing link has no text and does not take the next one's.
    EXPECT_STREQ("", links.GetNext()->m_text);
    // Unlike attributes, text between link tags is kept as written, entity included.
    EXPECT_STREQ("Log &amp; out", links.GetNext()->m_text);

    // The entries take their code from the Edit_Store value in the link's href and their name from
    // its text. This works whether the parameters are separated by a raw & or by &amp;.
    CStoreEntryList entries(1);
    CStoreEntry* first = CreateStoreEntry(*links.GetFirst());
    entries.Add(first, LIST_TAIL);
    EXPECT_STREQ("S1", first->code);
    EXPECT_STREQ("Main Store", first->name);
    CStoreEntry* second = CreateStoreEntry(*links.GetNext());
    entries.Add(second, LIST_TAIL);
    EXPECT_STREQ("OUTLET", second->code);
    EXPECT_STREQ("Outlet Store", second->name);
}

TEST(StoreReply, LongTextsAreCutToTheirWidthsAndHeapTextsKeptWhole)
{
    // 5000 characters is far wider than any fixed field, so each fixed field shows its cut width,
    // while heap-held texts come back whole.
    const std::string longText(5000, 'x');
    std::string accented;
    for (int i = 0; i < 150; ++i)
        accented += "\xc3\xa9";
    const std::string reply = "<?xml version='1.0' encoding='utf-8'?><R>"
                              "<Product code='" + longText + "' name='" + longText + "' desc='" + longText +
                              "' qb_listid='" + longText + "'/>"
                              "<ListItem name='" + accented + "'/>"
                              "<Order><PaymentField label='" + longText + "' value='" + longText + "'/>"
                              "<OrderItem><OrderOption data='" + longText + "' data_long='" + longText + "'/></OrderItem></Order>"
                              "<Passphrase prompt='" + longText + "'/>"
                              "<Status success='0' field='" + longText + "' error='" + longText + "' message='" + longText + "'/>"
                              "<A name='" + longText + "' href='" + longText + "'>" + longText + "</A></R>";
    CReplyReader reader;
    Destinations d;
    d.SetAll(reader.root);
    // Read in chunks of up to 700 bytes, so each long text is split across several Parse calls.
    reader.ReadInChunks(reply, 3, 700);
    Destinations::ClearAll(reader.root);

    CStoreProduct* p = d.products.GetFirst();
    // Fixed widths seen here: code 50, name 100, qb_listid 127. desc is compared whole against all
    // 5000 characters.
    EXPECT_EQ(50u, std::strlen(p->m_code));
    EXPECT_EQ(100u, std::strlen(p->m_name));
    EXPECT_EQ(127u, std::strlen(p->m_qbListId));
    EXPECT_EQ(longText, p->m_desc);
    // Folded first, then cut: 100 whole characters, not 50.
    EXPECT_EQ(std::string(100, '\xe9'), d.items.GetFirst()->m_name);
    CStoreOrder* o = d.orders.GetFirst();
    // Payment label keeps 512 characters and value 1024. Option data keeps 254, while data_long
    // stays whole.
    EXPECT_EQ(512u, std::strlen(o->m_paymentFields.GetFirst()->m_label));
    EXPECT_EQ(1024u, std::strlen(o->m_paymentFields.GetFirst()->m_value));
    CStoreOrderOption* option = o->m_items.GetFirst()->m_options.GetFirst();
    EXPECT_EQ(254u, std::strlen(option->m_data));
    EXPECT_EQ(longText, option->GetDataLong());
    EXPECT_EQ(512u, std::strlen(reader.root.GetPassphrase()->m_prompt));
    // Status field keeps 127 characters, error and message 511. Link name keeps 128, href and text
    // 1024.
    EXPECT_EQ(127u, std::strlen(reader.root.GetStatus()->m_field));
    EXPECT_EQ(511u, std::strlen(reader.root.GetStatus()->m_error));
    EXPECT_EQ(511u, std::strlen(reader.root.GetStatus()->m_message));
    CStoreLink* link = d.links.GetFirst();
    EXPECT_EQ(128u, std::strlen(link->m_name));
    EXPECT_EQ(1024u, std::strlen(link->m_href));
    EXPECT_EQ(1024u, std::strlen(link->m_text));
}

// A product code exactly as long as its field (51 characters) is cut to 50
// and ends inside the field: read back it is neither the code followed by
// the name nor does it empty the name after it.
TEST(StoreReply, TextsAsLongAsTheirFieldEndInsideIt)
{
    // Both orders are tried, with code first and then last, so cutting the code neither spills
    // into the next field nor clears the field that follows it.
    const std::string code(51, 'C');
    const std::string sku(51, 'S');
    for (const std::string& product : {"<Product code='" + code + "' name='Mug' sku='" + sku + "'/>",
                                       "<Product name='Mug' sku='" + sku + "' code='" + code + "'/>"}) {
        SCOPED_TRACE(product);
        CReplyReader reader;
        CStoreProductList products(1);
        reader.root.SetProductList(&products);
        reader.ReadWhole("<R>" + product + "</R>");
        reader.root.SetProductList(nullptr);
        ASSERT_EQ(1, products.GetCount());
        // The 51-character code and sku each come back as their first 50 characters, and the name
        // between them is intact.
        EXPECT_EQ(code.substr(0, 50), products.GetFirst()->m_code);
        EXPECT_STREQ("Mug", products.GetFirst()->m_name);
        EXPECT_EQ(sku.substr(0, 50), products.GetFirst()->m_sku);
    }
}

// The numbers are read from their leading numeric text. 'abc' and 'x1' read as 0, ' 2.5kg' as 2.5,
// '-3x' as -3, and an empty value as 0.
TEST(StoreReply, MalformedNumbersReadAsZero)
{
    CReplyReader reader;
    CStoreProductList products(1);
    reader.root.SetProductList(&products);
    reader.ReadWhole("<R><Product id='abc' price='x1' cost=' 2.5kg' order='-3x' catcount='99999999999' weight=''/></R>");
    reader.root.SetProductList(nullptr);
    CStoreProduct* p = products.GetFirst();
    EXPECT_EQ(0, p->m_id);
    EXPECT_EQ(0, p->m_price);
    EXPECT_EQ(2.5, p->m_cost);
    EXPECT_EQ(-3, p->m_order);
    // 99999999999 does not fit in an int and is clamped to the largest int, 2147483647.
    EXPECT_EQ(2147483647, p->m_catCount);
    EXPECT_EQ(0, p->m_weight);
}

// Every reply reads the same whatever the chunks: whole, byte by byte and
// in random splits.
TEST(StoreReply, ChunkingDoesNotChangeWhatIsRead)
{
    // Each reply is compared across a whole read, reads of 0 or 1 byte, and twenty seeds for each
    // of two maximum chunk sizes.
    const char* const kReplies[] = {kProductReply, kCustomerReply, kOrderReply, kListsReply, kNavigationPage};
    for (const char* reply : kReplies) {
        const std::string whole = ReadAll(reply, 0);
        // At least one record must arrive. Otherwise two empty dumps would compare equal and the
        // test would prove nothing.
        ASSERT_NE(std::string::npos, whole.find('{'));
        // No seed is passed, so this uses seed 0 with chunks of 0 or 1 bytes.
        EXPECT_EQ(whole, ReadAll(reply, 1)) << "byte by byte";
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(seed);
            EXPECT_EQ(whole, ReadAll(reply, 17, seed));
            EXPECT_EQ(whole, ReadAll(reply, 300, seed));
        }
    }
}

// A record whose list cannot take it (the list's node allocation fails) is
// freed, not lost: after every failing allocation of a reply, nothing that
// was allocated outlives the reader and its lists.
TEST(StoreReply, AFailedAllocationLeavesNoRecordBehind)
{
    // For each reply, the allowed allocation count grows from 0 until a read completes without a
    // bad_alloc, so each possible point of failure is tried in turn.
    const char* const kReplies[] = {kProductReply, kCustomerReply, kOrderReply, kListsReply, kNavigationPage};
    for (const char* reply : kReplies) {
        SCOPED_TRACE(reply);
        long failures = 0;
        for (long count = 0;; ++count) {
            // The count is taken before the reader and lists are built, so everything they
            // allocate must be gone once the inner scope ends.
            const long before = FailingAllocations::Live();
            bool failed = false;
            {
                CReplyReader reader;
                Destinations d;
                d.SetAll(reader.root);
                // Only the read runs under injected failure. Setting up the reader and lists
                // happens before it.
                FailingAllocations::FailAfter(count);
                try {
                    reader.ReadWhole(reply);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
                // Failure injection is switched off before clearing the destinations and before
                // the reader and lists are destroyed.
                FailingAllocations::FailAfter(-1);
                Destinations::ClearAll(reader.root);
            }
            // A read that completes ends the search for this reply, and that pass is not counted
            // as a failure.
            if (!failed)
                break;
            ++failures;
            ASSERT_EQ(before, FailingAllocations::Live()) << "after failing allocation " << count;
        }
        // More than three failing passes show that the injection actually reached the reply's
        // allocations.
        EXPECT_GT(failures, 3);
    }
}

// A reply cut off inside a tag must not garble the next one.
TEST(StoreReply, NextReplyStartsCleanAfterATruncatedOne)
{
    // The first reply stops inside an attribute value with no closing quote.
    CReplyReader reader;
    CStoreOrderList orders(1);
    reader.root.SetOrderList(&orders);
    reader.ReadWhole("<R><Order id='1'><OrderItem code='A' name='unterminated");
    reader.ReadWhole("<R><Status success='1'/><Order id='2'/></R>");
    reader.root.SetOrderList(nullptr);

    // The cut reply still leaves its order with its one line. The second reply's restarting chunk
    // and BeginReply let its status and order arrive.
    ASSERT_EQ(2, orders.GetCount());
    EXPECT_EQ(1, orders.GetFirst()->m_items.GetCount());
    EXPECT_EQ(2, orders.GetNext()->m_id);
    ASSERT_NE(nullptr, reader.root.GetStatus());
    EXPECT_EQ(1, reader.root.GetStatus()->m_success);
}

}  // namespace
