// The first-link rule: where a store record and a QuickBooks record are
// linked for the first time (by an order, by either pass, by a numbered
// name, by an add settled at the next run, or a pair linked before any
// agreement was kept), neither side has changed anything the other should
// take over blindly. A value filled on one side and empty or absent on the
// other is kept and copied across; a value filled on both sides is decided
// by the conflict rule; both records end holding what each can of it, and
// that is their first agreement.
#include "sync/SyncEngine.h"

#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "common/StoreProfile.h"
#include "common/ItemNameForm.h"
#include "common/TextCompare.h"
#include "common/TextCopy.h"
#include "common/Value.h"
#include "store/StoreCustomer.h"
#include "store/StoreProduct.h"

namespace {

// Whether a first link copies a value over the other side's: never an
// empty one, always into an empty one, and between two filled ones that
// differ only when the copying side wins.
bool TakesAtFirstLink(const void* from, int fromType, const void* to, int toType, bool fromWins, bool qbIsFrom,
                      size_t qbWidth, bool flag)
{
    if (IsEmptyValue(from, fromType, flag))
        return false;
    if (IsEmptyValue(to, toType, flag))
        return true;
    const bool same = qbIsFrom ? SameValue(from, fromType, to, toType, qbWidth)
                               : SameValue(to, toType, from, fromType, qbWidth);
    return !same && fromWins;
}

template <class Record>
const void* QBSideValue(Record& record, const CFieldMapping& mapping, int* type)
{
    if (mapping.m_flags & MAP_QB_CUSTOM) {
        if (const CQBDataExt* field = record.FindDataExt(mapping.GetQBName())) {
            *type = VALUE_TEXT;
            return field->m_dataExtValue;
        }
        return nullptr;
    }
    return record.GetField(mapping.GetQBField(), type);
}

// StoreChangesFor's filter for either kind of record; width gives what
// QuickBooks keeps of a text field.
template <class Record>
CopyFilter StoreChangesOf(const CPairLayout& layout, const CAgreement& kept, const SideValues& qbNow, Record& record,
                          std::function<size_t(const char*)> width)
{
    return [&layout, &record, agreedStore = kept.store, agreedQB = kept.qb, qbNow,
            width = std::move(width)](const CFieldMapping& mapping, const void* value, int type) {
        const int index = layout.StoreIndex(mapping.GetStoreField());
        if (index < 0 || static_cast<size_t>(index) >= agreedStore.size() ||
            agreedStore[static_cast<size_t>(index)] != HashValue(value, type))
            return true;
        const bool empty = IsEmptyValue(value, type, IsFlagField(mapping.GetStoreField()));
        const bool custom = (mapping.m_flags & MAP_QB_CUSTOM) != 0;
        const int qbIndex = layout.QBIndex(custom ? mapping.GetQBName() : mapping.GetQBField());
        if (qbIndex >= 0 && static_cast<size_t>(qbIndex) < qbNow.size() &&
            static_cast<size_t>(qbIndex) < agreedQB.size()) {
            const size_t at = static_cast<size_t>(qbIndex);
            // QuickBooks changed the field too: the store's value wins it
            // back, an empty one only where both were empty when they last
            // agreed (not over an amount a first link kept in QuickBooks).
            return qbNow[at] != agreedQB[at] && (!empty || IsEmptyHash(agreedQB[at]));
        }
        if (empty)
            return false;
        int currentType = 0;
        const void* current = QBSideValue(record, mapping, &currentType);
        return !SameValue(current, currentType, value, type, custom ? 0 : width(mapping.GetQBField()));
    };
}

bool IsStock(const CFieldMapping& mapping)
{
    return TextEqualsNoCase(mapping.GetQBField(), "quantityonhand") ||
           TextEqualsNoCase(mapping.GetStoreField(), "inventory_stock");
}

// How a pair without an agreement takes values: a side that alone changed
// since the last run gives all of them, as before agreements were kept.
struct LinkPolicy {
    ChangeHints hints;
    bool qbNewer;
    bool storeNewer;
    explicit LinkPolicy(const ChangeHints& given)
        : hints(given), qbNewer(given.qb == 1 && given.store == 0), storeNewer(given.store == 1 && given.qb == 0)
    {
    }
    // Whether a value goes over the other side's: fromQB, QuickBooks' over
    // the store's. Between two filled values, a side known not to have
    // changed since the last run gives way to the other; else the conflict
    // rule decides.
    bool Takes(bool fromQB, bool qbWins, const CFieldMapping& mapping, const void* from, int fromType, const void* to,
               int toType, size_t qbWidth) const
    {
        const bool flag = IsFlagField(mapping.GetStoreField()) || IsFlagField(mapping.GetQBField());
        if (qbNewer || storeNewer)
            return fromQB == qbNewer;
        bool fromWins = fromQB ? qbWins : !qbWins;
        if (hints.qb == 0 && hints.store != 0)
            fromWins = !fromQB;
        else if (hints.store == 0 && hints.qb != 0)
            fromWins = fromQB;
        return TakesAtFirstLink(from, fromType, to, toType, fromWins, fromQB, qbWidth, flag);
    }
    // Whether the item's tax code and the product's taxable flag go from
    // QuickBooks to the store (else from the store), where both are known.
    bool TaxFromQB(bool qbWins) const
    {
        if (qbNewer || storeNewer)
            return qbNewer;
        if (hints.qb == 0 && hints.store != 0)
            return false;
        if (hints.store == 0 && hints.qb != 0)
            return true;
        return qbWins;
    }
};

}  // namespace

CopyFilter CSyncEngine::StoreChangesFor(const CPairLayout& layout, const CAgreement& kept, const SideValues& qbNow,
                                        CQBItem& item)
{
    const int kind = item.m_kind;
    return StoreChangesOf(layout, kept, qbNow, item,
                          [this, kind](const char* field) { return QBItemTextWidth(kind, field); });
}

CopyFilter CSyncEngine::StoreChangesFor(const CPairLayout& layout, const CAgreement& kept, const SideValues& qbNow,
                                        CQBCustomer& customer)
{
    return StoreChangesOf(layout, kept, qbNow, customer,
                          [this](const char* field) { return QBCustomerTextWidth(field); });
}

bool CSyncEngine::TaxCodeGoes(const CPairLayout& layout, const CAgreement& kept, const SideValues& qbNow,
                              const SideValues& storeNow)
{
    auto changed = [](const SideValues& now, const SideValues& agreed, int index) {
        return index < 0 || static_cast<size_t>(index) >= now.size() || static_cast<size_t>(index) >= agreed.size() ||
               now[static_cast<size_t>(index)] != agreed[static_cast<size_t>(index)];
    };
    return changed(storeNow, kept.store, layout.StoreIndex("taxable")) ||
           changed(qbNow, kept.qb, layout.QBIndex("salestaxcoderef"));
}

void CSyncEngine::HintsFromHistory(AddKind kind, int storeId, const char* listID, const char* editSequence,
                                   const CPairLayout* layout, const SideValues& qbNow, const SideValues& storeNow,
                                   ChangeHints& hints)
{
    // What the pair last agreed on, where some of it holds under these
    // mappings (a mapping added or removed since, or a first link whose
    // link never reached QuickBooks, settled since): the fields it knows
    // tell which side changed, not a clock.
    CAgreement fitted;
    std::vector<bool> qbKnown;
    std::vector<bool> storeKnown;
    if (layout != nullptr && m_pairs.Partial(kind, storeId, listID, *layout, &fitted, &qbKnown, &storeKnown)) {
        hints.qb = DiffersKnown(qbNow, fitted.qb, qbKnown) ? 1 : 0;
        hints.store = DiffersKnown(storeNow, fitted.store, storeKnown) ? 1 : 0;
        return;
    }
    // Linked by the version before agreements were kept: a record that
    // still holds the EditSequence that version's own last write left is
    // unchanged since, though its time is later than the stamp.
    const std::string* earlier = EarlierQBWrite(kind, listID);
    if (earlier != nullptr && editSequence != nullptr)
        hints.qb = *earlier == editSequence ? 0 : 1;
}

const std::string* CSyncEngine::EarlierQBWrite(AddKind kind, const char* listID) const
{
    const auto earlier = m_profile.m_earlierQBWrites.find(std::string(kind == AddKind::Customer ? "Customer " : "Item ") +
                                                          (listID != nullptr ? listID : ""));
    return earlier != m_profile.m_earlierQBWrites.end() ? &earlier->second : nullptr;
}

bool CSyncEngine::KnowsHistory(AddKind kind, int storeId, const char* listID, const CPairLayout* layout)
{
    CAgreement fitted;
    if (layout != nullptr && m_pairs.Partial(kind, storeId, listID, *layout, &fitted, nullptr, nullptr))
        return true;
    return EarlierQBWrite(kind, listID) != nullptr;
}

int CSyncEngine::FirstLinkItem(CQBItem& item, CStoreProduct& store, bool withStock, ChangeHints hints)
{
    const CPairLayout* layout = ItemLayout(item.m_kind);
    const SideValues qbBefore = layout != nullptr ? ValuesOf(item) : SideValues();
    const SideValues storeBefore = layout != nullptr ? StoreValuesOf(*layout, store) : SideValues();
    if (layout != nullptr)
        HintsFromHistory(AddKind::Item, store.m_id, item.m_header.m_listID, item.m_header.m_editSequence, layout,
                         qbBefore, storeBefore, hints);
    const LinkPolicy policy(hints);
    const int direction = m_profile.m_productSyncDirection;
    const bool qbWins = QuickBooksWins(ResolutionFor(item));
    const bool toStore = direction == 0 || direction == 2 || (hints.storePass && qbWins);
    const bool toQB = direction == 0 || direction == 1;
    const int kind = item.m_kind;

    CStoreProduct send;
    send.m_id = store.m_id;
    CopyTextBounded(send.m_qbListId, sizeof send.m_qbListId, item.m_header.m_listID);
    const std::string componentsTax = item.m_salesTaxCodeRef.Get().m_listID;
    // QuickBooks' values for the store first, judged before anything of
    // the item changes.
    if (toStore && layout != nullptr) {
        CopyScope copy(*this, [&](const CFieldMapping& mapping, const void* value, int type) {
            if (IsStock(mapping))
                return false;
            int currentType = 0;
            const void* current = store.GetField(mapping.GetStoreField(), &currentType);
            const size_t width = (mapping.m_flags & MAP_QB_CUSTOM) ? 0 : QBItemTextWidth(kind, mapping.GetQBField());
            return policy.Takes(true, qbWins, mapping, value, type, current, currentType, width);
        });
        ApplyQBToStoreItemFields(item, send, MAP_ON_UPDATE);
        // The item's tax code says taxable or not (a code that is neither
        // says nothing): the product follows it where QuickBooks wins.
        const char* code = item.m_salesTaxCodeRef.Get().m_listID;
        const int taxable = TextEqualsNoCase(code, m_profile.m_productTaxableTaxCode.c_str())      ? 1
                            : TextEqualsNoCase(code, m_profile.m_productNonTaxableTaxCode.c_str()) ? 0
                                                                                                     : -1;
        if (taxable >= 0 && taxable != store.m_taxable && (policy.TaxFromQB(qbWins) || !toQB))
            send.SetField("taxable", &taxable, VALUE_INT);
    }
    if (withStock) {
        int onHand = item.m_quantityOnHand;
        send.SetField("inventory_stock", &onHand, VALUE_INT);
    }
    CopyFilter fromStore = [&](const CFieldMapping& mapping, const void* value, int type) {
        if (IsStock(mapping))
            return false;
        int currentType = 0;
        const void* current = QBSideValue(item, mapping, &currentType);
        const size_t width = (mapping.m_flags & MAP_QB_CUSTOM) ? 0 : QBItemTextWidth(kind, mapping.GetQBField());
        return policy.Takes(false, qbWins, mapping, value, type, current, currentType, width);
    };
    if (toQB && layout != nullptr) {
        // An item named by number beside another product's keeps its name:
        // the code's own form is that other item's.
        const std::string itemName = item.m_name;
        {
            CopyScope copy(*this, fromStore);
            ApplyStoreToQBItemFields(store, item, MAP_ON_UPDATE);
        }
        if (IsNumberedNameOf(itemName.c_str(), store.m_code))
            CopyTextBounded(item.m_name, sizeof item.m_name, itemName.c_str());
        const char* code = item.m_salesTaxCodeRef.Get().m_listID;
        const bool known = TextEqualsNoCase(code, m_profile.m_productTaxableTaxCode.c_str()) ||
                           TextEqualsNoCase(code, m_profile.m_productNonTaxableTaxCode.c_str());
        if (!known || !toStore || !policy.TaxFromQB(qbWins))
            SetItemTaxCode(store, item);
    }
    const SideValues qbAfter = layout != nullptr ? ValuesOf(item) : SideValues();
    const bool writesQB = qbAfter != qbBefore;
    SideValues willHold;
    if (layout != nullptr) {
        m_pairs.Begin(AddKind::Item, store.m_id, item.m_header.m_listID, *layout, nullptr, qbBefore, storeBefore,
                  item.m_header.m_editSequence);
        willHold = CPairAgreements::StoreWillHold(*layout, storeBefore, send);
        if (!m_pairs.WillLeave(qbAfter, willHold, writesQB, true))
            return AgreementError();
    }
    if (writesQB) {
        if (!ModifyItemFor(item, store, componentsTax))
            return QuickBooksError();
        Count(COUNT_QB_PRODUCTS_UPDATED);
    }
    if (toQB && layout != nullptr) {
        CopyScope copy(*this, fromStore);
        if (!ApplyStoreToQBItemCustomFields(store, item, MAP_ON_UPDATE))
            return QuickBooksError();
    }
    // Nothing to give the store and its link in place: no send.
    const bool storeLinked = TextEqualsNoCase(store.m_qbListId, item.m_header.m_listID);
    const bool sends = !storeLinked || willHold != storeBefore || send.m_changeBits != 0;
    if (sends) {
        Pump();
        // Values the link decided the store takes, from the product as just
        // read, go whatever the store's mark of an edit it has not reported
        // (a full scan reads marked products too); a send of the link alone
        // leaves that mark to the store where it wins.
        const bool fills = willHold != storeBefore;
        if (!Store().SyncProduct(&send, STORE_SYNC_CLEAR_CHANGED | (qbWins || fills ? STORE_SYNC_OVERWRITE : 0),
                                 toStore ? &m_profile.m_productPriceGroups : nullptr,
                                 toStore ? &m_profile.m_productAvailabilityGroups : nullptr)) {
            m_pairs.Failed();
            return ClassifyStoreFailure("Tandrel_Product") == StoreRefusal::Failed ? StoreError() : -1;
        }
    }
    if (layout != nullptr) {
        const SideValues held = sends ? CPairAgreements::StoreHolds(*layout, storeBefore, willHold, send) : willHold;
        if (held == willHold ? !m_pairs.Left(ValuesOf(item), held) : !m_pairs.Forget(AddKind::Item, store.m_id))
            return AgreementError();
    }
    // The store's reply holds what it keeps.
    if (sends)
        store.m_inventoryStock = send.m_inventoryStock;
    return 1;
}

int CSyncEngine::FirstLinkCustomer(CQBCustomer& customer, CStoreCustomer& store, ChangeHints hints)
{
    const CPairLayout& layout = CustomerLayout();
    const SideValues qbBefore = ValuesOf(customer);
    const SideValues storeBefore = StoreValuesOf(layout, store);
    HintsFromHistory(AddKind::Customer, store.m_id, customer.m_header.m_listID, customer.m_header.m_editSequence,
                     &layout, qbBefore, storeBefore, hints);
    const LinkPolicy policy(hints);
    const int direction = m_profile.m_customerSyncDirection;
    const bool qbWins = QuickBooksWins(m_profile.m_customerSyncResolution);
    const bool toStore = direction == 0 || direction == 2 || (hints.storePass && qbWins);
    const bool toQB = direction == 0 || direction == 1;

    CStoreCustomer send;
    send.m_id = store.m_id;
    CopyTextBounded(send.m_qbListId, sizeof send.m_qbListId, customer.m_header.m_listID);
    if (toStore) {
        CopyScope copy(*this, [&](const CFieldMapping& mapping, const void* value, int type) {
            int currentType = 0;
            const void* current = store.GetField(mapping.GetStoreField(), &currentType);
            const size_t width = (mapping.m_flags & MAP_QB_CUSTOM) ? 0 : QBCustomerTextWidth(mapping.GetQBField());
            return policy.Takes(true, qbWins, mapping, value, type, current, currentType, width);
        });
        ApplyQBToStoreFields(customer, send, MAP_ON_UPDATE);
    }
    CopyFilter fromStore = [&](const CFieldMapping& mapping, const void* value, int type) {
        int currentType = 0;
        const void* current = QBSideValue(customer, mapping, &currentType);
        const size_t width = (mapping.m_flags & MAP_QB_CUSTOM) ? 0 : QBCustomerTextWidth(mapping.GetQBField());
        return policy.Takes(false, qbWins, mapping, value, type, current, currentType, width);
    };
    const std::string readName = customer.m_name;
    if (toQB) {
        CopyScope copy(*this, fromStore);
        ApplyStoreToQBFields(store, customer, MAP_ON_UPDATE);
    }
    // A name read with characters outside the code page stays as QuickBooks
    // holds it.
    customer.m_keepName = readName == customer.m_name;
    const SideValues qbAfter = ValuesOf(customer);
    const bool writesQB = qbAfter != qbBefore;
    m_pairs.Begin(AddKind::Customer, store.m_id, customer.m_header.m_listID, layout, nullptr, qbBefore, storeBefore,
              customer.m_header.m_editSequence);
    const SideValues willHold = CPairAgreements::StoreWillHold(layout, storeBefore, send);
    if (!m_pairs.WillLeave(qbAfter, willHold, writesQB, true))
        return AgreementError();
    if (writesQB) {
        Log("Updating QB Customer '%s'/Kestrine Customer '%s'", customer.m_name, store.m_login);
        if (!ModifyQBCustomer(customer)) {
            // As any customer update QuickBooks refuses: logged, and the pair
            // stays a first link for the run that tries again. One that got
            // no answer may have taken: in flight, for the next run to settle.
            if (Session().LastStatus() == nullptr)
                m_pairs.Failed();
            else if (!m_pairs.Forget(AddKind::Customer, store.m_id))
                return AgreementError();
            SetNonFatalError();
            Log("Unable to update QuickBooks customer '%s'.  Please verify that the customer's information is "
                "complete.  The error message was: %.512s",
                customer.m_name, m_session->GetLastError());
            return -2;
        }
        Count(COUNT_QB_CUSTOMERS_UPDATED);
    }
    if (toQB) {
        CopyScope copy(*this, fromStore);
        if (!ApplyStoreToQBCustomFields(store, customer, MAP_ON_UPDATE))
            return QuickBooksError();
    }
    // Nothing to give the store and its link in place: no send.
    const bool sends = !TextEqualsNoCase(store.m_qbListId, customer.m_header.m_listID) || willHold != storeBefore ||
                       send.m_changeBits != 0;
    if (sends) {
        Pump();
        // As a product's link: what the store takes was decided from the
        // customer as just read.
        const bool fills = willHold != storeBefore;
        if (!m_store->SyncCustomer(&send, STORE_SYNC_CLEAR_CHANGED | (qbWins || fills ? STORE_SYNC_OVERWRITE : 0),
                                   toStore ? &m_profile.m_customerPriceGroups : nullptr,
                                   toStore ? &m_profile.m_customerAvailabilityGroups : nullptr,
                                   toStore ? &m_profile.m_customerMailingLists : nullptr)) {
            m_pairs.Failed();
            return ClassifyStoreFailure("Tandrel_Customer") == StoreRefusal::Failed ? StoreError() : -1;
        }
    }
    const SideValues held = sends ? CPairAgreements::StoreHolds(layout, storeBefore, willHold, send) : willHold;
    if (held == willHold ? !m_pairs.Left(ValuesOf(customer), held) : !m_pairs.Forget(AddKind::Customer, store.m_id))
        return AgreementError();
    return 1;
}
