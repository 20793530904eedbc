// Pictures of Tandrel's windows for scripts/screenshots: the store list
// (empty, with three stores, during an automatic run), the About box and
// the tray menu.
#include <gtest/gtest.h>

#include "DesktopTestSupport.h"
#include "desktop/DesktopMessages.h"
#include "desktop/DesktopResource.h"
#include "desktop/PropertiesResource.h"
#include "desktop/WizardResource.h"
#include "desktop/win32/AddStoreWizard.h"
#include "desktop/win32/MainDlg.h"
#include "desktop/win32/TrayWnd.h"
#include "support/win32/Press.h"
#include "support/win32/Screenshot.h"

namespace {

class Screenshots : public DesktopTest {
protected:
    CTrayWnd* Start()
    {
        WriteProgramSettings(1, 1);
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

// Pictures of every page for scripts/screenshots. The simulators do not
// run there, so the pages are reached directly and the store list is one
// the test attaches.
TEST_F(Screenshots, DISABLED_AddStoreWizard)
{
    if (ScreenshotDirectory().empty())
        GTEST_SKIP() << "TANDREL_SCREENSHOTS is not set";
    CProgramSettings settings;
    CStoreProfile profile(&settings);
    profile.m_merchantUrl = "https://www.example.com/mm5/admin.vnx";
    profile.m_merchantLogin = "admin";
    profile.m_merchantPassword = "secret";
    profile.m_orderSyncFlags = 1;
    profile.m_productSyncFlags = 19;
    CStoreEntryList* stores = new CStoreEntryList(1);
    stores->Add(CStoreEntry::Create("S1", "Main Store"), LIST_TAIL);
    stores->Add(CStoreEntry::Create("S2", "Annex & Outlet"), LIST_TAIL);
    profile.AttachStoreList(stores);
    const char* const names[] = {"add_store_wizard_1_welcome",   "add_store_wizard_2_company_file",
                                 "add_store_wizard_3_store_login", "add_store_wizard_4_storefront",
                                 "add_store_wizard_5_sync_items", "add_store_wizard_6_order_style",
                                 "add_store_wizard_7_ready"};
    int saved = 0;
    SetModalDriver([&](HWND sheet) {
        for (int index = 0; index < 7; ++index) {
            ::SendMessageA(sheet, PSM_SETCURSEL, index, 0);
            HWND page = reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            if (index == 1)
                ::SetDlgItemTextA(page, IDC_WIZ_COMPANY_FILE, "C:\\Company Files\\Hollis Home Goods.QBW");
            if (index == 3) {
                HWND list = ::GetDlgItem(page, IDC_WIZ_STORE_LIST);
                ::SendMessageA(list, LB_SETCURSEL, 1, 0);
                ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_WIZ_STORE_LIST, LBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(list));
            }
            saved += SaveScreenshot(sheet, names[index]);
        }
        ::SendMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    CAddStoreWizard wizard(nullptr, profile);
    wizard.DoModal();
    SetModalDriver(nullptr);
    EXPECT_EQ(7, saved);
}

// The Settings dialog, the Store Properties dialog of a configured store
// and its Customers dialog (no store running here: the dialog says which
// lists could not be loaded).
TEST_F(Screenshots, DISABLED_SettingsAndStoreProperties)
{
    if (ScreenshotDirectory().empty())
        GTEST_SKIP() << "TANDREL_SCREENSHOTS is not set";

    CProgramSettings settings;
    settings.Load();
    settings.m_runInTaskbar = 1;
    settings.m_displayAccountNumbers = 1;
    settings.m_qbXmlLog = "C:\\Tandrel\\Logs\\qbxml.log";
    settings.m_storeXmlLog = "C:\\Tandrel\\Logs\\kestrine.log";
    int saved = 0;
    SetModalDriver([&](HWND dialog) {
        saved += SaveScreenshot(dialog, "settings") ? 1 : 0;
        Press(dialog, IDCANCEL);
    });
    StoreDialogs().RunSettings(nullptr, settings);

    CStoreProfile profile(&settings, KeyOf('A').c_str(), 0);
    profile.m_merchantName = "Salt & Pepper Kitchenware";
    profile.m_logFile = "C:\\Tandrel\\Logs\\salt-and-pepper.log";
    profile.m_qbFile = "C:\\Company Files\\Salt and Pepper.qbw";
    profile.m_merchantUrl = "http://127.0.0.1:9/mm5/admin.vnx";
    profile.m_merchantCode = "SALTPEPPER";
    profile.m_merchantLogin = "admin";
    profile.m_merchantPassword = "secret";
    profile.m_merchantMaintenanceMode = 1;
    profile.m_autoSyncEnabled = 1;
    profile.m_autoSyncInterval = 30;
    profile.m_autoSyncType = 2;
    profile.m_customerSyncFlags = 0x3;
    profile.m_customerSyncDirection = 0;
    profile.m_customerSyncResolution = 1;
    SetModalDriver([&](HWND dialog) {
        char caption[128] = "";
        ::GetWindowTextA(dialog, caption, sizeof caption);
        if (std::string(caption) == "Properties") {
            saved += SaveScreenshot(dialog, "store_properties") ? 1 : 0;
            Press(dialog, IDC_PROP_CUSTOMERS);
        } else {
            saved += SaveScreenshot(dialog, "customers_properties") ? 1 : 0;
        }
        Press(dialog, IDCANCEL);
    });
    StoreDialogs().RunStoreProperties(nullptr, settings, profile);
    SetModalDriver(nullptr);
    EXPECT_EQ(3, saved);
}
