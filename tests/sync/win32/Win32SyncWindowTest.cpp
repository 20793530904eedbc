// The engine's Win32 window interface over the real progress dialog, the
// framework's message boxes, the completion dialog and an owner window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/win32/MessageBox.h"
#include "framework/win32/ModalDriver.h"
#include "framework/win32/Wnd.h"
#include "sync/SyncTestSupport.h"
#include "sync/SyncMessages.h"
#include "sync/SyncResource.h"
#include "sync/win32/SyncProgressDlg.h"
#include "sync/win32/Win32SyncWindow.h"
#include "support/win32/Press.h"

namespace {

class COwner : public CWnd {
public:
    COwner()
    {
        RegisterWindowClass("TandrelSyncWindowTestOwner", 0, nullptr, nullptr, nullptr);
        CreateEx(0, "TandrelSyncWindowTestOwner", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
    }
};

// One message box as the responder saw it; a null caption is stored as "".
struct Box {
    std::string text;
    std::string caption;
    UINT type;
};

class Win32SyncWindowTest : public ::testing::Test {
protected:
    Win32SyncWindowTest()
    {
        // The responder stands in for real message boxes: it records each box and answers
        // m_answer. The destructor removes it, because the lambda captures this.
        SetMessageBoxResponder([this](const char* text, const char* caption, UINT type) {
            m_boxes.push_back({text, caption ? caption : "", type});
            return m_answer;
        });
    }
    ~Win32SyncWindowTest() override { SetMessageBoxResponder(nullptr); }

    COwner m_owner;
    std::vector<Box> m_boxes;
    int m_answer = IDOK;
};

TEST_F(Win32SyncWindowTest, BoxesAreOwnedByTheProgressDialog)
{
    CSyncProgressDlg progress(&m_owner);
    CWin32SyncWindow window(&progress, m_owner.GetHwnd());
    EXPECT_TRUE(window.IsAttended());
    EXPECT_TRUE(window.HasOwner());

    // AskConfigurationError is true only when the box answers IDOK, so the IDCANCEL answer makes
    // it false.
    m_answer = IDCANCEL;
    EXPECT_FALSE(window.AskConfigurationError("errors"));
    m_answer = IDOK;
    EXPECT_TRUE(window.AskConfigurationError("errors"));
    window.ShowError("QuickBooks Error: gone");
    // Both configuration questions and the error make one box each, so the error is the third.
    ASSERT_EQ(3u, m_boxes.size());
    EXPECT_EQ("Configuration Error", m_boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL | MB_ICONSTOP), m_boxes[0].type);
    EXPECT_EQ("Error", m_boxes[2].caption);
    EXPECT_EQ("QuickBooks Error: gone", m_boxes[2].text);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONWARNING), m_boxes[2].type);
}

TEST_F(Win32SyncWindowTest, StatusProgressAndCancelReachTheDialog)
{
    CSyncProgressDlg progress(&m_owner);
    CWin32SyncWindow window(&progress, nullptr);
    // The text holds "%s" and comes back unchanged, so this SetStatus passes it through as text,
    // not as a format.
    window.SetStatus("Synchronizing orders: 1 of 3 100%s");
    char text[256] = "";
    ::GetDlgItemTextA(progress.GetHwnd(), IDC_PROGRESS_STATUS, text, sizeof text);
    EXPECT_STREQ("Synchronizing orders: 1 of 3 100%s", text);
    window.ResetProgress(300);
    window.Step(12.5);
    // ResetProgress starts at 1, so one step of 12.5 gives 13.5.
    EXPECT_DOUBLE_EQ(13.5, progress.GetPosition());
    EXPECT_FALSE(window.IsCancelled());
    ::SendMessageA(progress.GetHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(window.IsCancelled());
    // Messages left by the sent cancel are dispatched before the dialog is destroyed.
    window.PumpMessages();
}

TEST_F(Win32SyncWindowTest, RefreshIsPostedToTheOwner)
{
    // With no progress dialog, the window is unattended and never reports a cancel.
    CWin32SyncWindow window(nullptr, m_owner.GetHwnd());
    EXPECT_FALSE(window.IsAttended());
    EXPECT_FALSE(window.IsCancelled());
    window.PostRefresh(REFRESH_RELOAD_COUNTERS | REFRESH_SHOW_COUNTERS);
    MSG message;
    ASSERT_TRUE(::PeekMessageA(&message, m_owner.GetHwnd(), WM_SYNC_REFRESH, WM_SYNC_REFRESH, PM_REMOVE));
    // The two refresh flags OR together to 6, and they arrive unchanged in wParam.
    EXPECT_EQ(6u, message.wParam);
    EXPECT_EQ(0, message.lParam);

    CWin32SyncWindow alone(nullptr, nullptr);
    EXPECT_FALSE(alone.HasOwner());
    alone.PostRefresh(4);
    // A null window filter checks every window of this thread, which shows that nothing was posted
    // anywhere when there is no owner.
    EXPECT_FALSE(::PeekMessageA(&message, nullptr, WM_SYNC_REFRESH, WM_SYNC_REFRESH, PM_REMOVE));
}

TEST_F(Win32SyncWindowTest, CompletionShowsTheCountersInTheirPlaces)
{
    CSyncProgressDlg progress(&m_owner);
    CWin32SyncWindow window(&progress, nullptr);
    std::vector<std::string> texts;
    SetModalDriver([&](HWND dialog) {
        // The controls are read in the same order as the counters array, so counter i must land in
        // the ith control.
        for (int id : {IDC_QB_PRODUCTS_ADDED, IDC_QB_PRODUCTS_UPDATED, IDC_STORE_PRODUCTS_ADDED,
                       IDC_STORE_PRODUCTS_UPDATED, IDC_QB_CUSTOMERS_ADDED, IDC_QB_CUSTOMERS_UPDATED,
                       IDC_STORE_CUSTOMERS_ADDED, IDC_STORE_CUSTOMERS_UPDATED, IDC_NEW_ORDERS}) {
            char text[64] = "";
            ::GetDlgItemTextA(dialog, id, text, sizeof text);
            texts.push_back(text);
        }
        Press(dialog, IDOK);
    });
    const int counters[SYNC_COUNTER_COUNT] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    window.ShowCompletion(counters, 10.0, false);
    SetModalDriver(nullptr);
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}), texts);
}

// An attended run through the real dialogs: the configuration question
// is a stop-icon OK/Cancel box owned by the progress dialog, and a run the
// user lets go on ends with the completion dialog and a refresh to the
// owner only when a record was written.
class Win32AttendedRun : public SyncTest {
protected:
    Win32AttendedRun()
    {
        SetMessageBoxResponder([this](const char* text, const char* caption, UINT type) {
            m_boxes.push_back({text, caption ? caption : "", type});
            return m_answer;
        });
    }
    // Both hooks are cleared, so a lambda capturing this fixture or the test's locals is never
    // called after they are gone.
    ~Win32AttendedRun() override
    {
        SetMessageBoxResponder(nullptr);
        SetModalDriver(nullptr);
    }

    COwner m_owner;
    std::vector<Box> m_boxes;
    int m_answer = IDCANCEL;
};

TEST_F(Win32AttendedRun, TheConfigurationQuestionDecidesTheRun)
{
    // An empty income account makes the engine ask the configuration question. The IDCANCEL answer
    // ends the run with 0 before any request reaches QuickBooks.
    m_profile.m_productAccountIncome.clear();
    CSyncProgressDlg progress(&m_owner);
    CWin32SyncWindow window(&progress, m_owner.GetHwnd());
    EXPECT_EQ(0, MakeEngine(&window).Run());
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ("Configuration Error", m_boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL | MB_ICONSTOP), m_boxes[0].type);
    EXPECT_EQ(0u, m_boxes[0].text.find("One or more configuration errors may prevent proper synchronization:\n\n"));
    EXPECT_TRUE(m_qb.Requests().empty());

    m_answer = IDOK;
    int completions = 0;
    // On the OK run, each completion dialog is counted and closed with OK, so the test sees it
    // exactly once.
    SetModalDriver([&](HWND dialog) {
        ++completions;
        Press(dialog, IDOK);
    });
    EXPECT_EQ(1, MakeEngine(&window).Run());
    EXPECT_EQ(1, completions);
    EXPECT_FALSE(m_qb.Requests().empty());
    MSG message;
    // The removing peek confirms that this run queued no refresh for the owner.
    EXPECT_FALSE(::PeekMessageA(&message, m_owner.GetHwnd(), WM_SYNC_REFRESH, WM_SYNC_REFRESH, PM_REMOVE));
}

}  // namespace
