// Quillet's windows in this process, against both simulators: menu events
// handed to the callback object, the delegation window's reference count
// and busy check, Download Orders and Retrieve Payment with the payment
// window.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "companion/win32/CompanionHarness.h"
#include "companion/win32/DelegationWindow.h"
#include "companion/win32/DownloadOrdersDlg.h"
#include "companion/win32/PaymentInfoWnd.h"
#include "companion/win32/QBEventCallbackProxy.h"
#include "companion/win32/QuilletResource.h"
#include "companion/win32/RetrievePaymentDlg.h"
#include "framework/win32/ComServer.h"
#include "store/StorePaymentField.h"
#include "support/win32/HeldStoreLock.h"
#include "support/win32/OwnWindow.h"
#include "sync/SyncResource.h"

using namespace companion_test;

namespace {

// Puts an in-memory registry in place for the whole test; m_registry is declared before
// m_previousRegistry, so it exists before the constructor's initializer hands it to
// SetRegistryApi.
class CompanionTest : public ::testing::Test {
protected:
    CompanionTest() : m_previousRegistry(SetRegistryApi(&m_registry))
    {
        // The count rises with each fixture, so every test gets its own log file; it is removed
        // before the test and again in the destructor.
        static int serial = 0;
        m_logPath = ::testing::TempDir() + "companion-" + std::to_string(++serial) + ".log";
        std::remove(m_logPath.c_str());
        // Creates the program key in the in-memory registry, so settings and profiles have a key
        // to write under.
        CRegKeyHolder program;
        program.Create(RegCurrentUser(), kProgramKeyPath);
    }
    ~CompanionTest() override
    {
        SetMessageBoxResponder(nullptr);
        SetModalDriver(nullptr);
        // Whatever a failed test left open goes before the registry does.
        for (const char* className : {"QuilletPaymentInfo"}) {
            while (HWND stray = FindOwnWindow(className, nullptr))
                ::DestroyWindow(stray);
        }
        // m_proxy is null once a test released it through ReleaseProxy, so it is never released
        // twice.
        if (m_proxy != nullptr)
            m_proxy->Release();
        // Tests that saw the window end set m_window to null, so a handle no longer valid, or
        // reused, is not destroyed.
        if (m_window != nullptr && ::IsWindow(m_hwnd))
            ::DestroyWindow(m_hwnd);
        // The registry goes back only after every window that could still write settings is gone.
        SetRegistryApi(m_previousRegistry);
        std::remove(m_logPath.c_str());
    }

    void SetUp() override
    {
        // SetUp must run in this order: both simulators reset, the store loaded with no
        // passphrase, the profile saved, then the association fields defined for its store code.
        ASSERT_TRUE(qbsim::UseInThisProcess()) << "the QuickBooks simulator is not running (QBSIM_DIR)";
        m_storePort = ReadSimNumber("STORESIM_DIR", "port");
        ASSERT_NE(0, m_storePort) << "the store simulator is not running (STORESIM_DIR)";
        ASSERT_TRUE(qbsim::Reset());
        ASSERT_TRUE(storesim::Load(StoreState("")));

        CStoreProfile profile(&m_settings);
        FillProfile(profile, m_storePort, m_logPath);
        // Save returns 0 on success; the store code and key are read from the saved profile.
        ASSERT_EQ(0, profile.Save());
        m_storeCode = profile.GetStoreCode();
        m_storeKey = profile.GetStoreKey();
        ASSERT_TRUE(DefineAssociationFields(m_storeCode));

        // Every message box is recorded and answered with OK, so a test proves that no box
        // appeared by finding m_boxes empty.
        SetMessageBoxResponder([this](const char* text, const char* caption, UINT type) {
            m_boxes.push_back(Box{text, caption != nullptr ? caption : "", type});
            return IDOK;
        });
        // Every modal dialog's caption is recorded; m_modalAction, when set, handles the dialog in
        // place of the default OK, which otherwise closes completion dialogs at once.
        SetModalDriver([this](HWND dialog) {
            char caption[256] = "";
            ::GetWindowTextA(dialog, caption, sizeof caption);
            m_modals.push_back(caption);
            if (m_modalAction)
                m_modalAction(dialog, caption);
            else
                ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });

        // Once SetUp is done, the window's count is 1; each further proxy adds one, and so does
        // each open operation window (dialog or payment window).
        m_window = new CDelegationWindow();
        m_hwnd = m_window->GetHwnd();
        ASSERT_NE(nullptr, m_hwnd);
        m_proxy = new CQBEventCallbackProxy(m_window);
    }

    // What QuickBooks does: the callback with the event text.
    void Fire(const std::string& tag, const std::string& path = kCompanyFile)
    {
        // Widening char by char is correct only for ASCII text, which every event text and path
        // here is.
        const std::string text = EventText(tag, path);
        std::wstring wide(text.begin(), text.end());
        BSTR event = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        // inform returns S_OK even for text that is not XML, as the first test checks.
        EXPECT_EQ(S_OK, m_proxy->inform(event));
        ::SysFreeString(event);
        // The request arrives as a posted message.
        PumpUntil([] { return false; }, 50);
    }

    // m_proxy is nulled so the destructor does not release it a second time.
    void ReleaseProxy()
    {
        m_proxy->Release();
        m_proxy = nullptr;
    }

    std::string QBState() { return qbsim::State(); }
    // Returns up to 2000 characters of simulator state starting at the first "id": N, text, or an
    // empty string when the order is absent; callers search it for "processed".
    std::string StoreOrderState(int id)
    {
        const std::string state = storesim::State();
        const std::string marker = "\"id\": " + std::to_string(id) + ",";
        size_t at = state.find(marker);
        return at == std::string::npos ? std::string() : state.substr(at, 2000);
    }

    // Downloads the given orders through the dialog, pressing OK on the
    // completion dialog.
    void DownloadOrders(const char* orders)
    {
        // Expects the dialog to be gone right after OK: the run and its completion dialog,
        // answered by the modal driver, finish inside the click.
        Fire("DownloadOrders");
        ASSERT_NE(nullptr, m_window->m_downloadOrdersDlg);
        HWND dialog = m_window->m_downloadOrdersDlg->GetHwnd();
        // A null orders argument keeps the default All New Orders choice.
        if (orders != nullptr) {
            ::SendMessageA(::GetDlgItem(dialog, IDC_SPECIFIC_ORDERS), BM_CLICK, 0, 0);
            ::SetDlgItemTextA(dialog, IDC_ORDER_TEXT, orders);
        }
        ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        ASSERT_EQ(nullptr, m_window->m_downloadOrdersDlg);
    }

    CMemoryRegistry m_registry;
    // The registry interface in place before the fixture, restored by the destructor.
    CRegistryApi* m_previousRegistry;
    qbsim::CApartmentScope m_apartment;
    CProgramSettings m_settings;
    std::string m_logPath;
    std::string m_storeCode;
    std::string m_storeKey;
    int m_storePort = 0;
    std::vector<Box> m_boxes;
    std::vector<std::string> m_modals;
    // Empty by default; tests assign it to answer a particular modal dialog their own way.
    std::function<void(HWND, const std::string&)> m_modalAction;
    // A raw pointer: the window ends when its count reaches zero, after which tests set this to
    // null.
    CDelegationWindow* m_window = nullptr;
    HWND m_hwnd = nullptr;
    CQBEventCallbackProxy* m_proxy = nullptr;
};

TEST_F(CompanionTest, TheLastReleaseEndsTheWindowAndUnknownEventsDoNothing)
{
    EXPECT_EQ(1, m_window->GetRefCount());
    CQBEventCallbackProxy* second = new CQBEventCallbackProxy(m_window);
    EXPECT_EQ(2, m_window->GetRefCount());

    // An unknown tag, an empty tag and a 60-character tag all must open nothing and show no box.
    Fire("Refresh");
    Fire("");
    const std::string long_tag(60, 'S');
    Fire(long_tag);
    EXPECT_TRUE(m_boxes.empty());
    // Not XML at all: nothing either, and still S_OK.
    BSTR junk = ::SysAllocString(L"<<<not xml");
    EXPECT_EQ(S_OK, m_proxy->inform(junk));
    ::SysFreeString(junk);
    PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(m_boxes.empty());

    // Releasing one of two proxies keeps the window; releasing the last ends it.
    second->Release();
    EXPECT_TRUE(::IsWindow(m_hwnd));
    ReleaseProxy();
    EXPECT_FALSE(::IsWindow(m_hwnd));
    m_window = nullptr;
}

TEST_F(CompanionTest, ACloseEndsTheWindowAfterTheRunningOperationAndLeavesNoCallbackDangling)
{
    // Asked while a Synchronize runs (here from inside its completion
    // dialog): the run ends normally first.
    bool aliveDuringRun = false;
    // The close is sent from inside the completion dialog of the running Synchronize; the window
    // must survive it until the run returns.
    m_modalAction = [&](HWND complete, const std::string&) {
        ::SendMessageA(m_hwnd, WM_CLOSE, 0, 0);
        aliveDuringRun = ::IsWindow(m_hwnd) && CDelegationWindow::IsAlive(m_window);
        ::SendMessageA(complete, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    Fire("Synchronize");
    EXPECT_TRUE(aliveDuringRun);
    EXPECT_EQ(std::vector<std::string>{"Synchronization Complete"}, m_modals);
    for (const Box& box : m_boxes)
        ADD_FAILURE() << box.caption << ": " << box.text;
    // Then the window goes, though QuickBooks still holds the callback.
    EXPECT_FALSE(::IsWindow(m_hwnd));
    EXPECT_FALSE(CDelegationWindow::IsAlive(m_window));
    m_window = nullptr;
    // A late event and the late release find no window and touch none.
    Fire("RetrievePayment");
    ReleaseProxy();
}

// A close while the Retrieve Payment dialog is open is held back until that dialog ends, here by
// Cancel.
TEST_F(CompanionTest, ACloseWaitsForAnOpenOperationWindow)
{
    Fire("RetrievePayment");
    ASSERT_NE(nullptr, m_window->m_retrievePaymentDlg);
    HWND dialog = m_window->m_retrievePaymentDlg->GetHwnd();
    ::SendMessageA(m_hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(m_hwnd));
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_FALSE(::IsWindow(m_hwnd));
    m_window = nullptr;
    ReleaseProxy();

    // With nothing running, a close ends the window at once.
    CDelegationWindow* idle = new CDelegationWindow();
    HWND idleHwnd = idle->GetHwnd();
    CQBEventCallbackProxy* held = new CQBEventCallbackProxy(idle);
    ::SendMessageA(idleHwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(idleHwnd));
    held->Release();
}

TEST_F(CompanionTest, ACompanyFileNoProfileNamesIsReported)
{
    // The tag is lower case in one pass, which matches because tags are compared without case.
    for (const char* tag : {"synchronize", "DownloadOrders"}) {
        m_boxes.clear();
        Fire(tag, "D:\\Other\\Company.QBW");
        // A company file that no profile names yields exactly one stop-icon box per event and
        // opens no dialog.
        ASSERT_EQ(1u, m_boxes.size()) << tag;
        EXPECT_EQ("Unable to locate Synchronization Settings for Company File 'D:\\Other\\Company.QBW'",
                  m_boxes[0].text);
        EXPECT_EQ("Error", m_boxes[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONSTOP), m_boxes[0].type);
    }
    EXPECT_EQ(nullptr, m_window->m_downloadOrdersDlg);
    // A short name of the same file is another text: no match either.
    m_boxes.clear();
    // Paths are compared as text: a short name for the same file does not match.
    Fire("Synchronize", "C:\\Users\\Public\\Documents\\COMPAN~1\\HOLLIS~1.QBW");
    EXPECT_EQ(1u, m_boxes.size());
    // The count is back to 1, so a refused event leaves no reference behind.
    EXPECT_EQ(1, m_window->GetRefCount());
}

TEST_F(CompanionTest, SynchronizeRunsTheStoreOfTheOpenCompany)
{
    // The path differs from "QB File" only in letter case.
    std::string path = kCompanyFile;
    for (char& c : path)
        c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
    // The upper-cased path still finds the profile, so path comparison ignores letter case.
    Fire("Synchronize", path);
    // The run ends with the completion dialog, answered by the driver.
    EXPECT_EQ(nullptr, m_window->m_progressDlg);
    for (const Box& box : m_boxes)
        ADD_FAILURE() << box.caption << ": " << box.text;
    ASSERT_EQ(1u, m_modals.size());
    EXPECT_EQ("Synchronization Complete", m_modals[0]);
    const std::string state = QBState();
    // The profile's last order is 10, so the run downloads the store's newer orders.
    EXPECT_NE(std::string::npos, state.find("\"RefNumber\": \"11\"")) << "the run downloaded the new orders";
    EXPECT_NE(std::string::npos, state.find("\"RefNumber\": \"13\""));
    // After the run, no operation window holds a reference.
    EXPECT_EQ(1, m_window->GetRefCount());
}

TEST_F(CompanionTest, DownloadOrdersTakesTypedNumbersAndRanges)
{
    Fire("DownloadOrders");
    ASSERT_NE(nullptr, m_window->m_downloadOrdersDlg);
    // The open dialog holds the second reference.
    EXPECT_EQ(2, m_window->GetRefCount());
    HWND dialog = m_window->m_downloadOrdersDlg->GetHwnd();
    HWND ok = ::GetDlgItem(dialog, IDOK);
    HWND edit = ::GetDlgItem(dialog, IDC_ORDER_TEXT);
    EXPECT_TRUE(::IsWindowEnabled(ok));
    EXPECT_FALSE(::IsWindowEnabled(edit));
    // All New Orders is the default: the order text stays disabled and OK enabled; Specific Orders
    // enables the text and leaves OK enabled only while it holds some.
    EXPECT_EQ(BST_CHECKED, ::SendMessageA(::GetDlgItem(dialog, IDC_ALL_NEW_ORDERS), BM_GETCHECK, 0, 0));

    ::SendMessageA(::GetDlgItem(dialog, IDC_SPECIFIC_ORDERS), BM_CLICK, 0, 0);
    EXPECT_TRUE(::IsWindowEnabled(edit));
    EXPECT_FALSE(::IsWindowEnabled(ok));
    ::SetDlgItemTextA(dialog, IDC_ORDER_TEXT, "1");
    EXPECT_TRUE(::IsWindowEnabled(ok));
    ::SetDlgItemTextA(dialog, IDC_ORDER_TEXT, "");
    EXPECT_FALSE(::IsWindowEnabled(ok));

    // A second request only brings the dialog forward.
    Fire("DownloadOrders");
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(dialog, m_window->m_downloadOrdersDlg->GetHwnd());
    // Another operation is turned away with the busy box.
    Fire("RetrievePayment");
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ("Vant Tandrel is currently processing another operation.\n"
              "Please cancel or wait until that operation is finished.",
              m_boxes[0].text);
    EXPECT_EQ("Vant Tandrel: Operation in Progress", m_boxes[0].caption);
    EXPECT_EQ(nullptr, m_window->m_retrievePaymentDlg);
    m_boxes.clear();

    // A range too wide to run is refused with the dialog kept.
    ::SetDlgItemTextA(dialog, IDC_ORDER_TEXT, "13,1-4000000000");
    ::SendMessageA(ok, BM_CLICK, 0, 0);
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_NE(std::string::npos, m_boxes[0].text.find("'1-4000000000'")) << m_boxes[0].text;
    ASSERT_NE(nullptr, m_window->m_downloadOrdersDlg);
    m_boxes.clear();

    // While the download runs the dialog takes no command: its controls
    // are off and a Cancel that gets there anyway is ignored.
    bool checkedDuringRun = false;
    // Runs while the download is in progress: the dialog and its buttons must be disabled, and
    // Cancel and OK sent to it anyway must neither close it nor start a second run.
    m_modalAction = [&](HWND complete, const std::string&) {
        checkedDuringRun = true;
        EXPECT_FALSE(::IsWindowEnabled(ok));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, IDCANCEL)));
        EXPECT_FALSE(::IsWindowEnabled(dialog));
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(::IsWindow(dialog));
        ::SendMessageA(complete, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    ::SetDlgItemTextA(dialog, IDC_ORDER_TEXT, "13, 11-11,7-3");
    ::SendMessageA(ok, BM_CLICK, 0, 0);
    EXPECT_TRUE(checkedDuringRun);
    EXPECT_FALSE(::IsWindow(dialog));
    EXPECT_EQ(nullptr, m_window->m_downloadOrdersDlg);
    // Once the dialog closes only the proxy's reference remains.
    EXPECT_EQ(1, m_window->GetRefCount());
    for (const Box& box : m_boxes)
        ADD_FAILURE() << box.caption << ": " << box.text;
    ASSERT_EQ(std::vector<std::string>{"Synchronization Complete"}, m_modals);

    const std::string state = QBState();
    const size_t at13 = state.find("\"RefNumber\": \"13\"");
    const size_t at11 = state.find("\"RefNumber\": \"11\"");
    EXPECT_NE(std::string::npos, at13);
    EXPECT_NE(std::string::npos, at11);
    EXPECT_LT(at13, at11) << "in the order typed";
    EXPECT_EQ(std::string::npos, state.find("\"RefNumber\": \"12\""));
}

// Releasing the proxy while the dialog is open leaves the dialog as the only holder; OK still runs
// all new orders, and the window ends when the dialog closes.
TEST_F(CompanionTest, DownloadOrdersAllNewOrdersAndReleasingDuringTheDialog)
{
    Fire("DownloadOrders");
    ASSERT_NE(nullptr, m_window->m_downloadOrdersDlg);
    // QuickBooks lets go of the callback while the dialog is open: the
    // window stays for the dialog.
    ReleaseProxy();
    EXPECT_TRUE(::IsWindow(m_hwnd));
    EXPECT_EQ(1, m_window->GetRefCount());
    HWND dialog = m_window->m_downloadOrdersDlg->GetHwnd();
    ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    for (const Box& box : m_boxes)
        ADD_FAILURE() << box.caption << ": " << box.text;
    EXPECT_EQ(std::vector<std::string>{"Synchronization Complete"}, m_modals);
    // The dialog was the last holder.
    EXPECT_FALSE(::IsWindow(m_hwnd));
    m_window = nullptr;
    const std::string state = QBState();
    // All three orders come after last order 10, so each becomes an invoice.
    for (const char* ref : {"\"RefNumber\": \"11\"", "\"RefNumber\": \"12\"", "\"RefNumber\": \"13\""})
        EXPECT_NE(std::string::npos, state.find(ref)) << ref;
}

TEST_F(CompanionTest, CancelClosesDownloadOrdersWithoutARun)
{
    Fire("DownloadOrders");
    ASSERT_NE(nullptr, m_window->m_downloadOrdersDlg);
    ::SendMessageA(m_window->m_downloadOrdersDlg->GetHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(nullptr, m_window->m_downloadOrdersDlg);
    EXPECT_EQ(1, m_window->GetRefCount());
    EXPECT_TRUE(m_modals.empty());
    EXPECT_EQ(std::string::npos, QBState().find("\"RefNumber\": \"11\""));
}

// Each test starts with invoices 11, 12 and 13 made from the store's orders, and with the boxes
// and modals of that download cleared.
class RetrievePaymentTest : public CompanionTest {
protected:
    void SetUp() override
    {
        CompanionTest::SetUp();
        // Stops when the base SetUp failed an assertion, since nothing it should have built can be
        // relied on.
        if (HasFatalFailure())
            return;
        // Invoices 11, 12 and 13 from the store's orders.
        DownloadOrders(nullptr);
        m_modals.clear();
        m_boxes.clear();
    }

    // Opens Retrieve Payment and presses OK with these inputs.
    HWND Retrieve(const char* order, int type, int processing)
    {
        // An open dialog is reused, because a failed retrieval keeps it with its inputs; the
        // returned handle may already be destroyed after a success.
        if (m_window->m_retrievePaymentDlg == nullptr)
            Fire("RetrievePayment");
        EXPECT_NE(nullptr, m_window->m_retrievePaymentDlg);
        if (m_window->m_retrievePaymentDlg == nullptr)
            return nullptr;
        // The type and processing indexes are passed to the combo boxes as given: type 0 is
        // Invoice, and processing 1 marks while 2 processes.
        HWND dialog = m_window->m_retrievePaymentDlg->GetHwnd();
        ::SetDlgItemTextA(dialog, IDC_RETRIEVE_ORDER, order);
        ::SendMessageA(::GetDlgItem(dialog, IDC_RECORD_TYPE), CB_SETCURSEL, static_cast<WPARAM>(type), 0);
        ::SendMessageA(::GetDlgItem(dialog, IDC_PROCESSING), CB_SETCURSEL, static_cast<WPARAM>(processing), 0);
        ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        return dialog;
    }

    CPaymentInfoWnd* PaymentWindow()
    {
        // The window is found by its class, then mapped back to its object; null when none is
        // open.
        HWND found = FindOwnWindow("QuilletPaymentInfo", nullptr);
        return found != nullptr ? dynamic_cast<CPaymentInfoWnd*>(CWnd::FromHandle(found)) : nullptr;
    }
};

TEST_F(RetrievePaymentTest, TheOrdersPaymentIsShownCopiedAndMarked)
{
    Fire("RetrievePayment");
    ASSERT_NE(nullptr, m_window->m_retrievePaymentDlg);
    HWND dialog = m_window->m_retrievePaymentDlg->GetHwnd();
    // OK stays disabled until an order number is typed.
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, IDOK)));
    ::SetDlgItemTextA(dialog, IDC_RETRIEVE_ORDER, "11");
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dialog, IDOK)));

    // Processing 1 asks the store to mark the payment, so order 11 must then show as processed.
    Retrieve("11", 0, 1);
    for (const Box& box : m_boxes)
        ADD_FAILURE() << box.caption << ": " << box.text;
    EXPECT_EQ(nullptr, m_window->m_retrievePaymentDlg);
    CPaymentInfoWnd* payment = PaymentWindow();
    ASSERT_NE(nullptr, payment);
    char caption[256] = "";
    ::GetWindowTextA(payment->GetHwnd(), caption, sizeof caption);
    EXPECT_STREQ("Invoice 11, Order #11", caption);
    // The payment window holds its own reference next to the proxy's.
    EXPECT_EQ(2, m_window->GetRefCount());
    EXPECT_NE(std::string::npos, StoreOrderState(11).find("\"processed\": 1")) << StoreOrderState(11);

    // Rows: the three summary rows, then the store's fields.
    const auto& hits = payment->GetHitTable();
    // Seven rows: three summary rows, then the order's four payment fields, so index 4 is the card
    // number; the total of 20.00 is 2 times 10.
    ASSERT_EQ(7u, hits.size());
    EXPECT_STREQ("Processed:", hits[0].field->m_label);
    EXPECT_STREQ("Yes", hits[0].field->m_value);
    EXPECT_STREQ("Order Total:", hits[1].field->m_label);
    EXPECT_STREQ("20.00", hits[1].field->m_value);
    EXPECT_STREQ("", hits[2].field->m_label);
    EXPECT_STREQ("Card Number:", hits[4].field->m_label);
    EXPECT_GT(payment->GetRowHeight(), 0);

    // Hovering the card number and clicking copies exactly that value.
    const auto& number = hits[4];
    HWND window = payment->GetHwnd();
    ::SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(number.left + 2, number.top + 2));
    EXPECT_EQ(4, payment->GetHovered());
    ::SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(number.left + 2, number.top + 2));
    ASSERT_TRUE(::OpenClipboard(nullptr));
    HANDLE data = ::GetClipboardData(CF_TEXT);
    ASSERT_NE(nullptr, data);
    EXPECT_STREQ("4111 1111 1111 1111", static_cast<const char*>(::GlobalLock(data)));
    ::GlobalUnlock(data);
    ::CloseClipboard();
    // The mouse leaving the window ends the highlight.
    ::SendMessageA(window, WM_MOUSELEAVE, 0, 0);
    // Leaving the window clears the hover to -1, and a later move sets it again.
    EXPECT_EQ(-1, payment->GetHovered());
    ::SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(number.left + 2, number.top + 2));
    EXPECT_EQ(4, payment->GetHovered());
    // The empty row cannot be hovered; neither can the space past a value.
    ::SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(hits[2].left + 1, hits[2].top + 1));
    // The spacer row and any point right of a value's hit rectangle hover nothing.
    EXPECT_EQ(-1, payment->GetHovered());
    ::SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(number.right + 5, number.top + 2));
    EXPECT_EQ(-1, payment->GetHovered());

    // The choices are kept for next time, and so is the window's place.
    CProgramSettings saved;
    // A fresh CProgramSettings reads from the in-memory registry, showing that the choices were
    // written when OK was pressed.
    saved.LoadRetrievePaymentOptions();
    EXPECT_EQ(0, saved.m_retrievePaymentType);
    EXPECT_EQ(1, saved.m_retrievePaymentProcessing);
    ::SetWindowPos(window, nullptr, 40, 50, 200, 90, SWP_NOZORDER | SWP_NOACTIVATE);
    saved.LoadRetrievePaymentWindow();
    EXPECT_EQ(40, saved.m_paymentWindowX);
    EXPECT_EQ(50, saved.m_paymentWindowY);
    EXPECT_EQ(200, saved.m_paymentWindowWidth);
    EXPECT_EQ(90, saved.m_paymentWindowHeight);
    // Smaller than the content: scroll bars, by 10 per line and 50 per page.
    EXPECT_TRUE(::GetWindowLongA(window, GWL_STYLE) & WS_VSCROLL);
    ::SendMessageA(window, WM_VSCROLL, SB_LINEDOWN, 0);
    // A line moves 10 and a page 50, so from 10 a page down reaches 60 unless the range ends
    // earlier.
    EXPECT_EQ(10, ::GetScrollPos(window, SB_VERT));
    ::SendMessageA(window, WM_VSCROLL, SB_PAGEDOWN, 0);
    int minimum = 0, maximum = 0;
    ::GetScrollRange(window, SB_VERT, &minimum, &maximum);
    EXPECT_EQ(maximum < 60 ? maximum : 60, ::GetScrollPos(window, SB_VERT));
    // Maximized, the place is not saved.
    ::ShowWindow(window, SW_MAXIMIZE);
    saved.LoadRetrievePaymentWindow();
    EXPECT_EQ(200, saved.m_paymentWindowWidth);

    // The next dialog opens with the last choices.
    Fire("RetrievePayment");
    ASSERT_NE(nullptr, m_window->m_retrievePaymentDlg);
    HWND next = m_window->m_retrievePaymentDlg->GetHwnd();
    // The next dialog opens with the remembered type 0 and processing 1.
    EXPECT_EQ(0, ::SendMessageA(::GetDlgItem(next, IDC_RECORD_TYPE), CB_GETCURSEL, 0, 0));
    EXPECT_EQ(1, ::SendMessageA(::GetDlgItem(next, IDC_PROCESSING), CB_GETCURSEL, 0, 0));
    ::SendMessageA(next, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(nullptr, m_window->m_retrievePaymentDlg);

    // Closing the payment window lets go of its reference.
    ::SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(nullptr, PaymentWindow());
    EXPECT_EQ(1, m_window->GetRefCount());
}

TEST_F(RetrievePaymentTest, ProcessIsNotKeptAndACopyStaysOutOfClipboardHistory)
{
    // Processing 2 has the store process the payment; the remembered choice is then 0.
    Retrieve("11", 0, 2);
    for (const Box& box : m_boxes)
        ADD_FAILURE() << box.caption << ": " << box.text;
    CPaymentInfoWnd* payment = PaymentWindow();
    ASSERT_NE(nullptr, payment);
    EXPECT_NE(std::string::npos, StoreOrderState(11).find("\"processed\": 1")) << StoreOrderState(11);
    // OK on the next order must not charge it too.
    CProgramSettings saved;
    saved.LoadRetrievePaymentOptions();
    EXPECT_EQ(0, saved.m_retrievePaymentProcessing);
    Fire("RetrievePayment");
    ASSERT_NE(nullptr, m_window->m_retrievePaymentDlg);
    HWND next = m_window->m_retrievePaymentDlg->GetHwnd();
    EXPECT_EQ(0, ::SendMessageA(::GetDlgItem(next, IDC_PROCESSING), CB_GETCURSEL, 0, 0));
    ::SendMessageA(next, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);

    // The card number goes to the clipboard marked for no history, no cloud
    // upload and no monitor.
    const auto& hits = payment->GetHitTable();
    ASSERT_GT(hits.size(), 4u);
    HWND window = payment->GetHwnd();
    ::SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(hits[4].left + 2, hits[4].top + 2));
    ::SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hits[4].left + 2, hits[4].top + 2));
    ASSERT_TRUE(::OpenClipboard(nullptr));
    // Each of these registered formats must hold a DWORD of 0 next to the CF_TEXT value.
    for (const char* name :
         {"ExcludeClipboardContentFromMonitorProcessing", "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"}) {
        HANDLE data = ::GetClipboardData(::RegisterClipboardFormatA(name));
        ASSERT_NE(nullptr, data) << name;
        ASSERT_GE(::GlobalSize(data), sizeof(DWORD)) << name;
        EXPECT_EQ(0u, *static_cast<const DWORD*>(::GlobalLock(data))) << name;
        ::GlobalUnlock(data);
    }
    HANDLE text = ::GetClipboardData(CF_TEXT);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("4111 1111 1111 1111", static_cast<const char*>(::GlobalLock(text)));
    ::GlobalUnlock(text);
    ::CloseClipboard();
    ::SendMessageA(window, WM_CLOSE, 0, 0);
}

// Global so the hook procedure, which gets no context of its own, can pass events on with
// CallNextHookEx.
HHOOK g_refuseHook = nullptr;

// Refuses the creation of the payment window, as a system out of window
// resources would.
LRESULT CALLBACK RefusePaymentWindow(int code, WPARAM wParam, LPARAM lParam)
{
    // Returning nonzero for HCBT_CREATEWND stops the window being created; the class may be given
    // as an atom, which is checked with IS_INTRESOURCE before it is read as a string.
    if (code == HCBT_CREATEWND) {
        const CBT_CREATEWNDA* create = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
        const char* name = create->lpcs->lpszClass;
        if (!IS_INTRESOURCE(name) && std::string(name) == "QuilletPaymentInfo")
            return 1;
    }
    return ::CallNextHookEx(g_refuseHook, code, wParam, lParam);
}

TEST_F(RetrievePaymentTest, APaymentWindowThatCannotOpenStillTellsWhatTheStoreDid)
{
    // A hook on this thread only, removed right after the retrieval so later windows are created
    // normally.
    g_refuseHook = ::SetWindowsHookExA(WH_CBT, RefusePaymentWindow, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(nullptr, g_refuseHook);
    Retrieve("11", 0, 2);
    ::UnhookWindowsHookEx(g_refuseHook);
    g_refuseHook = nullptr;
    EXPECT_EQ(nullptr, PaymentWindow());
    EXPECT_NE(std::string::npos, StoreOrderState(11).find("\"processed\": 1")) << StoreOrderState(11);
    // In place of the window, a single box gives the outcome text; the store has still processed
    // order 11.
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ("The payment information window could not be opened (Invoice 11, Order #11).\n"
              "The store has processed the payment.\nProcessed: Yes",
              m_boxes[0].text);
    // The dialog is done, as after any success: OK cannot process twice.
    EXPECT_EQ(nullptr, m_window->m_retrievePaymentDlg);
    // With the dialog gone, only the proxy's reference remains.
    EXPECT_EQ(1, m_window->GetRefCount());
}

TEST_F(RetrievePaymentTest, FailuresKeepTheDialogWithItsInputs)
{
    struct Case {
        const char* order;
        int type;
        int processing;
        const char* box;
    };
    // Unknown numbers and kinds are not found; W10400 must be refused as not created by the
    // program, and order 12's payment decline must come back as the store's error.
    const Case cases[] = {
        {"999", 0, 0, "Invoice '999' not found"},
        {"11", 1, 0, "Sales Receipt '11' not found"},
        {"11", 2, 0, "Sales Order '11' not found"},
        {"W10400", 0, 0, "Invoice 'W10400' was not created by Vant Tandrel"},
        {"12", 0, 2, "Error retrieving order information from Kestrine: Card declined"},
    };
    for (const Case& c : cases) {
        m_boxes.clear();
        // Every failure shows one Error box and keeps the dialog, with the typed number still in
        // it and no payment window.
        HWND dialog = Retrieve(c.order, c.type, c.processing);
        ASSERT_EQ(1u, m_boxes.size()) << c.order;
        EXPECT_EQ(c.box, m_boxes[0].text);
        EXPECT_EQ("Error", m_boxes[0].caption);
        ASSERT_NE(nullptr, m_window->m_retrievePaymentDlg);
        char text[64] = "";
        ::GetDlgItemTextA(dialog, IDC_RETRIEVE_ORDER, text, sizeof text);
        EXPECT_STREQ(c.order, text);
        EXPECT_EQ(nullptr, PaymentWindow());
    }
    // A failed query is QuickBooks' error, not "not found".
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"InvoiceQueryRq\", \"statusCode\": 3000, "
                                "\"statusSeverity\": \"Error\", \"statusMessage\": \"The given object ID is invalid.\"}"));
    m_boxes.clear();
    Retrieve("11", 0, 0);
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ("Error communicating with QuickBooks: The given object ID is invalid.", m_boxes[0].text);
    // The order was never marked.
    EXPECT_NE(std::string::npos, StoreOrderState(12).find("\"processed\": 0")) << StoreOrderState(12);
}

TEST_F(RetrievePaymentTest, APassphraseIsAskedForUntilItIsRight)
{
    // Reloading the store with a passphrase makes Retrieve Payment ask for it in a modal dialog.
    ASSERT_TRUE(storesim::Load(StoreState("open sesame")));
    std::vector<std::string> tries = {"dog", "open sesame"};
    std::string prompt;
    // Both tries happen inside one modal call: the wrong one shows "Invalid Passphrase" and leaves
    // the dialog open, and the right one closes it.
    m_modalAction = [&](HWND dialog, const std::string& caption) {
        EXPECT_EQ("Vant Tandrel: Enter Passphrase", caption);
        char text[256] = "";
        ::GetDlgItemTextA(dialog, IDC_PASSPHRASE_PROMPT, text, sizeof text);
        prompt = text;
        for (const std::string& passphrase : tries) {
            ::SetDlgItemTextA(dialog, IDC_PASSPHRASE, passphrase.c_str());
            ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    };
    // Processing 0 only reads the payment, and the prompt shown comes from the store's
    // passphrase_prompt.
    Retrieve("13", 0, 0);
    EXPECT_EQ("Name of the shop cat", prompt);
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ("Invalid Passphrase", m_boxes[0].text);
    EXPECT_EQ(nullptr, m_window->m_retrievePaymentDlg);
    CPaymentInfoWnd* payment = PaymentWindow();
    ASSERT_NE(nullptr, payment);
    ::SendMessageA(payment->GetHwnd(), WM_CLOSE, 0, 0);

    // Cancel of the passphrase ends the command without a box.
    m_boxes.clear();
    // Cancel on the passphrase shows no box, and the Retrieve Payment dialog stays open without a
    // payment window.
    m_modalAction = [](HWND dialog, const std::string&) {
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    Retrieve("13", 0, 0);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_NE(nullptr, m_window->m_retrievePaymentDlg);
    EXPECT_EQ(nullptr, PaymentWindow());
}

}  // namespace

namespace {

// The store's "Last Order" as another run leaves it.
void StoreLastOrder(const std::string& key, int lastOrder)
{
    // A profile loaded by key from the in-memory registry, standing for another run; only the last
    // order is saved.
    CProgramSettings settings;
    CStoreProfile profile(&settings, key.c_str(), 0);
    ASSERT_EQ(0, profile.Reload());
    profile.m_lastOrder = lastOrder;
    ASSERT_EQ(0, profile.SaveLastOrder());
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    // Counts overlapping matches, as Count does, by resuming one past each match.
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace

// The dialog was opened before a run downloaded the orders (Tandrel's
// worker, or Synchronize): "All New Orders" starts from "Last Order" as it
// is at OK, and downloads nothing twice.
TEST_F(CompanionTest, DownloadOrdersStartsFromTheLastOrderStoredAtOk)
{
    // The dialog opens while the last order is 10; it is set to 12 before OK is pressed.
    Fire("DownloadOrders");
    ASSERT_NE(nullptr, m_window->m_downloadOrdersDlg);
    StoreLastOrder(m_storeKey, 12);
    HWND dialog = m_window->m_downloadOrdersDlg->GetHwnd();
    ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    for (const Box& box : m_boxes)
        ADD_FAILURE() << box.caption << ": " << box.text;
    EXPECT_EQ(std::vector<std::string>{"Synchronization Complete"}, m_modals);
    const std::string state = QBState();
    EXPECT_EQ(std::string::npos, state.find("\"RefNumber\": \"11\"")) << "order 11 was downloaded already";
    EXPECT_EQ(std::string::npos, state.find("\"RefNumber\": \"12\""));
    // Only order 13 is newer than 12, and it must be made once.
    EXPECT_EQ(1u, Occurrences(state, "\"RefNumber\": \"13\""));
}

// Another program runs the store: Synchronize and Download Orders wait a
// short while, say so and run nothing; after the other run they run.
TEST_F(CompanionTest, SynchronizeAndDownloadOrdersOfAStoreRunningElsewhereAreRefused)
{
    // Shortens the wait on the store's run lock to 300, so each refusal comes quickly.
    SetStoreRunLockWait(300);
    {
        // Holds the store's run lock until the closing brace, as another program running the store
        // would.
        CHeldStoreLock other(m_storeKey);
        ASSERT_TRUE(other.IsHeld());
        Fire("Synchronize");
        // The Synchronize refusal can arrive after Fire returns, so messages are pumped until it
        // shows.
        PumpUntil([this] { return m_window->m_progressDlg == nullptr && !m_boxes.empty(); });
        Fire("DownloadOrders");
        ASSERT_NE(nullptr, m_window->m_downloadOrdersDlg);
        HWND dialog = m_window->m_downloadOrdersDlg->GetHwnd();
        ::SendMessageA(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        EXPECT_EQ(nullptr, m_window->m_downloadOrdersDlg) << "the dialog closes as after a failed run";
    }
    // One information box per refused command, and neither command made any invoice.
    ASSERT_EQ(2u, m_boxes.size());
    for (const Box& box : m_boxes) {
        EXPECT_EQ("A synchronization of the store \"Main Store\" is already running. It will finish by itself; "
                  "please try again when it has finished.",
                  box.text);
        EXPECT_EQ("Synchronization Already Running", box.caption);
        EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), box.type & MB_ICONMASK);
    }
    EXPECT_TRUE(m_modals.empty()) << "no completion without a run";
    EXPECT_EQ(std::string::npos, QBState().find("\"RefNumber\": \"11\"")) << "nothing ran";

    // With the lock released, Synchronize runs and makes order 11 once; the boxes stay at two.
    Fire("Synchronize");
    SetStoreRunLockWait(0);
    EXPECT_EQ(2u, m_boxes.size());
    EXPECT_EQ(std::vector<std::string>{"Synchronization Complete"}, m_modals);
    EXPECT_EQ(1u, Occurrences(QBState(), "\"RefNumber\": \"11\""));
}
