/*
 * Reads standard and date-driven terms into one record through a single field table, and builds
 * new standard terms from a payment method's name. The table holds the fields of both kinds:
 * standard due and discount days, and the day-of-month fields. IsEndTag accepts either closing
 * tag, so the record ends on whichever element began it.
 */
#include "quickbooks/QBTerms.h"


#include <cstddef>

#include "common/TextCompare.h"
#include "common/TextCopy.h"

namespace {

using F = QBTermsFields;
constexpr QBField kTermsFields[] = {
    QBHeader(QB_AT(F, m_header)),
    QBText("/Name",                 QB_AT(F, m_name)),
    QBFlag("/IsActive",             QB_AT(F, m_isActive)),
    QBInt("/StdDueDays",            QB_AT(F, m_stdDueDays)),
    QBInt("/StdDiscountDays",       QB_AT(F, m_stdDiscountDays)),
    QBDouble("/DiscountPct",        QB_AT(F, m_discountPct)),
    QBInt("/DayOfMonthDue",         QB_AT(F, m_dayOfMonthDue)),
    QBInt("/DueNextMonthDays",      QB_AT(F, m_dueNextMonthDays)),
    QBInt("/DiscountDayOfMonth",    QB_AT(F, m_discountDayOfMonth)),
};

}  // namespace

const QBTable CQBTerms::kTable = QBMakeTable(kTermsFields);

CQBTerms::CQBTerms(CXmlElementHandler* parent) : CQBRecord(parent, "/StandardTermsRet"), QBTermsFields()
{
    // New terms default to active; an IsActive in a parsed response overwrites this.
    m_isActive = 1;
}

void CQBTerms::InitFromPayMethod(const char* payMethod)
{
    QBTermsFields& fields = *this;
    // Resets every field, header included, so a reused record keeps nothing of its earlier
    // contents; the base record is untouched.
    fields = QBTermsFields();
    // Bounded by m_name's 32 bytes: 31 characters and the terminator.
    CopyTextBounded(m_name, sizeof(m_name), payMethod);
    m_isActive = 1;
}

bool CQBTerms::IsEndTag(const char* name) const
{
    return TextEqualsNoCase(name, "/StandardTermsRet") || TextEqualsNoCase(name, "/DateDrivenTermsRet");
}

CXmlElementHandler* CQBTerms::RouteElement(const char* name)
{
    return Route(name, kTable, static_cast<Fields*>(this));
}

