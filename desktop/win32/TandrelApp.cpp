// Windows Sockets 2 must come before <windows.h>, which the class header
// brings in.
#include <winsock2.h>

#include "desktop/win32/TandrelApp.h"

#include <ole2.h>

#include "desktop/DesktopResource.h"
#include "desktop/win32/TrayWnd.h"
#include "framework/win32/MessageBox.h"
#include "framework/win32/Wnd.h"

namespace {

// A COM message filter without the busy and not-responding dialogs: when
// QuickBooks rejects an outgoing call as busy, the call is retried quietly
// for a while and then given up, instead of a dialog asking a person.
class CQuietMessageFilter : public IMessageFilter {
public:
    CQuietMessageFilter() : m_previous(nullptr), m_registered(FALSE)
    {
        m_registered = SUCCEEDED(::CoRegisterMessageFilter(this, &m_previous));
    }
    ~CQuietMessageFilter()
    {
        if (m_registered) {
            IMessageFilter* ours = nullptr;
            ::CoRegisterMessageFilter(m_previous, &ours);
        }
        if (m_previous != nullptr)
            m_previous->Release();
    }

    CQuietMessageFilter(const CQuietMessageFilter&) = delete;
    CQuietMessageFilter& operator=(const CQuietMessageFilter&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IMessageFilter) {
            *object = static_cast<IMessageFilter*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // A local object: COM's references never decide its life.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override
    {
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsed, DWORD rejectType) override
    {
        // Busy: try again every 100 ms for up to 10 seconds; rejected: give up.
        if (rejectType == SERVERCALL_RETRYLATER && elapsed < 10000)
            return 100;
        return static_cast<DWORD>(-1);
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }

private:
    IMessageFilter* m_previous;
    BOOL m_registered;
};

// Names the running copy of the program in the user's session.
const char kInstanceMutexName[] = "Local\\Vant Tandrel";

// Asks the running copy to show its store list, as its icon's "&Properties"
// does. Its window may not exist yet when both started at once: looked for
// a few seconds.
void ShowRunningInstance()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        HWND tray = ::FindWindowA(kTrayClass, nullptr);
        if (tray != nullptr) {
            DWORD process = 0;
            ::GetWindowThreadProcessId(tray, &process);
            // The running copy may then bring its dialog to the foreground.
            ::AllowSetForegroundWindow(process);
            ::PostMessageA(tray, WM_COMMAND, MAKEWPARAM(ID_TRAY_PROPERTIES, 0), 0);
            return;
        }
        ::Sleep(100);
    }
}

}  // namespace

CTandrelApp::CTandrelApp()
    : CWinApp(nullptr), m_instanceMutex(nullptr), m_socketsStarted(FALSE), m_oleStarted(FALSE)
{
}

BOOL CTandrelApp::InitInstance()
{
    // Two copies would each start a worker every minute on the same stores.
    m_instanceMutex = ::CreateMutexA(nullptr, FALSE, kInstanceMutexName);
    if (m_instanceMutex != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(m_instanceMutex);
        m_instanceMutex = nullptr;
        ShowRunningInstance();
        return FALSE;
    }
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        char text[256];
        if (::LoadStringA(GetInstance(), IDP_SOCKETS_INIT_FAILED, text, sizeof text) <= 0)
            lstrcpynA(text, "Windows sockets initialization failed.", sizeof text);
        ShowMessageBox(nullptr, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_socketsStarted = TRUE;
    EnsureCommonControls();
    m_oleStarted = SUCCEEDED(::OleInitialize(nullptr));

    // In force only while the tray window and the store list dialog start.
    CQuietMessageFilter filter;
    CTrayWnd* tray = new CTrayWnd();
    SetMainWnd(tray);
    // Without its window the program would run a message loop that nothing
    // can ever end.
    return tray->Initialize();
}

int CTandrelApp::ExitInstance()
{
    if (m_oleStarted)
        ::OleUninitialize();
    if (m_socketsStarted)
        ::WSACleanup();
    if (m_instanceMutex != nullptr) {
        ::CloseHandle(m_instanceMutex);
        m_instanceMutex = nullptr;
    }
    return CWinApp::ExitInstance();
}
