#include "sync/win32/StoreRunLock.h"

#include "framework/win32/Wnd.h"
#include "sync/PumpMessages.h"

const char kStoreAlreadyRunningCaption[] = "Synchronization Already Running";

std::string StoreAlreadyRunningText(const std::string& storeName)
{
    std::string text = "A synchronization of ";
    text += storeName.empty() ? "this store" : "the store \"" + storeName + "\"";
    text += " is already running. It will finish by itself; please try again when it has finished.";
    return text;
}

void ShowStoreAlreadyRunning(CWnd& owner, const std::string& storeName)
{
    owner.ShowMessageBox(StoreAlreadyRunningText(storeName).c_str(), kStoreAlreadyRunningCaption,
                         MB_OK | MB_ICONINFORMATION);
}

namespace {

DWORD g_waitOverride = 0;

DWORD LockWait()
{
    return g_waitOverride != 0 ? g_waitOverride : kStoreRunLockWait;
}

}  // namespace

void SetStoreRunLockWait(DWORD milliseconds)
{
    g_waitOverride = milliseconds;
}

std::string StoreRunLockName(const std::string& storeKey)
{
    // Kernel object names are case-sensitive; store keys are registry names,
    // which are not.
    std::string name = "Local\\Vant Tandrel Synchronization ";
    for (char c : storeKey) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        // A backslash would name another namespace.
        name += c == '\\' ? '_' : c;
    }
    return name;
}

CStoreRunLock::CStoreRunLock(const std::string& storeKey)
    : m_mutex(::CreateMutexA(nullptr, FALSE, StoreRunLockName(storeKey).c_str())), m_held(FALSE)
{
}

CStoreRunLock::~CStoreRunLock()
{
    Release();
    if (m_mutex != nullptr)
        ::CloseHandle(m_mutex);
}

BOOL CStoreRunLock::Acquire(bool dispatch, const std::function<bool()>& cancelled)
{
    if (m_held)
        return TRUE;
    // Without the mutex the store cannot be claimed: refused as a busy one
    // rather than run unguarded.
    if (m_mutex == nullptr)
        return FALSE;
    // The user's Cancel, pressed before the wait began, ends it at once.
    if (dispatch && cancelled && cancelled())
        return FALSE;
    const DWORD wait = LockWait();
    const DWORD start = ::GetTickCount();
    for (;;) {
        const DWORD elapsed = ::GetTickCount() - start;
        const DWORD remaining = elapsed < wait ? wait - elapsed : 0;
        DWORD result;
        if (dispatch)
            result = ::MsgWaitForMultipleObjects(1, &m_mutex, FALSE, remaining, QS_ALLINPUT);
        else
            result = ::WaitForSingleObject(m_mutex, remaining);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) {
            m_held = TRUE;
            return TRUE;
        }
        if (dispatch && result == WAIT_OBJECT_0 + 1) {
            PumpMessages();
            if (cancelled && cancelled())
                return FALSE;
            if (remaining == 0) {
                // Time is up: one last look, whatever the queue holds.
                result = ::WaitForSingleObject(m_mutex, 0);
                m_held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0;
                return m_held;
            }
            continue;
        }
        if (dispatch && result == WAIT_TIMEOUT) {
            // The wait wakes only for messages the thread has not looked at
            // yet: a Cancel already in the queue (or one that came with the
            // end of the time) is dispatched now, so that the caller sees it
            // before it tells the user that the store is busy.
            PumpMessages();
            if (cancelled && cancelled())
                return FALSE;
            result = ::WaitForSingleObject(m_mutex, 0);
            m_held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0;
            return m_held;
        }
        return FALSE;
    }
}

void CStoreRunLock::Release()
{
    if (m_held) {
        ::ReleaseMutex(m_mutex);
        m_held = FALSE;
    }
}
