/*
 * Maps the four text children of a DataExtDefRet onto QBDataExtDefFields through a field table
 * that Route reads as the element streams in.
 */
#include "quickbooks/QBDataExtDef.h"

#include <cstddef>

namespace {

using F = QBDataExtDefFields;
constexpr QBField kDataExtDefFields[] = {
    QBText("/OwnerID",        QB_AT(F, m_ownerID)),
    QBText("/DataExtName",    QB_AT(F, m_dataExtName)),
    QBText("/DataExtType",    QB_AT(F, m_dataExtType)),
    QBText("/AssignToObject", QB_AT(F, m_assignToObject)),
};

}  // namespace

const QBTable CQBDataExtDef::kTable = QBMakeTable(kDataExtDefFields);

CQBDataExtDef::CQBDataExtDef(CXmlElementHandler* parent) : CQBRecord(parent, "/DataExtDefRet"), QBDataExtDefFields()
{
}

CXmlElementHandler* CQBDataExtDef::RouteElement(const char* name)
{
    // Casting to the Fields base makes the table's offsets resolve against this object.
    return Route(name, kTable, static_cast<Fields*>(this));
}
