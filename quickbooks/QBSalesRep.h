// A QuickBooks sales rep (SalesRepRet).
#pragma once

#include "common/LinkedList.h"
#include "quickbooks/QBRecord.h"
#include "quickbooks/QBRef.h"

// The field data sits in its own base so QB_AT offsets are taken within it, and the constructor's
// value-initialisation zeroes it.
struct QBSalesRepFields {
    QBListHeader m_header;
    char m_initial[6];
    int m_isActive;
    CQBChild<CQBRef> m_salesRepEntityRef;
};

class CQBSalesRep : public CQBRecord, public QBSalesRepFields {
public:
    // Lets the routing code name the field base through the class.
    typedef QBSalesRepFields Fields;
    static const QBTable kTable;

    explicit CQBSalesRep(CXmlElementHandler* parent);

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};

typedef CLinkedList<CQBSalesRep> CQBSalesRepList;
