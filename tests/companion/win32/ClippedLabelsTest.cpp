// No label of any Quillet dialog is wider than its control.
#include <gtest/gtest.h>

#include <cstdio>

#include "framework/win32/Window.h"
#include "framework/win32/Wnd.h"
#include "support/win32/ClippedLabels.h"

TEST(ClippedLabels, EveryQuilletDialogLabelFitsItsControl)
{
    EnsureCommonControls();
    int dialogs = 0;
    int measured = 0;
    for (const std::string& problem : clipped::CheckAllDialogs(&dialogs, &measured))
        ADD_FAILURE() << problem;
    std::printf("%d dialogs, %d labels measured\n", dialogs, measured);
    // Download Orders, Retrieve Payment, the passphrase, progress and
    // completion.
    EXPECT_GE(dialogs, 5);
    EXPECT_GT(measured, dialogs);
}
