// One synchronization of a store at a time, across both programs: Tandrel's
// worker, its manual Synchronize, and Quillet's Synchronize and Download
// Orders each hold the store's lock for their whole run.
//
// The lock is a named mutex in the session's namespace ("Local\"): both
// programs of one user run in that user's session (QuickBooks starts
// Quillet through COM in the session it runs in) and share one registry
// key, so a per-session name is what makes them exclude each other. The
// name carries the store key, so different stores never wait for each
// other. A mutex left by a program that died is taken over.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

class CWnd;

// What an attended run says when the store stays busy: which store, that
// the other run ends by itself and that this one can be started again then.
// An empty name (a profile without one) says "this store".
std::string StoreAlreadyRunningText(const std::string& storeName);
extern const char kStoreAlreadyRunningCaption[];
// Shows that text in an information box owned by the window: nothing
// failed, the store is only busy.
void ShowStoreAlreadyRunning(CWnd& owner, const std::string& storeName);

// How long a second run waits for the first before it gives up.
const DWORD kStoreRunLockWait = 5000;

// The mutex name of a store key.
std::string StoreRunLockName(const std::string& storeKey);

class CStoreRunLock {
public:
    explicit CStoreRunLock(const std::string& storeKey);
    // Releases the store when it is held.
    ~CStoreRunLock();

    CStoreRunLock(const CStoreRunLock&) = delete;
    CStoreRunLock& operator=(const CStoreRunLock&) = delete;

    // Waits up to the lock wait for the store. The user-interface thread
    // passes dispatch = true, so its windows stay served meanwhile (and a
    // sent message of the worker cannot deadlock against it); cancelled,
    // when given, ends such a wait early. TRUE when the store is now held
    // by this object.
    BOOL Acquire(bool dispatch, const std::function<bool()>& cancelled = nullptr);
    BOOL IsHeld() const { return m_held; }
    void Release();

private:
    HANDLE m_mutex;
    BOOL m_held;
};

// Test seam: the wait, in milliseconds, instead of kStoreRunLockWait; 0
// restores it.
void SetStoreRunLockWait(DWORD milliseconds);
