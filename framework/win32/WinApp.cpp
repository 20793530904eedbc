/*
 * The constructor stores the single application object in a global, where WinMain finds it. Main
 * stores the start-up arguments and calls InitInstance, then Run. The message loop's end yields
 * ExitInstance's exit code.
 */
#include "framework/win32/WinApp.h"

#include "framework/win32/Wnd.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp(const char* appName)
    : m_mainWnd(nullptr),
      m_appName(appName),
      m_instance(::GetModuleHandleA(nullptr)),
      m_show(SW_SHOWNORMAL),
      m_exitCode(0)
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    // The global is cleared only while it still names this object, so a newer instance stays
    // registered.
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* CWinApp::GetApp()
{
    return g_app;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return m_exitCode;
}

int CWinApp::Run()
{
    MSG message;
    for (;;) {
        BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            // GetMessageA returns 0 for WM_QUIT, whose wParam carries PostQuitMessage's code. On
            // -1 (error) the loop ends keeping the earlier exit code.
            m_exitCode = static_cast<int>(message.wParam);
            break;
        }
        if (got == -1)
            break;
        if (CWnd::FilterMessage(&message))
            continue;
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return ExitInstance();
}

int CWinApp::Main(HINSTANCE instance, const char* commandLine, int show)
{
    m_instance = instance;
    m_commandLine = commandLine;
    m_show = show;
    if (!InitInstance()) {
        if (m_mainWnd != nullptr)
            m_mainWnd->Destroy();
        return ExitInstance();
    }
    return Run();
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR commandLine, int show)
{
    CWinApp* app = CWinApp::GetApp();
    // With no application object constructed there is nothing to run, and the exit code is 1.
    if (app == nullptr)
        return 1;
    return app->Main(instance, commandLine, show);
}
