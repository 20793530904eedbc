/*
 * Reads an XML event element into two fixed-size text fields and a host handler it owns. OnTag
 * binds CompanyFilePath and EventTag to those fields with their sizes as limits, hands HostInfo to
 * the host handler and passes any other tag to the base class.
 */
#include "quickbooks/QBUIExtensionEvent.h"

#include "common/TextCompare.h"

CQBUIExtensionEvent::CQBUIExtensionEvent(CXmlElementHandler* parent)
    : CXmlElementHandler(parent), m_hostInfo(nullptr)
{
    m_companyFilePath[0] = 0;
    m_eventTag[0] = 0;
    m_hostInfo = new CQBHost(this, "HostInfo", "/HostInfo");
}

CQBUIExtensionEvent::~CQBUIExtensionEvent()
{
    delete m_hostInfo;
}

CXmlElementHandler* CQBUIExtensionEvent::OnTag(const char* name)
{
    if (TextEqualsNoCase(name, "CompanyFilePath"))
        return BindText("/CompanyFilePath", m_companyFilePath, sizeof(m_companyFilePath));
    if (TextEqualsNoCase(name, "EventTag"))
        return BindText("/EventTag", m_eventTag, sizeof(m_eventTag));
    if (TextEqualsNoCase(name, "HostInfo"))
        return m_hostInfo;
    return CXmlElementHandler::OnTag(name);
}
