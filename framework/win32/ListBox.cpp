#include "framework/win32/ListBox.h"

CString CListBox::GetItemText(int index) const
{
    CString text;
    int length = static_cast<int>(SendMsg(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
    if (length <= 0)
        return text;
    char* buffer = text.GetBuffer(length);
    int copied = static_cast<int>(SendMsg(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    text.ReleaseBuffer(copied > 0 ? copied : 0);
    return text;
}
