/*
 * Dispatches the elements of a connector reply by name to the record that should receive them.
 * Status and Passphrase records are created and owned here, each new element replacing the last;
 * the other kinds go to a caller-set target, which is re-entered for each element, or else to a
 * list, which gets a new record per element. Targets and lists are not owned, and every record is
 * parented to the root so that control returns here when its element ends.
 */
#include "store/StoreResponseRoot.h"

#include <memory>

#include "common/TextCompare.h"

namespace {

// Appends a new record to list and makes it current.
template <class Record, class List>
CXmlElementHandler* Append(List* list, CXmlElementHandler* parent)
{
    // The list takes the new record through unique_ptr, and the record's parent is the root, so
    // control comes back here after its element.
    return list->AddOwned(std::unique_ptr<Record>(new Record(parent)));
}

}  // namespace

CStoreResponseRoot::CStoreResponseRoot()
    : CXmlElementHandler(nullptr),
      m_version{},
      m_status(nullptr),
      m_passphrase(nullptr),
      m_storeTarget(nullptr),
      m_productTarget(nullptr),
      m_productList(nullptr),
      m_paymentMethodList(nullptr),
      m_orderTarget(nullptr),
      m_orderList(nullptr),
      m_customerTarget(nullptr),
      m_customerList(nullptr),
      m_listItemList(nullptr),
      m_linkList(nullptr),
      m_customFieldList(nullptr)
{
}

// Only Status and Passphrase are deleted; targets and lists belong to the caller.
CStoreResponseRoot::~CStoreResponseRoot()
{
    delete m_status;
    delete m_passphrase;
}

void CStoreResponseRoot::BeginReply()
{
    // Otherwise the previous reply's Status would still report its message for a reply that has
    // none.
    delete m_status;
    m_status = nullptr;
    m_version[0] = 0;
    // A reply that declares no encoding must not be converted because the
    // previous one declared utf-8.
    SetEncodingMode(XML_ENCODING_UNKNOWN);
}

void CStoreResponseRoot::DeletePassphrase()
{
    delete m_passphrase;
    m_passphrase = nullptr;
}

const char* CStoreResponseRoot::GetStatusMessage() const
{
    return m_status ? m_status->m_message : "";
}

CXmlElementHandler* CStoreResponseRoot::OnTag(const char* name)
{
    // In this order; an element whose destination is not set, and any
    // other element, leaves the root current.
    static const struct {
        const char* element;
        CXmlElementHandler* (CStoreResponseRoot::*open)();
    } kElements[] = {
        {"Status",        &CStoreResponseRoot::OpenStatus},
        {"Passphrase",    &CStoreResponseRoot::OpenPassphrase},
        {"Store",         &CStoreResponseRoot::OpenStore},
        {"Product",       &CStoreResponseRoot::OpenProduct},
        {"PaymentMethod", &CStoreResponseRoot::OpenPaymentMethod},
        {"Order",         &CStoreResponseRoot::OpenOrder},
        {"Customer",      &CStoreResponseRoot::OpenCustomer},
        {"ListItem",      &CStoreResponseRoot::OpenListItem},
        {"A",             &CStoreResponseRoot::OpenLink},
        {"CustomField",   &CStoreResponseRoot::OpenCustomField},
    };
    // Names compare without case, so "product" also opens a product. When an opener returns null
    // the root stays current: with no product target or list, a Product's CustomField children
    // still reach the custom field list if one is set.
    for (const auto& e : kElements) {
        if (TextEqualsNoCase(name, e.element)) {
            CXmlElementHandler* next = (this->*e.open)();
            return next ? next : this;
        }
    }
    return this;
}

void CStoreResponseRoot::OnAttribute(const char* name, const char* value)
{
    if (TextEqualsNoCase(name, "version")) {
        // The value is entity-decoded into the 15-byte buffer; a later "version" overwrites it.
        DecodeXmlText(value, -1, m_version, sizeof(m_version));
        return;
    }
    CXmlElementHandler::OnAttribute(name, value);
}

CXmlElementHandler* CStoreResponseRoot::OpenStatus()
{
    // A second Status in one reply replaces the first.
    delete m_status;
    m_status = nullptr;
    m_status = new CStoreStatus(this);
    return m_status;
}

// Kept across replies, since BeginReply leaves it alone; only a new Passphrase element or
// DeletePassphrase replaces it.
CXmlElementHandler* CStoreResponseRoot::OpenPassphrase()
{
    delete m_passphrase;
    m_passphrase = nullptr;
    m_passphrase = new CStorePassphrase(this);
    return m_passphrase;
}

CXmlElementHandler* CStoreResponseRoot::OpenStore()
{
    return m_storeTarget ? m_storeTarget->Enter() : nullptr;
}

CXmlElementHandler* CStoreResponseRoot::OpenProduct()
{
    // A target takes precedence over a list: with both set, every Product goes into the target and
    // the list gets nothing.
    if (m_productTarget)
        return m_productTarget->Enter();
    return m_productList ? Append<CStoreProduct>(m_productList, this) : nullptr;
}

CXmlElementHandler* CStoreResponseRoot::OpenPaymentMethod()
{
    return m_paymentMethodList ? Append<CStorePaymentMethod>(m_paymentMethodList, this) : nullptr;
}

CXmlElementHandler* CStoreResponseRoot::OpenOrder()
{
    if (m_orderTarget)
        return m_orderTarget->Enter();
    return m_orderList ? Append<CStoreOrder>(m_orderList, this) : nullptr;
}

CXmlElementHandler* CStoreResponseRoot::OpenCustomer()
{
    if (m_customerTarget)
        return m_customerTarget->Enter();
    return m_customerList ? Append<CStoreCustomer>(m_customerList, this) : nullptr;
}

CXmlElementHandler* CStoreResponseRoot::OpenListItem()
{
    return m_listItemList ? Append<CStoreListItem>(m_listItemList, this) : nullptr;
}

CXmlElementHandler* CStoreResponseRoot::OpenLink()
{
    return m_linkList ? Append<CStoreLink>(m_linkList, this) : nullptr;
}

CXmlElementHandler* CStoreResponseRoot::OpenCustomField()
{
    return m_customFieldList ? Append<CStoreCustomField>(m_customFieldList, this) : nullptr;
}

void CStoreResponseRoot::SetStoreTarget(CStoreIdentity* store)
{
    // The target is re-parented to this root, so its Parent() returns here when its element ends,
    // whoever created it.
    m_storeTarget = store;
    if (store)
        store->SetParent(this);
}

void CStoreResponseRoot::SetProductTarget(CStoreProduct* product)
{
    m_productTarget = product;
    if (product)
        product->SetParent(this);
}

void CStoreResponseRoot::SetProductList(CStoreProductList* list)
{
    m_productList = list;
}

void CStoreResponseRoot::SetPaymentMethodList(CStorePaymentMethodList* list)
{
    m_paymentMethodList = list;
}

void CStoreResponseRoot::SetOrderTarget(CStoreOrder* order)
{
    m_orderTarget = order;
    if (order)
        order->SetParent(this);
}

void CStoreResponseRoot::SetOrderList(CStoreOrderList* list)
{
    m_orderList = list;
}

void CStoreResponseRoot::SetCustomerTarget(CStoreCustomer* customer)
{
    m_customerTarget = customer;
    if (customer)
        customer->SetParent(this);
}

void CStoreResponseRoot::SetCustomerList(CStoreCustomerList* list)
{
    m_customerList = list;
}

void CStoreResponseRoot::SetListItemList(CStoreListItemList* list)
{
    m_listItemList = list;
}

void CStoreResponseRoot::SetLinkList(CStoreLinkList* list)
{
    m_linkList = list;
}

void CStoreResponseRoot::SetCustomFieldList(CStoreCustomFieldList* list)
{
    m_customFieldList = list;
}
