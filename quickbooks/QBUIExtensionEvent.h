// The menu event that QuickBooks hands the companion program when the user
// picks one of the system's File menu items.
#pragma once

#include "common/XmlElementHandler.h"
#include "quickbooks/QBHost.h"

class CQBUIExtensionEvent : public CXmlElementHandler {
public:
    explicit CQBUIExtensionEvent(CXmlElementHandler* parent);
    ~CQBUIExtensionEvent() override;

    // Once current it stays current to the end of the text.
    CXmlElementHandler* OnTag(const char* name) override;

    char m_companyFilePath[261];
    CQBHost* m_hostInfo;  // owned, created by the constructor
    char m_eventTag[51];
};
