/*
 * Binds each window to its CWnd through a window property. StaticWndProc sets it on the first
 * message of a CreateEx window; Subclass sets it for an existing window. Every message then goes
 * through Dispatch, which saves the message for Default, counts the object as in use and calls
 * WindowProc. WM_NCDESTROY unlinks the object and marks it pending; the last EndUse then runs
 * PostNcDestroy, so the object outlives every handler still on the stack.
 */
#include "framework/win32/Wnd.h"

#include <new>

#include <commctrl.h>

#include "framework/win32/MessageBox.h"
#include "framework/win32/ModalDriver.h"
#include "framework/win32/WaitCursor.h"
#include "framework/win32/WinApp.h"

namespace {

const char kObjectProperty[] = "Tandrel.Framework.Object";

// The object whose window CreateEx is creating: its first messages arrive
// before CreateWindowEx has returned the handle.
thread_local CWnd* t_creating = nullptr;

}  // namespace

void EnsureCommonControls()
{
    static bool done = false;
    if (done)
        return;
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof(controls);
    // The Windows 95 classes and the standard classes, registered once per process.
    controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);
    done = true;
}

// m_previousProc starts as DefWindowProcA, so Default on a window made by CreateEx ends in the
// system's default handling.
CWnd::CWnd()
    : m_previousProc(::DefWindowProcA),
      m_subclassed(FALSE),
      m_useCount(0),
      m_destroyPending(FALSE),
      m_message(0),
      m_wParam(0),
      m_lParam(0)
{
}

CWnd::~CWnd()
{
    CWinApp* app = CWinApp::GetApp();
    // The application never keeps pointing at a deleted main window.
    if (app != nullptr && app->GetMainWnd() == this)
        app->SetMainWnd(nullptr);
    if (m_hWnd != nullptr) {
        HWND hwnd = m_hWnd;
        // Unlinking first removes the property and any subclass procedure. The destruction
        // messages then reach no handler of an object already being torn down.
        Unlink();
        ::DestroyWindow(hwnd);
    }
}

CWnd* CWnd::FromHandle(HWND hwnd)
{
    if (hwnd == nullptr)
        return nullptr;
    return static_cast<CWnd*>(::GetPropA(hwnd, kObjectProperty));
}

BOOL CWnd::FilterMessage(MSG* message)
{
    // Only keyboard messages addressed to a window are filtered.
    if (message->message < WM_KEYFIRST || message->message > WM_KEYLAST || message->hwnd == nullptr)
        return FALSE;
    // GA_ROOT finds the top-level window of the focused control, so a dialog sees keys aimed at
    // its child controls.
    CWnd* top = FromHandle(::GetAncestor(message->hwnd, GA_ROOT));
    if (top == nullptr)
        return FALSE;
    // The use count keeps the object alive if handling the key destroys its window.
    top->BeginUse();
    BOOL handled = top->PreTranslateMessage(message);
    top->EndUse();
    return handled;
}

BOOL CWnd::RegisterWindowClass(const char* className, UINT style, HICON icon, HCURSOR cursor, HBRUSH background)
{
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSA existing;
    // An existing class of that name counts as registered, whatever its window procedure.
    if (::GetClassInfoA(instance, className, &existing))
        return TRUE;
    WNDCLASSA windowClass = {};
    windowClass.style = style;
    windowClass.lpfnWndProc = StaticWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hCursor = cursor;
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = className;
    return ::RegisterClassA(&windowClass) != 0;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu)
{
    // This keeps the object alive if the window is destroyed during its creation, until m_hWnd has
    // been read below.
    BeginUse();
    CWnd* outer = t_creating;
    // The outer value is kept so a window created from within another window's creation can put it
    // back.
    t_creating = this;
    HWND hwnd = ::CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent, menu,
                                  ::GetModuleHandleA(nullptr), nullptr);
    // When no message reached StaticWndProc, t_creating still points here and the outer object is
    // restored.
    if (t_creating == this)
        t_creating = outer;
    // A window destroyed inside its own creation leaves no handle; the
    // object may be gone after EndUse, so the result is taken first.
    BOOL created = hwnd != nullptr && m_hWnd == hwnd;
    // This may run PostNcDestroy, after which the object must not be touched.
    EndUse();
    return created;
}

BOOL CWnd::Destroy()
{
    if (m_hWnd == nullptr)
        return FALSE;
    BeginUse();
    // DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns. The use count holds
    // PostNcDestroy back until the result is read.
    BOOL destroyed = ::DestroyWindow(m_hWnd);
    EndUse();
    return destroyed;
}

int CWnd::ShowMessageBox(const char* text, const char* caption, UINT type)
{
    return ::ShowMessageBox(m_hWnd, text, caption, type);
}

LRESULT CALLBACK CWnd::StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = FromHandle(hwnd);
    // The first message of a CreateEx window arrives before any property exists. The m_hWnd test
    // keeps an object already linked from being linked to a second window.
    if (wnd == nullptr && t_creating != nullptr && t_creating->m_hWnd == nullptr) {
        wnd = t_creating;
        t_creating = nullptr;
        wnd->Link(hwnd);
    }
    // Windows of a registered class that have no object get the system's default handling.
    if (wnd == nullptr)
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    return wnd->Dispatch(message, wParam, lParam);
}

LRESULT CWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handlers may send messages to their own window. The outer message is saved so that Default
    // in the outer handler still passes its own parameters.
    UINT outerMessage = m_message;
    WPARAM outerWParam = m_wParam;
    LPARAM outerLParam = m_lParam;
    m_message = message;
    m_wParam = wParam;
    m_lParam = lParam;
    BeginUse();
    LRESULT result;
    // WM_NCDESTROY bypasses WindowProc. Default must forward it while m_hWnd is still set, and
    // only then may OnNcDestroy unlink.
    if (message == WM_NCDESTROY) {
        result = Default();
        OnNcDestroy();
    } else {
        // Every operation of the user-interface thread starts in a message
        // handler: one that runs out of memory ends there, with a box, and
        // the program goes on (an exception must not cross the system's
        // window procedure either).
        try {
            result = WindowProc(message, wParam, lParam);
        } catch (const std::bad_alloc&) {
            result = 0;
            ::ShowMessageBox(m_hWnd, "Out of memory: the operation was stopped.", "Error", MB_OK | MB_ICONSTOP);
        }
    }
    m_message = outerMessage;
    m_wParam = outerWParam;
    m_lParam = outerLParam;
    EndUse();
    return result;
}

void CWnd::BeginUse()
{
    ++m_useCount;
}

void CWnd::EndUse()
{
    // Example: Destroy from inside a handler. Dispatch counts 1, Destroy 2, and the nested
    // WM_NCDESTROY Dispatch 3, which sets the pending flag. The counts then unwind to 2, 1 and 0,
    // and only the outermost return runs PostNcDestroy. The flag is cleared first so it runs once.
    if (--m_useCount == 0 && m_destroyPending) {
        m_destroyPending = FALSE;
        PostNcDestroy();
    }
}

void CWnd::Link(HWND hwnd)
{
    m_hWnd = hwnd;
    ::SetPropA(hwnd, kObjectProperty, this);
}

void CWnd::Subclass(HWND hwnd)
{
    Link(hwnd);
    // SetWindowLongPtrA returns the procedure it replaced, which Default then calls.
    m_previousProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StaticWndProc)));
    m_subclassed = TRUE;
}

void CWnd::Unlink()
{
    if (m_hWnd == nullptr)
        return;
    // The old procedure is restored only while StaticWndProc is still installed. Otherwise a
    // procedure subclassed on top would be cut out.
    if (m_subclassed &&
        ::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(StaticWndProc)) {
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
    }
    ::RemovePropA(m_hWnd, kObjectProperty);
    m_subclassed = FALSE;
    m_previousProc = ::DefWindowProcA;
    // Once unlinked, Default returns 0 and the object refers to no window.
    m_hWnd = nullptr;
}

void CWnd::OnNcDestroy()
{
    Unlink();
    CWinApp* app = CWinApp::GetApp();
    if (app != nullptr && app->GetMainWnd() == this) {
        // The main window is gone: the program's message loop ends.
        app->SetMainWnd(nullptr);
        ::PostQuitMessage(0);
    }
    // Pending rather than immediate: Dispatch still holds a use, and its EndUse runs
    // PostNcDestroy.
    m_destroyPending = TRUE;
}

LRESULT CWnd::Default()
{
    if (m_hWnd == nullptr)
        return 0;
    return ::CallWindowProcA(m_previousProc, m_hWnd, m_message, m_wParam, m_lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages the modal driver recognises for this window are consumed before any handler sees
    // them.
    if (IsModalDriverMessage(m_hWnd, message)) {
        RunModalDriver(m_hWnd);
        return 0;
    }
    switch (message) {
    case WM_CREATE:
        return OnCreate(reinterpret_cast<CREATESTRUCTA*>(lParam));
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // The brush goes back to the system as the message result, which is how the WM_CTLCOLOR
        // messages answer.
        return reinterpret_cast<LRESULT>(
            OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), message));
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<UINT>(wParam), lParam);
        return 0;
    case WM_SETCURSOR:
        // Moving the mouse would otherwise put the class cursor back while
        // a long operation shows the wait cursor.
        if (CWaitCursor::IsShown()) {
            CWaitCursor::Refresh();
            // TRUE tells the system the cursor was set and stops further processing.
            return TRUE;
        }
        return Default();
    default:
        return Default();
    }
}

BOOL CWnd::PreTranslateMessage(MSG* /*message*/)
{
    // By default the window does no keyboard filtering, and the message goes on to
    // TranslateMessage.
    return FALSE;
}

int CWnd::OnCreate(CREATESTRUCTA* /*create*/)
{
    return static_cast<int>(Default());
}

void CWnd::OnDestroy()
{
    Default();
}

void CWnd::OnCommand(UINT /*id*/, UINT /*code*/)
{
    Default();
}

LRESULT CWnd::OnNotify(NMHDR* /*header*/)
{
    return Default();
}

HBRUSH CWnd::OnCtlColor(HDC /*dc*/, HWND /*control*/, UINT /*message*/)
{
    return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnTimer(UINT_PTR /*id*/)
{
    Default();
}

void CWnd::OnPaint()
{
    Default();
}

void CWnd::OnSysCommand(UINT /*command*/, LPARAM /*lParam*/)
{
    Default();
}

// Empty by default: objects that do not delete themselves do nothing after their window is gone.
void CWnd::PostNcDestroy()
{
}
