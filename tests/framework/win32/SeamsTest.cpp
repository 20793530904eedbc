// The framework's seams for the tray program: the notification icon,
// menus, thread starts and the waits that keep windows served, the clock,
// list-view helpers, and test clicks that respect the control's state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Clock.h"
#include "framework/win32/ExchangeDlg.h"
#include "framework/win32/ListView.h"
#include "framework/win32/Menu.h"
#include "framework/win32/Thread.h"
#include "framework/win32/TrayIcon.h"
#include "framework/win32/VisualStyle.h"
#include "support/win32/Press.h"

namespace {

// Records the commands its window receives.
class CCommandWnd : public CWnd {
public:
    // Registers its class and creates a hidden popup in the constructor, so a test can use the
    // window right away. OnCommand keeps every command id and ignores the notification code.
    CCommandWnd()
    {
        RegisterWindowClass("Tandrel.Test.Commands", 0, nullptr, nullptr, nullptr);
        CreateEx(0, "Tandrel.Test.Commands", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
    }
    std::vector<UINT> m_commands;

protected:
    void OnCommand(UINT id, UINT) override { m_commands.push_back(id); }
};

DWORD WINAPI DoNothing(void*)
{
    return 0;
}

DWORD WINAPI SleepAWhile(void*)
{
    ::Sleep(200);
    return 0;
}

// Blocks until the waiting thread serves it.
DWORD WINAPI SendCommand77(void* window)
{
    ::SendMessageA(static_cast<HWND>(window), WM_COMMAND, 77, 0);
    return 0;
}

// Dispatches everything queued for this thread, so posted commands reach their windows.
void DispatchAll()
{
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageA(&message);
}

}  // namespace

TEST(TrayIconSeam, TheHandlerSeesTheFirstFormOfTheRecord)
{
    std::vector<DWORD> messages;
    DWORD size = 0;
    std::string tip;
    // The handler's return value becomes NotifyTrayIcon's result; here it is false only for
    // NIM_MODIFY.
    SetTrayIconHandler([&](DWORD message, const NOTIFYICONDATAA& data) {
        messages.push_back(message);
        size = data.cbSize;
        tip = data.szTip;
        return message != NIM_MODIFY;
    });
    // Zeroed, cbSize included, so the 88 the handler sees must have been set by NotifyTrayIcon.
    NOTIFYICONDATAA data = NOTIFYICONDATAA();
    lstrcpynA(data.szTip, "tip", 64);
    EXPECT_TRUE(NotifyTrayIcon(NIM_ADD, &data));
    EXPECT_FALSE(NotifyTrayIcon(NIM_MODIFY, &data));
    EXPECT_TRUE(NotifyTrayIcon(NIM_DELETE, &data));
    SetTrayIconHandler(nullptr);
    EXPECT_EQ(messages, (std::vector<DWORD>{NIM_ADD, NIM_MODIFY, NIM_DELETE}));
    EXPECT_EQ(size, 88u);
    EXPECT_EQ(tip, "tip");
}

TEST(MenuSeam, MenusLoadGrayAndTrackThroughTheChooser)
{
    CMenu menu;
    EXPECT_FALSE(menu.Load(9999));
    ASSERT_TRUE(menu.Load(IDR_TEST_MENU));
    HMENU popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    // Index 3 is past the menu's popups and gives null.
    EXPECT_EQ(menu.GetSubMenu(3), nullptr);
    EXPECT_TRUE(IsMenuCommandEnabled(popup, ID_TEST_QUIT));
    EnableMenuCommand(popup, ID_TEST_QUIT, FALSE);
    EXPECT_FALSE(IsMenuCommandEnabled(popup, ID_TEST_QUIT));
    EnableMenuCommand(popup, ID_TEST_QUIT, TRUE);
    EXPECT_TRUE(IsMenuCommandEnabled(popup, ID_TEST_QUIT));
    // An unknown command id reads as not enabled instead of failing.
    EXPECT_FALSE(IsMenuCommandEnabled(popup, 4242)) << "a missing item is not enabled";

    CCommandWnd owner;
    HMENU seen = nullptr;
    UINT choice = ID_TEST_OPEN;
    SetPopupMenuChooser([&](HMENU shown) {
        seen = shown;
        return choice;
    });
    // The chooser answers in place of a user. TrackPopup returns true both for a chosen command
    // and for a dismissal.
    EXPECT_TRUE(TrackPopup(popup, 10, 10, owner.GetHwnd()));
    // 0 is how the chooser dismisses the menu.
    choice = 0;
    EXPECT_TRUE(TrackPopup(popup, 10, 10, owner.GetHwnd()));
    SetPopupMenuChooser(nullptr);
    EXPECT_EQ(seen, popup);
    EXPECT_TRUE(owner.m_commands.empty()) << "the command is posted, as a real menu does";
    DispatchAll();
    EXPECT_EQ(owner.m_commands, (std::vector<UINT>{ID_TEST_OPEN})) << "a dismissed menu sends nothing";
    // A null menu makes TrackPopup return false.
    EXPECT_FALSE(TrackPopup(nullptr, 0, 0, owner.GetHwnd()));
    owner.Destroy();
}

TEST(ThreadSeam, TheStarterReplacesCreateThreadAndMayRefuse)
{
    void* given = nullptr;
    // Returning null from the starter refuses the thread, and StartThread passes that null back;
    // the parameter reaches the starter unchanged.
    SetThreadStarter([&](LPTHREAD_START_ROUTINE, void* parameter) -> HANDLE {
        given = parameter;
        return nullptr;
    });
    int marker = 0;
    EXPECT_EQ(StartThread(DoNothing, &marker), nullptr);
    EXPECT_EQ(given, &marker);
    SetThreadStarter(nullptr);

    HANDLE thread = StartThread(SleepAWhile, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(IsThreadRunning(thread));
    // The wait returns false when it wakes for anything other than the thread ending, so the loop
    // repeats until it returns true.
    while (!WaitForHandleOrInput(thread)) {
    }
    EXPECT_FALSE(IsThreadRunning(thread));
    ::CloseHandle(thread);
    EXPECT_FALSE(IsThreadRunning(nullptr)) << "an unreadable exit code counts as ended";
}

TEST(ThreadSeam, TheWaitServesMessagesSentByTheThreadItWaitsFor)
{
    CCommandWnd window;
    HANDLE thread = StartThread(SendCommand77, window.GetHwnd());
    ASSERT_NE(thread, nullptr);
    // The thread stays blocked in SendMessage until this thread serves it. So the wait has to
    // handle sent messages, or the thread would never end and this loop would never stop.
    while (!WaitForHandleOrInput(thread)) {
    }
    EXPECT_EQ(window.m_commands, (std::vector<UINT>{77}));
    ::CloseHandle(thread);
    window.Destroy();
}

namespace {

int64_t FixedNow()
{
    return 4102444800LL;  // 2100-01-01, past 32 bits
}
// A global, since SetClockSleep takes a plain function pointer and CountingSleep has nowhere else
// to keep its total.
unsigned g_slept = 0;
void CountingSleep(unsigned milliseconds)
{
    g_slept += milliseconds;
}

}  // namespace

TEST(ClockSeam, NowAndSleepCanBeReplaced)
{
    int64_t real = ClockNow();
    EXPECT_GT(real, 1600000000LL);
    SetClockNow(&FixedNow);
    EXPECT_EQ(ClockNow(), 4102444800LL);
    // SetClockNow returns the function it replaces. Passing nullptr restores the real clock, which
    // reads no earlier than before.
    EXPECT_EQ(SetClockNow(nullptr), &FixedNow);
    EXPECT_GE(ClockNow(), real);

    SetClockSleep(&CountingSleep);
    ClockSleep(250);
    ClockSleep(250);
    SetClockSleep(nullptr);
    // Two replaced sleeps of 250 ms add up to 500, with no real waiting.
    EXPECT_EQ(g_slept, 500u);
}

TEST(ListViewHelpers, FindsRowsByDataAndTellsSelectionChanges)
{
    CExchangeDlg dialog;
    ASSERT_TRUE(dialog.Create());
    CListView list;
    list.Attach(dialog.GetItem(IDC_REPORT));
    list.InsertColumn(0, "Name");
    list.InsertItem(0, "a", 100);
    list.InsertItem(1, "b", 200);
    // FindItemData returns the row whose data matches, or -1 when no row matches.
    EXPECT_EQ(list.FindItemData(200), 1);
    EXPECT_EQ(list.FindItemData(100), 0);
    EXPECT_EQ(list.FindItemData(300), -1);

    NMLISTVIEW change = NMLISTVIEW();
    change.hdr.code = LVN_ITEMCHANGED;
    change.uChanged = LVIF_STATE;
    change.uNewState = LVIS_SELECTED | LVIS_FOCUSED;
    // Counted as a selection change: LVN_ITEMCHANGED with LVIF_STATE, where the selected bit
    // differs between old and new state (here 0 to selected).
    EXPECT_TRUE(IsSelectionChange(&change.hdr));
    change.uOldState = LVIS_SELECTED;
    EXPECT_FALSE(IsSelectionChange(&change.hdr)) << "focus alone";
    change.uNewState = 0;
    EXPECT_TRUE(IsSelectionChange(&change.hdr)) << "deselected";
    // Only state changes count. LVN_ITEMCHANGING, which comes before the change, does not count,
    // and null gives false.
    change.uChanged = LVIF_TEXT;
    EXPECT_FALSE(IsSelectionChange(&change.hdr));
    change.hdr.code = LVN_ITEMCHANGING;
    change.uChanged = LVIF_STATE;
    EXPECT_FALSE(IsSelectionChange(&change.hdr));
    EXPECT_FALSE(IsSelectionChange(nullptr));
    dialog.Destroy();
}

TEST(PressHelper, RefusesDisabledAndHiddenButtons)
{
    CExchangeDlg dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.Show();
    HWND hwnd = dialog.GetHwnd();
    // CanPress needs the button to exist, be enabled and be visible. The dialog is shown, so
    // visibility rests on the button alone.
    EXPECT_TRUE(CanPress(hwnd, IDOK));
    ::EnableWindow(::GetDlgItem(hwnd, IDOK), FALSE);
    EXPECT_FALSE(CanPress(hwnd, IDOK));
    ::EnableWindow(::GetDlgItem(hwnd, IDOK), TRUE);
    ::ShowWindow(::GetDlgItem(hwnd, IDOK), SW_HIDE);
    EXPECT_FALSE(CanPress(hwnd, IDOK));
    EXPECT_FALSE(CanPress(hwnd, 4242));
    dialog.Destroy();
}

TEST(VisualStyle, AColouredButtonDrawsWithoutItsTheme)
{
    CExchangeDlg dialog;
    ASSERT_TRUE(dialog.Create());
    HWND flag = dialog.GetItem(IDC_FLAG);
    ASSERT_NE(flag, nullptr);
    // RemoveVisualStyle returns true for a real control and false for null.
    EXPECT_TRUE(RemoveVisualStyle(flag));
    EXPECT_FALSE(RemoveVisualStyle(nullptr));
    dialog.Destroy();
}
