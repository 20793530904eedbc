#include "companion/win32/DelegationWindow.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "common/TextCompare.h"
#include "companion/CompanionMessages.h"
#include "companion/win32/DownloadOrdersDlg.h"
#include "companion/win32/QuilletResource.h"
#include "companion/win32/RetrievePaymentDlg.h"
#include "framework/win32/WinApp.h"
#include "sync/SyncEngine.h"
#include "sync/win32/StoreRunLock.h"
#include "sync/win32/SyncProgressDlg.h"
#include "sync/win32/Win32SyncWindow.h"

namespace {

const char kClassName[] = "QuilletDelegationWindow";

// The one delegation window of the process while it exists.
const CDelegationWindow* g_liveWindow = nullptr;

// Holds a reference for a handler's whole length: a release by QuickBooks
// (or a WM_CLOSE) while the handler pumps messages cannot destroy the window
// under it.
class CHoldWindow {
public:
    explicit CHoldWindow(CDelegationWindow* window) : m_window(window) { m_window->BeginOperation(); }
    ~CHoldWindow() { m_window->EndOperation(); }
    CHoldWindow(const CHoldWindow&) = delete;
    CHoldWindow& operator=(const CHoldWindow&) = delete;

private:
    CDelegationWindow* m_window;
};

struct PathDeleter {
    void operator()(char* path) const { std::free(path); }
};

// Loads the stored profiles into the list and returns the first whose
// "QB File" is the path (any case); null, after the window has said so, when
// there is none.
CStoreProfile* LoadProfileForCompanyFile(CWnd& window, CProgramSettings* settings, CStoreProfileList& profiles,
                                         const char* path)
{
    LoadStoreProfiles(settings, profiles);
    for (CStoreProfile* profile = profiles.GetFirst(); profile != nullptr; profile = profiles.GetNext()) {
        if (TextEqualsNoCase(profile->m_qbFile.c_str(), path))
            return profile;
    }
    CString text;
    text.Format("Unable to locate Synchronization Settings for Company File '%s'", path);
    window.ShowMessageBox(text, "Error", MB_OK | MB_ICONSTOP);
    return nullptr;
}

// A new modeless dialog that got no window (a missing template) is deleted:
// nothing would ever clear the record, and every later request would be
// turned away.
template <class Dialog>
void DropWithoutWindow(Dialog*& dialog)
{
    if (dialog->GetHwnd() == nullptr) {
        delete dialog;
        dialog = nullptr;
    }
}

// Shows the dialog, if there is one with a window, in front of the others.
void ShowInFront(CWnd* dialog)
{
    if (dialog != nullptr && dialog->GetHwnd() != nullptr) {
        dialog->Show(SW_SHOW);
        ::SetForegroundWindow(dialog->GetHwnd());
    }
}

}  // namespace

CDelegationWindow::CDelegationWindow()
    : m_retrievePaymentDlg(nullptr),
      m_downloadOrdersDlg(nullptr),
      m_progressDlg(nullptr),
      m_refCount(0),
      m_operations(0),
      m_closePending(false)
{
    g_liveWindow = this;
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    RegisterWindowClass(kClassName, 0, ::LoadIconA(instance, MAKEINTRESOURCEA(IDR_QUILLET_ICON)), nullptr, nullptr);
    CreateEx(0, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
}

CDelegationWindow::~CDelegationWindow()
{
    if (g_liveWindow == this)
        g_liveWindow = nullptr;
    delete m_retrievePaymentDlg;
    delete m_downloadOrdersDlg;
}

bool CDelegationWindow::IsAlive(const CDelegationWindow* window)
{
    return window != nullptr && window == g_liveWindow;
}

CDelegationWindow* CDelegationWindow::FromMainWnd()
{
    CWinApp* app = CWinApp::GetApp();
    return app != nullptr ? dynamic_cast<CDelegationWindow*>(app->GetMainWnd()) : nullptr;
}

void CDelegationWindow::AddRef()
{
    ++m_refCount;
}

void CDelegationWindow::Release()
{
    if (--m_refCount <= 0 && GetHwnd() != nullptr) {
        Destroy();
        return;
    }
    CloseIfAsked();
}

void CDelegationWindow::BeginOperation()
{
    AddRef();
    ++m_operations;
}

void CDelegationWindow::EndOperation()
{
    --m_operations;
    Release();
}

bool CDelegationWindow::IsBusy() const
{
    return m_operations > 0 || m_retrievePaymentDlg != nullptr || m_downloadOrdersDlg != nullptr ||
           m_progressDlg != nullptr;
}

void CDelegationWindow::CloseIfAsked()
{
    // Deleting the window waits for the message being handled to return
    // (the framework defers it), so no handler loses its object.
    if (m_closePending && !IsBusy() && GetHwnd() != nullptr)
        Destroy();
}

LRESULT CDelegationWindow::OnClose()
{
    // The default would destroy the window at once, under an operation that
    // is pumping messages, and leave the callback objects pointing at it.
    m_closePending = true;
    CloseIfAsked();
    return 0;
}

BOOL CDelegationWindow::CheckBusy(CWnd* own)
{
    CWnd* candidate = nullptr;
    if (m_retrievePaymentDlg != nullptr && m_retrievePaymentDlg != own)
        candidate = m_retrievePaymentDlg;
    if (m_downloadOrdersDlg != nullptr && m_downloadOrdersDlg != own)
        candidate = m_downloadOrdersDlg;
    if (m_progressDlg != nullptr && m_progressDlg != own)
        candidate = m_progressDlg;
    if (candidate == nullptr)
        return TRUE;
    ShowInFront(candidate);
    candidate->ShowMessageBox(
        "Vant Tandrel is currently processing another operation.\nPlease cancel or wait until that operation is finished.",
        "Vant Tandrel: Operation in Progress", MB_OK | MB_ICONSTOP);
    return FALSE;
}

LRESULT CDelegationWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_QB_RETRIEVE_PAYMENT: return OnRetrievePayment();
    case WM_QB_SYNCHRONIZE:      return OnSynchronize(reinterpret_cast<char*>(lParam));
    case WM_QB_DOWNLOAD_ORDERS:  return OnDownloadOrders(reinterpret_cast<char*>(lParam));
    case WM_CLOSE:               return OnClose();
    default:                     return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CDelegationWindow::PostNcDestroy()
{
    delete this;
}

LRESULT CDelegationWindow::OnRetrievePayment()
{
    CHoldWindow hold(this);
    if (!CheckBusy(m_retrievePaymentDlg))
        return 1;
    if (m_retrievePaymentDlg == nullptr) {
        m_retrievePaymentDlg = new CRetrievePaymentDlg(this);
        DropWithoutWindow(m_retrievePaymentDlg);
    }
    ShowInFront(m_retrievePaymentDlg);
    return 1;
}

LRESULT CDelegationWindow::OnSynchronize(char* rawPath)
{
    CHoldWindow hold(this);
    std::unique_ptr<char, PathDeleter> path(rawPath);
    if (!CheckBusy(nullptr))
        return 1;
    const char* companyFile = path ? path.get() : "";

    CProgramSettings settings;
    settings.Load();
    CStoreProfileList profiles(1);
    CStoreProfile* profile = LoadProfileForCompanyFile(*this, &settings, profiles, companyFile);
    if (profile == nullptr)
        return 1;

    m_progressDlg = new CSyncProgressDlg(nullptr);
    // The record must go whatever happens, or every later request would be
    // turned away as busy.
    try {
        // One run of a store at a time, across both programs: Tandrel's
        // worker or its Synchronize may be running this store.
        CSyncProgressDlg* progress = m_progressDlg;
        CStoreRunLock lock(profile->GetStoreKey());
        if (!lock.Acquire(true, [progress] { return progress->IsCancelled(); })) {
            if (!progress->IsCancelled())
                ShowStoreAlreadyRunning(*progress, profile->m_merchantName);
        } else if (profile->Reload() != 0) {
            // Deleted in Tandrel while this run waited.
            CString text;
            text.Format("Unable to locate Synchronization Settings for Company File '%s'", companyFile);
            progress->ShowMessageBox(text, "Error", MB_OK | MB_ICONSTOP);
        } else {
            // Read again under the lock: a run that ended while this one
            // waited has moved "Last Order".
            CWin32SyncWindow window(m_progressDlg, nullptr);
            CSyncEngine engine(*profile, &window, REFRESH_SHOW_COUNTERS);
            engine.Run();
        }
    } catch (const std::bad_alloc&) {
        ShowMessageBox("Out of memory: the operation was stopped.", "Error", MB_OK | MB_ICONSTOP);
    }
    // The progress dialog is not self-deleting: destroy its window first.
    CSyncProgressDlg* progress = m_progressDlg;
    m_progressDlg = nullptr;
    progress->Destroy();
    delete progress;
    return 1;
}

LRESULT CDelegationWindow::OnDownloadOrders(char* rawPath)
{
    CHoldWindow hold(this);
    std::unique_ptr<char, PathDeleter> path(rawPath);
    if (!CheckBusy(m_downloadOrdersDlg))
        return 1;
    const char* companyFile = path ? path.get() : "";

    if (m_downloadOrdersDlg == nullptr) {
        std::unique_ptr<CProgramSettings> settings(new CProgramSettings());
        settings->Load();
        CStoreProfileList profiles(1);
        CStoreProfile* profile = LoadProfileForCompanyFile(*this, settings.get(), profiles, companyFile);
        if (profile == nullptr)
            return 1;
        // The dialog takes the profile and the settings over.
        profiles.Remove(LIST_CURSOR);
        m_downloadOrdersDlg = new CDownloadOrdersDlg(this, settings.release(), profile);
        DropWithoutWindow(m_downloadOrdersDlg);
    }
    ShowInFront(m_downloadOrdersDlg);
    return 1;
}
