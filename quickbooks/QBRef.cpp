#include "quickbooks/QBRef.h"

#include <cstddef>

#include "common/Value.h"

namespace {

using F = QBRefFields;
const QBElementField kRefElements[] = {
    QBText("/ListID",   offsetof(F, m_listID),   sizeof(F::m_listID)),
    QBText("/FullName", offsetof(F, m_fullName), sizeof(F::m_fullName)),
};

}  // namespace

CQBRef::CQBRef(CXmlElementHandler* parent, const char* closingTag) : CQBRecord(parent, closingTag), QBRefFields()
{
}

void CQBRef::SetListID(const char* listID)
{
    ValueToBuffer(listID ? listID : "", VALUE_TEXT, m_listID, sizeof(m_listID));
}

void CQBRef::SetFullName(const char* fullName)
{
    ValueToBuffer(fullName ? fullName : "", VALUE_TEXT, m_fullName, sizeof(m_fullName));
}

CXmlElementHandler* CQBRef::RouteElement(const char* name)
{
    return Route(name, kRefElements, static_cast<QBRefFields*>(this));
}
