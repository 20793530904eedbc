/*
 * Checks how item records are filled from item query and item add responses, how mapping names
 * read and write item fields according to the item's kind, and how a table finds items by ListID.
 * Each response is built once as text and given to a fresh CQBResponseParser for every feed value
 * from 0 up to FEED_COUNT. Before feeding, the parser's root is pointed at either a list
 * (m_itemList) or a single item (m_item) that receives the parsed elements. The mapping tests
 * drive GetField and SetField from the kMappingCases table and compare the outcome with Reader
 * functions that read the record's members directly. Exists shows which optional blocks and
 * references were never created.
 */
#include "quickbooks/QBItem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "QBResponseParser.h"
#include "common/Value.h"

namespace {

// The owner of the two SyncID and SyncIV custom fields; the Color field has owner "0", so the
// lookup test can tell whose field it found.
const char kOwner[] = "{6A1F3C2E-8B4D-4E7A-9C10-2D5B7E8F9A03}";

// One DataExtRet element with its four children in fixed order, followed by a newline like the
// rest of the response lines.
std::string DataExt(const char* owner, const char* name, const char* type, const char* value)
{
    return std::string("<DataExtRet><OwnerID>") + owner + "</OwnerID><DataExtName>" + name +
           "</DataExtName><DataExtType>" + type + "</DataExtType><DataExtValue>" + value +
           "</DataExtValue></DataExtRet>\n";
}

// A sales description well past the parser's old 511-character runs, with
// references that decode to single bytes.
const std::string kLongDesc = Repeat("Oak &amp; walnut cabinet, caf&#233; finish; ", 80);
// The expected decoding of kLongDesc: each "&amp;" becomes "&" and each "&#233;" the single byte
// \xE9, in all 80 copies.
const std::string kLongDescDecoded = Repeat("Oak & walnut cabinet, caf\xE9 finish; ", 80);

// One element of every kind an item query returns, as QuickBooks writes
// them, with children the records do not know.
std::string ItemQueryResponse()
{
    // Thirteen Ret elements: two non-inventory items, one in each block style, and one of every
    // other kind. Only the fixed asset is dropped by the list, so twelve arrive.
    return QBResponse(
        "<ItemQueryRs requestID=\"2\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\n"
        "<ItemInventoryRet>\n"
        "<ListID>80000001-1700000001</ListID><TimeCreated>2023-01-05T09:12:44-08:00</TimeCreated>"
        "<TimeModified>2024-02-01T10:00:00-08:00</TimeModified><EditSequence>1706810400</EditSequence>\n"
        "<Name>Cabinet 40 characters long name xxxxxxxxx</Name><FullName>Furniture:Cabinets:Cabinet</FullName>"
        "<BarCodeValue>0123456789</BarCodeValue><IsActive>true</IsActive>\n"
        "<ClassRef><ListID>CLASS-1</ListID><FullName>Retail</FullName></ClassRef>\n"
        "<ParentRef><ListID>80000010-1</ListID><FullName>Furniture:Cabinets</FullName></ParentRef><Sublevel>2</Sublevel>\n"
        "<ManufacturerPartNumber>CAB-OAK-01</ManufacturerPartNumber>\n"
        "<SalesTaxCodeRef><ListID>TAX-1</ListID><FullName>Tax</FullName></SalesTaxCodeRef>\n"
        "<SalesDesc>" + kLongDesc + "</SalesDesc><SalesPrice>349.95</SalesPrice>\n"
        "<IncomeAccountRef><ListID>ACC-INC</ListID><FullName>Sales:Furniture</FullName></IncomeAccountRef>\n"
        "<PurchaseDesc>Oak cabinet from the mill</PurchaseDesc><PurchaseCost>120.5</PurchaseCost>\n"
        "<COGSAccountRef><ListID>ACC-COGS</ListID><FullName>Cost of Goods Sold</FullName></COGSAccountRef>\n"
        "<PrefVendorRef><ListID>VEND-1</ListID><FullName>Mill &amp; Sons</FullName></PrefVendorRef>\n"
        "<AssetAccountRef><ListID>ACC-ASSET</ListID><FullName>Inventory Asset</FullName></AssetAccountRef>\n"
        "<ReorderPoint>5</ReorderPoint><QuantityOnHand>17.75</QuantityOnHand><AverageCost>118.2</AverageCost>"
        "<QuantityOnOrder>3</QuantityOnOrder><QuantityOnSalesOrder>1</QuantityOnSalesOrder>\n" +
        DataExt("0", "Color", "STR255TYPE", "Natural") +
        DataExt(kOwner, "SyncID-ASNFZ4mrze8BI0VniavN7w==", "INTTYPE", "4711") +
        DataExt(kOwner, "SyncIV-ASNFZ4mrze8BI0VniavN7w==", "INTTYPE", "17") +
        "</ItemInventoryRet>\n"
        "<ItemNonInventoryRet><ListID>80000002-1</ListID><Name>Gift wrap</Name><FullName>Gift wrap</FullName>"
        "<IsActive>false</IsActive>\n"
        "<SalesOrPurchase><Desc>Wrapping in gold paper</Desc><Price>4.5</Price><PricePercent>0</PricePercent>"
        "<AccountRef><ListID>ACC-SVC</ListID><FullName>Services</FullName></AccountRef></SalesOrPurchase>\n"
        "</ItemNonInventoryRet>\n"
        "<ItemNonInventoryRet><ListID>80000003-1</ListID><Name>Glue</Name><FullName>Supplies:Glue</FullName>\n"
        "<SalesAndPurchase><SalesDesc>Wood glue 250 ml</SalesDesc><SalesPrice>7.9</SalesPrice>"
        "<IncomeAccountRef><ListID>ACC-INC</ListID><FullName>Sales</FullName></IncomeAccountRef>"
        "<PurchaseDesc>Glue, case of 12</PurchaseDesc><PurchaseCost>3.1</PurchaseCost>"
        "<ExpenseAccountRef><ListID>ACC-EXP</ListID><FullName>Supplies</FullName></ExpenseAccountRef>"
        "<PrefVendorRef><ListID>VEND-2</ListID><FullName>Glue Co</FullName></PrefVendorRef></SalesAndPurchase>\n"
        "</ItemNonInventoryRet>\n"
        "<ItemOtherChargeRet><ListID>80000004-1</ListID><Name>Shipping</Name><FullName>Shipping</FullName>"
        "<SalesOrPurchase><Desc>Shipping and handling</Desc><Price>9.95</Price>"
        "<AccountRef><ListID>ACC-SHIP</ListID></AccountRef></SalesOrPurchase><SpecialItemType>FinanceCharge</SpecialItemType>"
        "</ItemOtherChargeRet>\n"
        "<ItemSalesTaxRet><ListID>80000005-1</ListID><Name>State Tax</Name><ItemDesc>State sales tax</ItemDesc>"
        "<TaxRate>7.25</TaxRate><TaxVendorRef><ListID>VEND-TAX</ListID><FullName>State Board</FullName></TaxVendorRef>"
        "<SalesTaxReturnLineRef><ListID>LINE-1</ListID></SalesTaxReturnLineRef></ItemSalesTaxRet>\n"
        "<ItemServiceRet><ListID>80000006-1</ListID><Name>Assembly service</Name>"
        "<UnitOfMeasureSetRef><ListID>UOM-1</ListID><FullName>Hours</FullName></UnitOfMeasureSetRef>"
        "<SalesOrPurchase><Desc>Assembly on site</Desc><Price>55</Price></SalesOrPurchase></ItemServiceRet>\n"
        "<ItemInventoryAssemblyRet><ListID>80000007-1</ListID><Name>Desk set</Name><FullName>Desk set</FullName>"
        "<SalesDesc>Desk with drawer unit</SalesDesc><SalesPrice>599</SalesPrice><PurchaseCost>250</PurchaseCost>"
        "<BuildPoint>2</BuildPoint><QuantityOnHand>4</QuantityOnHand><AverageCost>240</AverageCost>\n"
        "<ItemInventoryAssemblyLine><ItemInventoryRef><ListID>80000020-1</ListID><FullName>Desk top</FullName>"
        "</ItemInventoryRef><Quantity>1</Quantity></ItemInventoryAssemblyLine>\n"
        "<ItemInventoryAssemblyLine><ItemInventoryRef><ListID>80000021-1</ListID><FullName>Drawer unit</FullName>"
        "</ItemInventoryRef><Quantity>2</Quantity></ItemInventoryAssemblyLine>\n" +
        DataExt(kOwner, "SyncIV-ASNFZ4mrze8BI0VniavN7w==", "INTTYPE", "4") +
        "</ItemInventoryAssemblyRet>\n"
        "<ItemFixedAssetRet><ListID>80000008-1</ListID><Name>Delivery van</Name><AcquiredAs>New</AcquiredAs>"
        "<PurchaseDesc>Van</PurchaseDesc></ItemFixedAssetRet>\n"
        "<ItemSubtotalRet><ListID>80000009-1</ListID><Name>Subtotal</Name><ItemDesc>Subtotal</ItemDesc></ItemSubtotalRet>\n"
        "<ItemDiscountRet><ListID>8000000A-1</ListID><Name>Spring sale</Name><ItemDesc>10% off</ItemDesc>"
        "<DiscountRatePercent>10</DiscountRatePercent><AccountRef><ListID>ACC-DISC</ListID></AccountRef></ItemDiscountRet>\n"
        "<ItemPaymentRet><ListID>8000000B-1</ListID><Name>Deposit</Name><FullName>Deposit</FullName>"
        "<ItemDesc>Customer deposit</ItemDesc>"
        "<DepositToAccountRef><ListID>ACC-UNDEP</ListID><FullName>Undeposited Funds</FullName></DepositToAccountRef>"
        "<PaymentMethodRef><ListID>PM-1</ListID><FullName>Check</FullName></PaymentMethodRef></ItemPaymentRet>\n"
        "<ItemSalesTaxGroupRet><ListID>8000000C-1</ListID><Name>County and state</Name>"
        "<ItemSalesTaxRef><ListID>80000005-1</ListID><FullName>State Tax</FullName></ItemSalesTaxRef>"
        "<ItemSalesTaxRef><ListID>8000000D-1</ListID><FullName>County Tax</FullName></ItemSalesTaxRef>"
        "</ItemSalesTaxGroupRet>\n"
        "<ItemGroupRet><ListID>8000000E-1</ListID><Name>Starter kit</Name><ItemDesc>Kit of three</ItemDesc>"
        "<IsPrintItemsInGroup>false</IsPrintItemsInGroup>\n"
        "<ItemGroupLine><ItemRef><ListID>80000001-1700000001</ListID><FullName>Cabinet</FullName></ItemRef>"
        "<Quantity>2.5</Quantity></ItemGroupLine>\n"
        "<ItemGroupLine><ItemRef><ListID>80000003-1</ListID></ItemRef><Quantity>1</Quantity><UnitOfMeasure>Each</UnitOfMeasure></ItemGroupLine>\n"
        "<ItemGroupLine><ItemRef><ListID>80000006-1</ListID></ItemRef><Quantity>3</Quantity></ItemGroupLine>\n"
        "</ItemGroupRet>\n"
        "</ItemQueryRs>\n");
}

// Walks the list's own cursor from GetFirst, so each call moves the list's current position. It
// returns null when the index runs past the end, because the loop stops on a null item.
CQBItem* At(CQBItemList& items, int index)
{
    CQBItem* item = items.GetFirst();
    for (int i = 0; i < index && item; ++i)
        item = items.GetNext();
    return item;
}

TEST(QBItem, ReadsEveryKindOfAnItemQueryResponse)
{
    const std::string doc = ItemQueryResponse();
    // A new list and parser for each feed value, so nothing from one pass can make the next one
    // pass.
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        CQBItemList items(1);
        CQBResponseParser parser;
        // The root must point at the list before Feed; this is where the Ret elements are added.
        parser.root.m_itemList = &items;
        parser.Feed(doc, feed);

        // The fixed-asset item is left out; the rest in document order.
        ASSERT_EQ(12, items.GetCount());
        // Document order with the fixed asset left out: the second and third entries are both
        // non-inventory items, hence 2 twice.
        const int kinds[] = {1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(kinds[i], At(items, i)->m_kind) << i;

        CQBItem& inv = *At(items, 0);
        EXPECT_STREQ("ItemInventoryRet", inv.GetElementName());
        EXPECT_STREQ("80000001-1700000001", inv.m_header.m_listID);
        EXPECT_STREQ("2024-02-01T10:00:00-08:00", inv.m_header.m_timeModified);
        EXPECT_STREQ("1706810400", inv.m_header.m_editSequence);
        EXPECT_STREQ("Cabinet 40 characters long name", inv.m_name);  // first 31 of 40
        // The unknown ClassRef's ListID and FullName stay out of the item's.
        EXPECT_STREQ("Furniture:Cabinets:Cabinet", inv.m_fullName);
        EXPECT_EQ(1, inv.m_isActive);
        // The ParentRef's FullName lands in the reference and not in the item's own m_fullName,
        // which was checked just above.
        EXPECT_STREQ("Furniture:Cabinets", inv.m_parentRef.Get().m_fullName);
        EXPECT_EQ(2, inv.m_subLevel);
        EXPECT_STREQ("CAB-OAK-01", inv.m_manufacturerPartNumber);
        EXPECT_STREQ("TAX-1", inv.m_salesTaxCodeRef.Get().m_listID);
        // Compared as std::string because the decoded text is long; GetSalesDesc must return it
        // whole.
        EXPECT_EQ(kLongDescDecoded, inv.GetSalesDesc());
        EXPECT_DOUBLE_EQ(349.95, inv.m_salesPrice);
        EXPECT_STREQ("ACC-INC", inv.m_incomeAccountRef.Get().m_listID);
        EXPECT_STREQ("Oak cabinet from the mill", inv.GetPurchaseDesc());
        EXPECT_DOUBLE_EQ(120.5, inv.m_purchaseCost);
        EXPECT_STREQ("ACC-COGS", inv.m_cogsAccountRef.Get().m_listID);
        EXPECT_STREQ("Mill & Sons", inv.m_prefVendorRef.Get().m_fullName);
        EXPECT_STREQ("ACC-ASSET", inv.m_assetAccountRef.Get().m_listID);
        EXPECT_EQ(5, inv.m_reorderPoint);
        // m_quantityOnHand is an integer: 17.75 becomes 17, so the fraction is dropped and not
        // rounded up to 18.
        EXPECT_EQ(17, inv.m_quantityOnHand);
        EXPECT_DOUBLE_EQ(118.2, inv.m_averageCost);
        EXPECT_EQ(3, inv.m_quantityOnOrder);
        ASSERT_TRUE(inv.m_dataExts.Exists());
        // All three custom fields are kept in document order, including the one with owner "0".
        EXPECT_EQ(3, inv.m_dataExts.Peek()->GetCount());
        // The name is given in lower case and still found, so FindDataExt ignores case. It also
        // tells SyncIV from SyncID, which share the same suffix: the value is 17, not 4711.
        CQBDataExt* syncIV = inv.FindDataExt("synciv-asnfz4mrze8bi0vniavn7w==");
        ASSERT_NE(nullptr, syncIV);
        EXPECT_STREQ("17", syncIV->m_dataExtValue);
        EXPECT_STREQ(kOwner, syncIV->m_ownerID);
        EXPECT_STREQ("0", inv.FindDataExt("Color")->m_ownerID);
        // Only names present in the list are found; SyncCI has no entry.
        EXPECT_EQ(nullptr, inv.FindDataExt("SyncCI-ASNFZ4mrze8BI0VniavN7w=="));
        // What the response did not carry was never allocated.
        EXPECT_FALSE(inv.m_salesOrPurchase.Exists());
        EXPECT_FALSE(inv.m_accountRef.Exists());
        EXPECT_FALSE(inv.m_groupLines.Exists());

        CQBItem& wrap = *At(items, 1);
        // "false" reads as 0; an item without IsActive keeps 1, as the kind test shows.
        EXPECT_EQ(0, wrap.m_isActive);
        // This item's response used SalesOrPurchase, so the single-price block is the one filled
        // and the S&P block stays unallocated.
        EXPECT_FALSE(wrap.UsesSalesAndPurchase());
        EXPECT_STREQ("Wrapping in gold paper", wrap.m_salesOrPurchase.Get().GetDesc());
        EXPECT_DOUBLE_EQ(4.5, wrap.m_salesOrPurchase.Get().m_price);
        EXPECT_STREQ("ACC-SVC", wrap.m_salesOrPurchase.Get().m_accountRef.Get().m_listID);
        EXPECT_FALSE(wrap.m_salesAndPurchase.Exists());
        EXPECT_FALSE(wrap.m_dataExts.Exists());
        EXPECT_EQ(nullptr, wrap.FindDataExt("Color"));

        CQBItem& glue = *At(items, 2);
        // The other block style: the S&P block holds both sides, each with its own account
        // reference.
        EXPECT_TRUE(glue.UsesSalesAndPurchase());
        const CQBSalesAndPurchase& sap = glue.m_salesAndPurchase.Get();
        EXPECT_STREQ("Wood glue 250 ml", sap.GetSalesDesc());
        EXPECT_DOUBLE_EQ(7.9, sap.m_salesPrice);
        EXPECT_STREQ("ACC-INC", sap.m_incomeAccountRef.Get().m_listID);
        EXPECT_STREQ("Glue, case of 12", sap.GetPurchaseDesc());
        EXPECT_DOUBLE_EQ(3.1, sap.m_purchaseCost);
        EXPECT_STREQ("ACC-EXP", sap.m_expenseAccountRef.Get().m_listID);
        EXPECT_STREQ("Glue Co", sap.m_prefVendorRef.Get().m_fullName);
        // The block's refs are the block's, not the item's.
        EXPECT_FALSE(glue.m_incomeAccountRef.Exists());

        CQBItem& shipping = *At(items, 3);
        EXPECT_STREQ("Shipping and handling", shipping.m_salesOrPurchase.Get().GetDesc());
        // An AccountRef without a FullName still keeps its ListID inside the block.
        EXPECT_STREQ("ACC-SHIP", shipping.m_salesOrPurchase.Get().m_accountRef.Get().m_listID);

        CQBItem& tax = *At(items, 4);
        // Kinds without sales or purchase descriptions keep their text in ItemDesc.
        EXPECT_STREQ("State sales tax", tax.GetItemDesc());
        EXPECT_DOUBLE_EQ(7.25, tax.m_taxRate);
        EXPECT_STREQ("State Board", tax.m_taxVendorRef.Get().m_fullName);
        EXPECT_STREQ("LINE-1", tax.m_salesTaxReturnLineRef.Get().m_listID);

        CQBItem& service = *At(items, 5);
        // A reference outside any block goes to the item's own member.
        EXPECT_STREQ("Hours", service.m_unitOfMeasureSetRef.Get().m_fullName);
        EXPECT_DOUBLE_EQ(55, service.m_salesOrPurchase.Get().m_price);

        CQBItem& assembly = *At(items, 6);
        EXPECT_EQ(2, assembly.m_buildPoint);
        // BuildPoint and QuantityOnHand are read for the assembly kind as they are for inventory
        // items.
        EXPECT_EQ(4, assembly.m_quantityOnHand);
        ASSERT_TRUE(assembly.m_assemblyLines.Exists());
        CQBAssemblyLineList& parts = *assembly.m_assemblyLines.Peek();
        ASSERT_EQ(2, parts.GetCount());
        // GetFirst and GetCurrent return the same line; GetNext then moves to the second line,
        // which GetCurrent returns until the next move.
        EXPECT_STREQ("Desk top", parts.GetFirst()->m_itemInventoryRef.Get().m_fullName);
        EXPECT_DOUBLE_EQ(1, parts.GetCurrent()->m_quantity);
        EXPECT_STREQ("80000021-1", parts.GetNext()->m_itemInventoryRef.Get().m_listID);
        EXPECT_DOUBLE_EQ(2, parts.GetCurrent()->m_quantity);
        // Custom fields belong to each item: the assembly's SyncIV reads 4, while the inventory
        // item's reads 17.
        EXPECT_STREQ("4", assembly.FindDataExt("SyncIV-ASNFZ4mrze8BI0VniavN7w==")->m_dataExtValue);

        EXPECT_STREQ("Subtotal", At(items, 7)->GetItemDesc());
        // A discount item's AccountRef is at item level and lands in m_accountRef; in
        // non-inventory items the same element sits inside a block and goes to that block.
        EXPECT_STREQ("ACC-DISC", At(items, 8)->m_accountRef.Get().m_listID);

        // A payment item's account and method references must not replace
        // its own ListID and FullName.
        CQBItem& deposit = *At(items, 9);
        // ListID and FullName come from the item itself, even though two references with their own
        // ListID and FullName follow them in the response.
        EXPECT_STREQ("8000000B-1", deposit.m_header.m_listID);
        EXPECT_STREQ("Deposit", deposit.m_fullName);
        EXPECT_STREQ("Customer deposit", deposit.GetItemDesc());

        // The group carries two ItemSalesTaxRef elements but the item holds one reference; the
        // later one ("County Tax") is the one kept.
        EXPECT_STREQ("County Tax", At(items, 10)->m_itemSalesTaxRef.Get().m_fullName);

        CQBItem& kit = *At(items, 11);
        EXPECT_STREQ("Kit of three", kit.GetItemDesc());
        ASSERT_TRUE(kit.m_groupLines.Exists());
        CQBItemGroupLineList& lines = *kit.m_groupLines.Peek();
        ASSERT_EQ(3, lines.GetCount());
        // Three lines in order; the second has a UnitOfMeasure that the record does not check and
        // that does not disturb its ListID.
        EXPECT_STREQ("80000001-1700000001", lines.GetFirst()->m_itemRef.Get().m_listID);
        EXPECT_DOUBLE_EQ(2.5, lines.GetCurrent()->m_quantity);
        EXPECT_STREQ("80000003-1", lines.GetNext()->m_itemRef.Get().m_listID);
        EXPECT_STREQ("80000006-1", lines.GetNext()->m_itemRef.Get().m_listID);
        EXPECT_DOUBLE_EQ(3, lines.GetCurrent()->m_quantity);

        // The status attributes of ItemQueryRs reach the root, kept as text.
        ASSERT_NE(nullptr, parser.root.m_status);
        EXPECT_STREQ("0", parser.root.m_status->m_statusCode);
    }
}

// Each case builds a group line and an assembly line with the same quantity text, so both line
// kinds are held to one rule.
TEST(QBItem, LineQuantitiesKeepTheirFractions)
{
    // Companies sell components by weight and length: a group priced from a
    // 0.5 kg line must not read that line as 0.
    struct QuantityCase { const char* text; double quantity; };
    // A negative value is kept as is; empty and non-numeric text both read as 0.
    const QuantityCase cases[] = {{"0.5", 0.5}, {"2.25", 2.25}, {"3", 3}, {"-1.5", -1.5}, {"", 0}, {"x", 0}};
    for (const QuantityCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string doc = QBResponse(
            std::string("<ItemQueryRs statusCode=\"0\">"
                        "<ItemGroupRet><ListID>G-1</ListID><ItemGroupLine><ItemRef><ListID>A-1</ListID></ItemRef>"
                        "<Quantity>") + c.text + "</Quantity></ItemGroupLine></ItemGroupRet>"
            "<ItemInventoryAssemblyRet><ListID>AS-1</ListID><ItemInventoryAssemblyLine>"
            "<ItemInventoryRef><ListID>B-1</ListID></ItemInventoryRef><Quantity>" + c.text +
            "</Quantity></ItemInventoryAssemblyLine></ItemInventoryAssemblyRet></ItemQueryRs>\n");
        CQBResponseParser parser;
        CQBItemList items(1);
        parser.root.m_itemList = &items;
        parser.Feed(doc, CQBResponseParser::FEED_WHOLE);
        // The group comes first and the assembly last, so GetFirst and GetLast reach each one's
        // single line.
        ASSERT_EQ(2, items.GetCount());
        ASSERT_TRUE(items.GetFirst()->m_groupLines.Exists());
        EXPECT_DOUBLE_EQ(c.quantity, items.GetFirst()->m_groupLines.Peek()->GetFirst()->m_quantity);
        ASSERT_TRUE(items.GetLast()->m_assemblyLines.Exists());
        EXPECT_DOUBLE_EQ(c.quantity, items.GetLast()->m_assemblyLines.Peek()->GetFirst()->m_quantity);
    }
}

TEST(QBItem, KindComesFromTheElementName)
{
    struct KindCase { const char* element; int kind; };
    // The match ignores case ("itemnoninventoryret") but needs the whole name: "ItemInventory"
    // without "Ret", and the empty name, both give QB_ITEM_NONE. The fixed asset still has a kind
    // of its own, even though the list leaves it out.
    const KindCase cases[] = {
        {"ItemInventoryRet", QB_ITEM_INVENTORY},   {"itemnoninventoryret", QB_ITEM_NON_INVENTORY},
        {"ItemOtherChargeRet", QB_ITEM_OTHER_CHARGE}, {"ItemSalesTaxRet", QB_ITEM_SALES_TAX},
        {"ItemServiceRet", QB_ITEM_SERVICE},       {"ItemInventoryAssemblyRet", QB_ITEM_INVENTORY_ASSEMBLY},
        {"ItemSubtotalRet", QB_ITEM_SUBTOTAL},     {"ItemDiscountRet", QB_ITEM_DISCOUNT},
        {"ItemPaymentRet", QB_ITEM_PAYMENT},       {"ItemSalesTaxGroupRet", QB_ITEM_SALES_TAX_GROUP},
        {"ItemGroupRet", QB_ITEM_GROUP},           {"ItemFixedAssetRet", QB_ITEM_FIXED_ASSET},
        {"", QB_ITEM_NONE},                        {"ItemInventory", QB_ITEM_NONE},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.element);
        CQBItem item(nullptr, c.element, "");
        EXPECT_EQ(c.kind, item.m_kind);
        // Every item starts active, whatever its element name.
        EXPECT_EQ(1, item.m_isActive);
    }
}

// Where a mapping name's value lies, read straight from the record.
typedef std::function<std::string(CQBItem&)> Reader;

std::string Text(const char* text) { return text; }
// std::to_string writes six decimals, so 42 becomes "42.000000"; the mapping test therefore
// accepts either "42" or Number(42) after a set.
std::string Number(double value) { return std::to_string(value); }

// One row for each item kind and mapping name: get says whether GetField gives a value, set says
// whether SetField with the text "42" changes the field.
struct MappingCase {
    const char* element;
    // True puts an expense account into the S&P block before the test, so the item takes the S&P
    // path.
    bool salesAndPurchase;  // non-inventory items: give the block an expense account
    const char* name;
    // Whether GetField returns a non-null value for this name on this kind.
    bool get;
    // Whether SetField changes the field; if false, the field must read the same before and after.
    bool set;
    Reader field;           // where a set lands
};

const Reader kName = [](CQBItem& i) { return Text(i.m_name); };
const Reader kSalesDesc = [](CQBItem& i) { return Text(i.GetSalesDesc()); };
const Reader kSalesPrice = [](CQBItem& i) { return Number(i.m_salesPrice); };
const Reader kPurchaseDesc = [](CQBItem& i) { return Text(i.GetPurchaseDesc()); };
const Reader kPurchaseCost = [](CQBItem& i) { return Number(i.m_purchaseCost); };
const Reader kReorderPoint = [](CQBItem& i) { return Number(i.m_reorderPoint); };
const Reader kBuildPoint = [](CQBItem& i) { return Number(i.m_buildPoint); };
const Reader kQuantityOnHand = [](CQBItem& i) { return Number(i.m_quantityOnHand); };
const Reader kAverageCost = [](CQBItem& i) { return Number(i.m_averageCost); };
const Reader kQuantityOnOrder = [](CQBItem& i) { return Number(i.m_quantityOnOrder); };
const Reader kItemDesc = [](CQBItem& i) { return Text(i.GetItemDesc()); };
// The block readers go through Get; the single-price block and the S&P block have readers of their
// own because the same name lands in a different member for each.
const Reader kSopDesc = [](CQBItem& i) { return Text(i.m_salesOrPurchase.Get().GetDesc()); };
const Reader kSopPrice = [](CQBItem& i) { return Number(i.m_salesOrPurchase.Get().m_price); };
const Reader kSapSalesDesc = [](CQBItem& i) { return Text(i.m_salesAndPurchase.Get().GetSalesDesc()); };
const Reader kSapSalesPrice = [](CQBItem& i) { return Number(i.m_salesAndPurchase.Get().m_salesPrice); };
const Reader kSapPurchaseDesc = [](CQBItem& i) { return Text(i.m_salesAndPurchase.Get().GetPurchaseDesc()); };
const Reader kSapPurchaseCost = [](CQBItem& i) { return Number(i.m_salesAndPurchase.Get().m_purchaseCost); };
// For names that no field backs: the test then checks only GetField and skips the before-and-after
// comparison.
const Reader kNothing = nullptr;

// Short names for the element names so that each table row fits on one line.
const char* const INV = "ItemInventoryRet";
const char* const ASM = "ItemInventoryAssemblyRet";
const char* const NON = "ItemNonInventoryRet";
const char* const GRP = "ItemGroupRet";
const char* const SVC = "ItemServiceRet";

// Read row by row: buildpoint can be read but not set on inventory items, and can be set on
// assemblies, while reorderpoint is the other way round. Non-inventory items switch between S&P
// and single-price members according to whether the block is present. An empty element name still
// maps name but not salesprice. "fullname" and a null name map nothing for any kind.
const MappingCase kMappingCases[] = {
    {INV, false, "name",                   true,  true,  kName},
    {INV, false, "IsActive",               true,  true,  [](CQBItem& i) { return Number(i.m_isActive); }},
    {INV, false, "manufacturerpartnumber", true,  true,  [](CQBItem& i) { return Text(i.m_manufacturerPartNumber); }},
    {INV, false, "salesdesc",              true,  true,  kSalesDesc},
    {INV, false, "salesprice",             true,  true,  kSalesPrice},
    {INV, false, "purchasedesc",           true,  true,  kPurchaseDesc},
    {INV, false, "purchasecost",           true,  true,  kPurchaseCost},
    {INV, false, "reorderpoint",           true,  true,  kReorderPoint},
    {INV, false, "buildpoint",             true,  false, kBuildPoint},
    {INV, false, "quantityonhand",         true,  true,  kQuantityOnHand},
    {INV, false, "averagecost",            true,  false, kAverageCost},
    {INV, false, "quantityonorder",        true,  false, kQuantityOnOrder},
    {INV, false, "itemdesc",               false, false, kItemDesc},
    {ASM, false, "name",                   true,  true,  kName},
    {ASM, false, "salesdesc",              true,  true,  kSalesDesc},
    {ASM, false, "salesprice",             true,  true,  kSalesPrice},
    {ASM, false, "purchasedesc",           true,  false, kPurchaseDesc},
    {ASM, false, "purchasecost",           true,  false, kPurchaseCost},
    {ASM, false, "reorderpoint",           true,  false, kReorderPoint},
    {ASM, false, "buildpoint",             true,  true,  kBuildPoint},
    {ASM, false, "quantityonhand",         true,  false, kQuantityOnHand},
    {ASM, false, "averagecost",            true,  false, kAverageCost},
    {ASM, false, "quantityonorder",        true,  false, kQuantityOnOrder},
    {ASM, false, "itemdesc",               false, false, kItemDesc},
    {NON, true,  "name",                   true,  true,  kName},
    {NON, true,  "salesdesc",              true,  true,  kSapSalesDesc},
    {NON, true,  "salesprice",             true,  true,  kSapSalesPrice},
    {NON, true,  "purchasedesc",           true,  true,  kSapPurchaseDesc},
    {NON, true,  "purchasecost",           true,  true,  kSapPurchaseCost},
    {NON, true,  "reorderpoint",           false, false, kReorderPoint},
    {NON, true,  "quantityonhand",         false, false, kQuantityOnHand},
    {NON, false, "name",                   true,  true,  kName},
    {NON, false, "salesdesc",              true,  true,  kSopDesc},
    {NON, false, "salesprice",             true,  true,  kSopPrice},
    {NON, false, "purchasedesc",           false, false, kSapPurchaseDesc},
    {NON, false, "purchasecost",           false, false, kSapPurchaseCost},
    {NON, false, "averagecost",            false, false, kAverageCost},
    {GRP, false, "name",                   true,  true,  kName},
    {GRP, false, "salesdesc",              false, false, kSalesDesc},
    {GRP, false, "salesprice",             true,  false, kSalesPrice},
    {GRP, false, "purchasedesc",           false, false, kPurchaseDesc},
    {GRP, false, "purchasecost",           true,  false, kPurchaseCost},
    {GRP, false, "quantityonhand",         false, false, kQuantityOnHand},
    {GRP, false, "itemdesc",               true,  true,  kItemDesc},
    {SVC, false, "name",                   true,  true,  kName},
    {SVC, false, "isactive",               true,  true,  [](CQBItem& i) { return Number(i.m_isActive); }},
    {SVC, false, "manufacturerpartnumber", true,  true,  [](CQBItem& i) { return Text(i.m_manufacturerPartNumber); }},
    {SVC, false, "salesdesc",              false, false, kSopDesc},
    {SVC, false, "salesprice",             false, false, kSopPrice},
    {SVC, false, "itemdesc",               false, false, kItemDesc},
    {"", false,  "name",                   true,  true,  kName},
    {"", false,  "salesprice",             false, false, kSalesPrice},
    {INV, false, "fullname",               false, false, kNothing},
    {INV, false, nullptr,                  false, false, kNothing},
};

TEST(QBItem, MappingNamesFollowTheKind)
{
    for (const MappingCase& c : kMappingCases) {
        SCOPED_TRACE(std::string(c.element) + " " + (c.salesAndPurchase ? "S&P " : "") + (c.name ? c.name : "(null)"));
        CQBItem item(nullptr, c.element, "");
        // Editing a reference inside the S&P block creates the block, which is what the S&P rows
        // need before their names are tried.
        if (c.salesAndPurchase)
            item.m_salesAndPurchase.Edit().m_expenseAccountRef.Edit().SetListID("ACC-EXP");
        // An item that carries both points, as a response may give them.
        item.m_reorderPointSet = item.m_buildPointSet = 1;

        int type = 0;
        // Returns a pointer to the value, or null when the kind has no such field, and reports the
        // value's type through type.
        const void* value = item.GetField(c.name, &type);
        EXPECT_EQ(c.get, value != nullptr);

        // A text for every field: it goes through the field's own conversion.
        std::string before = c.field ? c.field(item) : "";
        // Always the text "42", even for numeric fields, so each field converts the text itself: a
        // double reads back as Number(42) and a text field as "42".
        item.SetField(c.name, "42", VALUE_TEXT);
        if (c.field) {
            std::string stored = c.field(item);
            if (c.set)
                EXPECT_TRUE(stored == "42" || stored == Number(42)) << stored;
            else
                EXPECT_EQ(before, stored);
        }
        // A field that can be both read and set must give back "42" through GetField as well. A
        // double field may format with two decimals, hence the second accepted form.
        if (c.get && c.set) {
            value = item.GetField(c.name, &type);
            ASSERT_NE(nullptr, value);
            char text[64];
            ValueToBuffer(value, type, text, sizeof(text));
            EXPECT_TRUE(std::strcmp(text, "42") == 0 || std::strcmp(text, "42.00") == 0) << text;
        }
    }
}

// QuickBooks leaves both points out of an item that has none: such an item
// reads no value for them (not 0), and a modification leaves them out,
// until a mapping sets one.
TEST(QBItem, APointTheItemDoesNotCarryReadsAsNone)
{
    // Unlike the mapping table's items, these are built with an end element name as their third
    // argument.
    CQBItem inventory(nullptr, "ItemInventoryRet", "/ItemInventoryRet");
    CQBItem assembly(nullptr, "ItemInventoryAssemblyRet", "/ItemInventoryAssemblyRet");
    int type = 0;
    // No pointer at all, not a pointer to 0: GetField tells a missing point apart from a zero one.
    EXPECT_EQ(nullptr, inventory.GetField("reorderpoint", &type));
    EXPECT_EQ(nullptr, assembly.GetField("buildpoint", &type));
    const int three = 3;
    // An int value given by address with VALUE_INT; after this the point is present and reads 3.
    inventory.SetField("reorderpoint", &three, VALUE_INT);
    assembly.SetField("buildpoint", &three, VALUE_INT);
    ASSERT_NE(nullptr, inventory.GetField("reorderpoint", &type));
    EXPECT_EQ(3, *static_cast<const int*>(inventory.GetField("reorderpoint", &type)));
    ASSERT_NE(nullptr, assembly.GetField("buildpoint", &type));
    // Set in a kind that has no such point: still none.
    assembly.SetField("reorderpoint", &three, VALUE_INT);
    // The assembly kind ignores a reorder point, even though the same call set one on the
    // inventory item.
    EXPECT_EQ(nullptr, assembly.GetField("reorderpoint", &type));
}

TEST(QBItem, MappedValuesHaveTheFieldsTypesAndWidths)
{
    CQBItem item(nullptr, "ItemInventoryRet", "/ItemInventoryRet");
    int type = 0;
    // A new item's sales description is an empty string, not null, and its type is text.
    EXPECT_STREQ("", static_cast<const char*>(item.GetField("salesdesc", &type)));
    EXPECT_EQ(VALUE_TEXT, type);
    // Quantity on hand is an int and average cost a double, so a mapping that reads them must look
    // at type.
    EXPECT_NE(nullptr, item.GetField("quantityonhand", &type));
    EXPECT_EQ(VALUE_INT, type);
    EXPECT_NE(nullptr, item.GetField("averagecost", &type));
    EXPECT_EQ(VALUE_DOUBLE, type);

    // Forty characters in, the first 31 kept, just as with the name the parser reads.
    item.SetField("name", "A name of exactly forty characters, long", VALUE_TEXT);
    EXPECT_STREQ("A name of exactly forty charact", item.m_name);
    double price = 12.345;
    item.SetField("salesprice", &price, VALUE_DOUBLE);
    EXPECT_DOUBLE_EQ(12.345, item.m_salesPrice);
    // A double written into a text field is turned into text with two decimals: 12.345 reads back
    // as "12.35".
    item.SetField("salesdesc", &price, VALUE_DOUBLE);
    EXPECT_STREQ("12.35", item.GetSalesDesc());
    int onHand = 9;
    item.SetField("quantityonhand", &onHand, VALUE_INT);
    EXPECT_EQ(9, item.m_quantityOnHand);

    // Reading a block's field does not create the block; writing does.
    CQBItem wrap(nullptr, "ItemNonInventoryRet", "");
    EXPECT_NE(nullptr, wrap.GetField("salesprice", &type));
    EXPECT_FALSE(wrap.m_salesOrPurchase.Exists());
    wrap.SetField("salesprice", &price, VALUE_DOUBLE);
    EXPECT_TRUE(wrap.m_salesOrPurchase.Exists());
    // GetField now reads from the block that the write created, not from a default.
    EXPECT_DOUBLE_EQ(12.345, *static_cast<const double*>(wrap.GetField("salesprice", &type)));
}

TEST(QBItem, ASingleTargetIsFilledAgainAndKeepsItsKind)
{
    // A new product's item, as the product synchronization builds it: no
    // element name, kind set by the caller.
    CQBItem item(nullptr);
    // The kind is set by hand because the item has no element name to take it from; the parse must
    // leave it as it is.
    item.m_kind = QB_ITEM_INVENTORY;
    item.SetSalesDesc("Our description");
    item.m_incomeAccountRef.Edit().SetListID("ACC-INC");
    // An empty custom field is added beforehand, so a count of one after the parse shows the list
    // was replaced, not appended to.
    item.m_dataExts.Edit().Add(new CQBDataExt(nullptr), LIST_TAIL);

    const std::string doc = QBResponse(
        "<ItemInventoryAddRs requestID=\"1\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\n"
        "<ItemInventoryRet><ListID>80000100-1</ListID><EditSequence>1</EditSequence><Name>New</Name>"
        "<IncomeAccountRef><ListID>ACC-INC</ListID><FullName>Sales</FullName></IncomeAccountRef>" +
        DataExt(kOwner, "SyncID-x", "INTTYPE", "12") +
        "</ItemInventoryRet>\n</ItemInventoryAddRs>\n");
    // The same item is reused for every feed value; because each pass writes the same values, the
    // checks hold on every pass and show that a refill does not pile up fields.
    for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
        SCOPED_TRACE(feed);
        CQBResponseParser parser;
        // Both links are set: the root points at the item, and the item's parent is the root.
        parser.root.m_item = &item;
        item.SetParent(&parser.root);
        parser.Feed(doc, feed);
        EXPECT_EQ(QB_ITEM_INVENTORY, item.m_kind);
        EXPECT_STREQ("80000100-1", item.m_header.m_listID);
        // A text the response does not carry keeps the item's own value.
        EXPECT_STREQ("Our description", item.GetSalesDesc());
        // The reference's ListID was the item's own; the parse adds the FullName that the response
        // gives.
        EXPECT_STREQ("Sales", item.m_incomeAccountRef.Get().m_fullName);
        // The response's custom fields replace the item's own.
        ASSERT_EQ(1, item.m_dataExts.Peek()->GetCount());
        EXPECT_STREQ("12", item.m_dataExts.Peek()->GetFirst()->m_dataExtValue);
    }
}

TEST(QBItem, TableFindsItemsByListIDInAnyCase)
{
    CQBItemList items(1);
    CQBItemTable table;
    for (const char* id : {"80000001-1700000001", "8000000A-1", "8000000B-1"}) {
        CQBItem* item = new CQBItem(nullptr, "ItemServiceRet", "/ItemServiceRet");
        std::strcpy(item->m_header.m_listID, id);
        items.Add(item, LIST_TAIL);
        table.Add(item);
    }
    // Find ignores case, and what it returns keeps the ListID exactly as it was stored
    // ("8000000A-1").
    ASSERT_NE(nullptr, table.Find("8000000a-1"));
    EXPECT_STREQ("8000000A-1", table.Find("8000000a-1")->m_header.m_listID);
    EXPECT_EQ(nullptr, table.Find("8000000C-1"));
    // The table hands back the very object in the list, not a copy.
    EXPECT_EQ(items.GetFirst(), table.Find("80000001-1700000001"));
}

}  // namespace
