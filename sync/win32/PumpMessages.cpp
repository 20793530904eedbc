#include "sync/PumpMessages.h"

#include <windows.h>

#include "framework/win32/Wnd.h"

void PumpMessages()
{
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Swallowing the quit message would keep the program running
            // after its main window is gone: it goes back for the main loop.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (CWnd::FilterMessage(&message))
            continue;
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}
