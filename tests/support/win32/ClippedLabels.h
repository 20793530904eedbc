// Finds the labels that do not fit their controls: every dialog template
// linked into the test program is created hidden, and each static, push
// button, check box, radio button and group box has its template text
// measured with the dialog's own font. A clipped label then fails a test
// instead of waiting for someone to look at a screenshot.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cctype>
#include <string>
#include <cstdio>
#include <utility>
#include <cstring>
#include <vector>

namespace clipped {

inline INT_PTR CALLBACK QuietProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? FALSE : FALSE;
}

inline BOOL CALLBACK CollectDialog(HMODULE, LPCSTR, LPSTR name, LONG_PTR param)
{
    auto* names = reinterpret_cast<std::vector<LPSTR>*>(param);
    names->push_back(IS_INTRESOURCE(name) ? name : _strdup(name));
    return TRUE;
}

inline std::string ClassOf(HWND control)
{
    char name[64] = "";
    ::GetClassNameA(control, name, sizeof name);
    return name;
}

inline std::string TextOf(HWND control)
{
    char text[1024] = "";
    ::GetWindowTextA(control, text, sizeof text);
    return text;
}

// The labels of one created dialog that do not fit, as readable lines.
inline std::vector<std::string> CheckDialog(HWND dialog, const std::string& name, int* measured)
{
    std::vector<std::string> problems;
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(dialog, WM_GETFONT, 0, 0));
    HDC dc = ::GetDC(dialog);
    HGDIOBJ old = ::SelectObject(dc, font != nullptr ? font : ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA metrics;
    ::GetTextMetricsA(dc, &metrics);
    const int lineHeight = metrics.tmHeight;
    const int checkWidth = ::GetSystemMetrics(SM_CXMENUCHECK) + 4;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        std::string text = TextOf(child);
        if (text.empty())
            continue;
        std::string kind = ClassOf(child);
        LONG style = ::GetWindowLongA(child, GWL_STYLE);
        RECT client;
        ::GetClientRect(child, &client);
        int width = client.right - client.left;
        int height = client.bottom - client.top;
        UINT format = DT_CALCRECT | DT_LEFT;
        int room = width;
        bool multiLine = false;
        if (_stricmp(kind.c_str(), "Static") == 0) {
            int type = style & SS_TYPEMASK;
            if (type != SS_LEFT && type != SS_RIGHT && type != SS_CENTER && type != SS_LEFTNOWORDWRAP)
                continue;
            if (style & SS_NOPREFIX)
                format |= DT_NOPREFIX;
            multiLine = type != SS_LEFTNOWORDWRAP && height >= 2 * lineHeight;
        } else if (_stricmp(kind.c_str(), "Button") == 0) {
            int type = style & BS_TYPEMASK;
            if (type == BS_GROUPBOX)
                room = width - 2 * metrics.tmAveCharWidth;
            else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                     type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE)
                room = width - checkWidth;
            else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
                room = width - 4;
            else
                continue;
            multiLine = (style & BS_MULTILINE) != 0;
        } else {
            continue;
        }
        ++*measured;
        RECT need = {0, 0, multiLine ? room : 0, 0};
        if (multiLine)
            format |= DT_WORDBREAK;
        else
            format |= DT_SINGLELINE;
        ::DrawTextA(dc, text.c_str(), -1, &need, format);
        bool fits = multiLine ? need.bottom <= height : need.right <= room;
        if (!fits) {
            char line[1400];
            std::snprintf(line, sizeof line, "%s: control %d \"%s\" needs %ld x %ld pixels, has %d x %d", name.c_str(),
                          ::GetDlgCtrlID(child), text.c_str(), need.right, need.bottom, room, height);
            problems.push_back(line);
        }
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(dialog, dc);
    return problems;
}

// The access keys of one created dialog that more than one control claims:
// Alt and the letter would then reach only the first of them. A key is the
// character after a single "&" in the text of a static (unless it shows
// "&" literally) or a button.
inline std::vector<std::string> CheckAccessKeys(HWND dialog, const std::string& name, int* measured)
{
    std::vector<std::string> problems;
    std::vector<std::pair<char, std::string>> keys;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        std::string kind = ClassOf(child);
        LONG style = ::GetWindowLongA(child, GWL_STYLE);
        if (_stricmp(kind.c_str(), "Static") == 0) {
            if (style & SS_NOPREFIX)
                continue;
        } else if (_stricmp(kind.c_str(), "Button") != 0) {
            continue;
        }
        std::string text = TextOf(child);
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != '&')
                continue;
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            char key = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
            ++*measured;
            for (const auto& earlier : keys) {
                if (earlier.first == key) {
                    char line[1400];
                    std::snprintf(line, sizeof line, "%s: access key '%c' of \"%s\" is taken by \"%s\"",
                                  name.c_str(), key, text.c_str(), earlier.second.c_str());
                    problems.push_back(line);
                }
            }
            keys.emplace_back(key, text);
            break;
        }
    }
    return problems;
}

// Creates every dialog template of the program's own module hidden and
// hands each to check (the dialog and its name); counts the templates.
template <typename Check>
inline std::vector<std::string> ForEachDialogTemplate(int* dialogs, Check check)
{
    *dialogs = 0;
    std::vector<std::string> problems;
    HMODULE module = ::GetModuleHandleA(nullptr);
    std::vector<LPSTR> names;
    ::EnumResourceNamesA(module, RT_DIALOG, CollectDialog, reinterpret_cast<LONG_PTR>(&names));
    // Child templates (property pages) need a parent.
    HWND host = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, module, nullptr);
    for (LPSTR name : names) {
        std::string shown = IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<UINT_PTR>(name)) : name;
        HWND dialog = ::CreateDialogParamA(module, name, host, QuietProc, 0);
        if (dialog == nullptr) {
            problems.push_back(shown + ": the template cannot be created");
            continue;
        }
        ++*dialogs;
        std::vector<std::string> found = check(dialog, "dialog " + shown);
        problems.insert(problems.end(), found.begin(), found.end());
        ::DestroyWindow(dialog);
    }
    ::DestroyWindow(host);
    return problems;
}

// Every template's access keys; counts the templates and the keys.
inline std::vector<std::string> CheckAllAccessKeys(int* dialogs, int* measured)
{
    *measured = 0;
    return ForEachDialogTemplate(dialogs, [measured](HWND dialog, const std::string& name) {
        return CheckAccessKeys(dialog, name, measured);
    });
}

// Every dialog template of the program's own module; counts the templates
// and the labels measured.
inline std::vector<std::string> CheckAllDialogs(int* dialogs, int* measured)
{
    *measured = 0;
    return ForEachDialogTemplate(dialogs, [measured](HWND dialog, const std::string& name) {
        return CheckDialog(dialog, name, measured);
    });
}

// The entries of the drop-down lists with these ids that do not fit the
// drop-down's face, where the chosen entry is drawn beside the button,
// measured with the drop-down's own font. For the drop-downs whose entries
// are the program's own texts: what QuickBooks or the store names may be of
// any length. A missing or empty drop-down is a problem too.
inline std::vector<std::string> CheckDropDowns(HWND dialog, const std::string& name, const std::vector<int>& ids,
                                               int* measured)
{
    std::vector<std::string> problems;
    for (int id : ids) {
        HWND combo = ::GetDlgItem(dialog, id);
        char line[1400];
        if (combo == nullptr) {
            std::snprintf(line, sizeof line, "%s: no drop-down %d", name.c_str(), id);
            problems.push_back(line);
            continue;
        }
        COMBOBOXINFO info = {};
        info.cbSize = sizeof info;
        ::GetComboBoxInfo(combo, &info);
        // The face's text starts a pixel in from its left edge.
        const int room = info.rcItem.right - info.rcItem.left - 2;
        const int count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
        if (count <= 0) {
            std::snprintf(line, sizeof line, "%s: drop-down %d has no entries", name.c_str(), id);
            problems.push_back(line);
            continue;
        }
        HFONT font = reinterpret_cast<HFONT>(::SendMessageA(combo, WM_GETFONT, 0, 0));
        HDC dc = ::GetDC(combo);
        HGDIOBJ old = ::SelectObject(dc, font != nullptr ? font : ::GetStockObject(DEFAULT_GUI_FONT));
        for (int index = 0; index < count; ++index) {
            char text[512] = "";
            if (::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) >= static_cast<LRESULT>(sizeof text))
                continue;
            ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
            ++*measured;
            RECT need = {0, 0, 0, 0};
            ::DrawTextA(dc, text, -1, &need, DT_CALCRECT | DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
            if (need.right > room) {
                std::snprintf(line, sizeof line, "%s: drop-down %d entry \"%s\" needs %ld pixels, has %d", name.c_str(),
                              id, text, need.right, room);
                problems.push_back(line);
            }
        }
        ::SelectObject(dc, old);
        ::ReleaseDC(combo, dc);
    }
    return problems;
}

// The cells and column titles of a report list view that do not fit their
// columns, measured with the list's and the header's own fonts: a cell needs
// its text and the padding the list adds to an entry when it sizes a column
// to its entries, a title its text and the header's margins on both sides.
// Counts the texts measured. Unlike the drop-downs, every cell counts: the
// list's columns are sized to what they show, whoever named it.
inline std::vector<std::string> CheckListView(HWND dialog, const std::string& name, int id, int* measured)
{
    std::vector<std::string> problems;
    char line[1400];
    HWND list = ::GetDlgItem(dialog, id);
    HWND header = list != nullptr ? reinterpret_cast<HWND>(::SendMessageA(list, LVM_GETHEADER, 0, 0)) : nullptr;
    if (header == nullptr) {
        std::snprintf(line, sizeof line, "%s: no list view %d", name.c_str(), id);
        problems.push_back(line);
        return problems;
    }
    const int kCellPadding = 12;
    const int titleMargin = 3 * ::GetSystemMetrics(SM_CXEDGE);
    const int columns = static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    const int rows = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    HDC dc = ::GetDC(header);
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(header, WM_GETFONT, 0, 0));
    HGDIOBJ old = ::SelectObject(dc, font != nullptr ? font : ::GetStockObject(DEFAULT_GUI_FONT));
    for (int column = 0; column < columns; ++column) {
        const int width = static_cast<int>(::SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
        char text[1024] = "";
        HDITEMA item = HDITEMA();
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        ::SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
        SIZE size = {0, 0};
        ::GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
        ++*measured;
        if (size.cx + 2 * titleMargin > width) {
            std::snprintf(line, sizeof line, "%s: list %d column title \"%s\" needs %ld pixels, has %d", name.c_str(),
                          id, text, size.cx + 2 * titleMargin, width);
            problems.push_back(line);
        }
        for (int row = 0; row < rows; ++row) {
            char cell[1024] = "";
            LVITEMA get = LVITEMA();
            get.iSubItem = column;
            get.pszText = cell;
            get.cchTextMax = sizeof cell;
            ::SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&get));
            if (cell[0] == 0)
                continue;
            ++*measured;
            const int need =
                static_cast<int>(::SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(cell))) +
                kCellPadding;
            if (need > width) {
                std::snprintf(line, sizeof line, "%s: list %d row %d column %d \"%s\" needs %d pixels, has %d",
                              name.c_str(), id, row, column, cell, need, width);
                problems.push_back(line);
            }
        }
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(header, dc);
    // Room the list has and its columns leave unused while a text is cut
    // is the fault the sizing exists for.
    int total = 0;
    for (int column = 0; column < columns; ++column)
        total += static_cast<int>(::SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    RECT client;
    ::GetClientRect(list, &client);
    if (!problems.empty() && total < client.right) {
        std::snprintf(line, sizeof line, "%s: list %d leaves %ld of %ld pixels unused", name.c_str(), id,
                      client.right - total, client.right);
        problems.push_back(line);
    }
    return problems;
}

}  // namespace clipped
