// A list box, single or multiple selection. Indexes are 0-based; -1 means
// none.
#pragma once

#include <vector>

#include "framework/win32/Window.h"

class CListBox : public CWindow {
public:
    // The index of the new item (in a sorted list box, where it landed).
    int AddString(const char* text) { return static_cast<int>(SendMsg(LB_ADDSTRING, 0, Text(text))); }
    void ResetContent() { SendMsg(LB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMsg(LB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMsg(LB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(SendMsg(LB_SETCURSEL, static_cast<WPARAM>(index))); }
    CString GetItemText(int index) const;
    LPARAM GetItemData(int index) const { return SendMsg(LB_GETITEMDATA, static_cast<WPARAM>(index)); }
    void SetItemData(int index, LPARAM data) { SendMsg(LB_SETITEMDATA, static_cast<WPARAM>(index), data); }
    // Multiple selection (LBS_MULTIPLESEL or LBS_EXTENDEDSEL): selects or
    // clears one item; -1 all of them.
    void SetSel(int index, BOOL select) { SendMsg(LB_SETSEL, static_cast<WPARAM>(select), index); }
    BOOL GetSel(int index) const { return SendMsg(LB_GETSEL, static_cast<WPARAM>(index)) > 0; }
    // The item data of the selected items, in the order the list shows them.
    std::vector<LPARAM> GetSelectedData() const;
    // Selects exactly the items whose data is among the given values.
    void SelectData(const std::vector<LPARAM>& data);
    // The first item whose data is data; -1 when none.
    int FindData(LPARAM data) const;

    // The first item whose whole text equals the text, without regard to
    // case; -1 when none.
    int FindStringExact(const char* text) const
    {
        int found = static_cast<int>(SendMsg(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Text(text)));
        return found == LB_ERR ? -1 : found;
    }

private:
    static LPARAM Text(const char* text) { return reinterpret_cast<LPARAM>(text ? text : ""); }
};
