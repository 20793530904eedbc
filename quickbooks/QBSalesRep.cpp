#include "quickbooks/QBSalesRep.h"

#include <cstddef>

namespace {

using F = QBSalesRepFields;
const QBElementField kSalesRepElements[] = {
    QBText("/Initial",                         offsetof(F, m_initial), sizeof(F::m_initial)),
    QBFlag("/IsActive",                        offsetof(F, m_isActive)),
    QBChildField<CQBRef>("/SalesRepEntityRef", offsetof(F, m_salesRepEntityRef)),
};

}  // namespace

CQBSalesRep::CQBSalesRep(CXmlElementHandler* parent) : CQBRecord(parent, "/SalesRepRet"), QBSalesRepFields()
{
}

CXmlElementHandler* CQBSalesRep::RouteElement(const char* name)
{
    QBSalesRepFields* fields = this;
    if (CXmlElementHandler* next = RouteHeader(name, fields->m_header))
        return next;
    return Route(name, kSalesRepElements, fields);
}
