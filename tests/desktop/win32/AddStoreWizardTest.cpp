// The Add Store Wizard under Wine, driven as a person would drive it (only
// enabled, visible buttons are pressed), against the QuickBooks company
// simulator behind the registered request processor and the store
// simulator over WinInet.
#include "desktop/win32/AddStoreWizard.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "common/TestRegistry.h"
#include "desktop/AddStoreFinish.h"
#include "support/StoreSimControl.h"
#include "desktop/WizardResource.h"
#include "framework/win32/FileDialog.h"
#include "framework/win32/MessageBox.h"
#include "framework/win32/ModalDriver.h"
#include "support/QBSim.h"
#include "support/win32/Press.h"

namespace wizard {

const int kBack = 0x3023;
const int kNext = 0x3024;
const int kFinish = 0x3025;

// Zero-based positions of the pages as the sheet holds them; tests compare them with PageIndexOf,
// which asks the sheet through PSM_HWNDTOINDEX, so this order has to follow the sheet's page
// order.
enum PageIndex { WELCOME, COMPANY_FILE, STORE_LOGIN, STOREFRONT, SYNC_ITEMS, ORDER_STYLE, READY };

// Asks the sheet for the window of the page shown now; every per-page helper below goes through
// it, so each acts on whatever page is current at the moment of its call.
inline HWND Page(HWND sheet)
{
    return reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// PSM_HWNDTOINDEX gives -1 for a window that is not one of the sheet's pages, which Run's driver
// uses to tell that no page is left.
inline int PageIndexOf(HWND sheet)
{
    return static_cast<int>(::SendMessageA(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(Page(sheet)), 0));
}

// The three wizard buttons as "BNF" (pressable) or "-" per button.
inline std::string Buttons(HWND sheet)
{
    // One character per button in Back, Next, Finish order; for example, Back and Next pressable
    // with Finish disabled gives "BN-".
    std::string state;
    state += CanPress(sheet, kBack) ? 'B' : '-';
    state += CanPress(sheet, kNext) ? 'N' : '-';
    state += CanPress(sheet, kFinish) ? 'F' : '-';
    // Finish shows on every page, enabled or not.
    if (!::IsWindowVisible(::GetDlgItem(sheet, kFinish)))
        state += " (Finish hidden)";
    return state;
}

// Types into an edit of the current page (the edit tells the page).
inline void Type(HWND sheet, int id, const char* text)
{
    // The edit is looked up on the current page only, so an id that belongs to another page fails
    // the check below.
    HWND edit = ::GetDlgItem(Page(sheet), id);
    // A fatal assertion inside a helper only returns from the helper, and the calling driver goes
    // on; Run's driver cancels a sheet left open this way.
    ASSERT_TRUE(edit != nullptr && ::IsWindowEnabled(edit) && ::IsWindowVisible(edit)) << "edit " << id;
    ::SetWindowTextA(edit, text);
}

// A missing control leaves the zeroed buffer untouched, giving ""; longer text is cut to fit the
// 1024-byte buffer.
inline std::string Text(HWND sheet, int id)
{
    char text[1024] = {};
    ::GetDlgItemTextA(Page(sheet), id, text, sizeof text);
    return text;
}

// Every text of the current page's controls, one after another.
inline std::string PageTexts(HWND sheet)
{
    std::string all;
    // Only the page's direct children are visited, in Z order. Each text is followed by a newline,
    // so a searched phrase has to lie within one control's text.
    for (HWND child = ::GetWindow(Page(sheet), GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char text[1024] = {};
        ::GetWindowTextA(child, text, sizeof text);
        all += text;
        all += '\n';
    }
    return all;
}

// Clicks a check box of the current page as the mouse would.
inline void Click(HWND sheet, int id)
{
    // The page is fetched once so that the check and the click hit the same window.
    HWND page = Page(sheet);
    // CanPress is asked of the page, not the sheet, because the check box is the page's child.
    ASSERT_TRUE(CanPress(page, id)) << "control " << id;
    ::SendMessageA(::GetDlgItem(page, id), BM_CLICK, 0, 0);
}

inline bool Checked(HWND sheet, int id)
{
    // Only BST_CHECKED counts; an indeterminate box reads as unchecked.
    return ::IsDlgButtonChecked(Page(sheet), id) == BST_CHECKED;
}

inline std::vector<std::string> ListItems(HWND sheet)
{
    HWND list = ::GetDlgItem(Page(sheet), IDC_WIZ_STORE_LIST);
    std::vector<std::string> items;
    // LB_GETCOUNT gives LB_ERR (-1) on failure, and the loop then runs zero times, giving an empty
    // list.
    const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[512] = {};
        ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        // Items come back in list-box order, which for a sorted list is alphabetical rather than
        // the order the store sent them.
        items.push_back(text);
    }
    return items;
}

inline std::string SelectedStore(HWND sheet)
{
    HWND list = ::GetDlgItem(Page(sheet), IDC_WIZ_STORE_LIST);
    // LB_GETCURSEL gives LB_ERR (-1) when nothing is selected, which is returned as an empty
    // string.
    const int index = static_cast<int>(::SendMessageA(list, LB_GETCURSEL, 0, 0));
    if (index < 0)
        return std::string();
    char text[512] = {};
    ::SendMessageA(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
}

inline void SelectStore(HWND sheet, const char* name)
{
    HWND page = Page(sheet);
    HWND list = ::GetDlgItem(page, IDC_WIZ_STORE_LIST);
    // A start index of -1 searches the whole list from the top; LB_FINDSTRINGEXACT matches the
    // whole string without regard to case.
    const int index = static_cast<int>(::SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(name)));
    // A name not in the list fails here before anything is selected. LB_SETCURSEL raises no
    // LBN_SELCHANGE, so after selecting, the helper sends the page the notification a click would;
    // that is what makes the page record the choice in the profile and update Next.
    ASSERT_GE(index, 0) << name;
    ::SendMessageA(list, LB_SETCURSEL, index, 0);
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_WIZ_STORE_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

inline void ChooseOrderStyle(HWND sheet, int index)
{
    HWND page = Page(sheet);
    // CB_SETCURSEL likewise raises no CBN_SELCHANGE, so the page is sent it by hand. The index is
    // zero-based: 1 picks the second entry, which the first test reads back as "Sales Receipts".
    HWND combo = ::GetDlgItem(page, IDC_WIZ_ORDER_STYLE);
    ::SendMessageA(combo, CB_SETCURSEL, index, 0);
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_WIZ_ORDER_STYLE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// One message box as the wizard asked for it. The type keeps all of its MB_ flags, so tests mask
// it with MB_ICONMASK to compare only the icon.
struct Box {
    std::string text;
    std::string caption;
    UINT type;
};

// What every wizard test shares: a registry of its own, both simulators
// reset, a module file the store accepts, and the boxes the wizard shows.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both simulators are reset before each test so that no state carries over from an earlier
        // test; a zero store port fails the test before anything is written.
        ASSERT_TRUE(qbsim::UseInThisProcess());
        ASSERT_TRUE(qbsim::Reset());
        ASSERT_NE(0, storesim::Port());
        ASSERT_TRUE(storesim::Reset());
        // The module file is written fresh in the working directory; the numeric version set on
        // the settings below corresponds to the version text written into it.
        FILE* file = std::fopen(kModuleFile, "wb");
        ASSERT_NE(nullptr, file);
        std::fputs("connector module version=5.0300\n", file);
        std::fclose(file);
        m_settings.m_moduleFile = kModuleFile;
        m_settings.m_moduleVersion = 50300;
        // Every box is recorded instead of shown and answered with IDOK, so the wizard never
        // blocks on a dialog; a null text or caption is stored as "".
        SetMessageBoxResponder([this](const char* text, const char* caption, UINT type) {
            m_boxes.push_back(Box{text ? text : "", caption ? caption : "", type});
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The responders capture this fixture or a test's locals, so they are cleared before those
        // are gone; otherwise a later call would reach destroyed objects.
        SetMessageBoxResponder(nullptr);
        SetModalDriver(nullptr);
        CFileDialog::SetResponder(nullptr);
        std::remove(kModuleFile);
        storesim::Reset();
        // Faults a test added with AddFault are cleared so the next test starts without them.
        qbsim::ClearFaults();
    }

    // Runs the wizard on the profile with the driver; the sheet's result.
    INT_PTR Run(CStoreProfile& profile, std::function<void(HWND)> drive)
    {
        // The driver captures drive by reference, which stays valid only while DoModal runs; that
        // is why the driver is cleared as soon as DoModal returns.
        SetModalDriver([&](HWND sheet) {
            drive(sheet);
            // A driver that stopped early (a failed check) ends the wizard.
            if (::IsWindow(sheet) && ::IsWindowVisible(sheet) && CanPress(sheet, IDCANCEL) &&
                PageIndexOf(sheet) >= 0 && !m_ended)
                ::SendMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        });
        // Reset before each wizard. Finish and the tests' own Cancel presses set it, so the driver
        // does not send a second IDCANCEL to a sheet already told to end.
        m_ended = false;
        // The tests read the profile both while the sheet is up and after it closes, to see what
        // each page put into it.
        CAddStoreWizard wizard(nullptr, profile);
        // Holds ID_WIZFINISH after Finish and IDCANCEL after Cancel, as the tests expect.
        const INT_PTR result = wizard.DoModal();
        SetModalDriver(nullptr);
        return result;
    }

    void Next(HWND sheet) { ASSERT_TRUE(Press(sheet, kNext)); }
    void Back(HWND sheet) { ASSERT_TRUE(Press(sheet, kBack)); }
    void Finish(HWND sheet)
    {
        // Set before the press, so the driver's check after drive returns never cancels a wizard
        // that is finishing.
        m_ended = true;
        ASSERT_TRUE(Press(sheet, kFinish));
    }

    // The quickest way through: the sample company, the demo store's login,
    // the given store, orders on.
    void WalkToReady(HWND sheet, const char* store = "Main Store")
    {
        // Page indices are checked only after the presses that call out to a simulator, where a
        // failure would keep the sheet on the same page.
        Next(sheet);
        Type(sheet, IDC_WIZ_COMPANY_FILE, "C:\\Company\\Hollis.QBW");
        Next(sheet);
        ASSERT_EQ(STORE_LOGIN, PageIndexOf(sheet));
        Type(sheet, IDC_WIZ_URL, storesim::AdminUrl().c_str());
        Type(sheet, IDC_WIZ_LOGIN, "admin");
        Type(sheet, IDC_WIZ_PASSWORD, "Secret 1!");
        Next(sheet);
        ASSERT_EQ(STOREFRONT, PageIndexOf(sheet));
        SelectStore(sheet, store);
        Next(sheet);
        // Orders start unchecked (the first test shows this), so one click turns them on and the
        // walk passes Order Style: the next press leaves Synchronized Items, the one after leaves
        // Order Style.
        Click(sheet, IDC_WIZ_SYNC_ORDERS);
        Next(sheet);
        Next(sheet);
        ASSERT_EQ(READY, PageIndexOf(sheet));
    }

    // The picture of an exterior page fills its panel, the template's 109
    // by 193 dialog units at the display's scaling, to the pixel.
    void ExpectPictureFillsItsPanel(HWND sheet)
    {
        HWND page = reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        HWND picture = ::GetDlgItem(page, IDC_WIZ_PICTURE);
        ASSERT_NE(nullptr, picture);
        // The panel's size in dialog units; MapDialogRect turns it into pixels with the page's
        // font, so the expected size follows the display's scaling.
        RECT panel = {0, 0, 109, 193};
        ::MapDialogRect(page, &panel);
        RECT shown;
        ::GetWindowRect(picture, &shown);
        ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&shown), 2);
        // The picture's screen rectangle was mapped into page coordinates as two points (top-left,
        // bottom-right), so it compares directly with the panel, which starts at the page's
        // origin.
        EXPECT_EQ(shown.left, panel.left);
        EXPECT_EQ(shown.top, panel.top);
        EXPECT_EQ(shown.right, panel.right);
        EXPECT_EQ(shown.bottom, panel.bottom);
        // GetObjectA returns 0 for a null or invalid handle, so a picture without a bitmap fails
        // the next check rather than yielding a zeroed size.
        auto bitmap = reinterpret_cast<HBITMAP>(::SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
        BITMAP size = {};
        ASSERT_NE(0, ::GetObjectA(bitmap, sizeof size, &size));
        // The bitmap itself must be the panel's pixel size, so a bitmap left at a different size
        // fails here even when the control fills the panel.
        EXPECT_EQ(size.bmWidth, panel.right - panel.left);
        EXPECT_EQ(size.bmHeight, panel.bottom - panel.top);
    }

    // A relative name, so the file lands in the working directory; TearDown removes it.
    static constexpr const char* kModuleFile = "tandrel-wizard-module.vnx";
    // Declared first, so it is constructed before the other members and destroyed after them.
    qbsim::CApartmentScope m_com;
    ScopedRegistry m_registry;
    CProgramSettings m_settings;
    std::vector<Box> m_boxes;
    bool m_ended = false;
};

TEST_F(WizardTest, EveryPageValidatesAndNavigates)
{
    // The profile is tied to the fixture's settings, which carry the module file and its version.
    CStoreProfile profile(&m_settings);
    std::vector<std::string> seen;
    const INT_PTR result = Run(profile, [&](HWND sheet) {
        // Welcome: Next only; Finish shown but disabled.
        EXPECT_EQ(WELCOME, PageIndexOf(sheet));
        EXPECT_EQ("-N-", Buttons(sheet));
        ExpectPictureFillsItsPanel(sheet);
        Next(sheet);

        // Company File: Next follows the path.
        EXPECT_EQ(COMPANY_FILE, PageIndexOf(sheet));
        EXPECT_EQ("B--", Buttons(sheet));
        Type(sheet, IDC_WIZ_COMPANY_FILE, "C:\\x.QBW");
        EXPECT_EQ("BN-", Buttons(sheet));
        // Clearing the edit disables Next again, so Next follows whether the path is empty, not
        // just the first entry.
        Type(sheet, IDC_WIZ_COMPANY_FILE, "");
        EXPECT_EQ("B--", Buttons(sheet));
        std::string filter;
        // Pressing Browse calls this responder instead of a real dialog; it records the filter it
        // is given and returns the chosen path.
        CFileDialog::SetResponder([&](BOOL open, const char* f, CString& path) {
            EXPECT_TRUE(open);
            filter = f;
            path = "C:\\Company\\Hollis.QBW";
            return IDOK;
        });
        ASSERT_TRUE(Press(Page(sheet), IDC_WIZ_BROWSE));
        EXPECT_EQ("QuickBooks Files (*.QBW)|*.QBW||", filter);
        EXPECT_EQ("C:\\Company\\Hollis.QBW", Text(sheet, IDC_WIZ_COMPANY_FILE));
        EXPECT_EQ("BN-", Buttons(sheet));
        // A company file QuickBooks cannot open keeps the user here with
        // QuickBooks' own text.
        ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"hresult\", \"call\": \"BeginSession\", \"hresult\": \"0x8004040A\"}"));
        Next(sheet);
        EXPECT_EQ(COMPANY_FILE, PageIndexOf(sheet));
        ASSERT_EQ(1u, m_boxes.size());
        EXPECT_EQ("Error", m_boxes[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_ICONSTOP), m_boxes[0].type & MB_ICONMASK);
        EXPECT_FALSE(m_boxes[0].text.empty());
        // No session is kept after the failed attempt; the retry that follows opens one.
        EXPECT_EQ(nullptr, profile.GetQBSession());
        m_boxes.clear();
        Next(sheet);
        EXPECT_EQ(STORE_LOGIN, PageIndexOf(sheet));
        EXPECT_NE(nullptr, profile.GetQBSession());
        EXPECT_EQ("C:\\Company\\Hollis.QBW", profile.m_qbFile);

        // Store Login: Next only with all three fields; each goes into the
        // profile at once.
        EXPECT_EQ("B--", Buttons(sheet));
        Type(sheet, IDC_WIZ_URL, storesim::AdminUrl().c_str());
        Type(sheet, IDC_WIZ_LOGIN, "admin");
        EXPECT_EQ("B--", Buttons(sheet));
        Type(sheet, IDC_WIZ_PASSWORD, "wrong");
        EXPECT_EQ("BN-", Buttons(sheet));
        EXPECT_EQ(storesim::AdminUrl(), profile.m_merchantUrl);
        EXPECT_EQ("admin", profile.m_merchantLogin);
        EXPECT_EQ("wrong", profile.m_merchantPassword);
        // The wrong password is rejected when the store list is downloaded, so the page stays and
        // one error box appears; find() returning 0 checks that the box starts with the text and
        // lets it say more.
        Next(sheet);
        EXPECT_EQ(STORE_LOGIN, PageIndexOf(sheet));
        ASSERT_EQ(1u, m_boxes.size());
        EXPECT_EQ("Error", m_boxes[0].caption);
        EXPECT_EQ(0u, m_boxes[0].text.find("The Add Store Wizard was unable to download the list of Stores\nfrom your "
                                            "Kestrine installation.\n\nPlease verify that the URL, Login, and "
                                            "Password are correct, and try again."))
            << m_boxes[0].text;
        m_boxes.clear();
        Type(sheet, IDC_WIZ_PASSWORD, "Secret 1!");
        Next(sheet);

        // Storefront: Next once a store is chosen.
        EXPECT_EQ(STOREFRONT, PageIndexOf(sheet));
        EXPECT_EQ(std::vector<std::string>{"Main Store"}, ListItems(sheet));
        EXPECT_EQ("B--", Buttons(sheet));
        SelectStore(sheet, "Main Store");
        EXPECT_EQ("BN-", Buttons(sheet));
        // Choosing a store puts its code and name into the profile; the store simulator, reset in
        // SetUp, lists this one store.
        EXPECT_EQ("S1", profile.m_merchantCode);
        EXPECT_EQ("Main Store", profile.m_merchantName);
        // Back and Next again downloads the list again and keeps the choice.
        storesim::ClearJournal();
        Back(sheet);
        EXPECT_EQ(STORE_LOGIN, PageIndexOf(sheet));
        EXPECT_EQ("Secret 1!", Text(sheet, IDC_WIZ_PASSWORD));
        Next(sheet);
        EXPECT_EQ(STOREFRONT, PageIndexOf(sheet));
        EXPECT_NE(std::string::npos, storesim::Journal().find("StoreList_Load_Query"));
        EXPECT_EQ("Main Store", SelectedStore(sheet));
        EXPECT_EQ("BN-", Buttons(sheet));
        Next(sheet);

        // Synchronized Items: with orders off, Next skips the order style.
        EXPECT_EQ(SYNC_ITEMS, PageIndexOf(sheet));
        EXPECT_EQ("BN-", Buttons(sheet));
        EXPECT_FALSE(Checked(sheet, IDC_WIZ_SYNC_ORDERS));
        Click(sheet, IDC_WIZ_SYNC_PRODUCTS);
        Click(sheet, IDC_WIZ_SYNC_CUSTOMERS);
        // Each click updates the profile at once; unchecking customers later sets their flags to
        // 0.
        EXPECT_EQ(19, profile.m_productSyncFlags);
        EXPECT_EQ(19, profile.m_customerSyncFlags);
        Next(sheet);
        EXPECT_EQ(READY, PageIndexOf(sheet));
        // On Ready, Next is no longer pressable and Finish is.
        EXPECT_EQ("B-F", Buttons(sheet));
        Back(sheet);
        EXPECT_EQ(SYNC_ITEMS, PageIndexOf(sheet));
        EXPECT_TRUE(Checked(sheet, IDC_WIZ_SYNC_PRODUCTS));
        Click(sheet, IDC_WIZ_SYNC_CUSTOMERS);
        EXPECT_EQ(0, profile.m_customerSyncFlags);
        Click(sheet, IDC_WIZ_SYNC_ORDERS);
        EXPECT_EQ(1, profile.m_orderSyncFlags);
        Next(sheet);

        // Order style: the default payment row's document type.
        EXPECT_EQ(ORDER_STYLE, PageIndexOf(sheet));
        EXPECT_EQ("BN-", Buttons(sheet));
        EXPECT_EQ("Invoices", Text(sheet, IDC_WIZ_ORDER_STYLE));
        // The second entry; after Back the combo shows "Sales Receipts", so the choice survives
        // leaving the page.
        ChooseOrderStyle(sheet, 1);
        EXPECT_EQ(ORDER_SALES_RECEIPT, profile.GetDefaultPaymentMapping()->m_recordType);
        Next(sheet);
        EXPECT_EQ(READY, PageIndexOf(sheet));
        ExpectPictureFillsItsPanel(sheet);
        // Finish adds what is missing of four items: shipping, other
        // charges and the two tax items.
        EXPECT_NE(std::string::npos, PageTexts(sheet).find("Up to four new QuickBooks items will be created"));
        Back(sheet);
        EXPECT_EQ(ORDER_STYLE, PageIndexOf(sheet));
        EXPECT_EQ("Sales Receipts", Text(sheet, IDC_WIZ_ORDER_STYLE));
        Next(sheet);
        Finish(sheet);
    });
    EXPECT_EQ(ID_WIZFINISH, result);
    // The outdated demo module was upgraded to the required version: no
    // warning.
    EXPECT_TRUE(m_boxes.empty()) << (m_boxes.empty() ? "" : m_boxes[0].text);
    // These ids come from the company simulator's accounts and are filled in by Finish.
    EXPECT_EQ("80000041-1600000000", profile.GetDefaultPaymentMapping()->m_account);  // Undeposited Funds
    EXPECT_EQ("80000010-1600000000", profile.m_productAccountIncome);
    // The store simulator's state reports the module at the version written to the module file in
    // SetUp.
    EXPECT_NE(std::string::npos, storesim::State().find("\"version\": \"5.0300\""));
}

TEST_F(WizardTest, CancelReturnsCancelAndDoesNoFinishWork)
{
    CStoreProfile profile(&m_settings);
    const INT_PTR result = Run(profile, [&](HWND sheet) {
        WalkToReady(sheet);
        // Cleared after the walk so that only requests caused by Cancel itself could appear.
        storesim::ClearJournal();
        // Set before pressing, so the driver does not send a second IDCANCEL.
        m_ended = true;
        ASSERT_TRUE(Press(sheet, IDCANCEL));
    });
    EXPECT_EQ(IDCANCEL, result);
    // Neither the item requests Finish sends to the company simulator nor the module request it
    // sends to the store appear in the journals.
    EXPECT_EQ(std::string::npos, qbsim::Journal().find("ItemOtherChargeAddRq"));
    EXPECT_EQ(std::string::npos, storesim::Journal().find("UMOD"));
}

// The store list in each form the platform versions give it.
TEST_F(WizardTest, StoreListInEachPlatformForm)
{
    struct Case {
        const char* platform;
        const char* function;  // what the list request names
    };
    // Platforms from oldest to newest; the function named in the list request changes between 8.99
    // and 9.07.00.
    const Case cases[] = {
        {"5.02", "LNAV"},
        {"8.99", "LNAV"},
        {"9.07.00", "StoreList_Load_Query"},
        {"10.05.00", "StoreList_Load_Query"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        // Load replaces the simulator's state: the login, the platform version and three stores
        // given out of alphabetical order, one with an ampersand in its name.
        ASSERT_TRUE(storesim::Load(std::string("{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": "
                                               "{\"version\": \"") +
                                   c.platform +
                                   "\"}, \"stores\": [{\"code\": \"Z9\", \"name\": \"Zeta Outlet\"}, {\"code\": "
                                   "\"A1\", \"name\": \"Alpha & Sons\"}, {\"code\": \"M5\", \"name\": \"Main\"}]}"));
        CStoreProfile profile(&m_settings);
        Run(profile, [&](HWND sheet) {
            Next(sheet);
            Type(sheet, IDC_WIZ_COMPANY_FILE, "C:\\Company\\Hollis.QBW");
            Next(sheet);
            Type(sheet, IDC_WIZ_URL, storesim::AdminUrl().c_str());
            Type(sheet, IDC_WIZ_LOGIN, "admin");
            Type(sheet, IDC_WIZ_PASSWORD, "Secret 1!");
            // Cleared right before Next, so the function found must belong to the list download.
            storesim::ClearJournal();
            Next(sheet);
            ASSERT_EQ(STOREFRONT, PageIndexOf(sheet));
            EXPECT_NE(std::string::npos, storesim::Journal().find(c.function));
            // The list box sorts the names.
            EXPECT_EQ((std::vector<std::string>{"Alpha & Sons", "Main", "Zeta Outlet"}), ListItems(sheet));
            SelectStore(sheet, "Alpha & Sons");
            EXPECT_EQ("A1", profile.m_merchantCode);
            // Each case ends with Cancel; the sheet's result is not checked.
            m_ended = true;
            ASSERT_TRUE(Press(sheet, IDCANCEL));
        });
        // m_boxes is not cleared between cases, so this also shows that no earlier case raised a
        // box.
        EXPECT_TRUE(m_boxes.empty());
    }
}

// Finish against stores in each module state: the boxes the user sees.
TEST_F(WizardTest, FinishInstallsOrUpgradesTheModuleAndWarns)
{
    struct Case {
        const char* name;
        const char* platform;
        const char* module;
        // The boxes expected after Finish, in order; each is compared with AddStoreWarningText.
        std::vector<AddStoreWarning> warnings;
        // A request function that Finish must send to the store in this case.
        const char* journalHolds;
    };
    const Case cases[] = {
        {"missing: installed", "{\"version\": \"9.07.00\"}", "{\"installed\": false}", {}, "IMOD"},
        {"outdated: upgraded", "{\"version\": \"9.07.00\"}",
         "{\"installed\": true, \"version\": \"5.0100\", \"install_id\": 4}", {}, "UMOD"},
        {"upgraded but still wrong", "{\"version\": \"9.07.00\"}",
         "{\"installed\": true, \"version\": \"5.0100\", \"install_id\": 4, \"report_version\": \"5.0200\"}",
         {ADD_STORE_WARNING_VERIFY}, "UMOD"},
        {"version unknown", "{\"version\": \"9.07.00\", \"about_text\": \"Kestrine\"}",
         "{\"installed\": true, \"version\": \"5.0300\", \"install_id\": 4}", {ADD_STORE_WARNING_VERSION}, "SMOD"},
        {"5.02 without the patch", "{\"version\": \"5.02\", \"patches\": [\"other\"]}",
         "{\"installed\": true, \"version\": \"5.0300\", \"install_id\": 4}", {ADD_STORE_WARNING_PATCH}, "PATC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(storesim::Load(std::string("{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": ") +
                                   c.platform + ", \"module\": " + c.module +
                                   ", \"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\"}]}"));
        // Boxes pile up across runs, so they are cleared for each case.
        m_boxes.clear();
        CStoreProfile profile(&m_settings);
        const INT_PTR result = Run(profile, [&](HWND sheet) {
            WalkToReady(sheet);
            // Cleared after the walk so that the expected request must come from Finish.
            storesim::ClearJournal();
            Finish(sheet);
        });
        EXPECT_EQ(ID_WIZFINISH, result);
        // The counts are asserted first, so that indexing c.warnings in the loop stays in range.
        ASSERT_EQ(c.warnings.size(), m_boxes.size());
        for (size_t i = 0; i < m_boxes.size(); ++i) {
            EXPECT_EQ(AddStoreWarningText(c.warnings[i]), m_boxes[i].text);
            EXPECT_EQ("Warning", m_boxes[i].caption);
            EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), m_boxes[i].type & MB_ICONMASK);
        }
        EXPECT_NE(std::string::npos, storesim::Journal().find(c.journalHolds));
        // Every case, warned or not, ends with the module assigned in the store's state.
        EXPECT_NE(std::string::npos, storesim::State().find("\"module_assigned\": true"));
    }
}

}  // namespace wizard
