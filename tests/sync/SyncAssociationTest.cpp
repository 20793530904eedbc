/*
 * Checks the sync engine's association helpers against the fixture's fake QuickBooks (m_qb),
 * without a store. The helpers covered are the custom-field writers, the field appliers chosen by
 * mapping direction, mask and kind, reference-number mapping, customer look-ups and the
 * numbered-name retry for refused adds. Each check starts from Connected(), which connects a new
 * engine and then drops the requests that connecting made. QBRequestNames and Requests therefore
 * hold only the calls under test. Table-driven tests loop over constant case arrays under
 * SCOPED_TRACE, reconnecting for each case, and restore any canned reply before the next one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/StoreCustomer.h"
#include "store/StoreOrder.h"
#include "store/StoreProduct.h"
#include "sync/SyncTestSupport.h"

namespace {

using Names = std::vector<std::string>;

class AssociationTest : public SyncTest {
protected:
    // Clearing after the connect matters: without it, every request-list expectation would also
    // see the session's opening requests.
    CSyncEngine& Connected()
    {
        CSyncEngine& engine = MakeEngine(nullptr);
        EXPECT_EQ(1, engine.ConnectQuickBooks());
        m_qb.ClearRequests();
        return engine;
    }
    CFieldMappingList& Customers() { return m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS); }
    // Leaves the list with exactly one mapping, so an applier's result can depend only on that
    // mapping's flags.
    void OnlyMapping(CFieldMappingList& list, const char* store, const char* qb, int flags)
    {
        list.RemoveAll();
        list.Add(new CFieldMapping(store, qb, flags), LIST_TAIL);
    }
    static std::string Refusal(const char* request, int code, const char* message)
    {
        // Derives the response element from the request name by replacing its last two characters
        // with "Rs". For example, "DataExtModRq" gives "DataExtModRs". The name must be at least
        // two characters long.
        std::string name(request);
        name.replace(name.size() - 2, 2, "Rs");
        return CFakeQBProcessorFactory::Envelope("<" + name + " statusCode=\"" + std::to_string(code) +
                                                 "\" statusSeverity=\"Error\" statusMessage=\"" + message + "\" />\n");
    }
};

// ---- custom-field writers ----

struct WriterCase {
    const char* name;
    const char* present;  // null: the customer has no such field
    // OwnerID passed to the writer and given to the pre-existing field.
    const char* owner;
    // The value written; empty means delete.
    std::string value;
    const char* failing;  // request element that QuickBooks refuses, or null
    // Expected return value of the writer.
    int result;
    // Expected request element names, in order.
    Names requests;
    const char* sentValue;  // DataExtValue of the request, or null
    const char* listValue;  // the record's own entry afterwards, null: none
};

// The lengths are chosen to exceed the caps the cases expect. "public field cut to 30" (owner "0")
// expects 30 x's to be sent and stored. "own field keeps 1024" expects a stored value of 1024
// characters, checked by length below.
const std::string kLong40(40, 'x');
const std::string kLong1100(1100, 'y');

const WriterCase kWriterCases[] = {
    {"empty to absent sends nothing", nullptr, QB_OWNER_ID, "", nullptr, 1, {}, nullptr, nullptr},
    {"empty to present deletes", "17", QB_OWNER_ID, "", nullptr, 1, {"DataExtDelRq"}, nullptr, nullptr},
    {"equal value sends nothing", "17", QB_OWNER_ID, "17", nullptr, 1, {}, nullptr, "17"},
    {"leading zero modifies", "17", QB_OWNER_ID, "017", nullptr, 1, {"DataExtModRq"}, "017", "017"},
    {"absent is added", nullptr, QB_OWNER_ID, "42", nullptr, 1, {"DataExtAddRq"}, "42", "42"},
    {"public field cut to 30", nullptr, "0", kLong40, nullptr, 1, {"DataExtAddRq"}, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    {"own field keeps 1024", nullptr, QB_OWNER_ID, kLong1100, nullptr, 1, {"DataExtAddRq"}, nullptr, nullptr},
    {"refused modify keeps the old value", "17", QB_OWNER_ID, "18", "DataExtModRq", 0, {"DataExtModRq"}, "18", "17"},
    {"refused add adds no entry", nullptr, QB_OWNER_ID, "18", "DataExtAddRq", 0, {"DataExtAddRq"}, "18", nullptr},
    {"refused delete keeps the entry", "17", QB_OWNER_ID, "", "DataExtDelRq", 0, {"DataExtDelRq"}, nullptr, "17"},
};

TEST_F(AssociationTest, CustomFieldWritersSendOnlyChangesAndKeepTheRecordInStep)
{
    for (const WriterCase& c : kWriterCases) {
        SCOPED_TRACE(c.name);
        CSyncEngine& engine = Connected();
        if (c.failing != nullptr)
            m_qb.SetResponse(c.failing, Refusal(c.failing, 3120, "refused"));
        CQBCustomer customer(nullptr);
        std::strcpy(customer.m_header.m_listID, "80000010-1");
        if (c.present != nullptr) {
            CQBDataExt* field = new CQBDataExt(nullptr);
            field->Set(c.owner, "Colour", "STR255TYPE", c.present);
            customer.m_dataExts.Edit().Add(field, LIST_TAIL);
        }
        EXPECT_EQ(c.result, engine.SetCustomerCustomField(customer, c.owner, "Colour", c.value.c_str()));
        EXPECT_EQ(c.requests, QBRequestNames());
        if (c.sentValue != nullptr) {
            EXPECT_NE(std::string::npos,
                      m_qb.LastRequest().find("<DataExtValue>" + std::string(c.sentValue) + "</DataExtValue>"));
        }
        CQBDataExt* field = customer.FindDataExt("Colour");
        // The 1100-character case has no listValue but must still leave a field, so its length is
        // checked here instead of its text.
        if (c.listValue == nullptr && c.value != kLong1100) {
            EXPECT_EQ(nullptr, field);
        } else if (c.value == kLong1100) {
            ASSERT_NE(nullptr, field);
            EXPECT_EQ(1024u, std::strlen(field->m_dataExtValue));
        } else {
            ASSERT_NE(nullptr, field);
            EXPECT_STREQ(c.listValue, field->m_dataExtValue);
        }
        // Replaces the case's canned refusal with an empty reply so the next case starts from
        // normal answers. Cases without a refusal pass the name "none".
        m_qb.SetResponse(c.failing ? c.failing : "none", "");
    }
}

TEST_F(AssociationTest, TheSameValueTwiceInOneRunSendsOneRequest)
{
    CSyncEngine& engine = Connected();
    CQBItem item(nullptr);
    std::strcpy(item.m_header.m_listID, "80000020-1");
    // The second call writes the same value to the same item and sends nothing, because the first
    // add left the value on the item. The double is written with two decimals: 2.5 becomes "2.50".
    EXPECT_EQ(1, engine.SetItemCustomFieldInt(item, QB_OWNER_ID, engine.SyncIdName(), 12));
    EXPECT_EQ(1, engine.SetItemCustomFieldInt(item, QB_OWNER_ID, engine.SyncIdName(), 12));
    EXPECT_EQ(1, engine.SetItemCustomFieldDouble(item, "0", "Weight", 2.5));
    EXPECT_EQ((Names{"DataExtAddRq", "DataExtAddRq"}), QBRequestNames());
    EXPECT_NE(std::string::npos, m_qb.Requests()[0].find("<ListDataExtType>Item</ListDataExtType>"));
    EXPECT_NE(std::string::npos, m_qb.Requests()[1].find("<DataExtValue>2.50</DataExtValue>"));
}

// Unlike the list writers, the transaction writer has no record to compare against. Each call
// sends an add, even when the value repeats.
TEST_F(AssociationTest, TransactionFieldsAreAlwaysAdded)
{
    CSyncEngine& engine = Connected();
    EXPECT_EQ(1, engine.AddTxnCustomFieldInt("TX-1", "SalesReceipt", QB_OWNER_ID, engine.SyncIdName(), 1004));
    EXPECT_EQ(1, engine.AddTxnCustomFieldInt("TX-1", "SalesReceipt", QB_OWNER_ID, engine.SyncIdName(), 1004));
    EXPECT_EQ((Names{"DataExtAddRq", "DataExtAddRq"}), QBRequestNames());
    EXPECT_NE(std::string::npos, m_qb.LastRequest().find("<TxnDataExtType>SalesReceipt</TxnDataExtType>"));
    EXPECT_NE(std::string::npos, m_qb.LastRequest().find("<DataExtValue>1004</DataExtValue>"));
}

// ---- appliers ----

struct FlagCase {
    // The flags stored on the mapping.
    int flags;
    // The phase passed to every applier; a mapping counts only when its flags include this bit.
    int mask;
    bool toQB;       // ApplyStoreToQBFields copies bill_fname into firstname
    bool toStore;    // ApplyQBToStoreFields copies firstname into bill_fname
    bool customToQB; // ApplyStoreToQBCustomFields writes a custom field
};

// Row two shows the mask rule: a store-to-QB mapping marked only on-create is skipped for an
// on-update pass. The last row carries no on-create or on-update bit, so it never applies. A
// custom mapping never changes the record's plain fields.
const FlagCase kFlagCases[] = {
    {MAP_STORE_TO_QB | MAP_ON_CREATE, MAP_ON_CREATE, true, false, false},
    {MAP_STORE_TO_QB | MAP_ON_CREATE, MAP_ON_UPDATE, false, false, false},
    {MAP_STORE_TO_QB | MAP_ON_UPDATE, MAP_ON_UPDATE, true, false, false},
    {MAP_STORE_TO_QB | MAP_ON_CREATE | MAP_ON_UPDATE, MAP_ON_UPDATE, true, false, false},
    {MAP_QB_TO_STORE | MAP_ON_CREATE, MAP_ON_CREATE, false, true, false},
    {MAP_QB_TO_STORE | MAP_ON_UPDATE, MAP_ON_CREATE, false, false, false},
    {MAP_QB_TO_STORE | MAP_STORE_TO_QB | MAP_ON_UPDATE, MAP_ON_UPDATE, true, true, false},
    {MAP_STORE_TO_QB | MAP_QB_CUSTOM | MAP_ON_CREATE, MAP_ON_CREATE, false, false, true},
    {MAP_STORE_TO_QB | MAP_QB_CUSTOM | MAP_ON_CREATE, MAP_ON_UPDATE, false, false, false},
    {MAP_QB_TO_STORE | MAP_QB_CUSTOM | MAP_ON_CREATE, MAP_ON_CREATE, false, true, false},
    {MAP_STORE_TO_QB, MAP_ON_CREATE, false, false, false},
};

TEST_F(AssociationTest, AppliersTakeAMappingByDirectionMaskAndKind)
{
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << " mask 0x" << c.mask);
        CSyncEngine& engine = Connected();
        const bool custom = (c.flags & MAP_QB_CUSTOM) != 0;
        // Custom mappings name their QuickBooks side with a "0:" prefix.
        OnlyMapping(Customers(), "bill_fname", custom ? "0:firstname" : "firstname", c.flags);

        CStoreCustomer store;
        std::strcpy(store.m_billFname, "Store");
        CQBCustomer qb(nullptr);
        std::strcpy(qb.m_header.m_listID, "80000030-1");
        std::strcpy(qb.m_firstName, "Books");
        if (custom) {
            CQBDataExt* field = new CQBDataExt(nullptr);
            // A field named "firstname" already exists on the record, so in the customToQB row the
            // writer sends a modify rather than an add.
            field->Set("{other}", "firstname", "STR255TYPE", "Custom");
            qb.m_dataExts.Edit().Add(field, LIST_TAIL);
        }

        engine.ApplyStoreToQBFields(store, qb, c.mask);
        EXPECT_STREQ(c.toQB ? "Store" : "Books", qb.m_firstName);
        // Returns 1 in every row, including rows that write nothing.
        EXPECT_EQ(1, engine.ApplyStoreToQBCustomFields(store, qb, c.mask));
        EXPECT_EQ(c.customToQB ? Names{"DataExtModRq"} : Names{}, QBRequestNames());

        // The store-to-QB pass may have changed the first name, so it is reset before the reverse
        // pass. A custom QB-to-store row copies "Custom" from the data ext, not "Books".
        std::strcpy(qb.m_firstName, "Books");
        engine.ApplyQBToStoreFields(qb, store, c.mask);
        EXPECT_STREQ(c.toStore ? (custom ? "Custom" : "Books") : "Store", store.m_billFname);
        // The list ID reaches the store record in every row, whatever the flags and mask.
        EXPECT_STREQ("80000030-1", store.m_qbListId);
    }
}

TEST_F(AssociationTest, LoginAppliersTakeOnlyLoginAndPassword)
{
    CSyncEngine& engine = Connected();
    CFieldMappingList& list = Customers();
    list.RemoveAll();
    list.Add(new CFieldMapping("bill_fname", "firstname", MAP_STORE_TO_QB | MAP_ON_UPDATE), LIST_TAIL);
    list.Add(new CFieldMapping("LOGIN", "accountnumber", MAP_STORE_TO_QB | MAP_ON_UPDATE), LIST_TAIL);
    list.Add(new CFieldMapping("Password", "0:Password", MAP_STORE_TO_QB | MAP_QB_CUSTOM | MAP_ON_UPDATE), LIST_TAIL);
    list.Add(new CFieldMapping("bill_lname", "0:Last", MAP_STORE_TO_QB | MAP_QB_CUSTOM | MAP_ON_UPDATE), LIST_TAIL);

    CStoreCustomer store;
    std::strcpy(store.m_billFname, "Ann");
    std::strcpy(store.m_billLname, "Lee");
    std::strcpy(store.m_login, "ann");
    std::strcpy(store.m_password, "secret");
    CQBCustomer qb(nullptr);
    // Only the LOGIN mapping to accountnumber is applied; the bill_fname mapping is ignored, so
    // the first name stays empty.
    EXPECT_EQ(1, engine.ApplyStoreLoginToQB(store, qb, MAP_ON_UPDATE));
    EXPECT_STREQ("ann", qb.m_accountNumber);
    EXPECT_STREQ("", qb.m_firstName);
    // 0 when no login mapping carries the on-create mask.
    EXPECT_EQ(0, engine.ApplyStoreLoginToQB(store, qb, MAP_ON_CREATE));

    // Of the two custom mappings, only Password is a login field, so exactly one add goes out.
    EXPECT_EQ(1, engine.ApplyStoreLoginToQBCustomFields(store, qb, MAP_ON_UPDATE));
    EXPECT_EQ((Names{"DataExtAddRq"}), QBRequestNames());
    EXPECT_NE(std::string::npos, m_qb.LastRequest().find("<DataExtName>Password</DataExtName>"));
}

TEST_F(AssociationTest, CustomFieldAppliersWriteNothingBeforeQBXML3)
{
    // With the host offering only versions below 3.0, both custom appliers return 1 and send no
    // request.
    m_qb.SetHostVersions({"1.0", "2.1"});
    CSyncEngine& engine = Connected();
    OnlyMapping(Customers(), "bill_fname", "0:First", MAP_STORE_TO_QB | MAP_QB_CUSTOM | MAP_ON_CREATE);
    CStoreCustomer store;
    std::strcpy(store.m_billFname, "Ann");
    CQBCustomer qb(nullptr);
    EXPECT_EQ(1, engine.ApplyStoreToQBCustomFields(store, qb, MAP_ON_CREATE));
    CStoreProduct product;
    CQBItem item(nullptr);
    item.m_kind = QB_ITEM_INVENTORY;
    OnlyMapping(m_profile.GetFieldMappings(MAPPINGS_INVENTORY_ITEMS), "code", "0:Code",
                MAP_STORE_TO_QB | MAP_QB_CUSTOM | MAP_ON_CREATE);
    std::strcpy(product.m_code, "P-1");
    EXPECT_EQ(1, engine.ApplyStoreToQBItemCustomFields(product, item, MAP_ON_CREATE));
    EXPECT_TRUE(m_qb.Requests().empty());
}

TEST_F(AssociationTest, AFailedCustomFieldWriteStopsTheApplier)
{
    CSyncEngine& engine = Connected();
    m_qb.SetResponse("DataExtAddRq", Refusal("DataExtAddRq", 3180, "no such definition"));
    CFieldMappingList& list = Customers();
    list.RemoveAll();
    list.Add(new CFieldMapping("bill_fname", "0:First", MAP_STORE_TO_QB | MAP_QB_CUSTOM | MAP_ON_CREATE), LIST_TAIL);
    list.Add(new CFieldMapping("bill_lname", "0:Last", MAP_STORE_TO_QB | MAP_QB_CUSTOM | MAP_ON_CREATE), LIST_TAIL);
    CStoreCustomer store;
    std::strcpy(store.m_billFname, "Ann");
    std::strcpy(store.m_billLname, "Lee");
    CQBCustomer qb(nullptr);
    // The first refused add stops the applier before the bill_lname mapping is tried. The
    // refusal's message stays available from the session.
    EXPECT_EQ(0, engine.ApplyStoreToQBCustomFields(store, qb, MAP_ON_CREATE));
    EXPECT_EQ((Names{"DataExtAddRq"}), QBRequestNames());
    EXPECT_STREQ("no such definition", engine.Session().GetLastError());
}

struct KindCase {
    int kind;
    // Which mapping list the kind uses; MAPPINGS_COUNT when it uses none.
    FieldMappingListIndex list;  // MAPPINGS_COUNT: none
};

// Service items and QB_ITEM_NONE have no list, so the appliers leave both names unchanged while
// still copying the list ID.
const KindCase kKindCases[] = {
    {QB_ITEM_INVENTORY, MAPPINGS_INVENTORY_ITEMS},         {QB_ITEM_NON_INVENTORY, MAPPINGS_NON_INVENTORY_ITEMS},
    {QB_ITEM_INVENTORY_ASSEMBLY, MAPPINGS_INVENTORY_ASSEMBLIES}, {QB_ITEM_GROUP, MAPPINGS_ITEM_GROUPS},
    {QB_ITEM_SERVICE, MAPPINGS_COUNT},                     {QB_ITEM_NONE, MAPPINGS_COUNT},
};

TEST_F(AssociationTest, ItemAppliersChooseTheListByKind)
{
    for (const KindCase& c : kKindCases) {
        SCOPED_TRACE(c.kind);
        CSyncEngine& engine = Connected();
        // Empties every list from the non-inventory list to the assemblies list, so the case's
        // single mapping is the only one that can apply.
        for (int list = MAPPINGS_NON_INVENTORY_ITEMS; list <= MAPPINGS_INVENTORY_ASSEMBLIES; ++list)
            m_profile.GetFieldMappings(list).RemoveAll();
        if (c.list != MAPPINGS_COUNT)
            OnlyMapping(m_profile.GetFieldMappings(c.list), "name", "name", MAP_STORE_TO_QB | MAP_QB_TO_STORE | MAP_ON_UPDATE);
        CStoreProduct product;
        std::strcpy(product.m_name, "Widget");
        CQBItem item(nullptr);
        item.m_kind = c.kind;
        std::strcpy(item.m_header.m_listID, "80000040-1");
        engine.ApplyStoreToQBItemFields(product, item, MAP_ON_UPDATE);
        EXPECT_STREQ(c.list != MAPPINGS_COUNT ? "Widget" : "", item.m_name);
        std::strcpy(item.m_name, "Gadget");
        engine.ApplyQBToStoreItemFields(item, product, MAP_ON_UPDATE);
        EXPECT_STREQ(c.list != MAPPINGS_COUNT ? "Gadget" : "Widget", product.m_name);
        EXPECT_STREQ("80000040-1", product.m_qbListId);
        // The custom item applier returns 1 even for kinds without a list.
        EXPECT_EQ(1, engine.ApplyStoreToQBItemCustomFields(product, item, MAP_ON_UPDATE));
    }
}

TEST_F(AssociationTest, RefNumberComesFromTheFirstMatchingMapping)
{
    CSyncEngine& engine = Connected();
    CFieldMappingList& list = m_profile.GetFieldMappings(MAPPINGS_INVOICES);
    CStoreOrder order;
    std::strcpy(order.m_prefixedId, "WEB-123456789012345678901");
    char buffer[22];

    list.RemoveAll();
    list.Add(new CFieldMapping("prefixed_id", "RefNumber", MAP_STORE_TO_QB | MAP_ON_UPDATE), LIST_TAIL);
    list.Add(new CFieldMapping("id", "0:RefNumber", MAP_STORE_TO_QB | MAP_ON_CREATE | MAP_QB_CUSTOM), LIST_TAIL);
    // Neither mapping is taken: the first is marked only for update, and the second is a custom
    // field even though its name is "RefNumber".
    EXPECT_FALSE(engine.GetMappedRefNumber(list, order, buffer, sizeof buffer));

    list.Add(new CFieldMapping("prefixed_id", "refnumber", MAP_STORE_TO_QB | MAP_ON_CREATE), LIST_TAIL);
    // The name comparison ignores case. The value is cut to fit the buffer: 22 bytes hold 21
    // characters plus the terminator, hence "WEB-" followed by 17 digits.
    EXPECT_TRUE(engine.GetMappedRefNumber(list, order, buffer, sizeof buffer));
    EXPECT_STREQ("WEB-12345678901234567", buffer);

    OnlyMapping(list, "no_such_field", "RefNumber", MAP_STORE_TO_QB | MAP_ON_CREATE);
    // A mapping to a store field that does not exist gives false.
    EXPECT_FALSE(engine.GetMappedRefNumber(list, order, buffer, sizeof buffer));
}

// ---- customer look-ups ----

TEST_F(AssociationTest, ACustomerWithoutANameIsLookedUpNowhere)
{
    // Without a mapping to "name" the look-up uses "ship_name", which is a
    // lone blank for a customer without first and last name.
    CSyncEngine& engine = Connected();
    Customers().RemoveAll();
    CStoreCustomer customer;
    int type = 0;
    // A customer with no first or last name has a ship_name of a single blank, which the look-up
    // treats as no name: it returns None and sends nothing.
    ASSERT_STREQ(" ", static_cast<const char*>(customer.GetField("ship_name", &type)));
    std::unique_ptr<CQBCustomer> found;
    EXPECT_EQ(Lookup::None, engine.FindQBCustomerByMappedName(customer, &found));
    EXPECT_TRUE(m_qb.Requests().empty());
}

TEST_F(AssociationTest, LookupsTellNoMatchFromFailure)
{
    CSyncEngine& engine = Connected();
    Customers().RemoveAll();
    CStoreCustomer customer;
    std::strcpy(customer.m_shipFname, "Ann");
    std::strcpy(customer.m_shipLname, "Lee");
    std::unique_ptr<CQBCustomer> found;

    // Status 1 (no match) gives None, not Failed. The query uses the full name built from the ship
    // first and last names.
    m_qb.SetResponse("CustomerQueryRq", Refusal("CustomerQueryRq", 1, "A query request did not find a matching object"));
    EXPECT_EQ(Lookup::None, engine.FindQBCustomerByMappedName(customer, &found));
    EXPECT_NE(std::string::npos, m_qb.LastRequest().find("<FullName>Ann Lee</FullName>"));

    // Any other error status, such as 3250, counts as a failure.
    m_qb.SetResponse("CustomerQueryRq", Refusal("CustomerQueryRq", 3250, "feature not enabled"));
    EXPECT_EQ(Lookup::Failed, engine.FindQBCustomerByMappedName(customer, &found));

    m_qb.SetResponse("CustomerQueryRq",
                     CFakeQBProcessorFactory::Envelope(
                         "<CustomerQueryRs statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">"
                         "<CustomerRet><ListID>80000050-1</ListID><Name>Ann Lee</Name></CustomerRet>"
                         "</CustomerQueryRs>\n"));
    EXPECT_EQ(Lookup::Found, engine.FindQBCustomerByMappedName(customer, &found));
    ASSERT_NE(nullptr, found);
    EXPECT_STREQ("80000050-1", found->m_header.m_listID);

    // A failure of the processor itself also gives Failed, and it leaves the output pointer null
    // even after the earlier Found.
    m_qb.FailRequests(static_cast<QBResultCode>(0x80040408u));
    EXPECT_EQ(Lookup::Failed, engine.FindQBCustomerByMappedName(customer, &found));
    EXPECT_EQ(nullptr, found);
}

TEST_F(AssociationTest, OrdersAreLookedUpByTheirCustomerOrThemselves)
{
    CSyncEngine& engine = Connected();
    CFieldMappingList& invoices = m_profile.GetFieldMappings(MAPPINGS_INVOICES);
    OnlyMapping(invoices, "bill_lname", "Name", MAP_STORE_TO_QB | MAP_ON_CREATE);
    OnlyMapping(Customers(), "login", "name", MAP_STORE_TO_QB | MAP_ON_CREATE);
    CStoreOrder order;
    std::strcpy(order.m_billLname, "Ordered");
    std::unique_ptr<CQBCustomer> found;

    // Without a store customer, the order's own invoice mapping supplies the name: bill_lname
    // becomes "Ordered".
    EXPECT_EQ(Lookup::None, engine.FindQBCustomerForOrder(invoices, order, &found));
    EXPECT_NE(std::string::npos, m_qb.LastRequest().find("<FullName>Ordered</FullName>"));

    order.m_customer = new CStoreCustomer();
    order.m_customer->m_id = 5;  // a store customer has a store id
    std::strcpy(order.m_customer->m_login, "buyer");
    // With a store customer, directions 0 and 1 look up by the customer's mapped login ("buyer"),
    // while directions 2 and 3 fall back to the order's own name.
    for (int direction : {0, 1}) {
        m_profile.m_customerSyncDirection = direction;
        engine.FindQBCustomerForOrder(invoices, order, &found);
        EXPECT_NE(std::string::npos, m_qb.LastRequest().find("<FullName>buyer</FullName>"));
    }
    for (int direction : {2, 3}) {
        m_profile.m_customerSyncDirection = direction;
        engine.FindQBCustomerForOrder(invoices, order, &found);
        EXPECT_NE(std::string::npos, m_qb.LastRequest().find("<FullName>Ordered</FullName>"));
    }
}

TEST_F(AssociationTest, ARefusedCustomerIsTriedUnderTenNumberedNames)
{
    CSyncEngine& engine = Connected();
    m_qb.SetResponse("CustomerAddRq", Refusal("CustomerAddRq", 3100, "The name is already in use."));
    CQBCustomer customer(nullptr);
    std::strcpy(customer.m_name, "Abcdefghij Klmnopqrst Uvwxyz 0123");
    EXPECT_EQ(0, engine.AddQBCustomerUniqueName(customer));
    // The original name plus ten numbered retries makes eleven adds. Each retry cuts the name to
    // its first 30 characters and appends " 001" to " 010". When all of them are refused, the
    // customer keeps the last name tried and the result is 0.
    ASSERT_EQ(11u, m_qb.Requests().size());
    EXPECT_NE(std::string::npos, m_qb.Requests()[0].find("<Name>Abcdefghij Klmnopqrst Uvwxyz 0123</Name>"));
    EXPECT_NE(std::string::npos, m_qb.Requests()[1].find("<Name>Abcdefghij Klmnopqrst Uvwxyz 0 001</Name>"));
    EXPECT_NE(std::string::npos, m_qb.Requests()[10].find("<Name>Abcdefghij Klmnopqrst Uvwxyz 0 010</Name>"));
    EXPECT_STREQ("Abcdefghij Klmnopqrst Uvwxyz 0 010", customer.m_name);
}

TEST_F(AssociationTest, ACustomerWithoutANameGetsNoNumberedName)
{
    CSyncEngine& engine = Connected();
    m_qb.SetResponse("CustomerAddRq", Refusal("CustomerAddRq", 3080, "The field \"Name\" is required."));
    // An empty or all-blank name is sent once, with no numbered retries, and stays unchanged.
    for (const char* name : {"", "   "}) {
        SCOPED_TRACE(name);
        m_qb.ClearRequests();
        CQBCustomer customer(nullptr);
        std::strcpy(customer.m_name, name);
        EXPECT_EQ(0, engine.AddQBCustomerUniqueName(customer));
        EXPECT_EQ(1u, m_qb.Requests().size());
        EXPECT_STREQ(name, customer.m_name);
    }
}

}  // namespace
