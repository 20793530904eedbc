/*
 * Fills the Synchronization Complete dialog. The constructor turns each count into decimal text,
 * turns the order total into a dollar amount and picks a status sentence. DoDataExchange then
 * binds those prepared strings to the dialog's controls by resource id. The values are fixed at
 * construction, so the dialog shows the figures it was built with.
 */
#include "sync/win32/SyncCompleteDlg.h"

#include "sync/SyncResource.h"

CSyncCompleteDlg::CSyncCompleteDlg(CWnd* parent, int qbProductsAdded, int qbProductsUpdated, int storeProductsAdded,
                                   int storeProductsUpdated, int qbCustomersAdded, int qbCustomersUpdated,
                                   int storeCustomersAdded, int storeCustomersUpdated, int orders, double orderTotal,
                                   int nonFatalErrors)
    : CDialog(IDD_SYNC_COMPLETE, parent)
{
    m_qbProductsAdded.Format("%d", qbProductsAdded);
    m_qbProductsUpdated.Format("%d", qbProductsUpdated);
    m_storeProductsAdded.Format("%d", storeProductsAdded);
    m_storeProductsUpdated.Format("%d", storeProductsUpdated);
    m_qbCustomersAdded.Format("%d", qbCustomersAdded);
    m_qbCustomersUpdated.Format("%d", qbCustomersUpdated);
    m_storeCustomersAdded.Format("%d", storeCustomersAdded);
    m_storeCustomersUpdated.Format("%d", storeCustomersUpdated);
    m_orders.Format("%d", orders);
    // Two decimals and no thousands separator, so 1234.5 shows as "$1234.50".
    m_orderTotal.Format("$%.2f", orderTotal);
    // Any nonzero count selects the sentence pointing to the log; only zero gives the success
    // sentence.
    if (nonFatalErrors)
        m_status = "One or more non-fatal errors were encountered during synchronization.  "
                   "Please check the synchronization log for details.";
    else
        m_status = "Synchronization completed successfully.";
}

// The resource id alone pairs each control with its string, so a swapped id shows a count under
// the wrong label.
void CSyncCompleteDlg::DoDataExchange(CDataExchange* dx)
{
    dx->Text(IDC_QB_PRODUCTS_ADDED, m_qbProductsAdded);
    dx->Text(IDC_QB_PRODUCTS_UPDATED, m_qbProductsUpdated);
    dx->Text(IDC_QB_CUSTOMERS_ADDED, m_qbCustomersAdded);
    dx->Text(IDC_QB_CUSTOMERS_UPDATED, m_qbCustomersUpdated);
    dx->Text(IDC_STORE_PRODUCTS_ADDED, m_storeProductsAdded);
    dx->Text(IDC_STORE_PRODUCTS_UPDATED, m_storeProductsUpdated);
    dx->Text(IDC_STORE_CUSTOMERS_ADDED, m_storeCustomersAdded);
    dx->Text(IDC_STORE_CUSTOMERS_UPDATED, m_storeCustomersUpdated);
    dx->Text(IDC_NEW_ORDERS, m_orders);
    dx->Text(IDC_ORDER_TOTAL, m_orderTotal);
    dx->Text(IDC_COMPLETE_STATUS, m_status);
}
