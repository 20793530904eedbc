/*
 * Reads a sales rep element: the table maps each child element name to its field, and RouteElement
 * dispatches through it.
 */
#include "quickbooks/QBSalesRep.h"

#include <cstddef>

namespace {

using F = QBSalesRepFields;
constexpr QBField kSalesRepFields[] = {
    QBHeader(QB_AT(F, m_header)),
    QBText("/Initial",                         QB_AT(F, m_initial)),
    QBFlag("/IsActive",                        QB_AT(F, m_isActive)),
    QBChildField<CQBRef>("/SalesRepEntityRef", QB_AT(F, m_salesRepEntityRef)),
};

}  // namespace

// Built once from the field array and shared by every sales rep.
const QBTable CQBSalesRep::kTable = QBMakeTable(kSalesRepFields);

CQBSalesRep::CQBSalesRep(CXmlElementHandler* parent) : CQBRecord(parent, "/SalesRepRet"), QBSalesRepFields()
{
}

CXmlElementHandler* CQBSalesRep::RouteElement(const char* name)
{
    // The cast aligns the object with the Fields base the table's offsets were measured in.
    return Route(name, kTable, static_cast<Fields*>(this));
}
