// The base of every window and dialog class of the programs: links a window
// to its object and hands the window's messages to the object.
//
// Dispatch: a class overrides WindowProc with one plain switch over the
// messages it takes itself (the private messages 0x1634-0x1636 mean
// different things in different classes) and passes every other message to
// its base class's WindowProc. The base turns the common messages into the
// virtual handlers below; what nobody handles goes to Default(), the
// window's previous procedure.
//
// Lifetime: a window may be destroyed from inside one of its own handlers.
// The object stays valid until the outermost message of the window has
// returned; only then does PostNcDestroy run, and a class whose objects
// delete themselves after their window is gone does `delete this` there.
// Nothing of the framework touches the object after PostNcDestroy.
#pragma once

#include <windows.h>

#include "framework/win32/Window.h"

class CWnd : public CWindow {
public:
    CWnd();
    // A window that still exists is destroyed without calling back into
    // this object.
    virtual ~CWnd();

    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The object of a window, or null for windows without one.
    static CWnd* FromHandle(HWND hwnd);

    // Gives the top-level window of a keyboard message the first look at it
    // (the dialog keyboard interface: Tab, Enter, Esc, mnemonics). Message
    // loops call it before TranslateMessage; TRUE means it was handled.
    static BOOL FilterMessage(MSG* message);

    // Registers a window class whose windows are created with CreateEx.
    // TRUE also when the class exists already.
    static BOOL RegisterWindowClass(const char* className, UINT style, HICON icon, HCURSOR cursor, HBRUSH background);

    BOOL CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu);
    BOOL Destroy();

    // A message box owned by this window; a null caption means the
    // program's title.
    int ShowMessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The previous window procedure for the message being handled.
    LRESULT Default();

    virtual BOOL PreTranslateMessage(MSG* message);

    // Handlers of the common messages; each defaults to Default().
    virtual int OnCreate(CREATESTRUCTA* create);
    virtual void OnDestroy();
    virtual void OnCommand(UINT id, UINT code);
    virtual LRESULT OnNotify(NMHDR* header);
    // Called for every WM_CTLCOLOR* message; an override that changes the
    // colours calls the base first, since the default sets them too.
    virtual HBRUSH OnCtlColor(HDC dc, HWND control, UINT message);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnPaint();
    virtual void OnSysCommand(UINT command, LPARAM lParam);
    // After the window's last message. Self-deleting classes delete here.
    virtual void PostNcDestroy();

    // Links an existing window (a dialog in its WM_INITDIALOG) to this
    // object and routes its messages here from now on.
    void Subclass(HWND hwnd);
    // Keeps the object alive across a call that may destroy its window;
    // the last EndUse runs PostNcDestroy once the window is gone.
    void BeginUse();
    void EndUse();
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Link(HWND hwnd);
    void Unlink();
    void OnNcDestroy();

    WNDPROC m_previousProc;
    BOOL m_subclassed;
    int m_useCount;
    BOOL m_destroyPending;
    // The message being handled, for Default().
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

// Registers the common control classes (progress bar, list view, ...) once.
void EnsureCommonControls();
