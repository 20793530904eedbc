/*
 * Adds text reads and selection by item data to the list box, each built from one LB_ message per
 * item over indexes 0 to GetCount() - 1.
 */
#include "framework/win32/ListBox.h"

#include <algorithm>

CString CListBox::GetItemText(int index) const
{
    CString text;
    int length = static_cast<int>(SendMsg(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
    // Zero for an empty item and LB_ERR (-1) for an index outside the list both give an empty
    // string.
    if (length <= 0)
        return text;
    char* buffer = text.GetBuffer(length);
    int copied = static_cast<int>(SendMsg(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    // A failed LB_GETTEXT returns LB_ERR, which leaves the text empty.
    text.ReleaseBuffer(copied > 0 ? copied : 0);
    return text;
}

std::vector<LPARAM> CListBox::GetSelectedData() const
{
    std::vector<LPARAM> data;
    int count = GetCount();
    for (int index = 0; index < count; ++index) {
        if (GetSel(index))
            data.push_back(GetItemData(index));
    }
    return data;
}

void CListBox::SelectData(const std::vector<LPARAM>& data)
{
    int count = GetCount();
    for (int index = 0; index < count; ++index) {
        // Every item is either set or cleared, so items whose data is absent lose their selection;
        // duplicate values in data change nothing.
        bool chosen = std::find(data.begin(), data.end(), GetItemData(index)) != data.end();
        SetSel(index, chosen ? TRUE : FALSE);
    }
}

int CListBox::FindData(LPARAM data) const
{
    int count = GetCount();
    for (int index = 0; index < count; ++index) {
        if (GetItemData(index) == data)
            return index;
    }
    return -1;
}
