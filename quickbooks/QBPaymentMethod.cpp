/*
 * Describes a payment method's fields in one table, so that reading a PaymentMethodRet element
 * binds Name and IsActive and routes the list header's rows through the table's block row.
 */
#include "quickbooks/QBPaymentMethod.h"


#include <cstddef>

#include "common/TextCopy.h"

namespace {

using F = QBPaymentMethodFields;
constexpr QBField kPaymentMethodFields[] = {
    QBHeader(QB_AT(F, m_header)),
    QBText("/Name",     QB_AT(F, m_name)),
    QBFlag("/IsActive", QB_AT(F, m_isActive)),
};

}  // namespace

const QBTable CQBPaymentMethod::kTable = QBMakeTable(kPaymentMethodFields);

CQBPaymentMethod::CQBPaymentMethod(CXmlElementHandler* parent)
    : CQBRecord(parent, "/PaymentMethodRet"), QBPaymentMethodFields()
{
    // A record starts active; an IsActive element in the response overwrites it.
    m_isActive = 1;
}

void CQBPaymentMethod::InitFromPayMethod(const char* payMethod)
{
    QBPaymentMethodFields& fields = *this;
    // Resetting the whole field block first clears the header, so no earlier ListID survives the
    // new name.
    fields = QBPaymentMethodFields();
    CopyTextBounded(m_name, sizeof(m_name), payMethod);
    m_isActive = 1;
}

CXmlElementHandler* CQBPaymentMethod::RouteElement(const char* name)
{
    return Route(name, kTable, static_cast<Fields*>(this));
}

