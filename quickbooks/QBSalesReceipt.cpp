#include "quickbooks/QBSalesReceipt.h"


#include <cstddef>

namespace {

using F = QBSalesReceiptFields;
const QBElementField kSalesReceiptElements[] = {
    QBChildField<CQBRef>("/PaymentMethodRef",    offsetof(F, m_paymentMethodRef)),
    QBChildField<CQBRef>("/DepositToAccountRef", offsetof(F, m_depositToAccountRef)),
};

}  // namespace

CQBSalesReceipt::CQBSalesReceipt(CXmlElementHandler* parent) : CQBInvoice(parent, "/SalesReceiptRet"), QBSalesReceiptFields()
{
}

CXmlElementHandler* CQBSalesReceipt::RouteElement(const char* name)
{
    if (CXmlElementHandler* next = Route(name, kSalesReceiptElements, static_cast<QBSalesReceiptFields*>(this)))
        return next;
    return CQBInvoice::RouteElement(name);
}

