// No label of any Tandrel dialog is wider than its control.
#include <gtest/gtest.h>

#include <cstdio>

#include "framework/win32/Window.h"
#include "framework/win32/Wnd.h"
#include "support/win32/ClippedLabels.h"

TEST(ClippedLabels, EveryTandrelDialogLabelFitsItsControl)
{
    EnsureCommonControls();
    int dialogs = 0;
    int measured = 0;
    for (const std::string& problem : clipped::CheckAllDialogs(&dialogs, &measured))
        ADD_FAILURE() << problem;
    std::printf("%d dialogs, %d labels measured\n", dialogs, measured);
    // Main, About, Settings, Store Properties, Customers, Products, Fields,
    // Orders, the wizard's seven pages, progress and completion: none may
    // drop out of the program unnoticed.
    EXPECT_GE(dialogs, 17);
    EXPECT_GT(measured, dialogs);
}

// Alt and a letter reach one control of a dialog only: no two controls of a
// Tandrel dialog may claim the same one.
TEST(AccessKeys, EveryTandrelDialogKeyIsUniqueInItsDialog)
{
    EnsureCommonControls();
    int dialogs = 0;
    int keys = 0;
    for (const std::string& problem : clipped::CheckAllAccessKeys(&dialogs, &keys))
        ADD_FAILURE() << problem;
    std::printf("%d dialogs, %d access keys\n", dialogs, keys);
    EXPECT_GE(dialogs, 17);
    EXPECT_GT(keys, dialogs);
}
