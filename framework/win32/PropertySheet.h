// A modal wizard in the Wizard97 style: interior pages under a header with
// title and subtitle, exterior pages without; Back, Next and a Finish
// button that is shown on every page; no Help button.
//
//     CPropertySheet wizard("Add Store", parent);
//     wizard.AddPage(&welcome);
//     wizard.AddPage(&companyFile);
//     if (wizard.DoModal() == ID_WIZFINISH) ...
#pragma once

#include <windows.h>

#include <prsht.h>

#include "framework/win32/Wnd.h"

// What DoModal returns when the wizard ended with Finish.
#ifndef ID_WIZFINISH
#define ID_WIZFINISH 12325
#endif

class CPropertyPage;

class CPropertySheet : public CWnd {
public:
    enum { kMaxPages = 32 };

    explicit CPropertySheet(const char* caption, CWnd* parent = nullptr);

    // Pages are shown in the order they are added; the sheet does not own
    // them.
    void AddPage(CPropertyPage* page);
    // A bitmap resource drawn at the right of the header; none by default.
    void SetHeaderBitmap(UINT bitmapId) { m_headerBitmap = bitmapId; }

    // Runs the wizard; ID_WIZFINISH when it ended with Finish, IDCANCEL
    // when cancelled, -1 when it could not be created.
    virtual INT_PTR DoModal();

    // While the wizard runs:
    void SetWizardButtons(DWORD flags);
    // Presses PSBTN_BACK, PSBTN_NEXT, PSBTN_FINISH or PSBTN_CANCEL.
    void PressButton(int button);
    CPropertyPage* GetActivePage() const;

protected:
    BOOL PreTranslateMessage(MSG* message) override;

private:
    friend class CPropertyPage;
    static int CALLBACK SheetCallback(HWND hwnd, UINT message, LPARAM lParam);

    CString m_caption;
    CWnd* m_parent;
    CPropertyPage* m_pages[kMaxPages];
    int m_pageCount;
    UINT m_headerBitmap;
    BOOL m_finished;
};
