// The root handler of every connector reply. It keeps the reply's Status,
// the last Passphrase prompt and the document's version, and hands each
// record element to the target or list that the caller set for the post;
// an element without a destination is skipped, and its children are
// dispatched as if they stood at the top level.
#pragma once

#include "common/XmlElementHandler.h"
#include "store/StoreCustomField.h"
#include "store/StoreCustomer.h"
#include "store/StoreIdentity.h"
#include "store/StoreLink.h"
#include "store/StoreListItem.h"
#include "store/StoreOrder.h"
#include "store/StorePassphrase.h"
#include "store/StorePaymentMethod.h"
#include "store/StoreProduct.h"
#include "store/StoreStatus.h"

class CStoreResponseRoot : public CXmlElementHandler {
public:
    CStoreResponseRoot();
    ~CStoreResponseRoot() override;

    CXmlElementHandler* OnTag(const char* name) override;
    // "version" and "encoding" of any tag that reaches the root.
    void OnAttribute(const char* name, const char* value) override;

    // Destinations, none owned, null until set; a caller sets what its post
    // wants and sets it back to null afterwards. A target receives every
    // element of its kind and becomes the root's child.
    virtual void SetStoreTarget(CStoreIdentity* store);
    virtual void SetProductTarget(CStoreProduct* product);
    virtual void SetProductList(CStoreProductList* list);
    virtual void SetPaymentMethodList(CStorePaymentMethodList* list);
    virtual void SetOrderTarget(CStoreOrder* order);
    virtual void SetOrderList(CStoreOrderList* list);
    virtual void SetCustomerTarget(CStoreCustomer* customer);
    virtual void SetCustomerList(CStoreCustomerList* list);
    virtual void SetListItemList(CStoreListItemList* list);
    virtual void SetLinkList(CStoreLinkList* list);
    virtual void SetCustomFieldList(CStoreCustomFieldList* list);
    // The last Status's message, or "" when the reply had no Status.
    virtual const char* GetStatusMessage() const;

    // Call before each post: drops the previous reply's Status and version
    // and forgets its encoding. The Passphrase stays.
    void BeginReply();

    // Null when the reply had no Status.
    CStoreStatus* GetStatus() const { return m_status; }
    // The last prompt; kept across posts until the next "Passphrase" element.
    CStorePassphrase* GetPassphrase() const { return m_passphrase; }
    void DeletePassphrase();
    // The last "version" attribute of the reply ("" when none).
    const char* GetVersion() const { return m_version; }

private:
    CXmlElementHandler* OpenStatus();
    CXmlElementHandler* OpenPassphrase();
    CXmlElementHandler* OpenStore();
    CXmlElementHandler* OpenProduct();
    CXmlElementHandler* OpenPaymentMethod();
    CXmlElementHandler* OpenOrder();
    CXmlElementHandler* OpenCustomer();
    CXmlElementHandler* OpenListItem();
    CXmlElementHandler* OpenLink();
    CXmlElementHandler* OpenCustomField();

    char m_version[15];
    CStoreStatus* m_status;
    CStorePassphrase* m_passphrase;

    CStoreIdentity* m_storeTarget;
    CStoreProduct* m_productTarget;
    CStoreProductList* m_productList;
    CStorePaymentMethodList* m_paymentMethodList;
    CStoreOrder* m_orderTarget;
    CStoreOrderList* m_orderList;
    CStoreCustomer* m_customerTarget;
    CStoreCustomerList* m_customerList;
    CStoreListItemList* m_listItemList;
    CStoreLinkList* m_linkList;
    CStoreCustomFieldList* m_customFieldList;
};
