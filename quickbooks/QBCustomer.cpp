#include "quickbooks/QBCustomer.h"

#include <cstddef>
#include <initializer_list>

#include "common/Value.h"

namespace {

using F = QBCustomerFields;
const QBElementField kCustomerElements[] = {
    QBText("/Name",                             offsetof(F, m_name),         sizeof(F::m_name)),
    QBText("/FullName",                         offsetof(F, m_fullName),     sizeof(F::m_fullName)),
    QBFlag("/IsActive",                         offsetof(F, m_isActive)),
    QBChildField<CQBRef>("/ParentRef",          offsetof(F, m_parentRef)),
    QBInt("/SubLevel",                          offsetof(F, m_subLevel)),
    QBText("/CompanyName",                      offsetof(F, m_companyName),  sizeof(F::m_companyName)),
    QBText("/Salutation",                       offsetof(F, m_salutation),   sizeof(F::m_salutation)),
    QBText("/FirstName",                        offsetof(F, m_firstName),    sizeof(F::m_firstName)),
    QBText("/MiddleName",                       offsetof(F, m_middleName),   sizeof(F::m_middleName)),
    QBText("/LastName",                         offsetof(F, m_lastName),     sizeof(F::m_lastName)),
    QBText("/Suffix",                           offsetof(F, m_suffix),       sizeof(F::m_suffix)),
    QBChildField<CQBAddress>("/BillAddress",    offsetof(F, m_billAddress)),
    QBChildField<CQBAddress>("/ShipAddress",    offsetof(F, m_shipAddress)),
    QBText("/PrintAs",                          offsetof(F, m_printAs),      sizeof(F::m_printAs)),
    QBText("/Phone",                            offsetof(F, m_phone),        sizeof(F::m_phone)),
    QBText("/Mobile",                           offsetof(F, m_mobile),       sizeof(F::m_mobile)),
    QBText("/Pager",                            offsetof(F, m_pager),        sizeof(F::m_pager)),
    QBText("/AltPhone",                         offsetof(F, m_altPhone),     sizeof(F::m_altPhone)),
    QBText("/Fax",                              offsetof(F, m_fax),          sizeof(F::m_fax)),
    QBText("/Email",                            offsetof(F, m_email),        sizeof(F::m_email)),
    QBText("/Contact",                          offsetof(F, m_contact),      sizeof(F::m_contact)),
    QBText("/AltContact",                       offsetof(F, m_altContact),   sizeof(F::m_altContact)),
    QBChildField<CQBRef>("/CustomerTypeRef",    offsetof(F, m_customerTypeRef)),
    QBChildField<CQBRef>("/TermsRef",           offsetof(F, m_termsRef)),
    QBChildField<CQBRef>("/SalesRepRef",        offsetof(F, m_salesRepRef)),
    QBDouble("/Balance",                        offsetof(F, m_balance)),
    QBDouble("/TotalBalance",                   offsetof(F, m_totalBalance)),
    QBChildField<CQBRef>("/SalesTaxCodeRef",    offsetof(F, m_salesTaxCodeRef)),
    QBChildField<CQBRef>("/ItemSalesTaxRef",    offsetof(F, m_itemSalesTaxRef)),
    QBChildField<CQBRef>("/JobTypeRef",         offsetof(F, m_jobTypeRef)),
    QBChildField<CQBRef>("/CurrencyRef",        offsetof(F, m_currencyRef)),
    QBChildField<CQBRef>("/PreferredPaymentMethodRef", offsetof(F, m_preferredPaymentMethodRef)),
    QBChildField<CQBRef>("/PriceLevelRef",      offsetof(F, m_priceLevelRef)),
    // CreditCardInfo is not listed: its contents are skipped whole and
    // none of them fills a customer field.
    QBText("/ResaleNumber",                     offsetof(F, m_resaleNumber), sizeof(F::m_resaleNumber)),
    QBText("/AccountNumber",                    offsetof(F, m_accountNumber), sizeof(F::m_accountNumber)),
    QBDouble("/CreditLimit",                    offsetof(F, m_creditLimit)),
    QBString("/Notes",                          offsetof(F, m_notes)),
    QBFlag("/IsStatementWithParent",            offsetof(F, m_isStatementWithParent)),
    QBText("/DeliveryMethod",                   offsetof(F, m_deliveryMethod), sizeof(F::m_deliveryMethod)),
    QBListField<CQBDataExt, CQBDataExtList>("/DataExtRet", offsetof(F, m_dataExts)),
};

// Field blocks of the mapping table.
enum { OWN = 0, BILL = 1, SHIP = 2 };

using A = QBAddressFields;
constexpr QBElementField Text(size_t offset, size_t width) { return QBText("", offset, width); }

const QBMappedField kCustomerMappings[] = {
    QBMapped("name",            QB_GET_SET, OWN,  Text(offsetof(F, m_name), sizeof(F::m_name))),
    QBMapped("fullname",        QB_GET_SET, OWN,  Text(offsetof(F, m_fullName), sizeof(F::m_fullName))),
    QBMapped("isactive",        QB_GET_SET, OWN,  QBFlag("", offsetof(F, m_isActive))),
    QBMapped("companyname",     QB_GET_SET, OWN,  Text(offsetof(F, m_companyName), sizeof(F::m_companyName))),
    QBMapped("salutation",      QB_GET_SET, OWN,  Text(offsetof(F, m_salutation), sizeof(F::m_salutation))),
    QBMapped("firstname",       QB_GET_SET, OWN,  Text(offsetof(F, m_firstName), sizeof(F::m_firstName))),
    QBMapped("middlename",      QB_GET_SET, OWN,  Text(offsetof(F, m_middleName), sizeof(F::m_middleName))),
    QBMapped("lastname",        QB_GET_SET, OWN,  Text(offsetof(F, m_lastName), sizeof(F::m_lastName))),
    QBMapped("suffix",          QB_GET_SET, OWN,  Text(offsetof(F, m_suffix), sizeof(F::m_suffix))),
    QBMapped("bill_addr_smart", QB_GET | QB_STREET, BILL, Text(0, 0)),
    QBMapped("bill_addr1",      QB_GET_SET, BILL, Text(offsetof(A, m_addr1), sizeof(A::m_addr1))),
    QBMapped("bill_addr2",      QB_GET_SET, BILL, Text(offsetof(A, m_addr2), sizeof(A::m_addr2))),
    QBMapped("bill_addr3",      QB_GET_SET, BILL, Text(offsetof(A, m_addr3), sizeof(A::m_addr3))),
    QBMapped("bill_addr4",      QB_GET_SET, BILL, Text(offsetof(A, m_addr4), sizeof(A::m_addr4))),
    QBMapped("bill_addr5",      QB_GET_SET, BILL, Text(offsetof(A, m_addr5), sizeof(A::m_addr5))),
    QBMapped("bill_city",       QB_GET_SET, BILL, Text(offsetof(A, m_city), sizeof(A::m_city))),
    QBMapped("bill_state",      QB_GET_SET, BILL, Text(offsetof(A, m_state), sizeof(A::m_state))),
    QBMapped("bill_zip",        QB_GET_SET, BILL, Text(offsetof(A, m_postalCode), sizeof(A::m_postalCode))),
    QBMapped("bill_cntry",      QB_GET_SET, BILL, Text(offsetof(A, m_country), sizeof(A::m_country))),
    QBMapped("bill_note",       QB_GET_SET, BILL, Text(offsetof(A, m_note), sizeof(A::m_note))),
    QBMapped("ship_addr_smart", QB_GET | QB_STREET, SHIP, Text(0, 0)),
    QBMapped("ship_addr1",      QB_GET_SET, SHIP, Text(offsetof(A, m_addr1), sizeof(A::m_addr1))),
    QBMapped("ship_addr2",      QB_GET_SET, SHIP, Text(offsetof(A, m_addr2), sizeof(A::m_addr2))),
    QBMapped("ship_addr3",      QB_GET_SET, SHIP, Text(offsetof(A, m_addr3), sizeof(A::m_addr3))),
    QBMapped("ship_addr4",      QB_GET_SET, SHIP, Text(offsetof(A, m_addr4), sizeof(A::m_addr4))),
    QBMapped("ship_addr5",      QB_GET_SET, SHIP, Text(offsetof(A, m_addr5), sizeof(A::m_addr5))),
    QBMapped("ship_city",       QB_GET_SET, SHIP, Text(offsetof(A, m_city), sizeof(A::m_city))),
    QBMapped("ship_state",      QB_GET_SET, SHIP, Text(offsetof(A, m_state), sizeof(A::m_state))),
    QBMapped("ship_zip",        QB_GET_SET, SHIP, Text(offsetof(A, m_postalCode), sizeof(A::m_postalCode))),
    QBMapped("ship_cntry",      QB_GET_SET, SHIP, Text(offsetof(A, m_country), sizeof(A::m_country))),
    QBMapped("ship_note",       QB_GET_SET, SHIP, Text(offsetof(A, m_note), sizeof(A::m_note))),
    QBMapped("phone",           QB_GET_SET, OWN,  Text(offsetof(F, m_phone), sizeof(F::m_phone))),
    QBMapped("mobile",          QB_GET_SET, OWN,  Text(offsetof(F, m_mobile), sizeof(F::m_mobile))),
    QBMapped("pager",           QB_GET_SET, OWN,  Text(offsetof(F, m_pager), sizeof(F::m_pager))),
    QBMapped("altphone",        QB_GET_SET, OWN,  Text(offsetof(F, m_altPhone), sizeof(F::m_altPhone))),
    QBMapped("fax",             QB_GET_SET, OWN,  Text(offsetof(F, m_fax), sizeof(F::m_fax))),
    QBMapped("email",           QB_GET_SET, OWN,  Text(offsetof(F, m_email), sizeof(F::m_email))),
    QBMapped("contact",         QB_GET_SET, OWN,  Text(offsetof(F, m_contact), sizeof(F::m_contact))),
    QBMapped("altcontact",      QB_GET_SET, OWN,  Text(offsetof(F, m_altContact), sizeof(F::m_altContact))),
    QBMapped("accountnumber",   QB_GET_SET, OWN,  Text(offsetof(F, m_accountNumber), sizeof(F::m_accountNumber))),
    QBMapped("creditlimit",     QB_GET_SET | QB_MARK, OWN, QBDouble("", offsetof(F, m_creditLimit))),
    QBMapped("notes",           QB_GET_SET, OWN,  QBString("", offsetof(F, m_notes))),
};

// The first of Addr3, Addr2, Addr1 that begins with a digit: the line that
// holds the street when the others hold a company or a contact.
const char* StreetLine(const QBAddressFields& address)
{
    for (const char* line : {address.m_addr3, address.m_addr2, address.m_addr1}) {
        if (line[0] >= '0' && line[0] <= '9')
            return line;
    }
    return nullptr;
}

}  // namespace

CQBCustomer::CQBCustomer(CXmlElementHandler* parent) : CQBRecord(parent, "/CustomerRet"), QBCustomerFields()
{
    m_isActive = 1;
}

CXmlElementHandler* CQBCustomer::RouteElement(const char* name)
{
    QBCustomerFields* fields = this;
    if (CXmlElementHandler* next = RouteHeader(name, fields->m_header))
        return next;
    return Route(name, kCustomerElements, fields);
}

const void* CQBCustomer::GetField(const char* name, int* type)
{
    const QBMappedField* f = QBFindMapping(kCustomerMappings, name);
    if (f == nullptr || !(f->access & QB_GET))
        return nullptr;
    const void* block = static_cast<QBCustomerFields*>(this);
    if (f->block == BILL)
        block = static_cast<const QBAddressFields*>(&m_billAddress.Get());
    else if (f->block == SHIP)
        block = static_cast<const QBAddressFields*>(&m_shipAddress.Get());
    if (f->access & QB_STREET) {
        if (type != nullptr)
            *type = VALUE_TEXT;
        return StreetLine(*static_cast<const QBAddressFields*>(block));
    }
    if (type != nullptr)
        *type = QBValueType(f->kind);
    return QBReadField(f->kind, static_cast<const char*>(block) + f->offset);
}

void CQBCustomer::SetField(const char* name, const void* value, int type)
{
    const QBMappedField* f = QBFindMapping(kCustomerMappings, name);
    if (f == nullptr || !(f->access & QB_SET))
        return;
    void* block = static_cast<QBCustomerFields*>(this);
    if (f->block == BILL)
        block = static_cast<QBAddressFields*>(&m_billAddress.Edit());
    else if (f->block == SHIP)
        block = static_cast<QBAddressFields*>(&m_shipAddress.Edit());
    QBWriteField(f->kind, f->width, static_cast<char*>(block) + f->offset, value, type);
    if (f->access & QB_MARK)
        m_creditLimitSet = 1;
}

CQBDataExt* CQBCustomer::FindDataExt(const char* name)
{
    return FindDataExtIn(m_dataExts.Peek(), name);
}
