// Dialogs from templates in the program's resources (numeric or string
// names), modal (DoModal) or modeless (Create).
//
// A dialog class overrides OnInitDialog, DoDataExchange, OnOK, OnCancel and
// OnCommand as it needs; OnCommand is one switch over the control ids that
// passes every other id to CDialog::OnCommand, which routes IDOK to OnOK
// and IDCANCEL to OnCancel (Enter, Esc and the system menu's Close arrive
// as these). A modeless dialog whose objects delete themselves overrides
// PostNcDestroy with `delete this`.
#pragma once

#include <windows.h>

#include "framework/win32/DataExchange.h"
#include "framework/win32/Wnd.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(const char* templateName, CWnd* parent = nullptr);

    // Runs the dialog modally; returns what EndDialog was given (IDOK,
    // IDCANCEL, ...), or -1 when the dialog cannot be created.
    virtual INT_PTR DoModal();
    // Creates the dialog modeless, owned by the parent given at
    // construction (none: no owner). FALSE when the template cannot be
    // loaded or the dialog ended inside its initialization; a dialog that
    // deletes itself is gone then.
    BOOL Create();

    // Modal: ends the modal loop with the result. Modeless: destroys the
    // window.
    void EndDialog(int result);

    // Data exchange between the controls and the members: FALSE reads the
    // members into the controls, TRUE reads and checks the controls into
    // the members (FALSE when a check failed; the failing control then
    // has the focus).
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // Moves the focus to a control as the Tab key would (an edit gets its
    // whole text selected).
    void GotoDlgCtrl(HWND control);
    // A line of text (a status that is empty when all went well) that has
    // nothing to say takes no room: it is hidden, the controls below it move
    // up to the dialog's margin under the controls above it, and the dialog
    // shrinks by as much, keeping its centre. Called once the dialog has
    // set the line's text; a line with text stays as it is.
    void CloseUpIfEmpty(UINT id);

protected:
    // Reads the members into the controls; TRUE lets Windows put the focus
    // on the first control. Ending the dialog here is allowed.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* dx);
    // Default OK: exchange and check the controls, then end with IDOK.
    virtual void OnOK();
    // Default Cancel: end with IDCANCEL.
    virtual void OnCancel();

    void OnCommand(UINT id, UINT code) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* message) override;

    HWND GetParentHwnd() const;

    const char* m_template;
    CWnd* m_parent;
    BOOL m_modal;
    BOOL m_ending;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    CString m_templateName;
};
