/*
 * Reads an InvoiceRet into QBInvoiceFields through one field table, so Route fills texts, flags,
 * child references, addresses and the custom-field list as the element streams in. The table
 * entries marked with Map also take values from field mappings through SetField.
 * SetTxnDateFromOrderDate turns an order date given as seconds into the YYYY-MM-DD text of
 * TxnDate, and FindDataExt looks up a custom-field value by name among those read.
 */
#include "quickbooks/QBInvoice.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/TextCopy.h"

namespace {

using F = QBInvoiceFields;
// Transactions have mapping setters only: mappings only ever copy store
// order fields into them.
constexpr unsigned char SET = QB_ALL_COLUMNS;
// Each entry pairs a closing tag with a field offset; Map gives the mapping name, and an address's
// prefix is joined to the address's own field names.
constexpr QBField kInvoiceFields[] = {
    QBText("/TxnID",                                 QB_AT(F, m_txnID)),
    QBText("/TimeCreated",                           QB_AT(F, m_timeCreated)),
    QBText("/TimeModified",                          QB_AT(F, m_timeModified)),
    QBChildField<CQBRef>("/CustomerRef",             QB_AT(F, m_customerRef)),
    QBChildField<CQBRef>("/ClassRef",                QB_AT(F, m_classRef)),
    QBChildField<CQBRef>("/ARAccountRef",            QB_AT(F, m_arAccountRef)),
    QBText("/TxnDate",                               QB_AT(F, m_txnDate)),
    QBText("/RefNumber",                             QB_AT(F, m_refNumber)).Map("refnumber", 0, SET),
    // bill_addr1, bill_city, ...: the address's own names (addr_smart is
    // computed, so it cannot be set).
    QBChildField<CQBAddress>("/BillAddress",         QB_AT(F, m_billAddress)).Map("bill_", 0, SET),
    QBChildField<CQBAddress>("/ShipAddress",         QB_AT(F, m_shipAddress)).Map("ship_", 0, SET),
    QBFlag("/IsPending",                             QB_AT(F, m_isPending)),
    QBText("/PONumber",                              QB_AT(F, m_poNumber)).Map("ponumber", 0, SET),
    QBChildField<CQBRef>("/TermsRef",                QB_AT(F, m_termsRef)),
    QBText("/DueDate",                               QB_AT(F, m_dueDate)),
    QBChildField<CQBRef>("/SalesRepRef",             QB_AT(F, m_salesRepRef)),
    QBText("/FOB",                                   QB_AT(F, m_fob)),
    QBText("/ShipDate",                              QB_AT(F, m_shipDate)),
    QBChildField<CQBRef>("/ShipMethodRef",           QB_AT(F, m_shipMethodRef)),
    QBChildField<CQBRef>("/ItemSalesTaxRef",         QB_AT(F, m_itemSalesTaxRef)),
    QBString("/Memo",                                QB_AT(F, m_memo)),
    QBChildField<CQBRef>("/CustomerMsgRef",          QB_AT(F, m_customerMsgRef)),
    QBFlag("/IsToBePrinted",                         QB_AT(F, m_isToBePrinted)),
    QBChildField<CQBRef>("/CustomerSalesTaxCodeRef", QB_AT(F, m_customerSalesTaxCodeRef)),
    QBListField<CQBDataExt, CQBDataExtList>("/DataExtRet", QB_AT(F, m_dataExts)),
};

// The local calendar date of a time, or false when it cannot be broken down.
bool LocalDate(long long seconds, std::tm* parts)
{
    // Negative seconds are refused before any platform call.
    if (seconds < 0)
        return false;
#ifdef _WIN32
    // On Windows the 64-bit time and _localtime64_s are used, and that call returns 0 on success.
    __time64_t time = seconds;
    return _localtime64_s(parts, &time) == 0;
#else
    std::time_t time = static_cast<std::time_t>(seconds);
    return localtime_r(&time, parts) != nullptr;
#endif
}

}  // namespace

const QBTable CQBInvoice::kTable = QBMakeTable(kInvoiceFields);

CQBInvoiceLine::CQBInvoiceLine(CXmlElementHandler* parent) : CXmlElementHandler(parent), QBInvoiceLineFields()
{
}

void CQBInvoiceLine::SetDesc(const char* desc)
{
    CopyTextBounded(m_desc, sizeof(m_desc), desc);
}

CQBInvoice::CQBInvoice(CXmlElementHandler* parent) : CQBInvoice(parent, "/InvoiceRet")
{
}

// The second constructor lets the same fields be read under another end tag.
CQBInvoice::CQBInvoice(CXmlElementHandler* parent, const char* endTag)
    : CQBRecord(parent, endTag), QBInvoiceFields(), m_lines(1)
{
}

CXmlElementHandler* CQBInvoice::RouteElement(const char* name)
{
    return Route(name, kTable, static_cast<Fields*>(this));
}

void CQBInvoice::SetField(const char* name, const void* value, int type)
{
    // Only table entries that carry Map take part, with every column allowed through SET.
    SetMapped(kTable, static_cast<Fields*>(this), QB_ALL_COLUMNS, name, value, type);
}

void CQBInvoice::SetTxnDateFromOrderDate(const char* orderDate)
{
    // A null, empty or non-numeric date parses as 0 seconds, which still breaks down to a local
    // date.
    long long seconds = std::strtoll(orderDate ? orderDate : "", nullptr, 10);
    std::tm parts{};
    int year = 0, month = 0, day = 0;
    // When the time cannot be broken down, year, month and day stay 0 and TxnDate becomes all
    // zeros.
    if (LocalDate(seconds, &parts)) {
        // tm_year counts years since 1900 and tm_mon counts months from 0, which is why 1900 and 1
        // are added.
        year = parts.tm_year + 1900;
        month = parts.tm_mon + 1;
        day = parts.tm_mday;
    }
    // The widths pad to four digits for the year and two each for month and day.
    std::snprintf(m_txnDate, sizeof(m_txnDate), "%04d-%02d-%02d", year, month, day);
}

CQBDataExt* CQBInvoice::FindDataExt(const char* name)
{
    // A missing custom-field list, or a name found nowhere in it, gives null.
    return FindDataExtIn(m_dataExts.Peek(), name);
}

