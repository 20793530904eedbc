#include "framework/win32/PropertySheet.h"

#include "framework/win32/ModalDriver.h"
#include "framework/win32/PropertyPage.h"

namespace {

// The wizard's Finish button: the same id in every version of the common
// controls.
const int kBackButton = 0x3023;
const int kNextButton = 0x3024;
const int kFinishButton = 0x3025;

// The sheet that PropertySheetA is starting: its callback carries no user
// data.
thread_local CPropertySheet* t_starting = nullptr;

}  // namespace

CPropertySheet::CPropertySheet(const char* caption, CWnd* parent)
    : m_caption(caption), m_parent(parent), m_pages(), m_pageCount(0), m_headerBitmap(0), m_finished(FALSE)
{
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (page != nullptr && m_pageCount < kMaxPages)
        m_pages[m_pageCount++] = page;
}

INT_PTR CPropertySheet::DoModal()
{
    if (m_pageCount == 0)
        return -1;
    EnsureCommonControls();
    PROPSHEETPAGEA pages[kMaxPages];
    for (int i = 0; i < m_pageCount; ++i)
        m_pages[i]->Build(&pages[i], this);

    PROPSHEETHEADERA header = PROPSHEETHEADERA();
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD97 | PSH_WIZARDHASFINISH | PSH_HEADER | PSH_USECALLBACK;
    header.hwndParent = m_parent ? m_parent->GetHwnd() : nullptr;
    header.hInstance = ::GetModuleHandleA(nullptr);
    header.pszCaption = m_caption;
    header.nPages = m_pageCount;
    header.ppsp = pages;
    header.pfnCallback = SheetCallback;
    // The sheet is handed the loaded bitmap: Wine's common controls draw a
    // header bitmap given as a handle, but not one given by resource id.
    HBITMAP headerBitmap = nullptr;
    if (m_headerBitmap != 0)
        headerBitmap = static_cast<HBITMAP>(::LoadImageA(header.hInstance, MAKEINTRESOURCEA(m_headerBitmap),
                                                         IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    if (headerBitmap != nullptr) {
        header.dwFlags |= PSH_USEHBMHEADER;
        header.hbmHeader = headerBitmap;
    }

    m_finished = FALSE;
    CPropertySheet* outer = t_starting;
    t_starting = this;
    BeginUse();
    INT_PTR result = ::PropertySheetA(&header);
    t_starting = outer;
    EndUse();
    if (headerBitmap != nullptr)
        ::DeleteObject(headerBitmap);
    if (result < 0)
        return -1;
    // The sheet's own result differs between versions of the common
    // controls; what counts is whether a page let Finish through.
    return m_finished ? ID_WIZFINISH : IDCANCEL;
}

int CALLBACK CPropertySheet::SheetCallback(HWND hwnd, UINT message, LPARAM /*lParam*/)
{
    if (message == PSCB_INITIALIZED && t_starting != nullptr) {
        CPropertySheet* sheet = t_starting;
        t_starting = nullptr;
        sheet->Subclass(hwnd);
        ScheduleModalDriver(hwnd);
    }
    return 0;
}

// Back and Next follow the flags. Finish changes only when a Finish flag is
// given: the common controls of some Windows versions (and Wine) enable it
// with every call otherwise. Enter presses Next while it is enabled, else
// Finish.
void CPropertySheet::SetWizardButtons(DWORD flags)
{
    if (m_hWnd == nullptr)
        return;
    HWND finish = GetItem(kFinishButton);
    BOOL finishEnabled = finish != nullptr && ::IsWindowEnabled(finish);
    if (flags & PSWIZB_FINISH)
        finishEnabled = TRUE;
    else if (flags & PSWIZB_DISABLEDFINISH)
        finishEnabled = FALSE;
    SendMsg(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
    if (finish != nullptr) {
        ::ShowWindow(finish, SW_SHOW);
        ::EnableWindow(finish, finishEnabled);
    }
    int defaultButton = IDCANCEL;
    if (flags & PSWIZB_NEXT)
        defaultButton = kNextButton;
    else if (finishEnabled)
        defaultButton = kFinishButton;
    else if (flags & PSWIZB_BACK)
        defaultButton = kBackButton;
    SendMsg(DM_SETDEFID, static_cast<WPARAM>(defaultButton));
}

void CPropertySheet::PressButton(int button)
{
    if (m_hWnd != nullptr)
        SendMsg(PSM_PRESSBUTTON, static_cast<WPARAM>(button));
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    if (m_hWnd == nullptr)
        return nullptr;
    HWND page = reinterpret_cast<HWND>(SendMsg(PSM_GETCURRENTPAGEHWND));
    for (int i = 0; i < m_pageCount; ++i) {
        if (m_pages[i]->GetHwnd() == page)
            return m_pages[i];
    }
    return nullptr;
}

BOOL CPropertySheet::PreTranslateMessage(MSG* message)
{
    return static_cast<BOOL>(SendMsg(PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(message)));
}
