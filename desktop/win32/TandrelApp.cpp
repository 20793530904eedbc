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

}  // namespace

CTandrelApp::CTandrelApp() : CWinApp(nullptr), m_socketsStarted(FALSE), m_oleStarted(FALSE)
{
}

BOOL CTandrelApp::InitInstance()
{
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
    return CWinApp::ExitInstance();
}
