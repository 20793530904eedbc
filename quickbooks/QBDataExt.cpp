#include "quickbooks/QBDataExt.h"

#include <cstddef>

#include "common/TextCompare.h"
#include "common/Value.h"

namespace {

using F = QBDataExtFields;
const QBElementField kDataExtElements[] = {
    QBText("/OwnerID",      offsetof(F, m_ownerID),      sizeof(F::m_ownerID)),
    QBText("/DataExtName",  offsetof(F, m_dataExtName),  sizeof(F::m_dataExtName)),
    QBText("/DataExtType",  offsetof(F, m_dataExtType),  sizeof(F::m_dataExtType)),
    QBText("/DataExtValue", offsetof(F, m_dataExtValue), sizeof(F::m_dataExtValue)),
};

void CopyText(const char* text, char* field, int size)
{
    ValueToBuffer(text ? text : "", VALUE_TEXT, field, size);
}

}  // namespace

CQBDataExt::CQBDataExt(CXmlElementHandler* parent, const char* closingTag)
    : CQBRecord(parent, closingTag), QBDataExtFields()
{
}

void CQBDataExt::Set(const char* ownerID, const char* name, const char* type, const char* value)
{
    CopyText(ownerID, m_ownerID, sizeof(m_ownerID));
    CopyText(name, m_dataExtName, sizeof(m_dataExtName));
    CopyText(type, m_dataExtType, sizeof(m_dataExtType));
    CopyText(value, m_dataExtValue, sizeof(m_dataExtValue));
}

CXmlElementHandler* CQBDataExt::RouteElement(const char* name)
{
    return Route(name, kDataExtElements, static_cast<QBDataExtFields*>(this));
}

CQBDataExt* FindDataExtIn(CQBDataExtList* list, const char* name)
{
    if (list == nullptr)
        return nullptr;
    for (CQBDataExt* ext = list->GetFirst(); ext != nullptr; ext = list->GetNext()) {
        if (TextEqualsNoCase(ext->m_dataExtName, name))
            return ext;
    }
    return nullptr;
}
