// The order phase: new store orders become QuickBooks invoices, sales
// receipts or sales orders, chosen by the order's payment method.
#include "sync/SyncEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/PaymentMethodMapping.h"
#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "common/TextCompare.h"
#include "common/TextCopy.h"
#include "quickbooks/QBShipMethod.h"
#include "store/StoreOrder.h"
#include "sync/QBFromStoreOrder.h"

namespace {

const int kOrdersEnabled = 0x1;
const char kShippingPrefix[] = "Shipping: ";
const size_t kLineDescMax = sizeof(QBInvoiceLineFields::m_desc) - 1;

// What differs between the three documents.
struct DocumentKind {
    int mappings;            // FieldMappingListIndex
    const char* txnType;     // the custom-field request's type name
    const char* label;       // in log lines and "Last Order"
};

const DocumentKind kDocuments[] = {
    {MAPPINGS_INVOICES, "Invoice", "Invoice"},
    {MAPPINGS_SALES_RECEIPTS, "SalesReceipt", "Sales Receipt"},
    {MAPPINGS_SALES_ORDERS, "SalesOrder", "Sales Order"},
};

bool IsShipping(const CStoreOrderCharge& charge)
{
    return TextEqualsNoCase(charge.m_type, "SHIPPING");
}

bool IsTax(const CStoreOrderCharge& charge)
{
    return TextEqualsNoCase(charge.m_type, "TAX");
}

// A line for a charge: the given item, the charge's description, quantity
// 1 at its amount (quantity 0: the amount alone).
CQBInvoiceLine* ChargeLine(const std::string& item, const CStoreOrderCharge& charge, int quantity)
{
    auto* line = new CQBInvoiceLine(nullptr);
    line->m_itemRef.Edit().SetListID(item.c_str());
    line->SetDesc(charge.m_desc);
    line->m_quantity = quantity;
    line->m_rate = quantity ? charge.m_amount : 0;
    line->m_amount = charge.m_amount;
    return line;
}

void AppendDesc(std::string& desc, const char* text)
{
    if (desc.size() >= kLineDescMax)
        return;
    desc.append(text, std::min(std::strlen(text), kLineDescMax - desc.size()));
}

// The option's value: the first of its code, data and long data that is not empty.
const char* OptionValue(const CStoreOrderOption& option)
{
    if (option.m_optCode[0] != 0)
        return option.m_optCode;
    if (option.m_data[0] != 0)
        return option.m_data;
    return option.GetDataLong();
}

// A "qb_listid" that names a QuickBooks record: "none" marks one found
// missing, and QuickBooks refuses it as a ListID instead of finding nothing.
bool NamesQBRecord(const char* listID)
{
    return listID[0] != 0 && std::strcmp(listID, "none") != 0;
}

void SetRef(CQBChild<CQBRef>& ref, const char* listID)
{
    if (listID != nullptr && listID[0] != 0)
        ref.Edit().SetListID(listID);
}

// A connector refusal of the request (a Status with success 0 whose error is
// the connection's error), as opposed to a transport failure or a page.
bool StoreRefused(CStoreClient& store)
{
    const CStoreStatus* status = store.Root().GetStatus();
    return status != nullptr && status->m_success == 0 && std::strcmp(status->m_error, store.ErrorText()) == 0;
}

// The payment method mapping of an order (its own, else the default) and
// the document type it chooses.
int DocumentTypeOf(CStoreProfile& profile, const CStoreOrder& order, const CPaymentMethodMapping** mapping)
{
    const CPaymentMethodMapping* payment = profile.m_paymentMappings.FindName(order.m_payMethod);
    if (payment == nullptr)
        payment = profile.GetDefaultPaymentMapping();
    if (mapping != nullptr)
        *mapping = payment;
    const int type = payment ? payment->m_recordType : ORDER_INVOICE;
    return type == ORDER_SALES_RECEIPT || type == ORDER_SALES_ORDER ? type : ORDER_INVOICE;
}

}  // namespace

namespace {

// Adds what the order's transaction takes off hand in QuickBooks, per
// store product: a sales order puts its items on order and takes nothing.
void AddOrderedStock(CStoreProfile& profile, CStoreOrder& order, std::map<int, int>& stock)
{
    if (DocumentTypeOf(profile, order, nullptr) == ORDER_SALES_ORDER)
        return;
    for (CStoreOrderItem* line = order.m_items.GetFirst(); line != nullptr; line = order.m_items.GetNext()) {
        if (line->m_product.m_id > 0)
            stock[line->m_product.m_id] += line->m_quantity;
    }
}

}  // namespace

void CSyncEngine::CountOrderedStock(const std::vector<CStoreOrder*>& orders)
{
    m_orderedStock.clear();
    std::vector<int> seen;
    for (CStoreOrder* order : orders) {
        // An order listed twice is created once.
        if (std::find(seen.begin(), seen.end(), order->m_id) != seen.end())
            continue;
        seen.push_back(order->m_id);
        AddOrderedStock(m_profile, *order, m_orderedStock);
    }
}

int CSyncEngine::SyncOrders()
{
    if (Cancelled() || !(m_profile.m_orderSyncFlags & kOrdersEnabled))
        return 1;
    Log("Order Synchronization: Begin");
    if (!ConnectQuickBooks() || !ConnectStore() || !SettlePendingAdds())
        return 0;
    ForgetPassedOrders();

    Status("Downloading new order list from Kestrine");
    CStoreOrderList orderList(1);
    if (!Store().GetNewOrders(m_profile.m_lastOrder, &orderList))
        return StoreError();
    // "Last Order" and the gap rule follow the order in which the orders were
    // placed, whatever order the store lists them in.
    std::vector<CStoreOrder*> orders;
    orders.reserve(static_cast<size_t>(orderList.GetCount()));
    for (CStoreOrder* order = orderList.GetFirst(); order != nullptr; order = orderList.GetNext())
        orders.push_back(order);
    std::stable_sort(orders.begin(), orders.end(),
                     [](const CStoreOrder* a, const CStoreOrder* b) { return a->m_id < b->m_id; });

    CountOrderedStock(orders);

    Status("Synchronizing orders");
    const int count = static_cast<int>(orders.size());
    const double step = 100.0 / (count + 1);
    // Once frozen, "Last Order" stays where it is for the rest of the run:
    // after an order that left a gap, and after a transaction that stands
    // without its link to the order (the next run downloads that order
    // again, finds the transaction and writes the link).
    bool frozen = false;
    bool gapFound = false;
    // The number of the order handled last, which the gap rule judges
    // against even while "Last Order" is held back.
    long long previous = m_profile.m_lastOrder;
    for (int i = 1; i <= count; ++i) {
        if (Cancelled())
            break;
        Status("Synchronizing orders: %d of %d", i, count);
        Step(step);
        CStoreOrder& order = *orders[static_cast<size_t>(i - 1)];
        const int lastOrder = m_profile.m_lastOrder;
        m_orderLinkPending = false;
        m_orderFoundPresent = false;
        if (!CreateTransactionFromOrder(order))
            return 0;
        // An order whose transaction is in QuickBooks already was created
        // by an earlier run, which judged the gap before it: judged again,
        // the gap would hold "Last Order" back at every run for ever.
        const bool gap = !gapFound && !m_orderFoundPresent && m_profile.m_orderDetectOutOfSequence &&
                         previous != 0 && static_cast<long long>(order.m_id) > previous + 1;
        previous = order.m_id;
        if (gap) {
            Log("Out of sequence order detected.");
            gapFound = true;
        }
        // Held back, the orders after the gap are downloaded again at the
        // next run, which finds their transactions by what the profile kept
        // of them, whatever the documents' mappings.
        if (frozen || gap || m_orderLinkPending) {
            // A duplicate skipped after the freeze has moved "Last Order" to
            // its own number in memory, and the caller saves the profile
            // after the run: it goes back to where it was held.
            m_profile.m_lastOrder = lastOrder;
            frozen = true;
            continue;
        }
        m_profile.m_lastOrder = order.m_id;
        m_profile.SaveLastOrder();
        ForgetPassedOrders();
    }
    Log("Order Synchronization: Normal Completion");
    Step(step);
    return 1;
}

int CSyncEngine::SyncOrderList(const CIntList& numbers)
{
    if (Cancelled() || !(m_profile.m_orderSyncFlags & kOrdersEnabled))
        return 1;
    Log("Order Synchronization: Begin");
    if (!ConnectQuickBooks() || !ConnectStore() || !SettlePendingAdds())
        return 0;

    std::vector<int> ids;
    CIntList& list = const_cast<CIntList&>(numbers);
    for (int* number = list.GetFirst(); number != nullptr; number = list.GetNext())
        ids.push_back(*number);

    Status("Synchronizing orders");
    const int count = static_cast<int>(ids.size());
    const double step = 100.0 / (count + 1);
    // Every order is fetched before the first is created: an item created
    // for an ordered product starts with the stock that all of them take
    // off in QuickBooks.
    CStoreOrderList fetched(1);
    std::vector<CStoreOrder*> orders;
    for (int i = 1; i <= count; ++i) {
        if (Cancelled())
            break;
        Status("Synchronizing orders: %d of %d", i, count);
        Step(step);
        auto order = std::make_unique<CStoreOrder>();
        if (!Store().GetOrder(ids[static_cast<size_t>(i - 1)], order.get())) {
            // Only the store's refusal of the number skips it; a failed
            // connection must not pass for an order that does not exist.
            if (StoreRefused(Store()))
                continue;
            return StoreError();
        }
        orders.push_back(order.get());
        fetched.Add(order.release(), LIST_TAIL);
    }
    CountOrderedStock(orders);
    for (CStoreOrder* order : orders) {
        if (Cancelled())
            break;
        Pump();
        if (!CreateTransactionFromOrder(*order))
            return 0;
    }
    Log("Order Synchronization: Normal Completion");
    Step(step);
    return 1;
}

namespace {

// The transaction being built, whichever of the three documents it is.
struct Transaction {
    std::unique_ptr<CQBInvoice> record;
    CQBSalesReceipt* receipt = nullptr;  // the same record when it is a sales receipt
};

double Cents(double amount)
{
    return std::round(amount * 100) / 100;
}

long long WholeCents(double amount)
{
    return std::llround(amount * 100);
}

// The rate of an item's line: its price with its options' prices.
double ItemRate(CStoreOrderItem& item)
{
    double rate = item.m_price;
    for (CStoreOrderOption* option = item.m_options.GetFirst(); option != nullptr; option = item.m_options.GetNext())
        rate += option->m_price;
    return rate;
}

// The amounts of the order's item lines, in cents. Each starts as its own
// quantity times rate, rounded half away from zero; the store rounds its
// total its own way (half to even, or once over the sum), so the lines are
// then moved a cent each, those nearest a half-cent first, until they add up
// to what the store charged for the items: its total less its charges.
// A store total further off than a cent per line is not the store's
// rounding: the lines keep their own amounts and *mismatch says so.
std::vector<long long> ItemLineCents(CStoreOrder& order, long long* ownTotal, bool* mismatch)
{
    std::vector<double> exact;
    std::vector<long long> cents;
    for (CStoreOrderItem* item = order.m_items.GetFirst(); item != nullptr; item = order.m_items.GetNext()) {
        exact.push_back(item->m_quantity * ItemRate(*item) * 100);
        cents.push_back(std::llround(exact.back()));
    }
    long long own = 0;
    for (long long amount : cents)
        own += amount;
    long long charges = 0;
    for (CStoreOrderCharge* charge = order.m_charges.GetFirst(); charge != nullptr;
         charge = order.m_charges.GetNext())
        charges += WholeCents(charge->m_amount);
    *ownTotal = own + charges;
    long long difference = WholeCents(order.m_total) - *ownTotal;
    *mismatch = difference != 0 && static_cast<size_t>(std::llabs(difference)) > cents.size();
    if (difference == 0 || *mismatch)
        return cents;
    const int direction = difference > 0 ? 1 : -1;
    // How far each line's rounding went against the move: the line rounded
    // the other way most is the one the store rounded differently.
    std::vector<size_t> byDistance(cents.size());
    for (size_t i = 0; i < byDistance.size(); ++i)
        byDistance[i] = i;
    std::stable_sort(byDistance.begin(), byDistance.end(), [&](size_t a, size_t b) {
        return direction * (exact[a] - cents[a]) > direction * (exact[b] - cents[b]);
    });
    for (size_t i = 0; difference != 0; ++i) {
        cents[byDistance[i]] += direction;
        difference -= direction;
    }
    return cents;
}

// The name of a link of another store's orders on a transaction, or null.
const char* ForeignLink(CQBInvoice& txn, const char* ownName)
{
    const size_t prefix = std::strlen("SyncID-");
    CQBDataExtList* fields = txn.m_dataExts.Peek();
    if (fields == nullptr)
        return nullptr;
    for (CQBDataExt* field = fields->GetFirst(); field != nullptr; field = fields->GetNext()) {
        if (TextEqualsNoCase(field->m_ownerID, QB_OWNER_ID) &&
            TextCompareNoCaseN(field->m_dataExtName, "SyncID-", prefix) == 0 &&
            std::strlen(field->m_dataExtName) > prefix && !TextEqualsNoCase(field->m_dataExtName, ownName) &&
            field->m_dataExtValue[0] != 0)
            return field->m_dataExtName;
    }
    return nullptr;
}

// Whether a transaction found by the order's number carries the date that a
// transaction created from the order gets (the order's date, or the mapped
// one): one made by hand under that number seldom does.
bool MadeFromOrder(CSyncEngine& engine, CQBInvoice& found, CStoreOrder& order, CFieldMappingList& mappings, int type)
{
    std::unique_ptr<CQBInvoice> fresh;
    if (type == ORDER_SALES_RECEIPT)
        fresh = NewSalesReceiptForOrder(order);
    else if (type == ORDER_SALES_ORDER)
        fresh = NewSalesOrderForOrder(order);
    else
        fresh = NewInvoiceForOrder(order);
    engine.ApplyStoreToQBOnCreate(mappings, order, *fresh);
    return std::strcmp(fresh->m_txnDate, found.m_txnDate) == 0;
}

// The price of an item as QuickBooks puts it on a transaction line.
double ItemPrice(CQBItem& item)
{
    if (item.m_salesOrPurchase.Peek() != nullptr)
        return item.m_salesOrPurchase.Get().m_price;
    if (item.m_salesAndPurchase.Peek() != nullptr)
        return item.m_salesAndPurchase.Get().m_salesPrice;
    return item.m_salesPrice;
}

// What QuickBooks will charge for quantity of a group: each component at
// its own price, rounded per line as QuickBooks does; taxable when every
// component found is (as a group's tax code is made). False after a failed
// look-up (the session holds the error).
bool PriceGroupLine(CSyncEngine& engine, CQBItem& group, int quantity, double* total, bool* taxable)
{
    *total = 0;
    *taxable = true;
    CQBItemGroupLineList* lines = group.m_groupLines.Peek();
    if (lines == nullptr)
        return true;
    std::vector<std::pair<std::string, double>> components;
    for (CQBItemGroupLine* line = lines->GetFirst(); line != nullptr; line = lines->GetNext())
        components.emplace_back(line->m_itemRef.Get().m_listID, static_cast<double>(line->m_quantity));
    for (const auto& component : components) {
        if (component.first.empty())
            continue;
        std::unique_ptr<CQBItem> item;
        const Lookup found = engine.Found(engine.Session().FindItemByListID(component.first.c_str()), &item);
        if (found == Lookup::Failed)
            return false;
        if (found == Lookup::Found) {
            *total += Cents(component.second * quantity * ItemPrice(*item));
            if (!TextEqualsNoCase(item->m_salesTaxCodeRef.Get().m_listID,
                                  engine.Profile().m_productTaxableTaxCode.c_str()))
                *taxable = false;
        }
    }
    *total = Cents(*total);
    return true;
}

// An order that the profile's choices cannot turn into a transaction
// QuickBooks takes: reported in the configuration check's words; the order
// is not created and the phase stops before it.
int ConfigurationError(CSyncEngine& engine, const CStoreOrder& order, const char* label, const char* problem)
{
    engine.ReportError("Order: %s Configuration: %s (Kestrine Order #%d)", label, problem, order.m_id);
    return 0;
}

}  // namespace

int CSyncEngine::SkipPresentOrder(CStoreOrder& order, int type, CQBInvoice& existing, bool kept)
{
    const DocumentKind& document = kDocuments[type];
    CFieldMappingList& mappings = m_profile.GetFieldMappings(document.mappings);
    // A transaction that an earlier run added but could not link to its
    // order gets the link now; without it the order cannot be traced back
    // from QuickBooks. One that another store's orders own, or that no
    // order of this one made (its date is not the order's), keeps what it
    // has: Retrieve Payment would otherwise open the wrong order. One that
    // this store's runs kept as the order's own is the order's.
    const CQBDataExt* own = existing.FindDataExt(SyncIdName());
    const char* foreign = ForeignLink(existing, SyncIdName());
    if (own == nullptr && foreign == nullptr && (kept || MadeFromOrder(*this, existing, order, mappings, type))) {
        if (!AddTxnCustomFieldInt(existing.m_txnID, document.txnType, QB_OWNER_ID, SyncIdName(), order.m_id))
            return QuickBooksError();
        MarkMadeOrderLinked(order.m_id);
        // The run that added it never counted it: it stopped before the
        // link, or left the link (and the count) to this run.
        CountDownloadedOrder(order, document.label, existing.m_refNumber);
    } else if (own == nullptr || std::atoi(own->m_dataExtValue) != order.m_id) {
        Log("Not linking %s '%s' to Kestrine Order #%d: %s", document.label, existing.m_refNumber, order.m_id,
            own != nullptr       ? "it is linked to another order of this store"
            : foreign != nullptr ? "it is linked to an order of another store"
                                 : "it was not created from this order");
    } else if (kept) {
        MarkMadeOrderLinked(order.m_id);
    }
    m_orderFoundPresent = true;
    SetNonFatalError();
    Log("Skipping Kestrine Order #%d as %s '%s' already exists", order.m_id, document.label, existing.m_refNumber);
    m_profile.m_lastOrder = order.m_id;
    return 1;
}

int CSyncEngine::CreateTransactionFromOrder(CStoreOrder& order)
{
    // The document type and its settings by the payment method.
    const CPaymentMethodMapping* payment = nullptr;
    const int type = DocumentTypeOf(m_profile, order, &payment);
    const std::string account = payment ? payment->m_account : std::string();
    const DocumentKind& document = kDocuments[type];
    COrderSettings& block = m_profile.GetOrderSettings(type);
    CFieldMappingList& mappings = m_profile.GetFieldMappings(document.mappings);

    // The prefixed number.
    std::snprintf(order.m_prefixedId, sizeof order.m_prefixedId, "%.10s%d", block.m_prefix.c_str(), order.m_id);

    // Already in QuickBooks? First by what the run that made the order's
    // transaction kept (whatever the mappings), then by the number.
    char refNumber[22];
    const bool refMapped = GetMappedRefNumber(mappings, order, refNumber, sizeof refNumber);
    m_orderLinkPending = false;
    const auto made = m_profile.m_madeOrders.find(order.m_id);
    const bool kept = made != m_profile.m_madeOrders.end();
    const bool replied = kept && !made->second.txnID.empty();
    if (replied) {
        const int keptType = made->second.type;
        std::unique_ptr<CQBInvoice> existing;
        const Lookup found = FindOrderTransactionByTxnID(keptType, made->second.txnID.c_str(), &existing);
        if (found == Lookup::Failed)
            return QuickBooksError();
        if (found == Lookup::Found)
            return SkipPresentOrder(order, keptType, *existing, true);
    }
    if (refMapped) {
        std::unique_ptr<CQBInvoice> existing;
        const Lookup found = FindOrderTransaction(type, refNumber, &existing);
        if (found == Lookup::Failed)
            return QuickBooksError();
        if (found == Lookup::Found)
            return SkipPresentOrder(order, type, *existing, false);
    }
    Pump();

    // The document with its mapped fields, account and terms.
    Transaction txn;
    if (type == ORDER_SALES_RECEIPT) {
        std::unique_ptr<CQBSalesReceipt> receipt = NewSalesReceiptForOrder(order);
        txn.receipt = receipt.get();
        txn.record = std::move(receipt);
    } else if (type == ORDER_SALES_ORDER) {
        txn.record = NewSalesOrderForOrder(order);
    } else {
        txn.record = NewInvoiceForOrder(order);
    }
    CQBInvoice& record = *txn.record;
    ApplyStoreToQBOnCreate(mappings, order, record);
    if (type == ORDER_INVOICE)
        SetRef(record.m_arAccountRef, account.c_str());
    else if (txn.receipt != nullptr)
        SetRef(txn.receipt->m_depositToAccountRef, account.c_str());

    if (block.m_syncTerms == 1 && order.m_payMethod[0] != 0) {
        // Looked up by exactly the name an add would store (QuickBooks keeps
        // 31 characters), so a long name finds the record it added before.
        if (txn.receipt != nullptr) {
            std::unique_ptr<CQBPaymentMethod> method = NewPaymentMethodForOrder(order);
            std::unique_ptr<CQBPaymentMethod> existing;
            const Lookup found = Found(Session().FindPaymentMethodByName(method->m_name), &existing);
            if (found == Lookup::Failed)
                return QuickBooksError();
            if (found == Lookup::None) {
                if (!Session().AddPaymentMethod(method.get()))
                    return QuickBooksError();
                existing = std::move(method);
            }
            SetRef(txn.receipt->m_paymentMethodRef, existing->m_header.m_listID);
        } else {
            std::unique_ptr<CQBTerms> terms = NewTermsForOrder(order);
            std::unique_ptr<CQBTerms> existing;
            const Lookup found = Found(Session().FindTermsByName(terms->m_name), &existing);
            if (found == Lookup::Failed)
                return QuickBooksError();
            if (found == Lookup::None) {
                if (!Session().AddStandardTerms(terms.get()))
                    return QuickBooksError();
                existing = std::move(terms);
            }
            SetRef(record.m_termsRef, existing->m_header.m_listID);
        }
    } else if (block.m_syncTerms == 2) {
        if (txn.receipt != nullptr)
            SetRef(txn.receipt->m_paymentMethodRef, block.m_syncTermsFixed.c_str());
        else
            SetRef(record.m_termsRef, block.m_syncTermsFixed.c_str());
    }

    // Sales rep.
    SetRef(record.m_salesRepRef, block.m_salesRep.c_str());

    // One line per ordered item, with its options.
    std::map<int, int> ownStock;
    AddOrderedStock(m_profile, order, ownStock);
    // The transaction's total is what the store says the customer paid.
    long long ownTotal = 0;
    bool mismatch = false;
    const std::vector<long long> lineCents = ItemLineCents(order, &ownTotal, &mismatch);
    if (mismatch) {
        SetNonFatalError();
        Log("Total mismatch in Kestrine Order #%d: the store's total is %.2f, its lines and charges come to %.2f",
            order.m_id, order.m_total, ownTotal / 100.0);
    }
    size_t lineIndex = 0;
    for (CStoreOrderItem* orderItem = order.m_items.GetFirst(); orderItem != nullptr;
         orderItem = order.m_items.GetNext()) {
        CStoreProduct& product = orderItem->m_product;
        std::unique_ptr<CQBItem> item;
        if (NamesQBRecord(product.m_qbListId)) {
            if (Found(Session().FindItemByListID(product.m_qbListId), &item) == Lookup::Failed)
                return QuickBooksError();
        }
        if (!item) {
            if (product.m_id == 0) {
                product.m_id = -1;
                product.CopyFromOrderItem(*orderItem);
            } else {
                // The store has taken the orders off its stock already; a
                // new item starts with that stock plus what this phase's
                // invoices and sales receipts will take off it, so that it
                // ends holding the store's. The field's change bit stays
                // clear, so the raised number never goes back to the store.
                auto ordered = m_orderedStock.find(product.m_id);
                if (ordered != m_orderedStock.end()) {
                    product.m_inventoryStock += ordered->second;
                } else {
                    // An order handed over alone.
                    product.m_inventoryStock += ownStock[product.m_id];
                }
            }
            item = AddQBItemForProduct(product);
            if (!item)
                return 0;
        }
        auto* line = new CQBInvoiceLine(nullptr);
        record.m_lines.Add(line, LIST_TAIL);
        if (item->m_kind == QB_ITEM_GROUP)
            line->m_itemGroupRef.Edit().SetListID(item->m_header.m_listID);
        else
            line->m_itemRef.Edit().SetListID(item->m_header.m_listID);
        std::string desc;
        AppendDesc(desc, orderItem->m_name);
        for (CStoreOrderOption* option = orderItem->m_options.GetFirst(); option != nullptr;
             option = orderItem->m_options.GetNext()) {
            AppendDesc(desc, "\n");
            AppendDesc(desc, option->m_attrCode);
            AppendDesc(desc, ": ");
            AppendDesc(desc, OptionValue(*option));
        }
        line->SetDesc(desc.c_str());
        line->m_quantity = orderItem->m_quantity;
        line->m_rate = ItemRate(*orderItem);
        line->m_amount = lineCents[lineIndex++] / 100.0;
        if (item->m_kind == QB_ITEM_GROUP) {
            // QuickBooks prices a group line from its components, whatever
            // the store charged for the bundle: a line on the other-charge
            // item right after it makes up the difference, so that the
            // transaction holds what the customer paid. The group line stays
            // for the components' stock.
            double components = 0;
            bool taxable = true;
            if (!PriceGroupLine(*this, *item, orderItem->m_quantity, &components, &taxable))
                return QuickBooksError();
            const double adjustment = Cents(line->m_amount) - components;
            if (std::fabs(adjustment) >= 0.005) {
                if (block.m_syncOtherChargeLineItem.empty())
                    return ConfigurationError(*this, order, document.label,
                                              "Bundle priced differently from its items but no Other Charge Item "
                                              "Specified");
                CStoreOrderCharge charge(nullptr);
                std::snprintf(charge.m_desc, sizeof charge.m_desc, "Bundle price adjustment: %.70s",
                              orderItem->m_name);
                charge.m_amount = adjustment;
                // Part of the bundle's line, not a store charge: taxed as the
                // group is, so that where QuickBooks computes the tax it
                // taxes what the customer paid for the bundle.
                CQBInvoiceLine* adjustmentLine = ChargeLine(block.m_syncOtherChargeLineItem, charge, 0);
                const std::string& taxCode =
                    taxable ? m_profile.m_productTaxableTaxCode : m_profile.m_productNonTaxableTaxCode;
                adjustmentLine->m_salesTaxCodeRef.Edit().SetListID(taxCode.c_str());
                record.m_lines.Add(adjustmentLine, LIST_TAIL);
            }
        }
    }

    // Ship method.
    if (block.m_syncShipping == 1) {
        const size_t prefixLength = std::strlen(kShippingPrefix);
        for (CStoreOrderCharge* charge = order.m_charges.GetFirst(); charge != nullptr;
             charge = order.m_charges.GetNext()) {
            if (record.m_shipMethodRef.Get().m_listID[0] != 0)
                break;
            if (!IsShipping(*charge) || std::strncmp(charge->m_desc, kShippingPrefix, prefixLength) != 0)
                continue;
            // Looked up by the 15 characters QuickBooks keeps of the name.
            auto method = std::make_unique<CQBShipMethod>(nullptr);
            CopyTextBounded(method->m_name, sizeof method->m_name, charge->m_desc + prefixLength);
            method->m_isActive = 1;
            if (method->m_name[0] == 0)
                continue;
            std::unique_ptr<CQBShipMethod> existing;
            const Lookup found = Found(Session().FindShipMethodByName(method->m_name), &existing);
            if (found == Lookup::Failed)
                return QuickBooksError();
            if (found == Lookup::None) {
                if (!Session().AddShipMethod(method.get()))
                    return QuickBooksError();
                existing = std::move(method);
            }
            SetRef(record.m_shipMethodRef, existing->m_header.m_listID);
        }
    } else if (block.m_syncShipping == 2) {
        SetRef(record.m_shipMethodRef, block.m_syncShippingFixed.c_str());
    }

    // Charge lines and tax.
    if (block.m_syncOtherCharges && !block.m_syncOtherChargeLineItem.empty()) {
        for (CStoreOrderCharge* charge = order.m_charges.GetFirst(); charge != nullptr;
             charge = order.m_charges.GetNext()) {
            if (!IsShipping(*charge) && !IsTax(*charge))
                record.m_lines.Add(ChargeLine(block.m_syncOtherChargeLineItem, *charge, 1), LIST_TAIL);
        }
    }
    // A charge line needs its item: QuickBooks refuses an empty reference
    // and a line with an amount but no item. The order waits, whole, until
    // the item is chosen.
    if (block.m_syncShippingCreateInvoiceLine) {
        for (CStoreOrderCharge* charge = order.m_charges.GetFirst(); charge != nullptr;
             charge = order.m_charges.GetNext()) {
            if (!IsShipping(*charge))
                continue;
            if (block.m_syncShippingLineItem.empty())
                return ConfigurationError(*this, order, document.label,
                                          "Create Line Items for Shipping Charges Selected but no Shipping Charge "
                                          "Item Specified");
            record.m_lines.Add(ChargeLine(block.m_syncShippingLineItem, *charge, 1), LIST_TAIL);
        }
    }
    if (block.m_syncTax == 1) {
        SetRef(record.m_itemSalesTaxRef, block.m_syncTaxInvoice.c_str());
        for (CStoreOrderCharge* charge = order.m_charges.GetFirst(); charge != nullptr;
             charge = order.m_charges.GetNext()) {
            if (!IsTax(*charge))
                continue;
            if (block.m_syncTaxLineItem.empty())
                return ConfigurationError(*this, order, document.label,
                                          "Sales Tax Line Item Selected but no Sales Tax Item Specified");
            record.m_lines.Add(ChargeLine(block.m_syncTaxLineItem, *charge, 0), LIST_TAIL);
        }
    }

    // The customer.
    const bool customersLinked = m_profile.m_customerSyncDirection == 0 || m_profile.m_customerSyncDirection == 1;
    CStoreCustomer* storeCustomer =
        (order.m_customer != nullptr && order.m_customer->m_id > 0 && customersLinked) ? order.m_customer : nullptr;
    // Whatever the direction, a QuickBooks customer found or made for the
    // order's store customer is linked to it: unlinked, the customer phase
    // would send it to the store as a second account.
    CStoreCustomer* orderCustomer =
        (order.m_customer != nullptr && order.m_customer->m_id > 0) ? order.m_customer : nullptr;
    bool chosen = false;
    if (!block.m_customer.empty()) {
        SetRef(record.m_customerRef, block.m_customer.c_str());
        chosen = true;
    }
    if (!chosen && orderCustomer != nullptr && NamesQBRecord(orderCustomer->m_qbListId)) {
        std::unique_ptr<CQBCustomer> linked;
        const Lookup found = Found(Session().FindCustomerByListID(orderCustomer->m_qbListId), &linked);
        if (found == Lookup::Failed)
            return QuickBooksError();
        if (found == Lookup::Found) {
            SetRef(record.m_customerRef, linked->m_header.m_listID);
            chosen = true;
        }
    }
    // The link between the order's store customer and its QuickBooks
    // customer, on both sides.
    auto link = [&](CQBCustomer& customer) {
        if (!SetCustomerCustomFieldInt(customer, QB_OWNER_ID, SyncIdName(), orderCustomer->m_id))
            return QuickBooksError();
        if (!WriteStoreCustomerLink(orderCustomer->m_id, customer))
            return 0;
        ClearPendingAdd(AddKind::Customer, orderCustomer->m_id);
        // Both sides hold the link: a first link, whose values both records
        // take as the direction lets them cross.
        if (m_refusedCustomerLinks.count(orderCustomer->m_id) != 0)
            return 1;
        CopyTextBounded(orderCustomer->m_qbListId, sizeof orderCustomer->m_qbListId, customer.m_header.m_listID);
        return FirstLinkCustomer(customer, *orderCustomer) == 0 ? 0 : 1;
    };
    if (!chosen) {
        std::unique_ptr<CQBCustomer> named;
        Lookup found = FindQBCustomerForOrder(mappings, order, &named);
        if (found == Lookup::Failed)
            return QuickBooksError();
        // A customer of that name (QuickBooks cuts names to 41 characters)
        // linked to another store customer is that one's: booked to it, the
        // order would land on someone else's account. This store customer
        // gets a customer of its own.
        if (found == Lookup::Found && orderCustomer != nullptr && LinkedToOtherCustomer(*named, orderCustomer->m_id))
            found = Lookup::None;
        if (found == Lookup::Found) {
            // A customer of the store customer's name that is linked to no
            // store customer (the one an earlier run added for it and could
            // not link before it stopped, or one the company kept before the
            // store) is its own: linked now, and given the first-link values
            // on both sides, the customer phase does not send it to the store
            // as a new customer.
            if (orderCustomer != nullptr && named->FindDataExt(SyncIdName()) == nullptr && !link(*named))
                return 0;
            SetRef(record.m_customerRef, named->m_header.m_listID);
            chosen = true;
        }
    }
    if (!chosen) {
        CQBCustomer customer(nullptr);
        if (storeCustomer != nullptr)
            ApplyStoreToQBFields(*storeCustomer, customer, MAP_ON_CREATE);
        else
            ApplyStoreToQBByList(mappings, order, customer, MAP_ON_CREATE);
        m_pendingAddFor = orderCustomer != nullptr ? orderCustomer->m_id : 0;
        const int added = AddQBCustomerUniqueName(customer);
        m_pendingAddFor = 0;
        if (!added)
            return QuickBooksError();
        if (storeCustomer != nullptr) {
            if (!ApplyStoreToQBCustomFields(*storeCustomer, customer, MAP_ON_CREATE))
                return QuickBooksError();
        } else if (!ApplyStoreToQBCustomFields(order, customer, MAP_ON_CREATE)) {
            return QuickBooksError();
        }
        if (orderCustomer != nullptr && !link(customer))
            return 0;
        Count(COUNT_QB_CUSTOMERS_ADDED);
        Settings().m_lastCustomer = customer.m_fullName;
        NotifyOwner();
        SetRef(record.m_customerRef, customer.m_header.m_listID);
    }

    // An add of an earlier run whose reply never came may have made the
    // transaction all the same; without its TxnID or a number to find it
    // by, it is looked for among the customer's transactions of its date.
    if (kept && !replied && !refMapped) {
        std::unique_ptr<CQBInvoice> existing;
        const int keptType = made->second.type;
        const Lookup found = FindUnrepliedOrderTransaction(keptType, record, order.m_id, &existing);
        if (found == Lookup::Failed)
            return QuickBooksError();
        if (found == Lookup::Found)
            return SkipPresentOrder(order, keptType, *existing, true);
    }

    // The add. Kept before it goes out, so that a run killed or a reply lost
    // after QuickBooks made the transaction leaves it findable.
    Pump();
    KeepMadeOrder(order.m_id, type, "");
    Log("Creating %s '%s' from Kestrine Order #%d", document.label, record.m_refNumber, order.m_id);
    int added;
    if (type == ORDER_SALES_RECEIPT)
        added = Session().AddSalesReceipt(txn.receipt);
    else if (type == ORDER_SALES_ORDER)
        added = Session().AddSalesOrder(static_cast<CQBSalesOrder*>(&record));
    else
        added = Session().AddInvoice(&record);
    if (!added) {
        // An add QuickBooks answered with an error made nothing. Kept, the
        // entry would send the next run looking among the customer's
        // transactions of the day, where it would take one made by hand.
        // Only an add whose answer never came may have made one.
        if (Session().LastStatus() != nullptr)
            ForgetMadeOrder(order.m_id);
        return QuickBooksError();
    }
    KeepMadeOrder(order.m_id, type, record.m_txnID);

    // The link back to the order. The transaction stands without it; kept
    // by its TxnID, it is found when the order is downloaded again at the
    // next run, and the link written then.
    if (AddTxnCustomFieldInt(record.m_txnID, document.txnType, QB_OWNER_ID, SyncIdName(), order.m_id)) {
        MarkMadeOrderLinked(order.m_id);
    } else {
        const std::string error = Session().GetLastError();
        if (LinkWritten(type, record.m_txnID, order.m_id)) {
            MarkMadeOrderLinked(order.m_id);
        } else {
            SetNonFatalError();
            // Only an order after "Last Order" is downloaded again (Download
            // Orders may name earlier ones).
            m_orderLinkPending = order.m_id > m_profile.m_lastOrder;
            Log("Unable to link %s '%s' to Kestrine Order #%d: %.1000s%s", document.label, record.m_refNumber,
                order.m_id, error.c_str(),
                m_orderLinkPending ? " (the order will be checked again at the next synchronization)" : "");
        }
    }

    // An order whose link is left to the next run counts in that run, which
    // finds the transaction and links it: counted here as well, it would be
    // counted twice; counted only there, an order whose run stopped between
    // the add and the link counts once too.
    if (!m_orderLinkPending)
        CountDownloadedOrder(order, document.label, record.m_refNumber);
    return 1;
}

namespace {

// The three documents' look-ups of one kind (by number, by TxnID).
struct TxnFinders {
    CQBInvoice* (CQBSession::*invoice)(const char*);
    CQBSalesReceipt* (CQBSession::*receipt)(const char*);
    CQBSalesOrder* (CQBSession::*salesOrder)(const char*);
};
const TxnFinders kByRefNumber = {&CQBSession::FindInvoiceByRefNumber, &CQBSession::FindSalesReceiptByRefNumber,
                                 &CQBSession::FindSalesOrderByRefNumber};
const TxnFinders kByTxnID = {&CQBSession::FindInvoiceByTxnID, &CQBSession::FindSalesReceiptByTxnID,
                             &CQBSession::FindSalesOrderByTxnID};

Lookup FindTxn(CSyncEngine& engine, const TxnFinders& finders, int type, const char* key,
               std::unique_ptr<CQBInvoice>* found)
{
    CQBSession& session = engine.Session();
    if (type == ORDER_SALES_RECEIPT) {
        std::unique_ptr<CQBSalesReceipt> receipt;
        const Lookup result = engine.Found((session.*finders.receipt)(key), &receipt);
        *found = std::move(receipt);
        return result;
    }
    if (type == ORDER_SALES_ORDER) {
        std::unique_ptr<CQBSalesOrder> salesOrder;
        const Lookup result = engine.Found((session.*finders.salesOrder)(key), &salesOrder);
        *found = std::move(salesOrder);
        return result;
    }
    return engine.Found((session.*finders.invoice)(key), found);
}

}  // namespace

Lookup CSyncEngine::FindOrderTransaction(int type, const char* refNumber, std::unique_ptr<CQBInvoice>* found)
{
    return FindTxn(*this, kByRefNumber, type, refNumber, found);
}

Lookup CSyncEngine::FindOrderTransactionByTxnID(int type, const char* txnID, std::unique_ptr<CQBInvoice>* found)
{
    return FindTxn(*this, kByTxnID, type, txnID, found);
}

namespace {

// Moves the records a query listed into found, which owns them then.
template <class List>
void MoveAll(List& list, std::vector<std::unique_ptr<CQBInvoice>>& found)
{
    while (list.GetCount() > 0) {
        list.GetFirst();
        auto* record = list.Remove(LIST_HEAD);
        record->SetParent(nullptr);
        found.emplace_back(record);
    }
}

}  // namespace

Lookup CSyncEngine::FindUnrepliedOrderTransaction(int type, CQBInvoice& record, int orderId,
                                                  std::unique_ptr<CQBInvoice>* found)
{
    const char* customer = record.m_customerRef.Get().m_listID;
    if (customer[0] == 0 || record.m_txnDate[0] == 0)
        return Lookup::None;
    std::vector<std::unique_ptr<CQBInvoice>> candidates;
    int result;
    if (type == ORDER_SALES_RECEIPT) {
        CQBSalesReceiptList list(1);
        result = Session().QuerySalesReceiptsOfCustomerOn(customer, record.m_txnDate, &list);
        MoveAll(list, candidates);
    } else if (type == ORDER_SALES_ORDER) {
        CQBSalesOrderList list(1);
        result = Session().QuerySalesOrdersOfCustomerOn(customer, record.m_txnDate, &list);
        MoveAll(list, candidates);
    } else {
        CQBInvoiceList list(1);
        result = Session().QueryInvoicesOfCustomerOn(customer, record.m_txnDate, &list);
        MoveAll(list, candidates);
    }
    const Lookup outcome = Queried(result, static_cast<int>(candidates.size()));
    if (outcome != Lookup::Found)
        return outcome;
    // Linked to the order: the add's own, whose link a later run wrote.
    // Else the first one linked to nothing that no other kept order made.
    std::unique_ptr<CQBInvoice>* unlinked = nullptr;
    for (std::unique_ptr<CQBInvoice>& candidate : candidates) {
        const CQBDataExt* own = candidate->FindDataExt(SyncIdName());
        if (own != nullptr && std::atoi(own->m_dataExtValue) == orderId) {
            *found = std::move(candidate);
            return Lookup::Found;
        }
        if (unlinked != nullptr || own != nullptr || ForeignLink(*candidate, SyncIdName()) != nullptr)
            continue;
        bool another = false;
        for (const auto& made : m_profile.m_madeOrders)
            another = another || (made.first != orderId && made.second.txnID == candidate->m_txnID);
        if (!another)
            unlinked = &candidate;
    }
    if (unlinked == nullptr)
        return Lookup::None;
    *found = std::move(*unlinked);
    return Lookup::Found;
}

void CSyncEngine::KeepMadeOrder(int orderId, int type, const char* txnID)
{
    CStoreProfile::MadeOrder& made = m_profile.m_madeOrders[orderId];
    made.type = type;
    made.linked = false;
    made.txnID = txnID;
    m_profile.SaveMadeOrders();
}

void CSyncEngine::ForgetMadeOrder(int orderId)
{
    if (m_profile.m_madeOrders.erase(orderId) != 0)
        m_profile.SaveMadeOrders();
}

void CSyncEngine::MarkMadeOrderLinked(int orderId)
{
    auto made = m_profile.m_madeOrders.find(orderId);
    if (made == m_profile.m_madeOrders.end())
        return;
    // An order at or before "Last Order" is downloaded again by nothing
    // but Download Orders, whose user sees the link.
    if (orderId <= m_profile.m_lastOrder)
        m_profile.m_madeOrders.erase(made);
    else
        made->second.linked = true;
    m_profile.SaveMadeOrders();
}

void CSyncEngine::ForgetPassedOrders()
{
    bool changed = false;
    for (auto made = m_profile.m_madeOrders.begin(); made != m_profile.m_madeOrders.end();) {
        if (made->second.linked && made->first <= m_profile.m_lastOrder) {
            made = m_profile.m_madeOrders.erase(made);
            changed = true;
        } else {
            ++made;
        }
    }
    if (changed)
        m_profile.SaveMadeOrders();
}

bool CSyncEngine::LinkWritten(int type, const char* txnID, int orderId)
{
    // A link whose reply was lost may stand all the same; the next run
    // would find it and take the order as counted before.
    std::unique_ptr<CQBInvoice> txn;
    if (FindOrderTransactionByTxnID(type, txnID, &txn) != Lookup::Found)
        return false;
    const CQBDataExt* link = txn->FindDataExt(SyncIdName());
    return link != nullptr && std::atoi(link->m_dataExtValue) == orderId;
}

void CSyncEngine::CountDownloadedOrder(const CStoreOrder& order, const char* label, const char* refNumber)
{
    char lastOrder[512];
    std::snprintf(lastOrder, sizeof lastOrder, "Order #%d/%s %s - %s %s - $%.2f", order.m_id, label, refNumber,
                  order.m_billFname, order.m_billLname, order.m_total);
    Settings().m_lastOrder = lastOrder;
    CountOrder(order.m_total);
    NotifyOwner();
}
