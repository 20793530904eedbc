#include "quickbooks/QBPaymentMethod.h"


#include <cstddef>

#include "common/Value.h"

namespace {

using F = QBPaymentMethodFields;
const QBElementField kPaymentMethodElements[] = {
    QBText("/Name",     offsetof(F, m_name), sizeof(F::m_name)),
    QBFlag("/IsActive", offsetof(F, m_isActive)),
};

}  // namespace

CQBPaymentMethod::CQBPaymentMethod(CXmlElementHandler* parent)
    : CQBRecord(parent, "/PaymentMethodRet"), QBPaymentMethodFields()
{
    m_isActive = 1;
}

void CQBPaymentMethod::InitFromPayMethod(const char* payMethod)
{
    QBPaymentMethodFields& fields = *this;
    fields = QBPaymentMethodFields();
    ValueToBuffer(payMethod ? payMethod : "", VALUE_TEXT, m_name, sizeof(m_name));
    m_isActive = 1;
}

CXmlElementHandler* CQBPaymentMethod::RouteElement(const char* name)
{
    QBPaymentMethodFields* fields = this;
    if (CXmlElementHandler* next = RouteHeader(name, fields->m_header))
        return next;
    return Route(name, kPaymentMethodElements, fields);
}

