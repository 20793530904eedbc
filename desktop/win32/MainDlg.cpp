/*
 * The main window: it lists the stored store profiles, shows the settings' counters and runs
 * commands on the selected store. Each user command is bracketed by BeginCommand and EndCommand,
 * which refuse a second command while one is open and, on closing, carry out a store-list rebuild
 * that a refresh message had deferred. WM_SYNC_REFRESH rebuilds the list at once only while
 * m_refreshAllowed is set and no command is open; otherwise it sets m_listRefreshPending, because
 * a rebuild discards the profiles that rows and open dialogs point at. A manual run takes a
 * per-store run lock, works on its own copy of the profile read from the registry, and restores
 * the buttons when it ends. Messages for automatic runs starting and finishing switch the title
 * and the Synchronize and Reset buttons.
 */
#include "desktop/win32/MainDlg.h"

#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "common/PlatformHooks.h"
#include "desktop/AutoSyncSchedule.h"
#include "desktop/DesktopMessages.h"
#include "desktop/DesktopResource.h"
#include "desktop/win32/StoreDialogs.h"
#include "desktop/win32/SyncTransports.h"
#include "desktop/win32/TrayWnd.h"
#include "framework/win32/MessageBox.h"
#include "framework/win32/PropertySheet.h"
#include "sync/SyncEngine.h"
#include "sync/SyncMessages.h"
#include "sync/win32/StoreRunLock.h"
#include "sync/win32/SyncProgressDlg.h"
#include "sync/win32/Win32SyncWindow.h"

namespace {

// A text for a static without SS_NOPREFIX: "&" doubled shows literally.
CString WithLiteralAmpersands(const std::string& text)
{
    CString shown;
    // Each "&" is doubled so the static shows it instead of underlining the next character; for
    // example, "R&D" becomes "R&&D", which shows as R&D.
    for (char c : text) {
        if (c == '&')
            shown += "&&";
        else
            shown += c;
    }
    return shown;
}

}  // namespace

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent)
{
}

// The icon is loaded from the program's own resources and serves the title bar, the minimized
// drawing and the drag icon.
CMainDlg::CMainDlg(CTrayWnd* tray)
    : CDialog(IDD_MAIN, tray),
      m_tray(tray),
      m_stores(1),
      m_refreshAllowed(TRUE),
      m_commandDepth(0),
      m_syncRunning(FALSE),
      m_autoSyncRunning(FALSE),
      m_listRefreshPending(FALSE),
      m_icon(::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME)))
{
}

CMainDlg::~CMainDlg()
{
    // The rows point at the profiles: the window goes first.
    if (m_hWnd != nullptr)
        Destroy();
    m_stores.RemoveAll();
}

void CMainDlg::DoDataExchange(CDataExchange* dx)
{
    dx->Control(IDC_RESET, m_resetButton);
    dx->Control(IDC_EXIT, m_exitButton);
    dx->Control(IDC_CLOSE, m_closeButton);
    dx->Control(IDC_ADD_STORE, m_addStoreButton);
    dx->Control(IDC_DELETE_STORE, m_deleteStoreButton);
    dx->Control(IDC_SYNCHRONIZE, m_synchronizeButton);
    dx->Control(IDC_SETTINGS, m_settingsButton);
    dx->Control(IDC_PROPERTIES, m_propertiesButton);
    dx->Control(IDC_STORE_LIST, m_list);
}

BOOL CMainDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    char about[256];
    // The About item is added to the system menu only when its string resource loads and is not
    // empty; OnSysCommand then handles IDM_ABOUTBOX.
    if (::LoadStringA(::GetModuleHandleA(nullptr), IDS_ABOUTBOX, about, sizeof about) > 0 && about[0] != 0) {
        HMENU systemMenu = ::GetSystemMenu(m_hWnd, FALSE);
        if (systemMenu != nullptr) {
            ::AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, about);
        }
    }

    // Loaded before the list and the counters are filled, since both read m_settings.
    m_settings.Load();
    m_settings.LoadStatistics();

    SendMsg(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    SendMsg(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));

    m_list.AddExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, "Last Sync");
    m_list.InsertColumn(1, "Store");
    m_list.InsertColumn(2, "QuickBooks File");

    FillStoreList();
    UpdateCounters();

    // Nothing is selected yet, so the commands that need a row start disabled.
    m_synchronizeButton.Enable(FALSE);
    m_propertiesButton.Enable(FALSE);
    m_deleteStoreButton.Enable(FALSE);
    // Close only hides the window when running in the taskbar; otherwise OnClose exits, which the
    // Exit button already does.
    m_closeButton.Enable(m_settings.m_runInTaskbar != 0);
    return TRUE;
}

LRESULT CMainDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SYNC_REFRESH:
        return OnRefresh(wParam);
    case WM_AUTOSYNC_STARTED:
        return OnAutoSyncStarted();
    case WM_AUTOSYNC_FINISHED:
        return OnAutoSyncFinished();
    // Supplies the same icon as the drag image of the minimized window.
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(m_icon);
    default:
        return CDialog::WindowProc(message, wParam, lParam);
    }
}

void CMainDlg::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_SYNCHRONIZE:  OnSynchronize(); break;
    case IDC_ADD_STORE:    OnAddStore();    break;
    case IDC_DELETE_STORE: OnDeleteStore(); break;
    case IDC_PROPERTIES:   OnProperties();  break;
    case IDC_SETTINGS:     OnSettings();    break;
    case IDC_RESET:        OnReset();       break;
    case IDC_EXIT:         OnExit();        break;
    case IDC_CLOSE:        OnClose();       break;
    // Escape and the title bar's close both go through OnClose, so they hide or exit like the
    // Close button.
    case IDCANCEL:         OnClose();       break;
    default:               CDialog::OnCommand(id, code); break;
    }
}

// Left empty so that Enter does not end the main dialog.
void CMainDlg::OnOK()
{
}

void CMainDlg::OnCancel()
{
    OnClose();
}

LRESULT CMainDlg::OnNotify(NMHDR* header)
{
    if (header->idFrom == IDC_STORE_LIST) {
        if (header->code == LVN_ITEMCHANGED) {
            // Only selection changes update the buttons; other item changes are still consumed by
            // returning 0.
            if (IsSelectionChange(header))
                OnListItemChanged();
            return 0;
        }
        if (header->code == NM_DBLCLK) {
            OnListDblClk();
            return 0;
        }
    }
    return CDialog::OnNotify(header);
}

void CMainDlg::OnSysCommand(UINT command, LPARAM lParam)
{
    // The low four bits of a system command are used by the system, so they are masked off before
    // comparing.
    if ((command & 0xFFF0) == IDM_ABOUTBOX)
        OnAbout();
    else if ((command & 0xFFF0) == SC_CLOSE)
        OnClose();
    else
        CDialog::OnSysCommand(command, lParam);
}

void CMainDlg::OnPaint()
{
    // Only the minimized window is painted here; it draws the icon centered. For a 32-pixel client
    // and a 32-pixel icon, x = (32 - 32 + 1) / 2 = 0.
    if (!::IsIconic(m_hWnd)) {
        CDialog::OnPaint();
        return;
    }
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    SendMsg(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc));
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, m_icon);
    ::EndPaint(m_hWnd, &paint);
}

BOOL CMainDlg::BeginCommand()
{
    // At most one command is open at a time, and none starts while the tray window is exiting.
    // Each caller that gets TRUE must call EndCommand exactly once.
    if (m_commandDepth > 0 || m_tray->IsExiting())
        return FALSE;
    ++m_commandDepth;
    return TRUE;
}

void CMainDlg::EndCommand()
{
    --m_commandDepth;
    // A rebuild deferred during the command runs only once the outermost command ends and
    // refreshes are allowed again.
    if (m_commandDepth == 0 && m_listRefreshPending && m_refreshAllowed) {
        m_listRefreshPending = FALSE;
        FillStoreList();
    }
}

CStoreProfile* CMainDlg::SelectedProfile() const
{
    int row = m_list.GetSelectedIndex();
    // Each row's item data is a profile pointer owned by m_stores, so it is valid only until the
    // next FillStoreList.
    return row >= 0 ? reinterpret_cast<CStoreProfile*>(m_list.GetItemData(row)) : nullptr;
}

void CMainDlg::EnableSelectionButtons()
{
    // During a manual run the buttons stay as EnableCommandButtons(FALSE) left them;
    // RunSynchronization calls this again when it ends.
    if (m_syncRunning)
        return;
    BOOL selected = m_list.GetSelectedIndex() >= 0;
    // An automatic run keeps Synchronize disabled until it has finished.
    m_synchronizeButton.Enable(selected && !m_autoSyncRunning);
    m_propertiesButton.Enable(selected);
    m_deleteStoreButton.Enable(selected);
}

void CMainDlg::EnableCommandButtons(BOOL enable)
{
    m_exitButton.Enable(enable);
    m_settingsButton.Enable(enable);
    m_addStoreButton.Enable(enable);
    // Reset stays off while an automatic run is going, even when commands are enabled.
    m_resetButton.Enable(enable && !m_autoSyncRunning);
    // Enabling does not turn the selection buttons back on; callers follow with
    // EnableSelectionButtons.
    if (!enable) {
        m_deleteStoreButton.Enable(FALSE);
        m_propertiesButton.Enable(FALSE);
        m_synchronizeButton.Enable(FALSE);
    }
}

void CMainDlg::SizeColumns()
{
    // Never narrower than the column's title: an empty list would otherwise
    // show its columns without headings.
    m_list.FitColumns();
}

void CMainDlg::FillStoreList()
{
    // The selection is carried across the rebuild by store key, since the rows and the profile
    // objects are all replaced.
    std::string selectedKey;
    if (CStoreProfile* selected = SelectedProfile())
        selectedKey = selected->GetStoreKey();

    // Rows are removed before the profiles, so no row is left holding a pointer to a discarded
    // profile.
    m_list.DeleteAllItems();
    m_stores.RemoveAll();
    LoadStoreProfiles(&m_settings, m_stores);

    for (CStoreProfile* profile = m_stores.GetFirst(); profile != nullptr; profile = m_stores.GetNext()) {
        const std::string last = profile->m_lastSynchronization.empty()
                                     ? std::string("Never")
                                     : SyncStampForDisplay(profile->m_lastSynchronization);
        // Each profile is inserted at the top, with its profile pointer as the row's data, which
        // SelectedProfile and the key search below read.
        int row = m_list.InsertItem(0, last.c_str(), reinterpret_cast<LPARAM>(profile));
        m_list.SetItemText(row, 1, profile->m_merchantName.c_str());
        m_list.SetItemText(row, 2, profile->m_qbFile.c_str());
    }
    int selectRow = -1;
    // Skipped when nothing was selected; otherwise the first row whose profile has the same store
    // key is selected again.
    for (int row = 0; row < m_list.GetItemCount() && !selectedKey.empty(); ++row) {
        CStoreProfile* profile = reinterpret_cast<CStoreProfile*>(m_list.GetItemData(row));
        if (profile->GetStoreKey() == selectedKey) {
            selectRow = row;
            break;
        }
    }
    if (selectRow >= 0)
        m_list.SelectItem(selectRow);
    SizeColumns();
    EnableSelectionButtons();
}

void CMainDlg::UpdateCounters()
{
    struct CounterStatic {
        int id;
        int CProgramSettings::*counter;
    };
    // Maps each counter static to an int member of the settings, each shown with %d; the order
    // total is shown separately with two decimals.
    static const CounterStatic kCounters[9] = {
        {IDC_COUNT_QB_PRODUCTS_ADDED, &CProgramSettings::m_productsAddedToQB},
        {IDC_COUNT_QB_PRODUCTS_UPDATED, &CProgramSettings::m_productsUpdatedInQB},
        {IDC_COUNT_QB_CUSTOMERS_ADDED, &CProgramSettings::m_customersAddedToQB},
        {IDC_COUNT_QB_CUSTOMERS_UPDATED, &CProgramSettings::m_customersUpdatedInQB},
        {IDC_COUNT_STORE_PRODUCTS_ADDED, &CProgramSettings::m_productsAddedToStore},
        {IDC_COUNT_STORE_PRODUCTS_UPDATED, &CProgramSettings::m_productsUpdatedInStore},
        {IDC_COUNT_STORE_CUSTOMERS_ADDED, &CProgramSettings::m_customersAddedToStore},
        {IDC_COUNT_STORE_CUSTOMERS_UPDATED, &CProgramSettings::m_customersUpdatedInStore},
        {IDC_COUNT_ORDERS, &CProgramSettings::m_ordersDownloaded},
    };
    for (const CounterStatic& counter : kCounters) {
        CString text;
        text.Format("%d", m_settings.*counter.counter);
        ::SetDlgItemTextA(m_hWnd, counter.id, text);
    }
    CString total;
    total.Format("%.2f", m_settings.m_orderTotal);
    ::SetDlgItemTextA(m_hWnd, IDC_COUNT_ORDER_TOTAL, total);
    ::SetDlgItemTextA(m_hWnd, IDC_LAST_PRODUCT, WithLiteralAmpersands(m_settings.m_lastProduct));
    ::SetDlgItemTextA(m_hWnd, IDC_LAST_CUSTOMER, WithLiteralAmpersands(m_settings.m_lastCustomer));
    ::SetDlgItemTextA(m_hWnd, IDC_LAST_ORDER, WithLiteralAmpersands(m_settings.m_lastOrder));
}

void CMainDlg::OnSynchronize()
{
    if (!BeginCommand())
        return;
    // The progress dialog is passed to SuspendAutoSync and is also the run's progress window.
    std::unique_ptr<CSyncProgressDlg> progress(new CSyncProgressDlg(this));
    m_tray->SetBusy();
    // No run starts unless the automatic runs could be suspended; resuming and clearing the busy
    // state happen either way.
    if (m_tray->SuspendAutoSync(progress.get())) {
        // Read after the wait: the row that is selected when the run starts.
        if (CStoreProfile* selected = SelectedProfile()) {
            std::string key = selected->GetStoreKey();
            std::string name = selected->m_merchantName;
            RunSynchronization(key, name, progress.get());
        }
    }
    m_tray->ResumeAutoSync();
    m_tray->ClearBusy();
    // The progress dialog goes before EndCommand, so a deferred rebuild runs with it already gone.
    progress.reset();
    EndCommand();
}

void CMainDlg::RunSynchronization(const std::string& storeKey, const std::string& storeName,
                                  CSyncProgressDlg* progress)
{
    // Set before anything else, so EnableSelectionButtons and OnReset leave the buttons alone
    // during the run.
    m_syncRunning = TRUE;
    EnableCommandButtons(FALSE);

    // Out of memory the run fails; the dialog must still come back from its
    // running state.
    try {
        // One run of a store at a time, across both programs: the worker of a
        // second copy or Quillet may be running it.
        CStoreRunLock lock(storeKey);
        // Waits for the lock and gives up when the user cancels the progress dialog; a cancel
        // shows no message, a held lock does.
        if (!lock.Acquire(true, [progress] { return progress->IsCancelled(); })) {
            if (!progress->IsCancelled())
                ShowStoreAlreadyRunning(*this, storeName);
        } else {
            // Its own object, read from the registry under the lock: a list
            // rebuilt meanwhile cannot delete the profile the engine works on,
            // and the run uses the stored settings, a run that just ended
            // included.
            CStoreProfile profile(&m_settings, storeKey.c_str(), 0);
            // A failed reload skips the run without a message.
            if (profile.Reload() == 0) {
                // Adds to the counters as they stand in the registry now (a
                // worker's or the companion's included) instead of overwriting
                // them.
                m_settings.LoadStatistics();
                CWin32SyncWindow window(progress, m_hWnd);
                std::unique_ptr<CSyncEngine> engine(new CSyncEngine(profile, &window, REFRESH_SHOW_COUNTERS));
                ApplySyncTransports(*engine);
                RunAndStamp(*engine);
                engine.reset();
            }
        }
        // The lock is released inside the try, before the buttons are restored.
        lock.Release();
    } catch (const std::bad_alloc&) {
        ShowMessageBox("Out of memory: the operation was stopped.", "Error", MB_OK | MB_ICONSTOP);
    }

    m_syncRunning = FALSE;
    // The pending rebuild is dropped because the list is rebuilt right below.
    m_listRefreshPending = FALSE;
    FillStoreList();
    UpdateCounters();
    m_exitButton.Enable(TRUE);
    m_settingsButton.Enable(TRUE);
    m_addStoreButton.Enable(TRUE);
    // Reset comes back only when no automatic run is going; OnAutoSyncFinished re-enables it
    // later.
    m_resetButton.Enable(!m_autoSyncRunning);
    EnableSelectionButtons();
}

void CMainDlg::OnAddStore()
{
    if (!BeginCommand())
        return;
    // The new profile belongs to this command and is saved only when the wizard finishes or the
    // property sheet returns OK.
    std::unique_ptr<CStoreProfile> profile(new CStoreProfile(&m_settings));
    m_tray->SetBusy();
    m_refreshAllowed = FALSE;
    bool added;
    // m_useAddStoreWizard chooses between the wizard and the property sheet used for existing
    // stores.
    if (m_settings.m_useAddStoreWizard)
        added = StoreDialogs().RunAddStoreWizard(this, *profile) == ID_WIZFINISH;
    else
        added = StoreDialogs().RunStoreProperties(this, m_settings, *profile) == IDOK;
    if (added) {
        profile->Save();
        profile->SaveVersion();
    }
    FillStoreList();
    m_refreshAllowed = TRUE;
    m_tray->ClearBusy();
    profile.reset();
    // The list was rebuilt just above, so a refresh that arrived meanwhile has nothing left to do.
    m_listRefreshPending = FALSE;
    EndCommand();
}

namespace {

const int kFullScanBit = 0x10;

// A run may have set or cleared a full-scan bit while the dialog was open;
// the dialog's value wins only where the user changed it.
int MergeFullScanBit(int edited, int opened, int storedNow)
{
    // If the user toggled the bit, the edited value wins. Otherwise the bit comes from the
    // registry now: edited 0x13, opened 0x11 and stored 0x01 give (0x13 & ~0x10) | (0x01 & 0x10) =
    // 0x03, keeping the user's other bits and the run's cleared bit.
    if ((edited & kFullScanBit) != (opened & kFullScanBit))
        return edited;
    return (edited & ~kFullScanBit) | (storedNow & kFullScanBit);
}

}  // namespace

void CMainDlg::OnProperties()
{
    if (!BeginCommand())
        return;
    m_tray->SetBusy();
    if (CStoreProfile* selected = SelectedProfile()) {
        const std::string key = selected->GetStoreKey();
        m_refreshAllowed = FALSE;
        // The dialog works on the store as it is stored now, not as the
        // list read it: a run since may have moved "Last Order" or a
        // full-scan bit.
        CStoreProfile profile(&m_settings, key.c_str(), 0);
        if (profile.Reload() == 0) {
            // The values as they were when the dialog opened, compared afterwards to tell the
            // user's changes from a run's.
            const int lastOrder = profile.m_lastOrder;
            const int customerFlags = profile.m_customerSyncFlags;
            const int productFlags = profile.m_productSyncFlags;
            if (StoreDialogs().RunStoreProperties(this, m_settings, profile) == IDOK) {
                // What a run wrote while the dialog was open stays, unless
                // the user changed that value too.
                CStoreProfile now(&m_settings, key.c_str(), 0);
                // If the store cannot be read again, the edited flags are saved as they are.
                if (now.Reload() == 0) {
                    profile.m_customerSyncFlags =
                        MergeFullScanBit(profile.m_customerSyncFlags, customerFlags, now.m_customerSyncFlags);
                    profile.m_productSyncFlags =
                        MergeFullScanBit(profile.m_productSyncFlags, productFlags, now.m_productSyncFlags);
                }
                profile.Save();
                // Last Order is written separately, and only when the dialog changed it.
                if (profile.m_lastOrder != lastOrder)
                    profile.SaveLastOrder();
            }
        }
        // Shows what is stored (a store deleted meanwhile is gone).
        FillStoreList();
        m_refreshAllowed = TRUE;
        m_listRefreshPending = FALSE;
    }
    m_tray->ClearBusy();
    EndCommand();
}

void CMainDlg::OnListDblClk()
{
    // Goes through OnProperties, so a double-click is refused while another command is open.
    OnProperties();
}

void CMainDlg::OnDeleteStore()
{
    if (!BeginCommand())
        return;
    m_tray->SetBusy();
    if (CStoreProfile* profile = SelectedProfile()) {
        CString question;
        question.Format("Are you sure you wish to delete store %s?", profile->m_merchantName.c_str());
        // A worker's refresh must not rebuild the list (deleting the
        // profile asked about) while the box is open; it is deferred.
        m_refreshAllowed = FALSE;
        int answer = ShowMessageBox(question, "Confirm Store Deletion", MB_YESNO | MB_ICONQUESTION);
        m_refreshAllowed = TRUE;
        if (answer == IDYES) {
            // The registry entry is deleted and the list rebuilt at once, so no row keeps pointing
            // at the deleted profile.
            profile->DeleteFromRegistry();
            m_listRefreshPending = FALSE;
            FillStoreList();
        }
    }
    m_tray->ClearBusy();
    EndCommand();
}

void CMainDlg::OnSettings()
{
    if (!BeginCommand())
        return;
    m_tray->SetBusy();
    m_refreshAllowed = FALSE;
    // Settings are saved only on OK, but the list is rebuilt and the tray state applied either
    // way.
    if (StoreDialogs().RunSettings(this, m_settings) == IDOK)
        m_settings.Save();
    FillStoreList();
    m_refreshAllowed = TRUE;
    m_listRefreshPending = FALSE;
    m_tray->ClearBusy();
    // The tray icon and the Close button follow the setting after the dialog, whatever the dialog
    // returned.
    if (m_settings.m_runInTaskbar) {
        m_tray->AddTrayIcon();
        m_closeButton.Enable(TRUE);
    } else {
        m_tray->RemoveTrayIcon();
        m_closeButton.Enable(FALSE);
    }
    EndCommand();
}

void CMainDlg::OnReset()
{
    // Not a command that can clash with another: allowed also while a
    // worker runs, but not in the middle of a manual run.
    if (m_syncRunning)
        return;
    m_settings.m_productsAddedToQB = 0;
    m_settings.m_productsAddedToStore = 0;
    m_settings.m_productsUpdatedInQB = 0;
    m_settings.m_productsUpdatedInStore = 0;
    m_settings.m_customersAddedToQB = 0;
    m_settings.m_customersAddedToStore = 0;
    m_settings.m_customersUpdatedInQB = 0;
    m_settings.m_customersUpdatedInStore = 0;
    m_settings.m_ordersDownloaded = 0;
    m_settings.m_orderTotal = 0;
    m_settings.m_lastProduct = "n/a";
    m_settings.m_lastCustomer = "n/a";
    m_settings.m_lastOrder = "n/a";
    // Saved at once, so a later LoadStatistics, such as one done before a run, reads the zeros.
    m_settings.SaveStatistics();
    UpdateCounters();
}

void CMainDlg::OnExit()
{
    m_exitButton.Enable(FALSE);
    m_closeButton.Enable(FALSE);
    // Exit is carried out by the tray window through a posted command; Exit and Close stay
    // disabled until OnExitDropped enables them again.
    m_tray->PostMsg(WM_COMMAND, MAKEWPARAM(ID_TRAY_EXIT, 0), 0);
}

void CMainDlg::OnExitDropped()
{
    // A manual run keeps Exit disabled and enables it when it ends.
    if (!m_syncRunning)
        m_exitButton.Enable(TRUE);
    m_closeButton.Enable(m_settings.m_runInTaskbar != 0);
}

void CMainDlg::OnClose()
{
    // Running in the taskbar, closing only hides the window; otherwise it exits the program.
    if (m_settings.m_runInTaskbar)
        Show(SW_HIDE);
    else
        OnExit();
}

void CMainDlg::OnAbout()
{
    // About counts as a command, so it cannot open over another dialog, and refreshes are held
    // back while it is open.
    if (!BeginCommand())
        return;
    m_tray->SetBusy();
    m_refreshAllowed = FALSE;
    CAboutDlg about(this);
    about.DoModal();
    m_refreshAllowed = TRUE;
    m_tray->ClearBusy();
    EndCommand();
}

void CMainDlg::OnListItemChanged()
{
    EnableSelectionButtons();
}

LRESULT CMainDlg::OnRefresh(WPARAM flags)
{
    // The flag bits are independent. With REFRESH_STORE_LIST and REFRESH_SHOW_COUNTERS while a
    // command is open, the list is deferred but the counters are shown at once.
    if (flags & REFRESH_STORE_LIST) {
        if (m_refreshAllowed && m_commandDepth == 0)
            FillStoreList();
        else
            m_listRefreshPending = TRUE;
    }
    if (flags & REFRESH_RELOAD_COUNTERS)
        m_settings.LoadStatistics();
    if (flags & REFRESH_SHOW_COUNTERS)
        UpdateCounters();
    return 0;
}

LRESULT CMainDlg::OnAutoSyncStarted()
{
    // EnableSelectionButtons and EnableCommandButtons both read this flag, so later enabling keeps
    // Synchronize and Reset off until the run finishes.
    m_autoSyncRunning = TRUE;
    SetText("Vant Tandrel - Automatic Synchronization in Progress");
    m_synchronizeButton.Enable(FALSE);
    m_resetButton.Enable(FALSE);
    return 0;
}

LRESULT CMainDlg::OnAutoSyncFinished()
{
    m_autoSyncRunning = FALSE;
    SetText("Vant Tandrel");
    // During a manual run the buttons are left alone; RunSynchronization restores them when it
    // ends.
    if (!m_syncRunning) {
        m_synchronizeButton.Enable(m_list.GetSelectedIndex() >= 0);
        m_resetButton.Enable(TRUE);
    }
    return 0;
}
