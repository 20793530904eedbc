// What the Tandrel tests share: a registry of their own with program
// settings and stores, every framework seam answered by the test (tray
// icon, menus, message boxes, modal dialogs, thread starts, clocks), a
// QuickBooks stand-in for the engines, and worker threads the test holds
// on a leash.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/PlatformHooks.h"
#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "common/TestRegistry.h"
#include "desktop/win32/StoreDialogs.h"
#include "desktop/win32/SyncTransports.h"
#include "framework/Clock.h"
#include "framework/win32/Menu.h"
#include "framework/win32/MessageBox.h"
#include "framework/win32/ModalDriver.h"
#include "framework/win32/Thread.h"
#include "framework/win32/TrayIcon.h"
#include "quickbooks/FakeQBProcessor.h"

// One Shell_NotifyIconA call as the shell would have received it.
struct TrayCall {
    DWORD message;
    DWORD size;
    HWND window;
    UINT id;
    UINT flags;
    UINT callback;
    HICON icon;
    std::string tip;
};

// The fake QuickBooks of the desktop tests: every request answered with
// success, except that a company file whose name holds "unreachable"
// cannot be opened. Records the company files in the order the sessions
// began them.
class CDesktopQBFactory : public CQBProcessorFactory {
public:
    CQBRequestProcessor* Create(QBProcessorKind kind, std::string* error) override
    {
        return new Processor(this, m_fake.Create(kind, error));
    }
    std::vector<std::string> BegunFiles()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_begun;
    }

private:
    class Processor : public CQBRequestProcessor {
    public:
        Processor(CDesktopQBFactory* owner, CQBRequestProcessor* inner) : m_owner(owner), m_inner(inner) {}
        QBResultCode OpenConnection(const char* id, const char* name) override
        {
            return m_inner->OpenConnection(id, name);
        }
        QBResultCode BeginSession(const char* file, int mode, std::string& ticket) override
        {
            {
                std::lock_guard<std::mutex> hold(m_owner->m_lock);
                m_owner->m_begun.push_back(file ? file : "");
            }
            if (file != nullptr && std::string(file).find("unreachable") != std::string::npos)
                return static_cast<QBResultCode>(0x80040408);
            return m_inner->BeginSession(file, mode, ticket);
        }
        QBResultCode ProcessRequest(const char* ticket, const char* request, std::string& response) override
        {
            std::lock_guard<std::mutex> hold(m_owner->m_lock);
            return m_inner->ProcessRequest(ticket, request, response);
        }
        QBResultCode EndSession(const char* ticket) override { return m_inner->EndSession(ticket); }
        QBResultCode CloseConnection() override { return m_inner->CloseConnection(); }
        QBResultCode ProcessSubscription(const char* request, std::string& response) override
        {
            std::lock_guard<std::mutex> hold(m_owner->m_lock);
            return m_inner->ProcessSubscription(request, response);
        }

    private:
        CDesktopQBFactory* m_owner;
        std::unique_ptr<CQBRequestProcessor> m_inner;
    };

    std::mutex m_lock;
    CFakeQBProcessorFactory m_fake;
    std::vector<std::string> m_begun;
};

// A local clock that moves one minute on at every reading, from
// 2030-01-01 00:00:00; a test that installs it sets the readings to 0.
inline int g_localReadings = 0;
inline void MovingLocalClock(struct tm* now)
{
    std::memset(now, 0, sizeof *now);
    now->tm_year = 130;
    now->tm_mday = 1;
    now->tm_min = g_localReadings++;
    now->tm_isdst = -1;
}

// A store as the tests write it: complete enough for the configuration
// check, with every synchronization direction off, so that a run talks to
// QuickBooks (the stand-in) and never to a store.
struct StoreSpec {
    StoreSpec(std::string key_, std::string name_, std::string qbFile_, std::string last_, int enabled = 0,
              int type = 2, int interval = 1, std::string log = std::string())
        : key(key_), name(name_), qbFile(qbFile_), lastSynchronization(last_), autoSyncEnabled(enabled),
          autoSyncType(type), autoSyncInterval(interval), logFile(log)
    {
    }
    std::string key;  // a braced GUID; the registry lists stores by it
    std::string name;
    std::string qbFile;
    std::string lastSynchronization;
    int autoSyncEnabled;
    int autoSyncType;
    int autoSyncInterval;
    std::string logFile;
};

inline void WriteStore(const StoreSpec& spec)
{
    CProgramSettings settings;
    CStoreProfile profile(&settings, spec.key.c_str(), 0);
    profile.SetDefaultFieldMappings();
    profile.m_merchantName = spec.name;
    profile.m_qbFile = spec.qbFile;
    profile.m_merchantUrl = "http://127.0.0.1:9/store/admin.php";
    profile.m_merchantCode = "demo";
    profile.m_logFile = spec.logFile;
    profile.m_productAccountCogs = "80000001-1";
    profile.m_productAccountIncome = "80000002-1";
    profile.m_productSyncDirection = 3;
    profile.m_customerSyncDirection = 3;
    profile.m_productSyncFlags = 0;
    profile.m_customerSyncFlags = 0;
    profile.m_orderSyncFlags = 0;
    profile.m_autoSyncEnabled = spec.autoSyncEnabled;
    profile.m_autoSyncType = spec.autoSyncType;
    profile.m_autoSyncInterval = spec.autoSyncInterval;
    profile.m_lastSynchronization = spec.lastSynchronization;
    ASSERT_EQ(profile.Save(), 0);
    ASSERT_EQ(profile.SaveVersion(), 0);
    ASSERT_EQ(profile.SaveSyncState(), 0);
}

inline std::string StoredLastSync(const std::string& key)
{
    CProgramSettings settings;
    CStoreProfile profile(&settings, key.c_str(), 0);
    if (profile.Reload() != 0)
        return "<gone>";
    return profile.m_lastSynchronization;
}

inline bool StoreExists(const std::string& key)
{
    return reg::KeyExists(RegCurrentUser(), StorePath(key));
}

inline std::string KeyOf(char letter)
{
    return std::string("{00000000-0000-0000-0000-00000000000") + letter + "}";
}

inline void WriteProgramSettings(int runInTaskbar, int showOnStartup, int useWizard = 0)
{
    CProgramSettings settings;
    settings.Load();
    settings.m_runInTaskbar = runInTaskbar;
    settings.m_showPropertiesOnStartup = showOnStartup;
    settings.m_useAddStoreWizard = useWizard;
    ASSERT_EQ(settings.Save(), 0);
}

// Dispatches the thread's messages for a while.
inline void PumpFor(int milliseconds)
{
    DWORD end = ::GetTickCount() + milliseconds;
    do {
        DispatchPendingMessages();
        ::Sleep(5);
    } while (static_cast<int>(end - ::GetTickCount()) > 0);
}

inline std::string WindowText(HWND window)
{
    char text[512] = "";
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

inline std::string ItemText(HWND dialog, int id)
{
    return WindowText(::GetDlgItem(dialog, id));
}

inline bool ItemEnabled(HWND dialog, int id)
{
    return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE;
}

// A thread that stands in for the worker: it runs until the test releases
// it (or its body returns). The handle handed to the program is a
// duplicate, so the test can still wait for the thread after the program
// closed its own.
class CLeashedThreads {
public:
    CLeashedThreads() : m_release(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~CLeashedThreads()
    {
        Release();
        for (HANDLE thread : m_threads) {
            ::WaitForSingleObject(thread, 10000);
            ::CloseHandle(thread);
        }
        ::CloseHandle(m_release);
    }

    // Installs the starter: each start runs body (if any), then waits for
    // the release. refuse: the next starts fail.
    void Install(std::function<void(void* parameter)> body = nullptr)
    {
        m_body = std::move(body);
        SetThreadStarter([this](LPTHREAD_START_ROUTINE procedure, void* parameter) -> HANDLE {
            m_procedures.push_back(procedure);
            m_parameters.push_back(parameter);
            if (m_refuse)
                return nullptr;
            auto* start = new Start{this, parameter};
            DWORD id;
            HANDLE thread = ::CreateThread(nullptr, 0, &CLeashedThreads::Run, start, 0, &id);
            HANDLE copy = nullptr;
            ::DuplicateHandle(::GetCurrentProcess(), thread, ::GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS);
            m_threads.push_back(copy);
            return thread;
        });
    }
    void Release() { ::SetEvent(m_release); }
    void Refuse(bool refuse) { m_refuse = refuse; }
    size_t Starts() const { return m_procedures.size(); }
    bool AllEnded() const
    {
        for (HANDLE thread : m_threads) {
            if (::WaitForSingleObject(thread, 0) != WAIT_OBJECT_0)
                return false;
        }
        return true;
    }
    // Waits (dispatching messages) until every started thread has ended.
    void WaitAll()
    {
        for (HANDLE thread : m_threads) {
            while (::WaitForSingleObject(thread, 0) != WAIT_OBJECT_0)
                WaitForHandleOrInput(thread);
        }
    }
    std::vector<LPTHREAD_START_ROUTINE> m_procedures;
    std::vector<void*> m_parameters;

private:
    struct Start {
        CLeashedThreads* owner;
        void* parameter;
    };
    static DWORD WINAPI Run(void* raw)
    {
        std::unique_ptr<Start> start(static_cast<Start*>(raw));
        if (start->owner->m_body)
            start->owner->m_body(start->parameter);
        ::WaitForSingleObject(start->owner->m_release, INFINITE);
        return 0;
    }

    HANDLE m_release;
    std::function<void(void*)> m_body;
    std::vector<HANDLE> m_threads;
    bool m_refuse = false;
};

// The common fixture: a registry of the test's own, every seam answered.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTrayIconHandler([this](DWORD message, const NOTIFYICONDATAA& data) {
            m_trayCalls.push_back(TrayCall{message, data.cbSize, data.hWnd, data.uID, data.uFlags,
                                           data.uCallbackMessage, data.hIcon, data.szTip});
            return TRUE;
        });
        SetMessageBoxResponder([](const char* text, const char* caption, UINT) {
            ADD_FAILURE() << "unexpected message box: " << (caption ? caption : "") << ": " << text;
            return IDCANCEL;
        });
        SetSyncTransports(&m_qb, nullptr);
    }
    void TearDown() override
    {
        SetTrayIconHandler(nullptr);
        SetMessageBoxResponder(nullptr);
        SetModalDriver(nullptr);
        SetPopupMenuChooser(nullptr);
        SetThreadStarter(nullptr);
        SetStoreDialogs(nullptr);
        SetSyncTransports(nullptr, nullptr);
        SetClockNow(nullptr);
        SetClockSleep(nullptr);
        SetLocalClock(nullptr);
    }

    ScopedRegistry m_registry;
    std::vector<TrayCall> m_trayCalls;
    CDesktopQBFactory m_qb;
};
