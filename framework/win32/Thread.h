// Threads and the waits of the user-interface thread that keep its windows
// served. Threads are started through StartThread, so that a test can run
// a thread of its own in place of a program's worker (or refuse to start
// one).
#pragma once

#include <windows.h>

#include <functional>

// CreateThread with default security and stack, running at once; the
// thread's handle, or null when it could not be created.
HANDLE StartThread(LPTHREAD_START_ROUTINE procedure, void* parameter);

// Test seam: while a starter is set it starts (or refuses, returning null)
// every thread instead of CreateThread.
typedef std::function<HANDLE(LPTHREAD_START_ROUTINE procedure, void* parameter)> ThreadStarter;
void SetThreadStarter(ThreadStarter starter);

// TRUE while the thread has not ended (its exit code reads STILL_ACTIVE);
// FALSE when it ended or its exit code cannot be read.
BOOL IsThreadRunning(HANDLE thread);

// Removes and dispatches, without translation, every pending message of
// the calling thread. A quit message is posted again for the main loop.
void DispatchPendingMessages();

// Dispatches the pending messages, then waits until the handle is
// signalled or new input arrives (MsgWaitForMultipleObjects with all
// input); TRUE when the handle was signalled. Sent messages of other
// threads are served during the wait.
BOOL WaitForHandleOrInput(HANDLE handle);
