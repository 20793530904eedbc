// The store list dialog: the list and counters, every command through the
// modal driver and the message-box responder, the refresh messages, and
// the commands that arrive while another one runs.
#include "desktop/win32/MainDlg.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "desktop/DesktopMessages.h"
#include "desktop/DesktopResource.h"
#include "desktop/win32/TrayWnd.h"
#include "framework/win32/PropertySheet.h"
#include "support/win32/ClippedLabels.h"
#include "support/win32/HeldStoreLock.h"
#include "support/win32/OwnWindow.h"
#include "support/win32/Press.h"
#include "sync/SyncMessages.h"
#include "sync/SyncResource.h"

namespace {

// Answers the store dialogs as the test says.
class CTestStoreDialogs : public CStoreDialogs {
public:
    // Answers chosen per test. An empty function makes that dialog return IDCANCEL.
    std::function<INT_PTR(CStoreProfile&)> wizard;
    std::function<INT_PTR(CStoreProfile&)> properties;
    std::function<INT_PTR(CProgramSettings&)> settings;
    // Which dialogs the commands opened, in order. Tests clear it or expect it empty to prove a
    // command was dropped.
    std::vector<std::string> opened;

    // The profile comes by reference, so whatever the test's answer writes into it is what the
    // dialog's caller then sees and may save.
    INT_PTR RunAddStoreWizard(CWnd*, CStoreProfile& profile) override
    {
        opened.push_back("wizard");
        return wizard ? wizard(profile) : IDCANCEL;
    }
    INT_PTR RunStoreProperties(CWnd*, CProgramSettings&, CStoreProfile& profile) override
    {
        opened.push_back("properties");
        return properties ? properties(profile) : IDCANCEL;
    }
    INT_PTR RunSettings(CWnd*, CProgramSettings& copy) override
    {
        opened.push_back("settings");
        return settings ? settings(copy) : IDCANCEL;
    }
};

// The fixture puts the test's dialogs in place of the real ones, so no real store dialog is shown.
class MainDlgTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        SetStoreDialogs(&m_dialogs);
    }
    // A test that did not destroy the tray window has it destroyed here, before the base fixture
    // clears the seams the window may still use.
    void TearDown() override
    {
        if (::IsWindow(m_trayHwnd))
            ::DestroyWindow(m_trayHwnd);
        DesktopTest::TearDown();
    }
    // The program's start with the stores written so far; the dialog shown.
    void Start(int runInTaskbar = 1)
    {
        WriteProgramSettings(runInTaskbar, 1);
        m_tray = new CTrayWnd();
        ASSERT_TRUE(m_tray->Initialize());
        // Both timers are killed right after Initialize, so no automatic run or animation starts
        // while a test pumps. Tests that want a worker send WM_TIMER with TIMER_AUTOSYNC
        // themselves.
        m_trayHwnd = m_tray->GetHwnd();
        ::KillTimer(m_trayHwnd, TIMER_AUTOSYNC);
        ::KillTimer(m_trayHwnd, TIMER_TRAY_ANIMATION);
        m_main = m_tray->GetMainDlg();
        m_hwnd = m_main->GetHwnd();
        m_list = ::GetDlgItem(m_hwnd, IDC_STORE_LIST);
    }
    int Rows() { return static_cast<int>(::SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0)); }
    // Column 0 holds the last synchronization, column 1 the store name, column 2 the company file,
    // as the tests read them.
    std::string Cell(int row, int column)
    {
        char text[256] = "";
        LVITEMA item = LVITEMA();
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        ::SendMessageA(m_list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return text;
    }
    std::vector<std::string> Stores()
    {
        std::vector<std::string> names;
        for (int row = 0; row < Rows(); ++row)
            names.push_back(Cell(row, 1));
        return names;
    }
    // The first selected row, or -1 when none is selected.
    int Selected() { return static_cast<int>(::SendMessageA(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); }
    // Each row's lParam holds the row's CStoreProfile pointer, which the tests cast back to read
    // the profile the list holds.
    LPARAM RowData(int row)
    {
        LVITEMA item = LVITEMA();
        item.mask = LVIF_PARAM;
        item.iItem = row;
        ::SendMessageA(m_list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        return item.lParam;
    }
    // Selects a row as a click does (the list notifies the dialog).
    void Select(int row)
    {
        LVITEMA item = LVITEMA();
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        // Setting the state makes the list send its change notification to the dialog, so the
        // dialog updates its buttons as it would for a click.
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageA(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }
    void Deselect()
    {
        LVITEMA item = LVITEMA();
        // State 0 under the mask, applied with row -1, clears selection and focus from every row.
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageA(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    }
    // A built NM_DBLCLK sent straight to the dialog, carrying the selected row, or -1 when none is
    // selected.
    void DoubleClick()
    {
        NMITEMACTIVATE click = NMITEMACTIVATE();
        click.hdr.hwndFrom = m_list;
        click.hdr.idFrom = IDC_STORE_LIST;
        click.hdr.code = NM_DBLCLK;
        click.iItem = Selected();
        ::SendMessageA(m_hwnd, WM_NOTIFY, IDC_STORE_LIST, reinterpret_cast<LPARAM>(&click));
    }
    // Synchronize, Properties and Delete must always agree. A mismatch fails the test here, and
    // the shared state is returned.
    bool SelectionButtonsEnabled()
    {
        bool sync = ItemEnabled(m_hwnd, IDC_SYNCHRONIZE);
        bool properties = ItemEnabled(m_hwnd, IDC_PROPERTIES);
        bool remove = ItemEnabled(m_hwnd, IDC_DELETE_STORE);
        EXPECT_EQ(sync, properties);
        EXPECT_EQ(sync, remove);
        return sync;
    }
    // The order of these ids matches the expected vectors: eight add and update counts, then
    // orders, total, and the three last names.
    std::vector<std::string> Counters()
    {
        const int ids[] = {IDC_COUNT_QB_PRODUCTS_ADDED,       IDC_COUNT_QB_PRODUCTS_UPDATED,
                           IDC_COUNT_QB_CUSTOMERS_ADDED,      IDC_COUNT_QB_CUSTOMERS_UPDATED,
                           IDC_COUNT_STORE_PRODUCTS_ADDED,    IDC_COUNT_STORE_PRODUCTS_UPDATED,
                           IDC_COUNT_STORE_CUSTOMERS_ADDED,   IDC_COUNT_STORE_CUSTOMERS_UPDATED,
                           IDC_COUNT_ORDERS,                  IDC_COUNT_ORDER_TOTAL,
                           IDC_LAST_PRODUCT,                  IDC_LAST_CUSTOMER,
                           IDC_LAST_ORDER};
        std::vector<std::string> texts;
        for (int id : ids)
            texts.push_back(ItemText(m_hwnd, id));
        return texts;
    }
    // Only B has a last synchronization; A and C show "Never". The list shows the three as C, B,
    // A.
    void ThreeStores()
    {
        WriteStore({KeyOf('A'), "Store A", "A.qbw", ""});
        WriteStore({KeyOf('B'), "Store B", "B.qbw", "2021-02-06T09:05:00"});
        WriteStore({KeyOf('C'), "Store C", "C.qbw", ""});
    }

    CTestStoreDialogs m_dialogs;
    CTrayWnd* m_tray = nullptr;
    CMainDlg* m_main = nullptr;
    HWND m_trayHwnd = nullptr;
    HWND m_hwnd = nullptr;
    HWND m_list = nullptr;
};

}  // namespace

TEST_F(MainDlgTest, ListsTheStoresInReverseLoadOrderWithTheirLastSync)
{
    ThreeStores();
    Start();
    EXPECT_EQ(WindowText(m_hwnd), "Vant Tandrel");
    // Reverse load order: A, written first, is the last row.
    EXPECT_EQ(Stores(), (std::vector<std::string>{"Store C", "Store B", "Store A"}));
    // An empty last synchronization shows as "Never".
    EXPECT_EQ(Cell(0, 0), "Never");
    EXPECT_EQ(Cell(1, 0), "2021-02-06T09:05:00");
    EXPECT_EQ(Cell(2, 2), "A.qbw");
    EXPECT_EQ(Selected(), -1);
    EXPECT_FALSE(SelectionButtonsEnabled());
    EXPECT_TRUE(ItemEnabled(m_hwnd, IDC_CLOSE));
    // Every cell and title fits its column, and the columns share the
    // list's width.
    int measured = 0;
    for (const std::string& problem : clipped::CheckListView(m_hwnd, "the store list", IDC_STORE_LIST, &measured))
        ADD_FAILURE() << problem;
    // Three column titles plus three rows of three cells: 3 + 9 = 12 texts.
    EXPECT_EQ(measured, 3 + 3 * 3);
    RECT client;
    ::GetClientRect(m_list, &client);
    int total = 0;
    // The three widths add up to exactly the client width, leaving neither a gap nor a horizontal
    // scroll bar.
    for (int column = 0; column < 3; ++column)
        total += static_cast<int>(::SendMessageA(m_list, LVM_GETCOLUMNWIDTH, column, 0));
    EXPECT_EQ(total, client.right);
    EXPECT_TRUE(::GetWindowLongA(m_list, GWL_STYLE) & LVS_SINGLESEL);
    EXPECT_TRUE(::SendMessageA(m_list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(::GetWindowLongA(m_hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);

    Select(1);
    EXPECT_TRUE(SelectionButtonsEnabled());
}

TEST_F(MainDlgTest, ARefreshKeepsTheSelectedStoreAndADeletedOneLeavesNone)
{
    ThreeStores();
    Start();
    Select(1);
    // A fourth store appears on the next refresh without a restart.
    WriteStore({KeyOf('0'), "Store 0", "0.qbw", ""});
    ::SendMessageA(m_hwnd, WM_SYNC_REFRESH, REFRESH_STORE_LIST, 0);
    EXPECT_EQ(Stores(), (std::vector<std::string>{"Store C", "Store B", "Store A", "Store 0"}));
    // The selection follows store B, which is still row 1 after the rebuild.
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(SelectionButtonsEnabled());

    CProgramSettings settings;
    CStoreProfile gone(&settings, KeyOf('B').c_str(), 0);
    // Once B is deleted, the refresh leaves no row selected, and no neighbour takes B's place.
    ASSERT_EQ(gone.DeleteFromRegistry(), 0);
    ::SendMessageA(m_hwnd, WM_SYNC_REFRESH, REFRESH_STORE_LIST, 0);
    EXPECT_EQ(Stores(), (std::vector<std::string>{"Store C", "Store A", "Store 0"}));
    EXPECT_EQ(Selected(), -1);
    EXPECT_FALSE(SelectionButtonsEnabled());
}

TEST_F(MainDlgTest, CountersShowAsTheRegistryHoldsThemAndResetClearsThemAtOnce)
{
    WriteProgramSettings(1, 1);
    CProgramSettings counters;
    counters.m_productsAddedToQB = 1;
    counters.m_productsUpdatedInQB = 2;
    counters.m_customersAddedToQB = 3;
    counters.m_customersUpdatedInQB = 4;
    counters.m_productsAddedToStore = 5;
    counters.m_productsUpdatedInStore = 6;
    counters.m_customersAddedToStore = 7;
    counters.m_customersUpdatedInStore = 8;
    counters.m_ordersDownloaded = 9;
    // The total is shown with two decimals: 1234.5 becomes "1234.50".
    counters.m_orderTotal = 1234.5;
    // Each ampersand is doubled in the static's text: "&" becomes "&&" and "&&" becomes "&&&&".
    // Without prefix suppression the static then draws each of them once.
    counters.m_lastProduct = "Salt & Pepper";
    counters.m_lastCustomer = "Smith && Sons";
    counters.m_lastOrder = "1001";
    ASSERT_EQ(counters.SaveStatistics(), 0);
    Start();
    EXPECT_EQ(Counters(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "1234.50",
                                                    "Salt && Pepper", "Smith &&&& Sons", "1001"}));
    // Each last text has its label, with a colon as its neighbours have.
    for (int id : {IDC_LAST_PRODUCT, IDC_LAST_CUSTOMER, IDC_LAST_ORDER}) {
        // The label is the sibling just before the text in the window order.
        const std::string label = WindowText(::GetWindow(::GetDlgItem(m_hwnd, id), GW_HWNDPREV));
        EXPECT_TRUE(!label.empty() && label.back() == ':') << label;
    }

    // A worker saved new counters: 2 reloads them, 4 shows them.
    counters.m_ordersDownloaded = 10;
    ASSERT_EQ(counters.SaveStatistics(), 0);
    ::SendMessageA(m_hwnd, WM_SYNC_REFRESH, REFRESH_RELOAD_COUNTERS, 0);
    // The reload alone leaves the shown text at its earlier value.
    EXPECT_EQ(ItemText(m_hwnd, IDC_COUNT_ORDERS), "9");
    ::SendMessageA(m_hwnd, WM_SYNC_REFRESH, REFRESH_SHOW_COUNTERS, 0);
    EXPECT_EQ(ItemText(m_hwnd, IDC_COUNT_ORDERS), "10");

    // Reset clears the display and the registry at once. The last names become "n/a" and the total
    // becomes "0.00".
    ASSERT_TRUE(Press(m_hwnd, IDC_RESET));
    EXPECT_EQ(Counters(), (std::vector<std::string>{"0", "0", "0", "0", "0", "0", "0", "0", "0", "0.00", "n/a",
                                                    "n/a", "n/a"}));
    CProgramSettings stored;
    stored.LoadStatistics();
    EXPECT_EQ(stored.m_ordersDownloaded, 0);
    EXPECT_EQ(stored.m_lastCustomer, "n/a");
}

TEST_F(MainDlgTest, AnAmpersandInALastNameShowsLiterally)
{
    WriteProgramSettings(1, 1);
    CProgramSettings counters;
    counters.m_lastProduct = "Salt & Pepper";
    ASSERT_EQ(counters.SaveStatistics(), 0);
    Start();
    // What the static draws: its text with the prefix characters resolved.
    HWND label = ::GetDlgItem(m_hwnd, IDC_LAST_PRODUCT);
    // The static resolves prefixes, so only the doubled text makes it draw a single ampersand.
    EXPECT_EQ(::GetWindowLongA(label, GWL_STYLE) & SS_NOPREFIX, 0);
    EXPECT_EQ(WindowText(label), "Salt && Pepper");
}

TEST_F(MainDlgTest, DeleteStoreAsksAndNoChangesNothing)
{
    ThreeStores();
    Start();
    Select(2);
    std::string question, caption;
    UINT type = 0;
    BOOL busyMeanwhile = FALSE, refreshMeanwhile = TRUE;
    int answer = IDNO;
    SetMessageBoxResponder([&](const char* text, const char* boxCaption, UINT boxType) {
        question = text;
        caption = boxCaption ? boxCaption : "";
        type = boxType;
        // Read inside the box: while the question is asked, the tray counts as busy and list
        // refreshes are held back.
        busyMeanwhile = m_tray->IsBusy();
        refreshMeanwhile = m_main->IsRefreshAllowed();
        // A worker's refresh arriving meanwhile must not rebuild the list
        // (and delete the profile that is being asked about). The worker
        // changed the store first, so the rebuilt row shows whether the
        // deferred refresh ran: the old row's address may well be reused.
        WriteStore({KeyOf('A'), "Store A", "A-moved.qbw", ""});
        ::SendMessageA(m_hwnd, WM_SYNC_REFRESH, REFRESH_STORE_LIST, 0);
        // The first answer is No, so the store must survive.
        return answer;
    });
    ASSERT_TRUE(Press(m_hwnd, IDC_DELETE_STORE));
    EXPECT_EQ(question, "Are you sure you wish to delete store Store A?");
    EXPECT_EQ(caption, "Confirm Store Deletion");
    EXPECT_EQ(type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_FALSE(refreshMeanwhile);
    EXPECT_FALSE(m_tray->IsBusy());
    EXPECT_TRUE(StoreExists(KeyOf('A')));
    EXPECT_EQ(Rows(), 3);
    // Row 2 holds a profile with the moved file, which only the refresh held back during the box
    // can have loaded.
    EXPECT_EQ("A-moved.qbw", reinterpret_cast<CStoreProfile*>(RowData(2))->m_qbFile)
        << "the deferred refresh runs once the box is closed";

    // The No path left nothing selected, so the row is selected again. The second press answers
    // Yes, and the store leaves both the registry and the list.
    Select(2);
    answer = IDYES;
    ASSERT_TRUE(Press(m_hwnd, IDC_DELETE_STORE));
    EXPECT_FALSE(StoreExists(KeyOf('A')));
    EXPECT_EQ(Stores(), (std::vector<std::string>{"Store C", "Store B"}));
    EXPECT_FALSE(SelectionButtonsEnabled());
}

TEST_F(MainDlgTest, AddStoreOpensPropertiesOrTheWizardAndSavesOnlyOnSuccess)
{
    struct Case {
        const char* name;
        int useWizard;
        INT_PTR result;
        const char* opened;
        bool saved;
    };
    // Only OK from Properties and Finish from the wizard save. An OK returned by the wizard counts
    // as a cancel.
    const Case cases[] = {
        {"properties, OK", 0, IDOK, "properties", true},
        {"properties, Cancel", 0, IDCANCEL, "properties", false},
        {"wizard, Finish", 1, ID_WIZFINISH, "wizard", true},
        {"wizard, Cancel", 1, IDCANCEL, "wizard", false},
        {"wizard, OK is no Finish", 1, IDOK, "wizard", false},
    };
    // Each case starts its own tray window and destroys it at the end. A saved store is removed
    // from the registry, so the next case starts with no rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStoreProfile* seen = nullptr;
        BOOL busyMeanwhile = FALSE, refreshMeanwhile = TRUE;
        auto answer = [&](CStoreProfile& profile) {
            seen = &profile;
            profile.m_merchantName = "New Store";
            busyMeanwhile = m_tray->IsBusy();
            refreshMeanwhile = m_main->IsRefreshAllowed();
            return c.result;
        };
        m_dialogs.wizard = answer;
        m_dialogs.properties = answer;
        m_dialogs.opened.clear();
        Start();
        CProgramSettings settings;
        settings.Load();
        settings.m_useAddStoreWizard = c.useWizard;
        ASSERT_EQ(settings.Save(), 0);
        // The dialog's own copy decides; it is loaded at start.
        m_main->Settings().m_useAddStoreWizard = c.useWizard;
        ASSERT_TRUE(Press(m_hwnd, IDC_ADD_STORE));
        EXPECT_EQ(m_dialogs.opened, (std::vector<std::string>{c.opened}));
        ASSERT_NE(seen, nullptr);
        EXPECT_TRUE(busyMeanwhile);
        EXPECT_FALSE(refreshMeanwhile);
        EXPECT_TRUE(m_main->IsRefreshAllowed());
        EXPECT_FALSE(m_tray->IsBusy());
        // A cancelled or refused add leaves the list empty, and a saved one appears as the only
        // row.
        EXPECT_EQ(Rows(), c.saved ? 1 : 0);
        if (c.saved) {
            EXPECT_EQ(Cell(0, 1), "New Store");
            EXPECT_EQ(Cell(0, 0), "Never");
            CStoreProfile* row = reinterpret_cast<CStoreProfile*>(RowData(0));
            // The save also writes the store's "Version" value.
            EXPECT_TRUE(reg::ValueExists(RegCurrentUser(), StorePath(row->GetStoreKey()), "Version"));
            CProgramSettings remover;
            CStoreProfile stored(&remover, row->GetStoreKey().c_str(), 0);
            stored.DeleteFromRegistry();
        }
        ::DestroyWindow(m_trayHwnd);
    }
}

TEST_F(MainDlgTest, PropertiesSavesOnOkAndDropsChangesOnCancel)
{
    ThreeStores();
    Start();
    struct Case {
        const char* name;
        bool doubleClick;
        INT_PTR result;
        const char* storedName;
        // Store A was written without a last order, so Cancel leaves 0 stored, while OK stores the
        // 1500 the answer set.
        int storedLastOrder;
    };
    const Case cases[] = {
        {"Cancel", false, IDCANCEL, "Store A", 0},
        {"OK", false, IDOK, "Renamed", 1500},
        {"double click, OK", true, IDOK, "Renamed", 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Store A is the last row.
        Select(2);
        BOOL refreshMeanwhile = TRUE;
        m_dialogs.properties = [&](CStoreProfile& profile) {
            EXPECT_EQ(profile.GetStoreKey(), KeyOf('A'));
            profile.m_merchantName = "Renamed";
            profile.m_lastOrder = 1500;
            refreshMeanwhile = m_main->IsRefreshAllowed();
            return c.result;
        };
        if (c.doubleClick)
            DoubleClick();
        else
            ASSERT_TRUE(Press(m_hwnd, IDC_PROPERTIES));
        EXPECT_FALSE(refreshMeanwhile);
        // The row's name is reread from the registry after the dialog, so Cancel shows the old
        // name again.
        EXPECT_EQ(Cell(2, 1), c.storedName) << "the list shows what the registry holds";
        CProgramSettings settings;
        CStoreProfile stored(&settings, KeyOf('A').c_str(), 0);
        ASSERT_EQ(stored.Reload(), 0);
        EXPECT_EQ(stored.m_merchantName, c.storedName);
        EXPECT_EQ(stored.m_lastOrder, c.storedLastOrder);
        // The selection survives the rebuild that follows the dialog.
        EXPECT_EQ(Selected(), 2);
        EXPECT_FALSE(m_tray->IsBusy());
    }
    // Without a selection the command opens nothing.
    Deselect();
    EXPECT_FALSE(SelectionButtonsEnabled());
    m_dialogs.opened.clear();
    // With nothing selected, the notification carries row -1 and opens nothing.
    DoubleClick();
    EXPECT_TRUE(m_dialogs.opened.empty());
    EXPECT_FALSE(m_tray->IsBusy());
}

TEST_F(MainDlgTest, SettingsFollowsRunInTaskbarWithTheIconAndClose)
{
    Start(1);
    ASSERT_TRUE(m_tray->IsIconShown());
    m_dialogs.settings = [](CProgramSettings& copy) {
        copy.m_runInTaskbar = 0;
        return IDOK;
    };
    ASSERT_TRUE(Press(m_hwnd, IDC_SETTINGS));
    // Turning the setting off removes the icon with NIM_DELETE and disables Close, and the setting
    // is saved.
    EXPECT_FALSE(m_tray->IsIconShown());
    EXPECT_EQ(m_trayCalls.back().message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_FALSE(ItemEnabled(m_hwnd, IDC_CLOSE));
    CProgramSettings stored;
    stored.Load();
    EXPECT_EQ(stored.m_runInTaskbar, 0);

    m_dialogs.settings = [](CProgramSettings& copy) {
        copy.m_runInTaskbar = 1;
        return IDOK;
    };
    // Turning it back on adds the icon again and enables Close.
    ASSERT_TRUE(Press(m_hwnd, IDC_SETTINGS));
    EXPECT_TRUE(m_tray->IsIconShown());
    EXPECT_EQ(m_trayCalls.back().message, static_cast<DWORD>(NIM_ADD));
    EXPECT_TRUE(ItemEnabled(m_hwnd, IDC_CLOSE));

    // Cancel saves nothing.
    m_dialogs.settings = [](CProgramSettings& copy) {
        // A change returned with Cancel must not reach the registry.
        copy.m_useAddStoreWizard = 1;
        return IDCANCEL;
    };
    ASSERT_TRUE(Press(m_hwnd, IDC_SETTINGS));
    stored.Load();
    EXPECT_EQ(stored.m_useAddStoreWizard, 0);
}

TEST_F(MainDlgTest, TheAboutBoxComesFromTheSystemMenuAndCountsAsBusy)
{
    Start();
    // FALSE returns the dialog's own system menu, where the About item was added.
    HMENU systemMenu = ::GetSystemMenu(m_hwnd, FALSE);
    char text[128] = "";
    ::GetMenuStringA(systemMenu, IDM_ABOUTBOX, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&About Vant Tandrel...");

    std::string caption;
    std::vector<std::string> texts;
    BOOL busyMeanwhile = FALSE, refreshMeanwhile = TRUE;
    // The About box comes through the modal driver. Its child texts are collected and it is closed
    // with OK; while it is up, the tray is busy and refreshes are held.
    SetModalDriver([&](HWND about) {
        caption = WindowText(about);
        for (HWND child = ::GetWindow(about, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            texts.push_back(WindowText(child));
        busyMeanwhile = m_tray->IsBusy();
        refreshMeanwhile = m_main->IsRefreshAllowed();
        Press(about, IDOK);
    });
    ::SendMessageA(m_hwnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_EQ(caption, "About Vant Tandrel");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Vant Tandrel v1.79"), texts.end());
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_FALSE(refreshMeanwhile);
    EXPECT_FALSE(m_tray->IsBusy());
    EXPECT_TRUE(m_main->IsRefreshAllowed());
}

TEST_F(MainDlgTest, CloseHidesWithRunInTaskbarAndExitsWithout)
{
    struct Case {
        const char* name;
        int runInTaskbar;
        std::function<void(HWND)> close;
        bool exits;
    };
    // Close, Esc and the system Close only hide the dialog while the program runs in the taskbar;
    // without it they exit. Exit always exits.
    const Case cases[] = {
        {"Close, taskbar", 1, [](HWND d) { Press(d, IDC_CLOSE); }, false},
        {"Esc, taskbar", 1, [](HWND d) { ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0); }, false},
        {"system Close, taskbar", 1, [](HWND d) { ::SendMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, false},
        {"Enter, taskbar", 1, [](HWND d) { ::SendMessageA(d, WM_COMMAND, IDC_CLOSE, 0); }, false},
        {"Esc, no taskbar", 0, [](HWND d) { ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0); }, true},
        {"system Close, no taskbar", 0, [](HWND d) { ::SendMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, true},
        {"Exit", 1, [](HWND d) { Press(d, IDC_EXIT); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.runInTaskbar);
        ASSERT_TRUE(::IsWindowVisible(m_hwnd));
        c.close(m_hwnd);
        // Exit and Close are disabled as soon as the exit is asked for. The exit itself finishes
        // only once posted messages are dispatched.
        if (c.exits) {
            EXPECT_FALSE(ItemEnabled(m_hwnd, IDC_EXIT));
            EXPECT_FALSE(ItemEnabled(m_hwnd, IDC_CLOSE));
        }
        // Gives the posted exit time to destroy the tray window.
        PumpFor(30);
        EXPECT_EQ(!::IsWindow(m_trayHwnd), c.exits);
        if (!c.exits) {
            EXPECT_FALSE(::IsWindowVisible(m_hwnd));
        }
        if (::IsWindow(m_trayHwnd))
            ::DestroyWindow(m_trayHwnd);
    }
}

TEST_F(MainDlgTest, AnAutomaticRunShowsInTheTitleAndKeepsSynchronizeAndResetOff)
{
    ThreeStores();
    Start();
    Select(0);
    ::SendMessageA(m_hwnd, WM_AUTOSYNC_STARTED, 0, 0);
    EXPECT_EQ(WindowText(m_hwnd), "Vant Tandrel - Automatic Synchronization in Progress");
    // During the automatic run, Synchronize and Reset are off, while Properties stays on.
    EXPECT_FALSE(ItemEnabled(m_hwnd, IDC_SYNCHRONIZE));
    EXPECT_FALSE(ItemEnabled(m_hwnd, IDC_RESET));
    EXPECT_TRUE(ItemEnabled(m_hwnd, IDC_PROPERTIES));
    Select(1);
    EXPECT_FALSE(ItemEnabled(m_hwnd, IDC_SYNCHRONIZE)) << "a selection change does not enable it meanwhile";
    ::SendMessageA(m_hwnd, WM_AUTOSYNC_FINISHED, 0, 0);
    // The finish message restores the title and both buttons.
    EXPECT_EQ(WindowText(m_hwnd), "Vant Tandrel");
    EXPECT_TRUE(ItemEnabled(m_hwnd, IDC_SYNCHRONIZE));
    EXPECT_TRUE(ItemEnabled(m_hwnd, IDC_RESET));
}

namespace {

// The progress dialog is found by its caption among the program's own windows.
HWND FindProgress()
{
    return FindOwnWindow(nullptr, "Synchronization Progress");
}

// Every button that must be off during a manual run and on again after it.
const int kSevenButtons[] = {IDC_EXIT, IDC_SETTINGS, IDC_ADD_STORE, IDC_DELETE_STORE, IDC_PROPERTIES,
                             IDC_SYNCHRONIZE, IDC_RESET};

}  // namespace

TEST_F(MainDlgTest, SynchronizeRunsTheSelectedStoreAndStampsTheStartOfTheRun)
{
    ThreeStores();
    Start();
    Select(2);  // Store A
    std::vector<int> enabledMeanwhile;
    BOOL busyMeanwhile = FALSE, suspendedMeanwhile = FALSE;
    int completions = 0;
    // The completion dialog appears inside the press, while the progress dialog still exists. The
    // state seen here is therefore the state during the run.
    SetModalDriver([&](HWND complete) {
        // The completion dialog: shown inside the run.
        ++completions;
        EXPECT_EQ(WindowText(complete), "Synchronization Complete");
        for (int id : kSevenButtons) {
            if (ItemEnabled(m_hwnd, id))
                enabledMeanwhile.push_back(id);
        }
        busyMeanwhile = m_tray->IsBusy();
        suspendedMeanwhile = m_tray->IsAutoSyncSuspended();
        EXPECT_NE(FindProgress(), nullptr);
        Press(complete, IDOK);
    });
    // With the readings reset to 0, the first reading is minute 0. The stored stamp must be that
    // first reading, not a later one taken during the run.
    SetLocalClock(&MovingLocalClock);
    g_localReadings = 0;
    ASSERT_TRUE(Press(m_hwnd, IDC_SYNCHRONIZE));
    SetLocalClock(nullptr);

    EXPECT_EQ(completions, 1);
    EXPECT_EQ(m_qb.BegunFiles(), (std::vector<std::string>{"A.qbw"}));
    // The streamed message is only built when the expectation fails, so front() is only read when
    // the vector is not empty.
    EXPECT_TRUE(enabledMeanwhile.empty()) << "a button stayed enabled during the run: " << enabledMeanwhile.front();
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_TRUE(suspendedMeanwhile);
    // The tests' zone is UTC.
    EXPECT_EQ(StoredLastSync(KeyOf('A')), "2030-01-01T00:00:00+00:00") << "stamped with the start of the run";
    // The list shows the stamp without its zone suffix.
    EXPECT_EQ(Cell(2, 0), "2030-01-01T00:00:00");
    EXPECT_EQ(Selected(), 2);
    for (int id : kSevenButtons)
        EXPECT_TRUE(ItemEnabled(m_hwnd, id)) << id;
    EXPECT_FALSE(m_tray->IsBusy());
    EXPECT_FALSE(m_tray->IsAutoSyncSuspended());
    EXPECT_EQ(FindProgress(), nullptr) << "the progress dialog is destroyed";
}

TEST_F(MainDlgTest, WhileARunIsInProgressNoOtherCommandStartsAndTheListStays)
{
    ThreeStores();
    Start();
    Select(2);
    SetModalDriver([&](HWND complete) {
        // Store C's file changes in the registry: a rebuilt list would show it.
        {
            CProgramSettings settings;
            CStoreProfile other(&settings, KeyOf('C').c_str(), 0);
            EXPECT_EQ(other.Reload(), 0);
            other.m_qbFile = "C-moved.qbw";
            EXPECT_EQ(other.Save(), 0);
        }
        // Everything a user or a worker can do while the run pumps.
        ::SendMessageA(m_hwnd, WM_SYNC_REFRESH, REFRESH_STORE_LIST | REFRESH_SHOW_COUNTERS, 0);
        // The refresh arrived during the run, so it was held back and the old file still shows.
        EXPECT_EQ(Cell(0, 2), "C.qbw") << "the list was rebuilt under the run";
        DoubleClick();
        Select(0);
        // A double click and a new selection during the run enable none of the selection buttons.
        EXPECT_FALSE(SelectionButtonsEnabled());
        ::SendMessageA(m_hwnd, WM_AUTOSYNC_FINISHED, 0, 0);
        // An automatic finish during a manual run must not turn Synchronize and Reset back on.
        EXPECT_FALSE(ItemEnabled(m_hwnd, IDC_SYNCHRONIZE));
        EXPECT_FALSE(ItemEnabled(m_hwnd, IDC_RESET));
        // Commands that reach the dialog anyway (a posted click, a key).
        for (int id : {IDC_DELETE_STORE, IDC_PROPERTIES, IDC_ADD_STORE, IDC_SETTINGS, IDC_SYNCHRONIZE, IDC_RESET})
            ::SendMessageA(m_hwnd, WM_COMMAND, id, 0);
        ::SendMessageA(m_hwnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        Press(complete, IDOK);
    });
    ASSERT_TRUE(Press(m_hwnd, IDC_SYNCHRONIZE));
    // The commands sent during the run opened no dialog.
    EXPECT_TRUE(m_dialogs.opened.empty()) << m_dialogs.opened.front();
    // Still one session only: the Synchronize sent during the run started no second run.
    EXPECT_EQ(m_qb.BegunFiles().size(), 1u);
    EXPECT_EQ(Rows(), 3);
    // Once the run ended, the held-back rebuild ran and shows the file changed during it.
    EXPECT_EQ(Cell(0, 2), "C-moved.qbw") << "the deferred rebuild after the run";
    EXPECT_FALSE(m_tray->IsBusy());
    EXPECT_TRUE(ItemEnabled(m_hwnd, IDC_EXIT));
}

TEST_F(MainDlgTest, AManualRunAddsToTheCountersTheRegistryHolds)
{
    ThreeStores();
    Start();
    Select(0);
    // Raised by the companion program after the dialog loaded its copy.
    CProgramSettings elsewhere;
    elsewhere.LoadStatistics();
    elsewhere.m_ordersDownloaded = 5;
    elsewhere.m_orderTotal = 99.5;
    ASSERT_EQ(elsewhere.SaveStatistics(), 0);
    SetModalDriver([](HWND complete) { Press(complete, IDOK); });
    ASSERT_TRUE(Press(m_hwnd, IDC_SYNCHRONIZE));
    CProgramSettings after;
    after.LoadStatistics();
    EXPECT_EQ(after.m_ordersDownloaded, 5);
    EXPECT_DOUBLE_EQ(after.m_orderTotal, 99.5);
    EXPECT_EQ(ItemText(m_hwnd, IDC_COUNT_ORDERS), "5");
}

TEST_F(MainDlgTest, AFailedRunIsNotStampedAndEverythingIsEnabledAgain)
{
    // Its company file cannot be opened, so the session fails at its start.
    WriteStore({KeyOf('A'), "Store A", "unreachable.qbw", "2021-02-06T09:05:00"});
    Start();
    Select(0);
    std::vector<std::string> boxes;
    SetMessageBoxResponder([&](const char*, const char* caption, UINT) {
        boxes.push_back(caption ? caption : "");
        return IDOK;
    });
    SetModalDriver([](HWND) { ADD_FAILURE() << "no completion dialog after a failure"; });
    ASSERT_TRUE(Press(m_hwnd, IDC_SYNCHRONIZE));
    // Exactly one error box, and no completion dialog, since the driver fails the test if one
    // appears.
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error"}));
    // A failed run keeps the earlier stamp.
    EXPECT_EQ(StoredLastSync(KeyOf('A')), "2021-02-06T09:05:00");
    for (int id : kSevenButtons)
        EXPECT_TRUE(ItemEnabled(m_hwnd, id)) << id;
}

TEST_F(MainDlgTest, ACancelledRunIsNotStamped)
{
    StoreSpec invalid{KeyOf('A'), "Store A", "A.qbw", ""};
    WriteStore(invalid);
    // Without its income account the check asks the user first; the test
    // presses the progress dialog's Cancel meanwhile and goes on.
    {
        CProgramSettings settings;
        CStoreProfile profile(&settings, KeyOf('A').c_str(), 0);
        ASSERT_EQ(profile.Reload(), 0);
        // Without the income account, the configuration check shows a box before running.
        profile.m_productAccountIncome.clear();
        ASSERT_EQ(profile.Save(), 0);
    }
    Start();
    Select(0);
    // Cancel is pressed on the progress dialog while that box is up, and the box is then answered
    // with OK. The run ends as cancelled, without a stamp.
    SetMessageBoxResponder([&](const char*, const char* caption, UINT) {
        EXPECT_STREQ(caption, "Configuration Error");
        HWND progress = FindProgress();
        EXPECT_NE(progress, nullptr);
        Press(progress, IDCANCEL);
        return IDOK;
    });
    SetModalDriver([](HWND complete) { Press(complete, IDOK); });
    ASSERT_TRUE(Press(m_hwnd, IDC_SYNCHRONIZE));
    EXPECT_EQ(StoredLastSync(KeyOf('A')), "");
    EXPECT_EQ(Cell(0, 0), "Never");
}

TEST_F(MainDlgTest, SynchronizeWaitsForARunningWorkerAndItsCancelRunsNothing)
{
    ThreeStores();
    // The worker stand-in presses Cancel once the dialog says it waits.
    CLeashedThreads threads;
    threads.Install([](void*) {
        // However slow the machine: giving up early would leave the press
        // waiting for this thread for good.
        const DWORD start = ::GetTickCount();
        while (::GetTickCount() - start < 60000) {
            HWND progress = FindProgress();
            if (progress != nullptr) {
                char status[128] = "";
                ::GetDlgItemTextA(progress, IDC_PROGRESS_STATUS, status, sizeof status);
                if (std::strcmp(status, "Waiting for in-process automatic synchronization...") == 0) {
                    ::PostMessageA(progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                    return;
                }
            }
            ::Sleep(10);
        }
    });
    Start();
    ::SendMessageA(m_trayHwnd, WM_TIMER, TIMER_AUTOSYNC, 0);
    ASSERT_TRUE(m_tray->IsWorkerRecorded());
    Select(0);
    // The press returns once the cancel has ended the wait, and no session was begun.
    ASSERT_TRUE(Press(m_hwnd, IDC_SYNCHRONIZE));
    EXPECT_TRUE(m_qb.BegunFiles().empty()) << "a cancelled wait runs nothing";
    EXPECT_FALSE(m_tray->IsAutoSyncSuspended());
    EXPECT_FALSE(m_tray->IsBusy());
    EXPECT_EQ(FindProgress(), nullptr);
    EXPECT_TRUE(ItemEnabled(m_hwnd, IDC_SYNCHRONIZE));
    threads.Release();
    threads.WaitAll();

    // A worker that ends by itself: the run follows the wait.
    threads.Install([](void*) { ::Sleep(300); });
    ::SendMessageA(m_trayHwnd, WM_TIMER, TIMER_AUTOSYNC, 0);
    ASSERT_TRUE(m_tray->IsWorkerRecorded());
    SetModalDriver([](HWND complete) { Press(complete, IDOK); });
    // The press waits that worker out, then runs the selected row 0, Store C, which is why C.qbw
    // is begun.
    ASSERT_TRUE(Press(m_hwnd, IDC_SYNCHRONIZE));
    EXPECT_TRUE(threads.AllEnded());
    EXPECT_EQ(m_qb.BegunFiles(), (std::vector<std::string>{"C.qbw"}));
}

TEST_F(MainDlgTest, OnceExitHasBegunNoCommandStarts)
{
    ThreeStores();
    CLeashedThreads threads;
    threads.Install();
    Start();
    ::SendMessageA(m_trayHwnd, WM_TIMER, TIMER_AUTOSYNC, 0);
    ASSERT_TRUE(m_tray->IsWorkerRecorded());
    Select(0);
    // Clicks that reach the dialog while the exit waits for the worker: a
    // command started now would run on a dialog about to be destroyed.
    ::PostMessageA(m_hwnd, WM_COMMAND, IDC_ADD_STORE, 0);
    ::PostMessageA(m_hwnd, WM_COMMAND, IDC_SYNCHRONIZE, 0);
    ::PostMessageA(m_hwnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    // Any modal dialog during the exit fails the test.
    SetModalDriver([](HWND) { ADD_FAILURE() << "a dialog opened during the exit"; });
    // Released after 300 ms, so the exit's wait for the worker dispatches the posted commands,
    // which it must drop.
    std::thread releaser([&] {
        ::Sleep(300);
        threads.Release();
    });
    ::SendMessageA(m_trayHwnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    releaser.join();
    // The exit completed and destroyed the tray window, without opening a dialog or beginning a
    // session.
    EXPECT_FALSE(::IsWindow(m_trayHwnd));
    EXPECT_TRUE(m_dialogs.opened.empty());
    EXPECT_TRUE(m_qb.BegunFiles().empty());
}

// Another program runs the store (Quillet, or the worker of a second copy):
// Synchronize waits a short while, then says so and runs nothing; once the
// other run has ended it runs.
TEST_F(MainDlgTest, SynchronizeOfAStoreRunningElsewhereIsRefusedAfterAShortWait)
{
    ThreeStores();
    Start();
    Select(2);  // Store A
    std::vector<std::string> boxes;
    std::vector<UINT> icons;
    SetMessageBoxResponder([&](const char* text, const char* caption, UINT type) {
        boxes.push_back(std::string(caption ? caption : "") + ": " + text);
        icons.push_back(type & MB_ICONMASK);
        return IDOK;
    });
    int completions = 0;
    SetModalDriver([&](HWND complete) {
        ++completions;
        Press(complete, IDOK);
    });
    // The wait for another program's run lock is cut to 300 ms for this test.
    SetStoreRunLockWait(300);
    {
        // Holds Store A's run lock for this scope, as another program's run would.
        CHeldStoreLock other(KeyOf('A'));
        ASSERT_TRUE(other.IsHeld());
        // The press returns after the short wait with only an information box; the store's stamp
        // and the buttons are unchanged.
        ASSERT_TRUE(Press(m_hwnd, IDC_SYNCHRONIZE));
        // Nothing failed: the user learns which store is busy and what to do.
        EXPECT_EQ(boxes, (std::vector<std::string>{
                             "Synchronization Already Running: A synchronization of the store \"Store A\" is already "
                             "running. It will finish by itself; please try again when it has finished."}));
        EXPECT_EQ(icons, (std::vector<UINT>{MB_ICONINFORMATION}));
        EXPECT_TRUE(m_qb.BegunFiles().empty());
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(StoredLastSync(KeyOf('A')), "");
        EXPECT_TRUE(ItemEnabled(m_hwnd, IDC_EXIT));
        EXPECT_TRUE(SelectionButtonsEnabled());
        EXPECT_FALSE(m_tray->IsBusy());
    }
    // The lock was freed when the scope ended, so this press runs the store without another box.
    ASSERT_TRUE(Press(m_hwnd, IDC_SYNCHRONIZE));
    SetStoreRunLockWait(0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(m_qb.BegunFiles(), (std::vector<std::string>{"A.qbw"}));
    EXPECT_EQ(completions, 1);
    EXPECT_NE(StoredLastSync(KeyOf('A')), "");
}

// The user gives up waiting for a store another program runs and presses
// the progress dialog's Cancel: the command ends at once and quietly, with
// no box that the store is busy, and nothing runs.
TEST_F(MainDlgTest, CancellingTheWaitForABusyStoreEndsQuietly)
{
    ThreeStores();
    Start();
    Select(2);  // Store A
    std::vector<std::string> boxes;
    SetMessageBoxResponder([&](const char* text, const char* caption, UINT) {
        boxes.push_back(std::string(caption ? caption : "") + ": " + text);
        return IDOK;
    });
    SetModalDriver([](HWND) { ADD_FAILURE() << "no completion dialog after a cancelled wait"; });
    // Long enough that only the Cancel can end the wait.
    SetStoreRunLockWait(30000);
    // The user, once the wait shows its dialog.
    std::thread user([] {
        // Acts as the user: once the progress dialog's Cancel can be pressed, it posts a click
        // from this thread, bounded at 60 seconds.
        const DWORD start = ::GetTickCount();
        while (::GetTickCount() - start < 60000) {
            HWND progress = FindProgress();
            if (progress != nullptr && CanPress(progress, IDCANCEL)) {
                ::PostMessageA(progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(progress, IDCANCEL)));
                return;
            }
            ::Sleep(10);
        }
    });
    {
        CHeldStoreLock other(KeyOf('A'));
        ASSERT_TRUE(other.IsHeld());
        // The wait is 30 seconds, so a return within 20 seconds shows the Cancel ended it.
        const DWORD pressed = ::GetTickCount();
        ASSERT_TRUE(Press(m_hwnd, IDC_SYNCHRONIZE));
        EXPECT_LT(::GetTickCount() - pressed, 20000u) << "the Cancel did not end the wait";
    }
    SetStoreRunLockWait(0);
    // Joined only after the press returns, since the press waits for the click this thread posts.
    user.join();
    // Cancelling the wait shows no busy-store box at all.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(m_qb.BegunFiles().empty());
    EXPECT_EQ(StoredLastSync(KeyOf('A')), "");
    EXPECT_EQ(FindProgress(), nullptr);
    EXPECT_TRUE(ItemEnabled(m_hwnd, IDC_EXIT));
    EXPECT_TRUE(SelectionButtonsEnabled());
    EXPECT_FALSE(m_tray->IsBusy());
}

// Properties opens on the store as stored now, not as the last list
// refresh read it, and on OK writes only what the dialogs edit: what a run
// wrote before or while the dialog was open ("Last Order", the customer
// full-scan bit 0x10) stays, unless the user changed that very value.
TEST_F(MainDlgTest, PropertiesKeepsWhatARunWroteBeforeOrDuringTheDialog)
{
    ThreeStores();
    Start();
    // Both flag values start at 0x03, and the product flags must still read 0x03 after every case.
    const std::string a = StorePath(KeyOf('A'));
    reg::SetDword(RegCurrentUser(), a, "Customer Sync Flags", 0x03);
    reg::SetDword(RegCurrentUser(), a, "Product Sync Flags", 0x03);
    struct Case {
        const char* name;
        // What a run writes after the last refresh (before) and while the
        // dialog is open (during); what the user changes.
        int lastOrderBefore, customerBefore, lastOrderDuring, customerDuring;
        int userLastOrder, userCustomer;  // -1: not changed
        int storedLastOrder, storedCustomer;
    };
    // Worked example for the last case: the run writes 0x13 while the dialog is open and the user
    // turns 0x03 into 0x01. The stored value is 0x11, the user's bits plus the run's 0x10.
    const Case cases[] = {
        {"a run before the dialog", 2000, 0x13, -1, -1, -1, -1, 2000, 0x13},
        {"a run during the dialog", -1, -1, 2100, 0x13, -1, -1, 2100, 0x13},
        {"a run during the dialog clears the bit", -1, 0x13, -1, 0x03, -1, -1, -1, 0x03},
        {"the user's own values win", -1, -1, 2100, -1, 900, 0x11, 900, 0x11},
        {"the user's settings and the run's bit", -1, -1, -1, 0x13, -1, 0x01, -1, 0x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same stored values and a fresh list, so the "before" writes
        // come after the list last read the store.
        reg::SetDword(RegCurrentUser(), a, "Last Order", 1000);
        reg::SetDword(RegCurrentUser(), a, "Customer Sync Flags", 0x03);
        ::SendMessageA(m_hwnd, WM_SYNC_REFRESH, REFRESH_STORE_LIST, 0);
        Select(2);
        if (c.lastOrderBefore >= 0)
            reg::SetDword(RegCurrentUser(), a, "Last Order", c.lastOrderBefore);
        if (c.customerBefore >= 0)
            reg::SetDword(RegCurrentUser(), a, "Customer Sync Flags", c.customerBefore);
        int shownLastOrder = -1;
        m_dialogs.properties = [&](CStoreProfile& profile) {
            shownLastOrder = profile.m_lastOrder;
            if (c.lastOrderDuring >= 0)
                reg::SetDword(RegCurrentUser(), a, "Last Order", c.lastOrderDuring);
            if (c.customerDuring >= 0)
                reg::SetDword(RegCurrentUser(), a, "Customer Sync Flags", c.customerDuring);
            profile.m_merchantName = "Renamed";
            if (c.userLastOrder >= 0)
                profile.m_lastOrder = c.userLastOrder;
            if (c.userCustomer >= 0)
                profile.m_customerSyncFlags = c.userCustomer;
            return IDOK;
        };
        ASSERT_TRUE(Press(m_hwnd, IDC_PROPERTIES));
        // The dialog shows the last order written before it opened, not the one the list read.
        EXPECT_EQ(shownLastOrder, c.lastOrderBefore >= 0 ? c.lastOrderBefore : 1000) << "the dialog shows what is stored";
        EXPECT_EQ(reg::GetText(RegCurrentUser(), a, "Merchant Name"), "Renamed");
        // A case with -1 expects the baseline 1000 to survive.
        EXPECT_EQ(reg::GetDword(RegCurrentUser(), a, "Last Order"), c.storedLastOrder >= 0 ? c.storedLastOrder : 1000);
        EXPECT_EQ(reg::GetDword(RegCurrentUser(), a, "Customer Sync Flags"), c.storedCustomer);
        EXPECT_EQ(reg::GetDword(RegCurrentUser(), a, "Product Sync Flags"), 0x03);
    }
}

// The tray window drops an Exit while a command runs; the Exit and Close
// buttons that asked for it do not stay disabled.
TEST_F(MainDlgTest, AnExitTheTrayDropsLeavesExitAndCloseEnabled)
{
    // Once with the taskbar and once without. The tray is set busy, so it drops the Exit, and
    // after pumping Exit is enabled again while Close follows the taskbar setting.
    for (int runInTaskbar : {1, 0}) {
        SCOPED_TRACE(runInTaskbar);
        Start(runInTaskbar);
        m_tray->SetBusy();
        ASSERT_TRUE(Press(m_hwnd, IDC_EXIT));
        EXPECT_FALSE(ItemEnabled(m_hwnd, IDC_EXIT));
        PumpFor(50);
        EXPECT_TRUE(::IsWindow(m_trayHwnd)) << "dropped while busy";
        EXPECT_TRUE(ItemEnabled(m_hwnd, IDC_EXIT));
        EXPECT_EQ(ItemEnabled(m_hwnd, IDC_CLOSE), runInTaskbar != 0);
        // Busy is cleared before the window is destroyed, so the next pass starts with a fresh
        // tray.
        m_tray->ClearBusy();
        ::DestroyWindow(m_trayHwnd);
    }
}
