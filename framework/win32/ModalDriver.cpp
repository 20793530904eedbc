#include "framework/win32/ModalDriver.h"

namespace {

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
    if (Driver())
        ::PostMessageA(dialog, DriverMessage(), 0, 0);
}

BOOL IsModalDriverMessage(UINT message)
{
    return message != 0 && message == DriverMessage();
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
