// The modal Synchronization Complete dialog: the counters of a successful
// run and its status.
#pragma once

#include "framework/String.h"
#include "framework/win32/Dialog.h"

class CSyncCompleteDlg : public CDialog {
public:
    // nonFatalErrors set: the status asks the user to check the log.
    CSyncCompleteDlg(CWnd* parent, int qbProductsAdded, int qbProductsUpdated, int storeProductsAdded,
                     int storeProductsUpdated, int qbCustomersAdded, int qbCustomersUpdated, int storeCustomersAdded,
                     int storeCustomersUpdated, int orders, double orderTotal, int nonFatalErrors);

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CString m_qbProductsAdded;
    CString m_qbProductsUpdated;
    CString m_storeProductsAdded;
    CString m_storeProductsUpdated;
    CString m_qbCustomersAdded;
    CString m_qbCustomersUpdated;
    CString m_storeCustomersAdded;
    CString m_storeCustomersUpdated;
    CString m_orders;
    CString m_orderTotal;
    CString m_status;
};
