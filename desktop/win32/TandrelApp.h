// Tandrel's application object: starts Windows Sockets and OLE and creates
// the hidden tray window, the program's main window for the whole run.
#pragma once

#include "framework/win32/WinApp.h"

class CTandrelApp : public CWinApp {
public:
    CTandrelApp();

    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    BOOL m_socketsStarted;
    BOOL m_oleStarted;
};
