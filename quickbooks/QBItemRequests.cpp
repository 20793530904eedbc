// The item requests of CQBSession: adds and modifications of the kinds of
// item the system creates or keeps in step, and the item queries.
#include "quickbooks/QBSession.h"

#include <string>

#include "quickbooks/QBRequestText.h"

namespace {

// Every reference in these requests is written by ListID alone, never by FullName.
const char* ListIDOf(const CQBChild<CQBRef>& ref)
{
    return ref.Get().m_listID;
}

// Every item add begins with the name and whether the item is active.
void WriteNameAndStatus(CQBRequestText& text, const CQBItem& item)
{
    // qbXML takes an add's elements in schema order, so Name and IsActive come first and each
    // writer below keeps its fields in that order.
    text.Text("Name", item.m_name);
    text.Int("IsActive", item.m_isActive);
}

// A modification names the item by its ListID and the EditSequence it was
// read with, then begins as an add does.
void WriteModStart(CQBRequestText& text, const CQBItem& item)
{
    // QuickBooks rejects a modification whose EditSequence is no longer current, so the item must
    // have been read recently.
    text.Text("ListID", item.m_header.m_listID);
    text.Text("EditSequence", item.m_header.m_editSequence);
    WriteNameAndStatus(text, item);
}

// The kinds that carry a manufacturer's part number have it straight before
// the sales tax code.
void WritePartNumberAndTaxCode(CQBRequestText& text, const CQBItem& item)
{
    text.Text("ManufacturerPartNumber", item.m_manufacturerPartNumber);
    text.Ref("SalesTaxCodeRef", ListIDOf(item.m_salesTaxCodeRef));
}

}  // namespace

int CQBSession::AddOtherChargeItem(CQBItem* item)
{
    // The account comes from the block's own AccountRef here, unlike AddNonInventoryItem, which
    // uses the item's income account.
    const CQBSalesOrPurchase& block = item->m_salesOrPurchase.Get();
    CQBRequestText text("2.0");
    text.Open("ItemOtherChargeAddRq").Open("ItemOtherChargeAdd");
    WriteNameAndStatus(text, *item);
    text.Open("SalesOrPurchase");
    text.Text("Desc", block.GetDesc());
    text.Money("Price", block.m_price);
    text.Ref("AccountRef", ListIDOf(block.m_accountRef));
    return SendForRecord(text.Finish(), item, &CQBResponseRoot::m_item);
}

int CQBSession::AddSalesTaxItem(CQBItem* item)
{
    CQBRequestText text("2.0");
    text.Open("ItemSalesTaxAddRq").Open("ItemSalesTaxAdd");
    // Only name, status and description are written; the tax rate and tax vendor read from
    // responses are not sent.
    WriteNameAndStatus(text, *item);
    text.Text("ItemDesc", item->GetItemDesc());
    return SendForRecord(text.Finish(), item, &CQBResponseRoot::m_item);
}

int CQBSession::AddInventoryItem(CQBItem* item)
{
    CQBRequestText text("7.0");
    text.Open("ItemInventoryAddRq").Open("ItemInventoryAdd");
    WriteNameAndStatus(text, *item);
    WritePartNumberAndTaxCode(text, *item);
    text.Text("SalesDesc", item->GetSalesDesc());
    text.Money("SalesPrice", item->m_salesPrice);
    text.Ref("IncomeAccountRef", ListIDOf(item->m_incomeAccountRef));
    text.Text("PurchaseDesc", item->GetPurchaseDesc());
    text.Money("PurchaseCost", item->m_purchaseCost);
    text.Ref("COGSAccountRef", ListIDOf(item->m_cogsAccountRef));
    text.Ref("AssetAccountRef", ListIDOf(item->m_assetAccountRef));
    // Leaving ReorderPoint out gives the new item no reorder point, which differs from a point of
    // 0.
    if (item->m_reorderPointSet)
        text.Int("ReorderPoint", item->m_reorderPoint);
    text.Int("QuantityOnHand", item->m_quantityOnHand);
    // Opening value as cost times quantity on hand, computed in double: a cost of 2.50 with 40 on
    // hand writes 100.00.
    text.Money("TotalValue", item->m_purchaseCost * item->m_quantityOnHand);
    return SendForRecord(text.Finish(), item, &CQBResponseRoot::m_item);
}

int CQBSession::ModifyInventoryItem(CQBItem* item)
{
    CQBRequestText text("7.0");
    text.Open("ItemInventoryModRq").Open("ItemInventoryMod");
    WriteModStart(text, *item);
    WritePartNumberAndTaxCode(text, *item);
    text.Text("SalesDesc", item->GetSalesDesc());
    text.Money("SalesPrice", item->m_salesPrice);
    // A modification writes no accounts and no quantity on hand, so those stay as QuickBooks has
    // them.
    text.Money("PurchaseCost", item->m_purchaseCost);
    if (item->m_reorderPointSet)
        text.Int("ReorderPoint", item->m_reorderPoint);
    return SendForRecord(text.Finish(), item, &CQBResponseRoot::m_item);
}

int CQBSession::AddNonInventoryItem(CQBItem* item)
{
    CQBRequestText text("7.0");
    text.Open("ItemNonInventoryAddRq").Open("ItemNonInventoryAdd");
    WriteNameAndStatus(text, *item);
    WritePartNumberAndTaxCode(text, *item);
    text.Open("SalesOrPurchase");
    text.Text("Desc", item->m_salesOrPurchase.Get().GetDesc());
    text.Money("Price", item->m_salesOrPurchase.Get().m_price);
    // New products get their income account on the item, like every other
    // kind; the block's own AccountRef is only ever filled by responses.
    text.Ref("AccountRef", ListIDOf(item->m_incomeAccountRef));
    return SendForRecord(text.Finish(), item, &CQBResponseRoot::m_item);
}

int CQBSession::AddNonInventoryItemSalesAndPurchase(CQBItem* item)
{
    // This form is sent as qbXML 2.0 without a manufacturer's part number, whereas the
    // SalesOrPurchase add uses 7.0 and writes one.
    const CQBSalesAndPurchase& block = item->m_salesAndPurchase.Get();
    CQBRequestText text("2.0");
    text.Open("ItemNonInventoryAddRq").Open("ItemNonInventoryAdd");
    WriteNameAndStatus(text, *item);
    text.Ref("SalesTaxCodeRef", ListIDOf(item->m_salesTaxCodeRef));
    text.Open("SalesAndPurchase");
    text.Text("SalesDesc", block.GetSalesDesc());
    text.Money("SalesPrice", block.m_salesPrice);
    // The income account is taken from the item and the expense account from the block.
    text.Ref("IncomeAccountRef", ListIDOf(item->m_incomeAccountRef));
    text.Text("PurchaseDesc", block.GetPurchaseDesc());
    text.Money("PurchaseCost", block.m_purchaseCost);
    text.Ref("ExpenseAccountRef", ListIDOf(block.m_expenseAccountRef));
    return SendForRecord(text.Finish(), item, &CQBResponseRoot::m_item);
}

int CQBSession::ModifyNonInventoryItem(CQBItem* item)
{
    CQBRequestText text("7.0");
    text.Open("ItemNonInventoryModRq").Open("ItemNonInventoryMod");
    WriteModStart(text, *item);
    WritePartNumberAndTaxCode(text, *item);
    // Modifications use the ...Mod form of the block element, which the add does not.
    text.Open("SalesOrPurchaseMod");
    text.Text("Desc", item->m_salesOrPurchase.Get().GetDesc());
    text.Money("Price", item->m_salesOrPurchase.Get().m_price);
    return SendForRecord(text.Finish(), item, &CQBResponseRoot::m_item);
}

int CQBSession::ModifyNonInventoryItemSalesAndPurchase(CQBItem* item)
{
    const CQBSalesAndPurchase& block = item->m_salesAndPurchase.Get();
    CQBRequestText text("2.0");
    text.Open("ItemNonInventoryModRq").Open("ItemNonInventoryMod");
    WriteModStart(text, *item);
    text.Ref("SalesTaxCodeRef", ListIDOf(item->m_salesTaxCodeRef));
    // No account references are written, so a modification leaves the income and expense accounts
    // unchanged.
    text.Open("SalesAndPurchaseMod");
    text.Text("SalesDesc", block.GetSalesDesc());
    text.Money("SalesPrice", block.m_salesPrice);
    text.Text("PurchaseDesc", block.GetPurchaseDesc());
    text.Money("PurchaseCost", block.m_purchaseCost);
    return SendForRecord(text.Finish(), item, &CQBResponseRoot::m_item);
}

int CQBSession::ModifyAssemblyItem(CQBItem* item)
{
    // The version is fetched once so that the request header and the part-number test below see
    // the same value.
    const std::string version = QBXMLVersionForItems();
    CQBRequestText text(version.c_str());
    text.Open("ItemInventoryAssemblyModRq").Open("ItemInventoryAssemblyMod");
    WriteModStart(text, *item);
    // An assembly takes a manufacturer's part number only from qbXML 12.0
    // on; an 8.0 text that carries one is rejected whole.
    if (version != "8.0")
        text.Text("ManufacturerPartNumber", item->m_manufacturerPartNumber);
    text.Ref("SalesTaxCodeRef", ListIDOf(item->m_salesTaxCodeRef));
    text.Text("SalesDesc", item->GetSalesDesc());
    text.Money("SalesPrice", item->m_salesPrice);
    // As with ReorderPoint, BuildPoint is written only when the item carries one.
    if (item->m_buildPointSet)
        text.Int("BuildPoint", item->m_buildPoint);
    return SendForRecord(text.Finish(), item, &CQBResponseRoot::m_item);
}

int CQBSession::ModifyGroupItem(CQBItem* item)
{
    CQBRequestText text("3.0");
    text.Open("ItemGroupModRq").Open("ItemGroupMod");
    WriteModStart(text, *item);
    // Only the description changes; the group's component lines are not sent.
    text.Text("ItemDesc", item->GetItemDesc());
    return SendForRecord(text.Finish(), item, &CQBResponseRoot::m_item);
}

CQBItem* CQBSession::FindItemByListID(const char* listID)
{
    CQBRequestText text(QBXMLVersionForItems().c_str());
    text.Open("ItemQueryRq");
    text.Text("ListID", listID);
    WriteOwnerIDs(text);
    return SendFind<CQBItem>(text.Finish(), &CQBResponseRoot::m_itemList);
}

int CQBSession::QueryItemsByListID(const std::vector<std::string>& listIDs, CQBItemList* items)
{
    CQBRequestText text(QBXMLVersionForItems().c_str());
    text.Open("ItemQueryRq");
    // One ListID element per entry; no OwnerID is written, so the items come back without data
    // extensions.
    for (const std::string& listID : listIDs)
        text.Text("ListID", listID.c_str());
    return SendForList(text.Finish(), items, &CQBResponseRoot::m_itemList);
}

CQBItem* CQBSession::FindItemByName(const char* fullName, int withOwner)
{
    CQBRequestText text(QBXMLVersionForItems().c_str());
    text.Open("ItemQueryRq");
    text.Text("FullName", fullName);
    // The store wizard looks for an item by name alone; the product pass
    // also needs the item's links to store products.
    text.Literal("OwnerID", "0");
    if (withOwner)
        text.Literal("OwnerID", QB_OWNER_ID);
    return SendFind<CQBItem>(text.Finish(), &CQBResponseRoot::m_itemList);
}

int CQBSession::QueryItemsModifiedSince(const char* date, CQBItemList* items)
{
    CQBRequestText text(QBXMLVersionForItems().c_str());
    text.Open("ItemQueryRq");
    // ActiveStatus All lets items made inactive since the date come back too, so deactivations are
    // seen.
    text.Literal("ActiveStatus", "All");
    text.Text("FromModifiedDate", date);
    WriteOwnerIDs(text);
    return SendForList(text.Finish(), items, &CQBResponseRoot::m_itemList);
}

int CQBSession::QueryAllItems(CQBItemList* items)
{
    CQBRequestText text(QBXMLVersionForItems().c_str());
    text.Open("ItemQueryRq");
    text.Literal("ActiveStatus", "All");
    WriteOwnerIDs(text);
    return SendForList(text.Finish(), items, &CQBResponseRoot::m_itemList);
}

int CQBSession::QueryOtherChargeItems(CQBItemList* items)
{
    CQBRequestText text(QBXMLVersionForItems().c_str());
    // An element with no filters asks for every item of that kind, without data extensions.
    text.Empty("ItemOtherChargeQueryRq");
    return SendForList(text.Finish(), items, &CQBResponseRoot::m_itemList);
}

int CQBSession::QuerySalesTaxItems(CQBItemList* items)
{
    CQBRequestText text(QBXMLVersionForItems().c_str());
    text.Empty("ItemSalesTaxQueryRq");
    return SendForList(text.Finish(), items, &CQBResponseRoot::m_itemList);
}
