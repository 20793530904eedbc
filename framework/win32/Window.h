// A thin wrapper of a window handle: it neither owns the window nor handles
// its messages. The control wrappers derive from it; CWnd adds the link
// between a window and an object of the program.
#pragma once

#include <windows.h>

#include "framework/String.h"

class CWindow {
public:
    CWindow() : m_hWnd(nullptr) {}
    explicit CWindow(HWND hwnd) : m_hWnd(hwnd) {}

    void Attach(HWND hwnd) { m_hWnd = hwnd; }
    HWND GetHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    LRESULT SendMsg(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMsg(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    CString GetText() const;
    void SetText(const char* text);
    // Sets the text only when it differs from the shown one: an edit whose
    // text is set sends a change notification even for the same text.
    // Returns TRUE when the text was set.
    BOOL ChangeText(const char* text);

    BOOL Enable(BOOL enable = TRUE);
    BOOL IsEnabled() const;
    BOOL Show(int command = SW_SHOW);
    HWND SetFocus();
    BOOL BringToForeground();
    void SetFont(HFONT font, BOOL redraw = TRUE);
    int GetId() const;
    HWND GetItem(int id) const;

protected:
    HWND m_hWnd;
};
