// The tray window: start-up and exit through the icon seam, the menu, both
// timers driven by sent WM_TIMER messages, busy and exit handling, and the
// suspension of the automatic worker.
#include "desktop/win32/TrayWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "DesktopTestSupport.h"
#include "desktop/DesktopMessages.h"
#include "desktop/DesktopResource.h"
#include "desktop/win32/AutoSync.h"
#include "desktop/win32/MainDlg.h"
#include "framework/win32/WaitCursor.h"
#include "sync/SyncResource.h"
#include "sync/win32/SyncProgressDlg.h"

namespace {

// Each test builds a tray window through Start, which keeps its handle in m_hwnd. The tests drive
// the window by sending messages, so every check runs after the handler has finished. TearDown
// destroys the window if the test left it alive, and only then runs the base teardown.
class TrayWndTest : public DesktopTest {
protected:
    // Starts the tray window as the program does; its timers are stopped
    // (after checking that they ran) so the test sends the ticks itself.
    CTrayWnd* Start(int runInTaskbar, int showOnStartup)
    {
        // The settings are written before construction because Initialize acts on them: with
        // runInTaskbar at 0 no icon is added, and showOnStartup at 1 shows the list.
        WriteProgramSettings(runInTaskbar, showOnStartup);
        CTrayWnd* tray = new CTrayWnd();
        EXPECT_TRUE(tray->Initialize());
        m_hwnd = tray->GetHwnd();
        // KillTimer succeeds only for a timer that exists, so these two checks also prove that
        // Initialize started both timers.
        EXPECT_TRUE(::KillTimer(m_hwnd, TIMER_AUTOSYNC));
        EXPECT_TRUE(::KillTimer(m_hwnd, TIMER_TRAY_ANIMATION));
        return tray;
    }
    // SendMessage calls the window procedure before it returns, so a check right after Tick sees
    // the effect of exactly that one tick.
    void Tick(UINT timer) { ::SendMessageA(m_hwnd, WM_TIMER, timer, 0); }
    // This sends the message the way the shell's icon callback arrives: wParam carries the icon id
    // and lParam carries the mouse message, as registered with NIM_ADD.
    void Notify(WPARAM id, LPARAM mouse) { ::SendMessageA(m_hwnd, WM_TRAY_NOTIFY, id, mouse); }
    void TearDown() override
    {
        // Tests that exit through the menu have already destroyed the window, and IsWindow keeps
        // it from being destroyed a second time.
        if (::IsWindow(m_hwnd))
            ::DestroyWindow(m_hwnd);
        DesktopTest::TearDown();
    }

    // The handle is kept after the window is gone, so recorded tray calls can still be compared
    // with it, as the NIM_DELETE check does.
    HWND m_hwnd = nullptr;
};

}  // namespace

TEST_F(TrayWndTest, StartsHiddenWithTheIconAndEndsThroughTheMenusExit)
{
    CTrayWnd* tray = Start(1, 0);
    ASSERT_NE(m_hwnd, nullptr);
    EXPECT_FALSE(::IsWindowVisible(m_hwnd));
    EXPECT_EQ(WindowText(m_hwnd), "");
    // The only bit allowed beside WS_POPUP is WS_CLIPSIBLINGS; any other style bit fails the
    // check.
    EXPECT_EQ(::GetWindowLongA(m_hwnd, GWL_STYLE) & ~WS_CLIPSIBLINGS, static_cast<LONG>(WS_POPUP));
    ASSERT_NE(tray->GetMainDlg(), nullptr);
    HWND dialog = tray->GetMainDlg()->GetHwnd();
    EXPECT_FALSE(::IsWindowVisible(dialog));
    // The list dialog is owned by the tray window, so destroying the tray also destroys the
    // dialog, which the checks after Exit rely on.
    EXPECT_EQ(::GetWindow(dialog, GW_OWNER), m_hwnd);

    ASSERT_EQ(m_trayCalls.size(), 1u);
    const TrayCall& add = m_trayCalls[0];
    EXPECT_EQ(add.message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(add.size, 88u);
    EXPECT_EQ(add.window, m_hwnd);
    EXPECT_EQ(add.id, static_cast<UINT>(TRAY_ICON_UID));
    EXPECT_EQ(add.flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(add.callback, static_cast<UINT>(WM_TRAY_NOTIFY));
    // The icon added at start is animation frame 1, the resting frame.
    EXPECT_EQ(add.icon, tray->GetFrameIcon(1));
    EXPECT_NE(add.icon, nullptr);
    EXPECT_EQ(add.tip, "Vant Tandrel");

    std::vector<std::string> items;
    bool exitEnabled = false;
    // The chooser receives the popup the tray built and returns the command to pick. Here it reads
    // each item's text by position, checks which items are enabled, and picks Exit.
    SetPopupMenuChooser([&](HMENU popup) -> UINT {
        char text[64];
        for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
            ::GetMenuStringA(popup, i, text, sizeof text, MF_BYPOSITION);
            items.push_back(text);
        }
        exitEnabled = IsMenuCommandEnabled(popup, ID_TRAY_EXIT) != FALSE;
        EXPECT_TRUE(IsMenuCommandEnabled(popup, ID_TRAY_PROPERTIES));
        return ID_TRAY_EXIT;
    });
    // A right-button release on the icon's own id opens the menu.
    Notify(TRAY_ICON_UID, WM_RBUTTONUP);
    EXPECT_EQ(items, (std::vector<std::string>{"&Properties", "E&xit"}));
    EXPECT_TRUE(exitEnabled);
    // Unlike a sent WM_COMMAND, the command chosen from the menu is acted on only after the queue
    // is pumped, so the windows are checked after PumpFor.
    PumpFor(50);
    EXPECT_FALSE(::IsWindow(m_hwnd));
    EXPECT_FALSE(::IsWindow(dialog));
    // Exactly two calls are recorded: the add at start and a single delete with the same id and
    // window.
    ASSERT_EQ(m_trayCalls.size(), 2u);
    EXPECT_EQ(m_trayCalls[1].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(m_trayCalls[1].id, static_cast<UINT>(TRAY_ICON_UID));
    EXPECT_EQ(m_trayCalls[1].window, m_hwnd);
}

TEST_F(TrayWndTest, WithoutRunInTaskbarThereIsNoIconAndTheListMayShowAtStart)
{
    // No taskbar icon, and the list is shown at start.
    CTrayWnd* tray = Start(0, 1);
    EXPECT_TRUE(m_trayCalls.empty());
    EXPECT_FALSE(tray->IsIconShown());
    EXPECT_TRUE(::IsWindowVisible(tray->GetMainDlg()->GetHwnd()));
    ::SendMessageA(m_hwnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    // A sent Exit destroys the window before SendMessage returns.
    EXPECT_FALSE(::IsWindow(m_hwnd));
    EXPECT_TRUE(m_trayCalls.empty()) << "an icon never shown is not deleted";
}

TEST_F(TrayWndTest, TheIconShowsTheListOnADoubleClickAndIgnoresEverythingElse)
{
    CTrayWnd* tray = Start(1, 0);
    HWND dialog = tray->GetMainDlg()->GetHwnd();
    int menus = 0;
    SetPopupMenuChooser([&](HMENU) -> UINT {
        ++menus;
        return 0;
    });
    // Only a left double-click and a right-button release are acted on. These five mouse messages,
    // and any message carrying another icon id, must neither open the menu nor show the list.
    const LPARAM ignored[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_MOUSEMOVE, WM_RBUTTONDBLCLK};
    for (LPARAM mouse : ignored)
        Notify(TRAY_ICON_UID, mouse);
    Notify(TRAY_ICON_UID + 1, WM_LBUTTONDBLCLK);
    Notify(TRAY_ICON_UID + 1, WM_RBUTTONUP);
    EXPECT_EQ(menus, 0);
    EXPECT_FALSE(::IsWindowVisible(dialog));

    Notify(TRAY_ICON_UID, WM_RBUTTONUP);
    // Returning 0 counts as a dismissed menu: it opened once and the window survives.
    EXPECT_EQ(menus, 1) << "a dismissed menu chooses nothing";
    EXPECT_TRUE(::IsWindow(m_hwnd));

    Notify(TRAY_ICON_UID, WM_LBUTTONDBLCLK);
    // The double-click shows the list. It is hidden again so that Properties can be seen to show
    // it.
    EXPECT_TRUE(::IsWindowVisible(dialog));
    ::ShowWindow(dialog, SW_HIDE);
    SetPopupMenuChooser([](HMENU) -> UINT { return ID_TRAY_PROPERTIES; });
    Notify(TRAY_ICON_UID, WM_RBUTTONUP);
    // Properties, like Exit, is chosen from the menu, so the queue is pumped before the check.
    PumpFor(30);
    EXPECT_TRUE(::IsWindowVisible(dialog));
}

TEST_F(TrayWndTest, BusyIsACountThatGraysExitAndDropsIt)
{
    CTrayWnd* tray = Start(1, 0);
    bool exitEnabled = true;
    SetPopupMenuChooser([&](HMENU popup) -> UINT {
        exitEnabled = IsMenuCommandEnabled(popup, ID_TRAY_EXIT) != FALSE;
        return 0;
    });
    // Busy is a count: after two SetBusy calls and one ClearBusy it stands at 1, so Exit is still
    // grayed.
    tray->SetBusy();
    tray->SetBusy();
    tray->ClearBusy();
    Notify(TRAY_ICON_UID, WM_RBUTTONUP);
    EXPECT_FALSE(exitEnabled) << "the inner ClearBusy must not clear the outer SetBusy";
    ::SendMessageA(m_hwnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    // An Exit sent while busy is dropped rather than deferred, so the window still exists.
    EXPECT_TRUE(::IsWindow(m_hwnd)) << "Exit while busy is dropped";

    // The count reaches 0, so Exit is enabled again and acts at once.
    tray->ClearBusy();
    Notify(TRAY_ICON_UID, WM_RBUTTONUP);
    EXPECT_TRUE(exitEnabled);
    ::SendMessageA(m_hwnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    EXPECT_FALSE(::IsWindow(m_hwnd));
}

TEST_F(TrayWndTest, TimerOneStartsOneWorkerAtATimeAndRetriesAFailedStart)
{
    CLeashedThreads threads;
    // The threads are installed before Start so every worker start goes through them.
    threads.Install();
    CTrayWnd* tray = Start(1, 0);
    threads.Refuse(true);
    Tick(TIMER_AUTOSYNC);
    // Refuse(true) makes the start attempt fail, yet the attempt still counts in Starts.
    EXPECT_EQ(threads.Starts(), 1u);
    EXPECT_FALSE(tray->IsWorkerRecorded()) << "a thread that could not start is not recorded";

    threads.Refuse(false);
    Tick(TIMER_AUTOSYNC);
    ASSERT_EQ(threads.Starts(), 2u);
    // The worker procedure is AutoSyncThreadProc, and its parameter is the main dialog.
    EXPECT_EQ(threads.m_procedures[1], &AutoSyncThreadProc);
    EXPECT_EQ(threads.m_parameters[1], static_cast<void*>(tray->GetMainDlg()));
    EXPECT_TRUE(tray->IsWorkerRecorded());
    Tick(TIMER_AUTOSYNC);
    // A tick while the recorded worker still runs starts nothing.
    EXPECT_EQ(threads.Starts(), 2u) << "no second worker while one runs";

    threads.Release();
    // WaitAll returns after the released worker ends, so the next tick finds it finished, forgets
    // it and starts a third.
    threads.WaitAll();
    Tick(TIMER_AUTOSYNC);
    EXPECT_EQ(threads.Starts(), 3u) << "the ended worker is forgotten and the next one starts";
}

TEST_F(TrayWndTest, TimerTwoAnimatesTheIconWhileTheWorkerRunsAndRestoresTheFirstFrame)
{
    CLeashedThreads threads;
    threads.Install();
    CTrayWnd* tray = Start(1, 0);
    // With no worker recorded, an animation tick makes no tray call.
    Tick(TIMER_TRAY_ANIMATION);
    EXPECT_EQ(m_trayCalls.size(), 1u) << "no animation without a worker";

    Tick(TIMER_AUTOSYNC);
    ASSERT_TRUE(tray->IsWorkerRecorded());
    // The frames run from 1 to 4 and wrap around. From frame 1 after NIM_ADD, five ticks give 2,
    // 3, 4, 1, 2, and each tick sends a NIM_MODIFY that changes only the icon.
    const int expected[] = {2, 3, 4, 1, 2};
    for (int frame : expected) {
        Tick(TIMER_TRAY_ANIMATION);
        ASSERT_EQ(m_trayCalls.back().message, static_cast<DWORD>(NIM_MODIFY));
        EXPECT_EQ(m_trayCalls.back().flags, static_cast<UINT>(NIF_ICON));
        EXPECT_EQ(m_trayCalls.back().icon, tray->GetFrameIcon(frame));
        EXPECT_EQ(tray->GetAnimationFrame(), frame);
    }
    threads.Release();
    threads.WaitAll();
    // After the worker ends, one tick puts back frame 1 and forgets the worker, and the following
    // tick sends nothing.
    Tick(TIMER_TRAY_ANIMATION);
    EXPECT_EQ(m_trayCalls.back().icon, tray->GetFrameIcon(1));
    EXPECT_EQ(tray->GetAnimationFrame(), 1);
    EXPECT_FALSE(tray->IsWorkerRecorded()) << "timer 2 forgets the ended worker";
    size_t calls = m_trayCalls.size();
    Tick(TIMER_TRAY_ANIMATION);
    EXPECT_EQ(m_trayCalls.size(), calls);
    // All four frame icons are distinct handles, so comparing handles identifies the frame.
    for (int frame = 1; frame <= 4; ++frame) {
        for (int other = frame + 1; other <= 4; ++other)
            EXPECT_NE(tray->GetFrameIcon(frame), tray->GetFrameIcon(other));
    }
}

TEST_F(TrayWndTest, WithoutRunInTaskbarAtStartTheIconNeverAnimates)
{
    CLeashedThreads threads;
    threads.Install();
    CTrayWnd* tray = Start(0, 0);
    // Switched on later by the Settings dialog: added, but still.
    tray->AddTrayIcon();
    // A second AddTrayIcon while the icon is added makes no call.
    tray->AddTrayIcon();
    ASSERT_EQ(m_trayCalls.size(), 1u) << "the icon is added once";
    Tick(TIMER_AUTOSYNC);
    // A worker is running, but because run-in-taskbar was off at start, neither tick sends a
    // modify.
    Tick(TIMER_TRAY_ANIMATION);
    Tick(TIMER_TRAY_ANIMATION);
    EXPECT_EQ(m_trayCalls.size(), 1u);
    tray->RemoveTrayIcon();
    // A second RemoveTrayIcon makes no call.
    tray->RemoveTrayIcon();
    EXPECT_EQ(m_trayCalls.size(), 2u) << "the icon is removed once";
    // The held worker is released so it can end before teardown.
    threads.Release();
}

TEST_F(TrayWndTest, ExitWaitsForTheRunningWorkerAndServesItsMessages)
{
    // The worker tells the store list dialog that it starts and finishes,
    // as the real one does: sent messages that the exit wait must serve.
    CLeashedThreads threads;
    // The worker sends rather than posts, so it blocks until the user-interface thread handles
    // each message. An exit wait that did not serve sent messages would never see the worker end.
    threads.Install([](void* parameter) {
        HWND dialog = static_cast<CWnd*>(parameter)->GetHwnd();
        ::SendMessageA(dialog, WM_AUTOSYNC_STARTED, 0, 0);
        ::Sleep(300);
        ::SendMessageA(dialog, WM_AUTOSYNC_FINISHED, 0, 0);
    });
    CTrayWnd* tray = Start(1, 0);
    Tick(TIMER_AUTOSYNC);
    ASSERT_TRUE(tray->IsWorkerRecorded());
    // A second Exit arriving during the wait is dropped.
    ::PostMessageA(m_hwnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    // The release comes from another thread because the user-interface thread is inside the Exit
    // handler until the worker ends.
    std::thread releaser([&] {
        ::Sleep(500);
        threads.Release();
    });
    ::SendMessageA(m_hwnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    // SendMessage for Exit returns only after the worker has ended.
    EXPECT_TRUE(threads.AllEnded()) << "Exit returned before the worker ended";
    EXPECT_FALSE(::IsWindow(m_hwnd));
    // The wait cursor shown during the wait is gone once Exit returns.
    EXPECT_FALSE(CWaitCursor::IsShown());
    releaser.join();
    // Pumping drains the posted second Exit after the window is gone.
    PumpFor(20);
}

TEST_F(TrayWndTest, SuspendingWithoutAWorkerIsImmediateAndStopsTimerOne)
{
    CLeashedThreads threads;
    threads.Install();
    CTrayWnd* tray = Start(1, 0);
    CSyncProgressDlg progress(tray);
    // SuspendAutoSync returns 1 when automatic runs are suspended. With no worker it returns at
    // once and leaves the progress status at "Initializing".
    EXPECT_EQ(tray->SuspendAutoSync(&progress), 1);
    EXPECT_EQ(ItemText(progress.GetHwnd(), IDC_PROGRESS_STATUS), "Initializing") << "no waiting text";
    EXPECT_TRUE(tray->IsAutoSyncSuspended());
    // While suspended, timer 1 starts nothing; after ResumeAutoSync the next tick starts a worker.
    Tick(TIMER_AUTOSYNC);
    EXPECT_EQ(threads.Starts(), 0u);
    tray->ResumeAutoSync();
    EXPECT_FALSE(tray->IsAutoSyncSuspended());
    Tick(TIMER_AUTOSYNC);
    EXPECT_EQ(threads.Starts(), 1u);
    threads.Release();
}

TEST_F(TrayWndTest, SuspendingWaitsForTheWorkerWithTheWaitingText)
{
    CLeashedThreads threads;
    threads.Install();
    CTrayWnd* tray = Start(1, 0);
    Tick(TIMER_AUTOSYNC);
    // The worker ends while the wait runs, however slow the machine is.
    std::thread releaser([&] {
        ::Sleep(400);
        threads.Release();
    });
    CSyncProgressDlg progress(tray);
    // This blocks until the worker, released after 400 ms, has ended, and shows the waiting text
    // in the progress dialog meanwhile.
    EXPECT_EQ(tray->SuspendAutoSync(&progress), 1);
    releaser.join();
    EXPECT_TRUE(threads.AllEnded());
    EXPECT_EQ(ItemText(progress.GetHwnd(), IDC_PROGRESS_STATUS), "Waiting for in-process automatic synchronization...");
    // The wait itself forgets the ended worker.
    EXPECT_FALSE(tray->IsWorkerRecorded());
    EXPECT_TRUE(tray->IsAutoSyncSuspended());
    EXPECT_FALSE(CWaitCursor::IsShown());
    tray->ResumeAutoSync();
}

TEST_F(TrayWndTest, CancellingTheSuspensionWaitSuspendsNothing)
{
    CLeashedThreads threads;
    threads.Install();
    CTrayWnd* tray = Start(1, 0);
    Tick(TIMER_AUTOSYNC);
    CSyncProgressDlg progress(tray);
    // The user's Cancel, waiting in the queue for the wait's pump.
    ::PostMessageA(progress.GetHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // The posted Cancel is handled by the wait's message pump. SuspendAutoSync then returns 0 and
    // leaves automatic runs unsuspended.
    EXPECT_EQ(tray->SuspendAutoSync(&progress), 0);
    EXPECT_FALSE(tray->IsAutoSyncSuspended());
    EXPECT_TRUE(tray->IsWorkerRecorded()) << "the worker runs on undisturbed";
    EXPECT_FALSE(CWaitCursor::IsShown()) << "the cursor is restored";
    // The lock was left: timer 1 still works.
    threads.Release();
    threads.WaitAll();
    Tick(TIMER_AUTOSYNC);
    // There were two starts: the first worker, then a new one after it ended.
    EXPECT_EQ(threads.Starts(), 2u);
    threads.Release();
}

TEST_F(TrayWndTest, ATickInsideTheSuspensionWaitMayStartAnotherWorkerWhichIsWaitedForToo)
{
    std::atomic<int> started{0};
    CLeashedThreads threads;
    // The first worker ends at once. The second, started by the posted tick inside the wait, runs
    // for 300 ms.
    threads.Install([&](void*) {
        // The second worker runs a while on its own.
        if (++started == 2)
            ::Sleep(300);
    });
    CTrayWnd* tray = Start(1, 0);
    Tick(TIMER_AUTOSYNC);
    threads.Release();
    threads.WaitAll();
    // The first worker has ended; its tick comes before the wait polls.
    ::PostMessageA(m_hwnd, WM_TIMER, TIMER_AUTOSYNC, 0);
    CSyncProgressDlg progress(tray);
    // Returns 1 only after both workers have ended.
    EXPECT_EQ(tray->SuspendAutoSync(&progress), 1);
    EXPECT_EQ(threads.Starts(), 2u);
    EXPECT_TRUE(threads.AllEnded()) << "the wait covers the worker started inside it";
    tray->ResumeAutoSync();
}

// An icon the shell refused at start (a shell that starts late) is added
// again every few seconds until the shell takes it, and again whenever the
// shell's taskbar is created anew (Explorer restarted); without "Run in
// Taskbar" nothing is added.
TEST_F(TrayWndTest, TheIconIsAddedAgainAfterARefusalAndWhenTheTaskbarIsCreated)
{
    // The first NIM_ADD is refused (returns FALSE) and every later one is accepted. Every call is
    // recorded either way.
    int refusals = 1;
    SetTrayIconHandler([&](DWORD message, const NOTIFYICONDATAA& data) {
        m_trayCalls.push_back(TrayCall{message, data.cbSize, data.hWnd, data.uID, data.uFlags,
                                       data.uCallbackMessage, data.hIcon, data.szTip});
        if (message == NIM_ADD && refusals > 0) {
            --refusals;
            return FALSE;
        }
        return TRUE;
    });
    auto adds = [&] {
        return std::count_if(m_trayCalls.begin(), m_trayCalls.end(),
                             [](const TrayCall& call) { return call.message == static_cast<DWORD>(NIM_ADD); });
    };
    CTrayWnd* tray = Start(1, 0);
    EXPECT_EQ(adds(), 1);
    EXPECT_TRUE(tray->IsIconShown());
    // Nineteen animation ticks make no retry and the twentieth does, so a refused add is retried
    // every 20 ticks.
    for (int tick = 0; tick < 19; ++tick)
        Tick(TIMER_TRAY_ANIMATION);
    EXPECT_EQ(adds(), 1) << "not at every tick";
    // IsIconShown stays true because the icon is still wanted, while IsIconAdded stays false until
    // the shell accepts it.
    EXPECT_FALSE(tray->IsIconAdded());
    Tick(TIMER_TRAY_ANIMATION);
    ASSERT_EQ(adds(), 2) << "the refused add is tried again";
    EXPECT_TRUE(tray->IsIconAdded());
    EXPECT_EQ(m_trayCalls.back().callback, static_cast<UINT>(WM_TRAY_NOTIFY));
    EXPECT_EQ(m_trayCalls.back().tip, "Vant Tandrel");
    for (int tick = 0; tick < 40; ++tick)
        Tick(TIMER_TRAY_ANIMATION);
    EXPECT_EQ(adds(), 2) << "taken: not added again";

    // RegisterWindowMessage returns the same id the shell broadcasts, so sending it acts like a
    // new taskbar. The icon is added again even though it was already accepted.
    const UINT taskbarCreated = ::RegisterWindowMessageA("TaskbarCreated");
    ::SendMessageA(m_hwnd, taskbarCreated, 0, 0);
    EXPECT_EQ(adds(), 3) << "Explorer's new taskbar gets the icon again";

    // After the icon is removed, neither a new taskbar nor 40 ticks add it back.
    tray->RemoveTrayIcon();
    ::SendMessageA(m_hwnd, taskbarCreated, 0, 0);
    for (int tick = 0; tick < 40; ++tick)
        Tick(TIMER_TRAY_ANIMATION);
    EXPECT_EQ(adds(), 3) << "no icon wanted, none added";
}

// Exit suspends automatic runs before it waits: a tick of timer 1 that
// comes during the wait, after the worker ended, starts no new pass.
TEST_F(TrayWndTest, ATickDuringTheExitWaitStartsNoNewPass)
{
    CLeashedThreads threads;
    threads.Install();
    // Without "Run in Taskbar" timer 2 leaves the worker record alone.
    CTrayWnd* tray = Start(0, 0);
    Tick(TIMER_AUTOSYNC);
    ASSERT_TRUE(tray->IsWorkerRecorded());
    threads.Release();
    // The loop polls until the worker has ended, so the posted tick and Exit both arrive after it
    // is done.
    while (!threads.AllEnded())
        ::Sleep(10);
    ::PostMessageA(m_hwnd, WM_TIMER, TIMER_AUTOSYNC, 0);
    ::SendMessageA(m_hwnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    EXPECT_FALSE(::IsWindow(m_hwnd));
    // There is only one start: the tick handled during the exit wait found automatic runs already
    // suspended.
    EXPECT_EQ(threads.Starts(), 1u) << "a pass started during the exit wait";
    threads.WaitAll();
}
