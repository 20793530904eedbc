/*
 * Reads a sales receipt by trying its two extra reference fields first and passing every other
 * element to the invoice's routing.
 */
#include "quickbooks/QBSalesReceipt.h"

#include <cstddef>

namespace {

using F = QBSalesReceiptFields;
// The receipt's own fields; every other element is the invoice's.
constexpr QBField kSalesReceiptFields[] = {
    QBChildField<CQBRef>("/PaymentMethodRef",    QB_AT(F, m_paymentMethodRef)),
    QBChildField<CQBRef>("/DepositToAccountRef", QB_AT(F, m_depositToAccountRef)),
};

}  // namespace

const QBTable CQBSalesReceipt::kReceiptTable = QBMakeTable(kSalesReceiptFields);

CQBSalesReceipt::CQBSalesReceipt(CXmlElementHandler* parent) : CQBInvoice(parent, "/SalesReceiptRet"), QBSalesReceiptFields()
{
}

CXmlElementHandler* CQBSalesReceipt::RouteElement(const char* name)
{
    // The cast makes the field offsets in kReceiptTable relative to the QBSalesReceiptFields base,
    // where QB_AT measured them.
    if (CXmlElementHandler* next = Route(name, kReceiptTable, static_cast<QBSalesReceiptFields*>(this)))
        return next;
    return CQBInvoice::RouteElement(name);
}

