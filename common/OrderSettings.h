// The order-document settings of one QuickBooks record type (invoice, sales
// receipt or sales order): what the order step puts on the document besides
// the order's lines. Each block is one subkey of the store profile.
#pragma once

#include <cstdint>
#include <string>

#include "common/LinkedList.h"
#include "common/RegistryApi.h"

class COrderSettings {
public:
    COrderSettings();
    ~COrderSettings();

    // Each value replaces its member only when present.
    void Load(RegKey key);
    void Save(RegKey key) const;
    void CopyFrom(const COrderSettings& other);

    std::string m_prefix;
    std::string m_salesRep;             // ListID; empty for none
    std::string m_customer;             // ListID; empty: the order's customer
    int m_syncTerms;                    // 0 none, 1 from the payment method, 2 fixed
    std::string m_syncTermsFixed;       // ListID (payment method in the sales receipt block)
    int m_syncShipping;                 // 0 none, 1 from the store, 2 fixed
    int m_syncShippingCreateInvoiceLine;
    std::string m_syncShippingLineItem;
    std::string m_syncShippingFixed;
    int m_syncOtherCharges;
    std::string m_syncOtherChargeLineItem;
    int m_syncTax;                      // 0 QuickBooks computes the tax, 1 tax line items
    std::string m_syncTaxLineItem;
    std::string m_syncTaxInvoice;
};

// The configuration check's list of the blocks in use (created not owning).
typedef CLinkedList<COrderSettings> COrderSettingsList;

// The fourteen values in their stored order; exactly one of text and
// number is set.
struct OrderSettingsValue {
    const char* name;
    std::string COrderSettings::*text;
    int COrderSettings::*number;
};
extern const OrderSettingsValue kOrderSettingsValues[14];
