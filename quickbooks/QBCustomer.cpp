/*
 * Parses CustomerRet elements into a customer's fields and lets named mappings read and write
 * those fields, all through one constant table. Route uses the table's closing tags for parsing,
 * while GetMapped and SetMapped use its Map names, with the two address children reached through
 * the "bill_" and "ship_" prefixes. Setting a field flagged QB_MARK, which in this table is only
 * CreditLimit, records in m_creditLimitSet that a mapping gave it a value. Customers start active
 * unless a parsed IsActive says otherwise.
 */
#include "quickbooks/QBCustomer.h"

#include <cstddef>

namespace {

using F = QBCustomerFields;
// Entries without a Map name, such as ParentRef, Balance and the other Refs, are filled only by
// parsing and cannot be reached by name.
constexpr QBField kCustomerFields[] = {
    QBHeader(QB_AT(F, m_header)),
    QBText("/Name",                          QB_AT(F, m_name)).Map("name"),
    QBText("/FullName",                      QB_AT(F, m_fullName)).Map("fullname"),
    QBFlag("/IsActive",                      QB_AT(F, m_isActive)).Map("isactive"),
    QBChildField<CQBRef>("/ParentRef",       QB_AT(F, m_parentRef)),
    QBInt("/SubLevel",                       QB_AT(F, m_subLevel)),
    QBText("/CompanyName",                   QB_AT(F, m_companyName)).Map("companyname"),
    QBText("/Salutation",                    QB_AT(F, m_salutation)).Map("salutation"),
    QBText("/FirstName",                     QB_AT(F, m_firstName)).Map("firstname"),
    QBText("/MiddleName",                    QB_AT(F, m_middleName)).Map("middlename"),
    QBText("/LastName",                      QB_AT(F, m_lastName)).Map("lastname"),
    QBText("/Suffix",                        QB_AT(F, m_suffix)).Map("suffix"),
    // bill_addr1, bill_city, ..., bill_addr_smart: the address's own names.
    QBChildField<CQBAddress>("/BillAddress", QB_AT(F, m_billAddress)).Map("bill_"),
    QBChildField<CQBAddress>("/ShipAddress", QB_AT(F, m_shipAddress)).Map("ship_"),
    QBText("/PrintAs",                       QB_AT(F, m_printAs)),
    QBText("/Phone",                         QB_AT(F, m_phone)).Map("phone"),
    QBText("/Mobile",                        QB_AT(F, m_mobile)).Map("mobile"),
    QBText("/Pager",                         QB_AT(F, m_pager)).Map("pager"),
    QBText("/AltPhone",                      QB_AT(F, m_altPhone)).Map("altphone"),
    QBText("/Fax",                           QB_AT(F, m_fax)).Map("fax"),
    QBText("/Email",                         QB_AT(F, m_email)).Map("email"),
    QBText("/Contact",                       QB_AT(F, m_contact)).Map("contact"),
    QBText("/AltContact",                    QB_AT(F, m_altContact)).Map("altcontact"),
    QBChildField<CQBRef>("/CustomerTypeRef", QB_AT(F, m_customerTypeRef)),
    QBChildField<CQBRef>("/TermsRef",        QB_AT(F, m_termsRef)),
    QBChildField<CQBRef>("/SalesRepRef",     QB_AT(F, m_salesRepRef)),
    QBDouble("/Balance",                     QB_AT(F, m_balance)),
    QBDouble("/TotalBalance",                QB_AT(F, m_totalBalance)),
    QBChildField<CQBRef>("/SalesTaxCodeRef", QB_AT(F, m_salesTaxCodeRef)),
    QBChildField<CQBRef>("/ItemSalesTaxRef", QB_AT(F, m_itemSalesTaxRef)),
    QBChildField<CQBRef>("/JobTypeRef",      QB_AT(F, m_jobTypeRef)),
    QBChildField<CQBRef>("/CurrencyRef",     QB_AT(F, m_currencyRef)),
    QBChildField<CQBRef>("/PreferredPaymentMethodRef", QB_AT(F, m_preferredPaymentMethodRef)),
    QBChildField<CQBRef>("/PriceLevelRef",   QB_AT(F, m_priceLevelRef)),
    // CreditCardInfo is not listed: its contents are skipped whole and
    // none of them fills a customer field.
    QBText("/ResaleNumber",                  QB_AT(F, m_resaleNumber)),
    QBText("/AccountNumber",                 QB_AT(F, m_accountNumber)).Map("accountnumber"),
    // The requests write CreditLimit only when a mapping set it.
    QBDouble("/CreditLimit",                 QB_AT(F, m_creditLimit)).Map("creditlimit", QB_ALL_COLUMNS, QB_ALL_COLUMNS, QB_MARK),
    QBString("/Notes",                       QB_AT(F, m_notes)).Map("notes"),
    QBFlag("/IsStatementWithParent",         QB_AT(F, m_isStatementWithParent)),
    QBText("/DeliveryMethod",                QB_AT(F, m_deliveryMethod)),
    QBListField<CQBDataExt, CQBDataExtList>("/DataExtRet", QB_AT(F, m_dataExts)),
};

}  // namespace

// Built once, at static initialization, from the array above.
const QBTable CQBCustomer::kTable = QBMakeTable(kCustomerFields);

CQBCustomer::CQBCustomer(CXmlElementHandler* parent) : CQBRecord(parent, "/CustomerRet"), QBCustomerFields()
{
    // Value-initialization zeroes every field, so this sets the one default that isn't zero: a
    // response without IsActive leaves the customer active.
    m_isActive = 1;
}

CXmlElementHandler* CQBCustomer::RouteElement(const char* name)
{
    // The cast gives the QBCustomerFields base, from which the table's offsets are counted.
    return Route(name, kTable, static_cast<Fields*>(this));
}

const void* CQBCustomer::GetField(const char* name, int* type)
{
    // The name is looked up among the table's Map names; what GetMapped returns comes back
    // unchanged, with *type set by it.
    return GetMapped(kTable, static_cast<Fields*>(this), QB_ALL_COLUMNS, name, type);
}

void CQBCustomer::SetField(const char* name, const void* value, int type)
{
    // SetMapped gives back the entry it wrote, or null when it wrote nothing, and then no flag is
    // set.
    const QBField* field = SetMapped(kTable, static_cast<Fields*>(this), QB_ALL_COLUMNS, name, value, type);
    // Only CreditLimit carries QB_MARK here, so setting creditlimit raises m_creditLimitSet.
    // Nothing in this file clears it again.
    if (field != nullptr && (field->flags & QB_MARK))
        m_creditLimitSet = 1;
}

CQBDataExt* CQBCustomer::FindDataExt(const char* name)
{
    // Searches the DataExtRet children held in m_dataExts by name.
    return FindDataExtIn(m_dataExts.Peek(), name);
}
