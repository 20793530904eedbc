// Quillet: the COM local server QuickBooks starts from its File menu.
#include <windows.h>
#include <ole2.h>

#include "companion/CompanionMessages.h"
#include "companion/win32/DelegationWindow.h"
#include "companion/win32/QBEventCallbackProxy.h"
#include "companion/win32/QuilletResource.h"
#include "framework/CommandLine.h"
#include "framework/win32/ComServer.h"
#include "framework/win32/MessageBox.h"
#include "framework/win32/WinApp.h"
#include "framework/win32/Wnd.h"

namespace {

class CQuilletApp : public CWinApp {
public:
    CQuilletApp() : CWinApp(nullptr), m_oleInitialized(false) {}

    BOOL InitInstance() override;
    // COM goes after the message loop: the factory is revoked first.
    int ExitInstance() override;

private:
    bool m_oleInitialized;
};

CQuilletApp theApp;
CClassFactory theFactory(CLSID_QuilletApplication, &CQBEventCallbackProxy::CreateObject, FALSE, "Quillet.Application");

bool AnySwitch(const char* line, const char* first, const char* second)
{
    return HasSwitch(line, first) || HasSwitch(line, second);
}

BOOL CQuilletApp::InitInstance()
{
    EnsureCommonControls();
    if (FAILED(::OleInitialize(nullptr))) {
        char text[256] = "";
        ::LoadStringA(GetInstance(), IDP_OLE_INIT_FAILED, text, sizeof text);
        ShowMessageBox(nullptr, text, nullptr, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    m_oleInitialized = true;

    const CString line = CommandLineText();
    const bool unregister = AnySwitch(line, "Unregister", "Unregserver");
    const bool registerOnly = AnySwitch(line, "Register", "Regserver");

    CDelegationWindow* window = new CDelegationWindow();
    SetMainWnd(window);
    theFactory.Register();

    if (unregister) {
        UnregisterLocalServerClass(CLSID_QuilletApplication, theFactory.GetProgId());
        UnregisterOwnTypeLibrary(LIBID_QuilletLibrary, 1, 0);
        return FALSE;
    }
    // An ordinary start refreshes only its own registration: a copy run from
    // a folder others can write must not become the program that every
    // user's QuickBooks starts. /RegServer is the installer's explicit word.
    if (registerOnly || !LocalServerNamesAnotherProgram(CLSID_QuilletApplication)) {
        RegisterLocalServerClass(CLSID_QuilletApplication, theFactory.GetProgId(), "Quillet Class",
                                 &LIBID_QuilletLibrary);
        RegisterOwnTypeLibrary();
    }
    if (registerOnly)
        return FALSE;

    char* editable = CommandLineText().GetBuffer(CommandLineText().GetLength());
    const bool retrievePayment = FindAndRemoveSwitch(editable, "RetrievePayment");
    CommandLineText().ReleaseBuffer();
    if (retrievePayment)
        window->SendMsg(WM_QB_RETRIEVE_PAYMENT, 0, 0);
    return TRUE;
}

int CQuilletApp::ExitInstance()
{
    theFactory.Revoke();
    if (m_oleInitialized)
        ::OleUninitialize();
    return CWinApp::ExitInstance();
}

}  // namespace
