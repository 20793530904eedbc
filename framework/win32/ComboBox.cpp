/*
 * Looks up combo box items through its messages: text by index, and a linear search by item data
 * that selecting by data and reading the selected data are built on.
 */
#include "framework/win32/ComboBox.h"

CString CComboBox::GetItemText(int index) const
{
    CString text;
    int length = static_cast<int>(SendMsg(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
    // A bad index answers CB_ERR (-1), so it also gives empty text.
    if (length <= 0)
        return text;
    char* buffer = text.GetBuffer(length);
    int copied =
        static_cast<int>(SendMsg(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    // A negative reply is clamped to zero, so the text is released empty and never at a negative
    // length.
    text.ReleaseBuffer(copied > 0 ? copied : 0);
    return text;
}

int CComboBox::FindData(LPARAM data) const
{
    int count = GetCount();
    for (int index = 0; index < count; ++index) {
        if (GetItemData(index) == data)
            return index;
    }
    return -1;
}

BOOL CComboBox::SelectData(LPARAM data)
{
    int index = FindData(data);
    if (index < 0)
        return FALSE;
    SetCurSel(index);
    return TRUE;
}

LPARAM CComboBox::GetSelectedData(LPARAM fallback) const
{
    int index = GetCurSel();
    return index < 0 ? fallback : GetItemData(index);
}
