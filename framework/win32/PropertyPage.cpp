/*
 * Fills the PROPSHEETPAGEA record for one wizard page and turns the sheet's PSN_ notifications
 * into calls to the page's virtual handlers. Build, reachable only from the friend CPropertySheet,
 * stores the page object in the record's lParam, and PageProc recovers it at WM_INITDIALOG to
 * attach the object to its window. The handlers' answers go back as notification results, and an
 * accepted finish is marked on the sheet.
 */
#include "framework/win32/PropertyPage.h"

#include "framework/win32/PropertySheet.h"

CPropertyPage::CPropertyPage(UINT templateId, const char* headerTitle, const char* headerSubtitle)
    : CDialog(templateId),
      m_templateId(templateId),
      m_headerTitle(headerTitle),
      m_headerSubtitle(headerSubtitle),
      m_sheet(nullptr),
      m_activated(FALSE)
{
}

void CPropertyPage::Build(PROPSHEETPAGEA* page, CPropertySheet* sheet)
{
    m_sheet = sheet;
    // Cleared on each build, so the first activation after every build skips reloading the
    // controls.
    m_activated = FALSE;
    *page = PROPSHEETPAGEA();
    page->dwSize = sizeof(*page);
    page->dwFlags = PSP_DEFAULT;
    // A page with neither text gets PSP_HIDEHEADER and shows as an exterior page.
    if (m_headerTitle.IsEmpty() && m_headerSubtitle.IsEmpty()) {
        page->dwFlags |= PSP_HIDEHEADER;
    } else {
        page->dwFlags |= PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
        page->pszHeaderTitle = m_headerTitle;
        page->pszHeaderSubTitle = m_headerSubtitle;
    }
    page->hInstance = ::GetModuleHandleA(nullptr);
    page->pszTemplate = m_template;
    page->pfnDlgProc = PageProc;
    page->lParam = reinterpret_cast<LPARAM>(this);
}

// A page's WM_INITDIALOG carries the sheet's copy of its page record,
// whose lParam is the page object.
INT_PTR CALLBACK CPropertyPage::PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the first WM_INITDIALOG of a window not yet attached is handled here; every other
    // message returns FALSE.
    if (message != WM_INITDIALOG || FromHandle(hwnd) != nullptr)
        return FALSE;
    CPropertyPage* page = reinterpret_cast<CPropertyPage*>(reinterpret_cast<PROPSHEETPAGEA*>(lParam)->lParam);
    page->Subclass(hwnd);
    return page->Dispatch(message, wParam, lParam);
}

void CPropertyPage::SetWizardButtons(DWORD flags)
{
    if (m_sheet != nullptr)
        m_sheet->SetWizardButtons(flags);
}

LRESULT CPropertyPage::OnSetActive()
{
    // The first activation follows WM_INITDIALOG, which has already filled the controls.
    if (m_activated)
        UpdateData(FALSE);
    m_activated = TRUE;
    return 0;
}

BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

LRESULT CPropertyPage::OnWizardNext()
{
    return 0;
}

LRESULT CPropertyPage::OnWizardBack()
{
    return 0;
}

BOOL CPropertyPage::OnWizardFinish()
{
    return TRUE;
}

LRESULT CPropertyPage::OnNotify(NMHDR* header)
{
    switch (header->code) {
    case PSN_SETACTIVE:
        return OnSetActive();
    case PSN_KILLACTIVE:
        // The notification's sense is the reverse of the handler's: TRUE from PSN_KILLACTIVE keeps
        // the page, so a failed check keeps it.
        return OnKillActive() ? FALSE : TRUE;
    case PSN_WIZNEXT:
        return OnWizardNext();
    case PSN_WIZBACK:
        return OnWizardBack();
    case PSN_WIZFINISH:
        // TRUE keeps the wizard open; only an accepted finish sets m_finished on the sheet.
        if (!OnWizardFinish())
            return TRUE;
        if (m_sheet != nullptr)
            m_sheet->m_finished = TRUE;
        return FALSE;
    default:
        return CDialog::OnNotify(header);
    }
}
