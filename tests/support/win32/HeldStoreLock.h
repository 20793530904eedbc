// Another program's run of a store, as far as the store's lock goes: the
// lock held on a thread of its own (the mutex belongs to the thread that
// took it, and the test's own thread would take it again unhindered).
#pragma once

#include <windows.h>

#include <string>

#include "sync/win32/StoreRunLock.h"

class CHeldStoreLock {
public:
    explicit CHeldStoreLock(const std::string& storeKey)
        : m_key(storeKey),
          m_held(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_release(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_thread(nullptr)
    {
        DWORD id = 0;
        m_thread = ::CreateThread(nullptr, 0, &CHeldStoreLock::Hold, this, 0, &id);
        ::WaitForSingleObject(m_held, 10000);
    }
    ~CHeldStoreLock()
    {
        Release();
        ::CloseHandle(m_thread);
        ::CloseHandle(m_held);
        ::CloseHandle(m_release);
    }
    CHeldStoreLock(const CHeldStoreLock&) = delete;
    CHeldStoreLock& operator=(const CHeldStoreLock&) = delete;

    bool IsHeld() const { return m_acquired; }
    // Lets go of the store (the other run ended).
    void Release()
    {
        ::SetEvent(m_release);
        ::WaitForSingleObject(m_thread, 10000);
    }

private:
    static DWORD WINAPI Hold(void* raw)
    {
        CHeldStoreLock* self = static_cast<CHeldStoreLock*>(raw);
        CStoreRunLock lock(self->m_key);
        self->m_acquired = lock.Acquire(false) != FALSE;
        ::SetEvent(self->m_held);
        ::WaitForSingleObject(self->m_release, INFINITE);
        return 0;
    }

    std::string m_key;
    HANDLE m_held;
    HANDLE m_release;
    HANDLE m_thread;
    volatile bool m_acquired = false;
};
