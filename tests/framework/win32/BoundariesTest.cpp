// What may reach a window from outside the program's own code: the modal
// driver's registered message, sent by anyone, and an allocation failure
// inside a message handler.
#include "framework/win32/MessageBox.h"
#include "framework/win32/ModalDriver.h"
#include "framework/win32/Wnd.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

const UINT WM_TEST_THROW = WM_APP + 7;
const char kClass[] = "TandrelFrameworkBoundaryWindow";

class CHiddenWnd : public CWnd {
public:
    BOOL Create()
    {
        CWnd::RegisterWindowClass(kClass, 0, nullptr, nullptr, nullptr);
        return CreateEx(0, kClass, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    }
    int m_handled = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TEST_THROW) {
            ++m_handled;
            throw std::bad_alloc();
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(Boundaries, TheDriversMessageFromAnywhereElseIsIgnored)
{
    CHiddenWnd window;
    ASSERT_TRUE(window.Create());
    const UINT driverMessage = ::RegisterWindowMessageA("Tandrel.Framework.ModalDriver");
    ASSERT_NE(0u, driverMessage);
    // No test asked: a hidden window stays hidden.
    ::SendMessageA(window.GetHwnd(), driverMessage, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(window.GetHwnd()));
    // A driver is installed, but not for this window.
    int runs = 0;
    SetModalDriver([&runs](HWND) { ++runs; });
    ::SendMessageA(window.GetHwnd(), driverMessage, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(window.GetHwnd()));
    EXPECT_EQ(0, runs);
    // Once scheduled, it runs once.
    ScheduleModalDriver(window.GetHwnd());
    MSG message;
    while (::PeekMessageA(&message, window.GetHwnd(), 0, 0, PM_REMOVE))
        ::DispatchMessageA(&message);
    EXPECT_EQ(1, runs);
    ::SendMessageA(window.GetHwnd(), driverMessage, 0, 0);
    EXPECT_EQ(1, runs);
    SetModalDriver(nullptr);
}

TEST(Boundaries, AHandlerThatRunsOutOfMemoryEndsWithABoxAndTheWindowLivesOn)
{
    std::string shown;
    SetMessageBoxResponder([&shown](const char* text, const char* caption, UINT) {
        shown = std::string(caption ? caption : "") + ": " + text;
        return IDOK;
    });
    CHiddenWnd window;
    ASSERT_TRUE(window.Create());
    EXPECT_EQ(0, ::SendMessageA(window.GetHwnd(), WM_TEST_THROW, 0, 0));
    EXPECT_EQ("Error: Out of memory: the operation was stopped.", shown);
    EXPECT_EQ(1, window.m_handled);
    EXPECT_TRUE(::IsWindow(window.GetHwnd()));
    SetMessageBoxResponder(nullptr);
}

}  // namespace
