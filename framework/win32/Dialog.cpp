/*
 * Runs dialogs from resource templates and routes their messages into the object. DialogProc
 * catches WM_INITDIALOG and subclasses the window to the object. From then on WindowProc handles
 * initialization, notifications and commands. m_modal and m_ending tell EndDialog and the
 * initialization which kind of dialog is running and whether it has already ended. OnOK,
 * UpdateData and DoDataExchange link the buttons to CDataExchange.
 */
#include "framework/win32/Dialog.h"

#include <climits>

#include "framework/win32/ListView.h"
#include "framework/win32/ModalDriver.h"

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_template(MAKEINTRESOURCEA(templateId)), m_parent(parent), m_modal(FALSE), m_ending(FALSE)
{
}

CDialog::CDialog(const char* templateName, CWnd* parent)
    : m_template(nullptr), m_parent(parent), m_modal(FALSE), m_ending(FALSE)
{
    if (IS_INTRESOURCE(templateName)) {
        // A numeric id is not a pointer to text and is kept as it is. A name is copied so
        // m_template stays valid after the caller's string is gone.
        m_template = templateName;
    } else {
        m_templateName = templateName;
        m_template = m_templateName.GetString();
    }
}

HWND CDialog::GetParentHwnd() const
{
    return m_parent ? m_parent->GetHwnd() : nullptr;
}

INT_PTR CDialog::DoModal()
{
    EnsureCommonControls();
    // Set before the dialog exists, so EndDialog called during OnInitDialog ends the modal loop
    // rather than destroying the window.
    m_modal = TRUE;
    m_ending = FALSE;
    INT_PTR result = ::DialogBoxParamA(::GetModuleHandleA(nullptr), m_template, GetParentHwnd(), DialogProc,
                                       reinterpret_cast<LPARAM>(this));
    m_modal = FALSE;
    return result;
}

BOOL CDialog::Create()
{
    EnsureCommonControls();
    m_modal = FALSE;
    m_ending = FALSE;
    BeginUse();
    HWND hwnd = ::CreateDialogParamA(::GetModuleHandleA(nullptr), m_template, GetParentHwnd(), DialogProc,
                                     reinterpret_cast<LPARAM>(this));
    // Taken before EndUse: a dialog that ended inside its initialization
    // and deletes itself is gone after it.
    BOOL created = hwnd != nullptr && m_hWnd == hwnd;
    EndUse();
    return created;
}

// Only WM_INITDIALOG comes this way: from it on, the window is subclassed
// and every message reaches the object through CWnd's window procedure,
// which passes what the object leaves alone back to the dialog manager.
INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A window already bound to an object was subclassed earlier. FALSE leaves the message to the
    // dialog manager's default handling.
    if (message != WM_INITDIALOG || FromHandle(hwnd) != nullptr)
        return FALSE;
    CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
    dialog->Subclass(hwnd);
    return dialog->Dispatch(message, wParam, lParam);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        BOOL focus = OnInitDialog();
        // The modal driver is scheduled only for a modal dialog that did not end inside
        // OnInitDialog and still has a window.
        if (m_modal && !m_ending && m_hWnd != nullptr)
            ScheduleModalDriver(m_hWnd);
        return focus;
    }
    case WM_NOTIFY: {
        // Property sheets read a page's answer from the dialog's result.
        LRESULT result = 0;
        // DrawKeptSelection answers first; only notifications it leaves reach OnNotify.
        if (!DrawKeptSelection(reinterpret_cast<NMHDR*>(lParam), &result))
            result = OnNotify(reinterpret_cast<NMHDR*>(lParam));
        // A handler may have destroyed the window, so the result is stored only while there is
        // one.
        if (m_hWnd != nullptr)
            ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, result);
        return result;
    }
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL CDialog::PreTranslateMessage(MSG* message)
{
    // IsDialogMessage gives a modeless dialog the dialog keyboard handling of Tab, arrows, Enter
    // and Esc.
    return ::IsDialogMessageA(m_hWnd, message);
}

void CDialog::EndDialog(int result)
{
    // m_ending lets the WM_INITDIALOG handling see that the dialog ended during its own
    // initialization.
    m_ending = TRUE;
    if (m_modal)
        ::EndDialog(m_hWnd, result);
    else
        Destroy();
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

void CDialog::GotoDlgCtrl(HWND control)
{
    SendMsg(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void CDialog::CloseUpIfEmpty(UINT id)
{
    HWND line = GetItem(id);
    // Its own style: the dialog itself is not shown yet while it starts.
    if (line == nullptr || (::GetWindowLongA(line, GWL_STYLE) & WS_VISIBLE) == 0 ||
        ::GetWindowTextLengthA(line) > 0)
        return;
    auto placeOf = [this](HWND control) {
        RECT place;
        ::GetWindowRect(control, &place);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
        return place;
    };
    const RECT linePlace = placeOf(line);
    LONG above = 0;
    LONG below = LONG_MAX;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const RECT place = placeOf(child);
        if (child == line)
            continue;
        // Controls that overlap the line vertically count as neither above nor below. With nothing
        // above, above stays 0, the top of the client area.
        if (place.bottom <= linePlace.top && place.bottom > above)
            above = place.bottom;
        else if (place.top >= linePlace.bottom && place.top < below)
            below = place.top;
    }
    ::ShowWindow(line, SW_HIDE);
    // The dialog's margin in its own units, so at the display's scaling.
    RECT margin = {0, 0, 0, 7};
    ::MapDialogRect(m_hWnd, &margin);
    // The line is already hidden at this point. With nothing below, or a gap no larger than the
    // margin, nothing moves.
    if (below == LONG_MAX || below - above <= margin.bottom)
        return;
    // Example: controls above end at y 40, those below start at 70, and the 7-unit margin maps to
    // 11 pixels. The shift is 70 - 40 - 11 = 19, so the controls below move up 19 and the dialog
    // loses 19 pixels of height.
    const int shift = static_cast<int>(below - above - margin.bottom);
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const RECT place = placeOf(child);
        if (child != line && place.top >= linePlace.bottom)
            ::SetWindowPos(child, nullptr, place.left, place.top - shift, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The window's top moves down by half the shift (9 in the example), so its centre stays nearly
    // where it was.
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    ::SetWindowPos(m_hWnd, nullptr, window.left, window.top + shift / 2, window.right - window.left,
                   window.bottom - window.top - shift, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CDialog::OnInitDialog()
{
    // Loads the members into the controls before the dialog is shown.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange* /*dx*/)
{
}

void CDialog::OnOK()
{
    // A failed check leaves the dialog open, with the focus on the failing control.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnCommand(UINT id, UINT code)
{
    // Only button clicks are handled; other notifications, such as edit changes, are ignored here.
    if (code != BN_CLICKED)
        return;
    switch (id) {
    case IDOK:     OnOK();     break;
    case IDCANCEL: OnCancel(); break;
    default:                   break;
    }
}
