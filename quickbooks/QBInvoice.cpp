#include "quickbooks/QBInvoice.h"


#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/Value.h"

namespace {

using F = QBInvoiceFields;
const QBElementField kInvoiceElements[] = {
    QBText("/TxnID",                                 offsetof(F, m_txnID),        sizeof(F::m_txnID)),
    QBText("/TimeCreated",                           offsetof(F, m_timeCreated),  sizeof(F::m_timeCreated)),
    QBText("/TimeModified",                          offsetof(F, m_timeModified), sizeof(F::m_timeModified)),
    QBChildField<CQBRef>("/CustomerRef",             offsetof(F, m_customerRef)),
    QBChildField<CQBRef>("/ClassRef",                offsetof(F, m_classRef)),
    QBChildField<CQBRef>("/ARAccountRef",            offsetof(F, m_arAccountRef)),
    QBText("/TxnDate",                               offsetof(F, m_txnDate),      sizeof(F::m_txnDate)),
    QBText("/RefNumber",                             offsetof(F, m_refNumber),    sizeof(F::m_refNumber)),
    QBChildField<CQBAddress>("/BillAddress",         offsetof(F, m_billAddress)),
    QBChildField<CQBAddress>("/ShipAddress",         offsetof(F, m_shipAddress)),
    QBFlag("/IsPending",                             offsetof(F, m_isPending)),
    QBText("/PONumber",                              offsetof(F, m_poNumber),     sizeof(F::m_poNumber)),
    QBChildField<CQBRef>("/TermsRef",                offsetof(F, m_termsRef)),
    QBText("/DueDate",                               offsetof(F, m_dueDate),      sizeof(F::m_dueDate)),
    QBChildField<CQBRef>("/SalesRepRef",             offsetof(F, m_salesRepRef)),
    QBText("/FOB",                                   offsetof(F, m_fob),          sizeof(F::m_fob)),
    QBText("/ShipDate",                              offsetof(F, m_shipDate),     sizeof(F::m_shipDate)),
    QBChildField<CQBRef>("/ShipMethodRef",           offsetof(F, m_shipMethodRef)),
    QBChildField<CQBRef>("/ItemSalesTaxRef",         offsetof(F, m_itemSalesTaxRef)),
    QBString("/Memo",                                offsetof(F, m_memo)),
    QBChildField<CQBRef>("/CustomerMsgRef",          offsetof(F, m_customerMsgRef)),
    QBFlag("/IsToBePrinted",                         offsetof(F, m_isToBePrinted)),
    QBChildField<CQBRef>("/CustomerSalesTaxCodeRef", offsetof(F, m_customerSalesTaxCodeRef)),
    QBListField<CQBDataExt, CQBDataExtList>("/DataExtRet", offsetof(F, m_dataExts)),
};

enum { OWN = 0, BILL = 1, SHIP = 2 };

using A = QBAddressFields;
constexpr QBMappedField Set(const char* name, unsigned char block, size_t offset, size_t width)
{
    return QBMapped(name, QB_SET, block, QBText("", offset, width));
}

const QBMappedField kInvoiceMappings[] = {
    Set("refnumber",  OWN,  offsetof(F, m_refNumber),  sizeof(F::m_refNumber)),
    Set("ponumber",   OWN,  offsetof(F, m_poNumber),   sizeof(F::m_poNumber)),
    Set("bill_addr1", BILL, offsetof(A, m_addr1),      sizeof(A::m_addr1)),
    Set("bill_addr2", BILL, offsetof(A, m_addr2),      sizeof(A::m_addr2)),
    Set("bill_addr3", BILL, offsetof(A, m_addr3),      sizeof(A::m_addr3)),
    Set("bill_addr4", BILL, offsetof(A, m_addr4),      sizeof(A::m_addr4)),
    Set("bill_addr5", BILL, offsetof(A, m_addr5),      sizeof(A::m_addr5)),
    Set("bill_city",  BILL, offsetof(A, m_city),       sizeof(A::m_city)),
    Set("bill_state", BILL, offsetof(A, m_state),      sizeof(A::m_state)),
    Set("bill_zip",   BILL, offsetof(A, m_postalCode), sizeof(A::m_postalCode)),
    Set("bill_cntry", BILL, offsetof(A, m_country),    sizeof(A::m_country)),
    Set("bill_note",  BILL, offsetof(A, m_note),       sizeof(A::m_note)),
    Set("ship_addr1", SHIP, offsetof(A, m_addr1),      sizeof(A::m_addr1)),
    Set("ship_addr2", SHIP, offsetof(A, m_addr2),      sizeof(A::m_addr2)),
    Set("ship_addr3", SHIP, offsetof(A, m_addr3),      sizeof(A::m_addr3)),
    Set("ship_addr4", SHIP, offsetof(A, m_addr4),      sizeof(A::m_addr4)),
    Set("ship_addr5", SHIP, offsetof(A, m_addr5),      sizeof(A::m_addr5)),
    Set("ship_city",  SHIP, offsetof(A, m_city),       sizeof(A::m_city)),
    Set("ship_state", SHIP, offsetof(A, m_state),      sizeof(A::m_state)),
    Set("ship_zip",   SHIP, offsetof(A, m_postalCode), sizeof(A::m_postalCode)),
    Set("ship_cntry", SHIP, offsetof(A, m_country),    sizeof(A::m_country)),
    Set("ship_note",  SHIP, offsetof(A, m_note),       sizeof(A::m_note)),
};

// The local calendar date of a time, or false when it cannot be broken down.
bool LocalDate(long long seconds, std::tm* parts)
{
    if (seconds < 0)
        return false;
#ifdef _WIN32
    __time64_t time = seconds;
    return _localtime64_s(parts, &time) == 0;
#else
    std::time_t time = static_cast<std::time_t>(seconds);
    return localtime_r(&time, parts) != nullptr;
#endif
}

}  // namespace

CQBInvoiceLine::CQBInvoiceLine(CXmlElementHandler* parent) : CXmlElementHandler(parent), QBInvoiceLineFields()
{
}

void CQBInvoiceLine::SetDesc(const char* desc)
{
    ValueToBuffer(desc ? desc : "", VALUE_TEXT, m_desc, sizeof(m_desc));
}

CQBInvoice::CQBInvoice(CXmlElementHandler* parent) : CQBInvoice(parent, "/InvoiceRet")
{
}

CQBInvoice::CQBInvoice(CXmlElementHandler* parent, const char* endTag)
    : CQBRecord(parent, endTag), QBInvoiceFields(), m_lines(1)
{
}

CXmlElementHandler* CQBInvoice::RouteElement(const char* name)
{
    return Route(name, kInvoiceElements, static_cast<QBInvoiceFields*>(this));
}

void CQBInvoice::SetField(const char* name, const void* value, int type)
{
    const QBMappedField* f = QBFindMapping(kInvoiceMappings, name);
    if (f == nullptr)
        return;
    void* block = static_cast<QBInvoiceFields*>(this);
    if (f->block == BILL)
        block = static_cast<QBAddressFields*>(&m_billAddress.Edit());
    else if (f->block == SHIP)
        block = static_cast<QBAddressFields*>(&m_shipAddress.Edit());
    QBWriteField(f->kind, f->width, static_cast<char*>(block) + f->offset, value, type);
}

void CQBInvoice::SetTxnDateFromOrderDate(const char* orderDate)
{
    long long seconds = std::strtoll(orderDate ? orderDate : "", nullptr, 10);
    std::tm parts{};
    int year = 0, month = 0, day = 0;
    if (LocalDate(seconds, &parts)) {
        year = parts.tm_year + 1900;
        month = parts.tm_mon + 1;
        day = parts.tm_mday;
    }
    std::snprintf(m_txnDate, sizeof(m_txnDate), "%04d-%02d-%02d", year, month, day);
}

CQBDataExt* CQBInvoice::FindDataExt(const char* name)
{
    return FindDataExtIn(m_dataExts.Peek(), name);
}

