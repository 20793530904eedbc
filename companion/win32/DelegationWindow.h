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

    void AddRef();
    // Destroys the window when the count is zero or below afterwards.
    void Release();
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
    LRESULT OnRetrievePayment();
    LRESULT OnSynchronize(char* path);
    LRESULT OnDownloadOrders(char* path);

    int m_refCount;
};
