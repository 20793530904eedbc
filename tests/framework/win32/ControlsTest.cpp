// The control wrappers on the exchange test dialog's controls.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/win32/Button.h"
#include "framework/win32/ComboBox.h"
#include "framework/win32/ExchangeDlg.h"
#include "framework/win32/ListBox.h"
#include "framework/win32/ListView.h"
#include "framework/win32/ProgressBar.h"

namespace {

// Each test gets its own modeless exchange dialog, created and shown before the test body runs. So
// every test starts from the controls as OnInitDialog left them: three entries in the drop-down
// and two in the list.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp stops the test, so no test body runs against controls that do
        // not exist.
        ASSERT_TRUE(m_dialog.Create());
        // Shown, because tests here move focus between controls and read what they paint.
        m_dialog.Show();
    }

    CExchangeDlg m_dialog;
};

}  // namespace

TEST_F(ControlsTest, ListBoxKeepsTextsAndItemData)
{
    CListBox list;
    list.Attach(m_dialog.GetItem(IDC_LIST));
    // Clears the "one" and "two" entries that OnInitDialog added, so the indexes below start at 0.
    list.ResetContent();
    EXPECT_EQ(list.AddString("alpha"), 0);
    // The ampersand checks that the list keeps its text exactly as given.
    EXPECT_EQ(list.AddString("beta & co"), 1);
    list.SetItemData(1, 42);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list.GetItemText(1), "beta & co");
    EXPECT_EQ(list.GetItemData(1), 42);
    // The match ignores case, so "ALPHA" finds index 0. A text that is not there gives -1.
    EXPECT_EQ(list.FindStringExact("ALPHA"), 0);
    EXPECT_EQ(list.FindStringExact("gamma"), -1);
    // A fresh list has no selection, which reads as -1.
    EXPECT_EQ(list.GetCurSel(), -1);
    list.SetCurSel(1);
    EXPECT_EQ(list.GetCurSel(), 1);
}

TEST_F(ControlsTest, DropDownKeepsTextsAndItemData)
{
    CComboBox combo;
    combo.Attach(m_dialog.GetItem(IDC_CHOICE));
    // All three entries come from OnInitDialog; index 2 is the third one added.
    EXPECT_EQ(combo.GetCount(), 3);
    EXPECT_STREQ(combo.GetItemText(2), "Sales Orders");
    // An index past the end reads as an empty string rather than failing.
    EXPECT_STREQ(combo.GetItemText(7), "");
    combo.SetItemData(0, 7);
    EXPECT_EQ(combo.GetItemData(0), 7);
    // The match ignores case here too, so "sales receipts" finds "Sales Receipts" at index 1.
    EXPECT_EQ(combo.FindStringExact("sales receipts"), 1);
    combo.SetCurSel(1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    combo.SetCurSel(-1);
    EXPECT_EQ(combo.GetCurSel(), -1);
}

// Two entries with the same text stay apart by their data: a choice is
// found by its key, never by its label.
TEST_F(ControlsTest, DropDownSelectsByItemData)
{
    CComboBox combo;
    combo.Attach(m_dialog.GetItem(IDC_CHOICE));
    // Emptied, so the two equal labels below are the only entries.
    combo.ResetContent();
    EXPECT_EQ(combo.AddItem("Same", 11), 0);
    EXPECT_EQ(combo.AddItem("Same", 22), 1);
    // With nothing selected, GetSelectedData returns the fallback it was given, here -5.
    EXPECT_EQ(combo.GetSelectedData(-5), -5);
    EXPECT_TRUE(combo.SelectData(22));
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(combo.GetSelectedData(), 22);
    // An unknown key makes SelectData return false and leaves the selection where it was.
    EXPECT_FALSE(combo.SelectData(33));
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(combo.FindData(11), 0);
}

TEST_F(ControlsTest, ReportListViewRowsColumnsAndSelection)
{
    CListView report;
    report.Attach(m_dialog.GetItem(IDC_REPORT));
    report.AddExtendedStyle(LVS_EX_FULLROWSELECT);
    // The style is read back with a raw message, so the check does not rest on the wrapper under
    // test.
    EXPECT_TRUE(report.SendMsg(LVM_GETEXTENDEDLISTVIEWSTYLE) & LVS_EX_FULLROWSELECT);
    EXPECT_EQ(report.InsertColumn(0, "Last Sync"), 0);
    EXPECT_EQ(report.InsertColumn(1, "Store", 120), 1);
    EXPECT_EQ(report.GetColumnWidth(1), 120);

    // Rows inserted at the top come out in reverse order.
    static int stores[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        // Each row goes in at index 0, so the last one inserted ("C") ends up as row 0 and "A" as
        // row 2. Each row's data points into the static array, which outlives the list.
        int row = report.InsertItem(0, i == 0 ? "Never" : "2021-02-06T09:05:00", reinterpret_cast<LPARAM>(&stores[i]));
        // The row returned by InsertItem is used for the second column, since that is the index
        // the item actually got.
        report.SetItemText(row, 1, i == 0 ? "A" : i == 1 ? "B" : "C");
    }
    EXPECT_EQ(report.GetItemCount(), 3);
    EXPECT_STREQ(report.GetItemText(0, 1), "C");
    EXPECT_STREQ(report.GetItemText(2, 1), "A");
    EXPECT_STREQ(report.GetItemText(2, 0), "Never");
    // Row 0 comes from the third insert (i == 2), so its data is &stores[2].
    EXPECT_EQ(report.GetItemData(0), reinterpret_cast<LPARAM>(&stores[2]));

    // 1000 characters checks that GetItemText returns the whole text and does not cut it short.
    std::string longText(1000, 'x');
    report.SetItemText(1, 1, longText.c_str());
    EXPECT_EQ(std::string(report.GetItemText(1, 1)), longText);

    EXPECT_EQ(report.GetSelectedIndex(), -1);
    report.SelectItem(1);
    EXPECT_EQ(report.GetSelectedIndex(), 1);
    report.SelectItem(-1);
    EXPECT_EQ(report.GetSelectedIndex(), -1);
    // LVSCW_AUTOSIZE fits the column to its widest text, so its width afterwards must be positive.
    report.SetColumnWidth(0, LVSCW_AUTOSIZE);
    EXPECT_GT(report.GetColumnWidth(0), 0);
    report.DeleteAllItems();
    EXPECT_EQ(report.GetItemCount(), 0);
}

namespace {

// The colour the list draws at a point of its client area, as it paints
// itself (WM_PRINTCLIENT, so no screen is read).
COLORREF ListPixel(HWND list, POINT at)
{
    RECT client;
    ::GetClientRect(list, &client);
    // The window's DC only sets the format for the memory DC and the bitmap; it is released at the
    // end.
    HDC screen = ::GetDC(list);
    HDC dc = ::CreateCompatibleDC(screen);
    // Made compatible with the window's DC rather than the memory DC, which would give a one-bit
    // bitmap. Since a client rect starts at 0,0, right and bottom are the width and height.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    // The old object is kept and put back before the bitmap is deleted, because a bitmap still
    // selected into a DC cannot be deleted.
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
    ::SendMessageA(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    // Read from the memory bitmap, so the result does not depend on what covers the window on
    // screen.
    COLORREF color = ::GetPixel(dc, at.x, at.y);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(list, screen);
    return color;
}

// The sum of the absolute differences of the three channels, from 0 to 765. For example, white and
// 0xF0F0F0 differ by 15 per channel, 45 in all, which is below the 96 the selection test requires.
int ColorDistance(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
           std::abs(GetBValue(a) - GetBValue(b));
}

}  // namespace

// The row that Update or Delete acts on must show while the user works in
// another control: the control's own unfocused look is the face colour,
// which can be all but white.
TEST_F(ControlsTest, SelectedRowStaysPlainWithoutFocus)
{
    CListView report;
    report.Attach(m_dialog.GetItem(IDC_REPORT));
    report.AddExtendedStyle(LVS_EX_FULLROWSELECT);
    report.InsertColumn(0, "Field", 400);
    for (const char* text : {"a", "b", "c"})
        report.InsertItem(report.GetItemCount(), text);
    report.SelectItem(1);
    // LVM_GETITEMRECT reads the rect's left member as the part of the item wanted, so LVIR_BOUNDS
    // goes there before the call.
    RECT row = {LVIR_BOUNDS, 0, 0, 0};
    ASSERT_TRUE(report.SendMsg(LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row)));
    RECT client;
    ::GetClientRect(report.GetHwnd(), &client);
    // Right of the short texts, inside the list.
    const LONG x = client.right - 8;
    const LONG height = row.bottom - row.top;
    const POINT selected = {x, (row.top + row.bottom) / 2};
    // One row height below the middle of the selected row is the middle of row 2, which is not
    // selected.
    const POINT other = {x, selected.y + height};

    ::SetFocus(m_dialog.GetItem(IDC_NAME));
    // Focus must have left the list; otherwise the "unfocused" colour below would really be the
    // focused one.
    ASSERT_NE(::GetFocus(), report.GetHwnd());
    const COLORREF background = ListPixel(report.GetHwnd(), other);
    const COLORREF unfocused = ListPixel(report.GetHwnd(), selected);
    EXPECT_EQ(background, ::GetSysColor(COLOR_WINDOW));
    // The unfocused row must be at least 96 away from the background so it stays plain; on failure
    // the colour is printed in hex.
    EXPECT_GE(ColorDistance(unfocused, background), 96) << std::hex << unfocused;

    ::SetFocus(report.GetHwnd());
    ASSERT_EQ(::GetFocus(), report.GetHwnd());
    const COLORREF focused = ListPixel(report.GetHwnd(), selected);
    // With focus, the row takes the system highlight colour, which must differ from its unfocused
    // look.
    EXPECT_EQ(focused, ::GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_NE(focused, unfocused);
}

TEST_F(ControlsTest, ProgressBarRangeAndPosition)
{
    CProgressBar bar;
    bar.Attach(m_dialog.GetItem(IDC_PROGRESS));
    bar.SetRange(1, 300);
    EXPECT_EQ(bar.GetLow(), 1);
    EXPECT_EQ(bar.GetHigh(), 300);
    bar.SetPos(150);
    EXPECT_EQ(bar.GetPos(), 150);
    bar.SetPos(1000);
    // A position past the high end is clamped to 300.
    EXPECT_EQ(bar.GetPos(), 300);
}

TEST_F(ControlsTest, ButtonsAndWindowTexts)
{
    CButton flag;
    flag.Attach(m_dialog.GetItem(IDC_FLAG));
    EXPECT_EQ(flag.GetCheck(), BST_UNCHECKED);
    // Click checks the box as a user's click would, taking it from unchecked to checked.
    flag.Click();
    EXPECT_EQ(flag.GetCheck(), BST_CHECKED);
    flag.Enable(FALSE);
    EXPECT_FALSE(flag.IsEnabled());
    EXPECT_STREQ(flag.GetText(), "Flag");
    // ChangeText returns false when the text is already the same and true when it actually changes
    // it.
    EXPECT_FALSE(flag.ChangeText("Flag"));
    EXPECT_TRUE(flag.ChangeText("Other"));
    EXPECT_STREQ(flag.GetText(), "Other");
    EXPECT_EQ(flag.GetId(), IDC_FLAG);
}
