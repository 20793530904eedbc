// A store order ("Order", with "OrderCharge", "OrderItem", "PaymentField"
// and "Customer" children). Orders are read, never sent back: mappings can
// read the id, the prefixed number and the address, but set nothing.
#pragma once

#include "common/LinkedList.h"
#include "store/StoreAddress.h"
#include "store/StoreCustomer.h"
#include "store/StoreOrderCharge.h"
#include "store/StoreOrderItem.h"
#include "store/StorePaymentField.h"
#include "store/StoreRecord.h"

struct StoreOrderData {
    int m_id;
    // The order number with the document settings' prefix; set by the
    // order synchronization, never by a reply.
    char m_prefixedId[22];
    int m_batchId;
    int m_processed;
    // The order time as a decimal count of seconds since 1970-01-01.
    char m_date[11];
    int m_custId;
    char m_affilCode[51];
    double m_total;
    char m_payMethod[128];
};

class CStoreOrder : public StoreOrderData, public StoreAddressData, public CStoreRecord {
public:
    explicit CStoreOrder(CXmlElementHandler* parent = nullptr);
    ~CStoreOrder() override;

    CXmlElementHandler* OnTag(const char* name) override;
    CXmlElementHandler* OnStartTagEnd(int selfClosing) override;

    // "id", "prefixed_id", the address fields and the derived names.
    const void* GetField(const char* name, int* type) override;

    CStoreOrderChargeList m_charges;
    CStoreOrderItemList m_items;
    CStorePaymentFieldList m_paymentFields;
    // Owned; null until a "Customer" element, replaced by a later one.
    CStoreCustomer* m_customer;
    CStoreDerivedNames m_names;
};

typedef CLinkedList<CStoreOrder> CStoreOrderList;
