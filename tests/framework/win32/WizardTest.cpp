// A three-page Wizard97 wizard driven headless: page flow by template ids,
// button states, and the sheet's result.
#include "framework/win32/PropertySheet.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/win32/ModalDriver.h"
#include "framework/win32/PropertyPage.h"
#include "framework/win32/TestResource.h"

namespace {

// Control ids of the sheet's Back, Next and Finish buttons; Buttons looks them up on the sheet
// window to read whether each is enabled.
const int kBack = 0x3023;
const int kNext = 0x3024;
const int kFinish = 0x3025;

// Shared by the three pages and the fixture. skip mirrors the welcome page's check box, detail
// mirrors the details page's edit, and log records each page activation and the finish in order.
struct WizardData {
    int skip = 0;
    CString detail;
    std::string log;
};

// First page. Its Next jumps straight to the ready page when skip is checked and otherwise lets
// the sheet take the next page in order.
class CWelcomePage : public CPropertyPage {
public:
    explicit CWelcomePage(WizardData* data) : CPropertyPage(IDD_PAGE_WELCOME), m_data(data) {}

protected:
    void DoDataExchange(CDataExchange* dx) override { dx->Check(IDC_SKIP, m_data->skip); }

    LRESULT OnSetActive() override
    {
        m_data->log += "welcome ";
        // Finish is shown but disabled here, and Back is not offered on the first page; the first
        // test reads this as "-N-".
        SetWizardButtons(PSWIZB_NEXT | PSWIZB_DISABLEDFINISH);
        return CPropertyPage::OnSetActive();
    }

    // UpdateData(TRUE) must come first: the check box reaches m_data->skip only through
    // DoDataExchange. Returning 0 means the next page in sheet order.
    LRESULT OnWizardNext() override
    {
        UpdateData(TRUE);
        return m_data->skip ? IDD_PAGE_READY : 0;
    }

private:
    WizardData* m_data;
};

// The only page built with a title and subtitle; its buttons depend on whether the detail text is
// empty.
class CDetailsPage : public CPropertyPage {
public:
    explicit CDetailsPage(WizardData* data) : CPropertyPage(IDD_PAGE_DETAILS, "Test Wizard", "Details"), m_data(data) {}

protected:
    void DoDataExchange(CDataExchange* dx) override { dx->Text(IDC_DETAIL, m_data->detail); }

    LRESULT OnSetActive() override
    {
        m_data->log += "details ";
        // The base runs before UpdateButtons so that the button state set here is the last one
        // written. Returning 0 accepts the activation.
        CPropertyPage::OnSetActive();
        UpdateButtons();
        return 0;
    }

    LRESULT OnWizardNext() override
    {
        UpdateData(TRUE);
        // -1 refuses the move and keeps the wizard on this page, so the text "stay" blocks Next
        // while any other text lets it through.
        return m_data->detail == "stay" ? -1 : 0;
    }

    void OnCommand(UINT id, UINT code) override
    {
        switch (id) {
        // Setting the edit's text sends EN_CHANGE. Next is therefore enabled as soon as the text
        // is non-empty: the first test sees "B--" on entry and "BN-" after the text is set.
        case IDC_DETAIL: if (code == EN_CHANGE) OnChangeDetail(); break;
        default:         CPropertyPage::OnCommand(id, code); break;
        }
    }

private:
    void OnChangeDetail()
    {
        UpdateData(TRUE);
        UpdateButtons();
    }

    // Finish keeps the state the welcome page gave it.
    void UpdateButtons() { SetWizardButtons(m_data->detail.IsEmpty() ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT); }

    WizardData* m_data;
};

// Last page. Its Back mirrors the welcome page's jump, and its Finish records itself in the log.
class CReadyPage : public CPropertyPage {
public:
    explicit CReadyPage(WizardData* data) : CPropertyPage(IDD_PAGE_READY), m_data(data) {}

protected:
    LRESULT OnSetActive() override
    {
        m_data->log += "ready ";
        SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
        return CPropertyPage::OnSetActive();
    }

    // With skip set, Back returns to the welcome page past the details page; 0 goes to the
    // previous page in sheet order.
    LRESULT OnWizardBack() override { return m_data->skip ? IDD_PAGE_WELCOME : 0; }

    // TRUE lets the sheet close, so DoModal returns ID_WIZFINISH.
    BOOL OnWizardFinish() override
    {
        m_data->log += "finish ";
        return TRUE;
    }

private:
    WizardData* m_data;
};

// Members are built in declaration order, so m_data exists before the pages that keep its address.
// The pages are added in wizard order, and that order is what a page's "0" answer follows.
class WizardTest : public ::testing::Test {
protected:
    WizardTest() : m_welcome(&m_data), m_details(&m_data), m_ready(&m_data), m_sheet("Test Wizard")
    {
        m_sheet.AddPage(&m_welcome);
        m_sheet.AddPage(&m_details);
        m_sheet.AddPage(&m_ready);
    }

    // Each test's driver lambda captures the fixture by reference; clearing it stops a later test
    // from running a stale driver.
    void TearDown() override { SetModalDriver(nullptr); }

    // Gives 0 while no page is active, so a comparison against a template id fails instead of
    // dereferencing null.
    UINT ActivePage() { return m_sheet.GetActivePage() ? m_sheet.GetActivePage()->GetTemplateId() : 0; }

    // Back, Next, Finish as "BNF", a dash for each disabled one.
    std::string Buttons(HWND sheet)
    {
        std::string states;
        states += ::IsWindowEnabled(::GetDlgItem(sheet, kBack)) ? "B" : "-";
        states += ::IsWindowEnabled(::GetDlgItem(sheet, kNext)) ? "N" : "-";
        states += ::IsWindowEnabled(::GetDlgItem(sheet, kFinish)) ? "F" : "-";
        return states;
    }

    WizardData m_data;
    CWelcomePage m_welcome;
    CDetailsPage m_details;
    CReadyPage m_ready;
    CPropertySheet m_sheet;
};

}  // namespace

// Empty detail gives "B--"; "stay" enables Next ("BN-") but Next is refused; "go" reaches the
// ready page ("B-F"); Finish ends the sheet.
TEST_F(WizardTest, WalksForwardAndFinishes)
{
    SetModalDriver([&](HWND sheet) {
        EXPECT_EQ(ActivePage(), static_cast<UINT>(IDD_PAGE_WELCOME));
        EXPECT_EQ(Buttons(sheet), "-N-");
        m_sheet.PressButton(PSBTN_NEXT);
        EXPECT_EQ(ActivePage(), static_cast<UINT>(IDD_PAGE_DETAILS));
        EXPECT_EQ(Buttons(sheet), "B--");

        ::SetDlgItemTextA(m_details, IDC_DETAIL, "stay");
        EXPECT_EQ(Buttons(sheet), "BN-");
        m_sheet.PressButton(PSBTN_NEXT);
        EXPECT_EQ(ActivePage(), static_cast<UINT>(IDD_PAGE_DETAILS));

        ::SetDlgItemTextA(m_details, IDC_DETAIL, "go");
        m_sheet.PressButton(PSBTN_NEXT);
        EXPECT_EQ(ActivePage(), static_cast<UINT>(IDD_PAGE_READY));
        EXPECT_EQ(Buttons(sheet), "B-F");
        m_sheet.PressButton(PSBTN_FINISH);
    });
    EXPECT_EQ(m_sheet.DoModal(), ID_WIZFINISH);
    EXPECT_STREQ(m_data.detail, "go");
    EXPECT_EQ(m_data.log, "welcome details ready finish ");
}

// The box is checked on the window directly; the page's OnWizardNext picks it up through
// DoDataExchange, and the log shows the details page was never entered.
TEST_F(WizardTest, PagesJumpByTemplateIdBothWays)
{
    SetModalDriver([&](HWND) {
        ::CheckDlgButton(m_welcome, IDC_SKIP, BST_CHECKED);
        m_sheet.PressButton(PSBTN_NEXT);
        EXPECT_EQ(ActivePage(), static_cast<UINT>(IDD_PAGE_READY));
        m_sheet.PressButton(PSBTN_BACK);
        EXPECT_EQ(ActivePage(), static_cast<UINT>(IDD_PAGE_WELCOME));
        m_sheet.PressButton(PSBTN_CANCEL);
    });
    EXPECT_EQ(m_sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(m_data.skip, 1);
    EXPECT_EQ(m_data.log, "welcome ready welcome ");
}

// Esc is posted to the details edit rather than sent, so it arrives through the sheet's own
// message loop.
TEST_F(WizardTest, EscCancels)
{
    SetModalDriver([&](HWND sheet) {
        m_sheet.PressButton(PSBTN_NEXT);
        HWND edit = ::GetDlgItem(m_details, IDC_DETAIL);
        ::SetFocus(edit);
        ::PostMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        ::PostMessageA(edit, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    });
    // The log stops at "details ", showing Esc cancelled without reaching the ready page or
    // Finish.
    EXPECT_EQ(m_sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(m_data.log, "welcome details ");
}
