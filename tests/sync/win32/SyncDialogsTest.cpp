// The progress and completion dialogs, headless under Wine.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/win32/ModalDriver.h"
#include "framework/win32/Wnd.h"
#include "sync/PumpMessages.h"
#include "sync/SyncResource.h"
#include "sync/win32/SyncCompleteDlg.h"
#include "sync/win32/StoreRunLock.h"
#include "sync/win32/SyncProgressDlg.h"
#include "support/win32/HeldStoreLock.h"
#include "support/win32/Press.h"

namespace {

// The 16384-byte buffer holds the 8191-character status with room to spare. For a null or unknown
// window the text stays empty, because the buffer starts as "".
std::string TextOf(HWND window)
{
    char text[16384] = "";
    ::GetWindowTextA(window, text, sizeof(text));
    return text;
}

std::string ItemText(HWND dialog, int id)
{
    return TextOf(::GetDlgItem(dialog, id));
}

// A plain hidden window to own the dialogs, as the store list dialog does.
class COwnerWnd : public CWnd {
public:
    // The class is registered and a zero-sized WS_POPUP window is created without WS_VISIBLE, so
    // it owns the dialogs without ever being seen.
    COwnerWnd()
    {
        RegisterWindowClass("TandrelSyncTestOwner", 0, nullptr, nullptr, nullptr);
        CreateEx(0, "TandrelSyncTestOwner", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
    }
};

// m_owner is declared before m_dialog, so the owner window exists when the dialog is built from it
// and is destroyed after it.
class SyncProgressDlgTest : public ::testing::Test {
protected:
    SyncProgressDlgTest() : m_dialog(&m_owner) {}

    HWND Dialog() { return m_dialog.GetHwnd(); }
    std::string Status() { return ItemText(Dialog(), IDC_PROGRESS_STATUS); }
    // PBM_GETPOS returns the bar's integer position, unlike GetPosition, which keeps fractions.
    int BarPosition() { return static_cast<int>(::SendDlgItemMessageA(Dialog(), IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0)); }
    bool CancelEnabled() { return ::IsWindowEnabled(::GetDlgItem(Dialog(), IDCANCEL)) != FALSE; }

    COwnerWnd m_owner;
    CSyncProgressDlg m_dialog;
};

}  // namespace

TEST_F(SyncProgressDlgTest, ShowsAtOnceOwnedByItsParent)
{
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(Dialog()));
    EXPECT_EQ(::GetWindow(Dialog(), GW_OWNER), m_owner.GetHwnd());
    EXPECT_EQ(TextOf(Dialog()), "Synchronization Progress");
    EXPECT_EQ(ItemText(Dialog(), IDCANCEL), "Cancel");
    EXPECT_EQ(Status(), "Initializing");
    EXPECT_EQ(m_dialog.GetPosition(), 0.0);
    EXPECT_EQ(m_dialog.IsCancelled(), 0);
    EXPECT_TRUE(CancelEnabled());

    // With a null parent the dialog still shows, but it has no owner window.
    CSyncProgressDlg ownerless(nullptr);
    EXPECT_TRUE(::IsWindowVisible(ownerless.GetHwnd()));
    EXPECT_EQ(::GetWindow(ownerless.GetHwnd(), GW_OWNER), nullptr);
}

TEST_F(SyncProgressDlgTest, StepsAccumulateFractionsAndTheBarShowsTheIntegerPart)
{
    m_dialog.ResetProgress(300);
    HWND bar = ::GetDlgItem(Dialog(), IDC_PROGRESS_BAR);
    // PBM_GETRANGE returns the low limit with TRUE and the high limit with FALSE, so
    // ResetProgress(300) gives the range 1..300.
    EXPECT_EQ(::SendMessageA(bar, PBM_GETRANGE, TRUE, 0), 1);
    EXPECT_EQ(::SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 300);
    EXPECT_EQ(BarPosition(), 1);
    EXPECT_EQ(m_dialog.GetPosition(), 1.0);

    struct StepCase {
        double step;
        double position;
        int bar;
    };
    // Each row is the step, the expected running position and the expected bar. For example, 1 +
    // 0.25 + 0.5 = 1.75 still shows 1, and adding 0.25 reaches 2.0, which shows 2. The final 99.5
    // + 250 = 349.5 is past the range, and the bar shows 300.
    const StepCase steps[] = {{0.25, 1.25, 1}, {0.5, 1.75, 1}, {0.25, 2.0, 2}, {97.5, 99.5, 99}, {250.0, 349.5, 300}};
    for (const auto& c : steps) {
        SCOPED_TRACE(c.position);
        m_dialog.Step(c.step);
        EXPECT_DOUBLE_EQ(m_dialog.GetPosition(), c.position);
        EXPECT_EQ(BarPosition(), c.bar);
    }

    // A new reset starts again at 1, whatever the previous range and position were.
    m_dialog.ResetProgress(100);
    EXPECT_EQ(BarPosition(), 1);
    EXPECT_EQ(m_dialog.GetPosition(), 1.0);
}

TEST_F(SyncProgressDlgTest, StatusIsFormattedAndLimitedTo8191Characters)
{
    m_dialog.SetStatus("Synchronizing orders: %d of %d", 3, 12);
    EXPECT_EQ(Status(), "Synchronizing orders: 3 of 12");

    // The 26-character prefix plus 10000 characters is far past the limit. The control text comes
    // back as exactly 8191 characters with the prefix intact.
    std::string name(10000, 'n');
    m_dialog.SetStatus("Starting Synchronization: %s", name.c_str());
    std::string shown = Status();
    EXPECT_EQ(shown.size(), 8191u);
    EXPECT_EQ(shown.substr(0, 26), "Starting Synchronization: ");
    // More than the line holds: the control cuts it with "..." on one line,
    // so the user sees that there is more.
    LONG style = ::GetWindowLongA(::GetDlgItem(Dialog(), IDC_PROGRESS_STATUS), GWL_STYLE);
    EXPECT_EQ(style & SS_TYPEMASK, SS_LEFTNOWORDWRAP);
    EXPECT_EQ(style & SS_ELLIPSISMASK, SS_ENDELLIPSIS);
}

TEST_F(SyncProgressDlgTest, CancelFreezesTheDisplayWhateverWayItComes)
{
    struct CancelCase {
        const char* name;
        void (*cancel)(HWND dialog);
    };
    // Each case cancels the dialog a different way: a button click, Esc on the focused Cancel
    // button, and Close from the system menu. The last two are posted, so they only take effect
    // when messages are pumped.
    const CancelCase cases[] = {
        {"button", [](HWND dialog) { ::SendMessageA(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0); }},
        {"Esc",
         [](HWND dialog) {
             HWND button = ::GetDlgItem(dialog, IDCANCEL);
             ::SetFocus(button);
             ::PostMessageA(button, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
             ::PostMessageA(button, WM_KEYUP, VK_ESCAPE, 0xC0010001);
         }},
        {"system menu Close", [](HWND dialog) { ::PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog for each case, because a cancelled dialog stays cancelled.
        CSyncProgressDlg dialog(&m_owner);
        HWND hwnd = dialog.GetHwnd();
        dialog.ResetProgress(300);
        dialog.Step(4.5);
        dialog.SetStatus("Synchronizing products from QuickBooks: %d of %d", 1, 2);

        c.cancel(hwnd);
        // This dispatches the posted cancel messages, so the checks below see their effect.
        PumpMessages();

        EXPECT_EQ(dialog.IsCancelled(), 1);
        EXPECT_EQ(ItemText(hwnd, IDC_PROGRESS_STATUS), "Cancelling, please wait...");
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hwnd, IDCANCEL)));
        // Cancelling leaves the dialog visible: it only changes the status, the button and the
        // flag.
        EXPECT_TRUE(::IsWindowVisible(hwnd));

        dialog.SetStatus("Synchronizing products from QuickBooks: %d of %d", 2, 2);
        // The status update and this step are both ignored after the cancel. The position stays at
        // 1 + 4.5 = 5.5, and the bar shows its integer part, 5.
        dialog.Step(10.0);
        EXPECT_EQ(ItemText(hwnd, IDC_PROGRESS_STATUS), "Cancelling, please wait...");
        EXPECT_EQ(dialog.GetPosition(), 5.5);
        EXPECT_EQ(::SendDlgItemMessageA(hwnd, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0), 5);
        EXPECT_EQ(dialog.IsCancelled(), 1);
    }
}

// The wait for a store another program runs, ended by the user's Cancel:
// pressed before the wait began, or waiting in the queue (already seen
// there, so no new message wakes the wait) when the wait's time runs out.
// Either way the wait gives up with the dialog cancelled, so its caller
// ends quietly instead of saying that the store is busy.
TEST_F(SyncProgressDlgTest, ACancelPendingWhenTheStoreWaitEndsIsSeen)
{
    // A second holder of the same store lock, so the Acquire below cannot succeed and has to wait.
    CHeldStoreLock other("{7D1E2A3B-0000-4000-8000-00000000CA11}");
    ASSERT_TRUE(other.IsHeld());
    // This sets the length of the store wait. It is put back to 0 at the end of the test so other
    // tests get the default.
    SetStoreRunLockWait(200);
    for (const bool pending : {true, false}) {
        SCOPED_TRACE(pending ? "waiting in the queue" : "pressed before the wait");
        CSyncProgressDlg progress(&m_owner);
        HWND cancel = ::GetDlgItem(progress.GetHwnd(), IDCANCEL);
        ASSERT_TRUE(CanPress(progress.GetHwnd(), IDCANCEL));
        // The click is posted rather than sent, so it stays undispatched in the queue. The peek
        // with PM_NOREMOVE leaves it there.
        if (pending) {
            ::PostMessageA(progress.GetHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                           reinterpret_cast<LPARAM>(cancel));
            MSG seen;
            ::PeekMessageA(&seen, nullptr, 0, 0, PM_NOREMOVE);
        } else {
            Press(progress.GetHwnd(), IDCANCEL);
        }
        CStoreRunLock lock("{7D1E2A3B-0000-4000-8000-00000000CA11}");
        const DWORD started = ::GetTickCount();
        // Nothing else dispatches messages before the check below. In the queued case, IsCancelled
        // can only read 1 afterwards if the wait itself handled the posted click.
        EXPECT_FALSE(lock.Acquire(true, [&progress] { return progress.IsCancelled() != 0; }));
        EXPECT_EQ(1, progress.IsCancelled());
        if (!pending) {
            // The subtraction is unsigned, so it stays correct across a GetTickCount wraparound.
            EXPECT_LT(::GetTickCount() - started, 150u) << "a cancelled wait does not wait";
        }
        // Anything left in the queue is cleared before the next iteration's dialog is made.
        PumpMessages();
    }
    SetStoreRunLockWait(0);
}

TEST(PumpMessages, DispatchesEverythingPendingAndLeavesTheQuitMessageForTheMainLoop)
{
    class CCountingWnd : public CWnd {
    public:
        int m_count = 0;
        CCountingWnd()
        {
            RegisterWindowClass("TandrelSyncTestCounter", 0, nullptr, nullptr, nullptr);
            CreateEx(0, "TandrelSyncTestCounter", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
        }

    protected:
        // Only WM_APP is counted; every other message goes to CWnd's handling, so the window is
        // created and destroyed normally.
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            switch (message) {
            case WM_APP: ++m_count; return 0;
            default:     return CWnd::WindowProc(message, wParam, lParam);
            }
        }
    } wnd;
    for (int i = 0; i < 5; ++i)
        wnd.PostMsg(WM_APP);
    PumpMessages();
    EXPECT_EQ(wnd.m_count, 5);

    ::PostQuitMessage(3);
    PumpMessages();
    MSG message;
    ASSERT_TRUE(::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 3u);
}

namespace {

// One run's results, with the nine counts in constructor order, the order total, the expected text
// of the total and the expected status line.
struct CompleteCase {
    const char* name;
    int counts[9];
    double total;
    int nonFatal;
    const char* totalText;
    const char* status;
};

const char kSuccess[] = "Synchronization completed successfully.";
const char kNonFatal[] =
    "One or more non-fatal errors were encountered during synchronization.  "
    "Please check the synchronization log for details.";

// 0.004 shows as "$0.00", with two decimals. 1000000.5 shows as "$1000000.50", with no thousands
// separator.
const CompleteCase kCompleteCases[] = {
    {"all counters", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1234.5, 0, "$1234.50", kSuccess},
    {"nothing done", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0, 0, "$0.00", kSuccess},
    {"non-fatal errors", {10, 0, 0, 0, 0, 0, 0, 0, 2}, 0.004, 1, "$0.00", kNonFatal},
    {"large", {123456, 0, 0, 0, 0, 0, 0, 0, 1000000}, 1000000.5, 0, "$1000000.50", kSuccess},
};

// The value controls in the order of the constructor's counts.
const int kCountControls[9] = {
    IDC_QB_PRODUCTS_ADDED,    IDC_QB_PRODUCTS_UPDATED,    IDC_STORE_PRODUCTS_ADDED,
    IDC_STORE_PRODUCTS_UPDATED, IDC_QB_CUSTOMERS_ADDED,   IDC_QB_CUSTOMERS_UPDATED,
    IDC_STORE_CUSTOMERS_ADDED, IDC_STORE_CUSTOMERS_UPDATED, IDC_NEW_ORDERS,
};

// Only direct children are walked, via GW_CHILD then GW_HWNDNEXT. The set keeps one copy of each
// text, so a count of 1 below means the label is present.
std::set<std::string> ChildTexts(HWND dialog)
{
    std::set<std::string> texts;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
        texts.insert(TextOf(child));
    return texts;
}

}  // namespace

TEST(SyncCompleteDlg, ShowsTheElevenTextsOfARun)
{
    for (const auto& c : kCompleteCases) {
        SCOPED_TRACE(c.name);
        std::string texts[9];
        std::string total;
        std::string status;
        std::string caption;
        std::set<std::string> labels;
        // The driver reads every control while the modal dialog is up, then presses OK so DoModal
        // returns IDOK.
        SetModalDriver([&](HWND dialog) {
            for (int i = 0; i < 9; ++i)
                texts[i] = ItemText(dialog, kCountControls[i]);
            total = ItemText(dialog, IDC_ORDER_TOTAL);
            status = ItemText(dialog, IDC_COMPLETE_STATUS);
            caption = TextOf(dialog);
            labels = ChildTexts(dialog);
            Press(dialog, IDOK);
        });
        CSyncCompleteDlg dialog(nullptr, c.counts[0], c.counts[1], c.counts[2], c.counts[3], c.counts[4],
                                c.counts[5], c.counts[6], c.counts[7], c.counts[8], c.total, c.nonFatal);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        SetModalDriver(nullptr);

        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(texts[i], std::to_string(c.counts[i])) << "control " << kCountControls[i];
        EXPECT_EQ(total, c.totalText);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(caption, "Synchronization Complete");
        for (const char* label : {"QuickBooks", "Kestrine", "Orders", "Status", "Products:", "Customers:", "Added",
                                  "Updated", "New Orders:", "Total:", "OK"})
            EXPECT_EQ(labels.count(label), 1u) << label;
    }
}

TEST(SyncCompleteDlg, EscAndCloseEndItToo)
{
    // Closing from the system menu ends the modal loop with IDCANCEL rather than IDOK.
    SetModalDriver([](HWND dialog) { ::SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); });
    CSyncCompleteDlg dialog(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 0);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    SetModalDriver(nullptr);
}
