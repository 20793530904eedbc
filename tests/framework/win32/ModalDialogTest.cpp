// Modal dialogs driven headless: the test's driver runs inside each modal
// loop, sets controls with messages and presses buttons.
#include "framework/win32/Dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/win32/ExchangeDlg.h"
#include "framework/win32/MessageBox.h"
#include "framework/win32/ModalDriver.h"
#include "support/win32/Press.h"

namespace {

// TearDown clears both hooks, so a test that fails cannot leave its driver or responder behind for
// the next test.
class ModalDialogTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetModalDriver(nullptr);
        SetMessageBoxResponder(nullptr);
    }
};

// A key-down then a key-up, posted to the queue the dialog's modal loop reads, the way real
// keystrokes arrive.
void PostKey(HWND target, WPARAM key)
{
    ::PostMessageA(target, WM_KEYDOWN, key, 0x00010001);
    ::PostMessageA(target, WM_KEYUP, key, 0xC0010001);
}

}  // namespace

TEST_F(ModalDialogTest, OkReadsTheControlsIntoTheMembers)
{
    int driven = 0;
    // The driver runs inside DoModal with the dialog's handle. Press must end the dialog, or
    // DoModal would not return.
    SetModalDriver([&](HWND dialog) {
        ++driven;
        EXPECT_TRUE(::IsWindowVisible(dialog));
        ::SetDlgItemTextA(dialog, IDC_NAME, "typed");
        ::SetDlgItemTextA(dialog, IDC_NUMBER, "31");
        Press(dialog, IDOK);
    });
    CExchangeDlg dialog;
    dialog.m_name = "initial";
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(driven, 1);
    EXPECT_STREQ(dialog.m_name, "typed");
    EXPECT_EQ(dialog.m_number, 31);
    // After DoModal the window is gone and its handle cleared, while the members keep what OK
    // read.
    EXPECT_EQ(dialog.GetHwnd(), nullptr);
}

TEST_F(ModalDialogTest, EscEnterAndTheSystemMenuCloseEndTheDialog)
{
    struct Case {
        const char* name;
        void (*act)(HWND dialog);
        INT_PTR result;
    };
    // Esc and Enter go to the name edit, and the modal loop must turn them into Cancel and OK.
    // Close from the system menu counts as Cancel.
    const Case cases[] = {
        {"Esc", [](HWND dialog) { PostKey(::GetDlgItem(dialog, IDC_NAME), VK_ESCAPE); }, IDCANCEL},
        {"Enter", [](HWND dialog) { PostKey(::GetDlgItem(dialog, IDC_NAME), VK_RETURN); }, IDOK},
        {"Close", [](HWND dialog) { ::SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
        {"Cancel", [](HWND dialog) { Press(dialog, IDCANCEL); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new driver for each case. It captures c by reference, so it is only valid during this
        // iteration, and each DoModal runs it.
        SetModalDriver([&](HWND dialog) {
            ::SetFocus(::GetDlgItem(dialog, IDC_NAME));
            c.act(dialog);
        });
        CExchangeDlg dialog;
        EXPECT_EQ(dialog.DoModal(), c.result);
    }
}

TEST_F(ModalDialogTest, AFailedIntegerKeepsTheDialogOpenUntilItIsMended)
{
    std::vector<std::string> boxes;
    SetMessageBoxResponder([&](const char* text, const char*, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    SetModalDriver([&](HWND dialog) {
        ::SetDlgItemTextA(dialog, IDC_NUMBER, "many");
        // The first OK fails on "many". The dialog must stay open with focus on the number edit,
        // and the same driver run goes on to mend it.
        Press(dialog, IDOK);
        EXPECT_TRUE(::IsWindow(dialog));
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog, IDC_NUMBER));
        ::SetDlgItemTextA(dialog, IDC_NUMBER, "8");
        Press(dialog, IDOK);
    });
    CExchangeDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_number, 8);
    // Only the failed attempt showed a box; the mended OK shows none.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Please enter an integer.");
}

TEST_F(ModalDialogTest, EndingInsideTheInitializationSkipsTheModalLoop)
{
    int driven = 0;
    SetModalDriver([&](HWND dialog) {
        ++driven;
        Press(dialog, IDCANCEL);
    });
    CExchangeDlg dialog;
    dialog.m_initResult = 77;
    // m_initResult makes OnInitDialog call EndDialog, so DoModal returns 77 and the driver never
    // runs.
    EXPECT_EQ(dialog.DoModal(), 77);
    EXPECT_EQ(driven, 0);
}

TEST_F(ModalDialogTest, TemplatesAreFoundByStringNames)
{
    std::string caption;
    SetModalDriver([&](HWND dialog) {
        char text[64] = "";
        ::GetWindowTextA(dialog, text, sizeof(text));
        caption = text;
        Press(dialog, IDOK);
    });
    // The template is named by a string rather than a numeric id. Reading its caption inside the
    // driver proves the right one was loaded.
    CDialog dialog("NAMED");
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(caption, "Named");

    SetModalDriver(nullptr);
    CDialog missing("NO SUCH TEMPLATE");
    // An unknown template makes DoModal return -1. The driver is cleared first, so no leftover
    // driver can act.
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(ModalDialogTest, AModalDialogOwnedByAModelessOneDisablesItMeanwhile)
{
    CExchangeDlg owner;
    ASSERT_TRUE(owner.Create());
    owner.Show();
    bool ownerEnabled = true;
    HWND ownerOfDialog = nullptr;
    SetModalDriver([&](HWND dialog) {
        // Read inside the modal loop: while the modal dialog runs, its modeless owner is disabled,
        // and afterwards it is enabled again.
        ownerEnabled = ::IsWindowEnabled(owner) != FALSE;
        ownerOfDialog = ::GetWindow(dialog, GW_OWNER);
        Press(dialog, IDCANCEL);
    });
    CDialog dialog("NAMED", &owner);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_EQ(ownerOfDialog, owner.GetHwnd());
    EXPECT_TRUE(::IsWindowEnabled(owner));
}
