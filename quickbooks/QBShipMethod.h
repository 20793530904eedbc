// A QuickBooks ship method (ShipMethodRet).
#pragma once

#include "common/LinkedList.h"
#include "quickbooks/QBRecord.h"

struct QBShipMethodFields {
    QBListHeader m_header;
    // Room for 15 characters and the terminating zero.
    char m_name[16];
    int m_isActive;
};

class CQBShipMethod : public CQBRecord, public QBShipMethodFields {
public:
    // Lets RouteElement cast to the struct that the table's QB_AT offsets are taken from.
    typedef QBShipMethodFields Fields;
    static const QBTable kTable;

    explicit CQBShipMethod(CXmlElementHandler* parent);

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};

typedef CLinkedList<CQBShipMethod> CQBShipMethodList;
