/*
 * Maps the four text children of a DataExtRet onto QBDataExtFields through one field table, so the
 * shared Route fills a CQBDataExt as its element streams in. Set fills the same four fields for a
 * value about to be sent, and FindDataExtIn picks a value out of a list by name.
 */
#include "quickbooks/QBDataExt.h"

#include <cstddef>

#include "common/TextCompare.h"
#include "common/TextCopy.h"

namespace {

using F = QBDataExtFields;
// Each entry pairs a closing tag with a field's offset inside QBDataExtFields.
constexpr QBField kDataExtFields[] = {
    QBText("/OwnerID",      QB_AT(F, m_ownerID)),
    QBText("/DataExtName",  QB_AT(F, m_dataExtName)),
    QBText("/DataExtType",  QB_AT(F, m_dataExtType)),
    QBText("/DataExtValue", QB_AT(F, m_dataExtValue)),
};

}  // namespace

const QBTable CQBDataExt::kTable = QBMakeTable(kDataExtFields);

CQBDataExt::CQBDataExt(CXmlElementHandler* parent, const char* closingTag)
    : CQBRecord(parent, closingTag), QBDataExtFields()
{
}

void CQBDataExt::Set(const char* ownerID, const char* name, const char* type, const char* value)
{
    CopyTextBounded(m_ownerID, sizeof(m_ownerID), ownerID);
    CopyTextBounded(m_dataExtName, sizeof(m_dataExtName), name);
    CopyTextBounded(m_dataExtType, sizeof(m_dataExtType), type);
    CopyTextBounded(m_dataExtValue, sizeof(m_dataExtValue), value);
}

CXmlElementHandler* CQBDataExt::RouteElement(const char* name)
{
    // The cast to the Fields base lets the table's offsets resolve against this object.
    return Route(name, kTable, static_cast<Fields*>(this));
}

CQBDataExt* FindDataExtIn(CQBDataExtList* list, const char* name)
{
    if (list == nullptr)
        return nullptr;
    // GetFirst and GetNext move the list's own cursor, which therefore stays on the value
    // returned.
    for (CQBDataExt* ext = list->GetFirst(); ext != nullptr; ext = list->GetNext()) {
        if (TextEqualsNoCase(ext->m_dataExtName, name))
            return ext;
    }
    return nullptr;
}
