// The hidden main window of Tandrel: the notification-area icon with its
// menu, the store list dialog, the two timers, the automatic worker's
// record with the lock and flag that govern it, and the busy count that
// keeps the program from exiting while the store list dialog runs a
// command. Destroying it ends the program; it deletes itself afterwards.
#pragma once

#include <windows.h>

#include "common/ProgramSettings.h"
#include "framework/win32/Menu.h"
#include "framework/win32/Wnd.h"

class CMainDlg;
class CSyncProgressDlg;

// The hidden window's class; a second start of the program finds the
// running one by it.
extern const char kTrayClass[];

class CTrayWnd : public CWnd {
public:
    CTrayWnd();
    ~CTrayWnd() override;

    // Loads the settings copy and creates the hidden window (which creates
    // the icon, the menu, the store list dialog and the timers). FALSE when
    // the window could not be made.
    BOOL Initialize();

    void AddTrayIcon();
    void RemoveTrayIcon();

    // Busy is a count: nested commands each add one, and the program stays
    // busy until the outermost has ended. Once Exit has begun the window
    // stays busy for good.
    void SetBusy();
    void ClearBusy();
    BOOL IsBusy() const { return m_busy > 0 || m_exiting; }
    BOOL IsExiting() const { return m_exiting; }

    // Waits (dispatching messages) until no worker runs, then keeps new
    // ones from starting: 1. 0 when the user cancelled the wait in the
    // progress dialog; nothing is suspended then.
    int SuspendAutoSync(CSyncProgressDlg* progress);
    void ResumeAutoSync();

    // Removes, translates and dispatches the pending messages of this
    // window only.
    void PumpOwnMessages();

    // What tests look at.
    CMainDlg* GetMainDlg() const { return m_mainDlg; }
    BOOL IsWorkerRecorded() const { return m_worker != INVALID_HANDLE_VALUE; }
    BOOL IsIconShown() const { return m_iconShown; }
    BOOL IsIconAdded() const { return m_iconAdded; }
    BOOL IsAutoSyncSuspended() const { return m_autoSyncSuspended; }
    int GetAnimationFrame() const { return m_animationFrame; }
    HICON GetFrameIcon(int frame) const { return m_icons[(frame - 1) & 3]; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(CREATESTRUCTA* create) override;
    void OnDestroy() override;
    void OnCommand(UINT id, UINT code) override;
    void OnTimer(UINT_PTR id) override;
    void PostNcDestroy() override;

private:
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    void OnProperties();
    void OnExit();
    void OnAutoSyncTimer();
    void OnTaskbarCreated();
    void AddIconToShell();
    void RetryRefusedIcon();
    void OnAnimationTimer();
    void ShowStoreList();
    // Closes and forgets the recorded worker once it has ended.
    void ForgetEndedWorker();
    void FillIconData(NOTIFYICONDATAA* data, UINT flags, HICON icon) const;

    CProgramSettings m_settings;
    CMenu m_trayMenu;
    CMainDlg* m_mainDlg;
    HANDLE m_worker;
    int m_animationFrame;
    // Shown: the program wants the icon (Run in Taskbar). Added: the shell
    // took it; until then it is added again every few seconds.
    BOOL m_iconShown;
    BOOL m_iconAdded;
    int m_iconRetryTicks;
    BOOL m_autoSyncSuspended;
    int m_busy;
    BOOL m_exiting;
    CRITICAL_SECTION m_lock;
    HICON m_icons[4];
};
