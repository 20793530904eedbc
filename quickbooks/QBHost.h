// The description of a QuickBooks host: the host query's HostRet, and the
// HostInfo of a UI extension event.
#pragma once

#include "common/LinkedList.h"
#include "common/XmlElementHandler.h"

// One SupportedQBXMLVersion ("13.0").
class CQBVersion : public CXmlElementHandler {
public:
    explicit CQBVersion(CXmlElementHandler* parent);

    CXmlElementHandler* OnTag(const char* name) override;
    // Keeps the raw text's first 5 characters.
    void OnText(const char* text, size_t length) override;

    char m_version[6];
};

typedef CLinkedList<CQBVersion> CQBVersionList;

class CQBHost : public CXmlElementHandler {
public:
    // elementName and closingTag ("HostRet", "/HostRet") are kept alive by
    // the creator; only the closing tag is consulted.
    CQBHost(CXmlElementHandler* parent, const char* elementName, const char* closingTag);
    ~CQBHost() override;

    CXmlElementHandler* OnTag(const char* name) override;

    char m_productName[256];
    char m_majorVersion[6];
    char m_minorVersion[6];
    char m_country[3];
    // One entry per SupportedQBXMLVersion, in document order.
    CQBVersionList m_versions;
    const char* m_elementName;
    const char* m_closingTag;
};
