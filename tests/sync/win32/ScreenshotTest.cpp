// Pictures of the synchronization dialogs for scripts/screenshots.
#include <gtest/gtest.h>

#include <string>

#include "framework/win32/ModalDriver.h"
#include "support/win32/Screenshot.h"
#include "sync/win32/SyncCompleteDlg.h"
#include "sync/win32/SyncProgressDlg.h"

// The DISABLED_ prefix keeps this out of ordinary runs, so gtest runs it only when disabled tests
// are asked for. It skips when no screenshot directory is set.
TEST(Screenshots, DISABLED_SyncDialogs)
{
    if (ScreenshotDirectory().empty())
        GTEST_SKIP() << "TANDREL_SCREENSHOTS is not set";

    {
        // The progress dialog is visible as soon as it is constructed, so it can be pictured
        // without a message loop. The block destroys it before the completion dialogs are shown.
        CSyncProgressDlg progress(nullptr);
        EXPECT_TRUE(SaveScreenshot(progress.GetHwnd(), "sync_progress_initializing"));
        progress.ResetProgress(300);
        progress.Step(117.4);
        progress.SetStatus("Synchronizing products from QuickBooks: %d of %d", 57, 212);
        EXPECT_TRUE(SaveScreenshot(progress.GetHwnd(), "sync_progress_running"));
        progress.SetStatus("Synchronizing customers from Kestrine: %d of %d - %s", 1, 2,
                           std::string(200, 'W').c_str());
        EXPECT_TRUE(SaveScreenshot(progress.GetHwnd(), "sync_progress_long_status"));
        ::SendMessageA(progress.GetHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        // The Cancel click is sent rather than posted, so it is handled before this picture is
        // taken.
        EXPECT_TRUE(SaveScreenshot(progress.GetHwnd(), "sync_progress_cancelled"));
    }

    struct CompleteShot {
        const char* name;
        int nonFatal;
    };
    for (const CompleteShot& shot : {CompleteShot{"sync_complete", 0}, CompleteShot{"sync_complete_nonfatal", 1}}) {
        bool saved = false;
        // DoModal blocks, so the picture is taken from the modal driver, which receives the dialog
        // window and then clicks OK to let DoModal return.
        SetModalDriver([&](HWND dialog) {
            saved = SaveScreenshot(dialog, shot.name);
            ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        CSyncCompleteDlg complete(nullptr, 12, 345, 6, 78, 9, 1011, 12, 1314, 27, 1234.5, shot.nonFatal);
        complete.DoModal();
        // This is cleared because the lambda captures locals of this iteration.
        SetModalDriver(nullptr);
        EXPECT_TRUE(saved) << shot.name;
    }
}
