// The product phase: QuickBooks items to store products and store products
// to QuickBooks items, the item an order line needs, and the pricing and
// tax rules of groups and assemblies.
#include "sync/SyncEngine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/FieldMapping.h"
#include "common/ItemNameForm.h"
#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "common/TextCompare.h"
#include "common/TextCopy.h"
#include "common/Value.h"
#include "store/StoreProduct.h"
#include "sync/RetryList.h"

namespace {

// The bits of a product send (SyncProduct's flags argument).
const int kSendFromSync = STORE_SYNC_CLEAR_CHANGED;
const int kSendOverwrite = 0x4;
const int kSendOverwriteListId = 0x8;

// The product flags of the profile.
const int kProductCreateItems = 0x1;
const int kProductCreateProducts = 0x2;
const int kProductRecreateDeleted = 0x20;

const char kItemListType[] = "Item";
// A product's "qb_listid" once its item was found missing.
const char kMissingInQB[] = "none";

bool TracksQuantity(int kind)
{
    return kind == QB_ITEM_INVENTORY || kind == QB_ITEM_INVENTORY_ASSEMBLY;
}

const char* ListIDOf(const CQBChild<CQBRef>& ref)
{
    return ref.Get().m_listID;
}

// The list copies QuickBooks' quantity on hand into the store's stock when
// a product is updated (timing MAP_ON_UPDATE) or made (MAP_ON_CREATE).
bool SendsQuantity(CFieldMappingList* list, int timing)
{
    if (list == nullptr)
        return false;
    const int wanted = MAP_QB_TO_STORE | timing;
    for (CFieldMapping* mapping = list->GetFirst(); mapping != nullptr; mapping = list->GetNext()) {
        if ((mapping->m_flags & wanted) == wanted && (mapping->m_flags & (MAP_QB_CUSTOM | MAP_STORE_CUSTOM)) == 0 &&
            TextEqualsNoCase(mapping->GetStoreField(), "inventory_stock") &&
            TextEqualsNoCase(mapping->GetQBField(), "quantityonhand"))
            return true;
    }
    return false;
}

std::vector<CQBItem*> ItemsOf(CQBItemList& items)
{
    std::vector<CQBItem*> all;
    all.reserve(static_cast<size_t>(items.GetCount()));
    for (CQBItem* item = items.GetFirst(); item != nullptr; item = items.GetNext())
        all.push_back(item);
    return all;
}

// The quantity of a group or assembly line, whatever number type the
// record keeps it in.
template <class Line>
double LineQuantity(const Line& line)
{
    return static_cast<double>(line.m_quantity);
}

}  // namespace

// ---------------------------------------------------------------------------
// Item index, pricing and tax

CQBItemTable* CSyncEngine::GetItemTable(std::unique_ptr<CQBItemTable>& slot, CQBItemList& items)
{
    if (slot)
        return slot.get();
    slot = std::make_unique<CQBItemTable>();
    CQBItem* current = items.GetCurrent();
    for (CQBItem* item = items.GetFirst(); item != nullptr; item = items.GetNext())
        slot->Add(item);
    // Callers may be walking the list.
    if (current != nullptr)
        items.Find(current);
    return slot.get();
}

void CSyncEngine::TotalGroupItem(CQBItem& group, CQBItemTable& table)
{
    const char* taxable = m_profile.m_productTaxableTaxCode.c_str();
    double salesPrice = 0;
    double purchaseCost = 0;
    bool allTaxable = true;
    if (CQBItemGroupLineList* lines = group.m_groupLines.Peek()) {
        for (CQBItemGroupLine* line = lines->GetFirst(); line != nullptr; line = lines->GetNext()) {
            CQBItem* component = table.Find(ListIDOf(line->m_itemRef));
            if (component == nullptr)
                continue;
            const double quantity = LineQuantity(*line);
            if (!TextEqualsNoCase(ListIDOf(component->m_salesTaxCodeRef), taxable))
                allTaxable = false;
            const CQBSalesAndPurchase& both = component->m_salesAndPurchase.Get();
            if (component->m_kind == QB_ITEM_INVENTORY || component->m_kind == QB_ITEM_INVENTORY_ASSEMBLY) {
                // An assembly keeps its prices on the item like an inventory
                // item; its empty sales-or-purchase block would price it 0.
                salesPrice += quantity * component->m_salesPrice;
                purchaseCost += quantity * component->m_purchaseCost;
            } else if (ListIDOf(both.m_expenseAccountRef)[0] != 0) {
                salesPrice += quantity * both.m_salesPrice;
                purchaseCost += quantity * both.m_purchaseCost;
            } else {
                salesPrice += quantity * component->m_salesOrPurchase.Get().m_price;
            }
        }
    }
    group.m_salesPrice = salesPrice;
    group.m_purchaseCost = purchaseCost;
    group.m_salesTaxCodeRef.Edit().SetListID(allTaxable ? taxable : "");
}

void CSyncEngine::SetAssemblyTaxCode(CQBItem& assembly, CQBItemTable& table)
{
    const char* taxable = m_profile.m_productTaxableTaxCode.c_str();
    bool allTaxable = true;
    if (CQBAssemblyLineList* lines = assembly.m_assemblyLines.Peek()) {
        for (CQBAssemblyLine* line = lines->GetFirst(); line != nullptr && allTaxable; line = lines->GetNext()) {
            CQBItem* component = table.Find(ListIDOf(line->m_itemInventoryRef));
            if (component != nullptr && !TextEqualsNoCase(ListIDOf(component->m_salesTaxCodeRef), taxable))
                allTaxable = false;
        }
    }
    assembly.m_salesTaxCodeRef.Edit().SetListID(allTaxable ? taxable : "");
}

namespace {

// The latest change of an item and the components its lines name: the first
// time at or after the limit, else the largest seen. A record whose last
// change was a run's own write has not changed (CSyncEngine::QBChangeTime).
template <class List, class RefOf>
int64_t LatestChange(const CSyncEngine& engine, int64_t limit, CQBItem& item, List* lines, CQBItemTable& table,
                     RefOf refOf)
{
    int64_t latest = engine.QBChangeTime(AddKind::Item, item.m_header);
    if (latest >= limit || lines == nullptr)
        return latest;
    for (auto* line = lines->GetFirst(); line != nullptr; line = lines->GetNext()) {
        CQBItem* component = table.Find(ListIDOf(refOf(*line)));
        if (component == nullptr)
            continue;
        const int64_t changed = engine.QBChangeTime(AddKind::Item, component->m_header);
        if (changed >= limit)
            return changed;
        if (changed > latest)
            latest = changed;
    }
    return latest;
}

}  // namespace

int64_t CSyncEngine::LatestGroupChange(int64_t limit, CQBItem& group, CQBItemTable& table)
{
    return LatestChange(*this, limit, group, group.m_groupLines.Peek(), table,
                        [](CQBItemGroupLine& line) -> const CQBChild<CQBRef>& { return line.m_itemRef; });
}

int64_t CSyncEngine::LatestAssemblyChange(int64_t limit, CQBItem& assembly, CQBItemTable& table)
{
    return LatestChange(*this, limit, assembly, assembly.m_assemblyLines.Peek(), table,
                        [](CQBAssemblyLine& line) -> const CQBChild<CQBRef>& { return line.m_itemInventoryRef; });
}

void CSyncEngine::SetProductTaxable(CQBItem& item, CStoreProduct& product)
{
    const char* code = ListIDOf(item.m_salesTaxCodeRef);
    int taxable = product.m_taxable;
    if (TextEqualsNoCase(code, m_profile.m_productNonTaxableTaxCode.c_str()))
        taxable = 0;
    else if (TextEqualsNoCase(code, m_profile.m_productTaxableTaxCode.c_str()))
        taxable = 1;
    // Always sent, so the store follows the item's code.
    product.SetField("taxable", &taxable, VALUE_INT);
}

void CSyncEngine::SetItemTaxCode(CStoreProduct& product, CQBItem& item)
{
    const std::string& code =
        product.m_taxable ? m_profile.m_productTaxableTaxCode : m_profile.m_productNonTaxableTaxCode;
    item.m_salesTaxCodeRef.Edit().SetListID(code.c_str());
}

// ---------------------------------------------------------------------------
// QuickBooks to store

int CSyncEngine::SyncProductsFromQB(int64_t cutoff, int fullScan)
{
    const int sendFlags = kSendFromSync | (m_profile.m_productSyncResolution == 1 ? kSendOverwrite : 0);
    const int productFlags = m_profile.m_productSyncFlags;

    Status("Loading product list from QuickBooks");
    CQBItemList itemList(1);
    const int queried = Session().QueryAllItems(&itemList);
    if (Queried(queried, itemList.GetCount()) == Lookup::Failed)
        return QuickBooksError();
    std::vector<CQBItem*> items = ItemsOf(itemList);
    std::unique_ptr<CQBItemTable> tableSlot;

    Status("Synchronizing products from QuickBooks");
    const int count = static_cast<int>(items.size());
    const double step = PassStep(count, m_profile.m_productSyncDirection);
    const char* selective = m_profile.m_productFieldSelective.c_str();

    for (int i = 1; i <= count; ++i) {
        if (!ReadBackQBWrites())
            return 0;
        if (Cancelled())
            return 1;
        Status("Synchronizing products from QuickBooks: %d of %d", i, count);
        Step(step);

        CQBItem& item = *items[static_cast<size_t>(i - 1)];
        const int kind = item.m_kind;
        if (kind != QB_ITEM_INVENTORY && kind != QB_ITEM_NON_INVENTORY && kind != QB_ITEM_INVENTORY_ASSEMBLY &&
            kind != QB_ITEM_GROUP)
            continue;
        if (selective[0] != 0) {
            CQBDataExt* field = item.FindDataExt(selective);
            if (field == nullptr || !TextEqualsNoCase(field->m_dataExtValue, "Y"))
                continue;
        }
        const bool tracksQuantity = TracksQuantity(kind);

        int productId = 0;
        const CQBDataExt* link = item.FindDataExt(SyncIdName());
        const bool linked = link != nullptr;
        if (linked) {
            productId = std::atoi(link->m_dataExtValue);
            if (productId == -1) {
                if (!(productFlags & kProductRecreateDeleted))
                    continue;
                productId = 0;
            }
        } else if (!(productFlags & kProductCreateProducts)) {
            continue;
        }
        bool creating = productId == 0;

        int64_t changed;
        if (kind == QB_ITEM_GROUP)
            changed = LatestGroupChange(cutoff, item, *GetItemTable(tableSlot, itemList));
        else if (kind == QB_ITEM_INVENTORY_ASSEMBLY)
            changed = LatestAssemblyChange(cutoff, item, *GetItemTable(tableSlot, itemList));
        else if (linked)
            changed = QBChangeTime(AddKind::Item, item.m_header);
        else
            // Without a link it goes as the flags say, whoever wrote it last.
            changed = ParseIsoTime(item.m_header.m_timeModified);
        // Nobody edited the item in QuickBooks; it goes only because its
        // quantity on hand moved (a sale there, or an order this run booked).
        // Its other values are not a QuickBooks change, so they must not
        // overwrite a product edited in the store, whoever wins conflicts:
        // the store keeps its edit and the store-to-QuickBooks pass sends it.
        const bool stockOnly = !fullScan && changed < cutoff;
        if (stockOnly) {
            if (!tracksQuantity)
                continue;
            CQBDataExt* sent = item.FindDataExt(SyncIvName());
            const int lastSent = sent ? std::atoi(sent->m_dataExtValue) : 0;
            if (item.m_quantityOnHand == lastSent)
                continue;
        }
        // The store's product of the item's name, when the store has one no
        // other item links to (a product of another store on the same
        // company, or one whose code QuickBooks cut), is this item's: as the
        // store-to-QuickBooks pass finds the item by the product's code.
        if (creating) {
            int matched = 0;
            switch (FindStoreProductByCode(item, &matched)) {
            case Lookup::Failed: return StoreError();
            case Lookup::None: break;
            case Lookup::Found:
                creating = false;
                productId = matched;
                m_productsMatchedThisRun.insert(matched);
                break;
            }
        }
        if (!creating &&
            StoreEditWins(m_profile.m_productRetry, m_profile.m_productSyncResolution, productId, changed >= cutoff))
            continue;

        if (kind == QB_ITEM_GROUP)
            TotalGroupItem(item, *GetItemTable(tableSlot, itemList));
        else if (kind == QB_ITEM_INVENTORY_ASSEMBLY)
            SetAssemblyTaxCode(item, *GetItemTable(tableSlot, itemList));

        CStoreProduct product;
        if (!creating) {
            product.m_id = productId;
            // Linked by name earlier in this run (an order named it): the
            // first link of the two.
            FillScope fill(*this, m_productsMatchedThisRun.count(productId) != 0 ? FILL_SKIP_EMPTY : FILL_ALL);
            ApplyQBToStoreItemFields(item, product, MAP_ON_UPDATE);
            Log("Updating Kestrine Product '%s'/QB Item '%s'", product.m_code, item.m_name);
        } else {
            // The send may match an existing product by its code: empty
            // fields stay out.
            FillScope fill(*this, FILL_SKIP_EMPTY);
            ApplyQBToStoreItemFields(item, product, MAP_ON_CREATE);
            Log("Creating/Matching Kestrine Product for QB Item '%s'", item.m_name);
        }
        SetProductTaxable(item, product);

        // 1: the store took the send; 0: stop with the store's error; -1: the
        // store refused the product, the next item is due.
        auto send = [&](CStoreProduct& record, int flags, bool groups) -> int {
            if (Store().SyncProduct(&record, flags, groups ? &m_profile.m_productPriceGroups : nullptr,
                                    groups ? &m_profile.m_productAvailabilityGroups : nullptr))
                return 1;
            const StoreRefusal refusal = ClassifyStoreFailure("Tandrel_Product");
            if (refusal == StoreRefusal::Failed)
                return StoreError();
            SetNonFatalError();
            if (refusal == StoreRefusal::NotFound) {
                Log("Removing association between Missing Kestrine Product #%d and QB Item '%s'", productId,
                    item.m_name);
                m_refusedProductLinks[productId] = item.m_header.m_listID;
            } else if (creating) {
                Log("Unable to synchronize QB Item '%s': A matching product in Kestrine is already associated "
                    "with a different QuickBooks item",
                    item.m_name);
                return -1;
            } else {
                Log("Removing mismatched association between Kestrine Product #%d and QB Item '%s'", productId,
                    item.m_name);
            }
            DropRefusedLink(m_keptProductLinks, productId, {item.m_header.m_listID, tracksQuantity},
                            refusal == StoreRefusal::NotFound && m_profile.m_productSyncDirection == 0,
                            kItemListType);
            return -1;
        };

        // With products going QuickBooks to store only, no pass clears the
        // store's change mark, and against that mark the store keeps its own
        // values for a synchronization without overwrite: the quantity on
        // hand goes by itself, as no synchronization, which the store takes
        // whatever its mark and which leaves the mark and the product's
        // other values as they are. (Both ways, the store-to-QuickBooks pass
        // carries it.)
        const bool stockFromQB = tracksQuantity && m_profile.m_productSyncDirection == 2 &&
                                 SendsQuantity(ItemMappings(kind), creating ? MAP_ON_CREATE : MAP_ON_UPDATE);
        // A linked item that goes only for its stock sends the stock alone;
        // after any other send, the stock follows alone when the store's
        // reply shows that it kept another (its mark, the store winning; or
        // a new item's send matched a product that the store marks).
        const bool stockAlone = stockFromQB && stockOnly && !creating;
        const int result = stockAlone ? 1 : send(product, stockOnly ? sendFlags & ~kSendOverwrite : sendFlags, true);
        if (result == 0)
            return 0;
        if (result < 0)
            continue;
        // The store's reply holds what it keeps.
        int stockHeld = product.m_inventoryStock;
        if (stockFromQB && product.m_id > 0 && (stockAlone || stockHeld != item.m_quantityOnHand)) {
            CStoreProduct stock;
            stock.m_id = product.m_id;
            CopyTextBounded(stock.m_qbListId, sizeof stock.m_qbListId, product.m_qbListId);
            int onHand = item.m_quantityOnHand;
            stock.SetField("inventory_stock", &onHand, VALUE_INT);
            const int stockSent = send(stock, kSendOverwrite, false);
            if (stockSent == 0)
                return 0;
            if (stockSent < 0)
                continue;
            stockHeld = stock.m_inventoryStock;
        }
        // Without the store's id the item would be linked to product 0.
        if (product.m_id <= 0) {
            ReportError("Kestrine Error: %.7000s", "The store's reply to the product update named no product");
            return 0;
        }
        Pump();
        if (creating && !TextEqualsNoCase(Store().Root().GetStatusMessage(), "Product updated"))
            Count(COUNT_STORE_PRODUCTS_ADDED);
        else
            Count(COUNT_STORE_PRODUCTS_UPDATED);
        Settings().m_lastProduct = product.m_name;
        NotifyOwner();

        if (tracksQuantity && stockOnly && m_profile.m_productSyncDirection == 0) {
            const CQBDataExt* sent = item.FindDataExt(SyncIvName());
            m_stockMarks[item.m_header.m_listID] = {item.m_quantityOnHand, sent ? sent->m_dataExtValue : ""};
        } else if (tracksQuantity &&
                   !SetItemCustomFieldInt(item, QB_OWNER_ID, SyncIvName(),
                                          // Only what the store took counts as sent: a stock it kept
                                          // goes again at the next run.
                                          stockFromQB ? stockHeld : item.m_quantityOnHand)) {
            return QuickBooksError();
        }
        if (!SetItemCustomFieldInt(item, QB_OWNER_ID, SyncIdName(), product.m_id))
            return QuickBooksError();
        if (creating)
            m_productsMatchedThisRun.insert(product.m_id);
    }
    if (!ReadBackQBWrites())
        return 0;
    Step(step);
    return 1;
}

// ---------------------------------------------------------------------------
// Store to QuickBooks

namespace {

// The add request of a new item's kind.
int AddItemOfKind(CQBSession& session, CQBItem& item, bool salesAndPurchase)
{
    if (item.m_kind == QB_ITEM_INVENTORY)
        return session.AddInventoryItem(&item);
    if (salesAndPurchase)
        return session.AddNonInventoryItemSalesAndPurchase(&item);
    return session.AddNonInventoryItem(&item);
}

}  // namespace

// A new item for a store product (not yet added): its kind, accounts, mapped
// fields and tax code. The add itself is the caller's.
static std::unique_ptr<CQBItem> NewItemForProduct(CSyncEngine& engine, CStoreProduct& product)
{
    CStoreProfile& profile = engine.Profile();
    auto item = std::make_unique<CQBItem>(nullptr);
    const bool inventory = product.m_inventoryActive != 0 && !profile.m_productAccountAsset.empty();
    item->m_kind = inventory ? QB_ITEM_INVENTORY : QB_ITEM_NON_INVENTORY;
    if (!inventory && profile.m_productNonInventoryCost)
        item->m_salesAndPurchase.Edit().m_expenseAccountRef.Edit().SetListID(profile.m_productAccountExpense.c_str());
    engine.ApplyStoreToQBItemFields(product, *item, MAP_ON_CREATE);
    engine.SetItemTaxCode(product, *item);
    item->m_cogsAccountRef.Edit().SetListID(profile.m_productAccountCogs.c_str());
    item->m_assetAccountRef.Edit().SetListID(profile.m_productAccountAsset.c_str());
    item->m_incomeAccountRef.Edit().SetListID(profile.m_productAccountIncome.c_str());
    return item;
}

namespace {

// Adds the item built by NewItemForProduct with its log line; 0 with the
// session's error text.
int AddNewItem(CSyncEngine& engine, CQBItem& item, CStoreProduct& product)
{
    engine.KeepPendingAdd(AddKind::Item, product.m_id, item.m_name);
    const bool inventory = item.m_kind == QB_ITEM_INVENTORY;
    if (inventory)
        engine.Log("Adding QB Inventory Item '%s' for Kestrine Product '%s'", item.m_name, product.m_code);
    else
        engine.Log("Adding QB Non Inventory Item '%s' for Kestrine Product '%s'", item.m_name, product.m_code);
    if (!AddItemOfKind(engine.Session(), item, !inventory && engine.Profile().m_productNonInventoryCost != 0))
        return 0;
    engine.WroteQB(AddKind::Item, item.m_header);
    return 1;
}

}  // namespace

Lookup CSyncEngine::FindNumberedItem(CStoreProduct& product, std::unique_ptr<CQBItem>* found, std::string* freeName)
{
    freeName->clear();
    char base[kNumberedItemBase + 1];
    CopyTextBounded(base, sizeof base, product.m_code);
    for (int i = 1; i <= 10; ++i) {
        Pump();
        char name[sizeof(QBItemFields::m_name)];
        std::snprintf(name, sizeof name, "%s %03d", base, i);
        switch (FindQBItemNamed(name, found)) {
        case Lookup::Failed: return Lookup::Failed;
        case Lookup::None: *freeName = name; return Lookup::None;
        case Lookup::Found:
            // Taking a new number for it would make the product a second item.
            if (const CQBDataExt* link = (*found)->FindDataExt(SyncIdName())) {
                if (std::atoi(link->m_dataExtValue) == product.m_id)
                    return Lookup::Found;
            }
            break;
        }
    }
    found->reset();
    return Lookup::None;
}

// The product has no free numbered name. The product pass logs it and goes
// on (a phase that failed here would fail at every run); an order cannot be
// created without the item.
static void NoNumberLeft(CSyncEngine& engine, CStoreProduct& product, bool failsOrder)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "Unable to add a QB Item for Kestrine Product '%.200s': the names '%.27s 001' to '%.27s 010' are "
                  "all in use",
                  product.m_code, product.m_code, product.m_code);
    if (failsOrder) {
        engine.ReportError("%s", text);
        return;
    }
    engine.SetNonFatalError();
    engine.Log("%s", text);
}

int CSyncEngine::FindGroupComponents(CQBItem& group, std::vector<std::unique_ptr<CQBItem>>& components,
                                     CQBItemTable& table)
{
    CQBItemGroupLineList* lines = group.m_groupLines.Peek();
    if (lines == nullptr)
        return 1;
    for (CQBItemGroupLine* line = lines->GetFirst(); line != nullptr; line = lines->GetNext()) {
        const char* listID = ListIDOf(line->m_itemRef);
        if (listID[0] == 0 || table.Find(listID) != nullptr)
            continue;
        std::unique_ptr<CQBItem> component;
        const Lookup found = Found(Session().FindItemByListID(listID), &component);
        if (found == Lookup::Failed)
            return 0;
        if (found == Lookup::Found) {
            table.Add(component.get());
            components.push_back(std::move(component));
        }
    }
    return 1;
}

bool CSyncEngine::LinkedToOtherProduct(CQBItem& item, int productId)
{
    const CQBDataExt* link = item.FindDataExt(SyncIdName());
    if (link == nullptr || link->m_dataExtValue[0] == 0)
        return false;
    const int linked = std::atoi(link->m_dataExtValue);
    // "-1": its product was deleted, the item is free.
    return linked != productId && linked != -1 && linked != 0;
}

int CSyncEngine::SyncProductsFromStore(int64_t cutoff, int fullScan)
{
    CStoreProductList listed(1);
    CStoreProductList all(1);
    CRetryList retry(m_profile.m_productRetry, [this] { m_profile.SaveRetryLists(); });
    std::vector<CStoreProduct*> products;
    Status(fullScan ? "Downloading list of products from Kestrine"
                    : "Downloading list of modified products from Kestrine");
    if (!ListPassRecords(*this, fullScan != 0, listed, all, &CStoreClient::GetAllProducts,
                         &CStoreClient::GetModifiedProducts, retry, products, "products"))
        return StoreError();

    Status("Synchronizing products from Kestrine");
    const int count = static_cast<int>(products.size());
    const double step = PassStep(count, m_profile.m_productSyncDirection);

    // Products left for a later run although the pass goes on.
    std::set<int> leftForLater;
    auto finished = [&](int index) {
        const int id = products[static_cast<size_t>(index)]->m_id;
        if (leftForLater.count(id) == 0)
            retry.Done(id);
    };
    for (int i = 1; i <= count; ++i) {
        if (!ReadBackQBWrites())
            return 0;
        // Every way to the next product finished the one before.
        if (i > 1)
            finished(i - 2);
        // What is left stays in the retry list for the next run.
        if (Cancelled())
            return 1;
        Status("Synchronizing products from Kestrine: %d of %d", i, count);
        Step(step);
        CStoreProduct& product = *products[static_cast<size_t>(i - 1)];
        std::unique_ptr<CQBItem> item;

        if (product.m_deleted) {
            // An item made or found for the product in this run, whose link
            // the store refused for the deletion: the item is still the
            // product's, though the store never took its ListID.
            const char* itemListId = product.m_qbListId;
            if (itemListId[0] == 0) {
                auto refused = m_refusedProductLinks.find(product.m_id);
                if (refused != m_refusedProductLinks.end())
                    itemListId = refused->second.c_str();
            }
            if (itemListId[0] == 0) {
                Log("Acknowledging Deletion of Non-Synchronized Kestrine Product #%d", product.m_id);
            } else if (std::strcmp(itemListId, kMissingInQB) == 0) {
                // Found missing before: QuickBooks refuses "none" as a ListID.
                Log("Acknowledging Deletion of Orphaned Kestrine Product #%d", product.m_id);
            } else {
                const Lookup found = Found(Session().FindItemByListID(itemListId), &item);
                if (found == Lookup::Failed)
                    return QuickBooksError();
                if (found == Lookup::None) {
                    Log("Acknowledging Deletion of Orphaned Kestrine Product #%d", product.m_id);
                } else {
                    Log("Removing association between QB Item '%s' and Deleted Kestrine Product #%d", item->m_name,
                        product.m_id);
                    CQBDataExt* link = item->FindDataExt(SyncIdName());
                    const bool linked = link != nullptr;
                    if (DeletionReaches(link, product.m_id, m_refusedProductLinks, item->m_header.m_listID)) {
                        // The modification's response refills the item's
                        // custom fields: keep the link's own copy.
                        CQBDataExt deleted(nullptr);
                        if (linked)
                            deleted.Set(link->m_ownerID, link->m_dataExtName, link->m_dataExtType, "-1");
                        link = nullptr;
                        item->m_isActive = 0;
                        WillWriteQB(AddKind::Item, item->m_header.m_listID, &item->m_header);
                        int modified = -1;
                        switch (item->m_kind) {
                        case QB_ITEM_INVENTORY:
                            modified = Session().ModifyInventoryItem(item.get());
                            break;
                        case QB_ITEM_NON_INVENTORY:
                            // QuickBooks refuses the sales-or-purchase form for
                            // an item with a sales-and-purchase block.
                            modified = item->UsesSalesAndPurchase()
                                           ? Session().ModifyNonInventoryItemSalesAndPurchase(item.get())
                                           : Session().ModifyNonInventoryItem(item.get());
                            break;
                        case QB_ITEM_INVENTORY_ASSEMBLY:
                            modified = Session().ModifyAssemblyItem(item.get());
                            break;
                        default:
                            Log("QB Item '%s' (integer type %d) not set as inactive", item->m_name, item->m_kind);
                            break;
                        }
                        if (CheckQBWrite(modified) == 0) {
                            SetNonFatalError();
                            Log("Failed to update QB Item '%s' as inactive", item->m_name);
                        }
                        WillWriteQB(AddKind::Item, item->m_header.m_listID, &item->m_header);
                        if (item->m_kind == QB_ITEM_INVENTORY && (linked || item->FindDataExt(SyncIvName()) != nullptr))
                            Session().DeleteListDataExt(QB_OWNER_ID, SyncIvName(), item->m_header.m_listID,
                                                        kItemListType);
                        // Unmarked, the deletion would be undone by the next
                        // run: it is acknowledged only once QuickBooks holds
                        // the mark.
                        const int marked =
                            linked ? Session().ModifyListDataExt(item->m_header.m_listID, kItemListType, &deleted)
                                   : SetItemCustomField(*item, QB_OWNER_ID, SyncIdName(), "-1");
                        if (!marked)
                            return QuickBooksError();
                        TookQBWrite(AddKind::Item, item->m_header.m_listID);
                        KeepMark(m_keptProductLinks, product.m_id, item->m_header.m_listID);
                        Pump();
                    }
                }
            }
            if (!Store().DeleteProduct(product.m_id))
                return StoreError();
            continue;
        }

        bool nameTaken = false;
        std::string freeName;
        const bool firstLink =
            product.m_qbListId[0] == 0 || m_productsMatchedThisRun.count(product.m_id) != 0;
        if (product.m_qbListId[0] == 0) {
            if (!(m_profile.m_productSyncFlags & kProductCreateItems))
                continue;
            const Lookup found = FindQBItemNamed(product.m_code, &item);
            if (found == Lookup::Failed)
                return QuickBooksError();
            // The item of that name (QuickBooks cuts names to 31 characters
            // and ignores case) belongs to another product: this one gets an
            // item of its own.
            if (item && LinkedToOtherProduct(*item, product.m_id)) {
                item.reset();
                nameTaken = true;
                if (FindNumberedItem(product, &item, &freeName) == Lookup::Failed)
                    return QuickBooksError();
                if (!item && freeName.empty()) {
                    NoNumberLeft(*this, product, false);
                    leftForLater.insert(product.m_id);
                    continue;
                }
            }
            if (item && m_profile.m_productSyncResolution == 1) {
                // A group's values are its components': its price and
                // cost, and its latest change.
                std::vector<std::unique_ptr<CQBItem>> components;
                CQBItemTable table;
                if (item->m_kind == QB_ITEM_GROUP && !FindGroupComponents(*item, components, table))
                    return QuickBooksError();
                const int64_t changed = item->m_kind == QB_ITEM_GROUP ? LatestGroupChange(cutoff, *item, table)
                                                                      : QBChangeTime(AddKind::Item, item->m_header);
                if (changed >= cutoff) {
                    if (item->m_kind == QB_ITEM_GROUP)
                        TotalGroupItem(*item, table);
                    FillScope fill(*this, FILL_KEEP_FILLED);
                    ApplyQBToStoreItemFields(*item, product, MAP_ON_UPDATE);
                }
            }
        } else if (std::strcmp(product.m_qbListId, kMissingInQB) == 0) {
            // Found missing and told to the store before: "none" is no
            // ListID QuickBooks could look up.
            continue;
        } else {
            const Lookup found = Found(Session().FindItemByListID(product.m_qbListId), &item);
            if (found == Lookup::Failed)
                return QuickBooksError();
            if (found == Lookup::None) {
                Log("Removing association between Kestrine Product '%s' and Deleted/Missing QuickBooks Item '%s'",
                    product.m_code, product.m_qbListId);
                CopyTextBounded(product.m_qbListId, sizeof product.m_qbListId, kMissingInQB);
                if (!Store().SyncProduct(&product, kSendOverwrite | kSendOverwriteListId, nullptr, nullptr))
                    return StoreError();
                continue;
            }
        }
        Pump();

        const bool updating = item != nullptr;
        if (item) {
            // An item named by number beside another product's keeps its
            // name: the code's own form is that other item's.
            const std::string itemName = item->m_name;
            {
                // Found by name: the first link of the two.
                FillScope fill(*this, firstLink ? FILL_KEEP_FILLED : FILL_ALL);
                ApplyStoreToQBItemFields(product, *item, MAP_ON_UPDATE);
            }
            if (IsNumberedNameOf(itemName.c_str(), product.m_code))
                CopyTextBounded(item->m_name, sizeof item->m_name, itemName.c_str());
            SetItemTaxCode(product, *item);
            WillWriteQB(AddKind::Item, item->m_header.m_listID, &item->m_header);
            const std::string readSequence = item->m_header.m_editSequence;
            int modified = 1;
            const bool oldHost = Session().GetHostQBXMLVersion() < 3.0;
            switch (item->m_kind) {
            case QB_ITEM_INVENTORY:
                Log("Updating QB Inventory Item '%s'/Kestrine Product '%s'", item->m_name, product.m_code);
                modified = Session().ModifyInventoryItem(item.get());
                break;
            case QB_ITEM_NON_INVENTORY:
                Log("Updating QB Non Inventory Item '%s'/Kestrine Product '%s'", item->m_name, product.m_code);
                modified = item->UsesSalesAndPurchase() ? Session().ModifyNonInventoryItemSalesAndPurchase(item.get())
                                                         : Session().ModifyNonInventoryItem(item.get());
                break;
            case QB_ITEM_GROUP:
                if (oldHost) {
                    Log("Skipping QB Item Group '%s'/Kestrine Product '%s' because Item Group updates are not "
                        "supported by this version of QuickBooks",
                        item->m_name, product.m_code);
                } else {
                    Log("Updating QB Item Group '%s'/Kestrine Product '%s'", item->m_name, product.m_code);
                    modified = Session().ModifyGroupItem(item.get());
                }
                break;
            case QB_ITEM_INVENTORY_ASSEMBLY:
                if (oldHost) {
                    Log("Skipping QB Inventory Assembly '%s'/Kestrine Product '%s' because Inventory Assembly "
                        "updates are not supported by this version of QuickBooks",
                        item->m_name, product.m_code);
                } else {
                    Log("Updating QB Inventory Assembly Item '%s'/Kestrine Product '%s'", item->m_name,
                        product.m_code);
                    modified = CheckQBWrite(Session().ModifyAssemblyItem(item.get()));
                    if (!modified && std::strstr(Session().GetLastError(), "This feature is not enabled or not available")) {
                        SetNonFatalError();
                        Log("Unable to update Inventory Assembly Item -- This version of QuickBooks does not support "
                            "this feature");
                        modified = 1;
                    }
                }
                break;
            default:
                Log("Skipping Update of QB Item '%s' because of unsupported item type", item->m_name);
                break;
            }
            if (!CheckQBWrite(modified))
                return QuickBooksError();
            // Skipped updates leave the EditSequence as it was read.
            if (readSequence != item->m_header.m_editSequence)
                WroteQB(AddKind::Item, item->m_header);
            if (!ApplyStoreToQBItemCustomFields(product, *item, MAP_ON_UPDATE))
                return QuickBooksError();
            Count(COUNT_QB_PRODUCTS_UPDATED);
        } else {
            item = NewItemForProduct(*this, product);
            if (nameTaken)
                CopyTextBounded(item->m_name, sizeof item->m_name, freeName.c_str());
            if (!AddNewItem(*this, *item, product))
                return QuickBooksError();
            if (!ApplyStoreToQBItemCustomFields(product, *item, MAP_ON_CREATE))
                return QuickBooksError();
            Count(COUNT_QB_PRODUCTS_ADDED);
        }
        Settings().m_lastProduct = product.m_name;
        NotifyOwner();

        // An update leaves QuickBooks' quantity on hand as it was. Where it
        // goes to the store (products both ways) and the store holds another
        // stock, the link's send below carries it: the QuickBooks-to-store
        // pass could not place it when the store's own edit of the product
        // won, and "SyncIV-" would otherwise record the store's figure, so
        // that the next run, with nothing edited, sent the product again.
        if (updating && TracksQuantity(item->m_kind) && product.m_inventoryActive != 0 &&
            m_profile.m_productSyncDirection == 0 && product.m_inventoryStock != item->m_quantityOnHand &&
            SendsQuantity(ItemMappings(item->m_kind), MAP_ON_UPDATE)) {
            int onHand = item->m_quantityOnHand;
            product.SetField("inventory_stock", &onHand, VALUE_INT);
        }
        if (TracksQuantity(item->m_kind) &&
            !SetItemCustomFieldInt(*item, QB_OWNER_ID, SyncIvName(), product.m_inventoryStock))
            return QuickBooksError();
        m_stockMarks.erase(item->m_header.m_listID);
        if (!SetItemCustomFieldInt(*item, QB_OWNER_ID, SyncIdName(), product.m_id))
            return QuickBooksError();

        CopyTextBounded(product.m_qbListId, sizeof product.m_qbListId, item->m_header.m_listID);
        Pump();
        if (!Store().SyncProduct(&product, kSendFromSync | kSendOverwrite, nullptr, nullptr))
            return StoreError();
        ClearPendingAdd(AddKind::Item, product.m_id);
    }
    if (count > 0)
        finished(count - 1);
    DropRefusedLinks(m_keptProductLinks, kItemListType);
    if (!WriteStockMarks())
        return QuickBooksError();
    if (!ReadBackQBWrites())
        return 0;
    Step(step);
    return 1;
}

int CSyncEngine::WriteStockMarks()
{
    for (const auto& mark : m_stockMarks) {
        CQBDataExtList fields(1);
        if (!mark.second.sent.empty()) {
            CQBDataExt* held = new CQBDataExt(nullptr);
            held->Set(QB_OWNER_ID, SyncIvName(), "STR255TYPE", mark.second.sent.c_str());
            fields.Add(held, LIST_TAIL);
        }
        char text[16];
        std::snprintf(text, sizeof text, "%d", mark.second.quantity);
        if (!SetListCustomField(mark.first.c_str(), nullptr, kItemListType, fields, QB_OWNER_ID, SyncIvName(), text))
            return 0;
    }
    m_stockMarks.clear();
    return 1;
}

// ---------------------------------------------------------------------------
// The item of an ordered product

std::unique_ptr<CQBItem> CSyncEngine::AddQBItemForProduct(CStoreProduct& product)
{
    std::unique_ptr<CQBItem> item;
    Lookup found = FindQBItemNamed(product.m_code, &item);
    if (found == Lookup::Failed) {
        QuickBooksError();
        return nullptr;
    }
    // The item of that name (cut to 31 characters, case ignored) belongs to
    // another store product: booking this one's orders to it would merge the
    // two, so it gets an item of its own as in the product pass. A product
    // the store no longer has (no id) still takes the item of its name.
    const bool nameTaken = found == Lookup::Found && product.m_id > 0 && LinkedToOtherProduct(*item, product.m_id);
    std::string freeName;
    if (nameTaken) {
        found = FindNumberedItem(product, &item, &freeName);
        if (found == Lookup::Failed) {
            QuickBooksError();
            return nullptr;
        }
        if (found == Lookup::None && freeName.empty()) {
            NoNumberLeft(*this, product, true);
            return nullptr;
        }
    }
    if (found == Lookup::Found) {
        m_productsMatchedThisRun.insert(product.m_id);
    } else {
        Pump();
        item = NewItemForProduct(*this, product);
        // A failed custom-field write fails the order as it fails the store
        // pass: the item exists, and the next order finds it by name.
        if (nameTaken)
            CopyTextBounded(item->m_name, sizeof item->m_name, freeName.c_str());
        if (!AddNewItem(*this, *item, product) || !ApplyStoreToQBItemCustomFields(product, *item, MAP_ON_CREATE)) {
            QuickBooksError();
            return nullptr;
        }
        Count(COUNT_QB_PRODUCTS_ADDED);
        Settings().m_lastProduct = product.m_name;
        NotifyOwner();
    }

    Pump();
    if ((TracksQuantity(item->m_kind) &&
         !SetItemCustomFieldInt(*item, QB_OWNER_ID, SyncIvName(), product.m_inventoryStock)) ||
        !SetItemCustomFieldInt(*item, QB_OWNER_ID, SyncIdName(), product.m_id)) {
        QuickBooksError();
        return nullptr;
    }

    CopyTextBounded(product.m_qbListId, sizeof product.m_qbListId, item->m_header.m_listID);
    // Only the association goes back: the order line raised the product's
    // stock for the new item, and the store has already taken the order off
    // its own. A product deleted in the store since it was ordered refuses
    // it: the order still becomes a transaction, and the product phase
    // acknowledges the deletion.
    if (product.m_id != 0 && product.m_id != -1) {
        if (!WriteStoreProductLink(product.m_id, *item))
            return nullptr;
        ClearPendingAdd(AddKind::Item, product.m_id);
    }
    return item;
}
