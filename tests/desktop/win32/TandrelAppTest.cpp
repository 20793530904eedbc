// The application object's start: the hidden tray window as the main
// window, the COM message filter in force only during the start, and the
// end of the program when the tray window goes.
#include "desktop/win32/TandrelApp.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include "DesktopTestSupport.h"
#include "desktop/DesktopMessages.h"
#include "desktop/DesktopResource.h"
#include "desktop/win32/TrayWnd.h"

TEST_F(DesktopTest, TheApplicationStartsTheTrayWindowAndEndsWithIt)
{
    WriteProgramSettings(1, 0);
    CTandrelApp app;
    ASSERT_TRUE(app.InitInstance());
    CTrayWnd* tray = dynamic_cast<CTrayWnd*>(app.GetMainWnd());
    ASSERT_NE(tray, nullptr);
    HWND hwnd = tray->GetHwnd();
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_FALSE(::IsWindowVisible(hwnd));
    ASSERT_EQ(m_trayCalls.size(), 1u);

    // The filter was revoked when the start ended: none is registered.
    IMessageFilter* previous = nullptr;
    EXPECT_EQ(::CoRegisterMessageFilter(nullptr, &previous), S_OK);
    EXPECT_EQ(previous, nullptr);

    ::SendMessageA(hwnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(app.GetMainWnd(), nullptr);
    MSG quit;
    EXPECT_TRUE(::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the program's loop ends";
    EXPECT_EQ(m_trayCalls.back().message, static_cast<DWORD>(NIM_DELETE));
    app.ExitInstance();
}
