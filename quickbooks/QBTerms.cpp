#include "quickbooks/QBTerms.h"


#include <cstddef>

#include "common/TextCompare.h"
#include "common/Value.h"

namespace {

using F = QBTermsFields;
const QBElementField kTermsElements[] = {
    QBText("/Name",                 offsetof(F, m_name), sizeof(F::m_name)),
    QBFlag("/IsActive",             offsetof(F, m_isActive)),
    QBInt("/StdDueDays",            offsetof(F, m_stdDueDays)),
    QBInt("/StdDiscountDays",       offsetof(F, m_stdDiscountDays)),
    QBDouble("/DiscountPct",        offsetof(F, m_discountPct)),
    QBInt("/DayOfMonthDue",         offsetof(F, m_dayOfMonthDue)),
    QBInt("/DueNextMonthDays",      offsetof(F, m_dueNextMonthDays)),
    QBInt("/DiscountDayOfMonth",    offsetof(F, m_discountDayOfMonth)),
};

}  // namespace

CQBTerms::CQBTerms(CXmlElementHandler* parent) : CQBRecord(parent, "/StandardTermsRet"), QBTermsFields()
{
    m_isActive = 1;
}

void CQBTerms::InitFromPayMethod(const char* payMethod)
{
    QBTermsFields& fields = *this;
    fields = QBTermsFields();
    ValueToBuffer(payMethod ? payMethod : "", VALUE_TEXT, m_name, sizeof(m_name));
    m_isActive = 1;
}

bool CQBTerms::IsEndTag(const char* name) const
{
    return TextEqualsNoCase(name, "/StandardTermsRet") || TextEqualsNoCase(name, "/DateDrivenTermsRet");
}

CXmlElementHandler* CQBTerms::RouteElement(const char* name)
{
    QBTermsFields* fields = this;
    if (CXmlElementHandler* next = RouteHeader(name, fields->m_header))
        return next;
    return Route(name, kTermsElements, fields);
}

