// One custom-field definition (DataExtDefRet).
#pragma once

#include "common/LinkedList.h"
#include "quickbooks/QBRecord.h"

struct QBDataExtDefFields {
    char m_ownerID[39];
    char m_dataExtName[32];
    char m_dataExtType[16];
    // A definition assigned to several object types keeps the last listed.
    char m_assignToObject[128];
};

class CQBDataExtDef : public CQBRecord, public QBDataExtDefFields {
public:
    typedef QBDataExtDefFields Fields;
    static const QBTable kTable;

    explicit CQBDataExtDef(CXmlElementHandler* parent);

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};

typedef CLinkedList<CQBDataExtDef> CQBDataExtDefList;
