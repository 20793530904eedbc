// The program-wide settings: display and start-up flags, the two trace
// files, and the action that (re)installs the program's QuickBooks menu.
// Edits the caller's settings object only on OK; never writes the registry.
#pragma once

#include "framework/win32/Button.h"
#include "framework/win32/Dialog.h"

class CProgramSettings;

class CSettingsDlg : public CDialog {
public:
    CSettingsDlg(CWnd* parent, CProgramSettings* settings);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCommand(UINT id, UINT code) override;

    void OnRunInTaskbar();
    void OnSubscribeHelper();

private:
    // A program without the tray icon must show its store list at start.
    void ApplyRunInTaskbarRule();

    CProgramSettings* m_settings;
    int m_displayAccountNumbers;
    int m_showPropertiesOnStartup;
    int m_runInTaskbar;
    int m_useAddStoreWizard;
    CString m_qbXmlLog;
    CString m_storeXmlLog;
    CButton m_showPropertiesCheck;
};
