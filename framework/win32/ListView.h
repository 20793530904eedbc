// A list view in report mode (common control; see EnsureCommonControls).
// Rows and columns are 0-based; -1 means none.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "framework/win32/Window.h"

class CListView : public CWindow {
public:
    // Adds extended styles such as LVS_EX_FULLROWSELECT to the present ones.
    void AddExtendedStyle(DWORD style);
    // A width of -1 inserts the column without a width.
    int InsertColumn(int column, const char* title, int width = -1, int format = LVCFMT_LEFT);
    // Widths in pixels, or LVSCW_AUTOSIZE (widest entry) and
    // LVSCW_AUTOSIZE_USEHEADER.
    void SetColumnWidth(int column, int width) { SendMsg(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width); }
    int GetColumnWidth(int column) const { return static_cast<int>(SendMsg(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column))); }
    // Sizes every column to its widest entry or its title, whichever is
    // wider, in the list's own fonts (so at the display's scaling), then
    // shares the room the list has left among the columns in proportion to
    // those widths. Call it again whenever the rows change. Columns that
    // together need more than the list's width keep what they need and the
    // list scrolls sideways: a cut text tells less than a scroll bar.
    void FitColumns();

    // Inserts a row with the text of its first column; returns its index.
    int InsertItem(int row, const char* text, LPARAM data = 0);
    void SetItemText(int row, int column, const char* text);
    CString GetItemText(int row, int column) const;
    LPARAM GetItemData(int row) const;
    BOOL DeleteItem(int row) { return static_cast<BOOL>(SendMsg(LVM_DELETEITEM, static_cast<WPARAM>(row))); }
    void DeleteAllItems() { SendMsg(LVM_DELETEALLITEMS); }
    int GetItemCount() const { return static_cast<int>(SendMsg(LVM_GETITEMCOUNT)); }

    // The first selected row.
    int GetSelectedIndex() const;
    // The first row whose item data is data, or -1.
    int FindItemData(LPARAM data) const;
    // Selects and focuses the row and scrolls it into view; -1 clears the
    // selection.
    void SelectItem(int row);
};

// For an NM_CUSTOMDRAW notification of a list that keeps its selection
// shown (LVS_SHOWSELALWAYS): draws the selected row, while the list does
// not have the focus, in a light shade of the selection colour, and answers
// what the list is to do next in *result. Without it the control draws
// that row in the face colour, which some colour schemes (Wine's among
// them) make all but the list's own white, so the row a button acts on
// cannot be told. FALSE for every other notification. Dialogs call it for
// every WM_NOTIFY before their own handler.
BOOL DrawKeptSelection(NMHDR* header, LRESULT* result);

// The background of a selected row while its list has no focus.
COLORREF KeptSelectionColor();

// For an LVN_ITEMCHANGED notification (WM_NOTIFY): TRUE when a row's
// selected state changed, which is what selection-dependent buttons follow;
// focus and other state changes answer FALSE.
BOOL IsSelectionChange(const NMHDR* header);
