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
// time at or after the limit, else the largest seen.
template <class List, class RefOf>
int64_t LatestChange(int64_t limit, CQBItem& item, List* lines, CQBItemTable& table, RefOf refOf)
{
    int64_t latest = ParseIsoTime(item.m_header.m_timeModified);
    if (latest >= limit || lines == nullptr)
        return latest;
    for (auto* line = lines->GetFirst(); line != nullptr; line = lines->GetNext()) {
        CQBItem* component = table.Find(ListIDOf(refOf(*line)));
        if (component == nullptr)
            continue;
        const int64_t changed = ParseIsoTime(component->m_header.m_timeModified);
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
    return LatestChange(limit, group, group.m_groupLines.Peek(), table,
                        [](CQBItemGroupLine& line) -> const CQBChild<CQBRef>& { return line.m_itemRef; });
}

int64_t CSyncEngine::LatestAssemblyChange(int64_t limit, CQBItem& assembly, CQBItemTable& table)
{
    return LatestChange(limit, assembly, assembly.m_assemblyLines.Peek(), table,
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
    m_bundlesOfComponent.clear();

    Status("Synchronizing products from QuickBooks");
    const int count = static_cast<int>(items.size());
    const double step = PassStep(count, m_profile.m_productSyncDirection);
    const char* selective = m_profile.m_productFieldSelective.c_str();

    for (int i = 1; i <= count; ++i) {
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
        if (link != nullptr) {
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

        // A group's values are its components': its price, cost and tax
        // code; an assembly's tax code likewise.
        // When it last changed, for an item without a link or without an
        // agreement (linked before agreements were kept).
        int64_t changedAt = ParseIsoTime(item.m_header.m_timeModified);
        if (kind == QB_ITEM_GROUP || kind == QB_ITEM_INVENTORY_ASSEMBLY) {
            CQBItemTable& table = *GetItemTable(tableSlot, itemList);
            changedAt = kind == QB_ITEM_GROUP ? LatestGroupChange(cutoff, item, table)
                                              : LatestAssemblyChange(cutoff, item, table);
            if (kind == QB_ITEM_GROUP)
                TotalGroupItem(item, table);
            else
                SetAssemblyTaxCode(item, table);
            if (!creating) {
                // A component the store-to-QuickBooks pass writes reprices
                // this bundle for the store once that pass is through.
                const Bundle bundle{productId, kind == QB_ITEM_INVENTORY_ASSEMBLY};
                for (const std::string& component : ComponentListIDs(item))
                    m_bundlesOfComponent[component][item.m_header.m_listID] = bundle;
            }
        }
        const CPairLayout& layout = *ItemLayout(kind);
        const SideValues qbNow = QBValuesOf(layout, item, Codes());

        // What changed: for a linked pair, what each side holds against what
        // they last agreed on; for an item without a link, whether it changed
        // since the last run, as the flags say.
        bool stockOnly = false;
        bool firstLink = false;
        bool legacy = false;
        ChangeHints hints;
        const CAgreement* kept = nullptr;
        if (creating) {
            stockOnly = !fullScan && changedAt < cutoff;
            // The store's product of the item's name, when the store has one
            // no other item links to (a product of another store on the same
            // company, or one whose code QuickBooks cut), is this item's: as
            // the store-to-QuickBooks pass finds the item by the product's
            // code. Without the store's list the item waits for a run that
            // can read it: a product made now might be that one again.
            int matched = 0;
            switch (FindStoreProductByCode(item, &matched)) {
            case Lookup::Failed: continue;
            case Lookup::None: break;
            case Lookup::Found:
                creating = false;
                productId = matched;
                firstLink = true;
                break;
            }
        } else {
            // A write of the pair whose outcome no run has learned waits for
            // the run that can read both records and settle it: judged now,
            // it would pass for a first link, and its agreement for none.
            if (m_pairs.InFlight(AddKind::Item, productId))
                continue;
            kept = m_pairs.Kept(AddKind::Item, productId, item.m_header.m_listID, layout);
            // Linked before agreements were kept: what changed since the last
            // run is told, this once, by the clock and the retry list.
            legacy = kept == nullptr;
            if (legacy) {
                // Never stamped: every item counts as changed.
                hints.qb = cutoff > 0 ? (changedAt >= cutoff ? 1 : 0) : 1;
                hints.store = RetryListHas(m_profile.m_productRetry, productId) ? 1 : -1;
            }
        }
        // The store's own product, where the pair's values must be compared:
        // a first link, a full scan, which looks at every record because
        // some store change may have lost its mark, and a pair without an
        // agreement of these mappings whose history is known otherwise,
        // which that history decides from both records.
        CStoreProduct* storeNow = nullptr;
        if (!creating &&
            (firstLink || fullScan || (legacy && KnowsHistory(AddKind::Item, productId, item.m_header.m_listID, &layout)))) {
            const Lookup inStore = StoreProductNow(productId, &storeNow);
            // A first link waits for a run that can read the store's list;
            // a pair linked before agreements were kept goes as it went then.
            if (inStore == Lookup::Failed && !legacy)
                continue;
        }
        if ((firstLink || legacy) && storeNow != nullptr) {
            const int done = FirstLinkFromItem(item, *storeNow, tracksQuantity, hints);
            if (done == 0)
                return 0;
            continue;
        }
        if (legacy) {
            // Without the store's product in hand (an incremental run) the
            // item goes as it went before agreements were kept: when it
            // changed since the last run (the store keeping an edit it
            // marks where it wins), and what both then hold is agreed.
            stockOnly = hints.qb == 0;
        }
        int changed = CHANGED_QB;
        if (kept != nullptr) {
            const SideValues storeValues = storeNow != nullptr ? StoreValuesOf(layout, *storeNow) : SideValues();
            changed = CPairAgreements::Changed(*kept, qbNow, storeNow != nullptr ? &storeValues : nullptr);
            // Nobody changed the item in QuickBooks, or both sides changed
            // it and the store wins (its values go in the store-to-QuickBooks
            // pass): only its quantity on hand may go, when it moved (a sale
            // there, or an order this run booked).
            stockOnly = !(changed & CHANGED_QB) ||
                        ((changed & CHANGED_STORE) && !QuickBooksWins(ResolutionFor(item)));
        }
        if (stockOnly) {
            if (!tracksQuantity)
                continue;
            CQBDataExt* sent = item.FindDataExt(SyncIvName());
            const int lastSent = sent ? std::atoi(sent->m_dataExtValue) : 0;
            if (item.m_quantityOnHand == lastSent)
                continue;
        }
        if (!creating && StoreEditWins(m_profile.m_productRetry, ResolutionFor(item), productId,
                                       (changed & CHANGED_QB) != 0 && !stockOnly)) {
            // The retry list still owes QuickBooks a store edit of this
            // product when a run stopped after QuickBooks took it (killed, or
            // its reply lost); the pair's agreement, settled since, holds
            // that edit. The store's own record tells: held back although it
            // owes nothing, QuickBooks' newer change would wait a run more.
            CStoreProduct* own = storeNow;
            if (kept == nullptr || (own == nullptr && StoreProductNow(productId, &own) != Lookup::Found) ||
                Differs(StoreValuesOf(layout, *own), kept->store))
                continue;
            storeNow = own;
        }

        CStoreProduct product;
        if (!creating) {
            product.m_id = productId;
            if (stockOnly) {
                // Its other values are no QuickBooks change: they must not
                // overwrite a product edited in the store, whoever wins
                // conflicts. The store keeps its edit and the
                // store-to-QuickBooks pass sends it.
                CopyScope copy(*this, [](const CFieldMapping& mapping, const void*, int) {
                    return TextEqualsNoCase(mapping.GetQBField(), "quantityonhand") != 0;
                });
                ApplyQBToStoreItemFields(item, product, MAP_ON_UPDATE);
            } else if (kept == nullptr) {
                // A product the store's list lacks (deleted since): the send
                // learns what the store says of it.
                ApplyQBToStoreItemFields(item, product, MAP_ON_UPDATE);
            } else {
                // The empty values QuickBooks did not change stay out.
                CopyScope copy(*this, ChangedOrFilled(layout, kept, true));
                ApplyQBToStoreItemFields(item, product, MAP_ON_UPDATE);
            }
            Log("Updating Kestrine Product '%s'/QB Item '%s'", product.m_code[0] ? product.m_code : item.m_name,
                item.m_name);
        } else {
            // The send may match an existing product by its code: empty
            // fields stay out.
            CopyScope copy(*this, FilledOnly());
            ApplyQBToStoreItemFields(item, product, MAP_ON_CREATE);
            Log("Creating/Matching Kestrine Product for QB Item '%s'", item.m_name);
        }
        if (creating || !stockOnly)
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
        // The pair's agreement moves with a send of its values: kept ahead
        // of it as what the send will leave.
        const bool pairSend = !creating && !stockOnly && kept != nullptr;
        // What a send of a pair without an agreement carries, to tell from
        // the reply whether the store took it all.
        const SideValues sentValues =
            legacy ? CPairAgreements::StoreWillHold(layout, SideValues(layout.StoreFields().size(), kChangedValue), product)
                   : SideValues();
        const SideValues storeBefore =
            storeNow != nullptr ? StoreValuesOf(layout, *storeNow) : kept != nullptr ? kept->store : SideValues();
        SideValues willHold;
        if (pairSend) {
            m_pairs.Begin(AddKind::Item, productId, item.m_header.m_listID, layout, kept, qbNow, storeBefore,
                      item.m_header.m_editSequence);
            willHold = CPairAgreements::StoreWillHold(layout, storeBefore, product);
            if (!m_pairs.WillLeave(qbNow, willHold, false, true))
                return AgreementError();
        }
        const int itemFlags = sendFlags | (QuickBooksWins(ResolutionFor(item)) ? kSendOverwrite : 0);
        const int flags = stockOnly ? itemFlags & ~kSendOverwrite : itemFlags;
        const int result = stockAlone ? 1 : send(product, flags, true);
        if (result == 0)
            return 0;
        if (result < 0) {
            m_pairs.Failed();
            continue;
        }
        if (pairSend) {
            // A group's price goes over the store's whatever the rule; its
            // other values lose a conflict only where QuickBooks wins.
            if (!PairLeftBySend(layout, storeBefore, willHold, qbNow, product, (flags & kSendOverwrite) != 0,
                                (flags & sendFlags & kSendOverwrite) != 0, m_profile.m_productSyncDirection == 0))
                return AgreementError();
        } else if (legacy && !stockOnly && product.m_id > 0) {
            if (!m_pairs.AgreeOnReply(AddKind::Item, product.m_id, layout, item.m_header.m_listID, qbNow, sentValues,
                                      product))
                return AgreementError();
        } else if (creating && product.m_id > 0) {
            // Made (or matched) from the item: what both hold now is agreed.
            if (!m_pairs.AgreeNow(AddKind::Item, product.m_id, item.m_header.m_listID, layout, qbNow,
                                  StoreValuesOf(layout, product)))
                return AgreementError();
        }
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
    }
    Step(step);
    return 1;
}

int CSyncEngine::FirstLinkFromItem(CQBItem& item, CStoreProduct& store, bool tracksQuantity, ChangeHints hints)
{
    Log("Updating Kestrine Product '%s'/QB Item '%s'", store.m_code, item.m_name);
    // QuickBooks' quantity on hand is the stock once the two are linked.
    const bool withStock = tracksQuantity && SendsQuantity(ItemMappings(item.m_kind), MAP_ON_UPDATE);
    const int done = FirstLinkItem(item, store, withStock, hints);
    if (done == 0)
        return 0;
    if (done < 0) {
        SetNonFatalError();
        Log("Unable to synchronize QB Item '%s': A matching product in Kestrine is already associated with a "
            "different QuickBooks item",
            item.m_name);
        return 1;
    }
    // With products going QuickBooks to store only, a store that kept its
    // own stock (its mark, the store winning) takes QuickBooks' alone, as no
    // synchronization.
    if (withStock && m_profile.m_productSyncDirection == 2 && store.m_inventoryStock != item.m_quantityOnHand) {
        CStoreProduct stock;
        stock.m_id = store.m_id;
        CopyTextBounded(stock.m_qbListId, sizeof stock.m_qbListId, item.m_header.m_listID);
        int onHand = item.m_quantityOnHand;
        stock.SetField("inventory_stock", &onHand, VALUE_INT);
        Pump();
        if (Store().SyncProduct(&stock, kSendOverwrite, nullptr, nullptr))
            store.m_inventoryStock = stock.m_inventoryStock;
        else if (ClassifyStoreFailure("Tandrel_Product") == StoreRefusal::Failed)
            return StoreError();
    }
    Pump();
    Count(COUNT_STORE_PRODUCTS_UPDATED);
    Settings().m_lastProduct = store.m_name;
    NotifyOwner();
    // Only what the store took counts as sent: a stock it kept goes again.
    if (tracksQuantity && !SetItemCustomFieldInt(item, QB_OWNER_ID, SyncIvName(),
                                                 withStock ? store.m_inventoryStock : item.m_quantityOnHand))
        return QuickBooksError();
    if (!SetItemCustomFieldInt(item, QB_OWNER_ID, SyncIdName(), store.m_id))
        return QuickBooksError();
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
    return AddItemOfKind(engine.Session(), item, !inventory && engine.Profile().m_productNonInventoryCost != 0);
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
    std::set<int> marked;
    if (!ListPassRecords(*this, fullScan != 0, listed, all, &CStoreClient::GetAllProducts,
                         &CStoreClient::GetModifiedProducts, retry, products, "products",
                         m_profile.m_productSyncFlags, [this] { m_profile.SaveProductSyncFlags(); }, &marked))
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
        // Decided here from the store's record, whatever a send of the
        // QuickBooks-to-store pass left.
        if (!m_pairs.Met(AddKind::Item, product.m_id, marked.count(product.m_id) != 0))
            return AgreementError();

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
                        // The pair is no longer one: what it agreed on goes.
                        m_pairs.Forget(AddKind::Item, product.m_id);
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
                        if (modified == 0) {
                            SetNonFatalError();
                            Log("Failed to update QB Item '%s' as inactive", item->m_name);
                        }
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
        bool firstLink = false;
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
            // Found by name: the first link of the two.
            firstLink = item != nullptr;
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
                m_pairs.Forget(AddKind::Item, product.m_id);
                if (!Store().SyncProduct(&product, kSendOverwrite | kSendOverwriteListId, nullptr, nullptr))
                    return StoreError();
                continue;
            }
        }
        Pump();

        const bool updating = item != nullptr;
        if (item) {
            const CPairLayout* layout = ItemLayout(item->m_kind);
            // A group's values (and an assembly's tax code) are its
            // components'.
            if (layout != nullptr && !PriceFromComponents(*item))
                return QuickBooksError();
            // In flight (see the QuickBooks-to-store pass): the store's change
            // waits in the retry list with it.
            if (!firstLink && m_pairs.InFlight(AddKind::Item, product.m_id)) {
                leftForLater.insert(product.m_id);
                continue;
            }
            const CAgreement* kept =
                layout != nullptr && !firstLink
                    ? m_pairs.Kept(AddKind::Item, product.m_id, item->m_header.m_listID, *layout)
                    : nullptr;
            // Linked before agreements were kept: a first link as well, what
            // changed since the last run told, this once, by the clock and
            // the store's list of changes.
            ChangeHints hints;
            hints.storePass = true;
            if (layout != nullptr && kept == nullptr && !firstLink) {
                firstLink = true;
            }
            if (firstLink && !m_pairs.LinkedThisRun(AddKind::Item, product.m_id) && product.m_qbListId[0] != 0) {
                const bool plain = item->m_kind != QB_ITEM_GROUP && item->m_kind != QB_ITEM_INVENTORY_ASSEMBLY;
                // Never stamped: the store's listed change is the one known.
                hints.qb = cutoff == 0 ? 0
                           : plain     ? (ParseIsoTime(item->m_header.m_timeModified) >= cutoff ? 1 : 0)
                                       : -1;
                hints.store = fullScan ? -1 : 1;
            }
            if (firstLink) {
                const std::string taxCodeBefore = ListIDOf(item->m_salesTaxCodeRef);
                const int done = FirstLinkItem(*item, product, false, hints);
                if (done == 0)
                    return 0;
                if (done < 0)
                    continue;
                ComponentWritten(*item, taxCodeBefore);
            } else if (kept != nullptr) {
                const SideValues qbNow = ValuesOf(*item);
                const SideValues storeNow = StoreValuesOf(*layout, product);
                const int changed = CPairAgreements::Changed(*kept, qbNow, &storeNow);
                const bool qbChanged = (changed & CHANGED_QB) != 0;
                const bool stockMoved = TracksQuantity(item->m_kind) && product.m_inventoryActive != 0 &&
                                        m_profile.m_productSyncDirection == 0 &&
                                        product.m_inventoryStock != item->m_quantityOnHand &&
                                        SendsQuantity(ItemMappings(item->m_kind), MAP_ON_UPDATE);
                if (!(changed & CHANGED_STORE)) {
                    // QuickBooks' change is all there is: decided from the
                    // store's product as just read, it goes over the store's
                    // mark (which kept it out when the QuickBooks-to-store
                    // pass sent it unread).
                    if (qbChanged && m_profile.m_productSyncDirection == 0 &&
                        !SendItemValuesToStore(*item, product.m_id, *layout, *kept, storeNow))
                        return 0;
                    // Listed for a change that gives QuickBooks nothing new (a
                    // value no mapping carries, its stock): only QuickBooks'
                    // stock goes back, below, where it differs.
                    if (!stockMoved && item->FindDataExt(SyncIdName()) != nullptr)
                        continue;
                } else if (qbChanged && QuickBooksWins(ResolutionFor(*item)) &&
                           m_profile.m_productSyncDirection == 0) {
                    // Changed on both sides, QuickBooks winning: its values
                    // reach the store through the QuickBooks-to-store pass
                    // (this run's met the item before its change, the next
                    // run's sends it).
                    continue;
                } else if (qbChanged && QuickBooksWins(ResolutionFor(*item))) {
                    // The same with products going to QuickBooks only:
                    // QuickBooks keeps what it holds, nothing of it reaches
                    // the store, and each side's values stand agreed.
                    if (!m_pairs.AgreeNow(AddKind::Item, product.m_id, item->m_header.m_listID, *layout, qbNow,
                                          storeNow))
                        return AgreementError();
                    continue;
                } else {
                    // An item named by number beside another product's keeps
                    // its name: the code's own form is that other item's.
                    const std::string itemName = item->m_name;
                    const std::string componentsTax = item->m_salesTaxCodeRef.Get().m_listID;
                    m_pairs.Begin(AddKind::Item, product.m_id, item->m_header.m_listID, *layout, kept, qbNow, storeNow,
                              item->m_header.m_editSequence);
                    {
                        CopyScope copy(*this, StoreChangesFor(*layout, *kept, qbNow, *item));
                        ApplyStoreToQBItemFields(product, *item, MAP_ON_UPDATE);
                    }
                    if (IsNumberedNameOf(itemName.c_str(), product.m_code))
                        CopyTextBounded(item->m_name, sizeof item->m_name, itemName.c_str());
                    if (TaxCodeGoes(*layout, *kept, qbNow, storeNow))
                        SetItemTaxCode(product, *item);
                    if (!m_pairs.WillLeave(ValuesOf(*item),
                                           CPairAgreements::StoreAheadOfCustomWrites(*ItemMappings(item->m_kind),
                                                                                     *layout, storeNow, *kept),
                                           true, false))
                        return AgreementError();
                    if (!ModifyItemFor(*item, product, componentsTax))
                        return QuickBooksError();
                    if (!ApplyStoreToQBItemCustomFields(product, *item, MAP_ON_UPDATE))
                        return QuickBooksError();
                    if (!m_pairs.Left(ValuesOf(*item), storeNow))
                        return AgreementError();
                    ComponentWritten(*item, componentsTax);
                    Count(COUNT_QB_PRODUCTS_UPDATED);
                }
            }
        } else {
            item = NewItemForProduct(*this, product);
            if (nameTaken)
                CopyTextBounded(item->m_name, sizeof item->m_name, freeName.c_str());
            if (!AddNewItem(*this, *item, product))
                return QuickBooksError();
            if (!ApplyStoreToQBItemCustomFields(product, *item, MAP_ON_CREATE))
                return QuickBooksError();
            // Made from the product: what both hold now is agreed.
            if (const CPairLayout* layout = ItemLayout(item->m_kind)) {
                if (!m_pairs.AgreeNow(AddKind::Item, product.m_id, item->m_header.m_listID, *layout, ValuesOf(*item),
                                      StoreValuesOf(*layout, product)))
                    return AgreementError();
            }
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
    // The store listed none of those: no edit of its own stood against what
    // the sends left.
    if (!m_pairs.AgreeDeferred(AddKind::Item))
        return AgreementError();
    DropRefusedLinks(m_keptProductLinks, kItemListType);
    if (!WriteStockMarks())
        return QuickBooksError();
    if (!RepriceBundles())
        return 0;
    Step(step);
    return 1;
}

int CSyncEngine::SendItemValuesToStore(CQBItem& item, int productId, const CPairLayout& layout,
                                       const CAgreement& kept, const SideValues& storeNow)
{
    CStoreProduct product;
    product.m_id = productId;
    CopyTextBounded(product.m_qbListId, sizeof product.m_qbListId, item.m_header.m_listID);
    {
        // The stock follows its own rule; the empty values QuickBooks did
        // not change stay out.
        const CopyFilter changed = ChangedOrFilled(layout, &kept, true);
        CopyScope copy(*this, [&changed](const CFieldMapping& mapping, const void* value, int type) {
            return !TextEqualsNoCase(mapping.GetQBField(), "quantityonhand") && changed(mapping, value, type);
        });
        ApplyQBToStoreItemFields(item, product, MAP_ON_UPDATE);
    }
    SetProductTaxable(item, product);
    Log("Updating Kestrine Product '%s'/QB Item '%s'", product.m_code[0] ? product.m_code : item.m_name, item.m_name);
    const SideValues qbNow = ValuesOf(item);
    m_pairs.Begin(AddKind::Item, productId, item.m_header.m_listID, layout, &kept, qbNow, storeNow,
                  item.m_header.m_editSequence);
    const SideValues willHold = CPairAgreements::StoreWillHold(layout, storeNow, product);
    if (!m_pairs.WillLeave(qbNow, willHold, false, true))
        return AgreementError();
    Pump();
    if (!Store().SyncProduct(&product, kSendFromSync | kSendOverwrite, &m_profile.m_productPriceGroups,
                             &m_profile.m_productAvailabilityGroups)) {
        m_pairs.Failed();
        return ClassifyStoreFailure("Tandrel_Product") == StoreRefusal::Failed ? StoreError() : 1;
    }
    if (!m_pairs.Left(qbNow, CPairAgreements::StoreHolds(layout, storeNow, willHold, product, true)))
        return AgreementError();
    Count(COUNT_STORE_PRODUCTS_UPDATED);
    return 1;
}

int CSyncEngine::ResolutionFor(const CQBItem& item) const
{
    // A bundle takes its price and cost from its group's components whatever
    // the store gave it: QuickBooks holds no price of the group's own that
    // the store's could go to.
    return item.m_kind == QB_ITEM_GROUP ? 1 : m_profile.m_productSyncResolution;
}

int CSyncEngine::ModifyItemFor(CQBItem& item, CStoreProduct& product, const std::string& componentsTax)
{
    // The modification's reply holds what QuickBooks keeps on the group; its
    // price, cost and tax code for the store are its components'.
    const double groupPrice = item.m_salesPrice;
    const double groupCost = item.m_purchaseCost;
    const bool oldHost = Session().GetHostQBXMLVersion() < 3.0;
    int modified = 1;
    switch (item.m_kind) {
    case QB_ITEM_INVENTORY:
        Log("Updating QB Inventory Item '%s'/Kestrine Product '%s'", item.m_name, product.m_code);
        modified = Session().ModifyInventoryItem(&item);
        break;
    case QB_ITEM_NON_INVENTORY:
        Log("Updating QB Non Inventory Item '%s'/Kestrine Product '%s'", item.m_name, product.m_code);
        modified = item.UsesSalesAndPurchase() ? Session().ModifyNonInventoryItemSalesAndPurchase(&item)
                                               : Session().ModifyNonInventoryItem(&item);
        break;
    case QB_ITEM_GROUP:
        if (oldHost) {
            Log("Skipping QB Item Group '%s'/Kestrine Product '%s' because Item Group updates are not "
                "supported by this version of QuickBooks",
                item.m_name, product.m_code);
        } else {
            Log("Updating QB Item Group '%s'/Kestrine Product '%s'", item.m_name, product.m_code);
            modified = Session().ModifyGroupItem(&item);
        }
        item.m_salesPrice = groupPrice;
        item.m_purchaseCost = groupCost;
        item.m_salesTaxCodeRef.Edit().SetListID(componentsTax.c_str());
        break;
    case QB_ITEM_INVENTORY_ASSEMBLY:
        if (oldHost) {
            Log("Skipping QB Inventory Assembly '%s'/Kestrine Product '%s' because Inventory Assembly "
                "updates are not supported by this version of QuickBooks",
                item.m_name, product.m_code);
        } else {
            Log("Updating QB Inventory Assembly Item '%s'/Kestrine Product '%s'", item.m_name, product.m_code);
            modified = Session().ModifyAssemblyItem(&item);
            if (!modified && std::strstr(Session().GetLastError(), "This feature is not enabled or not available")) {
                SetNonFatalError();
                Log("Unable to update Inventory Assembly Item -- This version of QuickBooks does not support "
                    "this feature");
                modified = 1;
            }
        }
        // The reply holds the code written; the store's taxable flag follows
        // the components' (as every read of the assembly finds it).
        item.m_salesTaxCodeRef.Edit().SetListID(componentsTax.c_str());
        break;
    default:
        Log("Skipping Update of QB Item '%s' because of unsupported item type", item.m_name);
        break;
    }
    if (!modified)
        m_pairs.Failed();
    return modified;
}

void CSyncEngine::ComponentWritten(const CQBItem& item, const std::string& taxCodeBefore)
{
    // A group or an assembly holds its components' tax code in memory, not
    // the one QuickBooks keeps on it (which the write may have changed): as
    // a component, it counts as changed.
    const bool plain = item.m_kind != QB_ITEM_GROUP && item.m_kind != QB_ITEM_INVENTORY_ASSEMBLY;
    bool& taxCodeChanged = m_componentsWritten[item.m_header.m_listID];
    taxCodeChanged = taxCodeChanged || !plain ||
                     !TextEqualsNoCase(taxCodeBefore.c_str(), ListIDOf(item.m_salesTaxCodeRef));
}

int CSyncEngine::RepriceBundles()
{
    // Only where QuickBooks' values reach the store in the same run.
    if (m_profile.m_productSyncDirection != 0) {
        m_componentsWritten.clear();
        return 1;
    }
    std::set<std::string> bundles;
    const CPairLayout* assemblyLayout = ItemLayout(QB_ITEM_INVENTORY_ASSEMBLY);
    for (const auto& written : m_componentsWritten) {
        const auto holders = m_bundlesOfComponent.find(written.first);
        if (holders == m_bundlesOfComponent.end())
            continue;
        for (const auto& held : holders->second) {
            const Bundle& bundle = held.second;
            // An assembly takes only its tax code from its components: one
            // agreed with its product stays as agreed while none of their
            // codes changed, and reading it and each of its components would
            // find nothing to send (a component's new price, the common
            // store edit, costs a read per item of the assembly). One never
            // agreed is read: its send agrees it, or the next run would take
            // the component's write for a change of its own.
            const bool unchanged = bundle.assembly && !written.second && assemblyLayout != nullptr &&
                                   m_pairs.Kept(AddKind::Item, bundle.productId, held.first.c_str(),
                                                 *assemblyLayout) != nullptr;
            if (!unchanged)
                bundles.insert(held.first);
        }
    }
    m_componentsWritten.clear();
    const int sendFlags = kSendFromSync | (m_profile.m_productSyncResolution == 1 ? kSendOverwrite : 0);
    for (const std::string& listID : bundles) {
        std::unique_ptr<CQBItem> item;
        const Lookup found = Found(Session().FindItemByListID(listID.c_str()), &item);
        if (found == Lookup::Failed)
            return QuickBooksError();
        const CQBDataExt* link = found == Lookup::Found ? item->FindDataExt(SyncIdName()) : nullptr;
        const int productId = link != nullptr ? std::atoi(link->m_dataExtValue) : 0;
        const CPairLayout* layout = productId > 0 ? ItemLayout(item->m_kind) : nullptr;
        if (layout == nullptr)
            continue;
        if (!PriceFromComponents(*item))
            return QuickBooksError();
        const CAgreement* kept = m_pairs.Kept(AddKind::Item, productId, listID.c_str(), *layout);
        const SideValues qbNow = ValuesOf(*item);
        // Only a bundle whose values its components changed since the two
        // last agreed (one never agreed goes as before agreements were kept).
        if ((kept != nullptr && !Differs(qbNow, kept->qb)) ||
            StoreEditWins(m_profile.m_productRetry, ResolutionFor(*item), productId, true))
            continue;
        CStoreProduct product;
        product.m_id = productId;
        {
            CopyScope copy(*this, kept != nullptr ? ChangedOrFilled(*layout, kept, true) : CopyFilter());
            ApplyQBToStoreItemFields(*item, product, MAP_ON_UPDATE);
        }
        SetProductTaxable(*item, product);
        Log("Updating Kestrine Product '%s'/QB Item '%s'", product.m_code[0] ? product.m_code : item->m_name,
            item->m_name);
        const SideValues before = kept != nullptr ? kept->store : SideValues();
        const SideValues willHold =
            CPairAgreements::StoreWillHold(*layout, kept != nullptr ? before : SideValues(layout->StoreFields().size(), kChangedValue),
                          product);
        if (kept != nullptr) {
            m_pairs.Begin(AddKind::Item, productId, listID.c_str(), *layout, kept, qbNow, before,
                      item->m_header.m_editSequence);
            if (!m_pairs.WillLeave(qbNow, willHold, false, true))
                return AgreementError();
        }
        Pump();
        const int flags = sendFlags | (QuickBooksWins(ResolutionFor(*item)) ? kSendOverwrite : 0);
        if (!Store().SyncProduct(&product, flags, &m_profile.m_productPriceGroups,
                                 &m_profile.m_productAvailabilityGroups)) {
            m_pairs.Failed();
            if (ClassifyStoreFailure("Tandrel_Product") == StoreRefusal::Failed)
                return StoreError();
            continue;
        }
        const bool agreed =
            kept != nullptr
                ? m_pairs.Left(qbNow, CPairAgreements::StoreHolds(*layout, before, willHold, product,
                                                                  (sendFlags & kSendOverwrite) != 0))
                : m_pairs.AgreeOnReply(AddKind::Item, productId, *layout, listID.c_str(), qbNow, willHold, product);
        if (!agreed)
            return AgreementError();
        Count(COUNT_STORE_PRODUCTS_UPDATED);
        Settings().m_lastProduct = product.m_name;
        NotifyOwner();
    }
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
        if (!SetListCustomField(mark.first.c_str(), kItemListType, fields, QB_OWNER_ID, SyncIvName(), text))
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
    // Found by name, for a product the store has: the first link of the two.
    const bool firstLink = found == Lookup::Found && product.m_id > 0;
    if (found != Lookup::Found) {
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
    int linked = 0;
    if (firstLink) {
        // Both records take the first-link values; the store's send carries
        // the link. Its stock is left alone: the order line raised it for a
        // new item, and the store has taken the order off its own already.
        if (!PriceFromComponents(*item)) {
            QuickBooksError();
            return nullptr;
        }
        linked = FirstLinkItem(*item, product, false);
        if (linked == 0)
            return nullptr;
    } else if (product.m_id > 0) {
        // Made from the product: what both hold now is agreed.
        if (const CPairLayout* layout = ItemLayout(item->m_kind)) {
            if (!m_pairs.AgreeNow(AddKind::Item, product.m_id, item->m_header.m_listID, *layout, ValuesOf(*item),
                                  StoreValuesOf(*layout, product))) {
                AgreementError();
                return nullptr;
            }
        }
    }

    CopyTextBounded(product.m_qbListId, sizeof product.m_qbListId, item->m_header.m_listID);
    // Unless the first link's send carried it, only the association goes
    // back: the order line raised the product's stock for the new item, and
    // the store has already taken the order off its own. A product deleted
    // in the store since it was ordered refuses it: the order still becomes
    // a transaction, and the product phase acknowledges the deletion.
    if (product.m_id != 0 && product.m_id != -1) {
        if (linked <= 0 && !WriteStoreProductLink(product.m_id, *item))
            return nullptr;
        ClearPendingAdd(AddKind::Item, product.m_id);
    }
    return item;
}
