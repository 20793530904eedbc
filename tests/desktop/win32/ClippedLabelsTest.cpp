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
