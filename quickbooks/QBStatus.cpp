/*
 * Fills the four status attributes of a qbXML response element into fixed buffers, matching
 * attribute names without regard to case. Once the start tag ends, control goes back to the
 * parent.
 */
#include "quickbooks/QBStatus.h"

#include "common/TextCompare.h"

CQBStatus::CQBStatus(CXmlElementHandler* parent) : CXmlElementHandler(parent)
{
    m_requestID[0] = 0;
    m_statusCode[0] = 0;
    m_statusSeverity[0] = 0;
    m_statusMessage[0] = 0;
}

void CQBStatus::OnAttribute(const char* name, const char* value)
{
    const struct {
        const char* name;
        char* field;
        int size;
    } attributes[] = {
        {"requestID", m_requestID, sizeof(m_requestID)},
        {"statusCode", m_statusCode, sizeof(m_statusCode)},
        {"statusSeverity", m_statusSeverity, sizeof(m_statusSeverity)},
        {"statusMessage", m_statusMessage, sizeof(m_statusMessage)},
    };
    // An unknown attribute is ignored. A known one is XML-decoded into its buffer, bounded by that
    // buffer's size.
    for (const auto& a : attributes) {
        if (TextEqualsNoCase(name, a.name)) {
            DecodeXmlText(value, -1, a.field, a.size);
            return;
        }
    }
}

CXmlElementHandler* CQBStatus::OnStartTagEnd(int)
{
    CXmlElementHandler* parent = GetParent();
    // Without a parent, the status keeps handling the elements that follow itself.
    return parent ? parent : this;
}
