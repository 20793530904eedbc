/*
 * Turns payment-method mappings into their stored comma-separated rows and back, and looks rows up
 * in a list of them. ParseRow first reads the type and account from the right and falls back to a
 * plain field split. The list lookups walk the nodes from the head.
 */
#include "common/PaymentMethodMapping.h"

#include "common/Registry.h"
#include "common/RowFields.h"

// A null name or account becomes an empty text.
CPaymentMethodMapping::CPaymentMethodMapping(const char* name, int recordType, const char* account)
    : m_name(name != nullptr ? name : ""), m_recordType(recordType), m_account(account != nullptr ? account : "")
{
}

CPaymentMethodMapping::CPaymentMethodMapping(const CPaymentMethodMapping& other)
    : m_name(other.m_name), m_recordType(other.m_recordType), m_account(other.m_account)
{
}

CPaymentMethodMapping::~CPaymentMethodMapping() {}

std::string CPaymentMethodMapping::FormatRow() const
{
    return m_name + "," + std::to_string(m_recordType) + "," + m_account;
}

CPaymentMethodMapping* CPaymentMethodMapping::ParseRow(const char* text)
{
    std::string row = text != nullptr ? text : "";
    size_t last = row.rfind(',');
    if (CountCommas(row) >= 3) {
        // Three commas guarantee a second comma before the last. For example, "A,B,1,X" gives last
        // 5, second 3, type "1", name "A,B" and account "X".
        size_t second = row.rfind(',', last - 1);
        std::string type = row.substr(second + 1, last - second - 1);
        if (IsDecimalInteger(type))
            return new CPaymentMethodMapping(row.substr(0, second).c_str(), DecimalValue(type.c_str()),
                                             row.substr(last + 1).c_str());
    }
    // Also reached when the text between the last two commas is not a decimal integer.
    std::vector<std::string> fields = SplitRowFields(row, 3);
    if (fields.size() < 2)
        return nullptr;
    return new CPaymentMethodMapping(fields[0].c_str(), DecimalValue(fields[1].c_str()),
                                     fields.size() > 2 ? fields[2].c_str() : "");
}

CPaymentMethodMapping* CPaymentMethodMappingList::FindDefault() const
{
    CPaymentMethodMapping* found = nullptr;
    // Goes through every node instead of stopping at the first match, so a later "*" row wins over
    // an earlier one.
    for (Node* n = HeadNode(); n != nullptr; n = n->next) {
        if (n->element != nullptr && n->element->m_name == "*")
            found = n->element;
    }
    return found;
}

CPaymentMethodMapping* CPaymentMethodMappingList::FindName(const char* name) const
{
    for (Node* n = HeadNode(); n != nullptr; n = n->next) {
        if (n->element != nullptr && TextEqualsNoCase(n->element->m_name.c_str(), name))
            return n->element;
    }
    return nullptr;
}
