// Retrieve Payment: finds a QuickBooks transaction the system created from
// a store order and shows that order's payment data from the store, which
// may also mark the payment processed or process it.
#pragma once

#include "framework/String.h"
#include "framework/win32/Button.h"
#include "framework/win32/Dialog.h"

class CDelegationWindow;
class CProgramSettings;
class CStoreClient;
class CStoreOrder;

class CRetrievePaymentDlg : public CDialog {
public:
    // Creates and loads its settings and creates the window modeless.
    explicit CRetrievePaymentDlg(CDelegationWindow* delegation);
    ~CRetrievePaymentDlg() override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    void OnCommand(UINT id, UINT code) override;
    void PostNcDestroy() override;

private:
    void OnChangeOrder();
    void ShowError(const char* text);

    CDelegationWindow* m_delegation;
    CProgramSettings* m_settings;
    CButton m_okButton;
    CString m_orderText;
    int m_recordType;
    int m_processing;
    bool m_holdsReference;
};

// Asks for the passphrase that protects a store's payment data and asks
// the store again with it; IDOK means the payment data has arrived.
class CPassphraseDlg : public CDialog {
public:
    CPassphraseDlg(CWnd* parent, const char* prompt, CStoreClient* store, int orderNumber, const char* processing,
                   CStoreOrder* order);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCommand(UINT id, UINT code) override;

private:
    void OnChangePassphrase();

    CStoreClient* m_store;
    int m_orderNumber;
    CString m_processing;
    CStoreOrder* m_order;
    CButton m_okButton;
    CString m_prompt;
    CString m_passphrase;
};
