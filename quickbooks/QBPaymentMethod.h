// A QuickBooks payment method (PaymentMethodRet).
#pragma once

#include "common/LinkedList.h"
#include "quickbooks/QBRecord.h"

struct QBPaymentMethodFields {
    QBListHeader m_header;
    char m_name[32];
    int m_isActive;
};


class CQBPaymentMethod : public CQBRecord, public QBPaymentMethodFields {
public:
    typedef QBPaymentMethodFields Fields;
    static const QBTable kTable;

    explicit CQBPaymentMethod(CXmlElementHandler* parent);

    // A new payment method named after a store order's payment method:
    // Name cut to 31 characters, active.
    void InitFromPayMethod(const char* payMethod);

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};

typedef CLinkedList<CQBPaymentMethod> CQBPaymentMethodList;
