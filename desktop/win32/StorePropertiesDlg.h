// The editor of one store profile: name, log, company file, store access,
// maintenance mode and schedule; the hub of the profile's other editors.
// Writes into the caller's profile on OK (and the access data just before a
// sub-dialog opens); the caller saves.
#pragma once

#include "framework/win32/Button.h"
#include "framework/win32/ComboBox.h"
#include "framework/win32/Dialog.h"
#include "framework/win32/Edit.h"

class CProgramSettings;
class CStoreProfile;

class CStorePropertiesDlg : public CDialog {
public:
    CStorePropertiesDlg(CWnd* parent, CProgramSettings* settings, CStoreProfile* profile);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCommand(UINT id, UINT code) override;

    void UpdateButtons();
    void OnChangeName();
    void OnChangeCompanyFile();
    void OnManual();
    void OnAutomatic();
    void OnBrowseCompanyFile();
    void OnBrowseLogFile();
    void OnProducts();
    void OnCustomers();
    void OnOrders();
    void OnFields();

private:
    // Reads the text fields only: the interval is checked when the dialog
    // ends with OK, not while the user types elsewhere.
    void ReadTexts();
    // The access data that a sub-dialog's sessions use, copied into the
    // profile before it opens.
    void CopyAccessData();
    void RunSubDialog(CDialog& dialog);

    CProgramSettings* m_settings;
    CStoreProfile* m_profile;
    CString m_name;
    CString m_logFile;
    CString m_qbFile;
    CString m_url;
    CString m_storeCode;
    CString m_login;
    CString m_password;
    int m_maintenance;
    int m_autoSync;
    int m_interval;
    int m_unit;
    BOOL m_ready;
    CButton m_okButton;
    CButton m_productsButton;
    CButton m_customersButton;
    CButton m_ordersButton;
    CEdit m_intervalEdit;
    CComboBox m_unitList;
};
