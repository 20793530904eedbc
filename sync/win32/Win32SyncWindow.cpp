/*
 * Adapts the engine's window calls to the Windows dialogs. With a progress dialog, every status,
 * progress and cancel call is forwarded to it. Without one, these calls do nothing, no messages
 * are pumped and IsCancelled reports false. Message boxes take the progress window as parent, or a
 * null parent when there is none. The refresh notice is posted to the owner rather than sent, so
 * the run does not wait for the owner to handle it.
 */
#include "sync/win32/Win32SyncWindow.h"

#include "framework/win32/MessageBox.h"
#include "sync/PumpMessages.h"
#include "sync/SyncMessages.h"
#include "sync/win32/SyncCompleteDlg.h"
#include "sync/win32/SyncProgressDlg.h"

CWin32SyncWindow::CWin32SyncWindow(CSyncProgressDlg* progress, HWND owner) : m_progress(progress), m_owner(owner) {}

HWND CWin32SyncWindow::ProgressHwnd() const
{
    return m_progress != nullptr ? m_progress->GetHwnd() : nullptr;
}

void CWin32SyncWindow::SetStatus(const char* text)
{
    if (m_progress != nullptr)
        m_progress->SetStatus("%s", text);
}

void CWin32SyncWindow::ResetProgress(int range)
{
    if (m_progress != nullptr)
        m_progress->ResetProgress(range);
}

void CWin32SyncWindow::Step(double units)
{
    if (m_progress != nullptr)
        m_progress->Step(units);
}

bool CWin32SyncWindow::IsCancelled() const
{
    return m_progress != nullptr && m_progress->IsCancelled() != 0;
}

void CWin32SyncWindow::PumpMessages()
{
    if (m_progress != nullptr)
        ::PumpMessages();
}

bool CWin32SyncWindow::AskConfigurationError(const char* text)
{
    return ShowMessageBox(ProgressHwnd(), text, "Configuration Error", MB_OKCANCEL | MB_ICONSTOP) == IDOK;
}

void CWin32SyncWindow::ShowError(const char* text)
{
    ShowMessageBox(ProgressHwnd(), text, "Error", MB_OK | MB_ICONWARNING);
}

void CWin32SyncWindow::ShowCompletion(const int counters[SYNC_COUNTER_COUNT], double orderTotal, bool nonFatalErrors)
{
    // Arguments follow the dialog constructor's order: products, then customers, each QuickBooks
    // before store. nonFatalErrors is passed as 1 or 0.
    CSyncCompleteDlg dialog(m_progress, counters[COUNT_QB_PRODUCTS_ADDED], counters[COUNT_QB_PRODUCTS_UPDATED],
                            counters[COUNT_STORE_PRODUCTS_ADDED], counters[COUNT_STORE_PRODUCTS_UPDATED],
                            counters[COUNT_QB_CUSTOMERS_ADDED], counters[COUNT_QB_CUSTOMERS_UPDATED],
                            counters[COUNT_STORE_CUSTOMERS_ADDED], counters[COUNT_STORE_CUSTOMERS_UPDATED],
                            counters[COUNT_ORDERS], orderTotal, nonFatalErrors ? 1 : 0);
    dialog.DoModal();
}

void CWin32SyncWindow::PostRefresh(int notifyCode)
{
    if (m_owner != nullptr)
        ::PostMessageA(m_owner, WM_SYNC_REFRESH, static_cast<WPARAM>(notifyCode), 0);
}
