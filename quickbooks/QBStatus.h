// The status attributes of one qbXML response element (a name ending in
// Rs), by which the session judges a request.
#pragma once

#include "common/XmlElementHandler.h"

class CQBStatus : public CXmlElementHandler {
public:
    explicit CQBStatus(CXmlElementHandler* parent);

    void OnAttribute(const char* name, const char* value) override;
    // The records inside the status element belong to the response root.
    CXmlElementHandler* OnStartTagEnd(int selfClosing) override;

    char m_requestID[28];
    char m_statusCode[28];
    char m_statusSeverity[128];
    char m_statusMessage[1024];
};
