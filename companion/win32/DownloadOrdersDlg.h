// Download Orders: all new orders of the open company's store, or the
// orders whose numbers the user types, through the engine's order step
// alone. Modeless; closes itself after one run.
#pragma once

#include "common/LinkedList.h"
#include "framework/String.h"
#include "framework/win32/Button.h"
#include "framework/win32/Dialog.h"
#include "framework/win32/Edit.h"

class CDelegationWindow;
class CProgramSettings;
class CStoreProfile;

class CDownloadOrdersDlg : public CDialog {
public:
    // Takes the settings and the profile over and creates the window.
    CDownloadOrdersDlg(CDelegationWindow* delegation, CProgramSettings* settings, CStoreProfile* profile);
    ~CDownloadOrdersDlg() override;

    // 1, filling the list; 0 (list emptied) when a range names more orders
    // than one download may take, after saying so.
    int ParseOrderList(CIntList& list);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    void OnCommand(UINT id, UINT code) override;
    void PostNcDestroy() override;

private:
    void OnAllNewOrders();
    void OnSpecificOrders();
    void OnChangeOrders();
    // Every control off while the download runs (and back on after).
    void EnableControls(BOOL enable);

    CDelegationWindow* m_delegation;
    CProgramSettings* m_settings;
    CStoreProfile* m_profile;
    CButton m_okButton;
    CEdit m_orderEdit;
    int m_radio;
    CString m_orderText;
    bool m_running;
    bool m_holdsReference;
};
