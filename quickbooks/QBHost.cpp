/*
 * Reads a host description: ProductName, MajorVersion, MinorVersion and Country go into fixed
 * arrays, and each SupportedQBXMLVersion becomes a new CQBVersion appended to m_versions, which
 * RemoveAll empties in the destructor. Control returns to the parent at the configured closing
 * tag.
 */
#include "quickbooks/QBHost.h"

#include <cstring>

#include "common/TextCompare.h"

CQBVersion::CQBVersion(CXmlElementHandler* parent) : CXmlElementHandler(parent)
{
    m_version[0] = 0;
}

CXmlElementHandler* CQBVersion::OnTag(const char* name)
{
    if (TextEqualsNoCase(name, "/SupportedQBXMLVersion")) {
        CXmlElementHandler* parent = GetParent();
        // Without a parent the stream stays on this handler.
        return parent ? parent : this;
    }
    return CXmlElementHandler::OnTag(name);
}

void CQBVersion::OnText(const char* text, size_t length)
{
    // Text is appended, so a version split over several calls still joins up: "13" then ".0"
    // leaves held 2, room 3, and copies both characters.
    size_t held = std::strlen(m_version);
    size_t room = sizeof(m_version) - 1 - held;
    size_t n = length < room ? length : room;
    std::memcpy(m_version + held, text, n);
    m_version[held + n] = 0;
}

CQBHost::CQBHost(CXmlElementHandler* parent, const char* elementName, const char* closingTag)
    : CXmlElementHandler(parent), m_versions(1), m_elementName(elementName), m_closingTag(closingTag)
{
    m_productName[0] = 0;
    m_majorVersion[0] = 0;
    m_minorVersion[0] = 0;
    m_country[0] = 0;
}

CQBHost::~CQBHost()
{
    m_versions.RemoveAll();
}

CXmlElementHandler* CQBHost::OnTag(const char* name)
{
    // A null closing tag means no tag ends this element here.
    if (m_closingTag != nullptr && TextEqualsNoCase(name, m_closingTag)) {
        CXmlElementHandler* parent = GetParent();
        return parent ? parent : this;
    }
    if (TextEqualsNoCase(name, "ProductName"))
        return BindText("/ProductName", m_productName, sizeof(m_productName));
    if (TextEqualsNoCase(name, "MajorVersion"))
        return BindText("/MajorVersion", m_majorVersion, sizeof(m_majorVersion));
    if (TextEqualsNoCase(name, "MinorVersion"))
        return BindText("/MinorVersion", m_minorVersion, sizeof(m_minorVersion));
    if (TextEqualsNoCase(name, "Country"))
        return BindText("/Country", m_country, sizeof(m_country));
    if (TextEqualsNoCase(name, "SupportedQBXMLVersion")) {
        CQBVersion* version = new CQBVersion(this);
        // Appending at the tail keeps the versions in document order.
        m_versions.Add(version, LIST_TAIL);
        return version;
    }
    return CXmlElementHandler::OnTag(name);
}
