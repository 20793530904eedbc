/*
 * Routes every notification-icon call to a handler that tests can set, or else to the shell.
 */
#include "framework/win32/TrayIcon.h"

namespace {

TrayIconHandler& Handler()
{
    static TrayIconHandler handler;
    return handler;
}

}  // namespace

BOOL NotifyTrayIcon(DWORD message, NOTIFYICONDATAA* data)
{
    // This is set before the handler runs, so it sees the same record.
    data->cbSize = NOTIFYICONDATAA_V1_SIZE;
    if (Handler())
        return Handler()(message, *data);
    return ::Shell_NotifyIconA(message, data);
}

void SetTrayIconHandler(TrayIconHandler handler)
{
    Handler() = std::move(handler);
}
