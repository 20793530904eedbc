/*
 * Parses AccountRet elements into an account's fields by way of one constant table and gives the
 * lookups that lists and hash tables use. Each table entry pairs a closing tag with a value kind
 * and an offset into QBAccountFields. RouteElement hands the element name, the table and the
 * address of that fields base to Route, which picks the entry. The other methods compare the
 * FullName without regard to case, search the DataExt children by name, and give the ListID as the
 * hash key.
 */
#include "quickbooks/QBAccount.h"

#include <cstddef>
#include <cstring>

#include "common/TextCompare.h"

namespace {

using F = QBAccountFields;
// No entry carries a Map name, so account fields are only filled from parsed elements.
constexpr QBField kAccountFields[] = {
    QBHeader(QB_AT(F, m_header)),
    QBText("/Name",                    QB_AT(F, m_name)),
    QBText("/FullName",                QB_AT(F, m_fullName)),
    QBFlag("/IsActive",                QB_AT(F, m_isActive)),
    QBChildField<CQBRef>("/ParentRef", QB_AT(F, m_parentRef)),
    QBInt("/SubLevel",                 QB_AT(F, m_subLevel)),
    QBText("/AccountType",             QB_AT(F, m_accountType)),
    QBText("/DetailAccountType",       QB_AT(F, m_detailAccountType)),
    QBText("/AccountNumber",           QB_AT(F, m_accountNumber)),
    QBText("/BankNumber",              QB_AT(F, m_bankNumber)),
    QBText("/LastCheckNumber",         QB_AT(F, m_lastCheckNumber)),
    QBText("/Desc",                    QB_AT(F, m_desc)),
    QBDouble("/Balance",               QB_AT(F, m_balance)),
    QBDouble("/TotalBalance",          QB_AT(F, m_totalBalance)),
    QBListField<CQBDataExt, CQBDataExtList>("/DataExtRet", QB_AT(F, m_dataExts)),
};

}  // namespace

// Built once, at static initialization, from the array above.
const QBTable CQBAccount::kTable = QBMakeTable(kAccountFields);

CQBAccount::CQBAccount(CXmlElementHandler* parent) : CQBRecord(parent, "/AccountRet"), QBAccountFields()
{
}

CXmlElementHandler* CQBAccount::RouteElement(const char* name)
{
    // The cast gives the address of the QBAccountFields base, from which the table's offsets are
    // counted.
    return Route(name, kTable, static_cast<Fields*>(this));
}

int CQBAccount::CompareFullName(const char* key) const
{
    // The key is the first argument, the account's FullName the second.
    return TextCompareNoCase(key, m_fullName);
}

CQBDataExt* CQBAccount::FindDataExt(const char* name)
{
    return FindDataExtIn(m_dataExts.Peek(), name);
}

const char* QBAccountTablePolicy::Key(const CQBAccount* account, int* length)
{
    *length = static_cast<int>(std::strlen(account->m_header.m_listID));
    return account->m_header.m_listID;
}
