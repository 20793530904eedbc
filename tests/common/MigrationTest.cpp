// Layouts that earlier releases stored, as customers' registries hold them.
#include <gtest/gtest.h>

#include <memory>

#include "common/Registry.h"
#include "common/StoreProfile.h"
#include "TestRegistry.h"

namespace {

const std::string kStore = "{01234567-89AB-cdef-0123-456789ABCDEF}";
const std::string kPath = StorePath(kStore);

class Migration : public ::testing::Test {
protected:
    // Helpers that write a value straight into the store's key, the flat layout the loader reads.
    void Text(const char* name, const char* text) { reg::SetText(RegCurrentUser(), kPath, name, text); }
    void Dword(const char* name, int value) { reg::SetDword(RegCurrentUser(), kPath, name, value); }

    // A fresh profile loaded from the store's subkey.
    std::unique_ptr<CStoreProfile> Loaded()
    {
        std::unique_ptr<CStoreProfile> p(new CStoreProfile(nullptr, kStore.c_str(), 0));
        // EXPECT rather than ASSERT because a gtest ASSERT can only return from a void function. A
        // failed Reload is recorded, and the profile is still returned.
        EXPECT_EQ(kRegOk, p->Reload());
        return p;
    }

    static std::string Rows(CFieldMappingList& list)
    {
        std::string out;
        // One FormatRow line per mapping, so a whole list can be compared as a single string.
        for (CFieldMapping* m = list.GetFirst(); m != nullptr; m = list.GetNext())
            out += m->FormatRow() + "\n";
        return out;
    }

    // Every old flat value, named "Order " and the name of its block value.
    void WriteFlatOrderValues()
    {
        // Each entry names a setting and holds a member pointer into COrderSettings, through text
        // for strings or number for numbers. Strings are written as "old <name>" and numbers as 1.
        for (const auto& v : kOrderSettingsValues) {
            std::string name = std::string("Order ") + v.name;
            if (v.text != nullptr)
                Text(name.c_str(), (std::string("old ") + v.name).c_str());
            else
                Dword(name.c_str(), 1);
        }
    }

    ScopedRegistry m_registry;
};

TEST_F(Migration, FlatOrderValuesFillAllThreeBlocksAndTheDefaultRow)
{
    WriteFlatOrderValues();
    // Sync type 1 yields a default row of ORDER_SALES_RECEIPT that uses the deposit account, not
    // the AR account.
    Dword("Order Sync Type", 1);
    Text("Order AR Account", "AR");
    Text("Order Deposit Account", "DEPOSIT");
    // A block subkey of its own is overwritten by the copied invoice block.
    reg::SetText(RegCurrentUser(), kPath + "\\Sales Order Settings", "Prefix", "SO-");

    auto p = Loaded();
    // No payment rows are stored, so the only row is the "*" default built from the flat values.
    ASSERT_EQ(1, p->m_paymentMappings.GetCount());
    CPaymentMethodMapping* row = p->GetDefaultPaymentMapping();
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(ORDER_SALES_RECEIPT, row->m_recordType);
    EXPECT_EQ("DEPOSIT", row->m_account);
    for (int type = 0; type < 3; ++type) {
        SCOPED_TRACE(type);
        // Types 0 to 2 index the three order blocks, and each one must carry every flat value.
        const COrderSettings& block = p->GetOrderSettings(type);
        for (const auto& v : kOrderSettingsValues) {
            if (v.text != nullptr)
                EXPECT_EQ(std::string("old ") + v.name, block.*v.text) << v.name;
            else
                EXPECT_EQ(1, block.*v.number) << v.name;
        }
    }
    // Nothing was written by the load.
    EXPECT_FALSE(reg::KeyExists(RegCurrentUser(), kPath + "\\Payment Method Mappings"));
    EXPECT_FALSE(reg::KeyExists(RegCurrentUser(), kPath + "\\Field Mappings"));
}

TEST_F(Migration, WithoutASyncTypeOrdersBecomeInvoicesWithTheReceivablesAccount)
{
    // With no "Order Sync Type" the default row is an invoice and takes the AR account.
    Text("Order AR Account", "AR");
    Text("Order Deposit Account", "DEPOSIT");
    reg::SetText(RegCurrentUser(), kPath + "\\Invoice Settings", "Prefix", "INV-");
    auto p = Loaded();
    CPaymentMethodMapping* row = p->GetDefaultPaymentMapping();
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(ORDER_INVOICE, row->m_recordType);
    EXPECT_EQ("AR", row->m_account);
    // A missing old value keeps what the block subkey gave.
    EXPECT_EQ("INV-", p->m_invoiceSettings.m_prefix);
    // The sales order block gets the same prefix because it is copied from the invoice block.
    EXPECT_EQ("INV-", p->m_salesOrderSettings.m_prefix);
}

TEST_F(Migration, ProfilesBeforeVersion16AlwaysHadAShippingLine)
{
    struct Case {
        int version;          // 0: no "Version"
        int syncShipping;
        int storedLine;       // -1: no "Order Sync Shipping Create Invoice Line"
        int line;
    };
    // Traces: version 150, 159 or absent, with sync shipping 0 and no stored line, gives 1.
    // Versions 160 and 169 give 0. Sync shipping 1 gives 0. A stored line value is used as is, so
    // {150,0,0} gives 0 and {160,0,1} gives 1.
    const Case cases[] = {
        {150, 0, -1, 1}, {0, 0, -1, 1}, {159, 0, -1, 1}, {160, 0, -1, 0},
        {169, 0, -1, 0}, {150, 1, -1, 0}, {150, 0, 0, 0}, {160, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.syncShipping << " " << c.storedLine);
        // Each case runs under its own ScopedRegistry, created before any of its values are
        // written.
        ScopedRegistry registry;
        if (c.version != 0)
            Dword("Version", c.version);
        Dword("Order Sync Shipping", c.syncShipping);
        if (c.storedLine >= 0)
            Dword("Order Sync Shipping Create Invoice Line", c.storedLine);
        auto p = Loaded();
        for (int type = 0; type < 3; ++type)
            EXPECT_EQ(c.line, p->GetOrderSettings(type).m_syncShippingCreateInvoiceLine) << type;
    }
}

TEST_F(Migration, AMappingListWithoutADefaultRowGetsOneForSalesOrders)
{
    reg::SetText(RegCurrentUser(), kPath + "\\Payment Method Mappings", "000", "Visa,1,A");
    reg::SetText(RegCurrentUser(), kPath + "\\Payment Method Mappings", "001", "Check,0,B");
    // The mapping key exists, so the flat "Order Sync Type" is not consulted, and the added "*"
    // row is a sales order with an empty account.
    Dword("Order Sync Type", 1); // old flat values are no longer read
    auto p = Loaded();
    // The two stored rows plus the appended "*" default.
    ASSERT_EQ(3, p->m_paymentMappings.GetCount());
    CPaymentMethodMapping* last = p->m_paymentMappings.GetLast();
    EXPECT_EQ("*", last->m_name);
    EXPECT_EQ(ORDER_SALES_ORDER, last->m_recordType);
    EXPECT_EQ("", last->m_account);
    EXPECT_EQ(last, p->GetDefaultPaymentMapping());
}

TEST_F(Migration, OldProductFieldsBecomeItemMappings)
{
    Text("Product Field Weight", "Shipping Weight");
    Text("Product Field Image", "Picture");
    auto p = Loaded();
    // With no "Field Mappings" key, every list starts from its built-in rows.
    EXPECT_EQ(30, p->GetFieldMappings(MAPPINGS_CUSTOMERS).GetCount());
    for (int list : {MAPPINGS_INVOICES, MAPPINGS_SALES_RECEIPTS, MAPPINGS_SALES_ORDERS})
        EXPECT_EQ(31, p->GetFieldMappings(list).GetCount());
    // Counts for the four item lists, in index order from MAPPINGS_NON_INVENTORY_ITEMS to
    // MAPPINGS_INVENTORY_ASSEMBLIES; the loop relies on those indices being consecutive.
    const int builtIn[] = {6, 9, 5, 6};
    for (int list = MAPPINGS_NON_INVENTORY_ITEMS; list <= MAPPINGS_INVENTORY_ASSEMBLIES; ++list) {
        SCOPED_TRACE(kFieldMappingKeys[list]);
        CFieldMappingList& items = p->GetFieldMappings(list);
        ASSERT_EQ(builtIn[list - MAPPINGS_NON_INVENTORY_ITEMS] + 2, items.GetCount());
        // The weight row comes just before the image row at the tail of each item list.
        CFieldMapping* image = items.GetLast();
        CFieldMapping* weight = items.GetPrev();
        EXPECT_EQ("weight,0:Shipping Weight,785", weight->FormatRow());
        EXPECT_STREQ("0", weight->GetQBGroup());
        EXPECT_STREQ("Shipping Weight", weight->GetQBName());
        // The stored flags 785 equal these four flags combined.
        EXPECT_EQ(MAP_QB_CUSTOM | MAP_QB_TO_STORE | MAP_ON_CREATE | MAP_ON_UPDATE, weight->m_flags);
        EXPECT_EQ("image,0:Picture,785", image->FormatRow());
    }
}

TEST_F(Migration, OneOrdersListServesAllThreeOrderTypes)
{
    const std::string fields = kPath + "\\Field Mappings";
    reg::SetText(RegCurrentUser(), fields + "\\Orders", "000", "ship_name,name,288");
    reg::SetText(RegCurrentUser(), fields + "\\Orders", "001", "ship_email,email,816");
    // The Invoices subkey's own row does not appear in the result, because every order list is
    // built from the Orders rows.
    reg::SetText(RegCurrentUser(), fields + "\\Invoices", "000", "bill_fax,fax,272");
    reg::SetText(RegCurrentUser(), fields + "\\Customers", "000", "login,name,288");
    Text("Product Field Weight", "Weight"); // not read: "Field Mappings" exists
    auto p = Loaded();
    // Each order list gets the built-in prefixed_id row first, then the Orders rows in their
    // numbered order.
    const std::string expected = "prefixed_id,refnumber,288\nship_name,name,288\nship_email,email,816\n";
    for (int list : {MAPPINGS_INVOICES, MAPPINGS_SALES_RECEIPTS, MAPPINGS_SALES_ORDERS})
        EXPECT_EQ(expected, Rows(p->GetFieldMappings(list))) << kFieldMappingKeys[list];
    EXPECT_EQ("login,name,288\n", Rows(p->GetFieldMappings(MAPPINGS_CUSTOMERS)));
    // "Field Mappings" exists without an Inventory Items subkey, so that list stays empty instead
    // of taking defaults.
    EXPECT_EQ(0, p->GetFieldMappings(MAPPINGS_INVENTORY_ITEMS).GetCount());
}

TEST_F(Migration, AnEmptyFieldMappingsKeyMeansNoMappings)
{
    CRegKeyHolder key;
    // An empty key is created and closed before loading, so Reload finds the key with nothing
    // under it.
    ASSERT_EQ(kRegOk, key.Create(RegCurrentUser(), (kPath + "\\Field Mappings").c_str()));
    key.Close();
    auto p = Loaded();
    for (int list = 0; list < MAPPINGS_COUNT; ++list)
        EXPECT_EQ(0, p->GetFieldMappings(list).GetCount()) << kFieldMappingKeys[list];
}

TEST_F(Migration, ASaveWritesTheCurrentLayoutAndTheOldValuesAreIgnoredAfterwards)
{
    Dword("Version", 120);
    Dword("Order Sync Type", 2);
    Text("Order Prefix", "WEB-");
    Text("Product Field Thumbnail", "Thumb");
    reg::SetText(RegCurrentUser(), kPath + "\\Field Mappings\\Orders", "000", "ship_name,name,288");
    {
        auto p = Loaded();
        // Sync type 2 makes the default row a sales order.
        EXPECT_EQ(ORDER_SALES_ORDER, p->GetDefaultPaymentMapping()->m_recordType);
        ASSERT_EQ(kRegOk, p->Save());
    }
    EXPECT_EQ("*,2,", reg::GetText(RegCurrentUser(), kPath + "\\Payment Method Mappings", "000"));
    // The flat "Order Prefix" reached every block, and Save wrote it to each block's subkey,
    // including Sales Receipt Settings.
    EXPECT_EQ("WEB-", reg::GetText(RegCurrentUser(), kPath + "\\Sales Receipt Settings", "Prefix"));
    // The Orders subkey is gone once the current lists have been saved.
    EXPECT_FALSE(reg::KeyExists(RegCurrentUser(), kPath + "\\Field Mappings\\Orders"));
    EXPECT_EQ(120, reg::GetDword(RegCurrentUser(), kPath, "Version"));
    // The old values stay but are no longer read.
    EXPECT_EQ("WEB-", reg::GetText(RegCurrentUser(), kPath, "Order Prefix"));
    // After the save these flat values are changed, to show that the next load no longer reads
    // them.
    Text("Order Prefix", "CHANGED-");
    Dword("Order Sync Type", 0);
    auto again = Loaded();
    EXPECT_EQ("WEB-", again->m_invoiceSettings.m_prefix);
    EXPECT_EQ(ORDER_SALES_ORDER, again->GetDefaultPaymentMapping()->m_recordType);
    // The Orders row was carried into Sales Orders behind the prefixed_id row, giving two rows.
    EXPECT_EQ(2, again->GetFieldMappings(MAPPINGS_SALES_ORDERS).GetCount());
}

} // namespace
