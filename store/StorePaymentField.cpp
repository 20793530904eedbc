/*
 * Builds payment rows either from a "PaymentField" element or directly in code. Both extra
 * constructors delegate to the parser constructor with a null parent, so the field table is
 * registered the same way for each.
 */
#include "store/StorePaymentField.h"

#include <cstddef>
#include <cstdio>

namespace {

#define FIELD(member) offsetof(StorePaymentFieldData, member), sizeof(StorePaymentFieldData::member)
const StoreField kPaymentFieldFields[] = {
    {"label", nullptr, FIELD_TEXT, FIELD(m_label), 0, 0},
    {"value", nullptr, FIELD_TEXT, FIELD(m_value), 0, 0},
};
#undef FIELD

}  // namespace

CStorePaymentField::CStorePaymentField(CXmlElementHandler* parent)
    : StorePaymentFieldData(), CStoreRecord(parent)
{
    AddFields(MakeStoreFieldTable(kPaymentFieldFields), static_cast<StorePaymentFieldData*>(this), sizeof(StorePaymentFieldData));
}

CStorePaymentField::CStorePaymentField(const char* label, const char* value)
    : CStorePaymentField(nullptr)
{
    CopyTextBounded(m_label, sizeof(m_label), label);
    CopyTextBounded(m_value, sizeof(m_value), value);
}

CStorePaymentField::CStorePaymentField(const char* label, double amount)
    : CStorePaymentField(nullptr)
{
    CopyTextBounded(m_label, sizeof(m_label), label);
    // Two decimals: 12.5 gives "12.50", and snprintf cuts a longer result at the buffer.
    std::snprintf(m_value, sizeof(m_value), "%.2f", amount);
}
