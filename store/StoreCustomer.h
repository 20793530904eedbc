// A store customer ("Customer" element, with "CustomField" children), read
// from the customer lists and inside an order. Like a product it keeps
// change bits for the fields the program set.
#pragma once

#include "common/LinkedList.h"
#include "store/StoreAddress.h"
#include "store/StoreCustomField.h"
#include "store/StoreRecord.h"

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

class CStoreCustomer : public StoreCustomerData, public StoreAddressData, public CStoreRecord {
public:
    explicit CStoreCustomer(CXmlElementHandler* parent = nullptr);

    CXmlElementHandler* OnTag(const char* name) override;
    CXmlElementHandler* OnStartTagEnd(int selfClosing) override;

    // The named fields, the derived names ("ship_name", "bill_lastfirst",
    // ...), then the custom fields by id.
    const void* GetField(const char* name, int* type) override;
    // A name with ':' addresses a custom field (added when missing).
    void SetField(const char* name, const void* value, int type) override;

    // Every field, change bit and custom field cleared.
    void Clear();

    // The changed fields as the connector's customer send takes them.
    void WriteChanges(const StoreFormWriter& write) const;

    int m_changeBits;
    CStoreDerivedNames m_names;
    CStoreCustomFieldList m_customFields;
};

typedef CLinkedList<CStoreCustomer> CStoreCustomerList;
