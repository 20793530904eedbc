/*
 * Reads a sales tax code element through its field table, and compares the code's Name with a key
 * for keyed lookups.
 */
#include "quickbooks/QBSalesTaxCode.h"

#include <cstddef>

#include "common/TextCompare.h"

namespace {

using F = QBSalesTaxCodeFields;
constexpr QBField kSalesTaxCodeFields[] = {
    QBHeader(QB_AT(F, m_header)),
    QBText("/Name",      QB_AT(F, m_name)),
    QBFlag("/IsActive",  QB_AT(F, m_isActive)),
    QBFlag("/IsTaxable", QB_AT(F, m_isTaxable)),
    QBText("/Desc",      QB_AT(F, m_desc)),
};

}  // namespace

const QBTable CQBSalesTaxCode::kTable = QBMakeTable(kSalesTaxCodeFields);

CQBSalesTaxCode::CQBSalesTaxCode(CXmlElementHandler* parent)
    : CQBRecord(parent, "/SalesTaxCodeRet"), QBSalesTaxCodeFields()
{
}

int CQBSalesTaxCode::CompareName(const char* key) const
{
    // The key comes first, so a negative result means the key sorts before the code's name.
    return TextCompareNoCase(key, m_name);
}

CXmlElementHandler* CQBSalesTaxCode::RouteElement(const char* name)
{
    // The cast gives the table's offsets the Fields base they were measured in.
    return Route(name, kTable, static_cast<Fields*>(this));
}
