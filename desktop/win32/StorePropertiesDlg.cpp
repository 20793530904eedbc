/*
 * Edits a store profile's name, files, store access, maintenance mode and automatic
 * synchronization. It also opens the Products, Customers, Orders and Fields dialogs on the same
 * profile. The profile is copied into members on init and written back in OnOK. Edits to the name
 * or company file refresh the buttons through ReadTexts and UpdateButtons. Before a sub-dialog
 * opens, the typed company file and store access are copied into the profile so it connects with
 * them; those writes stay however this dialog ends.
 */
#include "desktop/win32/StorePropertiesDlg.h"

#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "desktop/PropertiesResource.h"
#include "desktop/win32/CustomersPropertiesDlg.h"
#include "desktop/win32/FieldsPropertiesDlg.h"
#include "desktop/win32/OrdersPropertiesDlg.h"
#include "desktop/win32/ProductsPropertiesDlg.h"
#include "framework/win32/FileDialog.h"

CStorePropertiesDlg::CStorePropertiesDlg(CWnd* parent, CProgramSettings* settings, CStoreProfile* profile)
    : CDialog(IDD_STORE_PROPERTIES, parent),
      m_settings(settings),
      m_profile(profile),
      m_maintenance(0),
      m_autoSync(-1),
      m_interval(0),
      m_unit(-1),
      m_ready(FALSE)
{
}

BOOL CStorePropertiesDlg::OnInitDialog()
{
    m_name = m_profile->m_merchantName.c_str();
    m_logFile = m_profile->m_logFile.c_str();
    m_qbFile = m_profile->m_qbFile.c_str();
    m_url = m_profile->m_merchantUrl.c_str();
    m_storeCode = m_profile->m_merchantCode.c_str();
    m_login = m_profile->m_merchantLogin.c_str();
    m_password = m_profile->m_merchantPassword.c_str();
    m_maintenance = m_profile->m_merchantMaintenanceMode ? 1 : 0;
    // Only 1 counts as automatic; any other stored value shows as manual, radio index 0.
    m_autoSync = m_profile->m_autoSyncEnabled == 1 ? 1 : 0;
    m_interval = m_profile->m_autoSyncInterval;
    // Example: type 1 gives index 1, "Hour(s)". Type 7 gives -1, so no unit is selected and OnOK
    // keeps the stored 7.
    m_unit = m_profile->m_autoSyncType >= 0 && m_profile->m_autoSyncType <= 2 ? m_profile->m_autoSyncType : -1;

    // The controls are bound by the first exchange; the units go in before
    // the exchange selects one.
    m_unitList.Attach(GetItem(IDC_PROP_UNIT));
    m_unitList.ResetContent();
    // The insertion order makes each index equal to m_autoSyncType: 0 days, 1 hours, 2 minutes.
    m_unitList.AddString("Day(s)");
    m_unitList.AddString("Hour(s)");
    m_unitList.AddString("Minute(s)");
    UpdateData(FALSE);
    // From here on a change of the name or the file is the user's.
    m_ready = TRUE;
    // Interval and unit are editable only for automatic sync, as OnManual and OnAutomatic keep
    // them.
    m_intervalEdit.Enable(m_autoSync == 1);
    m_unitList.Enable(m_autoSync == 1);
    UpdateButtons();
    // The password field shows nothing for a password that cannot be read;
    // without a word, the empty field would look like the stored password.
    if (m_profile->IsPasswordUnreadable())
        ShowMessageBox("The saved password of this store cannot be read: it was saved by another Windows user "
                       "or on another computer, or it is damaged.\n\n"
                       "Please type the password again. Until you do, the saved password is kept as it is.",
                       "Warning", MB_OK | MB_ICONWARNING);
    return TRUE;
}

void CStorePropertiesDlg::DoDataExchange(CDataExchange* dx)
{
    dx->Control(IDOK, m_okButton);
    dx->Control(IDC_PROP_PRODUCTS, m_productsButton);
    dx->Control(IDC_PROP_CUSTOMERS, m_customersButton);
    dx->Control(IDC_PROP_ORDERS, m_ordersButton);
    dx->Control(IDC_PROP_INTERVAL, m_intervalEdit);
    dx->Control(IDC_PROP_UNIT, m_unitList);
    dx->Text(IDC_PROP_NAME, m_name);
    dx->Text(IDC_PROP_LOG_FILE, m_logFile);
    dx->Text(IDC_PROP_QB_FILE, m_qbFile);
    dx->Text(IDC_PROP_URL, m_url);
    dx->Text(IDC_PROP_STORE_CODE, m_storeCode);
    dx->Text(IDC_PROP_LOGIN, m_login);
    dx->Text(IDC_PROP_PASSWORD, m_password);
    dx->Check(IDC_PROP_MAINTENANCE, m_maintenance);
    // Stores the position of the checked button in the group starting at IDC_PROP_MANUAL: 0
    // manual, 1 automatic.
    dx->Radio(IDC_PROP_MANUAL, m_autoSync);
    dx->ComboIndex(IDC_PROP_UNIT, m_unit);
    dx->Text(IDC_PROP_INTERVAL, m_interval);
}

void CStorePropertiesDlg::ReadTexts()
{
    // Reads only the seven text fields straight from their controls, leaving the check box,
    // radios, unit and interval to the full exchange.
    m_name = CWindow(GetItem(IDC_PROP_NAME)).GetText();
    m_logFile = CWindow(GetItem(IDC_PROP_LOG_FILE)).GetText();
    m_qbFile = CWindow(GetItem(IDC_PROP_QB_FILE)).GetText();
    m_url = CWindow(GetItem(IDC_PROP_URL)).GetText();
    m_storeCode = CWindow(GetItem(IDC_PROP_STORE_CODE)).GetText();
    m_login = CWindow(GetItem(IDC_PROP_LOGIN)).GetText();
    m_password = CWindow(GetItem(IDC_PROP_PASSWORD)).GetText();
}

void CStorePropertiesDlg::UpdateButtons()
{
    // Example: a company file with an empty name disables OK but enables Products, Customers and
    // Orders, since those need only the file.
    BOOL haveFile = m_qbFile.GetString()[0] != '\0';
    m_okButton.Enable(haveFile && m_name.GetString()[0] != '\0');
    m_productsButton.Enable(haveFile);
    m_customersButton.Enable(haveFile);
    m_ordersButton.Enable(haveFile);
}

void CStorePropertiesDlg::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_PROP_NAME:
        if (code == EN_CHANGE)
            OnChangeName();
        break;
    case IDC_PROP_QB_FILE:
        if (code == EN_CHANGE)
            OnChangeCompanyFile();
        break;
    case IDC_PROP_MANUAL:
        if (code == BN_CLICKED)
            OnManual();
        break;
    case IDC_PROP_AUTOMATIC:
        if (code == BN_CLICKED)
            OnAutomatic();
        break;
    case IDC_PROP_BROWSE_QB_FILE:
        if (code == BN_CLICKED)
            OnBrowseCompanyFile();
        break;
    case IDC_PROP_BROWSE_LOG_FILE:
        if (code == BN_CLICKED)
            OnBrowseLogFile();
        break;
    case IDC_PROP_PRODUCTS:
        if (code == BN_CLICKED)
            OnProducts();
        break;
    case IDC_PROP_CUSTOMERS:
        if (code == BN_CLICKED)
            OnCustomers();
        break;
    case IDC_PROP_ORDERS:
        if (code == BN_CLICKED)
            OnOrders();
        break;
    case IDC_PROP_FIELDS:
        if (code == BN_CLICKED)
            OnFields();
        break;
    default:
        CDialog::OnCommand(id, code);
        break;
    }
}

void CStorePropertiesDlg::OnChangeName()
{
    // Showing the values sends changes too, before every field is shown:
    // reading the fields then would take the empty ones for the values.
    if (!m_ready)
        return;
    ReadTexts();
    UpdateButtons();
}

void CStorePropertiesDlg::OnChangeCompanyFile()
{
    if (!m_ready)
        return;
    ReadTexts();
    UpdateButtons();
}

void CStorePropertiesDlg::OnManual()
{
    m_intervalEdit.Enable(FALSE);
    m_unitList.Enable(FALSE);
}

void CStorePropertiesDlg::OnAutomatic()
{
    m_intervalEdit.Enable(TRUE);
    m_unitList.Enable(TRUE);
}

void CStorePropertiesDlg::OnBrowseCompanyFile()
{
    ReadTexts();
    // Opens an existing .QBW file; OFN_SHAREAWARE ignores sharing violations, so a file QuickBooks
    // has open can still be picked.
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_SHAREAWARE, "QuickBooks Files (*.QBW)|*.QBW||", this);
    if (dialog.DoModal() != IDOK)
        return;
    // The member is set before UpdateButtons so the buttons follow the picked file straight away.
    m_qbFile = dialog.GetPathName();
    UpdateButtons();
    CWindow(GetItem(IDC_PROP_QB_FILE)).ChangeText(m_qbFile);
}

void CStorePropertiesDlg::OnBrowseLogFile()
{
    ReadTexts();
    // The log is appended to: no overwrite question.
    CFileDialog dialog(FALSE, nullptr, nullptr, 0, "Log Files (*.LOG)|*.LOG||", this);
    if (dialog.DoModal() != IDOK)
        return;
    m_logFile = dialog.GetPathName();
    CWindow(GetItem(IDC_PROP_LOG_FILE)).ChangeText(m_logFile);
}

void CStorePropertiesDlg::CopyAccessData()
{
    // ReadTexts first, so what is copied is what is on screen, even before OK.
    ReadTexts();
    m_profile->m_qbFile = m_qbFile.GetString();
    m_profile->m_merchantCode = m_storeCode.GetString();
    m_profile->m_merchantLogin = m_login.GetString();
    m_profile->m_merchantPassword = m_password.GetString();
    m_profile->m_merchantUrl = m_url.GetString();
}

void CStorePropertiesDlg::RunSubDialog(CDialog& dialog)
{
    CopyAccessData();
    // A sub-dialog that ends with OK has written its own values already.
    dialog.DoModal();
}

void CStorePropertiesDlg::OnProducts()
{
    CProductsPropertiesDlg dialog(this, m_settings, m_profile);
    RunSubDialog(dialog);
}

void CStorePropertiesDlg::OnCustomers()
{
    CCustomersPropertiesDlg dialog(this, m_settings, m_profile);
    RunSubDialog(dialog);
}

void CStorePropertiesDlg::OnOrders()
{
    COrdersPropertiesDlg dialog(this, m_settings, m_profile);
    RunSubDialog(dialog);
}

void CStorePropertiesDlg::OnFields()
{
    CFieldsPropertiesDlg dialog(this, m_settings, m_profile);
    RunSubDialog(dialog);
}

void CStorePropertiesDlg::OnOK()
{
    // A failed exchange leaves the dialog open and writes nothing here.
    if (!UpdateData(TRUE))
        return;
    m_profile->m_merchantCode = m_storeCode.GetString();
    m_profile->m_merchantLogin = m_login.GetString();
    m_profile->m_merchantPassword = m_password.GetString();
    m_profile->m_merchantUrl = m_url.GetString();
    m_profile->m_merchantMaintenanceMode = m_maintenance ? 1 : 0;
    m_profile->m_merchantName = m_name.GetString();
    m_profile->m_qbFile = m_qbFile.GetString();
    m_profile->m_logFile = m_logFile.GetString();
    m_profile->m_autoSyncEnabled = m_autoSync == 1 ? 1 : 0;
    // -1, no unit selected, keeps the stored type.
    if (m_unit >= 0)
        m_profile->m_autoSyncType = m_unit;
    // The interval is written whether sync is manual or automatic.
    m_profile->m_autoSyncInterval = m_interval;
    EndDialog(IDOK);
}
