#include "quickbooks/QBDataExtDef.h"

#include <cstddef>

namespace {

using F = QBDataExtDefFields;
const QBElementField kDataExtDefElements[] = {
    QBText("/OwnerID",        offsetof(F, m_ownerID),        sizeof(F::m_ownerID)),
    QBText("/DataExtName",    offsetof(F, m_dataExtName),    sizeof(F::m_dataExtName)),
    QBText("/DataExtType",    offsetof(F, m_dataExtType),    sizeof(F::m_dataExtType)),
    QBText("/AssignToObject", offsetof(F, m_assignToObject), sizeof(F::m_assignToObject)),
};

}  // namespace

CQBDataExtDef::CQBDataExtDef(CXmlElementHandler* parent) : CQBRecord(parent, "/DataExtDefRet"), QBDataExtDefFields()
{
}

CXmlElementHandler* CQBDataExtDef::RouteElement(const char* name)
{
    return Route(name, kDataExtDefElements, static_cast<QBDataExtDefFields*>(this));
}
