// Quillet's hidden main window: runs the three menu operations on the
// program's one thread and decides when the program ends. Every callback
// object and every open operation window holds a reference on it; when the
// count falls to zero the window destroys itself, and as the main window
// its destruction ends the program.
#pragma once

#include "framework/win32/Wnd.h"

class CDownloadOrdersDlg;
class CRetrievePaymentDlg;
class CSyncProgressDlg;

class CDelegationWindow : public CWnd {
public:
    // Creates the (never shown) window at once.
    CDelegationWindow();
    ~CDelegationWindow() override;

    // The program's main window when it is a delegation window, else null.
    static CDelegationWindow* FromMainWnd();
    // Whether window is the delegation window and not yet destroyed: a
    // holder (a callback object QuickBooks releases late, a payment window
    // that outlives it) checks before it lets go of its reference.
    static bool IsAlive(const CDelegationWindow* window);

    void AddRef();
    // Destroys the window when the count is zero or below afterwards, or
    // when a close was asked for and no operation is left.
    void Release();
    // A message handler's operation runs (they nest while messages pump).
    void BeginOperation();
    void EndOperation();
    int GetRefCount() const { return m_refCount; }

    // TRUE when no operation window other than own is open; otherwise the
    // open one comes forward with the busy box and the answer is FALSE.
    BOOL CheckBusy(CWnd* own);

    // The operation windows clear their record when they go.
    CRetrievePaymentDlg* m_retrievePaymentDlg;
    CDownloadOrdersDlg* m_downloadOrdersDlg;
    CSyncProgressDlg* m_progressDlg;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    // WM_CLOSE (the system ending the program, or anyone asking): the window
    // goes at once, or after the operation that runs.
    LRESULT OnClose();
    bool IsBusy() const;
    void CloseIfAsked();
    LRESULT OnRetrievePayment();
    LRESULT OnSynchronize(char* path);
    LRESULT OnDownloadOrders(char* path);

    int m_refCount;
    int m_operations;
    bool m_closePending;
};
