// Windows and the application object: the link between a window and its
// object, per-class dispatch, destruction from a window's own handler, and
// the main message loop.
#include "framework/win32/Dialog.h"
#include "framework/win32/WinApp.h"
#include "framework/win32/Wnd.h"
#include "framework/win32/TestResource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const UINT WM_TEST_PRIVATE = 0x1634;
const char kTestClass[] = "TandrelFrameworkTestWindow";

struct Trace {
    std::string events;
    bool deleted = false;
};

// A hidden window that deletes itself after its window is gone, and that
// destroys itself when it receives the private message.
class CSelfDeletingWnd : public CWnd {
public:
    explicit CSelfDeletingWnd(Trace* trace) : m_trace(trace) {}
    ~CSelfDeletingWnd() override { m_trace->deleted = true; }

    BOOL Create()
    {
        CWnd::RegisterWindowClass(kTestClass, 0, nullptr, nullptr, nullptr);
        return CreateEx(0, kTestClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_TEST_PRIVATE: return OnDestroyRequest();
        default:              return CWnd::WindowProc(message, wParam, lParam);
        }
    }

    int OnCreate(CREATESTRUCTA* create) override
    {
        m_trace->events += "create ";
        return CWnd::OnCreate(create);
    }

    void OnDestroy() override
    {
        m_trace->events += "destroy ";
        CWnd::OnDestroy();
    }

    void PostNcDestroy() override
    {
        m_trace->events += "post ";
        delete this;
    }

private:
    LRESULT OnDestroyRequest()
    {
        Destroy();
        // The window is gone, the object not yet: it lives until this
        // handler has returned.
        m_trace->events += m_trace->deleted ? "gone " : "alive ";
        m_trace->events += GetHwnd() == nullptr ? "unlinked " : "linked ";
        return 1;
    }

    Trace* m_trace;
};

// The same private message means something else here.
class COtherWnd : public CWnd {
public:
    int m_received = 0;

    BOOL Create()
    {
        CWnd::RegisterWindowClass(kTestClass, 0, nullptr, nullptr, nullptr);
        return CreateEx(0, kTestClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_TEST_PRIVATE: m_received += static_cast<int>(wParam); return 7;
        default:              return CWnd::WindowProc(message, wParam, lParam);
        }
    }
};

}  // namespace

TEST(Window, DestroyedFromItsOwnHandlerDeletesItselfAfterTheHandler)
{
    Trace trace;
    CSelfDeletingWnd* wnd = new CSelfDeletingWnd(&trace);
    ASSERT_TRUE(wnd->Create());
    HWND hwnd = wnd->GetHwnd();
    EXPECT_EQ(CWnd::FromHandle(hwnd), wnd);

    EXPECT_EQ(::SendMessageA(hwnd, WM_TEST_PRIVATE, 0, 0), 1);

    EXPECT_EQ(trace.events, "create destroy alive unlinked post ");
    EXPECT_TRUE(trace.deleted);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(CWnd::FromHandle(hwnd), nullptr);
}

TEST(Window, PrivateMessagesGoToEachClassOwnHandler)
{
    Trace trace;
    CSelfDeletingWnd* first = new CSelfDeletingWnd(&trace);
    ASSERT_TRUE(first->Create());
    COtherWnd second;
    ASSERT_TRUE(second.Create());

    EXPECT_EQ(second.SendMsg(WM_TEST_PRIVATE, 5), 7);
    EXPECT_EQ(second.m_received, 5);
    EXPECT_FALSE(trace.deleted);

    first->SendMsg(WM_TEST_PRIVATE);
    EXPECT_TRUE(trace.deleted);
    EXPECT_EQ(second.m_received, 5);
}

TEST(Window, DeletingTheObjectDestroysItsWindowWithoutCallingBack)
{
    HWND hwnd;
    {
        COtherWnd wnd;
        ASSERT_TRUE(wnd.Create());
        hwnd = wnd.GetHwnd();
    }
    EXPECT_FALSE(::IsWindow(hwnd));
}

namespace {

// A modeless dialog that deletes itself and ends inside its initialization.
class CQuitterDlg : public CDialog {
public:
    explicit CQuitterDlg(Trace* trace) : CDialog(IDD_EXCHANGE), m_trace(trace) {}
    ~CQuitterDlg() override { m_trace->deleted = true; }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        EndDialog(IDCANCEL);
        m_trace->events += m_trace->deleted ? "gone " : "alive ";
        return TRUE;
    }

    void PostNcDestroy() override { delete this; }

private:
    Trace* m_trace;
};

}  // namespace

TEST(Window, AModelessDialogMayEndInsideItsInitialization)
{
    Trace trace;
    CQuitterDlg* dialog = new CQuitterDlg(&trace);
    EXPECT_FALSE(dialog->Create());
    EXPECT_EQ(trace.events, "alive ");
    EXPECT_TRUE(trace.deleted);
}

namespace {

// A modeless dialog whose Cancel (Esc) ends the program by destroying the
// main window.
class CCancelDlg : public CDialog {
public:
    CCancelDlg(CWnd* mainWnd, std::string* log) : CDialog(IDD_EXCHANGE), m_mainWnd(mainWnd), m_log(log) {}

protected:
    void OnCancel() override
    {
        *m_log += "cancel ";
        Destroy();
        m_mainWnd->Destroy();
    }

    void PostNcDestroy() override
    {
        *m_log += "deleted ";
        delete this;
    }

private:
    CWnd* m_mainWnd;
    std::string* m_log;
};

class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp("Test Program") {}

    std::string m_log;
    Trace m_trace;
    HWND m_edit = nullptr;

    BOOL InitInstance() override
    {
        CSelfDeletingWnd* mainWnd = new CSelfDeletingWnd(&m_trace);
        if (!mainWnd->Create())
            return FALSE;
        SetMainWnd(mainWnd);
        CCancelDlg* dialog = new CCancelDlg(mainWnd, &m_log);
        if (!dialog->Create())
            return FALSE;
        dialog->Show();
        m_edit = dialog->GetItem(IDC_NAME);
        ::SetFocus(m_edit);
        return TRUE;
    }
};

}  // namespace

TEST(WinApp, EscInAModelessDialogReachesItsCancelAndTheLoopEndsWithTheMainWindow)
{
    CTestApp app;
    ASSERT_TRUE(app.InitInstance());
    // Esc typed into the dialog's edit: only the dialog keyboard handling
    // of the loop turns it into the dialog's Cancel.
    ::PostMessageA(app.m_edit, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    ::PostMessageA(app.m_edit, WM_KEYUP, VK_ESCAPE, 0xC0010001);

    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_log, "cancel deleted ");
    EXPECT_TRUE(app.m_trace.deleted);
    EXPECT_EQ(app.GetMainWnd(), nullptr);
}

TEST(WinApp, InitInstanceFailureDestroysTheMainWindow)
{
    class CFailingApp : public CWinApp {
    public:
        Trace m_trace;
        BOOL InitInstance() override
        {
            CSelfDeletingWnd* mainWnd = new CSelfDeletingWnd(&m_trace);
            mainWnd->Create();
            SetMainWnd(mainWnd);
            return FALSE;
        }
    } app;
    EXPECT_EQ(app.Main(::GetModuleHandleA(nullptr), "", SW_SHOW), 0);
    EXPECT_TRUE(app.m_trace.deleted);
    // The quit message the main window's end posted is not left for the
    // next test's loop.
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}
