// A combo box or drop-down list. Indexes are 0-based; -1 means none.
#pragma once

#include "framework/win32/Window.h"

class CComboBox : public CWindow {
public:
    int AddString(const char* text) { return static_cast<int>(SendMsg(CB_ADDSTRING, 0, Text(text))); }
    void ResetContent() { SendMsg(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMsg(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMsg(CB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(SendMsg(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    CString GetItemText(int index) const;
    LPARAM GetItemData(int index) const { return SendMsg(CB_GETITEMDATA, static_cast<WPARAM>(index)); }
    void SetItemData(int index, LPARAM data) { SendMsg(CB_SETITEMDATA, static_cast<WPARAM>(index), data); }
    // Adds an item with its data; returns its index.
    int AddItem(const char* text, LPARAM data)
    {
        int index = AddString(text);
        if (index >= 0)
            SetItemData(index, data);
        return index;
    }
    // The first item whose data is data; -1 when none.
    int FindData(LPARAM data) const;
    // Selects the first item whose data is data; FALSE and no change when
    // there is none.
    BOOL SelectData(LPARAM data);
    // The data of the selected item; fallback when nothing is selected.
    LPARAM GetSelectedData(LPARAM fallback = 0) const;

    // The first item whose whole text equals the text, without regard to
    // case; -1 when none.
    int FindStringExact(const char* text) const
    {
        int found = static_cast<int>(SendMsg(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Text(text)));
        return found == CB_ERR ? -1 : found;
    }

private:
    static LPARAM Text(const char* text) { return reinterpret_cast<LPARAM>(text ? text : ""); }
};
