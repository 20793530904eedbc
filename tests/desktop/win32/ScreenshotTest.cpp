// Pictures of Tandrel's windows for scripts/screenshots: the store list
// (empty, with three stores, during an automatic run), the About box and
// the tray menu; then, against the sample store and company that the
// script's simulators hold, every page of the Add Store Wizard, the store
// it added, its Properties dialog with the Products, Customers, Orders (and
// its three order document settings) and Fields dialogs, the Settings
// dialog, and a synchronization's progress and completion dialogs; on the
// way the message boxes the user meets (the wizard's errors and warnings,
// Confirm Store Deletion, Subscription Status, a store another run holds),
// the red marks of required choices, and the Orders dialog for a company
// without a fitting account.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "common/Registry.h"
#include "common/StoreProfile.h"
#include "support/StoreSimControl.h"
#include "desktop/DesktopMessages.h"
#include "desktop/DesktopResource.h"
#include "desktop/PropertiesResource.h"
#include "desktop/WizardResource.h"
#include "desktop/AddStoreFinish.h"
#include "desktop/win32/AddStoreWizard.h"
#include "desktop/win32/MainDlg.h"
#include "desktop/win32/StorePropertiesDlg.h"
#include "desktop/win32/TrayWnd.h"
#include "support/QBSim.h"
#include "support/win32/HeldStoreLock.h"
#include "support/win32/Press.h"
#include "support/win32/Screenshot.h"

namespace {

class Screenshots : public DesktopTest {
protected:
    CTrayWnd* Start(int useWizard = 0)
    {
        WriteProgramSettings(1, 1, useWizard);
        CTrayWnd* tray = new CTrayWnd();
        EXPECT_TRUE(tray->Initialize());
        ::KillTimer(tray->GetHwnd(), TIMER_AUTOSYNC);
        ::KillTimer(tray->GetHwnd(), TIMER_TRAY_ANIMATION);
        return tray;
    }
};

const char* g_menuShot = nullptr;
bool g_menuSaved = false;

// Runs inside the menu's own loop: pictures the shown menu, then closes it.
void CALLBACK CaptureMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    ::KillTimer(nullptr, timer);
    HWND menu = ::FindWindowA("#32768", nullptr);
    g_menuSaved = SaveScreenshot(menu, g_menuShot, false);
    ::EndMenu();
}

}  // namespace

TEST_F(Screenshots, DISABLED_StoreList)
{
    if (ScreenshotDirectory().empty())
        GTEST_SKIP() << "TANDREL_SCREENSHOTS is not set";

    CTrayWnd* tray = Start();
    HWND tray_hwnd = tray->GetHwnd();
    HWND dialog = tray->GetMainDlg()->GetHwnd();
    EXPECT_TRUE(SaveScreenshot(dialog, "store_list_empty"));
    ::DestroyWindow(tray_hwnd);

    WriteStore({KeyOf('A'), "Harbor Street Books", "C:\\Company Files\\Harbor Street.qbw", "2021-02-06T09:05:00"});
    WriteStore({KeyOf('B'), "Salt & Pepper Kitchenware", "C:\\Company Files\\Salt and Pepper.qbw", ""});
    WriteStore({KeyOf('C'), "Northwind Outdoor", "C:\\Company Files\\Northwind.qbw", "2021-03-14T17:42:09"});
    CProgramSettings counters;
    counters.LoadStatistics();
    counters.m_productsAddedToQB = 12;
    counters.m_productsUpdatedInQB = 345;
    counters.m_customersAddedToQB = 9;
    counters.m_customersUpdatedInQB = 1011;
    counters.m_productsAddedToStore = 6;
    counters.m_productsUpdatedInStore = 78;
    counters.m_customersAddedToStore = 12;
    counters.m_customersUpdatedInStore = 1314;
    counters.m_ordersDownloaded = 27;
    counters.m_orderTotal = 1234.5;
    counters.m_lastProduct = "Salt & Pepper Mill, Walnut";
    counters.m_lastCustomer = "Smith, Anna";
    counters.m_lastOrder = "100245";
    counters.SaveStatistics();

    tray = Start();
    tray_hwnd = tray->GetHwnd();
    dialog = tray->GetMainDlg()->GetHwnd();
    HWND list = ::GetDlgItem(dialog, IDC_STORE_LIST);
    LVITEMA item = LVITEMA();
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_TRUE(SaveScreenshot(dialog, "store_list_three_stores"));

    ::SendMessageA(dialog, WM_AUTOSYNC_STARTED, 0, 0);
    EXPECT_TRUE(SaveScreenshot(dialog, "store_list_automatic_run"));
    ::SendMessageA(dialog, WM_AUTOSYNC_FINISHED, 0, 0);

    bool aboutSaved = false;
    SetModalDriver([&](HWND about) {
        aboutSaved = SaveScreenshot(about, "about_box");
        Press(about, IDOK);
    });
    ::SendMessageA(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    SetModalDriver(nullptr);
    EXPECT_TRUE(aboutSaved);

    // The tray menu as a right click shows it, Exit enabled and then grayed
    // while a command runs.
    struct MenuShot {
        const char* name;
        bool busy;
    };
    for (const MenuShot& shot : {MenuShot{"tray_menu", false}, MenuShot{"tray_menu_busy", true}}) {
        if (shot.busy)
            tray->SetBusy();
        g_menuShot = shot.name;
        g_menuSaved = false;
        ::SetCursorPos(300, 200);
        ::SetTimer(nullptr, 0, 500, CaptureMenu);
        ::SendMessageA(tray_hwnd, WM_TRAY_NOTIFY, TRAY_ICON_UID, WM_RBUTTONUP);
        EXPECT_TRUE(g_menuSaved) << shot.name;
        if (shot.busy)
            tray->ClearBusy();
    }
    ::DestroyWindow(tray_hwnd);
}


namespace {

const int kNext = 0x3024;
const int kFinish = 0x3025;
const char kModuleFile[] = "tandrel-screenshots-module.vnx";

HWND CurrentPage(HWND sheet)
{
    return reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Selects the list box entries with these texts, as ctrl-clicks would.
void SelectEntries(HWND dialog, int id, std::vector<const char*> texts)
{
    HWND list = ::GetDlgItem(dialog, id);
    for (const char* text : texts) {
        LRESULT index = ::SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        EXPECT_NE(LB_ERR, index) << text;
        if (index != LB_ERR)
            ::SendMessageA(list, LB_SETSEL, TRUE, index);
    }
}

// Chooses the drop-down entry with this text, as a click would; no text
// leaves nothing chosen.
void Choose(HWND dialog, int id, const char* text)
{
    HWND combo = ::GetDlgItem(dialog, id);
    LRESULT index = -1;
    if (text != nullptr)
        index = ::SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    if (text != nullptr) {
        ASSERT_NE(CB_ERR, index) << text;
    }
    ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Selects a list view row; the list view tells the dialog.
void SelectRow(HWND dialog, int id, int row)
{
    LVITEMA item = LVITEMA();
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(::GetDlgItem(dialog, id), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// A file name part from a shown text: "Sales Receipts" -> "sales_receipts".
std::string FileNamePart(const std::string& text)
{
    std::string name;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

}  // namespace

TEST_F(Screenshots, DISABLED_SampleStore)
{
    if (ScreenshotDirectory().empty())
        GTEST_SKIP() << "TANDREL_SCREENSHOTS is not set";
    if (!qbsim::UseInThisProcess() || storesim::Port() == 0)
        GTEST_SKIP() << "the simulators are not running (scripts/screenshots starts them)";
    qbsim::CApartmentScope com;
    int saved = 0;
    int expected = 0;
    auto shot = [&](HWND window, const std::string& name) {
        ++expected;
        if (SaveScreenshot(window, name.c_str()))
            ++saved;
        else
            ADD_FAILURE() << "no picture " << name;
    };
    // Every box is shown and pictured, under the name given before the
    // step that shows it.
    std::string boxName;
    SetMessageBoxResponder([&](const char* text, const char* caption, UINT type) {
        std::printf("message box \"%s\": %s\n", caption ? caption : "", text ? text : "");
        const std::string name = !boxName.empty() ? boxName : "message_box_" + FileNamePart(caption ? caption : "");
        boxName.clear();
        ++expected;
        bool pictured = false;
        const int answer = ShowAndPictureMessageBox(text, caption, type, name, &pictured);
        if (pictured)
            ++saved;
        else
            ADD_FAILURE() << "no picture " << name;
        return answer;
    });
    // The connector module the wizard installs on the store.
    FILE* module = std::fopen(kModuleFile, "wb");
    ASSERT_NE(nullptr, module);
    std::fputs("connector module version=5.0300\n", module);
    std::fclose(module);
    reg::SetText(RegCurrentUser(), kProgramKeyPath, "Tandrel Module 5x", kModuleFile);
    reg::SetText(RegCurrentUser(), kProgramKeyPath, "Tandrel Module 5x Version", "50300");

    CTrayWnd* tray = Start(1);
    HWND trayHwnd = tray->GetHwnd();
    HWND main = tray->GetMainDlg()->GetHwnd();

    // The Add Store Wizard, filled in as a user would.
    SetModalDriver([&](HWND sheet) {
        shot(sheet, "add_store_wizard_1_welcome");
        Press(sheet, kNext);
        ::SetDlgItemTextA(CurrentPage(sheet), IDC_WIZ_COMPANY_FILE, "C:\\Company\\Maison Elodie.QBW");
        shot(sheet, "add_store_wizard_2_company_file");
        // QuickBooks cannot open the file: the wizard's first error.
        qbsim::AddFault("{\"kind\": \"hresult\", \"call\": \"BeginSession\", \"hresult\": \"0x8004040A\"}");
        boxName = "message_wizard_company_file_error";
        Press(sheet, kNext);
        qbsim::ClearFaults();
        Press(sheet, kNext);
        HWND page = CurrentPage(sheet);
        ::SetDlgItemTextA(page, IDC_WIZ_URL, storesim::AdminUrl().c_str());
        ::SetDlgItemTextA(page, IDC_WIZ_LOGIN, "admin");
        // A wrong password: no store list, the wizard's second error.
        ::SetDlgItemTextA(page, IDC_WIZ_PASSWORD, "wrong");
        boxName = "message_wizard_store_list_error";
        Press(sheet, kNext);
        ::SetDlgItemTextA(page, IDC_WIZ_PASSWORD, "Secret 1!");
        shot(sheet, "add_store_wizard_3_store_login");
        Press(sheet, kNext);
        page = CurrentPage(sheet);
        HWND list = ::GetDlgItem(page, IDC_WIZ_STORE_LIST);
        ::SendMessageA(list, LB_SETCURSEL, 0, 0);
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_WIZ_STORE_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        shot(sheet, "add_store_wizard_4_storefront");
        Press(sheet, kNext);
        page = CurrentPage(sheet);
        for (int id : {IDC_WIZ_SYNC_ORDERS, IDC_WIZ_SYNC_PRODUCTS, IDC_WIZ_SYNC_CUSTOMERS})
            ::SendMessageA(::GetDlgItem(page, id), BM_CLICK, 0, 0);
        shot(sheet, "add_store_wizard_5_sync_items");
        Press(sheet, kNext);
        shot(sheet, "add_store_wizard_6_order_style");
        Press(sheet, kNext);
        shot(sheet, "add_store_wizard_7_ready");
        Press(sheet, kFinish);
    });
    ASSERT_TRUE(Press(main, IDC_ADD_STORE));
    // The warnings Finish may show, as it shows them.
    const struct {
        AddStoreWarning warning;
        const char* name;
    } warnings[] = {{ADD_STORE_WARNING_VERSION, "message_wizard_warning_version"},
                    {ADD_STORE_WARNING_INSTALL, "message_wizard_warning_install"},
                    {ADD_STORE_WARNING_VERIFY, "message_wizard_warning_verify"},
                    {ADD_STORE_WARNING_PATCH, "message_wizard_warning_patch"}};
    for (const auto& warning : warnings) {
        boxName = warning.name;
        ::ShowMessageBox(nullptr, AddStoreWarningText(warning.warning), "Warning", MB_OK | MB_ICONWARNING);
    }
    HWND rows = ::GetDlgItem(main, IDC_STORE_LIST);
    ASSERT_EQ(1, ::SendMessageA(rows, LVM_GETITEMCOUNT, 0, 0)) << "the wizard added no store";
    SelectRow(main, IDC_STORE_LIST, 0);
    shot(main, "store_list_sample_store");

    // The store's Properties and every dialog it opens.
    int documentSettings = 0;
    bool requiredShot = false;
    SetModalDriver([&](HWND dialog) {
        const std::string caption = WindowText(dialog);
        if (caption == "Properties") {
            shot(dialog, "store_properties");
            for (int id : {IDC_PROP_PRODUCTS, IDC_PROP_CUSTOMERS, IDC_PROP_ORDERS, IDC_PROP_FIELDS})
                Press(dialog, id);
        } else if (caption == "Properties: Products") {
            SelectEntries(dialog, IDC_PROD_PRICE_GROUPS, {"Retail"});
            shot(dialog, "products_properties");
            // Required choices missing: their labels turn red, OK waits.
            ::SendDlgItemMessageA(dialog, IDC_PROD_TRACK_COST, BM_CLICK, 0, 0);
            Choose(dialog, IDC_PROD_COGS, nullptr);
            shot(dialog, "products_properties_required");
        } else if (caption == "Properties: Customers") {
            SelectEntries(dialog, IDC_CUST_PRICE_GROUPS, {"Retail"});
            SelectEntries(dialog, IDC_CUST_MAILING_LISTS, {"Monthly Newsletter", "Seasonal Offers"});
            shot(dialog, "customers_properties");
        } else if (caption == "Properties: Orders") {
            // Card and online payments as sales receipts, as a shop keeps them.
            for (const char* method : {"PayPal", "Check"}) {
                Choose(dialog, IDC_ORD_METHOD, method);
                Choose(dialog, IDC_ORD_TYPE, "Sales Receipt");
                Choose(dialog, IDC_ORD_ACCOUNT, "Undeposited Funds");
                Press(dialog, IDC_ORD_MAP);
            }
            SelectRow(dialog, IDC_ORD_MAPPINGS, 1);
            shot(dialog, "orders_properties");
            // The required choices of the invoice settings missing.
            requiredShot = true;
            Press(dialog, IDC_ORD_INVOICES);
            requiredShot = false;
            // The settings of each kind of order document.
            for (int id : {IDC_ORD_INVOICES, IDC_ORD_SALES_RECEIPTS, IDC_ORD_SALES_ORDERS}) {
                ++documentSettings;
                Press(dialog, id);
            }
            documentSettings = 0;
        } else if (requiredShot) {
            Choose(dialog, IDC_INV_SALES_REP, nullptr);
            ::SendDlgItemMessageA(dialog, IDC_INV_TERMS_FIXED, BM_CLICK, 0, 0);
            Choose(dialog, IDC_INV_TERMS_FIXED_LIST, nullptr);
            ::SendDlgItemMessageA(dialog, IDC_INV_TAX_LINE, BM_CLICK, 0, 0);
            Choose(dialog, IDC_INV_LINE_TAX, nullptr);
            Choose(dialog, IDC_INV_INVOICE_TAX, nullptr);
            shot(dialog, "orders_invoice_settings_required");
        } else if (documentSettings > 0) {
            // "Properties: Orders: Invoice Settings" -> orders_invoice_settings
            std::string name = FileNamePart(caption);
            if (name.compare(0, 11, "properties_") == 0)
                name.erase(0, 11);
            shot(dialog, name);
        } else if (caption == "Properties: Fields") {
            HWND views = ::GetDlgItem(dialog, IDC_FLD_VIEW);
            const int count = static_cast<int>(::SendMessageA(views, CB_GETCOUNT, 0, 0));
            EXPECT_GT(count, 0);
            for (int view = 0; view < count; ++view) {
                char text[128] = "";
                ::SendMessageA(views, CB_GETLBTEXT, static_cast<WPARAM>(view), reinterpret_cast<LPARAM>(text));
                ::SendMessageA(views, CB_SETCURSEL, static_cast<WPARAM>(view), 0);
                ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_FLD_VIEW, CBN_SELCHANGE), reinterpret_cast<LPARAM>(views));
                SelectRow(dialog, IDC_FLD_LIST, 0);
                char name[160];
                std::snprintf(name, sizeof name, "fields_properties_%d_%s", view + 1, FileNamePart(text).c_str());
                shot(dialog, name);
            }
        } else {
            shot(dialog, "unexpected_" + FileNamePart(caption));
            ADD_FAILURE() << "unexpected dialog " << caption;
        }
        Press(dialog, IDCANCEL);
    });
    ASSERT_TRUE(Press(main, IDC_PROPERTIES));

    // A company without an accounts receivable account: an invoice has no
    // account to go to.
    const std::string company = qbsim::State();
    std::string withoutReceivables = company;
    for (const char* from : {"\"AccountType\": \"AccountsReceivable\"", "\"AccountType\":\"AccountsReceivable\""}) {
        for (size_t at = withoutReceivables.find(from); at != std::string::npos; at = withoutReceivables.find(from))
            withoutReceivables.replace(at, std::strlen(from), "\"AccountType\": \"OtherCurrentLiability\"");
    }
    EXPECT_NE(company, withoutReceivables);
    ASSERT_TRUE(qbsim::Control("load", "{\"state\": " + withoutReceivables + "}").ok);
    SetModalDriver([&](HWND dialog) {
        const std::string caption = WindowText(dialog);
        if (caption == "Properties") {
            Press(dialog, IDC_PROP_ORDERS);
        } else if (caption == "Properties: Orders") {
            Choose(dialog, IDC_ORD_METHOD, "PayPal");
            Choose(dialog, IDC_ORD_TYPE, "Invoice");
            shot(dialog, "orders_properties_no_fitting_account");
        }
        Press(dialog, IDCANCEL);
    });
    ASSERT_TRUE(Press(main, IDC_PROPERTIES));
    ASSERT_TRUE(qbsim::Control("load", "{\"state\": " + company + "}").ok);

    SetModalDriver([&](HWND dialog) {
        shot(dialog, "settings");
        boxName = "message_subscription_status";
        Press(dialog, IDC_SET_SUBSCRIBE_HELPER);
        Press(dialog, IDCANCEL);
    });
    ASSERT_TRUE(Press(main, IDC_SETTINGS));

    // One real synchronization: the progress dialog as it ends, under the
    // completion dialog.
    SetSyncTransports(nullptr, nullptr);
    SetModalDriver([&](HWND dialog) {
        HWND progress = ::GetWindow(dialog, GW_OWNER);
        if (progress != nullptr)
            shot(progress, "sync_progress_sample_store");
        shot(dialog, "sync_complete_sample_store");
        Press(dialog, IDOK);
    });
    ASSERT_TRUE(Press(main, IDC_SYNCHRONIZE));
    SetModalDriver(nullptr);
    SelectRow(main, IDC_STORE_LIST, 0);
    shot(main, "store_list_after_synchronization");
    // Another run holds the store: Synchronize waits a moment, then says so.
    {
        CProgramSettings settings;
        CStoreProfileList profiles(1);
        LoadStoreProfiles(&settings, profiles);
        ASSERT_NE(nullptr, profiles.GetFirst());
        CHeldStoreLock other(profiles.GetFirst()->GetStoreKey());
        ASSERT_TRUE(other.IsHeld());
        SetStoreRunLockWait(300);
        boxName = "message_store_already_running";
        ASSERT_TRUE(Press(main, IDC_SYNCHRONIZE));
        SetStoreRunLockWait(0);
    }
    // Asked and answered No: the store stays.
    boxName = "message_confirm_store_deletion";
    ASSERT_TRUE(Press(main, IDC_DELETE_STORE));
    SetMessageBoxResponder(nullptr);

    ::DestroyWindow(trayHwnd);
    std::remove(kModuleFile);
    EXPECT_EQ(expected, saved);
    std::printf("%d pictures\n", saved);
}

// The box that Properties shows for a store password that cannot be read
// (saved by another Windows user or on another computer).
TEST_F(Screenshots, DISABLED_UnreadablePassword)
{
    if (ScreenshotDirectory().empty())
        GTEST_SKIP() << "TANDREL_SCREENSHOTS is not set";
    const std::string key = KeyOf('D');
    WriteStore({key, "Harbor Street Books", "C:\\Company Files\\Harbor Street.qbw", ""});
    reg::SetRaw(RegCurrentUser(), StorePath(key), "Merchant Password", kRegBinary,
                std::string("\x01\x00\x00\x00made for another user", 24));
    bool pictured = false;
    SetMessageBoxResponder([&](const char* text, const char* caption, UINT type) {
        return ShowAndPictureMessageBox(text, caption, type, "message_unreadable_password", &pictured);
    });
    SetModalDriver([](HWND dialog) { Press(dialog, IDCANCEL); });
    CProgramSettings settings;
    CStoreProfile profile(&settings, key.c_str(), 0);
    ASSERT_EQ(0, profile.Reload());
    CStorePropertiesDlg dialog(nullptr, &settings, &profile);
    dialog.DoModal();
    SetModalDriver(nullptr);
    SetMessageBoxResponder(nullptr);
    EXPECT_TRUE(pictured);
}
