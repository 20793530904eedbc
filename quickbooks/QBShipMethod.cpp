#include "quickbooks/QBShipMethod.h"

#include <cstddef>

namespace {

using F = QBShipMethodFields;
const QBElementField kShipMethodElements[] = {
    QBText("/Name",     offsetof(F, m_name), sizeof(F::m_name)),
    QBFlag("/IsActive", offsetof(F, m_isActive)),
};

}  // namespace

CQBShipMethod::CQBShipMethod(CXmlElementHandler* parent) : CQBRecord(parent, "/ShipMethodRet"), QBShipMethodFields()
{
}

CXmlElementHandler* CQBShipMethod::RouteElement(const char* name)
{
    QBShipMethodFields* fields = this;
    if (CXmlElementHandler* next = RouteHeader(name, fields->m_header))
        return next;
    return Route(name, kShipMethodElements, fields);
}
