/*
 * Tests how payment-method and field mappings are parsed from and formatted into comma-separated
 * rows, how the lists look up rows, and how CStoreProfile saves the lists to and reloads them from
 * a store's registry key. Rows are values named 000, 001 and so on under "Payment Method
 * Mappings", and under one subkey per field-mapping list in "Field Mappings". Save rewrites them
 * with fresh numbers, and Reload reads them in the order of their names. Registry tests run inside
 * a ScopedRegistry from TestRegistry.h. The one built with true exposes Memory(), which can make
 * writes to a given value name fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "common/FieldMapping.h"
#include "common/PaymentMethodMapping.h"
#include "common/Registry.h"
#include "common/StoreProfile.h"
#include "TestRegistry.h"

namespace {

const std::string kStore = "{01234567-89AB-cdef-0123-456789ABCDEF}";
// Paths of the two mapping keys under the store's key; the tests read and write them directly to
// check what Save and Reload do.
const std::string kPayments = StorePath(kStore) + "\\Payment Method Mappings";
const std::string kFields = StorePath(kStore) + "\\Field Mappings";

// When loads is false, ParseRow must return null and the other fields go unchecked.
struct PaymentRowCase {
    const char* row;
    bool loads;
    const char* name;
    int type;
    const char* account;
};

TEST(PaymentMethodMapping, ParsesStoredRows)
{
    // Traces: in "Visa,,1" the empty field drops out, leaving Visa and 1, so type is 1 and account
    // is empty. In "Net 30,,0,ACC" type and account are read from the right, and the name keeps
    // everything before them, trailing comma included.
    const PaymentRowCase cases[] = {
        {"Visa,1,80000005-1234", true, "Visa", 1, "80000005-1234"},
        {"*,2,", true, "*", 2, ""},
        {"*,0", true, "*", 0, ""},
        {"Visa", false, "", 0, ""},
        {"", false, "", 0, ""},
        {"Visa,x,ACC", true, "Visa", 0, "ACC"},
        {"Visa,,1", true, "Visa", 1, ""},        // empty fields vanish: later fields move forward
        {",1,ACC", true, "1", 0, ""},
        {"Visa,1,ACC,", true, "Visa", 1, "ACC"}, // the type field is not a number: read as before
        // A name with commas: type and account are taken from the right.
        {"Check, Money Order,1,80000005-1234", true, "Check, Money Order", 1, "80000005-1234"},
        {"Check, Money Order,2,", true, "Check, Money Order", 2, ""},
        {"a,b,c,0,", true, "a,b,c", 0, ""},
        {"Net 30,,0,ACC", true, "Net 30,", 0, "ACC"},
        {"Pay:Later,1,ACC", true, "Pay:Later", 1, "ACC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // ParseRow hands back a new object or null; the unique_ptr frees it at the end of each
        // iteration.
        std::unique_ptr<CPaymentMethodMapping> m(CPaymentMethodMapping::ParseRow(c.row));
        ASSERT_EQ(c.loads, m != nullptr);
        if (!m)
            continue;
        EXPECT_EQ(c.name, m->m_name);
        EXPECT_EQ(c.type, m->m_recordType);
        EXPECT_EQ(c.account, m->m_account);
    }
}

struct FieldRowCase {
    const char* row;
    bool loads;
    const char* store;
    const char* qb;
    int flags;
};

TEST(FieldMapping, ParsesStoredRows)
{
    // The flags are stored in decimal: 0x120 is 288 and 0x311 is 785. "a,,816" loses its empty
    // field, leaves only two fields, and is rejected.
    const FieldRowCase cases[] = {
        {"login,name,288", true, "login", "name", 0x120},
        {"weight,0:Weight,785", true, "weight", "0:Weight", 0x311},
        {"a,b,x", true, "a", "b", 0},
        {"a,b", false, "", "", 0},
        {"a,,816", false, "", "", 0},   // an empty field is lost and the row skipped
        {",a,816", false, "", "", 0},
        {"a,b,816,", true, "a", "b", 816},
        {"", false, "", "", 0},
        // A QuickBooks custom field whose name holds commas.
        {"size,0:Size, Color,785", true, "size", "0:Size, Color", 785},
        {"size,0:a,b,c,785", true, "size", "0:a,b,c", 785},
        {"a,b,c,x", true, "a", "b", 0}, // no flags at the right: read as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        std::unique_ptr<CFieldMapping> m(CFieldMapping::ParseRow(c.row));
        ASSERT_EQ(c.loads, m != nullptr);
        if (!m)
            continue;
        EXPECT_STREQ(c.store, m->GetStoreField());
        EXPECT_STREQ(c.qb, m->GetQBField());
        EXPECT_EQ(c.flags, m->m_flags);
    }
}

TEST(FieldMapping, SplitsEachSideAtItsFirstColon)
{
    struct Case { const char* field; const char* group; const char* name; };
    const Case cases[] = {
        {"0:Weight", "0", "Weight"},
        {"ship_fname", "", "ship_fname"},
        {"a:b:c", "a", "b:c"},
        {":x", "", "x"},
        {"x:", "x", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The same text goes on both sides, so the store and QuickBooks splits are checked against
        // one expectation.
        CFieldMapping m(c.field, c.field, 0);
        EXPECT_STREQ(c.field, m.GetStoreField());
        EXPECT_STREQ(c.group, m.GetStoreGroup());
        EXPECT_STREQ(c.name, m.GetStoreName());
        EXPECT_STREQ(c.group, m.GetQBGroup());
        EXPECT_STREQ(c.name, m.GetQBName());
        // Changing the copy's QB field must leave the original's name intact, so the copy's split
        // parts cannot refer to the original's text.
        CFieldMapping copy(m);
        EXPECT_STREQ(c.name, copy.GetQBName());
        copy.SetQBField("1:y");
        EXPECT_STREQ("y", copy.GetQBName());
        EXPECT_STREQ(c.name, m.GetQBName());
    }
}

TEST(PaymentMethodMapping, TheDefaultRowIsTheLastNamedStar)
{
    CPaymentMethodMappingList list;
    // An empty list has no default row, so FindDefault returns null.
    EXPECT_EQ(nullptr, list.FindDefault());
    list.Add(new CPaymentMethodMapping("*", 0, "A"), LIST_TAIL);
    list.Add(new CPaymentMethodMapping("Visa", 1, "B"), LIST_TAIL);
    list.Add(new CPaymentMethodMapping("*", 2, ""), LIST_TAIL);
    CPaymentMethodMapping* visa = list.GetFirst();
    visa = list.GetNext();
    // Both the first and third rows are named "*". The later one, with type 2, is the one
    // returned.
    EXPECT_EQ(2, list.FindDefault()->m_recordType);
    EXPECT_EQ(visa, list.GetCurrent()); // the cursor stays
    // FindName ignores case, so "VISA" finds the row stored as "Visa".
    EXPECT_EQ(visa, list.FindName("VISA"));
    EXPECT_EQ(nullptr, list.FindName("Check"));
}

class MappingRegistry : public ::testing::Test {
protected:
    ScopedRegistry m_registry;
};

TEST_F(MappingRegistry, NamesWithCommasSurviveASaveAndALoad)
{
    CStoreProfile out(nullptr, kStore.c_str(), 0);
    out.m_paymentMappings.Add(new CPaymentMethodMapping("Check, Money Order", 1, "80000005-1234"), LIST_TAIL);
    out.m_paymentMappings.Add(new CPaymentMethodMapping("*", 2, ""), LIST_TAIL);
    // The flags 0x311 are expected in the stored row as 785.
    out.GetFieldMappings(MAPPINGS_INVENTORY_ITEMS).Add(new CFieldMapping("size", "0:Size, Color", 0x311), LIST_TAIL);
    ASSERT_EQ(kRegOk, out.Save());
    // Rows are written in list order as 000 and 001, and the comma inside the name is stored
    // unescaped.
    EXPECT_EQ("Check, Money Order,1,80000005-1234", reg::GetText(RegCurrentUser(), kPayments, "000"));
    EXPECT_EQ("*,2,", reg::GetText(RegCurrentUser(), kPayments, "001"));
    EXPECT_EQ("size,0:Size, Color,785", reg::GetText(RegCurrentUser(), kFields + "\\Inventory Items", "000"));

    CStoreProfile in(nullptr, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, in.Reload());
    ASSERT_EQ(2, in.m_paymentMappings.GetCount());
    CPaymentMethodMapping* row = in.m_paymentMappings.GetFirst();
    EXPECT_EQ("Check, Money Order", row->m_name);
    EXPECT_EQ(1, row->m_recordType);
    EXPECT_EQ("80000005-1234", row->m_account);
    EXPECT_EQ(2, in.GetDefaultPaymentMapping()->m_recordType);
    CFieldMapping* field = in.GetFieldMappings(MAPPINGS_INVENTORY_ITEMS).GetFirst();
    ASSERT_NE(nullptr, field);
    // The QB field "0:Size, Color" is split at its first colon into group "0" and name "Size,
    // Color".
    EXPECT_STREQ("Size, Color", field->GetQBName());
    EXPECT_STREQ("0", field->GetQBGroup());
}

TEST_F(MappingRegistry, RowsLoadInTheOrderOfTheirNumbers)
{
    // The values are written out of order, so the expected Visa, *, Check order can only come from
    // sorting by name.
    reg::SetText(RegCurrentUser(), kPayments, "002", "Check,0,C");
    reg::SetText(RegCurrentUser(), kPayments, "000", "Visa,1,A");
    reg::SetText(RegCurrentUser(), kPayments, "001", "*,2,");
    reg::SetText(RegCurrentUser(), kFields + "\\Customers", "001", "b,b,816");
    reg::SetText(RegCurrentUser(), kFields + "\\Customers", "000", "a,a,816");

    CStoreProfile profile(nullptr, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, profile.Reload());
    std::string names;
    for (CPaymentMethodMapping* m = profile.m_paymentMappings.GetFirst(); m; m = profile.m_paymentMappings.GetNext())
        names += m->m_name + ";";
    EXPECT_EQ("Visa;*;Check;", names);
    EXPECT_STREQ("a", profile.GetFieldMappings(MAPPINGS_CUSTOMERS).GetFirst()->GetStoreField());
}

TEST_F(MappingRegistry, ASaveRenumbersTheRowsAndDropsTheRest)
{
    // Four payment rows, one under the non-numeric name "xyz". All of them load, and Reload adds a
    // "*" row, hence the count of 5.
    for (const char* name : {"000", "005", "017", "xyz"})
        reg::SetText(RegCurrentUser(), kPayments, name, std::string("Old") + name + ",1,A");
    reg::SetText(RegCurrentUser(), kFields + "\\Orders", "000", "ship_name,name,288");
    reg::SetText(RegCurrentUser(), kFields + "\\Customers", "003", "a,a,816");

    CStoreProfile profile(nullptr, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, profile.Reload());
    EXPECT_EQ(5, profile.m_paymentMappings.GetCount()); // four rows and a default "*"
    profile.m_paymentMappings.RemoveAll();
    profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", 0, "AR"), LIST_TAIL);
    ASSERT_EQ(kRegOk, profile.Save());

    // Save renumbers from 000 and deletes 005, 017 and xyz instead of leaving stale rows beside
    // the new one.
    EXPECT_EQ(std::vector<std::string>{"000"}, reg::ValueNames(RegCurrentUser(), kPayments));
    EXPECT_EQ("*,0,AR", reg::GetText(RegCurrentUser(), kPayments, "000"));
    // The old single "Orders" list is gone, the eight current lists stand.
    std::vector<std::string> lists = reg::SubkeyNames(RegCurrentUser(), kFields);
    std::vector<std::string> expected(kFieldMappingKeys, kFieldMappingKeys + MAPPINGS_COUNT);
    std::sort(lists.begin(), lists.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, lists);
    // The Customers row stored as "003" comes back as "000".
    EXPECT_EQ(std::vector<std::string>{"000"}, reg::ValueNames(RegCurrentUser(), kFields + "\\Customers"));
    // The single Orders row was loaded into the Invoices list behind a built-in prefixed_id row
    // (see MigrationTest), so two rows are saved there.
    EXPECT_EQ(2, reg::ValueNames(RegCurrentUser(), kFields + "\\Invoices").size());
}

TEST_F(MappingRegistry, AnEmptyListStaysEmpty)
{
    CStoreProfile out(nullptr, kStore.c_str(), 0);
    out.SetDefaultFieldMappings();
    out.GetFieldMappings(MAPPINGS_CUSTOMERS).RemoveAll();
    ASSERT_EQ(kRegOk, out.Save());
    // An empty list still leaves its subkey, with no values in it.
    EXPECT_TRUE(reg::KeyExists(RegCurrentUser(), kFields + "\\Customers"));
    EXPECT_TRUE(reg::ValueNames(RegCurrentUser(), kFields + "\\Customers").empty());

    CStoreProfile in(nullptr, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, in.Reload());
    // The empty key reloads as an empty list, not as the defaults, while Sales Orders keeps its 31
    // built-in rows.
    EXPECT_EQ(0, in.GetFieldMappings(MAPPINGS_CUSTOMERS).GetCount());
    EXPECT_EQ(31, in.GetFieldMappings(MAPPINGS_SALES_ORDERS).GetCount());
}

// Another reader must never find a mapping key missing, and a save that
// fails halfway must not lose the rows it did not reach.
TEST(MappingSave, AFailedWriteKeepsTheStoredRows)
{
    // Built with true so that Memory() can make chosen writes fail.
    ScopedRegistry registry(true);
    CStoreProfile out(nullptr, kStore.c_str(), 0);
    out.SetDefaultFieldMappings();
    out.m_paymentMappings.Add(new CPaymentMethodMapping("Visa", 1, "A"), LIST_TAIL);
    out.m_paymentMappings.Add(new CPaymentMethodMapping("*", 0, "B"), LIST_TAIL);
    ASSERT_EQ(kRegOk, out.Save());
    // Adds an Orders subkey by hand, so the test can check whether a failed save removes it.
    reg::SetText(RegCurrentUser(), kFields + "\\Orders", "000", "ship_name,name,288");

    // From here on, any write to a value named "000" fails, so every non-empty list fails at its
    // first row.
    registry.Memory()->FailWritesOf("000");
    out.m_paymentMappings.RemoveAll();
    out.m_paymentMappings.Add(new CPaymentMethodMapping("*", 2, ""), LIST_TAIL);
    out.GetFieldMappings(MAPPINGS_CUSTOMERS).RemoveAll();
    delete out.GetFieldMappings(MAPPINGS_INVENTORY_ITEMS).Remove(LIST_HEAD);
    // The result is ignored because this save is expected to fail.
    out.Save();
    registry.Memory()->FailWritesOf("");

    // The new "*,2," row could not be written as 000, and the stale 001 row was not dropped, so
    // both stored rows remain.
    EXPECT_EQ("Visa,1,A", reg::GetText(RegCurrentUser(), kPayments, "000"));
    EXPECT_EQ("*,0,B", reg::GetText(RegCurrentUser(), kPayments, "001"));
    // Removing the head would have left 8 inventory rows, but the failed 000 write stops that
    // list, so the stored 9 remain.
    EXPECT_EQ(9u, reg::ValueNames(RegCurrentUser(), kFields + "\\Inventory Items").size());
    // Emptying a list writes no row, so that list is emptied.
    EXPECT_TRUE(reg::ValueNames(RegCurrentUser(), kFields + "\\Customers").empty());
    // The old list stays until every current list is written.
    EXPECT_TRUE(reg::KeyExists(RegCurrentUser(), kFields + "\\Orders"));
}

TEST(DefaultMappings, FillTheListsWithTheBuiltInRows)
{
    struct Case {
        // These fillers are static members, so plain function pointers can hold them.
        void (*fill)(CFieldMappingList&);
        int count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {&CStoreProfile::SetDefaultCustomerMappings, 30, "login,name,288", "bill_cntry,bill_cntry,816"},
        {&CStoreProfile::SetDefaultOrderMappings, 31, "prefixed_id,refnumber,288", "bill_cntry,bill_cntry,816"},
        {&CStoreProfile::SetDefaultNonInventoryItemMappings, 6, "code,name,816", "cost,purchasecost,816"},
        {&CStoreProfile::SetDefaultInventoryItemMappings, 9, "code,name,816", "inventory_low,reorderpoint,816"},
        {&CStoreProfile::SetDefaultItemGroupMappings, 5, "code,name,816", "cost,purchasecost,784"},
        {&CStoreProfile::SetDefaultAssemblyMappings, 6, "code,name,816", "inventory_low,buildpoint,816"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        CFieldMappingList list;
        // The "old" row checks that filling replaces the list: the counts below match the built-in
        // rows alone.
        list.Add(new CFieldMapping("old", "old", 0), LIST_TAIL);
        c.fill(list);
        ASSERT_EQ(c.count, list.GetCount());
        EXPECT_EQ(c.first, list.GetFirst()->FormatRow());
        EXPECT_EQ(c.last, list.GetLast()->FormatRow());
    }
    // Same fields, different flags: separate mappings.
    CFieldMappingList inventory;
    CStoreProfile::SetDefaultInventoryItemMappings(inventory);
    std::string rows;
    for (CFieldMapping* m = inventory.GetFirst(); m; m = inventory.GetNext())
        rows += m->FormatRow() + "\n";
    // The same field pair appears twice in a row, with flags 784 and then 288, as two separate
    // mappings.
    EXPECT_NE(std::string::npos, rows.find("inventory_stock,quantityonhand,784\ninventory_stock,quantityonhand,288\n"));
}

} // namespace
