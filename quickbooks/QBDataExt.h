// One custom-field value (data extension) of a QuickBooks record.
#pragma once

#include "common/LinkedList.h"
#include "quickbooks/QBRecord.h"

struct QBDataExtFields {
    char m_ownerID[39];  // a GUID in braces, or "0"
    char m_dataExtName[32];
    char m_dataExtType[16];
    char m_dataExtValue[1025];
};

class CQBDataExt : public CQBRecord, public QBDataExtFields {
public:
    typedef QBDataExtFields Fields;
    static const QBTable kTable;

    explicit CQBDataExt(CXmlElementHandler* parent, const char* closingTag = "/DataExtRet");

    // Bounded copies of the four fields.
    void Set(const char* ownerID, const char* name, const char* type, const char* value);

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};

typedef CLinkedList<CQBDataExt> CQBDataExtList;

// The first value of the list whose DataExtName equals name (any case),
// whatever its owner; null when there is none or no list. Leaves the
// list's cursor on it.
CQBDataExt* FindDataExtIn(CQBDataExtList* list, const char* name);
