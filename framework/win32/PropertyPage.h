// One page of a wizard (CPropertySheet), on its own dialog template.
//
// An interior page shows a header title and subtitle; a page constructed
// without them is an exterior page (welcome, completion) without header.
// The wizard asks the active page through the handlers below; a page
// answers with 0 for the default, -1 to refuse, or the template id of the
// page to go to.
#pragma once

#include <windows.h>

#include <prsht.h>

#include "framework/win32/Dialog.h"

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT templateId, const char* headerTitle = nullptr, const char* headerSubtitle = nullptr);

    UINT GetTemplateId() const { return m_templateId; }
    // The wizard's buttons: PSWIZB_BACK, PSWIZB_NEXT and PSWIZB_FINISH
    // enable, PSWIZB_DISABLEDFINISH disables Finish; Finish keeps its state
    // when neither Finish flag is given.
    void SetWizardButtons(DWORD flags);

protected:
    // The page becomes active: 0 shows it, -1 skips it in the direction of
    // travel, a template id shows that page. The default shows the members
    // in the controls again (except on the first activation, which
    // OnInitDialog did).
    virtual LRESULT OnSetActive();
    // The page is left; FALSE keeps it. The default reads and checks the
    // controls into the members.
    virtual BOOL OnKillActive();
    // Next and Back: 0 goes to the neighbouring page, -1 stays, a template
    // id goes to that page.
    virtual LRESULT OnWizardNext();
    virtual LRESULT OnWizardBack();
    // Finish: FALSE keeps the wizard open.
    virtual BOOL OnWizardFinish();

    LRESULT OnNotify(NMHDR* header) override;
    // Enter and Esc belong to the sheet, not to the page.
    void OnOK() override {}
    void OnCancel() override {}

private:
    friend class CPropertySheet;
    void Build(PROPSHEETPAGEA* page, CPropertySheet* sheet);
    static INT_PTR CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    CString m_headerTitle;
    CString m_headerSubtitle;
    CPropertySheet* m_sheet;
    BOOL m_activated;
};
