// The application object: one global instance per program, constructed
// before WinMain runs. WinMain (in WinApp.cpp, so that linking the class
// brings it along) calls InitInstance and then runs the message loop until
// the main window is destroyed.
#pragma once

#include <windows.h>

#include "framework/String.h"

class CWnd;

class CWinApp {
public:
    // No name: the program's title is its file name (see AppTitle).
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();

    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    static CWinApp* GetApp();

    // TRUE runs the message loop; FALSE ends the program at once, after
    // the framework has destroyed a main window that was already made.
    virtual BOOL InitInstance();
    // Returns the program's exit code.
    virtual int ExitInstance();
    // The main message loop: modeless dialogs get their keyboard handling
    // (CWnd::FilterMessage); it ends with the quit message that the main
    // window's destruction posts, and returns ExitInstance().
    virtual int Run();

    // What WinMain does.
    int Main(HINSTANCE instance, const char* commandLine, int show);

    CWnd* GetMainWnd() const { return m_mainWnd; }
    void SetMainWnd(CWnd* wnd) { m_mainWnd = wnd; }
    const CString& GetAppName() const { return m_appName; }
    HINSTANCE GetInstance() const { return m_instance; }
    // The command line after the program's name; callers may edit it.
    CString& CommandLineText() { return m_commandLine; }

protected:
    CWnd* m_mainWnd;
    CString m_appName;
    HINSTANCE m_instance;
    CString m_commandLine;
    int m_show;
    int m_exitCode;
};
