// The hourglass for the length of a scope. While one is shown, the
// framework's windows keep it up when the mouse moves over them.
#pragma once

#include <windows.h>

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();

    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    // Shows the hourglass again, e.g. after a message box put the arrow back.
    void Restore();

    static BOOL IsShown();
    static void Refresh();

private:
    HCURSOR m_previous;
};
