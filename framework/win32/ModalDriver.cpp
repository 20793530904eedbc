#include "framework/win32/ModalDriver.h"

#include <set>

namespace {

// The dialogs whose driver request is on its way. The message is registered
// system-wide, so any program can send it: only a request this process
// posted for a test's driver is run.
std::set<HWND>& Pending()
{
    static std::set<HWND> pending;
    return pending;
}

ModalDriver& Driver()
{
    static ModalDriver driver;
    return driver;
}

UINT DriverMessage()
{
    static UINT message = ::RegisterWindowMessageA("Tandrel.Framework.ModalDriver");
    return message;
}

}  // namespace

void SetModalDriver(ModalDriver driver)
{
    Driver() = std::move(driver);
}

void ScheduleModalDriver(HWND dialog)
{
    if (Driver() && ::PostMessageA(dialog, DriverMessage(), 0, 0))
        Pending().insert(dialog);
}

BOOL IsModalDriverMessage(HWND window, UINT message)
{
    // Nothing is registered (and nothing answered) unless a test has asked.
    if (Pending().empty() || message < 0xC000 || message != DriverMessage())
        return FALSE;
    return Pending().erase(window) != 0;
}

// The dialog manager shows a modal dialog only once its queue has run
// empty, which a driver's posted request prevents: it is shown here.
void RunModalDriver(HWND dialog)
{
    if (!::IsWindowVisible(dialog)) {
        ::ShowWindow(dialog, SW_SHOWNORMAL);
        ::UpdateWindow(dialog);
    }
    // A copy: the driver may install the next driver for a nested dialog.
    ModalDriver driver = Driver();
    if (driver)
        driver(dialog);
}
