// No entry of a drop-down whose entries are Tandrel's own texts is wider
// than the drop-down's face, and no cell or column title of a list is wider
// than its column, in the dialogs as they run: the entries are added at run
// time, so the template check of the labels cannot see them. Against the
// fixture's simulators, since the dialogs load from both.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "desktop/PropertiesResource.h"
#include "desktop/WizardResource.h"
#include "common/PaymentMethodMapping.h"
#include "desktop/win32/AddStoreWizard.h"
#include "support/QBSim.h"
#include "support/StoreSimControl.h"
#include "support/win32/ClippedLabels.h"
#include "support/win32/Press.h"

namespace {

// Fixture for the run-time entry checks. Each check adds its measured count to m_measured and its
// dialog name to m_checked, so a test can tell "nothing clipped" apart from "nothing reached".
class ClippedDropDowns : public DesktopTest {
protected:
    // An ASSERT failing here ends the test before its body runs. Each message names the
    // environment variable to set. The resets give every test the simulators' starting data,
    // whatever an earlier test left behind.
    void SetUp() override
    {
        DesktopTest::SetUp();
        ASSERT_TRUE(qbsim::UseInThisProcess()) << "the company simulator is not running (QBSIM_DIR)";
        ASSERT_TRUE(qbsim::Reset());
        ASSERT_NE(0, storesim::Port()) << "the store simulator is not running (STORESIM_DIR)";
        ASSERT_TRUE(storesim::Reset());
    }

    // Runs the drop-down check on the listed controls of one live dialog. Each returned problem
    // becomes its own failure. The caption is quoted in the messages, and it is also recorded so
    // the test can prove the dialog was reached.
    void Check(HWND dialog, const std::vector<int>& ids)
    {
        const std::string name = "\"" + WindowText(dialog) + "\"";
        for (const std::string& problem : clipped::CheckDropDowns(dialog, name, ids, &m_measured))
            ADD_FAILURE() << problem;
        m_checked.push_back(WindowText(dialog));
    }

    qbsim::CApartmentScope m_com;
    // Running total over every check of one test, printed at its end.
    int m_measured = 0;
    // Names in the order the checks ran; compared with the expected list at the end of each test.
    std::vector<std::string> m_checked;
};

TEST_F(ClippedDropDowns, EveryEntryOfTheProgramsOwnDropDownsFits)
{
    // The profile is filled only in memory and never saved. Every dialog below is cancelled, so
    // the registry keeps nothing of it.
    CProgramSettings settings;
    settings.Load();
    CStoreProfile profile(&settings, "{5D3C1A20-0000-4000-8000-0000000000E2}", 0);
    profile.SetDefaultFieldMappings();
    profile.m_merchantName = "Main Store";
    profile.m_qbFile = "C:\\Company\\Shop.qbw";
    profile.m_merchantUrl = storesim::AdminUrl();
    profile.m_merchantCode = "S1";
    profile.m_merchantLogin = "admin";
    profile.m_merchantPassword = "Secret 1!";
    profile.m_autoSyncEnabled = 1;
    profile.m_autoSyncType = 2;
    profile.m_autoSyncInterval = 30;
    profile.m_customerSyncFlags = 0x3;
    profile.m_productSyncFlags = 0x3;
    profile.m_orderSyncFlags = 1;

    // The driver receives every modal dialog, including the nested ones. The Properties dialog is
    // checked first, then its four buttons each open a page dialog that is checked and cancelled
    // before the next press. That gives the order expected at the end: Properties, then Products,
    // Customers, Orders and Fields.
    SetModalDriver([&](HWND dialog) {
        const std::string caption = WindowText(dialog);
        if (caption == "Properties") {
            Check(dialog, {IDC_PROP_UNIT});
            for (int id : {IDC_PROP_PRODUCTS, IDC_PROP_CUSTOMERS, IDC_PROP_ORDERS, IDC_PROP_FIELDS})
                Press(dialog, id);
        } else if (caption == "Properties: Products") {
            Check(dialog, {IDC_PROD_RESOLUTION, IDC_PROD_DIRECTION});
        } else if (caption == "Properties: Customers") {
            Check(dialog, {IDC_CUST_RESOLUTION, IDC_CUST_DIRECTION});
        } else if (caption == "Properties: Orders") {
            Check(dialog, {IDC_ORD_TYPE});
        } else if (caption == "Properties: Fields") {
            Check(dialog, {IDC_FLD_VIEW, IDC_FLD_DIRECTION, IDC_FLD_TIMING});
        } else {
            ADD_FAILURE() << "unexpected dialog " << caption;
        }
        // Every dialog leaves by Cancel, so no edit is written back.
        Press(dialog, IDCANCEL);
    });
    StoreDialogs().RunStoreProperties(nullptr, settings, profile);

    // The wizard's order style page.
    SetModalDriver([&](HWND sheet) {
        ::SendMessageA(sheet, PSM_SETCURSEL, 5, 0);
        // PSM_SETCURSEL with 5 selects the sixth page, counting from zero. The page is then read
        // back rather than assumed, and the assert fails here if that page lacks the order style
        // control.
        HWND page = reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        ASSERT_NE(nullptr, ::GetDlgItem(page, IDC_WIZ_ORDER_STYLE));
        // A page has no caption of its own to tell it by, so a fixed name stands for it in
        // messages and in m_checked.
        const std::string name = "the wizard's order style page";
        for (const std::string& problem : clipped::CheckDropDowns(page, name, {IDC_WIZ_ORDER_STYLE}, &m_measured))
            ADD_FAILURE() << problem;
        m_checked.push_back(name);
        ::SendMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    // A new profile built only from the settings, so the wizard opens as for a new store.
    CStoreProfile fresh(&settings);
    CAddStoreWizard wizard(nullptr, fresh);
    wizard.DoModal();
    // Cleared so that no later modal dialog reaches this lambda, which holds references to this
    // test's locals.
    SetModalDriver(nullptr);

    // One entry per dialog, in press order, so a dialog that never opened fails here even though
    // it reported no clipping.
    EXPECT_EQ(m_checked, (std::vector<std::string>{"Properties", "Properties: Products", "Properties: Customers",
                                                   "Properties: Orders", "Properties: Fields",
                                                   "the wizard's order style page"}));
    std::printf("%d drop-down entries measured\n", m_measured);
}

// Every view of the Fields dialog with the built-in mappings, and the
// Orders dialog with a mapping of each record type: every cell and every
// column title fits its column.
TEST_F(ClippedDropDowns, EveryCellOfTheMappingListsFitsItsColumn)
{
    CProgramSettings settings;
    settings.Load();
    // Account numbers are shown, so the cells measured are the texts as that setting makes them.
    settings.m_displayAccountNumbers = 1;
    CStoreProfile profile(&settings, "{5D3C1A20-0000-4000-8000-0000000000E3}", 0);
    profile.SetDefaultFieldMappings();
    profile.m_merchantName = "Main Store";
    profile.m_qbFile = "C:\\Company\\Shop.qbw";
    profile.m_merchantUrl = storesim::AdminUrl();
    profile.m_merchantCode = "S1";
    profile.m_merchantLogin = "admin";
    profile.m_merchantPassword = "Secret 1!";
    profile.m_orderSyncFlags = 1;
    // One mapping per order type, the last one with an empty account, so the Orders list has
    // exactly the three rows checked below.
    profile.m_paymentMappings.AddOwned(std::unique_ptr<CPaymentMethodMapping>(
        new CPaymentMethodMapping("Purchase Order", ORDER_INVOICE, "80000020-1600000000")));
    profile.m_paymentMappings.AddOwned(std::unique_ptr<CPaymentMethodMapping>(
        new CPaymentMethodMapping("Visa", ORDER_SALES_RECEIPT, "80000041-1600000000")));
    profile.m_paymentMappings.AddOwned(
        std::unique_ptr<CPaymentMethodMapping>(new CPaymentMethodMapping("Check", ORDER_SALES_ORDER, "")));

    // Counts the Fields views checked. It is compared with 8 at the end, so the combo must hold
    // eight entries.
    int views = 0;
    SetModalDriver([&](HWND dialog) {
        const std::string caption = WindowText(dialog);
        // The main dialog only opens the two list dialogs and is not measured, so "Properties" is
        // absent from m_checked here.
        if (caption == "Properties") {
            Press(dialog, IDC_PROP_ORDERS);
            Press(dialog, IDC_PROP_FIELDS);
        } else if (caption == "Properties: Orders") {
            EXPECT_EQ(3, ::SendDlgItemMessageA(dialog, IDC_ORD_MAPPINGS, LVM_GETITEMCOUNT, 0, 0));
            for (const std::string& problem : clipped::CheckListView(dialog, caption, IDC_ORD_MAPPINGS, &m_measured))
                ADD_FAILURE() << problem;
            m_checked.push_back(caption);
        } else if (caption == "Properties: Fields") {
            HWND view = ::GetDlgItem(dialog, IDC_FLD_VIEW);
            // CB_SETCURSEL does not notify the parent. The test therefore sends CBN_SELCHANGE
            // itself after each selection, so the dialog refills the list as a user's pick would.
            const int count = static_cast<int>(::SendMessageA(view, CB_GETCOUNT, 0, 0));
            for (int index = 0; index < count; ++index) {
                ::SendMessageA(view, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
                ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FLD_VIEW, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(view));
                // The view's text is part of the name, so a failure says which view clipped.
                const std::string name = caption + ", " + WindowText(view);
                // An empty list would pass the clipping check with nothing measured, so each view
                // must show rows.
                EXPECT_GT(::SendDlgItemMessageA(dialog, IDC_FLD_LIST, LVM_GETITEMCOUNT, 0, 0), 0) << name;
                for (const std::string& problem : clipped::CheckListView(dialog, name, IDC_FLD_LIST, &m_measured))
                    ADD_FAILURE() << problem;
                ++views;
            }
            m_checked.push_back(caption);
        } else {
            ADD_FAILURE() << "unexpected dialog " << caption;
        }
        Press(dialog, IDCANCEL);
    });
    StoreDialogs().RunStoreProperties(nullptr, settings, profile);
    SetModalDriver(nullptr);
    EXPECT_EQ(m_checked, (std::vector<std::string>{"Properties: Orders", "Properties: Fields"}));
    // Each of the eight views was selected and measured once.
    EXPECT_EQ(views, 8);
    std::printf("%d cells and titles measured\n", m_measured);
}

}  // namespace
