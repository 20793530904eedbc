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

// Alt and a letter reach one control of a dialog only.
TEST(AccessKeys, EveryQuilletDialogKeyIsUniqueInItsDialog)
{
    EnsureCommonControls();
    int dialogs = 0;
    int keys = 0;
    for (const std::string& problem : clipped::CheckAllAccessKeys(&dialogs, &keys))
        ADD_FAILURE() << problem;
    std::printf("%d dialogs, %d access keys\n", dialogs, keys);
    EXPECT_GE(dialogs, 5);
    // Download Orders has two.
    EXPECT_GE(keys, 2);
}
