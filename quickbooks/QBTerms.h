// QuickBooks terms: one record for both standard and date-driven terms.
#pragma once

#include "common/LinkedList.h"
#include "quickbooks/QBRecord.h"

struct QBTermsFields {
    QBListHeader m_header;
    char m_name[32];
    int m_isActive;
    int m_stdDueDays;
    int m_stdDiscountDays;
    double m_discountPct;
    int m_dayOfMonthDue;
    int m_dueNextMonthDays;
    int m_discountDayOfMonth;
};


class CQBTerms : public CQBRecord, public QBTermsFields {
public:
    typedef QBTermsFields Fields;
    static const QBTable kTable;

    explicit CQBTerms(CXmlElementHandler* parent);

    // New terms named after a store order's payment method, for the
    // standard terms add: Name cut to 31 characters, active, every number 0.
    void InitFromPayMethod(const char* payMethod);

protected:
    bool IsEndTag(const char* name) const override;
    CXmlElementHandler* RouteElement(const char* name) override;
};

typedef CLinkedList<CQBTerms> CQBTermsList;
