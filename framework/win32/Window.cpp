/*
 * Forwards each call to the matching Win32 function on the stored handle. Only the text methods
 * add logic of their own.
 */
#include "framework/win32/Window.h"

LRESULT CWindow::SendMsg(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWindow::PostMsg(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

CString CWindow::GetText() const
{
    CString text;
    if (m_hWnd == nullptr)
        return text;
    // A zero length or a failure gives an empty string without touching a buffer.
    int length = ::GetWindowTextLengthA(m_hWnd);
    if (length <= 0)
        return text;
    char* buffer = text.GetBuffer(length);
    // GetWindowTextA counts the terminating zero, so length + 1 lets all length characters
    // through. The text may shrink between the two calls, so ReleaseBuffer takes the copied count.
    int copied = ::GetWindowTextA(m_hWnd, buffer, length + 1);
    text.ReleaseBuffer(copied > 0 ? copied : 0);
    return text;
}

void CWindow::SetText(const char* text)
{
    ::SetWindowTextA(m_hWnd, text ? text : "");
}

BOOL CWindow::ChangeText(const char* text)
{
    if (m_hWnd == nullptr)
        return FALSE;
    // A null text compares as the empty string, just as SetText sets it. ChangeText(nullptr) on an
    // empty window therefore returns FALSE.
    if (GetText() == (text ? text : ""))
        return FALSE;
    SetText(text);
    return TRUE;
}

BOOL CWindow::Enable(BOOL enable)
{
    // EnableWindow returns whether the window was disabled before the call, not whether the call
    // succeeded.
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWindow::IsEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWindow::Show(int command)
{
    return ::ShowWindow(m_hWnd, command);
}

HWND CWindow::SetFocus()
{
    return ::SetFocus(m_hWnd);
}

BOOL CWindow::BringToForeground()
{
    return ::SetForegroundWindow(m_hWnd);
}

void CWindow::SetFont(HFONT font, BOOL redraw)
{
    SendMsg(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

int CWindow::GetId() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

HWND CWindow::GetItem(int id) const
{
    return ::GetDlgItem(m_hWnd, id);
}
