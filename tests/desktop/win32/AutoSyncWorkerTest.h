// What the tests of the automatic worker share: a window that stands in for
// the store list dialog and records what the worker tells it, and a fixture
// that runs the worker on its own thread while the test thread serves the
// messages it sends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "desktop/DesktopMessages.h"
#include "desktop/win32/AutoSync.h"
#include "framework/win32/Thread.h"
#include "framework/win32/Wnd.h"
#include "sync/SyncMessages.h"

// The events in the order they came: "started", "finished", and
// "refresh N" with N the refresh's wParam (the store-customer counter as
// the registry held it then).
class CWorkerRecorder : public CWnd {
public:
    CWorkerRecorder()
    {
        RegisterWindowClass("Tandrel.Test.WorkerRecorder", 0, nullptr, nullptr, nullptr);
        CreateEx(0, "Tandrel.Test.WorkerRecorder", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
    }
    std::vector<std::string> m_events;
    // Runs on the test's thread while the worker waits for its
    // WM_AUTOSYNC_STARTED to be handled: what another window does during
    // that store's run.
    std::function<void()> m_onStarted;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_AUTOSYNC_STARTED:
            m_events.push_back("started");
            if (m_onStarted)
                m_onStarted();
            return 0;
        case WM_AUTOSYNC_FINISHED:
            m_events.push_back("finished");
            return 0;
        case WM_SYNC_REFRESH:
            m_events.push_back("refresh " + std::to_string(wParam));
            return 0;
        default:
            return CWnd::WindowProc(message, wParam, lParam);
        }
    }
};

class AutoSyncWorkerTest : public DesktopTest {
protected:
    // One worker run, with the dialog (or none); the test thread serves
    // its sent messages meanwhile.
    void RunWorker(CWnd* dialog)
    {
        HANDLE thread = StartThread(AutoSyncThreadProc, dialog);
        ASSERT_NE(thread, nullptr);
        while (!WaitForHandleOrInput(thread)) {
        }
        ::CloseHandle(thread);
        DispatchPendingMessages();
    }
};
