// The fields each side offers to a mapping, the flag arithmetic of the
// direction and timing choices, and which mappings a view keeps.
#include "desktop/FieldTables.h"

#include <gtest/gtest.h>

#include "common/FieldMapping.h"

namespace {

// Each QuickBooks definition becomes one entry after the fixed ones, keyed as its first part, a
// colon and its name, so the first gives the key "0:Color"; the comma in the second label passes
// through unchanged.
const CustomFieldList kQBDefs = {{"0", "Color"}, {"{9A51}", "Size, Fit"}};
// A store field with an empty label is still listed, with its label left empty.
const CustomFieldList kStoreFields = {{"customfields:color", "Color"}, {"customfields:blank", ""}};

}  // namespace

TEST(FieldTables, EachKindOffersItsEntriesInOrderThenItsCustomFields)
{
    CFieldNameTable customer, invoice, receipt, storeCustomer, order, product;
    BuildQBCustomerFields(customer, kQBDefs);
    BuildQBTransactionFields(invoice, FIELDS_INVOICE, kQBDefs);
    BuildQBTransactionFields(receipt, FIELDS_SALES_RECEIPT, CustomFieldList());
    BuildStoreCustomerFields(storeCustomer, kStoreFields);
    BuildStoreOrderFields(order);
    BuildStoreProductFields(product, CustomFieldList());
    // 41 fixed entries plus the two definitions, so the custom fields start at index 41.
    EXPECT_EQ(customer.Count(), 43);
    EXPECT_EQ(customer.At(40).label, "Notes");
    EXPECT_EQ(customer.At(41).key, "0:Color");
    EXPECT_EQ(customer.At(42).label, "Custom Field: Size, Fit");
    // Invoices have 43 fixed entries before the two custom ones; sales receipts have 42 and no PO
    // number.
    EXPECT_EQ(invoice.Count(), 45);
    EXPECT_EQ(invoice.At(1).label, "PO Number");
    EXPECT_EQ(invoice.At(42).label, "Notes (QuickBooks 2004+)");
    EXPECT_EQ(receipt.Count(), 42);
    EXPECT_EQ(receipt.Find("ponumber"), -1);
    // 36 fixed store entries, then both custom fields, the blank one last.
    EXPECT_EQ(storeCustomer.Count(), 38);
    EXPECT_EQ(storeCustomer.At(4).key, "ship_name");
    EXPECT_EQ(storeCustomer.At(4).label, "Shipping: Name (Read Only)");
    EXPECT_EQ(storeCustomer.At(35).label, "Billing: Country");
    EXPECT_EQ(storeCustomer.At(37).label, "");
    EXPECT_EQ(order.Count(), 34);
    EXPECT_EQ(order.At(1).label, "Order ID with Prefix (Read Only)");
    EXPECT_EQ(order.At(33).key, "bill_cntry");
    EXPECT_EQ(product.Count(), 20);
    EXPECT_EQ(product.Find("INVENTORY_OUT"), 16);
}

TEST(FieldTables, ItemKindsOfferTheirOwnFields)
{
    struct Case {
        FieldsItemKind kind;
        int count;
        const char* third;
    } cases[] = {
        {FIELDS_NON_INVENTORY, 7, "Sales Description"},
        {FIELDS_INVENTORY, 11, "Sales Description"},
        {FIELDS_GROUP, 3, "Description"},
        {FIELDS_ASSEMBLY, 9, "Description"},
    };
    for (const Case& c : cases) {
        CFieldNameTable table;
        BuildQBItemFields(table, c.kind);
        // The kinds differ in fixed fields only: a group has three and no sales price, and its
        // third entry is the plain description.
        EXPECT_EQ(table.Count(), c.count) << c.kind;
        EXPECT_EQ(table.At(2).label, c.third) << c.kind;
    }
    CFieldNameTable group;
    BuildQBItemFields(group, FIELDS_GROUP);
    EXPECT_EQ(group.At(2).key, "itemdesc");
    EXPECT_EQ(group.Find("salesprice"), -1);
}

TEST(FieldTables, FlagsFromTheChoicesAndBack)
{
    // Direction 0 sets 0x300, 1 sets 0x200 and 2 sets 0x100; timing 0 sets 0x30, 1 sets 0x20 and 2
    // sets 0x10. Custom keys on both sides add 0x3, giving 0x100 | 0x20 | 0x3 = 0x123.
    EXPECT_EQ(BuildMappingFlags(0, 0, "ship_city", "ship_city"), 0x330);
    EXPECT_EQ(BuildMappingFlags(1, 2, "id", "ponumber"), 0x210);
    EXPECT_EQ(BuildMappingFlags(2, 1, "customfields:color", "0:Color"), 0x123);
    struct Case {
        int flags, direction, timing;
        const char* directionText;
        const char* timingText;
    } cases[] = {
        {0x330, 0, 0, "Both", "Both"},
        {0x120, 2, 1, "Kestrine -> QuickBooks", "Creation"},
        {0x211, 1, 2, "QuickBooks -> Kestrine", "Update"},
        {0x000, 0, 0, "", ""},
    };
    // A zero value reads back as index 0, like both bits, but its text is empty.
    for (const Case& c : cases) {
        EXPECT_EQ(DirectionIndex(c.flags), c.direction) << c.flags;
        EXPECT_EQ(TimingIndex(c.flags), c.timing) << c.flags;
        EXPECT_STREQ(DirectionText(c.flags), c.directionText) << c.flags;
        EXPECT_STREQ(TimingText(c.flags), c.timingText) << c.flags;
    }
}

// A custom field missing because its side could not be loaded is not a
// deleted field: the mapping stays.
TEST(FieldTables, AViewKeepsMappingsWhoseCustomFieldsCouldNotBeLoaded)
{
    CFieldNameTable store, qb;
    BuildStoreCustomerFields(store, CustomFieldList());
    BuildQBCustomerFields(qb, CustomFieldList());
    CFieldMapping plain("bill_city", "bill_city", 0x330);
    CFieldMapping gone("bill_gone", "bill_city", 0x330);
    CFieldMapping qbCustom("bill_city", "0:Color", 0x331);
    CFieldMapping storeCustom("customfields:tier", "bill_city", 0x332);
    // The two flags say whether the store's and QuickBooks' custom fields were loaded. A missing
    // custom key drops the mapping only when its own side loaded; a missing plain key, like
    // bill_gone, is dropped even when neither side loaded.
    EXPECT_TRUE(MappingOffered(plain, store, qb, true, true));
    EXPECT_FALSE(MappingOffered(gone, store, qb, false, false));
    EXPECT_FALSE(MappingOffered(qbCustom, store, qb, true, true));
    EXPECT_TRUE(MappingOffered(qbCustom, store, qb, true, false));
    EXPECT_FALSE(MappingOffered(storeCustom, store, qb, true, false));
    EXPECT_TRUE(MappingOffered(storeCustom, store, qb, false, true));
}
