/*
 * Maps a ShipMethodRet element's children (the list header, Name and IsActive) onto the ship
 * method's fields through a table. RouteElement hands each child tag to Route with that table.
 */
#include "quickbooks/QBShipMethod.h"

#include <cstddef>

namespace {

using F = QBShipMethodFields;
constexpr QBField kShipMethodFields[] = {
    QBHeader(QB_AT(F, m_header)),
    QBText("/Name",     QB_AT(F, m_name)),
    QBFlag("/IsActive", QB_AT(F, m_isActive)),
};

}  // namespace

const QBTable CQBShipMethod::kTable = QBMakeTable(kShipMethodFields);

CQBShipMethod::CQBShipMethod(CXmlElementHandler* parent) : CQBRecord(parent, "/ShipMethodRet"), QBShipMethodFields()
{
}

CXmlElementHandler* CQBShipMethod::RouteElement(const char* name)
{
    // The cast points Route at the field struct, the base that the table's offsets are measured
    // from.
    return Route(name, kTable, static_cast<Fields*>(this));
}
