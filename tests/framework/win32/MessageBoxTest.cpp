/*
 * Tests the responder hooks that stand in for a person. SetMessageBoxResponder takes the place of
 * a message box, and CFileDialog::SetResponder takes the place of the file dialog. Each test
 * installs a lambda, checks both what the lambda received and what the caller got back, then
 * clears the hook with nullptr so later tests start without it.
 */
#include "framework/win32/MessageBox.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/win32/FileDialog.h"
#include "framework/win32/WinApp.h"

TEST(MessageBoxes, AResponderAnswersInsteadOfAPerson)
{
    std::string seen;
    SetMessageBoxResponder([&](const char* text, const char* caption, UINT type) {
        seen = std::string(text) + "|" + caption + "|" + std::to_string(type);
        return IDNO;
    });
    EXPECT_EQ(ShowMessageBox(nullptr, "Delete it?", "Confirm Store Deletion", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(seen, "Delete it?|Confirm Store Deletion|" + std::to_string(MB_YESNO | MB_ICONQUESTION));

    // Without a caption a box carries the program's title: its name, or
    // the program file's name when it has none.
    ShowMessageBox(nullptr, "text", nullptr, MB_OK);
    EXPECT_EQ(seen, "text|test_framework|0");
    {
        // The application object lives only in this block, so its name is the caption only inside
        // it.
        CWinApp app("Vant Test");
        ShowMessageBox(nullptr, "text", nullptr, MB_OK);
        EXPECT_EQ(seen, "text|Vant Test|0");
    }
    SetMessageBoxResponder(nullptr);
}

TEST(FileDialog, AResponderChoosesOrCancels)
{
    std::string filterSeen;
    CFileDialog::SetResponder([&](BOOL open, const char* filter, CString& path) {
        filterSeen = filter;
        if (!open)
            return IDCANCEL;
        // Only an open dialog gets a path; a save dialog is cancelled.
        path = "C:\\Books\\Company.QBW";
        return IDOK;
    });
    CFileDialog open(TRUE, nullptr, nullptr, OFN_SHAREAWARE, "QuickBooks Files (*.QBW)|*.QBW||");
    EXPECT_EQ(open.DoModal(), IDOK);
    EXPECT_STREQ(open.GetPathName(), "C:\\Books\\Company.QBW");
    EXPECT_EQ(filterSeen, "QuickBooks Files (*.QBW)|*.QBW||");

    CFileDialog save(FALSE, nullptr, "C:\\old.log", 0, "Log Files (*.LOG)|*.LOG||");
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    // A cancelled save dialog keeps the initial file name as its path.
    EXPECT_STREQ(save.GetPathName(), "C:\\old.log");
    CFileDialog::SetResponder(nullptr);
}
