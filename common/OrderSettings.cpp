/*
 * Loads, saves and copies one order-settings block by walking kOrderSettingsValues, whose rows
 * pair a stored value name with a pointer to either a text or an integer member. Load, Save and
 * CopyFrom share that one table, so the values stored and the values copied always agree. A new
 * setting needs only a member and a row.
 */
#include "common/OrderSettings.h"

#include "common/Registry.h"

const OrderSettingsValue kOrderSettingsValues[14] = {
    {"Prefix", &COrderSettings::m_prefix, nullptr},
    {"Sales Rep", &COrderSettings::m_salesRep, nullptr},
    {"Customer", &COrderSettings::m_customer, nullptr},
    {"Sync Terms", nullptr, &COrderSettings::m_syncTerms},
    {"Sync Terms Fixed", &COrderSettings::m_syncTermsFixed, nullptr},
    {"Sync Shipping", nullptr, &COrderSettings::m_syncShipping},
    {"Sync Shipping Create Invoice Line", nullptr, &COrderSettings::m_syncShippingCreateInvoiceLine},
    {"Sync Shipping LineItem", &COrderSettings::m_syncShippingLineItem, nullptr},
    {"Sync Shipping Fixed", &COrderSettings::m_syncShippingFixed, nullptr},
    {"Sync Other Charges", nullptr, &COrderSettings::m_syncOtherCharges},
    {"Sync Other Charge LineItem", &COrderSettings::m_syncOtherChargeLineItem, nullptr},
    {"Sync Tax", nullptr, &COrderSettings::m_syncTax},
    {"Sync Tax LineItem", &COrderSettings::m_syncTaxLineItem, nullptr},
    {"Sync Tax Invoice", &COrderSettings::m_syncTaxInvoice, nullptr},
};

// Only the integer members need a starting value here; the text members start empty.
COrderSettings::COrderSettings()
    : m_syncTerms(0), m_syncShipping(0), m_syncShippingCreateInvoiceLine(0), m_syncOtherCharges(0), m_syncTax(0)
{
}

COrderSettings::~COrderSettings() {}

void COrderSettings::Load(RegKey key)
{
    // A row whose text pointer is set is handled as a string value; otherwise its number pointer
    // is used.
    for (const auto& value : kOrderSettingsValues) {
        if (value.text != nullptr)
            ReadRegString(key, value.name, this->*value.text);
        else
            ReadRegDword(key, value.name, this->*value.number);
    }
}

void COrderSettings::Save(RegKey key) const
{
    for (const auto& value : kOrderSettingsValues) {
        if (value.text != nullptr)
            WriteRegString(key, value.name, this->*value.text);
        else
            WriteRegDword(key, value.name, this->*value.number);
    }
}

// Copies member by member through the table, so only the fourteen tabled members are copied.
void COrderSettings::CopyFrom(const COrderSettings& other)
{
    for (const auto& value : kOrderSettingsValues) {
        if (value.text != nullptr)
            this->*value.text = other.*value.text;
        else
            this->*value.number = other.*value.number;
    }
}
