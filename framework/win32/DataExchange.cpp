/*
 * Moves values one control at a time between a dialog's controls and the caller's variables, in
 * the direction fixed at construction. Each exchange gets its control through Item, which returns
 * null once a check has failed, so every later call in the same DoDataExchange does nothing. Fail
 * records the failure, shows the message over the dialog and moves the focus to the failing
 * control. ParseInteger is the check behind integer fields.
 */
#include "framework/win32/DataExchange.h"

#include <climits>

#include "framework/win32/Dialog.h"
#include "framework/win32/ListBox.h"
#include "framework/win32/MessageBox.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

BOOL IsRadioButton(HWND control)
{
    // Radio buttons answer WM_GETDLGCODE with DLGC_RADIOBUTTON; Radio uses this to skip other
    // controls in a group.
    return (::SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
}

}  // namespace

CDataExchange::CDataExchange(CDialog* dialog, BOOL saveAndValidate)
    : m_dialog(dialog), m_save(saveAndValidate), m_failed(FALSE)
{
}

HWND CDataExchange::Item(int id) const
{
    // UpdateData makes a new object for each exchange, so a failure only silences the rest of that
    // exchange.
    if (m_failed)
        return nullptr;
    return ::GetDlgItem(m_dialog->GetHwnd(), id);
}

void CDataExchange::Fail(HWND control, const char* message)
{
    m_failed = TRUE;
    ShowMessageBox(m_dialog->GetHwnd(), message, nullptr, MB_OK | MB_ICONEXCLAMATION);
    m_dialog->GotoDlgCtrl(control);
}

BOOL CDataExchange::ParseInteger(const char* text, int* value)
{
    const char* p = text ? text : "";
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!IsDigit(*p))
        return FALSE;
    long long number = 0;
    for (; IsDigit(*p); ++p) {
        number = number * 10 + (*p - '0');
        // The bound is INT_MAX + 1 so that the size of INT_MIN still fits. A longer number stops
        // here before the long long can overflow.
        if (number > static_cast<long long>(INT_MAX) + 1)
            return FALSE;
    }
    while (IsBlank(*p))
        ++p;
    // Anything after the digits other than trailing blanks, such as "12a" or "1 2", rejects the
    // text.
    if (*p != 0)
        return FALSE;
    if (negative)
        number = -number;
    // Example: "-2147483648" reaches 2147483648, is negated to INT_MIN and accepted. "2147483648"
    // without a sign passes the loop but fails here.
    if (number > INT_MAX || number < INT_MIN)
        return FALSE;
    *value = static_cast<int>(number);
    return TRUE;
}

void CDataExchange::Text(int id, CString& value)
{
    CWindow control(Item(id));
    if (control.GetHwnd() == nullptr)
        return;
    if (m_save)
        value = control.GetText();
    else
        control.ChangeText(value);
}

void CDataExchange::Text(int id, int& value)
{
    CWindow control(Item(id));
    if (control.GetHwnd() == nullptr)
        return;
    if (!m_save) {
        CString text;
        text.Format("%d", value);
        control.ChangeText(text);
        return;
    }
    int parsed = 0;
    // When the parse fails, value keeps its old contents.
    if (!ParseInteger(control.GetText(), &parsed)) {
        Fail(control, "Please enter an integer.");
        return;
    }
    value = parsed;
}

void CDataExchange::Check(int id, int& value)
{
    CWindow control(Item(id));
    if (control.GetHwnd() == nullptr)
        return;
    if (m_save)
        value = static_cast<int>(control.SendMsg(BM_GETCHECK));
    else
        control.SendMsg(BM_SETCHECK, static_cast<WPARAM>(value));
}

void CDataExchange::Radio(int firstId, int& index)
{
    HWND control = Item(firstId);
    if (control == nullptr)
        return;
    // Starts at -1 so a group with nothing checked reads as -1. If several buttons are checked,
    // the last one wins.
    if (m_save)
        index = -1;
    int position = 0;
    for (HWND button = control; button != nullptr; button = ::GetWindow(button, GW_HWNDNEXT)) {
        // The first button carries the group style itself, so only a later control with that style
        // ends the group.
        if (button != control && (::GetWindowLongPtrA(button, GWL_STYLE) & WS_GROUP))
            break;
        if (!IsRadioButton(button))
            continue;
        if (m_save) {
            if (::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED)
                index = position;
        } else {
            ::SendMessageA(button, BM_SETCHECK, position == index ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        // Only radio buttons are counted, so the index passes over any other control inside the
        // group.
        ++position;
    }
}

void CDataExchange::ComboIndex(int id, int& index)
{
    CWindow control(Item(id));
    if (control.GetHwnd() == nullptr)
        return;
    if (m_save)
        index = static_cast<int>(control.SendMsg(CB_GETCURSEL));
    else
        control.SendMsg(CB_SETCURSEL, static_cast<WPARAM>(index));
}

void CDataExchange::ListIndex(int id, int& index)
{
    CWindow control(Item(id));
    if (control.GetHwnd() == nullptr)
        return;
    if (m_save)
        index = static_cast<int>(control.SendMsg(LB_GETCURSEL));
    else
        control.SendMsg(LB_SETCURSEL, static_cast<WPARAM>(index));
}

void CDataExchange::ListSelection(int id, std::vector<LPARAM>& data)
{
    CListBox control;
    control.Attach(Item(id));
    if (control.GetHwnd() == nullptr)
        return;
    if (m_save)
        data = control.GetSelectedData();
    else
        control.SelectData(data);
}

void CDataExchange::Control(int id, CWindow& control)
{
    HWND hwnd = Item(id);
    if (hwnd != nullptr)
        control.Attach(hwnd);
}
