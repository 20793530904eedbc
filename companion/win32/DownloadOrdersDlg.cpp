/*
 * A modeless dialog that downloads either all new orders of one store profile or the orders typed
 * into its edit box, then destroys itself after one run. The radio buttons and the text box decide
 * when OK is enabled. OnOK parses the list, disables the window, takes the store's run lock,
 * reloads the profile and runs the sync engine under a progress window, all within the one call.
 * OnInitDialog takes a reference on the delegation window, and PostNcDestroy clears the delegation
 * window's record of this dialog, deletes the object and only then gives the reference back.
 */
#include "companion/win32/DownloadOrdersDlg.h"

#include <new>

#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "companion/OrderList.h"
#include "companion/win32/DelegationWindow.h"
#include "companion/win32/QuilletResource.h"
#include "sync/SyncEngine.h"
#include "sync/win32/StoreRunLock.h"
#include "sync/win32/SyncProgressDlg.h"
#include "sync/win32/Win32SyncWindow.h"

CDownloadOrdersDlg::CDownloadOrdersDlg(CDelegationWindow* delegation, CProgramSettings* settings,
                                       CStoreProfile* profile)
    : CDialog(IDD_DOWNLOAD_ORDERS, nullptr),
      m_delegation(delegation),
      m_settings(settings),
      m_profile(profile),
      m_radio(0),
      m_running(false),
      m_holdsReference(false)
{
    // The window exists when the constructor returns, and OnInitDialog has already run inside this
    // call.
    Create();
}

CDownloadOrdersDlg::~CDownloadOrdersDlg()
{
    // Both objects were taken over from the caller, so the dialog deletes them.
    delete m_profile;
    delete m_settings;
}

BOOL CDownloadOrdersDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The edit box starts disabled because m_radio 0 selects all new orders.
    m_orderEdit.Enable(FALSE);
    // The flag lets PostNcDestroy release only a reference that was actually taken.
    m_delegation->AddRef();
    m_holdsReference = true;
    return TRUE;
}

void CDownloadOrdersDlg::DoDataExchange(CDataExchange* dx)
{
    dx->Control(IDOK, m_okButton);
    dx->Control(IDC_ORDER_TEXT, m_orderEdit);
    // 0 is all new orders and 1 is specific orders; OnOK reads the list only for 1.
    dx->Radio(IDC_ALL_NEW_ORDERS, m_radio);
    dx->Text(IDC_ORDER_TEXT, m_orderText);
}

void CDownloadOrdersDlg::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_ALL_NEW_ORDERS:
        if (code == BN_CLICKED)
            OnAllNewOrders();
        break;
    case IDC_SPECIFIC_ORDERS:
        if (code == BN_CLICKED)
            OnSpecificOrders();
        break;
    case IDC_ORDER_TEXT:
        if (code == EN_CHANGE)
            OnChangeOrders();
        break;
    default:
        CDialog::OnCommand(id, code);
        break;
    }
}

void CDownloadOrdersDlg::OnAllNewOrders()
{
    m_orderEdit.Enable(FALSE);
    m_okButton.Enable(TRUE);
}

void CDownloadOrdersDlg::OnSpecificOrders()
{
    // The text is read first, so OK is enabled at once only when the box already holds numbers.
    UpdateData(TRUE);
    m_orderEdit.Enable(TRUE);
    m_okButton.Enable(!m_orderText.IsEmpty());
}

void CDownloadOrdersDlg::OnChangeOrders()
{
    UpdateData(TRUE);
    m_okButton.Enable(!m_orderText.IsEmpty());
}

int CDownloadOrdersDlg::ParseOrderList(CIntList& list)
{
    const char* wide = nullptr;
    int wideLength = 0;
    // On failure, wide and wideLength mark the range that was too large, and %.*s prints exactly
    // wideLength characters of it.
    if (::ParseOrderList(m_orderText, list, &wide, &wideLength))
        return 1;
    list.RemoveAll();
    CString text;
    text.Format("The range '%.*s' names more than %d orders. Please download it in smaller ranges.", wideLength, wide,
                kMaxOrdersPerRange);
    ShowMessageBox(text, "Error", MB_OK | MB_ICONSTOP);
    return 0;
}

void CDownloadOrdersDlg::EnableControls(BOOL enable)
{
    // The whole window: Cancel, Esc and the close box would delete this
    // dialog under the running engine, OK would start a second download.
    ::EnableWindow(GetHwnd(), enable);
    for (int id : {IDOK, IDCANCEL, IDC_ALL_NEW_ORDERS, IDC_SPECIFIC_ORDERS, IDC_ORDER_TEXT})
        ::EnableWindow(::GetDlgItem(GetHwnd(), id), enable);
}

void CDownloadOrdersDlg::OnOK()
{
    // Messages still pump during the download, so a second OK must be ignored.
    if (m_running)
        return;
    UpdateData(TRUE);
    CIntList list(1);
    // For all new orders the list stays empty and is not used.
    if (m_radio == 1 && !ParseOrderList(list))
        return;

    m_running = true;
    EnableControls(FALSE);
    CSyncProgressDlg* progress = new CSyncProgressDlg(this);
    // Out of memory the download fails; the dialog must not stay disabled
    // and running, holding the program for ever.
    try {
        // One run of a store at a time, across both programs; and the
        // profile as it is stored now, not as it was when the dialog
        // opened: a run since has moved "Last Order", and "All New Orders"
        // from the old value would download its orders again.
        CStoreRunLock lock(m_profile->GetStoreKey());
        // The lambda passes the progress window's Cancel to the lock; a failure after Cancel shows
        // no message.
        if (!lock.Acquire(true, [progress] { return progress->IsCancelled(); })) {
            if (!progress->IsCancelled())
                ShowStoreAlreadyRunning(*progress, m_profile->m_merchantName);
        } else if (m_profile->Reload() != 0) {
            CString text;
            text.Format("Unable to locate Synchronization Settings for Company File '%s'", m_profile->m_qbFile.c_str());
            progress->ShowMessageBox(text, "Error", MB_OK | MB_ICONSTOP);
        } else {
            CWin32SyncWindow window(progress, nullptr);
            CSyncEngine engine(*m_profile, &window, REFRESH_SHOW_COUNTERS);
            progress->ResetProgress(100);
            const int result = m_radio == 1 ? engine.SyncOrderList(list) : engine.SyncOrders();
            if (result)
                engine.ShowCompletion();
        }
    } catch (const std::bad_alloc&) {
        ShowMessageBox("Out of memory: the operation was stopped.", "Error", MB_OK | MB_ICONSTOP);
    }
    // The progress window goes on every path, including out of memory, and then the dialog
    // destroys itself, so its controls never need to be enabled again.
    progress->Destroy();
    delete progress;
    m_running = false;
    Destroy();
}

void CDownloadOrdersDlg::OnCancel()
{
    // Destroying the dialog now would delete it under the running engine.
    if (m_running)
        return;
    Destroy();
}

void CDownloadOrdersDlg::PostNcDestroy()
{
    CDelegationWindow* delegation = m_delegation;
    const bool holds = m_holdsReference;
    // The delegation window may already be destroyed, so it is touched only when IsAlive says so.
    // The object is deleted before Release, because Release may destroy the delegation window and
    // with it end the program.
    const bool alive = CDelegationWindow::IsAlive(delegation);
    if (alive && delegation->m_downloadOrdersDlg == this)
        delegation->m_downloadOrdersDlg = nullptr;
    delete this;
    if (holds && alive)
        delegation->Release();
}
