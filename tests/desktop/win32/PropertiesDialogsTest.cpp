// The Settings dialog, the Store Properties dialog and the Customers dialog
// driven as a person would, against the company simulator (tools/qbsim)
// and the store simulator (tools/storesim): what each loads, what OK and
// Cancel leave in the registry, the menu subscription as the company keeps
// it, and store lists that fail to load.
#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "desktop/DesktopResource.h"
#include "desktop/PropertiesResource.h"
#include "support/StoreSimControl.h"
#include "desktop/win32/CustomersPropertiesDlg.h"
#include "desktop/win32/FieldsPropertiesDlg.h"
#include "desktop/win32/InvoiceSettingsDlg.h"
#include "desktop/win32/MainDlg.h"
#include "desktop/win32/OrdersPropertiesDlg.h"
#include "desktop/win32/ProductsPropertiesDlg.h"
#include "desktop/win32/SettingsDlg.h"
#include "desktop/win32/StorePropertiesDlg.h"
#include "desktop/win32/TrayWnd.h"
#include "framework/win32/FileDialog.h"
#include "quickbooks/QBSession.h"
#include "support/QBSim.h"
#include "support/win32/ClippedLabels.h"
#include "support/win32/Press.h"

namespace {

// Registry key of the store profile. WriteStoreProfile saves under it, and each Run and Stored
// helper reloads from it, so the dialogs and the checks after them all see the same stored
// profile.
const char kStoreKey[] = "{5D3C1A20-0000-4000-8000-0000000000D1}";

// The store of these tests: the demo store with more groups, two of them
// with the same name, and names with "&".
std::string DialogsStoreState()
{
    // Wine maps the Unix root to Z:.
    std::ifstream file(std::string("Z:") + TANDREL_DESKTOP_FIXTURES + "/dialogs-store.json");
    // The whole fixture is read through rdbuf. A missing file leaves nothing to copy, so the
    // result is an empty string, which ResetStore rejects before loading anything.
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Counts matches that may overlap, since each search restarts one character after the last hit:
// "aa" occurs twice in "aaa". The tests use it on the company simulator's state and journal.
int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Only BST_CHECKED counts as checked; a three-state box left indeterminate reads as unchecked.
bool Checked(HWND dialog, int id)
{
    return ::SendMessageA(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// A click on a check box: it toggles, then tells the dialog.
void Click(HWND dialog, int id)
{
    // Nested ASSERTs end only this helper, so a box that cannot be pressed fails the test and is
    // left untouched rather than toggled behind the dialog's back.
    HWND box = ::GetDlgItem(dialog, id);
    ASSERT_TRUE(CanPress(dialog, id)) << id;
    // The box is flipped here, before the dialog hears of it, so the handler reads the state a
    // real click would have left.
    bool checked = ::SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    ::SendMessageA(box, BM_SETCHECK, checked ? BST_UNCHECKED : BST_CHECKED, 0);
    Press(dialog, id);
}

// A click on a radio button of a group: it alone is checked, then the
// dialog is told.
void ChooseRadio(HWND dialog, std::vector<int> group, int id)
{
    // A greyed radio button fails the test instead of being chosen.
    ASSERT_TRUE(CanPress(dialog, id)) << id;
    // Every member of the group is set: the chosen one checked, the rest cleared. A group listed
    // short would leave a stale member checked.
    for (int member : group)
        ::SendMessageA(::GetDlgItem(dialog, member), BM_SETCHECK, member == id ? BST_CHECKED : BST_UNCHECKED, 0);
    Press(dialog, id);
}

// Only the text is set and no press follows. The dialog judges the value when it reacts to the
// control's own change report or reads it, as its OK does; this is how a half-typed number can sit
// unjudged until OK.
void Type(HWND dialog, int id, const char* text)
{
    ::SetWindowTextA(::GetDlgItem(dialog, id), text);
}

// One list-box row as read back: its text, the item data the dialog stored with it (the store's id
// in the Customers lists), and whether it is selected.
struct ListEntry {
    std::string text;
    LPARAM data;
    bool selected;
};

std::vector<ListEntry> ListEntries(HWND dialog, int id)
{
    HWND list = ::GetDlgItem(dialog, id);
    std::vector<ListEntry> entries;
    // LB_GETCOUNT answers LB_ERR, a negative value, on failure; the loop then does not run and the
    // result is empty.
    int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = "";
        ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        // LB_GETSEL gives a positive value for a selected row, zero for an unselected one and
        // LB_ERR on failure, so only a positive answer counts as selected.
        entries.push_back(ListEntry{text, ::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0),
                                    ::SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0});
    }
    return entries;
}

// Selects exactly the entries with these ids, as ctrl-clicks would.
void ChooseIds(HWND dialog, int id, std::vector<LPARAM> ids)
{
    // Rows are matched by item data, not by text, so the two price groups both named Wholesale can
    // be told apart.
    HWND list = ::GetDlgItem(dialog, id);
    int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LPARAM data = ::SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        // Every row gets an explicit state, so a row selected before and not in ids is cleared.
        // Ids that match no row are ignored, and the order of ids does not matter. LB_SETSEL works
        // on multiple-selection lists and raises no change notice, so the dialog sees the choice
        // only when it reads the list, as on OK.
        bool chosen = std::find(ids.begin(), ids.end(), data) != ids.end();
        ::SendMessageA(list, LB_SETSEL, chosen ? TRUE : FALSE, i);
    }
}

// The current entry of a combo box as text.
std::string ComboText(HWND dialog, int id)
{
    HWND combo = ::GetDlgItem(dialog, id);
    int index = static_cast<int>(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
    if (index < 0)
        return "<none selected>";
    char text[256] = "";
    ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// How far OK stands, in dialog units, below the lowest control above it:
// an empty status line left in between shows as a band of nothing.
int RoomAboveOK(HWND dialog)
{
    // Gives a control's rectangle in the dialog's client coordinates. GetWindowRect returns screen
    // coordinates, and MapWindowPoints with a count of 2 converts both corners of the RECT.
    auto placeOf = [dialog](HWND control) {
        RECT place;
        ::GetWindowRect(control, &place);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
        return place;
    };
    // OK's top edge is the line the gap is measured up from.
    const RECT ok = placeOf(::GetDlgItem(dialog, IDOK));
    // Starting at 0 means that, with no control above OK, the gap reaches up to the top of the
    // client area.
    LONG lowest = 0;
    // Only direct children are looked at, in z-order; controls nested inside other windows are
    // not.
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // An empty text shows nothing: it is the band, not its edge.
        char className[16] = "";
        ::GetClassNameA(child, className, sizeof className);
        // The 16-byte buffer holds "Static" with room to spare. A longer class name is cut short,
        // which can only make it differ from "Static".
        if (::lstrcmpiA(className, "Static") == 0 && ::GetWindowTextLengthA(child) == 0)
            continue;
        // A control counts only if it is visible and lies wholly above OK's top. Controls beside
        // OK, and OK itself, reach below that line and are skipped.
        const RECT place = placeOf(child);
        if (::IsWindowVisible(child) && place.bottom <= ok.top && place.bottom > lowest)
            lowest = place.bottom;
    }
    // MapDialogRect turns 8 vertical dialog units into pixels for the dialog's font; that is the
    // scale for converting the pixel gap back.
    RECT unit = {0, 0, 0, 8};
    ::MapDialogRect(dialog, &unit);
    // MulDiv rounds to the nearest unit. If 8 units map to 13 pixels, a 20-pixel gap gives 20*8/13
    // = 12.3, returned as 12. The tests accept at most 8.
    return ::MulDiv(static_cast<int>(ok.top - lowest), 8, static_cast<int>(unit.bottom));
}

// Copies the ids in the list's own iteration order, which the tests compare with the order the
// dialog's list shows. GetFirst and GetNext share the list's cursor, so no other walk of the same
// list may interleave.
std::vector<int> Ids(CIntKeyedList& list)
{
    std::vector<int> ids;
    for (int* id = list.GetFirst(); id != nullptr; id = list.GetNext())
        ids.push_back(*id);
    return ids;
}

// Replaces the list's contents. Each id goes into its own heap int, and ownership of that int
// passes to the list through AddOwned.
void SetIds(CIntKeyedList& list, std::vector<int> ids)
{
    list.RemoveAll();
    for (int id : ids)
        list.AddOwned(std::unique_ptr<int>(new int(id)));
}

// Base of every test here. Each test gets reset company and store simulators, and every message
// box is recorded instead of shown.
class PropertiesDialogs : public DesktopTest {
protected:
    void SetUp() override
    {
        // The base setup runs first. The simulator checks after it stop the test with a message
        // naming the variable to set when a simulator is missing.
        DesktopTest::SetUp();
        ASSERT_TRUE(qbsim::UseInThisProcess()) << "the company simulator is not running (QBSIM_DIR)";
        // Resetting the company simulator keeps earlier tests' subscriptions, faults and loaded
        // states out of this one.
        ASSERT_TRUE(qbsim::Reset());
        // A port of 0 means the store simulator was not found. StoreUrl builds every profile's
        // address from this port.
        m_port = storesim::Port();
        ASSERT_NE(0, m_port) << "the store simulator is not running (STORESIM_DIR)";
        ResetStore();
        m_boxes.clear();
        // Every message box is answered with IDOK and logged as "caption|text", with its MB_ flags
        // kept alongside. The tests compare both the wording and the buttons. A null caption logs
        // as an empty one.
        SetMessageBoxResponder([this](const char* text, const char* caption, UINT type) {
            m_boxes.push_back(std::string(caption ? caption : "") + "|" + text);
            m_boxTypes.push_back(type);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The file-dialog responder is static state; clearing it keeps one test's canned answer
        // from reaching a later test.
        CFileDialog::SetResponder(nullptr);
        DesktopTest::TearDown();
    }

    // Empties the store simulator and loads the dialogs fixture. The failed-load loop calls it
    // again so that each case starts from the fixture.
    static void ResetStore()
    {
        ASSERT_TRUE(storesim::Reset());
        std::string state = DialogsStoreState();
        // An empty state means the fixture file could not be read.
        ASSERT_FALSE(state.empty());
        ASSERT_TRUE(storesim::Load(state));
    }

    // The admin address on the loopback interface, at the simulator's port.
    std::string StoreUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/mm5/admin.vnx"; }

    // A stored profile that reaches the store simulator.
    void WriteStoreProfile()
    {
        // The settings object is never loaded; it is only handed to the profile.
        CProgramSettings settings;
        CStoreProfile profile(&settings, kStoreKey, 0);
        // Starts from the default field mappings. The Fields tests later overwrite the customers
        // list.
        profile.SetDefaultFieldMappings();
        profile.m_merchantName = "Main Store";
        profile.m_qbFile = "C:\\Company\\Shop.qbw";
        profile.m_merchantUrl = StoreUrl();
        profile.m_merchantCode = "S1";
        profile.m_merchantLogin = "admin";
        profile.m_merchantPassword = "Secret 1!";
        // Manual sync with interval 6 and type 1. The Manual Schedule test expects the greyed
        // interval to show 6 and the unit Hour(s).
        profile.m_autoSyncEnabled = 0;
        profile.m_autoSyncType = 1;
        profile.m_autoSyncInterval = 6;
        // The OK tests check what becomes of the 0x40 bit: the Customers dialog drops it on OK,
        // while Cancel leaves 0x42 in the registry.
        profile.m_customerSyncFlags = 0x2 | 0x40;  // 0x40: a bit the dialog does not edit
        profile.m_customerSyncResolution = 1;
        profile.m_customerSyncDirection = 0;
        // 5 is the Wholesale group the Customers list shows as chosen, and 12 is its first mailing
        // list. 99 matches no row the store shows, so a loaded list drops it while a failed load
        // keeps it.
        SetIds(profile.m_customerPriceGroups, {5});
        SetIds(profile.m_customerAvailabilityGroups, {8});
        SetIds(profile.m_customerMailingLists, {12, 99});
        // Both saves must report 0, or the helper stops before later steps rely on the stored
        // profile.
        ASSERT_EQ(profile.Save(), 0);
        ASSERT_EQ(profile.SaveVersion(), 0);
    }

    // What a caller does: load, run, save on OK; then what the registry holds.
    INT_PTR RunCustomers(ModalDriver driver)
    {
        // Fresh objects are loaded from the registry, as a caller would have them. The dialog
        // therefore starts from what is stored, not from anything a test holds in memory.
        CProgramSettings settings;
        settings.Load();
        CStoreProfile profile(&settings, kStoreKey, 0);
        EXPECT_EQ(profile.Reload(), 0);
        // The driver is set just before the dialog runs and cleared after it, so it cannot drive a
        // later dialog the test opens.
        SetModalDriver(driver);
        CCustomersPropertiesDlg dialog(nullptr, &settings, &profile);
        INT_PTR result = dialog.DoModal();
        SetModalDriver(nullptr);
        // Only OK saves. After Cancel the registry holds exactly what was there before, which the
        // Cancel checks rely on.
        if (result == IDOK) {
            EXPECT_EQ(profile.Save(), 0);
        }
        return result;
    }

    // Port of the store simulator, taken in SetUp.
    int m_port = 0;
    // Every message box as "caption|text", in the order the boxes were shown.
    std::vector<std::string> m_boxes;
    // The MB_ flags of each box, index for index with m_boxes.
    std::vector<UINT> m_boxTypes;
    // A member, so it lives as long as the fixture and spans every dialog a test runs.
    qbsim::CApartmentScope m_com;
};

// ---- Settings ----------------------------------------------------------

TEST_F(PropertiesDialogs, SettingsWithoutTrayIconForcesTheStoreListAtStartAndOkStoresIt)
{
    // The stored starting point: no tray icon and Show Properties off, which the dialog has to
    // override.
    CProgramSettings settings;
    settings.Load();
    settings.m_runInTaskbar = 0;
    settings.m_showPropertiesOnStartup = 0;
    settings.m_displayAccountNumbers = 1;
    settings.m_useAddStoreWizard = 0;
    settings.m_qbXmlLog = "C:\\logs\\qb.xml";
    ASSERT_EQ(settings.Save(), 0);

    // The driver works on the live dialog, so what it finds before any click is what was loaded.
    SetModalDriver([&](HWND dialog) {
        EXPECT_EQ(WindowText(dialog), "Settings");
        // With no tray icon the store list must open at start. The box is therefore forced checked
        // and locked even though 0 was stored.
        EXPECT_TRUE(Checked(dialog, IDC_SET_SHOW_PROPERTIES));
        EXPECT_FALSE(ItemEnabled(dialog, IDC_SET_SHOW_PROPERTIES));
        EXPECT_TRUE(Checked(dialog, IDC_SET_DISPLAY_ACCOUNT_NUMBERS));
        EXPECT_EQ(ItemText(dialog, IDC_SET_QB_XML_LOG), "C:\\logs\\qb.xml");
        // Taskbar on: 1077 enabled, its check unchanged; off again: forced.
        Click(dialog, IDC_SET_RUN_IN_TASKBAR);
        // Turning the icon on releases the box and keeps the forced check instead of restoring the
        // stored 0.
        EXPECT_TRUE(ItemEnabled(dialog, IDC_SET_SHOW_PROPERTIES));
        EXPECT_TRUE(Checked(dialog, IDC_SET_SHOW_PROPERTIES));
        Click(dialog, IDC_SET_SHOW_PROPERTIES);
        EXPECT_FALSE(Checked(dialog, IDC_SET_SHOW_PROPERTIES));
        // Turning the icon off again forces the check back on, overriding the uncheck just made.
        Click(dialog, IDC_SET_RUN_IN_TASKBAR);
        EXPECT_TRUE(Checked(dialog, IDC_SET_SHOW_PROPERTIES));
        EXPECT_FALSE(ItemEnabled(dialog, IDC_SET_SHOW_PROPERTIES));
        Click(dialog, IDC_SET_USE_WIZARD);
        EXPECT_TRUE(Checked(dialog, IDC_SET_USE_WIZARD));
        // An emptied path is stored as empty, and the "&" in the store log path is kept literally.
        Type(dialog, IDC_SET_QB_XML_LOG, "");
        Type(dialog, IDC_SET_STORE_XML_LOG, "C:\\logs\\store & co.xml");
        Press(dialog, IDOK);
    });
    CSettingsDlg dialog(nullptr, &settings);
    // DoModal only fills the settings object; the Save after it, as a caller does, is what writes
    // the registry.
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(settings.Save(), 0);

    CProgramSettings stored;
    stored.Load();
    EXPECT_EQ(stored.m_runInTaskbar, 0);
    // OK stores the forced value: 1, not the stored 0.
    EXPECT_EQ(stored.m_showPropertiesOnStartup, 1);
    EXPECT_EQ(stored.m_useAddStoreWizard, 1);
    EXPECT_EQ(stored.m_displayAccountNumbers, 1);
    EXPECT_EQ(stored.m_qbXmlLog, "");
    EXPECT_EQ(stored.m_storeXmlLog, "C:\\logs\\store & co.xml");
    // No message box may appear on this path.
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(PropertiesDialogs, SettingsCancelLeavesEverySettingAsItWas)
{
    CProgramSettings settings;
    settings.Load();
    settings.m_runInTaskbar = 1;
    settings.m_showPropertiesOnStartup = 0;
    settings.m_storeXmlLog = "C:\\store.xml";
    ASSERT_EQ(settings.Save(), 0);

    SetModalDriver([&](HWND dialog) {
        // With the icon on, the box is free and shows the stored 0.
        EXPECT_TRUE(ItemEnabled(dialog, IDC_SET_SHOW_PROPERTIES));
        EXPECT_FALSE(Checked(dialog, IDC_SET_SHOW_PROPERTIES));
        // Three edits made only to be thrown away by Cancel.
        Click(dialog, IDC_SET_RUN_IN_TASKBAR);
        Click(dialog, IDC_SET_DISPLAY_ACCOUNT_NUMBERS);
        Type(dialog, IDC_SET_STORE_XML_LOG, "C:\\other.xml");
        Press(dialog, IDCANCEL);
    });
    CSettingsDlg dialog(nullptr, &settings);
    // After Cancel every field of the settings object keeps its loaded value; the dialog wrote
    // nothing back.
    ASSERT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(settings.m_runInTaskbar, 1);
    EXPECT_EQ(settings.m_showPropertiesOnStartup, 0);
    EXPECT_EQ(settings.m_displayAccountNumbers, 0);
    EXPECT_EQ(settings.m_storeXmlLog, "C:\\store.xml");
}

TEST_F(PropertiesDialogs, SubscribeHelperReplacesTheCompanysSubscription)
{
    CProgramSettings settings;
    settings.Load();
    settings.m_runInTaskbar = 1;
    // Two presses and then Cancel. Each press subscribes at once, whatever way the dialog is later
    // closed.
    SetModalDriver([&](HWND dialog) {
        Press(dialog, IDC_SET_SUBSCRIBE_HELPER);
        Press(dialog, IDC_SET_SUBSCRIBE_HELPER);
        Press(dialog, IDCANCEL);
    });
    CSettingsDlg dialog(nullptr, &settings);
    ASSERT_EQ(dialog.DoModal(), IDCANCEL);
    // Both presses must give this exact success text in an OK-only box.
    const std::string success = "Subscription Status|Helper subscribed successfully.  If QuickBooks is running,\n"
                                "you will need to restart it for the menu choices to appear.";
    EXPECT_EQ(m_boxes, (std::vector<std::string>{success, success}));
    EXPECT_EQ(m_boxTypes, (std::vector<UINT>{MB_OK, MB_OK}));
    // Cancel does not take the subscription back; the second replaced the
    // first.
    std::string state = qbsim::State();
    // One subscription remains in the company state although two were made. The journal shows each
    // press sent a delete before its add, so the second replaced the first instead of adding a
    // copy.
    EXPECT_EQ(1, Occurrences(state, "RetrievePayment"));
    EXPECT_EQ(1, Occurrences(state, QB_CALLBACK_CLSID));
    std::string journal = qbsim::Journal();
    EXPECT_EQ(2, Occurrences(journal, "<SubscriptionDelRq>"));
    EXPECT_EQ(2, Occurrences(journal, "<UIExtensionSubscriptionAddRq>"));
}

TEST_F(PropertiesDialogs, SubscribeHelperWithoutQuickBooksSaysWhyAndStaysOpen)
{
    ::SetEnvironmentVariableA("QBSIM_ADDRESS", "none");
    // The environment change above makes the company connection fail for this dialog. The failure
    // must come back as a message while the dialog keeps running.
    CProgramSettings settings;
    settings.Load();
    settings.m_runInTaskbar = 1;
    bool openAfterwards = false;
    SetModalDriver([&](HWND dialog) {
        Press(dialog, IDC_SET_SUBSCRIBE_HELPER);
        // Checked right after the press: the window must still exist and OK must still be
        // pressable.
        openAfterwards = ::IsWindow(dialog) && CanPress(dialog, IDOK);
        Press(dialog, IDOK);
    });
    CSettingsDlg dialog(nullptr, &settings);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // After the dialog, the simulator must be usable from this process again, or the test stops.
    ASSERT_TRUE(qbsim::UseInThisProcess());
    EXPECT_TRUE(openAfterwards);
    ASSERT_EQ(m_boxes.size(), 1u);
    // rfind from position 0 can only match at the start, so a result of 0 means the box text
    // begins with this prefix; the rest of the error text may vary.
    EXPECT_EQ(m_boxes[0].rfind("Subscription Status|Unable to subscribe helper: Unable to load QBXML object", 0), 0u)
        << m_boxes[0];
}

// ---- Store Properties --------------------------------------------------

TEST_F(PropertiesDialogs, NewStoreNeedsANameAndACompanyFileAndTheIntervalIsCheckedOnlyOnOk)
{
    // A profile built from settings alone, with no stored key. The checks later reopen it by the
    // key it reports through GetStoreKey.
    CProgramSettings settings;
    CStoreProfile profile(&settings);
    // Answers the file dialog: it must be an Open dialog with the company-file filter, and it
    // returns a path containing "&".
    CFileDialog::SetResponder([](BOOL open, const char* filter, CString& path) {
        EXPECT_TRUE(open);
        EXPECT_STREQ(filter, "QuickBooks Files (*.QBW)|*.QBW||");
        path = "C:\\Company\\Tom & Jerry.QBW";
        return IDOK;
    });
    SetModalDriver([&](HWND dialog) {
        EXPECT_EQ(WindowText(dialog), "Properties");
        // Until a name and a company file exist, OK and the three sub-dialog buttons are held;
        // Fields and Cancel are not.
        for (int id : {IDOK, IDC_PROP_PRODUCTS, IDC_PROP_CUSTOMERS, IDC_PROP_ORDERS})
            EXPECT_FALSE(ItemEnabled(dialog, id)) << id;
        EXPECT_TRUE(ItemEnabled(dialog, IDC_PROP_FIELDS));
        EXPECT_TRUE(ItemEnabled(dialog, IDCANCEL));
        // A half-typed number is not judged while the user types elsewhere.
        ChooseRadio(dialog, {IDC_PROP_MANUAL, IDC_PROP_AUTOMATIC}, IDC_PROP_AUTOMATIC);
        Type(dialog, IDC_PROP_INTERVAL, "-");
        Type(dialog, IDC_PROP_NAME, "Tom & Jerry");
        EXPECT_FALSE(ItemEnabled(dialog, IDOK));
        // The name alone does not release OK; the browse that fills in the company file does.
        Press(dialog, IDC_PROP_BROWSE_QB_FILE);
        EXPECT_EQ(ItemText(dialog, IDC_PROP_QB_FILE), "C:\\Company\\Tom & Jerry.QBW");
        for (int id : {IDOK, IDC_PROP_PRODUCTS, IDC_PROP_CUSTOMERS, IDC_PROP_ORDERS})
            EXPECT_TRUE(ItemEnabled(dialog, id)) << id;
        EXPECT_TRUE(m_boxes.empty());
        // OK now judges the interval. "-" is not an integer, so one box is shown and the dialog
        // stays open.
        Press(dialog, IDOK);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(m_boxes[0].find("Please enter an integer."), std::string::npos);
        EXPECT_TRUE(::IsWindow(dialog));
        // "-15" parses as an integer and is stored as typed.
        Type(dialog, IDC_PROP_INTERVAL, "-15");
        Type(dialog, IDC_PROP_URL, StoreUrl().c_str());
        Type(dialog, IDC_PROP_PASSWORD, "Secret 1!");
        ::SendMessageA(::GetDlgItem(dialog, IDC_PROP_UNIT), CB_SETCURSEL, 2, 0);
        // The unit index set above raises no change notice and is read on OK. Index 2 is stored as
        // type 2, just as the next test shows stored type 1 as the entry Hour(s).
        Click(dialog, IDC_PROP_MAINTENANCE);
        Press(dialog, IDOK);
    });
    CStorePropertiesDlg dialog(nullptr, &settings, &profile);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // Still only the box from the first OK: the second OK raised none.
    EXPECT_EQ(m_boxes.size(), 1u);
    ASSERT_EQ(profile.Save(), 0);

    // Reopened from the registry by the new profile's key, so these checks see the saved values,
    // not the in-memory ones.
    CStoreProfile stored(&settings, profile.GetStoreKey().c_str(), 0);
    ASSERT_EQ(stored.Reload(), 0);
    EXPECT_EQ(stored.m_merchantName, "Tom & Jerry");
    EXPECT_EQ(stored.m_qbFile, "C:\\Company\\Tom & Jerry.QBW");
    EXPECT_EQ(stored.m_merchantUrl, StoreUrl());
    EXPECT_EQ(stored.m_merchantPassword, "Secret 1!");
    EXPECT_EQ(stored.m_merchantMaintenanceMode, 1);
    // Choosing Automatic is stored as 1.
    EXPECT_EQ(stored.m_autoSyncEnabled, 1);
    EXPECT_EQ(stored.m_autoSyncInterval, -15);
    EXPECT_EQ(stored.m_autoSyncType, 2);
}

TEST_F(PropertiesDialogs, ManualScheduleGreysItsValuesAndCancelKeepsTheRegistry)
{
    WriteStoreProfile();
    CProgramSettings settings;
    CStoreProfile profile(&settings, kStoreKey, 0);
    ASSERT_EQ(profile.Reload(), 0);
    ASSERT_EQ(profile.m_qbFile, "C:\\Company\\Shop.qbw");
    // Every file dialog answers Cancel, so both Browse presses must leave their paths unchanged.
    CFileDialog::SetResponder([](BOOL, const char*, CString&) { return IDCANCEL; });
    SetModalDriver([&](HWND dialog) {
        // With Manual chosen, the interval and unit are greyed but still show the stored 6 and
        // Hour(s).
        EXPECT_TRUE(Checked(dialog, IDC_PROP_MANUAL));
        EXPECT_FALSE(ItemEnabled(dialog, IDC_PROP_INTERVAL));
        EXPECT_FALSE(ItemEnabled(dialog, IDC_PROP_UNIT));
        EXPECT_EQ(ItemText(dialog, IDC_PROP_INTERVAL), "6");
        EXPECT_EQ(ComboText(dialog, IDC_PROP_UNIT), "Hour(s)");
        ChooseRadio(dialog, {IDC_PROP_MANUAL, IDC_PROP_AUTOMATIC}, IDC_PROP_AUTOMATIC);
        // Choosing Automatic releases the interval with its value unchanged.
        EXPECT_TRUE(ItemEnabled(dialog, IDC_PROP_INTERVAL));
        EXPECT_EQ(ItemText(dialog, IDC_PROP_INTERVAL), "6");
        // Cancelled file dialogs change no path.
        Press(dialog, IDC_PROP_BROWSE_QB_FILE);
        Press(dialog, IDC_PROP_BROWSE_LOG_FILE);
        EXPECT_EQ(ItemText(dialog, IDC_PROP_QB_FILE), "C:\\Company\\Shop.qbw");
        Type(dialog, IDC_PROP_NAME, "Renamed");
        Press(dialog, IDCANCEL);
    });
    CStorePropertiesDlg dialog(nullptr, &settings, &profile);
    // After Cancel the in-memory profile still holds its reloaded name and schedule; the dialog
    // changed nothing in it.
    ASSERT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(profile.m_merchantName, "Main Store");
    EXPECT_EQ(profile.m_autoSyncEnabled, 0);
}

// The store list dialog opens the real dialogs: Properties, from there
// Customers, confirmed in both; the registry then holds both edits.
TEST_F(PropertiesDialogs, StoreListOpensPropertiesAndCustomersAndSavesBothOnOk)
{
    // The store list is built from what is stored, so the profile and program settings are written
    // before the tray starts.
    WriteStoreProfile();
    WriteProgramSettings(1, 1);
    // The tray window deletes itself when its window is destroyed.
    CTrayWnd* tray = new CTrayWnd();
    // Creates the tray and its main dialog, whose store list and Properties button the test uses.
    ASSERT_TRUE(tray->Initialize());
    HWND trayHwnd = tray->GetHwnd();
    HWND main = tray->GetMainDlg()->GetHwnd();
    HWND list = ::GetDlgItem(main, IDC_STORE_LIST);
    // Selects and focuses row 0, the only store written, so the Properties button acts on it.
    LVITEMA item = LVITEMA();
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));

    std::vector<std::string> captions;
    // One driver serves both dialogs, telling them apart by caption. The Customers dialog opens
    // and closes inside the Properties driver's press.
    SetModalDriver([&](HWND dialog) {
        captions.push_back(WindowText(dialog));
        if (WindowText(dialog) == "Properties") {
            Type(dialog, IDC_PROP_LOGIN, "admin");
            // Customers is opened before the name is changed. Both edits must survive to the save
            // that follows OK in Properties.
            Press(dialog, IDC_PROP_CUSTOMERS);
            Type(dialog, IDC_PROP_NAME, "Main Store 2");
            Press(dialog, IDOK);
        } else {
            // The From Store check and the price groups chosen here reach the registry only
            // because Properties is confirmed as well.
            Click(dialog, IDC_CUST_FROM_STORE);
            ChooseIds(dialog, IDC_CUST_PRICE_GROUPS, {3, 4});
            Press(dialog, IDOK);
        }
    });
    // The press returns once both nested dialogs have closed.
    ASSERT_TRUE(Press(main, IDC_PROPERTIES));
    SetModalDriver(nullptr);
    EXPECT_EQ(captions, (std::vector<std::string>{"Properties", "Properties: Customers"}));

    CProgramSettings settings;
    CStoreProfile stored(&settings, kStoreKey, 0);
    ASSERT_EQ(stored.Reload(), 0);
    EXPECT_EQ(stored.m_merchantName, "Main Store 2");
    // The stored 0x42 loses the 0x40 bit the dialog does not edit and gains 0x1 from the check
    // just clicked: 0x2 | 0x1 = 0x3.
    EXPECT_EQ(stored.m_customerSyncFlags, 0x3);
    // In the order the list shows them: "Tom & Jerry" before "Wholesale".
    EXPECT_EQ(Ids(stored.m_customerPriceGroups), (std::vector<int>{4, 3}));
    ::DestroyWindow(trayHwnd);
}

// A password protected for another Windows user (or damaged) cannot be
// read: Properties says so each time it opens on it, and its OK keeps the
// stored value as it was until a new password is typed.
TEST_F(PropertiesDialogs, AnUnreadablePasswordIsKeptByOkAndTheUserIsTold)
{
    WriteStoreProfile();
    // The profile's registry path; its password value is overwritten next.
    const std::string path = StorePath(kStoreKey);
    // The length is given explicitly so the embedded zero bytes stay in the string instead of
    // ending it.
    const std::string blob("\x01\x00\x00\x00made for another user", 24);
    // Replaces the saved password with these bytes, stored as a binary value.
    reg::SetRaw(RegCurrentUser(), path, "Merchant Password", kRegBinary, blob);
    WriteProgramSettings(1, 1);
    CTrayWnd* tray = new CTrayWnd();
    ASSERT_TRUE(tray->Initialize());
    HWND trayHwnd = tray->GetHwnd();
    HWND main = tray->GetMainDlg()->GetHwnd();
    HWND list = ::GetDlgItem(main, IDC_STORE_LIST);
    LVITEMA item = LVITEMA();
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    const std::string told =
        "Warning|The saved password of this store cannot be read: it was saved by another Windows user or on "
        "another computer, or it is damaged.\n\nPlease type the password again. Until you do, the saved password "
        "is kept as it is.";

    // OK with the password untouched, another value changed.
    SetModalDriver([&](HWND dialog) {
        // The unreadable password is not shown; the field starts empty.
        EXPECT_EQ("", ItemText(dialog, IDC_PROP_PASSWORD));
        Type(dialog, IDC_PROP_NAME, "Main Store 2");
        Press(dialog, IDOK);
    });
    ASSERT_TRUE(Press(main, IDC_PROPERTIES));
    // The warning came exactly once, on opening.
    EXPECT_EQ(std::vector<std::string>{told}, m_boxes);
    uint32_t type = 0;
    std::string stored;
    ASSERT_TRUE(reg::GetRaw(RegCurrentUser(), path, "Merchant Password", &type, &stored));
    EXPECT_EQ(kRegBinary, type);
    // OK with the field untouched kept both the value type and the exact bytes, while the new
    // store name was saved.
    EXPECT_EQ(blob, stored);
    EXPECT_EQ("Main Store 2", reg::GetText(RegCurrentUser(), path, "Merchant Name"));

    // A password typed replaces it; then nothing more is said.
    m_boxes.clear();
    // The second opening still finds the unreadable bytes, so it warns once more before the typed
    // password replaces them.
    SetModalDriver([&](HWND dialog) {
        Type(dialog, IDC_PROP_PASSWORD, "New 1!");
        Press(dialog, IDOK);
    });
    ASSERT_TRUE(Press(main, IDC_PROPERTIES));
    EXPECT_EQ(std::vector<std::string>{told}, m_boxes);
    m_boxes.clear();
    // A third opening reads the new password and raises no box; Cancel keeps this run from writing
    // anything.
    SetModalDriver([&](HWND dialog) { Press(dialog, IDCANCEL); });
    ASSERT_TRUE(Press(main, IDC_PROPERTIES));
    SetModalDriver(nullptr);
    EXPECT_TRUE(m_boxes.empty());
    CProgramSettings settings;
    CStoreProfile typed(&settings, kStoreKey, 0);
    ASSERT_EQ(typed.Reload(), 0);
    // Reloading proves the typed password was saved in readable form.
    EXPECT_EQ("New 1!", typed.m_merchantPassword);
    ::DestroyWindow(trayHwnd);
}

// ---- Customers ---------------------------------------------------------

TEST_F(PropertiesDialogs, CustomersShowsTheStoreListsByIdAndOkWritesFlagsAndChoices)
{
    WriteStoreProfile();
    INT_PTR result = RunCustomers([&](HWND dialog) {
        EXPECT_EQ(WindowText(dialog), "Properties: Customers");
        // Sorted by name; the two "Wholesale" groups stay apart by id and
        // only the stored one (5) is chosen; "&" is shown as it is.
        std::vector<ListEntry> price = ListEntries(dialog, IDC_CUST_PRICE_GROUPS);
        // Four price groups, sorted by name. The two Wholesale entries are kept apart by their
        // item data.
        ASSERT_EQ(price.size(), 4u);
        EXPECT_EQ(price[0].text, "Retail");
        EXPECT_EQ(price[1].text, "Tom & Jerry");
        int chosen = 0;
        // Exactly one row is selected, and it is the stored id 5, not the other Wholesale group.
        for (const ListEntry& e : price) {
            if (e.selected) {
                ++chosen;
                EXPECT_EQ(e.data, 5);
                EXPECT_EQ(e.text, "Wholesale");
            }
        }
        EXPECT_EQ(chosen, 1);
        std::vector<ListEntry> mailing = ListEntries(dialog, IDC_CUST_MAILING_LISTS);
        ASSERT_EQ(mailing.size(), 2u);
        // The other list, 13, is not selected, and 99 has no row at all.
        EXPECT_TRUE(mailing[0].selected);  // Newsletter, 12
        EXPECT_FALSE(mailing[1].selected);
        // The stored resolution 1 and direction 0 are shown by their entry texts.
        EXPECT_EQ(ComboText(dialog, IDC_CUST_RESOLUTION), "QuickBooks Overwrites Kestrine");
        EXPECT_EQ(ComboText(dialog, IDC_CUST_DIRECTION), "Both");
        // The status line is empty when every list loaded, and that empty line must not leave more
        // than 8 dialog units above OK.
        EXPECT_EQ(ItemText(dialog, IDC_CUST_LOAD_STATUS), "");
        EXPECT_LE(RoomAboveOK(dialog), 8);
        // Only 1039: the lists are enabled with everything else.
        EXPECT_TRUE(ItemEnabled(dialog, IDC_CUST_PRICE_GROUPS));
        EXPECT_TRUE(ItemEnabled(dialog, IDC_CUST_DIRECTION));

        // New choices: price groups 3 and 6, no availability group, and mailing lists 13 and 12.
        ChooseIds(dialog, IDC_CUST_PRICE_GROUPS, {3, 6});
        ChooseIds(dialog, IDC_CUST_AVAILABILITY_GROUPS, {});
        ChooseIds(dialog, IDC_CUST_MAILING_LISTS, {13, 12});
        Click(dialog, IDC_CUST_FULL_SCAN);
        Click(dialog, IDC_CUST_RECREATE);
        ::SendMessageA(::GetDlgItem(dialog, IDC_CUST_DIRECTION), CB_SETCURSEL, 2, 0);
        // The direction index 2 set above is read on OK and stored as 2.
        Press(dialog, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    CProgramSettings settings;
    CStoreProfile stored(&settings, kStoreKey, 0);
    ASSERT_EQ(stored.Reload(), 0);
    // The bit the dialog does not edit is dropped.
    EXPECT_EQ(stored.m_customerSyncFlags, 0x32);
    EXPECT_EQ(stored.m_customerSyncDirection, 2);
    EXPECT_EQ(stored.m_customerSyncResolution, 1);
    // In the order the list shows them: Retail (6) before Wholesale (3).
    EXPECT_EQ(Ids(stored.m_customerPriceGroups), (std::vector<int>{6, 3}));
    EXPECT_TRUE(Ids(stored.m_customerAvailabilityGroups).empty());
    // Saved in list order here too: 12 before 13, whatever order ChooseIds was given. 99 is gone
    // because the loaded list has no such row.
    EXPECT_EQ(Ids(stored.m_customerMailingLists), (std::vector<int>{12, 13}));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(PropertiesDialogs, CustomersEnablingFollowsTheTwoSyncChecks)
{
    WriteStoreProfile();
    RunCustomers([&](HWND dialog) {
        // From QuickBooks was on from the stored flags. Clicking it leaves both sync checks off,
        // and every option under them greyed.
        Click(dialog, IDC_CUST_FROM_QB);  // both off
        for (int id : {IDC_CUST_FULL_SCAN, IDC_CUST_RESOLUTION, IDC_CUST_DIRECTION, IDC_CUST_RECREATE,
                       IDC_CUST_PRICE_GROUPS, IDC_CUST_MAILING_LISTS})
            EXPECT_FALSE(ItemEnabled(dialog, id)) << id;
        // With only From Store on, scan, resolution and direction are released, while Recreate and
        // the group lists stay greyed.
        Click(dialog, IDC_CUST_FROM_STORE);  // store only
        for (int id : {IDC_CUST_FULL_SCAN, IDC_CUST_RESOLUTION, IDC_CUST_DIRECTION})
            EXPECT_TRUE(ItemEnabled(dialog, id)) << id;
        for (int id : {IDC_CUST_RECREATE, IDC_CUST_PRICE_GROUPS, IDC_CUST_AVAILABILITY_GROUPS})
            EXPECT_FALSE(ItemEnabled(dialog, id)) << id;
        Press(dialog, IDCANCEL);
    });
    CProgramSettings settings;
    CStoreProfile stored(&settings, kStoreKey, 0);
    ASSERT_EQ(stored.Reload(), 0);
    // Cancel saved nothing: the flags are still 0x42, the bit the dialog does not edit included.
    EXPECT_EQ(stored.m_customerSyncFlags, 0x42);
}

// A store list that fails to load is not an empty list: the dialog says
// which one, and OK keeps its stored ids while the others are written.
TEST_F(PropertiesDialogs, CustomersKeepTheStoredIdsOfAListThatFailedToLoad)
{
    // Each case breaks one of the store's three list actions in its own way: an error reply, a
    // status of 500, or a dropped connection.
    struct Case {
        const char* action;
        const char* fault;
        const char* what;
    } cases[] = {
        {"PGRP", "\"fault\": \"error\", \"message\": \"Access denied\"", "price groups"},
        {"AGRP", "\"fault\": \"status\", \"code\": 500", "availability groups"},
        {"MLST", "\"fault\": \"drop\"", "mailing lists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // The profile is written afresh and the store reset, so the previous case's fault and
        // choices are gone.
        WriteStoreProfile();
        ResetStore();
        // For the first case the rule reads {"action": "PGRP", "fault": "error", "message":
        // "Access denied"}.
        std::string rule = std::string("{\"action\": \"") + c.action + "\", " + c.fault + "}";
        ASSERT_TRUE(storesim::AddFault(rule));
        std::string status;
        INT_PTR result = RunCustomers([&](HWND dialog) {
            status = ItemText(dialog, IDC_CUST_LOAD_STATUS);
            // The same choices are made in all three lists, whichever one failed.
            ChooseIds(dialog, IDC_CUST_PRICE_GROUPS, {4});
            ChooseIds(dialog, IDC_CUST_AVAILABILITY_GROUPS, {7});
            ChooseIds(dialog, IDC_CUST_MAILING_LISTS, {13});
            Press(dialog, IDOK);
        });
        ASSERT_EQ(result, IDOK);
        // The status line names the list that failed.
        EXPECT_NE(status.find(std::string("The ") + c.what + " could not be loaded"), std::string::npos) << status;
        CProgramSettings settings;
        CStoreProfile stored(&settings, kStoreKey, 0);
        ASSERT_EQ(stored.Reload(), 0);
        std::string action = c.action;
        // The failed list must keep its stored ids (5, 8, or 12 and 99), and the other two must
        // hold the ids chosen in the dialog (4, 7, 13).
        const std::vector<int> price = action == "PGRP" ? std::vector<int>{5} : std::vector<int>{4};
        const std::vector<int> availability = action == "AGRP" ? std::vector<int>{8} : std::vector<int>{7};
        const std::vector<int> mailing = action == "MLST" ? std::vector<int>{12, 99} : std::vector<int>{13};
        EXPECT_EQ(Ids(stored.m_customerPriceGroups), price);
        EXPECT_EQ(Ids(stored.m_customerAvailabilityGroups), availability);
        EXPECT_EQ(Ids(stored.m_customerMailingLists), mailing);
    }
}

TEST_F(PropertiesDialogs, CustomersWithTheStoreUnreachableKeepEveryStoredList)
{
    WriteStoreProfile();
    {
        CProgramSettings settings;
        CStoreProfile profile(&settings, kStoreKey, 0);
        ASSERT_EQ(profile.Reload(), 0);
        // A port the store simulator publishes as closed, so every store request fails to connect.
        int closed = ReadSimNumber("STORESIM_DIR", "closed_port");
        ASSERT_NE(closed, 0);
        profile.m_merchantUrl = "http://127.0.0.1:" + std::to_string(closed) + "/mm5/admin.vnx";
        // Saved in its own scope so that the run below reloads this address from the registry.
        ASSERT_EQ(profile.Save(), 0);
    }
    std::string status;
    RunCustomers([&](HWND dialog) {
        status = ItemText(dialog, IDC_CUST_LOAD_STATUS);
        // With the store unreachable, the price group list is greyed.
        EXPECT_FALSE(ItemEnabled(dialog, IDC_CUST_PRICE_GROUPS));
        Press(dialog, IDOK);
    });
    // One status line names all three lists.
    for (const char* what : {"price groups", "availability groups", "mailing lists"})
        EXPECT_NE(status.find(what), std::string::npos) << status;
    CProgramSettings settings;
    CStoreProfile stored(&settings, kStoreKey, 0);
    ASSERT_EQ(stored.Reload(), 0);
    // OK kept every stored id, 99 included.
    EXPECT_EQ(Ids(stored.m_customerPriceGroups), (std::vector<int>{5}));
    EXPECT_EQ(Ids(stored.m_customerMailingLists), (std::vector<int>{12, 99}));
}

// ---- Products ----------------------------------------------------------

// The sample company's accounts and tax codes.
const char kCogs[] = "80000011-1600000000";
const char kIncome[] = "80000010-1600000000";
const char kAsset[] = "80000012-1600000000";
const char kTaxable[] = "80000001-1600000000";
const char kNonTaxable[] = "80000002-1600000000";

// Chooses the drop-down entry with that text, as the user would.
void ChooseText(HWND dialog, int id, const char* text)
{
    // Given -1, CB_FINDSTRINGEXACT searches the whole list and matches whole entries regardless of
    // case, so "Shipping" does not match "Freight:Shipping". A missing text fails the test.
    HWND combo = ::GetDlgItem(dialog, id);
    int index = static_cast<int>(::SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(text)));
    // CB_SETCURSEL raises no change notice, so CBN_SELCHANGE is sent by hand, as the combo box
    // would send it for a user's choice.
    ASSERT_GE(index, 0) << text;
    ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Products tests on top of the common fixture.
class ProductsDialog : public PropertiesDialogs {
protected:
    // displayAccountNumbers is set only in memory for this run. With 1 the account drop-downs show
    // "5000 - Cost of Goods Sold"; with 0 they show "Cost of Goods Sold".
    INT_PTR RunProducts(int displayAccountNumbers, ModalDriver driver)
    {
        CProgramSettings settings;
        settings.Load();
        settings.m_displayAccountNumbers = displayAccountNumbers;
        CStoreProfile profile(&settings, kStoreKey, 0);
        EXPECT_EQ(profile.Reload(), 0);
        SetModalDriver(driver);
        CProductsPropertiesDlg dialog(nullptr, &settings, &profile);
        INT_PTR result = dialog.DoModal();
        SetModalDriver(nullptr);
        if (result == IDOK) {
            EXPECT_EQ(profile.Save(), 0);
        }
        return result;
    }
    // Writes the product choices by ListID. The custom field is stored in lower case as "color",
    // and the product price groups hold 4.
    void WriteProducts(const char* cogs, const char* income, int flags)
    {
        WriteStoreProfile();
        CProgramSettings settings;
        CStoreProfile profile(&settings, kStoreKey, 0);
        ASSERT_EQ(profile.Reload(), 0);
        profile.m_productAccountCogs = cogs;
        profile.m_productAccountIncome = income;
        profile.m_productAccountAsset = kAsset;
        profile.m_productTaxableTaxCode = kTaxable;
        profile.m_productNonTaxableTaxCode = kNonTaxable;
        profile.m_productFieldSelective = "color";
        profile.m_productSyncFlags = flags;
        SetIds(profile.m_productPriceGroups, {4});
        ASSERT_EQ(profile.Save(), 0);
    }
    // Returns a newly allocated profile that the caller owns; the tests wrap it in unique_ptr.
    // EXPECT is used because gtest's ASSERT cannot appear in a function that returns a value.
    static CStoreProfile* Stored(CProgramSettings& settings)
    {
        CStoreProfile* profile = new CStoreProfile(&settings, kStoreKey, 0);
        EXPECT_EQ(profile->Reload(), 0);
        return profile;
    }
};

TEST_F(ProductsDialog, NewChoicesAreRequiredAndOkStoresListIDs)
{
    // COGS and Income stored empty, flags 0x1.
    WriteProducts("", "", 0x1);
    INT_PTR result = RunProducts(1, [&](HWND dialog) {
        EXPECT_EQ(WindowText(dialog), "Properties: Products");
        // Nothing chosen for COGS and Income: OK held; Asset starts at <none>.
        EXPECT_FALSE(ItemEnabled(dialog, IDOK));
        EXPECT_EQ(ComboText(dialog, IDC_PROD_COGS), "<none selected>");
        EXPECT_EQ(ComboText(dialog, IDC_PROD_ASSET), "1120 - Inventory Asset");
        EXPECT_EQ(ComboText(dialog, IDC_PROD_TAXABLE), "Tax");
        // The stored "color" is shown as the company's "Color".
        EXPECT_EQ(ComboText(dialog, IDC_PROD_SELECTIVE), "Color");
        EXPECT_EQ(ItemText(dialog, IDC_PROD_LOAD_STATUS), "");
        // The empty status line must not leave a band of more than 8 dialog units above OK.
        EXPECT_LE(RoomAboveOK(dialog), 8);
        ChooseText(dialog, IDC_PROD_COGS, "5000 - Cost of Goods Sold");
        EXPECT_FALSE(ItemEnabled(dialog, IDOK));
        ChooseText(dialog, IDC_PROD_INCOME, "4000 - Merchandise Sales");
        EXPECT_TRUE(ItemEnabled(dialog, IDOK));
        // Cost tracking asks for an expense account.
        Click(dialog, IDC_PROD_TRACK_COST);
        EXPECT_FALSE(ItemEnabled(dialog, IDOK));
        Click(dialog, IDC_PROD_TRACK_COST);
        EXPECT_TRUE(ItemEnabled(dialog, IDOK));
        ChooseText(dialog, IDC_PROD_ASSET, "<none>");
        ChooseText(dialog, IDC_PROD_SELECTIVE, "<none>");
        Press(dialog, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    CProgramSettings settings;
    std::unique_ptr<CStoreProfile> stored(Stored(settings));
    EXPECT_EQ(stored->m_productAccountCogs, kCogs);
    EXPECT_EQ(stored->m_productAccountIncome, kIncome);
    EXPECT_EQ(stored->m_productAccountAsset, "");
    EXPECT_EQ(stored->m_productTaxableTaxCode, kTaxable);
    EXPECT_EQ(stored->m_productFieldSelective, "");
    // The flags are stored back unchanged as 0x1.
    EXPECT_EQ(stored->m_productSyncFlags, 0x1);
    // Only 1038: the group lists were greyed and keep their ids.
    EXPECT_EQ(Ids(stored->m_productPriceGroups), (std::vector<int>{4}));
}

TEST_F(ProductsDialog, CancelStoresNothing)
{
    WriteProducts(kCogs, kIncome, 0x3);
    INT_PTR result = RunProducts(0, [&](HWND dialog) {
        // With account numbers off, the stored COGS shows by name only.
        EXPECT_EQ(ComboText(dialog, IDC_PROD_COGS), "Cost of Goods Sold");
        EXPECT_TRUE(ItemEnabled(dialog, IDOK));
        ChooseText(dialog, IDC_PROD_COGS, "Purchases");
        // The change to Purchases is thrown away by Cancel.
        Press(dialog, IDCANCEL);
    });
    ASSERT_EQ(result, IDCANCEL);
    CProgramSettings settings;
    std::unique_ptr<CStoreProfile> stored(Stored(settings));
    // The stored COGS is the one written before the run.
    EXPECT_EQ(stored->m_productAccountCogs, kCogs);
}

// A QuickBooks list that could not be loaded keeps its stored choices and
// asks nothing of the user; "no match" is an empty list.
TEST_F(ProductsDialog, AFailedQuickBooksQueryKeepsTheStoredChoices)
{
    struct Case {
        const char* request;
        const char* what;
    } cases[] = {
        {"AccountQueryRq", "accounts"},
        {"SalesTaxCodeQueryRq", "sales tax codes"},
        {"DataExtDefQueryRq", "item custom fields"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Each case starts from the same stored choices and a freshly reset company; then one
        // query fails with status 3100 every time it is asked.
        WriteProducts(kCogs, kIncome, 0x3);
        ASSERT_TRUE(qbsim::Reset());
        ASSERT_TRUE(qbsim::AddFault(std::string("{\"kind\": \"status\", \"request\": \"") + c.request +
                                    "\", \"statusCode\": 3100, \"repeat\": \"always\"}"));
        std::string status;
        bool okEnabled = false;
        // The driver presses OK only if it is enabled and Cancel otherwise. Either way the dialog
        // closes, and a held OK shows as the assertion below failing.
        INT_PTR result = RunProducts(0, [&](HWND dialog) {
            status = ItemText(dialog, IDC_PROD_LOAD_STATUS);
            okEnabled = ItemEnabled(dialog, IDOK);
            if (okEnabled)
                Press(dialog, IDOK);
            else
                Press(dialog, IDCANCEL);
        });
        ASSERT_TRUE(okEnabled) << status;
        ASSERT_EQ(result, IDOK);
        // The status line names the list that could not be loaded.
        EXPECT_NE(status.find(std::string("The ") + c.what + " could not be loaded"), std::string::npos) << status;
        CProgramSettings settings;
        std::unique_ptr<CStoreProfile> stored(Stored(settings));
        EXPECT_EQ(stored->m_productAccountCogs, kCogs);
        EXPECT_EQ(stored->m_productAccountAsset, kAsset);
        EXPECT_EQ(stored->m_productTaxableTaxCode, kTaxable);
        EXPECT_EQ(stored->m_productNonTaxableTaxCode, kNonTaxable);
        // When the custom fields loaded, the field is stored back as the company spells it,
        // "Color". When their query failed, the stored "color" is kept as written.
        EXPECT_EQ(stored->m_productFieldSelective, std::string(c.request) == "DataExtDefQueryRq" ? "color" : "Color");
        ASSERT_TRUE(qbsim::ClearFaults());
    }
}

TEST_F(ProductsDialog, ASessionThatCannotBeginEndsTheDialogWithItsError)
{
    WriteProducts(kCogs, kIncome, 0x3);
    // BeginSession fails with this HRESULT, so the dialog must end with one error box.
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"hresult\", \"call\": \"BeginSession\", \"hresult\": \"0x80040408\"}"));
    INT_PTR result = RunProducts(0, [](HWND dialog) { Press(dialog, IDCANCEL); });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(m_boxes.size(), 1u);
    // An error box: OK only, with the error icon.
    EXPECT_EQ(m_boxes[0].rfind("Error|", 0), 0u) << m_boxes[0];
    EXPECT_EQ(m_boxTypes[0], static_cast<UINT>(MB_OK | MB_ICONERROR));
    ASSERT_TRUE(qbsim::ClearFaults());
}

// ---- Fields ------------------------------------------------------------

// Picks the list-box entry with that text and tells the dialog.
void PickEntry(HWND dialog, int id, const char* text)
{
    // LB_FINDSTRINGEXACT matches a whole entry regardless of case. LB_SETCURSEL suits
    // single-selection lists and raises no notice, so LBN_SELCHANGE is sent by hand.
    HWND list = ::GetDlgItem(dialog, id);
    int index = static_cast<int>(::SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(text)));
    ASSERT_GE(index, 0) << text;
    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

std::string SelectedEntry(HWND dialog, int id)
{
    HWND list = ::GetDlgItem(dialog, id);
    int index = static_cast<int>(::SendMessageA(list, LB_GETCURSEL, 0, 0));
    if (index < 0)
        return "<none selected>";
    char text[256] = "";
    ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// Row count of the list view with id IDC_FLD_LIST. The Orders tests call this too, so they rely on
// that dialog's list view carrying the same id; the same holds for MappingCell and
// SelectMappingRow.
int MappingRows(HWND dialog)
{
    return static_cast<int>(::SendMessageA(::GetDlgItem(dialog, IDC_FLD_LIST), LVM_GETITEMCOUNT, 0, 0));
}

// iSubItem picks the column, 0 being the first. pszText and cchTextMax tell the list view where to
// copy the text, which is cut to 255 characters.
std::string MappingCell(HWND dialog, int row, int column)
{
    char text[256] = "";
    LVITEMA item = LVITEMA();
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ::SendMessageA(::GetDlgItem(dialog, IDC_FLD_LIST), LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
    return text;
}

// Setting the state through the list view makes it notify its parent of the change, so the dialog
// fills its editors from the row just as after a click.
void SelectMappingRow(HWND dialog, int row)
{
    LVITEMA item = LVITEMA();
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(::GetDlgItem(dialog, IDC_FLD_LIST), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
}

// Each mapping, in list order, as its one-line FormatRow text, so whole stored lists can be
// compared.
std::vector<std::string> Rows(CFieldMappingList& list)
{
    std::vector<std::string> rows;
    for (CFieldMapping* m = list.GetFirst(); m != nullptr; m = list.GetNext())
        rows.push_back(m->FormatRow());
    return rows;
}

class FieldsDialog : public PropertiesDialogs {
protected:
    // The profile's customer list: a plain mapping, one to the company's
    // custom field, one to a custom field the company no longer has, one to
    // the store's custom field.
    void WriteFields()
    {
        WriteStoreProfile();
        CProgramSettings settings;
        CStoreProfile profile(&settings, kStoreKey, 0);
        ASSERT_EQ(profile.Reload(), 0);
        // The customers list is emptied and refilled with the four rows described above; the other
        // lists keep what WriteStoreProfile gave them.
        CFieldMappingList& customers = profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
        customers.RemoveAll();
        customers.Add(new CFieldMapping("bill_city", "bill_city", 0x120));
        customers.Add(new CFieldMapping("bill_comp", "0:Color", 0x331));
        customers.Add(new CFieldMapping("bill_zip", "0:Gone", 0x331));
        customers.Add(new CFieldMapping("customfields:tier", "notes", 0x332));
        ASSERT_EQ(profile.Save(), 0);
    }
    // Loads fresh settings and profile, runs the Fields dialog with the driver, and saves only on
    // OK.
    INT_PTR RunFields(ModalDriver driver)
    {
        CProgramSettings settings;
        settings.Load();
        CStoreProfile profile(&settings, kStoreKey, 0);
        EXPECT_EQ(profile.Reload(), 0);
        SetModalDriver(driver);
        CFieldsPropertiesDlg dialog(nullptr, &settings, &profile);
        INT_PTR result = dialog.DoModal();
        SetModalDriver(nullptr);
        if (result == IDOK) {
            EXPECT_EQ(profile.Save(), 0);
        }
        return result;
    }
    // Reads one mapping list back from the registry as FormatRow lines.
    std::vector<std::string> StoredRows(int list)
    {
        CProgramSettings settings;
        CStoreProfile profile(&settings, kStoreKey, 0);
        EXPECT_EQ(profile.Reload(), 0);
        return Rows(profile.GetFieldMappings(list));
    }
};

TEST_F(FieldsDialog, CustomersViewShowsTheMappingsAndDropsAFieldThatIsGone)
{
    WriteFields();
    // Taken before the run, to prove the Invoices list comes through untouched.
    std::vector<std::string> invoicesBefore = StoredRows(MAPPINGS_INVOICES);
    INT_PTR result = RunFields([&](HWND dialog) {
        EXPECT_EQ(WindowText(dialog), "Properties: Fields");
        EXPECT_EQ(ComboText(dialog, IDC_FLD_VIEW), "Customers");
        EXPECT_EQ(ItemText(dialog, IDC_FLD_LOAD_STATUS), "");
        EXPECT_LE(RoomAboveOK(dialog), 8);
        // Three rows, not four: the mapping to "0:Gone" is dropped because the company no longer
        // has that field.
        ASSERT_EQ(MappingRows(dialog), 3);
        EXPECT_EQ(MappingCell(dialog, 0, 0), "Billing: City");
        EXPECT_EQ(MappingCell(dialog, 0, 2), "Kestrine -> QuickBooks");
        EXPECT_EQ(MappingCell(dialog, 0, 3), "Creation");
        EXPECT_EQ(MappingCell(dialog, 1, 1), "Custom Field: Color");
        EXPECT_EQ(MappingCell(dialog, 2, 0), "Tier");
        // With no row selected, Add and Delete are both held.
        EXPECT_FALSE(ItemEnabled(dialog, IDC_FLD_ADD));
        EXPECT_FALSE(ItemEnabled(dialog, IDC_FLD_DELETE));
        // Selecting row 0 loads its fields, direction and timing into the editors.
        SelectMappingRow(dialog, 0);
        EXPECT_EQ(ComboText(dialog, IDC_FLD_DIRECTION), "Kestrine -> QuickBooks");
        EXPECT_EQ(ComboText(dialog, IDC_FLD_TIMING), "Creation");
        EXPECT_EQ(SelectedEntry(dialog, IDC_FLD_STORE_FIELDS), "Billing: City");
        EXPECT_EQ(SelectedEntry(dialog, IDC_FLD_QB_FIELDS), "Billing Address: City");
        // Delete removes the selected row, bill_city.
        Press(dialog, IDC_FLD_DELETE);
        EXPECT_EQ(MappingRows(dialog), 2);
        Press(dialog, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    // What remains is saved with its flags unchanged: 817 and 818 are 0x331 and 0x332 written in
    // decimal. The Gone row is absent from the registry as well.
    EXPECT_EQ(StoredRows(MAPPINGS_CUSTOMERS),
              (std::vector<std::string>{"bill_comp,0:Color,817", "customfields:tier,notes,818"}));
    EXPECT_EQ(StoredRows(MAPPINGS_INVOICES), invoicesBefore);
}

// Tab goes through the editors in the order in which a row is filled:
// both fields before their direction and timing, then the buttons.
TEST_F(FieldsDialog, TabOrderFollowsTheRow)
{
    WriteFields();
    std::vector<int> order;
    RunFields([&](HWND dialog) {
        // A row is selected first, so the editors are in the state a user would tab through.
        SelectMappingRow(dialog, 0);
        HWND start = ::GetDlgItem(dialog, IDC_FLD_STORE_FIELDS);
        HWND control = start;
        // Walks the tab order from the store field list until it comes back round. The cap of 30
        // ends the walk if the cycle never returns to the start.
        do {
            order.push_back(::GetDlgCtrlID(control));
            control = ::GetNextDlgTabItem(dialog, control, FALSE);
        } while (control != nullptr && control != start && order.size() < 30);
        Press(dialog, IDCANCEL);
    });
    // The expected cycle: both field lists, direction and timing, the four buttons, OK and Cancel,
    // then the view drop-down and the mapping list before wrapping.
    EXPECT_EQ(order, (std::vector<int>{IDC_FLD_STORE_FIELDS, IDC_FLD_QB_FIELDS, IDC_FLD_DIRECTION, IDC_FLD_TIMING,
                                       IDC_FLD_ADD, IDC_FLD_UPDATE, IDC_FLD_DELETE, IDC_FLD_DEFAULT, IDOK, IDCANCEL,
                                       IDC_FLD_VIEW, IDC_FLD_LIST}));
}

TEST_F(FieldsDialog, AddInInvoicesDefaultAndCancel)
{
    WriteFields();
    std::vector<std::string> customersBefore = StoredRows(MAPPINGS_CUSTOMERS);
    INT_PTR result = RunFields([&](HWND dialog) {
        ChooseText(dialog, IDC_FLD_VIEW, "Invoices");
        // Both fields are picked in the Invoices view.
        PickEntry(dialog, IDC_FLD_STORE_FIELDS, "Order ID (Read Only)");
        PickEntry(dialog, IDC_FLD_QB_FIELDS, "PO Number");
        // Add stays held until a direction and a timing are chosen as well.
        EXPECT_FALSE(ItemEnabled(dialog, IDC_FLD_ADD));
        ChooseText(dialog, IDC_FLD_DIRECTION, "Kestrine -> QuickBooks");
        ChooseText(dialog, IDC_FLD_TIMING, "Creation");
        Press(dialog, IDC_FLD_ADD);
        // A second row, from the same store field to the company's custom field.
        PickEntry(dialog, IDC_FLD_QB_FIELDS, "Custom Field: Color");
        Press(dialog, IDC_FLD_ADD);
        ChooseText(dialog, IDC_FLD_VIEW, "Sales Receipts");
        // PO Number is offered for invoices but not for sales receipts.
        EXPECT_EQ(::SendMessageA(::GetDlgItem(dialog, IDC_FLD_QB_FIELDS), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>("PO Number")),
                  LB_ERR);
        // Default replaces only the current view's list.
        ChooseText(dialog, IDC_FLD_VIEW, "Customers");
        // Default is pressed while Customers is the view shown.
        Press(dialog, IDC_FLD_DEFAULT);
        ChooseText(dialog, IDC_FLD_VIEW, "Invoices");
        // The Invoices list still ends with the second added row, so Default in Customers left it
        // alone.
        int rows = MappingRows(dialog);
        ASSERT_GE(rows, 2);
        EXPECT_EQ(MappingCell(dialog, rows - 1, 1), "Custom Field: Color");
        Press(dialog, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    std::vector<std::string> invoices = StoredRows(MAPPINGS_INVOICES);
    ASSERT_GE(invoices.size(), 2u);
    // 288 is 0x120, the value bill_city was written with, and that row showed the same direction
    // and timing chosen here. The custom-field row, differing only in its company field, is stored
    // as 289.
    EXPECT_EQ(invoices[invoices.size() - 2], "id,ponumber,288");
    EXPECT_EQ(invoices.back(), "id,0:Color,289");
    CFieldMappingList defaults;
    CStoreProfile::SetDefaultCustomerMappings(defaults);
    // Customers now holds exactly the default mappings, which differ from what WriteFields stored.
    EXPECT_EQ(StoredRows(MAPPINGS_CUSTOMERS), Rows(defaults));
    EXPECT_NE(StoredRows(MAPPINGS_CUSTOMERS), customersBefore);

    // Cancel discards every view's edits.
    std::vector<std::string> before = StoredRows(MAPPINGS_INVOICES);
    // A second run that applies Default to Invoices and then cancels.
    result = RunFields([&](HWND dialog) {
        ChooseText(dialog, IDC_FLD_VIEW, "Invoices");
        Press(dialog, IDC_FLD_DEFAULT);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // Cancel dropped that edit: the Invoices list is as the first run saved it.
    EXPECT_EQ(StoredRows(MAPPINGS_INVOICES), before);
}

// Custom fields that could not be loaded are not deleted custom fields:
// their mappings stay, and the dialog says which could not be loaded.
TEST_F(FieldsDialog, MappingsToCustomFieldsSurviveAFailedLoad)
{
    WriteFields();
    // The company's custom field query fails on every request, and the store's custom field action
    // returns an error.
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"DataExtDefQueryRq\", \"statusCode\": 3100, "
                                "\"repeat\": \"always\"}"));
    ASSERT_TRUE(storesim::AddFault("{\"action\": \"CFLD\", \"fault\": \"error\", \"message\": \"Denied\"}"));
    std::string status;
    INT_PTR result = RunFields([&](HWND dialog) {
        status = ItemText(dialog, IDC_FLD_LOAD_STATUS);
        // All four rows stay, including the one to Gone, because lists that failed to load are not
        // read as deleted fields.
        EXPECT_EQ(MappingRows(dialog), 4);
        Press(dialog, IDOK);
    });
    ASSERT_TRUE(qbsim::ClearFaults());
    ASSERT_EQ(result, IDOK);
    EXPECT_NE(status.find("QuickBooks customer custom fields"), std::string::npos) << status;
    EXPECT_NE(status.find("store customer custom fields"), std::string::npos) << status;
    // The fourth row also survives the save.
    EXPECT_EQ(StoredRows(MAPPINGS_CUSTOMERS).size(), 4u);
}

// ---- Orders ------------------------------------------------------------

const char kReceivable[] = "80000020-1600000000";
const char kChecking[] = "80000015-1600000000";

class OrdersDialog : public PropertiesDialogs {
protected:
    // Replaces the payment mappings with copies of those given, turns order sync on (1) and sets
    // the last order to 1000. The last order is saved by its own call.
    void WriteOrders(std::vector<CPaymentMethodMapping> mappings)
    {
        WriteStoreProfile();
        CProgramSettings settings;
        CStoreProfile profile(&settings, kStoreKey, 0);
        ASSERT_EQ(profile.Reload(), 0);
        profile.m_orderSyncFlags = 1;
        profile.m_lastOrder = 1000;
        profile.m_paymentMappings.RemoveAll();
        for (const CPaymentMethodMapping& m : mappings)
            profile.m_paymentMappings.Add(new CPaymentMethodMapping(m));
        ASSERT_EQ(profile.Save(), 0);
        ASSERT_EQ(profile.SaveLastOrder(), 0);
    }
    // Account numbers are off, so account cells read by name. On OK both the profile and the last
    // order are saved, as a caller does.
    INT_PTR RunOrders(ModalDriver driver)
    {
        CProgramSettings settings;
        settings.Load();
        settings.m_displayAccountNumbers = 0;
        CStoreProfile profile(&settings, kStoreKey, 0);
        EXPECT_EQ(profile.Reload(), 0);
        SetModalDriver(driver);
        COrdersPropertiesDlg dialog(nullptr, &settings, &profile);
        INT_PTR result = dialog.DoModal();
        SetModalDriver(nullptr);
        if (result == IDOK) {
            EXPECT_EQ(profile.Save(), 0);
            EXPECT_EQ(profile.SaveLastOrder(), 0);
        }
        return result;
    }
    // Reloads the profile and returns its payment mappings as FormatRow lines. The last order and
    // the sync flags go to the optional pointers when they are given.
    std::vector<std::string> StoredMappings(int* lastOrder = nullptr, int* flags = nullptr)
    {
        CProgramSettings settings;
        CStoreProfile profile(&settings, kStoreKey, 0);
        EXPECT_EQ(profile.Reload(), 0);
        if (lastOrder != nullptr)
            *lastOrder = profile.m_lastOrder;
        if (flags != nullptr)
            *flags = profile.m_orderSyncFlags;
        std::vector<std::string> rows;
        for (CPaymentMethodMapping* m = profile.m_paymentMappings.GetFirst(); m != nullptr;
             m = profile.m_paymentMappings.GetNext())
            rows.push_back(m->FormatRow());
        return rows;
    }
};

TEST_F(OrdersDialog, TheDefaultMappingStaysAndNewMappingsGoToTheEnd)
{
    WriteOrders({CPaymentMethodMapping("*", ORDER_INVOICE, kReceivable)});
    INT_PTR result = RunOrders([&](HWND dialog) {
        EXPECT_EQ(WindowText(dialog), "Properties: Orders");
        EXPECT_EQ(ItemText(dialog, IDC_ORD_LOAD_STATUS), "");
        EXPECT_LE(RoomAboveOK(dialog), 8);
        ASSERT_EQ(MappingRows(dialog), 1);
        // The "*" mapping is shown as <Default>.
        EXPECT_EQ(MappingCell(dialog, 0, 0), "<Default>");
        EXPECT_EQ(MappingCell(dialog, 0, 2), "Accounts Receivable");
        // Map is held until a method, a type and, where needed, an account are chosen.
        EXPECT_FALSE(ItemEnabled(dialog, IDC_ORD_MAP));
        SelectMappingRow(dialog, 0);
        // Deleting the default row is refused with an error box, and the row stays.
        Press(dialog, IDC_ORD_DELETE);
        EXPECT_EQ(MappingRows(dialog), 1);
        // Sales Order needs no account.
        ChooseText(dialog, IDC_ORD_METHOD, "PayPal");
        // A Sales Order needs no account, so the account drop-down is greyed and Map works without
        // one.
        ChooseText(dialog, IDC_ORD_TYPE, "Sales Order");
        EXPECT_FALSE(ItemEnabled(dialog, IDC_ORD_ACCOUNT));
        Press(dialog, IDC_ORD_MAP);
        EXPECT_EQ(MappingCell(dialog, 1, 2), "n/a");
        ChooseText(dialog, IDC_ORD_METHOD, "Visa");
        ChooseText(dialog, IDC_ORD_TYPE, "Sales Receipt");
        // A Sales Receipt needs an account, so Map is held until Checking is chosen.
        EXPECT_FALSE(ItemEnabled(dialog, IDC_ORD_MAP));
        ChooseText(dialog, IDC_ORD_ACCOUNT, "Checking");
        Press(dialog, IDC_ORD_MAP);
        // PayPal again: its row is updated, none added.
        ChooseText(dialog, IDC_ORD_METHOD, "PayPal");
        ChooseText(dialog, IDC_ORD_TYPE, "Invoice");
        ChooseText(dialog, IDC_ORD_ACCOUNT, "Accounts Receivable");
        // PayPal already has a row, so Map updates it and the count stays at three.
        Press(dialog, IDC_ORD_MAP);
        EXPECT_EQ(MappingRows(dialog), 3);
        Type(dialog, IDC_ORD_LAST_ORDER, "-");
        // "-" is not an integer: OK raises the second box of the run and the dialog stays open.
        Press(dialog, IDOK);
        EXPECT_EQ(m_boxes.size(), 2u);
        Type(dialog, IDC_ORD_LAST_ORDER, "-5");
        Press(dialog, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0], "Error|The default mapping may not be removed");
    EXPECT_NE(m_boxes[1].find("Please enter an integer."), std::string::npos);
    int lastOrder = 0;
    // Rows in the order they were added, with the type stored as a number: the Invoice mappings
    // show 0 and the Sales Receipt one shows 1.
    EXPECT_EQ(StoredMappings(&lastOrder), (std::vector<std::string>{std::string("*,0,") + kReceivable,
                                                                    std::string("PayPal,0,") + kReceivable,
                                                                    std::string("Visa,1,") + kChecking}));
    // "-5" is stored as typed.
    EXPECT_EQ(lastOrder, -5);
}

// Two names that differ only in case are two entries: Delete removes the
// row's own one.
TEST_F(OrdersDialog, DeleteRemovesTheRowsOwnMapping)
{
    // Visa and VISA differ only in case and are separate mappings.
    WriteOrders({CPaymentMethodMapping("*", ORDER_INVOICE, kReceivable),
                 CPaymentMethodMapping("Visa", ORDER_SALES_RECEIPT, kChecking),
                 CPaymentMethodMapping("VISA", ORDER_SALES_ORDER, "")});
    INT_PTR result = RunOrders([&](HWND dialog) {
        ASSERT_EQ(MappingRows(dialog), 3);
        // Row 2 is VISA; deleting it must leave Visa in place.
        SelectMappingRow(dialog, 2);
        Press(dialog, IDC_ORD_DELETE);
        // Unchecking order sync greys the block buttons and the method drop-down, and is stored as
        // flags 0.
        Click(dialog, IDC_ORD_SYNC);
        EXPECT_FALSE(ItemEnabled(dialog, IDC_ORD_INVOICES));
        EXPECT_FALSE(ItemEnabled(dialog, IDC_ORD_METHOD));
        Press(dialog, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    int flags = -1;
    EXPECT_EQ(StoredMappings(nullptr, &flags),
              (std::vector<std::string>{std::string("*,0,") + kReceivable, std::string("Visa,1,") + kChecking}));
    EXPECT_EQ(flags, 0);
}

TEST_F(OrdersDialog, AccountsThatCouldNotBeLoadedAreKept)
{
    // Visa points at an account id the company does not have.
    WriteOrders({CPaymentMethodMapping("*", ORDER_INVOICE, kReceivable),
                 CPaymentMethodMapping("Visa", ORDER_SALES_RECEIPT, "80000099-1")});
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"AccountQueryRq\", \"statusCode\": 3100, "
                                "\"repeat\": \"always\"}"));
    std::string status;
    RunOrders([&](HWND dialog) {
        status = ItemText(dialog, IDC_ORD_LOAD_STATUS);
        // The status line must be shown, not only filled.
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dialog, IDC_ORD_LOAD_STATUS)));
        Press(dialog, IDOK);
    });
    ASSERT_TRUE(qbsim::ClearFaults());
    EXPECT_NE(status.find("The accounts could not be loaded"), std::string::npos) << status;
    // With the accounts not loaded, the unknown id is kept.
    EXPECT_EQ(StoredMappings(), (std::vector<std::string>{std::string("*,0,") + kReceivable, "Visa,1,80000099-1"}));
    // Loaded, an account QuickBooks no longer has is cleared.
    RunOrders([&](HWND dialog) { Press(dialog, IDOK); });
    // With the fault cleared the accounts load, and the unknown account is cleared to empty.
    EXPECT_EQ(StoredMappings(), (std::vector<std::string>{std::string("*,0,") + kReceivable, "Visa,1,"}));
}

// A record type with no fitting account says so in its drop-down: the
// placeholder is the choice shown, also greyed, and Map stays disabled.
TEST_F(OrdersDialog, NoFittingAccountIsShownAsTheChoice)
{
    // The company's current state is edited as text: every receivable account becomes another
    // type, in both spacings the JSON may use.
    std::string company = qbsim::State();
    for (const char* from : {"\"AccountType\": \"AccountsReceivable\"", "\"AccountType\":\"AccountsReceivable\""}) {
        // Each search starts again from the beginning. The loop ends because the replacement text
        // does not contain the text searched for.
        for (size_t at = company.find(from); at != std::string::npos; at = company.find(from))
            company.replace(at, std::strlen(from), "\"AccountType\": \"OtherCurrentLiability\"");
    }
    // The edited state is loaded back into the company simulator.
    ASSERT_TRUE(qbsim::Control("load", "{\"state\": " + company + "}").ok);
    WriteOrders({CPaymentMethodMapping("*", ORDER_INVOICE, kReceivable)});
    RunOrders([&](HWND dialog) {
        SelectMappingRow(dialog, 0);
        // An Invoice needs a receivable account; with none left, the drop-down shows the
        // placeholder as its choice.
        EXPECT_EQ(ComboText(dialog, IDC_ORD_ACCOUNT), "No appropriate accounts exist");
        EXPECT_FALSE(ItemEnabled(dialog, IDC_ORD_MAP));
        ChooseText(dialog, IDC_ORD_TYPE, "Sales Receipt");
        // Sales Receipt has fitting accounts, so nothing is chosen yet.
        EXPECT_EQ(ComboText(dialog, IDC_ORD_ACCOUNT), "<none selected>");
        ChooseText(dialog, IDC_ORD_TYPE, "Invoice");
        EXPECT_EQ(ComboText(dialog, IDC_ORD_ACCOUNT), "No appropriate accounts exist");
        // Back on Invoice the placeholder returns, and both the drop-down and Map are greyed.
        EXPECT_FALSE(ItemEnabled(dialog, IDC_ORD_ACCOUNT));
        EXPECT_FALSE(ItemEnabled(dialog, IDC_ORD_MAP));
        Press(dialog, IDCANCEL);
    });
}

// ---- Order-document settings -----------------------------------------

const char kRaj[] = "80000037-1600000000";
// ListIDs from the invoice-settings company fixture; the tests name each by the entry the dialog
// shows for it.
const char kKitchenJob[] = "80000006-1700000000";
const char kTwoTenNet30[] = "80000034-1600000000";
const char kVisaMethod[] = "80000040-1600000000";
const char kPickUp[] = "80000036-1600000000";
const char kShippingItem[] = "80000047-1700000000";
const char kFreightShipping[] = "80000049-1700000000";
const char kCoupon[] = "8000004A-1700000000";
const char kCountyTax[] = "80000033-1600000000";
const char kCityTax[] = "80000053-1700000000";

// Each radio group in full, since ChooseRadio needs every member to clear the others.
const std::vector<int> kTermsRadios = {IDC_INV_TERMS_NONE, IDC_INV_TERMS_FROM_STORE, IDC_INV_TERMS_FIXED};
const std::vector<int> kShippingRadios = {IDC_INV_SHIPPING_NONE, IDC_INV_SHIPPING_FROM_STORE, IDC_INV_SHIPPING_FIXED};
const std::vector<int> kTaxRadios = {IDC_INV_TAX_BY_QB, IDC_INV_TAX_LINE};

// The fourteen values of a block, one text to compare.
std::string BlockText(const COrderSettings& block)
{
    std::string text;
    // kOrderSettingsValues gives each value's name and either a string member pointer (text) or a
    // number member pointer. One "name=value" line per value lets a failed comparison show which
    // value differs.
    for (const OrderSettingsValue& value : kOrderSettingsValues) {
        text += value.name;
        text += "=";
        // A text entry prints its string member; any other entry prints its number member in
        // decimal.
        text += value.text != nullptr ? block.*value.text : std::to_string(block.*value.number);
        text += "\n";
    }
    return text;
}

// Whether the dialog draws the control's text red, as it answers the
// control's colour message.
bool DrawnRed(HWND dialog, int id)
{
    // A memory DC compatible with the screen gives the handler something to set a colour on. Blue
    // is set first, so a DC the handler leaves alone can never read as red.
    HDC dc = ::CreateCompatibleDC(nullptr);
    ::SetTextColor(dc, RGB(0, 0, 255));
    ::SendMessageA(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
    // The colour the dialog's WM_CTLCOLORSTATIC handler left in the DC; the brush it returns is
    // not needed.
    COLORREF color = ::GetTextColor(dc);
    ::DeleteDC(dc);
    // Only exact red, RGB(255, 0, 0), counts.
    return color == RGB(255, 0, 0);
}

// Every entry text of a combo box, in list order.
std::vector<std::string> ComboEntries(HWND dialog, int id)
{
    HWND combo = ::GetDlgItem(dialog, id);
    std::vector<std::string> entries;
    int count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = "";
        ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

class InvoiceSettingsDialog : public PropertiesDialogs {
protected:
    void SetUp() override
    {
        PropertiesDialogs::SetUp();
        // After the common reset, the company simulator's state is replaced with the
        // invoice-settings fixture.
        std::ifstream file(std::string("Z:") + TANDREL_DESKTOP_FIXTURES + "/invoice-settings-company.json");
        std::stringstream text;
        text << file.rdbuf();
        std::string state = text.str();
        ASSERT_FALSE(state.empty());
        // One line per call.
        std::replace(state.begin(), state.end(), '\n', ' ');
        qbsim::Reply reply = qbsim::Control("load", "{\"state\": " + state + "}");
        // If the load fails, the reply's error and result are printed.
        ASSERT_TRUE(reply.ok) << reply.error << reply.result;
    }
    void TearDown() override
    {
        // Faults are cleared even when a test stopped before its own ClearFaults, so no fault
        // outlives the test.
        qbsim::ClearFaults();
        PropertiesDialogs::TearDown();
    }

    // Every choice of the block made, by ListID.
    static void FillBlock(COrderSettings& block)
    {
        block.m_prefix = "W";
        block.m_salesRep = kRaj;
        block.m_customer = kKitchenJob;
        // A value of 2 shows as the Fixed radio, the third of its group. After OK, None stores 0
        // and From Store stores 1, so the stored value is the radio's place in its group.
        block.m_syncTerms = 2;
        block.m_syncTermsFixed = kTwoTenNet30;
        block.m_syncShipping = 2;
        block.m_syncShippingFixed = kPickUp;
        block.m_syncShippingCreateInvoiceLine = 1;
        block.m_syncShippingLineItem = kFreightShipping;
        block.m_syncOtherCharges = 1;
        block.m_syncOtherChargeLineItem = kCoupon;
        // 1 shows as line-item tax; the By QuickBooks radio stores 0.
        block.m_syncTax = 1;
        block.m_syncTaxLineItem = kCityTax;
        block.m_syncTaxInvoice = kCountyTax;
    }

    // Writes a fresh profile and lets edit change the block of one mode before saving.
    void WriteBlock(int mode, const std::function<void(COrderSettings&)>& edit)
    {
        WriteStoreProfile();
        CProgramSettings settings;
        CStoreProfile profile(&settings, kStoreKey, 0);
        ASSERT_EQ(profile.Reload(), 0);
        edit(profile.GetOrderSettings(mode));
        ASSERT_EQ(profile.Save(), 0);
    }

    // The dialog gets both the block of the given mode, by pointer, and the mode itself. Only OK
    // saves the whole profile.
    INT_PTR RunSettings(int mode, ModalDriver driver)
    {
        CProgramSettings settings;
        settings.Load();
        CStoreProfile profile(&settings, kStoreKey, 0);
        EXPECT_EQ(profile.Reload(), 0);
        SetModalDriver(driver);
        CInvoiceSettingsDlg dialog(nullptr, &settings, &profile, &profile.GetOrderSettings(mode), mode);
        INT_PTR result = dialog.DoModal();
        SetModalDriver(nullptr);
        if (result == IDOK) {
            EXPECT_EQ(profile.Save(), 0);
        }
        return result;
    }

    // The stored block of a mode, as BlockText.
    static std::string StoredBlock(int mode)
    {
        CProgramSettings settings;
        CStoreProfile profile(&settings, kStoreKey, 0);
        EXPECT_EQ(profile.Reload(), 0);
        return BlockText(profile.GetOrderSettings(mode));
    }
};

TEST_F(InvoiceSettingsDialog, ShowsTheStoredChoicesByListIDAndOkWritesTheBlock)
{
    WriteBlock(ORDER_INVOICE, FillBlock);
    // The sales receipt block is captured to prove the invoice dialog leaves it alone.
    std::string receipts = StoredBlock(ORDER_SALES_RECEIPT);
    INT_PTR result = RunSettings(ORDER_INVOICE, [&](HWND dialog) {
        EXPECT_EQ(WindowText(dialog), "Properties: Orders: Invoice Settings");
        EXPECT_EQ(ItemText(dialog, IDC_INV_TERMS_BOX), "Terms");
        EXPECT_EQ(ItemText(dialog, IDC_INV_LOAD_STATUS), "");
        EXPECT_LE(RoomAboveOK(dialog), 8);
        EXPECT_EQ(ItemText(dialog, IDC_INV_PREFIX), "W");
        EXPECT_EQ(ComboText(dialog, IDC_INV_SALES_REP), "Raj Patel");
        // The job is shown under its parent, and "&" is shown as it is.
        EXPECT_EQ(ComboText(dialog, IDC_INV_CUSTOMER), "Baker, Ann & Co:Kitchen Remodel");
        // The customers in QuickBooks' order after "<from order>".
        EXPECT_EQ(ComboEntries(dialog, IDC_INV_CUSTOMER),
                  (std::vector<std::string>{"<from order>", "Baker, Ann & Co", "Baker, Ann & Co:Kitchen Remodel",
                                            "Carver, Tom", "Web Orders"}));
        EXPECT_EQ(ComboText(dialog, IDC_INV_TERMS_FIXED_LIST), "2% 10 Net 30");
        EXPECT_EQ(ComboText(dialog, IDC_INV_SHIPPING_FIXED_LIST), "Pick Up");
        // Two items named Shipping: the stored one is the sub-item.
        EXPECT_EQ(ComboText(dialog, IDC_INV_SHIPPING_ITEM), "Freight:Shipping");
        EXPECT_EQ(ComboText(dialog, IDC_INV_OTHER_ITEM), "Coupon");
        EXPECT_EQ(ComboText(dialog, IDC_INV_LINE_TAX), "City Tax");
        EXPECT_EQ(ComboText(dialog, IDC_INV_INVOICE_TAX), "County Tax");
        EXPECT_TRUE(Checked(dialog, IDC_INV_TERMS_FIXED));
        EXPECT_TRUE(Checked(dialog, IDC_INV_SHIPPING_FIXED));
        EXPECT_TRUE(Checked(dialog, IDC_INV_TAX_LINE));
        EXPECT_TRUE(ItemEnabled(dialog, IDC_INV_TERMS_FIXED_LIST));
        EXPECT_TRUE(ItemEnabled(dialog, IDC_INV_LINE_TAX));
        EXPECT_TRUE(ItemEnabled(dialog, IDOK));

        Type(dialog, IDC_INV_PREFIX, "WEB-");
        ChooseText(dialog, IDC_INV_SALES_REP, "<none>");
        ChooseText(dialog, IDC_INV_CUSTOMER, "<from order>");
        ChooseRadio(dialog, kTermsRadios, IDC_INV_TERMS_NONE);
        EXPECT_FALSE(ItemEnabled(dialog, IDC_INV_TERMS_FIXED_LIST));
        ChooseRadio(dialog, kShippingRadios, IDC_INV_SHIPPING_FROM_STORE);
        EXPECT_FALSE(ItemEnabled(dialog, IDC_INV_SHIPPING_FIXED_LIST));
        // The lookup is exact, so "Shipping" matches only the top-level item, and the stored item
        // changes from Freight:Shipping to kShippingItem.
        ChooseText(dialog, IDC_INV_SHIPPING_ITEM, "Shipping");
        // Turning other charges off greys its item and its label.
        Click(dialog, IDC_INV_OTHER_CHARGES);
        EXPECT_FALSE(ItemEnabled(dialog, IDC_INV_OTHER_ITEM));
        EXPECT_FALSE(ItemEnabled(dialog, IDC_INV_OTHER_ITEM_LABEL));
        // Tax by QuickBooks greys the line-item tax choices and their labels.
        ChooseRadio(dialog, kTaxRadios, IDC_INV_TAX_BY_QB);
        EXPECT_FALSE(ItemEnabled(dialog, IDC_INV_LINE_TAX));
        EXPECT_FALSE(ItemEnabled(dialog, IDC_INV_INVOICE_TAX_LABEL));
        Press(dialog, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    // The expected block is the filled one with only the edited values changed.
    COrderSettings expected;
    FillBlock(expected);
    expected.m_prefix = "WEB-";
    expected.m_salesRep = "";
    expected.m_customer = "";
    expected.m_syncTerms = 0;
    expected.m_syncShipping = 1;
    expected.m_syncShippingLineItem = kShippingItem;
    expected.m_syncOtherCharges = 0;
    expected.m_syncTax = 0;
    // Greyed drop-downs that still show a choice keep it.
    EXPECT_EQ(StoredBlock(ORDER_INVOICE), BlockText(expected));
    EXPECT_EQ(StoredBlock(ORDER_SALES_RECEIPT), receipts);
}

TEST_F(InvoiceSettingsDialog, CancelLeavesTheBlockAsItWas)
{
    WriteBlock(ORDER_SALES_ORDER, FillBlock);
    std::string before = StoredBlock(ORDER_SALES_ORDER);
    INT_PTR result = RunSettings(ORDER_SALES_ORDER, [&](HWND dialog) {
        // Edits in several groups, all to be thrown away by Cancel.
        Type(dialog, IDC_INV_PREFIX, "X");
        ChooseText(dialog, IDC_INV_SALES_REP, "Jane Doe");
        ChooseRadio(dialog, kTermsRadios, IDC_INV_TERMS_FROM_STORE);
        Click(dialog, IDC_INV_SHIPPING_LINE);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // The stored block matches the one captured before the run.
    EXPECT_EQ(StoredBlock(ORDER_SALES_ORDER), before);
}

// The sales receipt is paid: its fixed choice is a QuickBooks payment
// method; the other two documents take terms. The tax line and its item
// name the document the dialog edits, and the renamed labels still fit and
// keep their access keys apart.
TEST_F(InvoiceSettingsDialog, EachModeHasItsTitleAndItsFixedList)
{
    struct Case {
        int mode;
        const char* title;
        const char* group;
        const char* stored;
        std::vector<std::string> entries;
        const char* chosen;
        const char* taxLine;
        const char* taxItem;
    } cases[] = {
        {ORDER_INVOICE, "Properties: Orders: Invoice Settings", "Terms", kTwoTenNet30, {"2% 10 Net 30", "Net 30"},
         "2% 10 Net 30", "Create Invoi&ce Line Item", "Invoice Tax Ite&m:"},
        {ORDER_SALES_RECEIPT, "Properties: Orders: Sales Receipt Settings", "Payment Method", kVisaMethod,
         {"Check", "Visa"}, "Visa", "Create Sales Re&ceipt Line Item", "Sales Receipt Tax Ite&m:"},
        {ORDER_SALES_ORDER, "Properties: Orders: Sales Order Settings", "Terms", kTwoTenNet30,
         {"2% 10 Net 30", "Net 30"}, "2% 10 Net 30", "&Create Sales Order Line Item", "Sales Order Tax Ite&m:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        WriteBlock(c.mode, [&](COrderSettings& block) {
            block.m_syncTerms = 2;
            // The fixed choice goes in m_syncTermsFixed for every mode; for the sales receipt it
            // is a payment method id.
            block.m_syncTermsFixed = c.stored;
        });
        RunSettings(c.mode, [&](HWND dialog) {
            EXPECT_EQ(WindowText(dialog), c.title);
            EXPECT_EQ(ItemText(dialog, IDC_INV_TERMS_BOX), c.group);
            // The fixed list holds terms for the invoice and sales order, and payment methods for
            // the sales receipt.
            EXPECT_EQ(ComboEntries(dialog, IDC_INV_TERMS_FIXED_LIST), c.entries);
            EXPECT_EQ(ComboText(dialog, IDC_INV_TERMS_FIXED_LIST), c.chosen);
            EXPECT_EQ(ItemText(dialog, IDC_INV_TAX_LINE), c.taxLine);
            EXPECT_EQ(ItemText(dialog, IDC_INV_INVOICE_TAX_LABEL), c.taxItem);
            // measured is passed to both checks. Each problem they report as text is added as a
            // failure without stopping the loop.
            int measured = 0;
            for (const std::string& problem : clipped::CheckDialog(dialog, c.title, &measured))
                ADD_FAILURE() << problem;
            for (const std::string& problem : clipped::CheckAccessKeys(dialog, c.title, &measured))
                ADD_FAILURE() << problem;
            Press(dialog, IDCANCEL);
        });
    }
}

TEST_F(InvoiceSettingsDialog, MissingChoicesAreRedAndHoldOk)
{
    // Line-item tax is on, with no tax items chosen.
    WriteBlock(ORDER_INVOICE, [](COrderSettings& block) {
        block.m_syncTax = 1;
        // Gone from QuickBooks: shown as no choice, stored empty on OK.
        block.m_customer = "80000099-1700000000";
        block.m_salesRep = "80000098-1600000000";
    });
    INT_PTR result = RunSettings(ORDER_INVOICE, [&](HWND dialog) {
        EXPECT_EQ(ComboText(dialog, IDC_INV_CUSTOMER), "<from order>");
        EXPECT_EQ(ComboText(dialog, IDC_INV_SALES_REP), "<none>");
        // Both tax labels are red and OK is held; the unknown sales rep's label is not marked.
        EXPECT_TRUE(DrawnRed(dialog, IDC_INV_LINE_TAX_LABEL));
        EXPECT_TRUE(DrawnRed(dialog, IDC_INV_INVOICE_TAX_LABEL));
        EXPECT_FALSE(DrawnRed(dialog, IDC_INV_SALES_REP_LABEL));
        EXPECT_FALSE(ItemEnabled(dialog, IDOK));
        ChooseRadio(dialog, kTaxRadios, IDC_INV_TAX_BY_QB);
        EXPECT_FALSE(DrawnRed(dialog, IDC_INV_LINE_TAX_LABEL));
        EXPECT_FALSE(DrawnRed(dialog, IDC_INV_INVOICE_TAX_LABEL));
        EXPECT_TRUE(ItemEnabled(dialog, IDOK));
        // Each choice that a radio button or check box asks for.
        ChooseRadio(dialog, kTermsRadios, IDC_INV_TERMS_FIXED);
        // Each radio button or check box that asks for a choice turns red until one is made, and
        // holds OK meanwhile.
        EXPECT_TRUE(DrawnRed(dialog, IDC_INV_TERMS_FIXED));
        EXPECT_FALSE(ItemEnabled(dialog, IDOK));
        ChooseText(dialog, IDC_INV_TERMS_FIXED_LIST, "Net 30");
        EXPECT_FALSE(DrawnRed(dialog, IDC_INV_TERMS_FIXED));
        ChooseRadio(dialog, kShippingRadios, IDC_INV_SHIPPING_FIXED);
        EXPECT_TRUE(DrawnRed(dialog, IDC_INV_SHIPPING_FIXED));
        ChooseText(dialog, IDC_INV_SHIPPING_FIXED_LIST, "UPS Ground");
        // Turning the shipping line on asks for a shipping item, whose label stays red until one
        // is chosen.
        Click(dialog, IDC_INV_SHIPPING_LINE);
        EXPECT_TRUE(DrawnRed(dialog, IDC_INV_SHIPPING_ITEM_LABEL));
        Click(dialog, IDC_INV_OTHER_CHARGES);
        EXPECT_TRUE(DrawnRed(dialog, IDC_INV_OTHER_ITEM_LABEL));
        EXPECT_FALSE(ItemEnabled(dialog, IDOK));
        ChooseText(dialog, IDC_INV_SHIPPING_ITEM, "Freight:Shipping");
        ChooseText(dialog, IDC_INV_OTHER_ITEM, "Coupon");
        EXPECT_FALSE(DrawnRed(dialog, IDC_INV_OTHER_ITEM_LABEL));
        EXPECT_TRUE(ItemEnabled(dialog, IDOK));
        Press(dialog, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    CProgramSettings settings;
    CStoreProfile profile(&settings, kStoreKey, 0);
    ASSERT_EQ(profile.Reload(), 0);
    const COrderSettings& block = profile.m_invoiceSettings;
    EXPECT_EQ(block.m_customer, "");
    EXPECT_EQ(block.m_salesRep, "");
    EXPECT_EQ(block.m_syncTerms, 2);
    // The fixture's ListIDs for Net 30 and UPS Ground, the entries chosen above.
    EXPECT_EQ(block.m_syncTermsFixed, "80000030-1600000000");
    EXPECT_EQ(block.m_syncShippingFixed, "80000032-1600000000");
    EXPECT_EQ(block.m_syncShippingLineItem, kFreightShipping);
    EXPECT_EQ(block.m_syncOtherChargeLineItem, kCoupon);
    // Tax by QuickBooks was stored as 0.
    EXPECT_EQ(block.m_syncTax, 0);
}

// A QuickBooks list that could not be loaded is not an empty one: its
// stored choices stay, the status line names it, OK keeps them. "No match"
// is an empty list, whose stored choice is gone.
TEST_F(InvoiceSettingsDialog, AListThatFailedToLoadKeepsItsStoredChoices)
{
    struct Case {
        const char* request;
        int mode;
        const char* what;  // null: the list is simply empty
        const char* statusCode;
        // Member pointer to the one value the no-match case empties; null for the load-failure
        // cases.
        std::string COrderSettings::*cleared;  // no match: the value that goes
    } cases[] = {
        {"SalesRepQueryRq", ORDER_INVOICE, "sales reps", "3100", nullptr},
        {"CustomerQueryRq", ORDER_INVOICE, "customers", "3100", nullptr},
        {"TermsQueryRq", ORDER_INVOICE, "terms", "3100", nullptr},
        {"PaymentMethodQueryRq", ORDER_SALES_RECEIPT, "payment methods", "3100", nullptr},
        {"ShipMethodQueryRq", ORDER_SALES_ORDER, "ship methods", "3100", nullptr},
        {"ItemOtherChargeQueryRq", ORDER_INVOICE, "other charge items", "3100", nullptr},
        {"ItemSalesTaxQueryRq", ORDER_INVOICE, "sales tax items", "3100", nullptr},
        {"SalesRepQueryRq", ORDER_INVOICE, nullptr, "1", &COrderSettings::m_salesRep},
        {"CustomerQueryRq", ORDER_INVOICE, nullptr, "1", &COrderSettings::m_customer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " " + c.statusCode);
        WriteBlock(c.mode, [&](COrderSettings& block) {
            FillBlock(block);
            // Sales receipts take a payment method as their fixed choice.
            if (c.mode == ORDER_SALES_RECEIPT)
                block.m_syncTermsFixed = kVisaMethod;
        });
        // Captured after the write, to show a failed load changes nothing.
        std::string before = StoredBlock(c.mode);
        ASSERT_TRUE(qbsim::AddFault(std::string("{\"kind\": \"status\", \"request\": \"") + c.request +
                                    "\", \"statusCode\": " + c.statusCode + ", \"repeat\": \"always\"}"));
        std::string status;
        bool okEnabled = false;
        INT_PTR result = RunSettings(c.mode, [&](HWND dialog) {
            status = ItemText(dialog, IDC_INV_LOAD_STATUS);
            okEnabled = ItemEnabled(dialog, IDOK);
            // OK if it is enabled, else Cancel, so the dialog always closes and a held OK shows as
            // an assertion failure.
            Press(dialog, okEnabled ? IDOK : IDCANCEL);
        });
        ASSERT_TRUE(qbsim::ClearFaults());
        ASSERT_TRUE(okEnabled) << status;
        ASSERT_EQ(result, IDOK);
        if (c.what != nullptr) {
            // The status line must begin with the list's name.
            EXPECT_EQ(status.rfind(std::string("The ") + c.what + " could not be loaded", 0), 0u) << status;
            EXPECT_NE(status.find("The stored choices are kept."), std::string::npos) << status;
            EXPECT_EQ(StoredBlock(c.mode), before);
        } else {
            EXPECT_EQ(status, "");
            COrderSettings expected;
            FillBlock(expected);
            // Only the value tied to the empty list is cleared; every other stored choice stays.
            expected.*c.cleared = "";
            EXPECT_EQ(StoredBlock(c.mode), BlockText(expected));
        }
    }
}

TEST_F(InvoiceSettingsDialog, ASessionThatCannotBeginEndsTheDialogWithItsError)
{
    WriteBlock(ORDER_INVOICE, FillBlock);
    std::string before = StoredBlock(ORDER_INVOICE);
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"hresult\", \"call\": \"BeginSession\", \"hresult\": \"0x80040408\"}"));
    bool driven = false;
    // The driver never runs: the dialog ends before it is shown.
    INT_PTR result = RunSettings(ORDER_INVOICE, [&](HWND) { driven = true; });
    // A session that cannot start ends the dialog as Cancel, with one error box and the block left
    // unchanged.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(driven);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].rfind("Error|", 0), 0u) << m_boxes[0];
    EXPECT_EQ(m_boxTypes[0], static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(StoredBlock(ORDER_INVOICE), before);
}

// The Orders dialog's three buttons open the settings of their own block;
// a block confirmed there is in the profile even when the Orders dialog is
// then cancelled, and reaches the registry with the next save.
TEST_F(InvoiceSettingsDialog, TheOrdersDialogOpensEachBlocksSettings)
{
    // Shipping from store (1) in the invoice block must still be there after that block's settings
    // dialog is cancelled.
    WriteBlock(ORDER_INVOICE, [](COrderSettings& block) { block.m_syncShipping = 1; });
    {
        CProgramSettings settings;
        CStoreProfile profile(&settings, kStoreKey, 0);
        ASSERT_EQ(profile.Reload(), 0);
        // Order sync is on, so the block buttons are enabled in the Orders dialog.
        profile.m_orderSyncFlags = 1;
        ASSERT_EQ(profile.Save(), 0);
    }
    std::vector<std::string> titles;
    CProgramSettings settings;
    settings.Load();
    CStoreProfile profile(&settings, kStoreKey, 0);
    // The profile in memory is what the checks look at after the Orders dialog; nothing saves it
    // in between.
    ASSERT_EQ(profile.Reload(), 0);
    SetModalDriver([&](HWND dialog) {
        std::string title = WindowText(dialog);
        titles.push_back(title);
        // The Orders dialog opens each block's settings in turn, then is cancelled.
        if (title == "Properties: Orders") {
            Press(dialog, IDC_ORD_INVOICES);
            Press(dialog, IDC_ORD_SALES_RECEIPTS);
            Press(dialog, IDC_ORD_SALES_ORDERS);
            Press(dialog, IDCANCEL);
        } else if (title == "Properties: Orders: Sales Receipt Settings") {
            // Only the sales receipt block is confirmed.
            Type(dialog, IDC_INV_PREFIX, "SR-");
            Press(dialog, IDOK);
        } else {
            // The other two blocks are edited and then cancelled.
            Type(dialog, IDC_INV_PREFIX, "nope");
            Press(dialog, IDCANCEL);
        }
    });
    COrdersPropertiesDlg orders(nullptr, &settings, &profile);
    EXPECT_EQ(orders.DoModal(), IDCANCEL);
    SetModalDriver(nullptr);
    EXPECT_EQ(titles, (std::vector<std::string>{"Properties: Orders", "Properties: Orders: Invoice Settings",
                                                "Properties: Orders: Sales Receipt Settings",
                                                "Properties: Orders: Sales Order Settings"}));
    EXPECT_TRUE(m_boxes.empty());
    // The confirmed prefix is in the profile although Orders was cancelled; the cancelled blocks
    // kept their empty prefixes.
    EXPECT_EQ(profile.m_salesReceiptSettings.m_prefix, "SR-");
    EXPECT_EQ(profile.m_invoiceSettings.m_prefix, "");
    EXPECT_EQ(profile.m_invoiceSettings.m_syncShipping, 1);
    EXPECT_EQ(profile.m_salesOrderSettings.m_prefix, "");
}

}  // namespace
