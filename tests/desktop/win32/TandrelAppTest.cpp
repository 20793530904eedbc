// The application object's start: the hidden tray window as the main
// window, the COM message filter in force only during the start, and the
// end of the program when the tray window goes.
#include "desktop/win32/TandrelApp.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "desktop/DesktopMessages.h"
#include "desktop/DesktopResource.h"
#include "desktop/win32/TrayWnd.h"

// Runs the app in this process: InitInstance must leave a hidden tray window as the main window
// with exactly one tray icon call recorded; the tray's exit command must then destroy it, clear
// the main window, post WM_QUIT and end with NIM_DELETE.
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
    // Registering a null filter hands back the one in force, so a null previous shows that no
    // filter outlived InitInstance.
    EXPECT_EQ(::CoRegisterMessageFilter(nullptr, &previous), S_OK);
    EXPECT_EQ(previous, nullptr);

    ::SendMessageA(hwnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(app.GetMainWnd(), nullptr);
    MSG quit;
    // PM_REMOVE takes the WM_QUIT out of this thread's queue instead of leaving it there.
    EXPECT_TRUE(::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the program's loop ends";
    EXPECT_EQ(m_trayCalls.back().message, static_cast<DWORD>(NIM_DELETE));
    app.ExitInstance();
}

#ifdef TANDREL_TANDREL_EXE
namespace {

std::string TandrelPath()
{
    // The macro's path gets the Z: drive and backslashes, e.g. /build/Tandrel.exe becomes
    // Z:\build\Tandrel.exe.
    std::string path = std::string("Z:") + TANDREL_TANDREL_EXE;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

HANDLE StartTandrel()
{
    // The quotes keep a path with spaces as one argument, and CreateProcessA takes the command
    // line as a writable buffer, hence &line[0].
    std::string line = "\"" + TandrelPath() + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

// Carries the criteria through EnumWindows' LPARAM and brings back the match; a null className or
// caption matches any window.
struct WindowSearch {
    DWORD process;
    const char* className;
    const char* caption;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM data)
{
    WindowSearch* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    char name[128] = "";
    char caption[128] = "";
    ::GetClassNameA(window, name, sizeof name);
    ::GetWindowTextA(window, caption, sizeof caption);
    // Returning FALSE stops EnumWindows at the first match; TRUE goes on to the next window.
    if (owner == search->process && (search->className == nullptr || std::string(name) == search->className) &&
        (search->caption == nullptr || std::string(caption) == search->caption)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A top-level window of the process, waited for.
HWND WaitForWindowOf(HANDLE process, const char* className, const char* caption, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Rebuilt each round, so found starts null; with zero milliseconds the loop makes exactly
        // one pass.
        WindowSearch search = {::GetProcessId(process), className, caption, nullptr};
        ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        // Checked after the search, so a window found right at the deadline still counts.
        if (search.found != nullptr || std::chrono::steady_clock::now() > end)
            return search.found;
        ::Sleep(50);
    }
}

bool WaitUntil(const std::function<bool()>& done, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ::Sleep(50);
    }
    return true;
}

// The program's own settings in the prefix's registry (the tests' registry
// seam does not reach another process).
void SetProgramDword(const char* name, DWORD value)
{
    HKEY key = nullptr;
    // This goes to the real HKEY_CURRENT_USER, which the started process reads.
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vant\\Vant Tandrel", 0, nullptr, 0,
                                               KEY_WRITE, nullptr, &key, nullptr));
    ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    ::RegCloseKey(key);
}

}  // namespace

// A second start of Tandrel.exe shows the running copy's store list and
// ends: two copies would each run every store automatically.
TEST(TandrelProgram, ASecondStartShowsTheRunningCopysStoreListAndEnds)
{
    // Written before the first start so the first copy reads them when it starts.
    SetProgramDword("Run in Taskbar", 1);
    SetProgramDword("Show Properties on Startup", 0);
    HANDLE first = StartTandrel();
    ASSERT_NE(nullptr, first);
    HWND tray = WaitForWindowOf(first, kTrayClass, nullptr, 20000);
    ASSERT_NE(nullptr, tray) << "the program did not start";
    // The store list is found by its caption among the first copy's top-level windows; the second
    // start must then end within 20 seconds and make this window visible.
    HWND list = WaitForWindowOf(first, nullptr, "Vant Tandrel", 5000);
    ASSERT_NE(nullptr, list);
    EXPECT_FALSE(::IsWindowVisible(list)) << "hidden at start";

    HANDLE second = StartTandrel();
    ASSERT_NE(nullptr, second);
    const bool secondEnded = ::WaitForSingleObject(second, 20000) == WAIT_OBJECT_0;
    EXPECT_TRUE(secondEnded) << "the second copy kept running";
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(list) != FALSE; }, 5000))
        << "the running copy's store list is shown";
    // Zero milliseconds makes one search; getting back the same tray handle shows the first copy
    // still has its window.
    EXPECT_EQ(WaitForWindowOf(first, kTrayClass, nullptr, 0), tray) << "the first copy runs on";

    ::PostMessageA(tray, WM_COMMAND, MAKEWPARAM(ID_TRAY_EXIT, 0), 0);
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(first, 20000));
    // Any copy still running after the waits is terminated so no process outlasts the test, and
    // both handles are closed.
    for (HANDLE process : {first, second}) {
        if (::WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
            ::TerminateProcess(process, 1);
            ::WaitForSingleObject(process, 5000);
        }
        ::CloseHandle(process);
    }
}
#endif
