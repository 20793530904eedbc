// A test dialog with one control of every kind that data exchange serves.
#pragma once

#include "framework/win32/Button.h"
#include "framework/win32/Dialog.h"
#include "framework/win32/TestResource.h"

// Each member pairs with a control through DoDataExchange. OnInitDialog fills the drop-down and
// the list, and a nonzero m_initResult makes the dialog end during its initialization.
class CExchangeDlg : public CDialog {
public:
    explicit CExchangeDlg(CWnd* parent = nullptr) : CDialog(IDD_EXCHANGE, parent) {}

    CString m_name;
    int m_number = 0;
    int m_flag = 0;
    int m_radio = -1;
    int m_choice = -1;
    int m_listIndex = -1;
    CButton m_okButton;
    int m_nameChanges = 0;
    int m_initResult = 0;  // nonzero: the dialog ends inside its initialization

protected:
    BOOL OnInitDialog() override
    {
        ::SendDlgItemMessageA(GetHwnd(), IDC_CHOICE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Invoices"));
        ::SendDlgItemMessageA(GetHwnd(), IDC_CHOICE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Sales Receipts"));
        ::SendDlgItemMessageA(GetHwnd(), IDC_CHOICE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Sales Orders"));
        ::SendDlgItemMessageA(GetHwnd(), IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
        ::SendDlgItemMessageA(GetHwnd(), IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
        CDialog::OnInitDialog();
        // Ending here makes DoModal return this value without entering the loop where a modal
        // driver would run.
        if (m_initResult != 0)
            EndDialog(m_initResult);
        return TRUE;
    }

    void DoDataExchange(CDataExchange* dx) override
    {
        // The OK button is bound first, before any field that can fail. So it is bound even when
        // reading stops at a bad integer.
        dx->Control(IDOK, m_okButton);
        dx->Text(IDC_NAME, m_name);
        // The int overload parses the edit's text. A bad number stops the exchange here, so the
        // check, radio and lists after it keep their values.
        dx->Text(IDC_NUMBER, m_number);
        dx->Check(IDC_FLAG, m_flag);
        // Given the group's first button, the member is the 0-based index of the checked button,
        // or -1 when none is checked.
        dx->Radio(IDC_RADIO_A, m_radio);
        dx->ComboIndex(IDC_CHOICE, m_choice);
        dx->ListIndex(IDC_LIST, m_listIndex);
    }

    void OnCommand(UINT id, UINT code) override
    {
        switch (id) {
        // EN_CHANGE from the name edit is counted for the test on unchanged text. Every other
        // command goes to the base, so OK and Cancel still end the dialog.
        case IDC_NAME: if (code == EN_CHANGE) ++m_nameChanges; break;
        default:       CDialog::OnCommand(id, code); break;
        }
    }
};
