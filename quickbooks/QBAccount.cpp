#include "quickbooks/QBAccount.h"

#include <cstddef>
#include <cstring>

#include "common/TextCompare.h"

namespace {

using F = QBAccountFields;
const QBElementField kAccountElements[] = {
    QBText("/Name",                    offsetof(F, m_name),              sizeof(F::m_name)),
    QBText("/FullName",                offsetof(F, m_fullName),          sizeof(F::m_fullName)),
    QBFlag("/IsActive",                offsetof(F, m_isActive)),
    QBChildField<CQBRef>("/ParentRef", offsetof(F, m_parentRef)),
    QBInt("/SubLevel",                 offsetof(F, m_subLevel)),
    QBText("/AccountType",             offsetof(F, m_accountType),       sizeof(F::m_accountType)),
    QBText("/DetailAccountType",       offsetof(F, m_detailAccountType), sizeof(F::m_detailAccountType)),
    QBText("/AccountNumber",           offsetof(F, m_accountNumber),     sizeof(F::m_accountNumber)),
    QBText("/BankNumber",              offsetof(F, m_bankNumber),        sizeof(F::m_bankNumber)),
    QBText("/LastCheckNumber",         offsetof(F, m_lastCheckNumber),   sizeof(F::m_lastCheckNumber)),
    QBText("/Desc",                    offsetof(F, m_desc),              sizeof(F::m_desc)),
    QBDouble("/Balance",               offsetof(F, m_balance)),
    QBDouble("/TotalBalance",          offsetof(F, m_totalBalance)),
    QBListField<CQBDataExt, CQBDataExtList>("/DataExtRet", offsetof(F, m_dataExts)),
};

}  // namespace

CQBAccount::CQBAccount(CXmlElementHandler* parent) : CQBRecord(parent, "/AccountRet"), QBAccountFields()
{
}

CXmlElementHandler* CQBAccount::RouteElement(const char* name)
{
    QBAccountFields* fields = this;
    if (CXmlElementHandler* next = RouteHeader(name, fields->m_header))
        return next;
    return Route(name, kAccountElements, fields);
}

int CQBAccount::CompareFullName(const char* key) const
{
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
