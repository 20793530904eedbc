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

namespace {

const char kTrayClass[] = "Tandrel.TrayWnd";
const char kTip[] = "Vant Tandrel";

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
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

int CTrayWnd::OnCreate(CREATESTRUCTA* create)
{
    if (CWnd::OnCreate(create) == -1)
        return -1;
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
    NOTIFYICONDATAA data;
    FillIconData(&data, NIF_MESSAGE | NIF_ICON | NIF_TIP, m_icons[0]);
    NotifyTrayIcon(NIM_ADD, &data);
    // Set whatever the shell answers: a shell that starts late refuses the
    // first add, and the icon is then still removed at the end.
    m_iconShown = TRUE;
}

void CTrayWnd::RemoveTrayIcon()
{
    if (!m_iconShown)
        return;
    NOTIFYICONDATAA data;
    FillIconData(&data, NIF_MESSAGE | NIF_ICON | NIF_TIP, m_icons[0]);
    NotifyTrayIcon(NIM_DELETE, &data);
    m_iconShown = FALSE;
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
    if (m_worker == INVALID_HANDLE_VALUE || !m_settings.m_runInTaskbar)
        return;
    if (IsThreadRunning(m_worker)) {
        m_animationFrame = m_animationFrame % 4 + 1;
    } else {
        ::CloseHandle(m_worker);
        m_worker = INVALID_HANDLE_VALUE;
        m_animationFrame = 1;
    }
    // The icon may have been removed by the Settings dialog meanwhile.
    if (!m_iconShown)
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
    if (IsBusy())
        return;
    // Never cleared: a second Exit is dropped and the menu grays Exit.
    m_exiting = TRUE;
    if (m_worker != INVALID_HANDLE_VALUE) {
        CWaitCursor wait;
        // Timer ticks are dispatched here: one may find the worker ended
        // (the wait ends) or start another one (the wait covers it too).
        while (m_worker != INVALID_HANDLE_VALUE) {
            if (WaitForHandleOrInput(m_worker))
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
