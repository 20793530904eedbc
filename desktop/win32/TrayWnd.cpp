#include "desktop/win32/TrayWnd.h"

#include "desktop/DesktopMessages.h"
#include "desktop/DesktopResource.h"
#include "desktop/win32/AutoSync.h"
#include "desktop/win32/MainDlg.h"
#include "framework/Clock.h"
#include "framework/win32/Thread.h"
#include "framework/win32/TrayIcon.h"
#include "framework/win32/WaitCursor.h"
#include "sync/PumpMessages.h"
#include "sync/win32/SyncProgressDlg.h"

const char kTrayClass[] = "Tandrel.TrayWnd";

namespace {

const char kTip[] = "Vant Tandrel";

// A refused add is tried again every this many ticks of the animation
// timer (3 seconds).
const int kIconRetryTicks = 20;

// Broadcast by the shell when its taskbar (re)appears: every icon it held is
// gone and must be added again.
UINT TaskbarCreatedMessage()
{
    static const UINT message = ::RegisterWindowMessageA("TaskbarCreated");
    return message;
}

// The lock is a critical section, which its owning thread may enter again:
// the suspension wait holds it while a timer message dispatched inside the
// wait takes it too.
class CLockHolder {
public:
    explicit CLockHolder(CRITICAL_SECTION* lock) : m_lock(lock) { ::EnterCriticalSection(m_lock); }
    ~CLockHolder() { ::LeaveCriticalSection(m_lock); }
    CLockHolder(const CLockHolder&) = delete;
    CLockHolder& operator=(const CLockHolder&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

}  // namespace

CTrayWnd::CTrayWnd()
    : m_mainDlg(nullptr),
      m_worker(INVALID_HANDLE_VALUE),
      m_animationFrame(1),
      m_iconShown(FALSE),
      m_iconAdded(FALSE),
      m_iconRetryTicks(0),
      m_autoSyncSuspended(FALSE),
      m_busy(0),
      m_exiting(FALSE)
{
    ::InitializeCriticalSection(&m_lock);
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    static const WORD kIcons[4] = {IDI_TRAY1, IDI_TRAY2, IDI_TRAY3, IDI_TRAY4};
    for (int i = 0; i < 4; ++i)
        m_icons[i] = static_cast<HICON>(::LoadImageA(instance, MAKEINTRESOURCEA(kIcons[i]), IMAGE_ICON, 16, 16, 0));
}

CTrayWnd::~CTrayWnd()
{
    delete m_mainDlg;
    m_mainDlg = nullptr;
    if (m_worker != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_worker);
    for (HICON icon : m_icons) {
        if (icon != nullptr)
            ::DestroyIcon(icon);
    }
    ::DeleteCriticalSection(&m_lock);
}

BOOL CTrayWnd::Initialize()
{
    m_settings.Load();
    HICON icon = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
    if (!RegisterWindowClass(kTrayClass, 0, icon, nullptr, nullptr))
        return FALSE;
    return CreateEx(0, kTrayClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
}

LRESULT CTrayWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TRAY_NOTIFY:
        return OnTrayNotify(wParam, lParam);
    default:
        if (message != 0 && message == TaskbarCreatedMessage()) {
            OnTaskbarCreated();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

int CTrayWnd::OnCreate(CREATESTRUCTA* create)
{
    if (CWnd::OnCreate(create) == -1)
        return -1;
    TaskbarCreatedMessage();
    if (m_settings.m_runInTaskbar)
        AddTrayIcon();
    m_trayMenu.Load(IDR_TRAY_MENU);
    m_mainDlg = new CMainDlg(this);
    m_mainDlg->Create();
    if (m_settings.m_showPropertiesOnStartup)
        ShowStoreList();
    ::SetTimer(m_hWnd, TIMER_AUTOSYNC, TIMER_AUTOSYNC_PERIOD, nullptr);
    ::SetTimer(m_hWnd, TIMER_TRAY_ANIMATION, TIMER_TRAY_ANIMATION_PERIOD, nullptr);
    return 0;
}

void CTrayWnd::FillIconData(NOTIFYICONDATAA* data, UINT flags, HICON icon) const
{
    *data = NOTIFYICONDATAA();
    data->hWnd = m_hWnd;
    data->uID = TRAY_ICON_UID;
    data->uFlags = flags;
    data->uCallbackMessage = WM_TRAY_NOTIFY;
    data->hIcon = icon;
    lstrcpynA(data->szTip, kTip, 64);
}

void CTrayWnd::AddTrayIcon()
{
    if (m_iconShown)
        return;
    // Shown from now on as far as the program is concerned: a refused add
    // (a shell that starts late) is tried again until the shell takes it,
    // and the icon is removed at the end whatever the shell answered.
    m_iconShown = TRUE;
    AddIconToShell();
}

void CTrayWnd::AddIconToShell()
{
    NOTIFYICONDATAA data;
    FillIconData(&data, NIF_MESSAGE | NIF_ICON | NIF_TIP, m_icons[m_animationFrame - 1]);
    m_iconAdded = NotifyTrayIcon(NIM_ADD, &data);
    m_iconRetryTicks = 0;
}

void CTrayWnd::OnTaskbarCreated()
{
    // Explorer started again: its new taskbar knows none of the old icons.
    if (m_iconShown)
        AddIconToShell();
}

void CTrayWnd::RetryRefusedIcon()
{
    if (!m_iconShown || m_iconAdded)
        return;
    if (++m_iconRetryTicks >= kIconRetryTicks)
        AddIconToShell();
}

void CTrayWnd::RemoveTrayIcon()
{
    if (!m_iconShown)
        return;
    NOTIFYICONDATAA data;
    FillIconData(&data, NIF_MESSAGE | NIF_ICON | NIF_TIP, m_icons[0]);
    NotifyTrayIcon(NIM_DELETE, &data);
    m_iconShown = FALSE;
    m_iconAdded = FALSE;
}

LRESULT CTrayWnd::OnTrayNotify(WPARAM wParam, LPARAM lParam)
{
    if (wParam != TRAY_ICON_UID)
        return 0;
    switch (static_cast<UINT>(lParam)) {
    case WM_LBUTTONDBLCLK:
        ShowStoreList();
        break;
    case WM_RBUTTONUP: {
        HMENU popup = m_trayMenu.GetSubMenu(0);
        if (popup == nullptr)
            break;
        // Active and focused, so that the menu closes when the user clicks
        // elsewhere.
        ::SetActiveWindow(m_hWnd);
        ::SetFocus(m_hWnd);
        PumpOwnMessages();
        POINT cursor = {0, 0};
        ::GetCursorPos(&cursor);
        EnableMenuCommand(popup, ID_TRAY_EXIT, !IsBusy());
        EnableMenuCommand(popup, ID_TRAY_PROPERTIES, TRUE);
        TrackPopup(popup, cursor.x, cursor.y, m_hWnd);
        break;
    }
    default:
        break;
    }
    return 0;
}

void CTrayWnd::PumpOwnMessages()
{
    MSG message;
    while (m_hWnd != nullptr && ::PeekMessageA(&message, m_hWnd, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

void CTrayWnd::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case ID_TRAY_PROPERTIES: OnProperties(); break;
    case ID_TRAY_EXIT:       OnExit();       break;
    default:                 CWnd::OnCommand(id, code); break;
    }
}

void CTrayWnd::ShowStoreList()
{
    if (m_mainDlg == nullptr || m_mainDlg->GetHwnd() == nullptr)
        return;
    m_mainDlg->Show(SW_SHOWNORMAL);
    m_mainDlg->BringToForeground();
}

void CTrayWnd::OnProperties()
{
    ShowStoreList();
}

void CTrayWnd::SetBusy()
{
    ++m_busy;
}

void CTrayWnd::ClearBusy()
{
    if (m_busy > 0)
        --m_busy;
}

void CTrayWnd::ForgetEndedWorker()
{
    if (m_worker != INVALID_HANDLE_VALUE && !IsThreadRunning(m_worker)) {
        ::CloseHandle(m_worker);
        m_worker = INVALID_HANDLE_VALUE;
    }
}

void CTrayWnd::OnTimer(UINT_PTR id)
{
    if (id == TIMER_AUTOSYNC)
        OnAutoSyncTimer();
    else if (id == TIMER_TRAY_ANIMATION)
        OnAnimationTimer();
    CWnd::OnTimer(id);
}

void CTrayWnd::OnAutoSyncTimer()
{
    CLockHolder hold(&m_lock);
    ForgetEndedWorker();
    if (!m_autoSyncSuspended && m_worker == INVALID_HANDLE_VALUE) {
        HANDLE worker = StartThread(AutoSyncThreadProc, m_mainDlg);
        // A worker that could not start is tried again at the next tick.
        m_worker = worker != nullptr ? worker : INVALID_HANDLE_VALUE;
    }
}

void CTrayWnd::OnAnimationTimer()
{
    RetryRefusedIcon();
    if (m_worker == INVALID_HANDLE_VALUE || !m_settings.m_runInTaskbar)
        return;
    if (IsThreadRunning(m_worker)) {
        m_animationFrame = m_animationFrame % 4 + 1;
    } else {
        ::CloseHandle(m_worker);
        m_worker = INVALID_HANDLE_VALUE;
        m_animationFrame = 1;
    }
    // The icon may have been removed by the Settings dialog meanwhile, or
    // not taken by the shell yet (the retry adds it with the frame's icon).
    if (!m_iconShown || !m_iconAdded)
        return;
    NOTIFYICONDATAA data;
    FillIconData(&data, NIF_ICON, m_icons[m_animationFrame - 1]);
    NotifyTrayIcon(NIM_MODIFY, &data);
}

int CTrayWnd::SuspendAutoSync(CSyncProgressDlg* progress)
{
    CLockHolder hold(&m_lock);
    if (m_worker != INVALID_HANDLE_VALUE) {
        CWaitCursor wait;
        progress->SetStatus("%s", "Waiting for in-process automatic synchronization...");
        // Each poll reads the record afresh: a timer tick dispatched here may
        // have started a further worker, which is waited for too.
        while (m_worker != INVALID_HANDLE_VALUE) {
            PumpMessages();
            if (progress->IsCancelled())
                return 0;
            ForgetEndedWorker();
            ClockSleep(250);
        }
    }
    m_autoSyncSuspended = TRUE;
    return 1;
}

void CTrayWnd::ResumeAutoSync()
{
    CLockHolder hold(&m_lock);
    m_autoSyncSuspended = FALSE;
}

void CTrayWnd::OnExit()
{
    if (IsBusy()) {
        // Dropped: the store list dialog disabled its Exit and Close when
        // it asked, and must not be left so.
        if (!m_exiting && m_mainDlg != nullptr)
            m_mainDlg->OnExitDropped();
        return;
    }
    // Never cleared: a second Exit is dropped and the menu grays Exit.
    m_exiting = TRUE;
    {
        // No new pass may start during the wait: the wait would cover it.
        CLockHolder hold(&m_lock);
        m_autoSyncSuspended = TRUE;
    }
    if (m_worker != INVALID_HANDLE_VALUE) {
        CWaitCursor wait;
        for (;;) {
            DispatchPendingMessages();
            // Read after each dispatch: timer 2 may have found the worker
            // ended, closed its handle and forgotten it meanwhile.
            HANDLE worker = m_worker;
            if (worker == INVALID_HANDLE_VALUE)
                break;
            if (::MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0)
                break;
        }
    }
    // The object is deleted inside (PostNcDestroy): nothing after this.
    Destroy();
}

void CTrayWnd::OnDestroy()
{
    ::KillTimer(m_hWnd, TIMER_AUTOSYNC);
    ::KillTimer(m_hWnd, TIMER_TRAY_ANIMATION);
    RemoveTrayIcon();
    CWnd::OnDestroy();
}

void CTrayWnd::PostNcDestroy()
{
    delete this;
}
