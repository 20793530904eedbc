// Pictures of the framework's Wizard97 layout (the test wizard's exterior
// and interior pages) for scripts/screenshots.
#include <gtest/gtest.h>

#include "framework/win32/ModalDriver.h"
#include "framework/win32/PropertyPage.h"
#include "framework/win32/PropertySheet.h"
#include "framework/win32/TestResource.h"
#include "support/win32/Screenshot.h"

// The DISABLED_ prefix means this test runs only when asked for by name, and it also skips when no
// screenshot directory is set.
TEST(Screenshots, DISABLED_Wizard)
{
    if (ScreenshotDirectory().empty())
        GTEST_SKIP() << "TANDREL_SCREENSHOTS is not set";

    CPropertyPage welcome(IDD_PAGE_WELCOME);
    CPropertyPage details(IDD_PAGE_DETAILS, "Test Wizard", "Details of the test, long enough to need a second line in the header");
    CPropertyPage ready(IDD_PAGE_READY);
    CPropertySheet sheet("Test Wizard");
    sheet.AddPage(&welcome);
    sheet.AddPage(&details);
    sheet.AddPage(&ready);
    int saved = 0;
    // The driver sets the buttons each page should show, saves a picture, and moves to the next
    // page. The results are summed, and the test expects 2, one per page.
    SetModalDriver([&](HWND wizard) {
        sheet.SetWizardButtons(PSWIZB_NEXT | PSWIZB_DISABLEDFINISH);
        saved += SaveScreenshot(wizard, "wizard_exterior_page");
        sheet.PressButton(PSBTN_NEXT);
        sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        saved += SaveScreenshot(wizard, "wizard_interior_page");
        // Cancel ends the wizard so that DoModal returns.
        sheet.PressButton(PSBTN_CANCEL);
    });
    sheet.DoModal();
    SetModalDriver(nullptr);
    EXPECT_EQ(saved, 2);
}
