// The engine's window interface in the Windows programs: the progress
// dialog of an attended run (none for an unattended one), the message pump,
// the framework's message boxes, the completion dialog and the refresh
// message to the owner window.
#pragma once

#include <windows.h>

#include "sync/SyncWindow.h"

class CSyncProgressDlg;

class CWin32SyncWindow : public CSyncWindow {
public:
    // progress: null for an unattended run. owner: the window that receives
    // WM_SYNC_REFRESH, or null. Neither is owned.
    CWin32SyncWindow(CSyncProgressDlg* progress, HWND owner);

    bool IsAttended() const override { return m_progress != nullptr; }
    bool HasOwner() const override { return m_owner != nullptr; }
    void SetStatus(const char* text) override;
    void ResetProgress(int range) override;
    void Step(double units) override;
    bool IsCancelled() const override;
    void PumpMessages() override;
    bool AskConfigurationError(const char* text) override;
    void ShowError(const char* text) override;
    void ShowCompletion(const int counters[SYNC_COUNTER_COUNT], double orderTotal, bool nonFatalErrors) override;
    void PostRefresh(int notifyCode) override;

private:
    HWND ProgressHwnd() const;

    CSyncProgressDlg* m_progress;
    HWND m_owner;
};
