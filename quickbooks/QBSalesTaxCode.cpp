#include "quickbooks/QBSalesTaxCode.h"

#include <cstddef>

#include "common/TextCompare.h"

namespace {

using F = QBSalesTaxCodeFields;
const QBElementField kSalesTaxCodeElements[] = {
    QBText("/Name",      offsetof(F, m_name), sizeof(F::m_name)),
    QBFlag("/IsActive",  offsetof(F, m_isActive)),
    QBFlag("/IsTaxable", offsetof(F, m_isTaxable)),
    QBText("/Desc",      offsetof(F, m_desc), sizeof(F::m_desc)),
};

}  // namespace

CQBSalesTaxCode::CQBSalesTaxCode(CXmlElementHandler* parent)
    : CQBRecord(parent, "/SalesTaxCodeRet"), QBSalesTaxCodeFields()
{
}

int CQBSalesTaxCode::CompareName(const char* key) const
{
    return TextCompareNoCase(key, m_name);
}

CXmlElementHandler* CQBSalesTaxCode::RouteElement(const char* name)
{
    QBSalesTaxCodeFields* fields = this;
    if (CXmlElementHandler* next = RouteHeader(name, fields->m_header))
        return next;
    return Route(name, kSalesTaxCodeElements, fields);
}
