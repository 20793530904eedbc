// A store customer ("Customer" element, with "CustomField" children), read
// from the customer lists and inside an order. Like a product it keeps
// change bits for the fields the program set.
#pragma once

#include "common/LinkedList.h"
#include "store/StoreAddress.h"
#include "store/StoreCustomFieldOwner.h"

struct StoreCustomerData {
    int m_id;
    int m_pgrpCount;
    char m_login[51];
    char m_pwEmail[51];
    char m_password[41];
    // The QuickBooks ListID the customer is linked to; "none" once that
    // QuickBooks record was found missing.
    char m_qbListId[128];
    // Non-zero for a customer deleted in the store.
    int m_deleted;
};

class CStoreCustomer : public StoreCustomerData, public StoreAddressData, public CStoreCustomFieldOwner {
public:
    explicit CStoreCustomer(CXmlElementHandler* parent = nullptr);

    // The changed fields as the connector's customer send takes them.
    void WriteChanges(const StoreFormWriter& write) const;
    // Every field that a send can carry, whatever the change bits say.
    void WriteAllFields(const StoreFormWriter& write) const;
    // The field that a send carries under this form name, or null.
    const StoreField* SentField(const char* formName) const;

    CStoreDerivedNames m_names;

protected:
    // The derived names ("ship_name", "bill_lastfirst", ...).
    const char* GetDerivedField(const char* name) override;
};

typedef CLinkedList<CStoreCustomer> CStoreCustomerList;
