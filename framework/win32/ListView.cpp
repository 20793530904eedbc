/*
 * Wraps list view messages in ANSI item and column structures built on the stack, passing an empty
 * string wherever a text is null. FitColumns measures each column in the header's font, then
 * spreads the list's spare width over the columns. The free functions read WM_NOTIFY data from a
 * list view, and DrawKeptSelection recolours a selected row through custom draw.
 */
#include "framework/win32/ListView.h"

#include <string>
#include <vector>

void CListView::AddExtendedStyle(DWORD style)
{
    // The mask and the value are both style, so only these bits are set and the other extended
    // styles stay as they were.
    SendMsg(LVM_SETEXTENDEDLISTVIEWSTYLE, style, style);
}

int CListView::InsertColumn(int column, const char* title, int width, int format)
{
    LVCOLUMNA item = LVCOLUMNA();
    item.mask = LVCF_FMT | LVCF_TEXT;
    item.fmt = format;
    item.pszText = const_cast<char*>(title ? title : "");
    // Without LVCF_WIDTH the control picks the width; any negative width has this effect, not only
    // -1.
    if (width >= 0) {
        item.mask |= LVCF_WIDTH;
        item.cx = width;
    }
    return static_cast<int>(SendMsg(LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item)));
}

void CListView::FitColumns()
{
    HWND header = reinterpret_cast<HWND>(SendMsg(LVM_GETHEADER));
    const int count = header != nullptr ? static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    if (count <= 0)
        return;

    // The header pads its title on both sides: three edges in the classic
    // look, more in themed ones; an average character covers both and
    // grows with the font.
    HDC dc = ::GetDC(header);
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(header, WM_GETFONT, 0, 0));
    // A header without a font of its own is measured in DEFAULT_GUI_FONT, and the old object goes
    // back before the context is released.
    HGDIOBJ old = ::SelectObject(dc, font != nullptr ? font : ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA metrics;
    int margin = 3 * ::GetSystemMetrics(SM_CXEDGE);
    // The margin is the larger of three edges and an average character: with 2-pixel edges and a
    // 7-pixel character it is 7, so a title 50 pixels wide needs a column of 64.
    if (::GetTextMetricsA(dc, &metrics) && metrics.tmAveCharWidth > margin)
        margin = metrics.tmAveCharWidth;

    std::vector<int> widths(static_cast<size_t>(count));
    int total = 0;
    for (int column = 0; column < count; ++column) {
        // LVSCW_AUTOSIZE fits the widest entry; the width read back is then widened to the title
        // when the title needs more.
        SetColumnWidth(column, LVSCW_AUTOSIZE);
        int width = GetColumnWidth(column);
        char title[256] = "";
        HDITEMA item = HDITEMA();
        item.mask = HDI_TEXT;
        item.pszText = title;
        item.cchTextMax = sizeof title;
        ::SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
        SIZE size = {0, 0};
        ::GetTextExtentPoint32A(dc, title, static_cast<int>(std::char_traits<char>::length(title)), &size);
        if (size.cx + 2 * margin > width)
            width = size.cx + 2 * margin;
        widths[static_cast<size_t>(column)] = width;
        total += width;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(header, dc);

    // Sizing may show or hide a scroll bar, which changes the room: share
    // it again once for the room that is left.
    for (int attempt = 0; attempt < 2; ++attempt) {
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        const int room = client.right - client.left;
        const int spare = room - total;
        std::vector<int> shared = widths;
        // With no spare room the measured widths are set unchanged and the list scrolls sideways.
        if (spare > 0 && total > 0) {
            int given = 0;
            for (int column = 0; column < count; ++column) {
                // The last column takes what rounding left, so the shares add up to the spare room
                // exactly: with 100 spare and widths 60 and 140, the first gets 30 and the last
                // 70. The product is taken as long long so that it cannot overflow int.
                int share = column == count - 1 ? spare - given
                                                : static_cast<int>(static_cast<long long>(spare) *
                                                                   widths[static_cast<size_t>(column)] / total);
                shared[static_cast<size_t>(column)] += share;
                given += share;
            }
        }
        for (int column = 0; column < count; ++column)
            SetColumnWidth(column, shared[static_cast<size_t>(column)]);
        ::GetClientRect(m_hWnd, &client);
        // An unchanged client width ends the loop; otherwise a scroll bar came or went, and the
        // second and final pass shares the new room, again starting from the measured widths.
        if (client.right - client.left == room)
            break;
    }
}

int CListView::InsertItem(int row, const char* text, LPARAM data)
{
    LVITEMA item = LVITEMA();
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    item.pszText = const_cast<char*>(text ? text : "");
    item.lParam = data;
    return static_cast<int>(SendMsg(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

void CListView::SetItemText(int row, int column, const char* text)
{
    LVITEMA item = LVITEMA();
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text ? text : "");
    SendMsg(LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

CString CListView::GetItemText(int row, int column) const
{
    // The control tells neither the length nor whether the text was cut:
    // the buffer grows until the text fits with room to spare.
    CString text;
    for (int size = 256;; size *= 2) {
        LVITEMA item = LVITEMA();
        item.iSubItem = column;
        item.pszText = text.GetBuffer(size);
        item.cchTextMax = size + 1;
        int copied =
            static_cast<int>(SendMsg(LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        text.ReleaseBuffer(copied > 0 ? copied : 0);
        // Fewer characters than size proves the whole text fit, while exactly size may mean it was
        // cut, so the buffer doubles: a 300-character text is read as 256 characters first, then
        // whole at 512. From 1 << 20 on, the text is returned as read.
        if (copied < size || size >= (1 << 20))
            return text;
    }
}

LPARAM CListView::GetItemData(int row) const
{
    LVITEMA item = LVITEMA();
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // A row that does not exist gives 0, the same as a row whose data is 0.
    if (!SendMsg(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return 0;
    return item.lParam;
}

int CListView::GetSelectedIndex() const
{
    // Starting from -1 searches from the first row; the result is -1 when no row is selected.
    return static_cast<int>(SendMsg(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void CListView::SelectItem(int row)
{
    LVITEMA item = LVITEMA();
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    if (row < 0) {
        item.state = 0;
        // Index -1 applies the state to every row, clearing selection and focus from all of them.
        SendMsg(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
        return;
    }
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMsg(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    // FALSE asks for the row to be entirely visible, not just partly visible.
    SendMsg(LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

int CListView::FindItemData(LPARAM data) const
{
    LVFINDINFOA find = LVFINDINFOA();
    find.flags = LVFI_PARAM;
    find.lParam = data;
    return static_cast<int>(SendMsg(LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

BOOL IsSelectionChange(const NMHDR* header)
{
    if (header == nullptr || header->code != LVN_ITEMCHANGED)
        return FALSE;
    const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // The XOR keeps only the bits that differ, so a row that gained or lost LVIS_SELECTED counts
    // either way.
    return (change->uChanged & LVIF_STATE) != 0 && ((change->uOldState ^ change->uNewState) & LVIS_SELECTED) != 0;
}

COLORREF KeptSelectionColor()
{
    // Half way between the selection and the list's background: plainly a
    // selection, and still unlike the row of a list that has the focus.
    const COLORREF selection = ::GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    // Each channel is the integer mean: a highlight of (0, 120, 215) over a white background gives
    // (127, 187, 235).
    return RGB((GetRValue(selection) + GetRValue(window)) / 2, (GetGValue(selection) + GetGValue(window)) / 2,
               (GetBValue(selection) + GetBValue(window)) / 2);
}

BOOL DrawKeptSelection(NMHDR* header, LRESULT* result)
{
    if (header == nullptr || header->code != NM_CUSTOMDRAW || header->hwndFrom == nullptr)
        return FALSE;
    char className[32] = "";
    ::GetClassNameA(header->hwndFrom, className, sizeof className);
    // NM_CUSTOMDRAW comes from many control classes, so only list views that have
    // LVS_SHOWSELALWAYS are handled.
    if (::lstrcmpiA(className, WC_LISTVIEWA) != 0 ||
        (::GetWindowLongA(header->hwndFrom, GWL_STYLE) & LVS_SHOWSELALWAYS) == 0)
        return FALSE;
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        *result = CDRF_NOTIFYITEMDRAW;
        return TRUE;
    case CDDS_ITEMPREPAINT:
        if ((draw->nmcd.uItemState & CDIS_SELECTED) != 0 && ::GetFocus() != header->hwndFrom) {
            // The control puts its own colours over a row that is marked
            // selected: the mark goes, the colours given here stay, for
            // every column of the row.
            draw->nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
            draw->clrTextBk = KeptSelectionColor();
            draw->clrText = ::GetSysColor(COLOR_WINDOWTEXT);
        }
        *result = CDRF_DODEFAULT;
        return TRUE;
    // Every stage of a handled list answers TRUE with CDRF_DODEFAULT, so *result is always set
    // when TRUE is returned.
    default:
        *result = CDRF_DODEFAULT;
        return TRUE;
    }
}
