// A reference to another QuickBooks list object: every element whose name
// ends in Ref.
#pragma once

#include "quickbooks/QBRecord.h"

struct QBRefFields {
    char m_listID[128];
    char m_fullName[160];
};

class CQBRef : public CQBRecord, public QBRefFields {
public:
    typedef QBRefFields Fields;
    static const QBTable kTable;

    // closingTag: "/" followed by the element name, kept alive by the
    // creator; a reference made by a caller gets it when a response fills it.
    explicit CQBRef(CXmlElementHandler* parent, const char* closingTag = nullptr);

    // Bounded copies (at most 127 and 159 characters).
    void SetListID(const char* listID);
    void SetFullName(const char* fullName);

protected:
    CXmlElementHandler* RouteElement(const char* name) override;
};
