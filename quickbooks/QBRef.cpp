/*
 * Fills a reference's ListID and FullName from the elements inside it, through a two-row table
 * that Route walks.
 */
#include "quickbooks/QBRef.h"

#include <cstddef>

#include "common/TextCopy.h"

namespace {

using F = QBRefFields;
constexpr QBField kRefFields[] = {
    QBText("/ListID",   QB_AT(F, m_listID)),
    QBText("/FullName", QB_AT(F, m_fullName)),
};

}  // namespace

const QBTable CQBRef::kTable = QBMakeTable(kRefFields);

// With a null closingTag, IsEndTag matches nothing until Enter supplies the end tag.
CQBRef::CQBRef(CXmlElementHandler* parent, const char* closingTag) : CQBRecord(parent, closingTag), QBRefFields()
{
}

void CQBRef::SetListID(const char* listID)
{
    CopyTextBounded(m_listID, sizeof(m_listID), listID);
}

void CQBRef::SetFullName(const char* fullName)
{
    CopyTextBounded(m_fullName, sizeof(m_fullName), fullName);
}

CXmlElementHandler* CQBRef::RouteElement(const char* name)
{
    return Route(name, kTable, static_cast<Fields*>(this));
}
