// Two-way data exchange between a dialog's controls and its members, one
// call per control in the dialog's DoDataExchange:
//
//     void CStorePropertiesDlg::DoDataExchange(CDataExchange* dx)
//     {
//         dx->Control(IDOK, m_okButton);
//         dx->Text(IDC_NAME, m_name);
//         dx->Text(IDC_INTERVAL, m_interval);
//         dx->Radio(IDC_MANUAL, m_autoSync);
//     }
//
// Reading the controls stops at the first check that fails: an integer
// field whose text is not a number shows "Please enter an integer." once and
// gets the focus back; later controls are not read.
#pragma once

#include <windows.h>

#include <vector>

#include "framework/String.h"
#include "framework/win32/Window.h"

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate);

    // TRUE: controls into members; FALSE: members into controls.
    BOOL IsSaving() const { return m_save; }
    BOOL Failed() const { return m_failed; }

    // An edit's or a static's text. Shown only when it differs from the
    // control's text, so an edit sends no change notification for it.
    void Text(int id, CString& value);
    // An integer in an edit: leading and trailing blanks, a sign and
    // decimal digits within the range of int.
    void Text(int id, int& value);
    // A check box: 0, 1, or 2 (indeterminate).
    void Check(int id, int& value);
    // A group of radio buttons from the first one (the one with the group
    // style) to the next control with the group style: the index of the
    // checked one, -1 for none.
    void Radio(int firstId, int& index);
    // The selected index of a drop-down or combo box, -1 for none.
    void ComboIndex(int id, int& index);
    // The selected index of a single-selection list box, -1 for none.
    void ListIndex(int id, int& index);
    // The selection of a multiple-selection list box as the item data of
    // the selected entries, in the order the list shows them; loading
    // selects exactly the entries whose data is among the values.
    void ListSelection(int id, std::vector<LPARAM>& data);
    // Binds a control wrapper to the dialog's control.
    void Control(int id, CWindow& control);

    // Parses an integer as Text(int) does; FALSE when it is none.
    static BOOL ParseInteger(const char* text, int* value);

private:
    HWND Item(int id) const;
    void Fail(HWND control, const char* message);

    CDialog* m_dialog;
    BOOL m_save;
    BOOL m_failed;
};
