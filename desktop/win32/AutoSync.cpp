#include "desktop/win32/AutoSync.h"

#include <objbase.h>

#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "common/PlatformHooks.h"
#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "desktop/AutoSyncSchedule.h"
#include "desktop/DesktopMessages.h"
#include "desktop/win32/SyncTransports.h"
#include "framework/Clock.h"
#include "framework/win32/Wnd.h"
#include "sync/SyncEngine.h"
#include "sync/SyncMessages.h"
#include "sync/win32/StoreRunLock.h"
#include "sync/win32/Win32SyncWindow.h"

namespace {

// Whether the store is due now; a rule that could not be applied as
// written is logged in the store's log (once) and the store is run.
bool IsDue(const CStoreProfile& profile)
{
    AutoSyncDecision decision = DecideAutoSync(profile.m_autoSyncType, profile.m_autoSyncInterval,
                                               profile.m_lastSynchronization, ClockNow());
    if (!decision.problem.empty())
        LogAutoSyncProblemOnce(profile, decision.problem);
    return decision.due;
}

// The store as it is stored now, or null when its key is gone (the store
// was deleted since the list was read).
std::unique_ptr<CStoreProfile> LoadCurrent(CProgramSettings& settings, const std::string& key)
{
    std::unique_ptr<CStoreProfile> profile(new CStoreProfile(&settings, key.c_str(), 0));
    if (profile->Reload() != 0)
        return nullptr;
    return profile;
}

bool IsEnabledAndDue(const CStoreProfile& profile)
{
    return profile.m_autoSyncEnabled != 0 && IsDue(profile);
}

// One unattended run; true when it succeeded and the profile was stamped.
bool RunStore(CStoreProfile& profile, CProgramSettings& settings, HWND owner)
{
    // The run adds to the counters as they stand now, manual runs' and the
    // companion's included.
    settings.LoadStatistics();
    CWin32SyncWindow window(nullptr, owner);
    CSyncEngine* engine = new CSyncEngine(profile, &window, REFRESH_RELOAD_COUNTERS | REFRESH_SHOW_COUNTERS);
    ApplySyncTransports(*engine);
    const bool succeeded = RunAndStamp(*engine) == 1 && !engine->WasCancelled();
    // Closes the log, the store connection and the QuickBooks session.
    delete engine;
    return succeeded;
}

DWORD RunDueStores(LPVOID parameter)
{
    CWnd* dialog = static_cast<CWnd*>(parameter);
    // The dialog's handle does not change while the program runs; the
    // object itself is never touched from this thread.
    HWND owner = dialog != nullptr ? dialog->GetHwnd() : nullptr;

    CStoreProfileList stores(1);
    CProgramSettings settings;
    HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    LoadStoreProfiles(&settings, stores);

    bool anySucceeded = false;
    // The list says which stores there are; each is read again right
    // before its due check and, under its lock, before its run, so that
    // edits made in Properties and the other program's runs since count,
    // and a store deleted meanwhile is left alone.
    for (CStoreProfile* listed = stores.GetFirst(); listed != nullptr; listed = stores.GetNext()) {
        const std::string key = listed->GetStoreKey();
        std::unique_ptr<CStoreProfile> profile = LoadCurrent(settings, key);
        if (!profile || !IsEnabledAndDue(*profile))
            continue;
        CStoreRunLock lock(key);
        if (!lock.Acquire(false)) {
            // Busy in the other program (or a second copy): tried again at
            // the next look.
            if (NoteStoreBusy(key))
                AppendStoreLog(profile->m_logFile, kAutoSyncStoreBusyText);
            continue;
        }
        NoteStoreFree(key);
        profile = LoadCurrent(settings, key);
        if (!profile || !IsEnabledAndDue(*profile))
            continue;
        if (owner != nullptr)
            ::SendMessageA(owner, WM_AUTOSYNC_STARTED, 0, 0);
        // The engine turns running out of memory into a failed, logged run;
        // what surrounds it must not skip the finished message either.
        try {
            if (RunStore(*profile, settings, owner))
                anySucceeded = true;
        } catch (const std::bad_alloc&) {
            AppendStoreLog(profile->m_logFile, "Synchronization stopped: out of memory");
        }
        if (owner != nullptr)
            ::SendMessageA(owner, WM_AUTOSYNC_FINISHED, 0, 0);
    }
    if (anySucceeded && owner != nullptr)
        ::PostMessageA(owner, WM_SYNC_REFRESH, REFRESH_STORE_LIST | REFRESH_RELOAD_COUNTERS | REFRESH_SHOW_COUNTERS, 0);

    stores.RemoveAll();
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return 0;
}

}  // namespace

DWORD WINAPI AutoSyncThreadProc(LPVOID parameter)
{
    // Each store's run fails on its own when memory runs out; anything
    // else of the pass (the store list) ends the pass, never the program:
    // the next timer starts another.
    try {
        return RunDueStores(parameter);
    } catch (const std::bad_alloc&) {
        return 1;
    }
}
