/*
 * Edits the program settings through a dialog. OnInitDialog copies the settings into members, the
 * exchange moves them to and from the controls, and OnOK normalizes the flags to 0 or 1 and writes
 * everything back. Turning off the taskbar option forces the show-properties check on and locks
 * it. The subscribe button replaces the program's QuickBooks menu extension at once, apart from OK
 * and Cancel.
 */
#include "desktop/win32/SettingsDlg.h"

#include <memory>
#include <string>

#include "common/ProgramSettings.h"
#include "desktop/PropertiesResource.h"
#include "framework/win32/WaitCursor.h"
#include "quickbooks/QBSession.h"

CSettingsDlg::CSettingsDlg(CWnd* parent, CProgramSettings* settings)
    : CDialog(IDD_SETTINGS, parent),
      m_settings(settings),
      m_displayAccountNumbers(0),
      m_showPropertiesOnStartup(0),
      m_runInTaskbar(0),
      m_useAddStoreWizard(0)
{
}

BOOL CSettingsDlg::OnInitDialog()
{
    // The members are set before the base initialization, and ApplyRunInTaskbarRule comes after it
    // because it uses the check box that the exchange binds.
    m_displayAccountNumbers = m_settings->m_displayAccountNumbers ? 1 : 0;
    m_showPropertiesOnStartup = m_settings->m_showPropertiesOnStartup ? 1 : 0;
    m_runInTaskbar = m_settings->m_runInTaskbar ? 1 : 0;
    m_useAddStoreWizard = m_settings->m_useAddStoreWizard ? 1 : 0;
    m_qbXmlLog = m_settings->m_qbXmlLog.c_str();
    m_storeXmlLog = m_settings->m_storeXmlLog.c_str();
    CDialog::OnInitDialog();
    ApplyRunInTaskbarRule();
    return TRUE;
}

void CSettingsDlg::DoDataExchange(CDataExchange* dx)
{
    // Binds m_showPropertiesCheck, which ApplyRunInTaskbarRule enables and disables.
    dx->Control(IDC_SET_SHOW_PROPERTIES, m_showPropertiesCheck);
    dx->Check(IDC_SET_DISPLAY_ACCOUNT_NUMBERS, m_displayAccountNumbers);
    dx->Check(IDC_SET_SHOW_PROPERTIES, m_showPropertiesOnStartup);
    dx->Check(IDC_SET_RUN_IN_TASKBAR, m_runInTaskbar);
    dx->Check(IDC_SET_USE_WIZARD, m_useAddStoreWizard);
    dx->Text(IDC_SET_QB_XML_LOG, m_qbXmlLog);
    dx->Text(IDC_SET_STORE_XML_LOG, m_storeXmlLog);
}

void CSettingsDlg::ApplyRunInTaskbarRule()
{
    if (m_runInTaskbar) {
        m_showPropertiesCheck.Enable(TRUE);
        return;
    }
    // Example: unchecking run-in-taskbar sets show-properties to 1 and disables its box;
    // UpdateData(FALSE) puts the forced check on screen. Checking run-in-taskbar again only
    // re-enables the box, which stays checked.
    m_showPropertiesOnStartup = 1;
    m_showPropertiesCheck.Enable(FALSE);
    UpdateData(FALSE);
}

void CSettingsDlg::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_SET_RUN_IN_TASKBAR:
        if (code == BN_CLICKED)
            OnRunInTaskbar();
        break;
    case IDC_SET_SUBSCRIBE_HELPER:
        if (code == BN_CLICKED)
            OnSubscribeHelper();
        break;
    default:
        CDialog::OnCommand(id, code);
        break;
    }
}

void CSettingsDlg::OnRunInTaskbar()
{
    UpdateData(TRUE);
    ApplyRunInTaskbarRule();
}

void CSettingsDlg::OnSubscribeHelper()
{
    CWaitCursor wait;
    // The stored trace path, not the one being edited: the exchange is
    // traced where the program traces QuickBooks now.
    std::unique_ptr<CQBSession> session(new CQBSession(nullptr, "Kestrine", m_settings->m_qbXmlLog.c_str()));
    // An earlier subscription must go first; none at all is no error.
    session->DeleteUIExtension();
    // Takes effect at the click, whether the dialog later ends with OK or Cancel.
    if (session->AddUIExtension()) {
        ShowMessageBox("Helper subscribed successfully.  If QuickBooks is running,\n"
                       "you will need to restart it for the menu choices to appear.",
                       "Subscription Status", MB_OK);
    } else {
        std::string text = "Unable to subscribe helper: ";
        text += session->GetLastError();
        ShowMessageBox(text.c_str(), "Subscription Status", MB_OK);
    }
    wait.Restore();
}

void CSettingsDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // Each flag is stored as exactly 0 or 1 whatever nonzero value the check gave.
    m_settings->m_displayAccountNumbers = m_displayAccountNumbers ? 1 : 0;
    m_settings->m_showPropertiesOnStartup = m_showPropertiesOnStartup ? 1 : 0;
    m_settings->m_runInTaskbar = m_runInTaskbar ? 1 : 0;
    m_settings->m_useAddStoreWizard = m_useAddStoreWizard ? 1 : 0;
    m_settings->m_qbXmlLog = m_qbXmlLog.GetString();
    m_settings->m_storeXmlLog = m_storeXmlLog.GetString();
    EndDialog(IDOK);
}
