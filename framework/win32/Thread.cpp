/*
 * Starts threads through a starter that tests can replace. It also lets the user-interface thread
 * wait on a handle while its messages keep being dispatched.
 */
#include "framework/win32/Thread.h"

namespace {

// An empty std::function tests false, so StartThread then falls back to CreateThread.
ThreadStarter& Starter()
{
    static ThreadStarter starter;
    return starter;
}

}  // namespace

HANDLE StartThread(LPTHREAD_START_ROUTINE procedure, void* parameter)
{
    if (Starter())
        return Starter()(procedure, parameter);
    DWORD id = 0;
    return ::CreateThread(nullptr, 0, procedure, parameter, 0, &id);
}

void SetThreadStarter(ThreadStarter starter)
{
    Starter() = std::move(starter);
}

BOOL IsThreadRunning(HANDLE thread)
{
    DWORD code = 0;
    return ::GetExitCodeThread(thread, &code) && code == STILL_ACTIVE;
}

void DispatchPendingMessages()
{
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Posting the quit again leaves it for the outer loop (CWinApp::Run) instead of swallowing
        // it. Messages still queued stay there.
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        ::DispatchMessageA(&message);
    }
}

BOOL WaitForHandleOrInput(HANDLE handle)
{
    // Draining first matters: the wait wakes only for input that arrived since the queue was last
    // checked. Input arriving returns FALSE, and the caller loops.
    DispatchPendingMessages();
    return ::MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0;
}
