// Tandrel's application object: starts Windows Sockets and OLE and creates
// the hidden tray window, the program's main window for the whole run. One
// copy runs per user session: a second start shows the running copy's
// store list and ends.
#pragma once

#include <windows.h>

#include "framework/win32/WinApp.h"

class CTandrelApp : public CWinApp {
public:
    CTandrelApp();

    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    HANDLE m_instanceMutex;
    BOOL m_socketsStarted;
    BOOL m_oleStarted;
};
