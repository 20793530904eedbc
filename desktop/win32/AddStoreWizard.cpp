/*
 * Runs the Add Store wizard. All seven pages edit one CStoreProfile: they connect to a QuickBooks
 * company file, log in to the store to fetch its store list, pick a storefront, and choose what to
 * synchronize and which order document style to use. Pages write into the profile as the user
 * types or clicks. The Next handlers open connections and attach them to the profile, so later
 * pages and Finish can use them. The sheet owns its pages and skips the order style page when
 * orders are not synchronized. Only after Finish does it configure QuickBooks and the store
 * connector and report their warnings.
 */
#include "desktop/win32/AddStoreWizard.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/PaymentMethodMapping.h"
#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "desktop/AddStoreFinish.h"
#include "desktop/WizardResource.h"
#include "framework/win32/FileDialog.h"
#include "framework/win32/MessageBox.h"
#include "framework/win32/Static.h"
#include "framework/win32/WaitCursor.h"
#include "quickbooks/QBSession.h"
#include "store/StoreClient.h"

namespace {

// Header title shown only on interior pages; exterior pages pass no subtitle and so get neither a
// title nor a subtitle.
const char kHeaderTitle[] = "Add Store Wizard";

// A trace file setting: an empty one means no trace.
const char* TracePath(const std::string& path)
{
    return path.empty() ? nullptr : path.c_str();
}

// A profile without settings falls back to one default-constructed settings object, shared by
// every call.
const CProgramSettings& SettingsOf(const CStoreProfile& profile)
{
    static const CProgramSettings defaults;
    return profile.GetSettings() != nullptr ? *profile.GetSettings() : defaults;
}

}  // namespace

// ---- pages ----

CAddStoreWizardPage::CAddStoreWizardPage(UINT templateId, CStoreProfile& profile, const char* subtitle)
    : CPropertyPage(templateId, subtitle ? kHeaderTitle : nullptr, subtitle), m_profile(profile)
{
}

// A null subtitle makes the base constructor pass no header title either, which gives the style of
// the welcome and finish pages.
CExteriorPage::CExteriorPage(UINT templateId, UINT titleId, CStoreProfile& profile)
    : CAddStoreWizardPage(templateId, profile, nullptr), m_titleId(titleId), m_titleFont(nullptr), m_picture(nullptr)
{
}

// The page owns the title font and the fitted picture and frees both here.
CExteriorPage::~CExteriorPage()
{
    if (m_titleFont != nullptr)
        ::DeleteObject(m_titleFont);
    if (m_picture != nullptr)
        ::DeleteObject(m_picture);
}

BOOL CExteriorPage::OnInitDialog()
{
    CAddStoreWizardPage::OnInitDialog();
    // The font is made once per page object and kept if the dialog is created again. -MulDiv gives
    // a 12-point character height, for example -16 pixels at 96 dpi.
    if (m_titleFont == nullptr) {
        HDC screen = ::GetDC(nullptr);
        const int height = -::MulDiv(12, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
        ::ReleaseDC(nullptr, screen);
        m_titleFont = ::CreateFontA(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Verdana");
    }
    CWindow title(GetItem(m_titleId));
    if (title.GetHwnd() != nullptr && m_titleFont != nullptr)
        title.SetFont(m_titleFont);
    CStatic picture;
    picture.Attach(GetItem(IDC_WIZ_PICTURE));
    if (picture.GetHwnd() != nullptr) {
        // Each call replaces the previous bitmap handle. The old one is deleted first, so only the
        // bitmap shown stays owned.
        HBITMAP shown = picture.ShowBitmapFitted(IDB_WIZARD);
        if (m_picture != nullptr)
            ::DeleteObject(m_picture);
        m_picture = shown;
    }
    return TRUE;
}

CWelcomePage::CWelcomePage(CStoreProfile& profile) : CExteriorPage(IDD_WIZ_WELCOME, IDC_WIZ_WELCOME_TITLE, profile) {}

LRESULT CWelcomePage::OnSetActive()
{
    CExteriorPage::OnSetActive();
    SetWizardButtons(PSWIZB_NEXT | PSWIZB_DISABLEDFINISH);
    return 0;
}

CCompanyFilePage::CCompanyFilePage(CStoreProfile& profile)
    : CAddStoreWizardPage(IDD_WIZ_COMPANY_FILE, profile, "QuickBooks"), m_filling(FALSE)
{
}

void CCompanyFilePage::DoDataExchange(CDataExchange* dx)
{
    // Showing the path changes the edit, which must not read it back
    // half-written.
    m_filling = !dx->IsSaving();
    dx->Text(IDC_WIZ_COMPANY_FILE, m_path);
    m_filling = FALSE;
}

LRESULT CCompanyFilePage::OnSetActive()
{
    CAddStoreWizardPage::OnSetActive();
    UpdateButtons();
    return 0;
}

void CCompanyFilePage::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_WIZ_BROWSE:       if (code == BN_CLICKED) OnBrowse(); break;
    case IDC_WIZ_COMPANY_FILE: if (code == EN_CHANGE) OnChangePath(); break;
    default:                   CAddStoreWizardPage::OnCommand(id, code); break;
    }
}

void CCompanyFilePage::OnChangePath()
{
    if (m_filling)
        return;
    UpdateData(TRUE);
    UpdateButtons();
}

void CCompanyFilePage::OnBrowse()
{
    // Reads the edit first, so a typed path is kept if the file dialog is cancelled.
    UpdateData(TRUE);
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_SHAREAWARE, "QuickBooks Files (*.QBW)|*.QBW||", this);
    if (dialog.DoModal() != IDOK)
        return;
    m_path = dialog.GetPathName();
    UpdateButtons();
    // Shows the chosen path, which UpdateButtons has already used.
    UpdateData(FALSE);
}

void CCompanyFilePage::UpdateButtons()
{
    SetWizardButtons(PSWIZB_BACK | (m_path.IsEmpty() ? 0 : PSWIZB_NEXT) | PSWIZB_DISABLEDFINISH);
}

// Stores the path in the profile, replaces any session attached on an earlier visit with a new
// one, and opens the file. Returning 0 moves on and -1 keeps the wizard on this page. A failed
// session is detached, so Finish never uses it.
LRESULT CCompanyFilePage::OnWizardNext()
{
    UpdateData(TRUE);
    m_profile.m_qbFile = static_cast<const char*>(m_path);
    m_profile.AttachQBSession(nullptr);
    CQBSession* session = new CQBSession(nullptr, "Kestrine", TracePath(SettingsOf(m_profile).m_qbXmlLog));
    m_profile.AttachQBSession(session);
    {
        CWaitCursor wait;
        if (session->BeginSession(m_profile.m_qbFile.c_str(), 2))
            return 0;
    }
    ShowMessageBox(session->GetLastError(), "Error", MB_OK | MB_ICONSTOP);
    m_profile.AttachQBSession(nullptr);
    return -1;
}

CStoreLoginPage::CStoreLoginPage(CStoreProfile& profile)
    : CAddStoreWizardPage(IDD_WIZ_STORE_LOGIN, profile, "Kestrine"), m_filling(FALSE)
{
}

void CStoreLoginPage::DoDataExchange(CDataExchange* dx)
{
    // Showing one field changes its edit: that must not read the other
    // edits back before they are shown.
    m_filling = !dx->IsSaving();
    dx->Text(IDC_WIZ_URL, m_url);
    dx->Text(IDC_WIZ_LOGIN, m_login);
    dx->Text(IDC_WIZ_PASSWORD, m_password);
    m_filling = FALSE;
}

LRESULT CStoreLoginPage::OnSetActive()
{
    // The fields are reloaded from the profile on every visit, so values typed before going Back
    // reappear.
    m_url = m_profile.m_merchantUrl.c_str();
    m_login = m_profile.m_merchantLogin.c_str();
    m_password = m_profile.m_merchantPassword.c_str();
    UpdateData(FALSE);
    CAddStoreWizardPage::OnSetActive();
    UpdateButtons();
    return 0;
}

void CStoreLoginPage::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_WIZ_URL:
    case IDC_WIZ_LOGIN:
    case IDC_WIZ_PASSWORD:
        if (code == EN_CHANGE)
            OnChangeField(id);
        break;
    default:
        CAddStoreWizardPage::OnCommand(id, code);
        break;
    }
}

// Each change is copied into the profile at once, so the profile holds the latest text even if the
// user goes Back instead of Next.
void CStoreLoginPage::OnChangeField(UINT id)
{
    if (m_filling)
        return;
    UpdateData(TRUE);
    UpdateButtons();
    switch (id) {
    case IDC_WIZ_LOGIN:    m_profile.m_merchantLogin = static_cast<const char*>(m_login); break;
    case IDC_WIZ_PASSWORD: m_profile.m_merchantPassword = static_cast<const char*>(m_password); break;
    case IDC_WIZ_URL:      m_profile.m_merchantUrl = static_cast<const char*>(m_url); break;
    default:               break;
    }
}

void CStoreLoginPage::UpdateButtons()
{
    const bool complete = !m_url.IsEmpty() && !m_login.IsEmpty() && !m_password.IsEmpty();
    SetWizardButtons(PSWIZB_BACK | (complete ? PSWIZB_NEXT : 0) | PSWIZB_DISABLEDFINISH);
}

// Replaces the client and the list with new ones built from the profile URL and the typed login
// and password. An empty store list counts as failure whatever the cause. The client's error text,
// when there is one, is added to the message.
LRESULT CStoreLoginPage::OnWizardNext()
{
    m_profile.AttachStoreClient(nullptr);
    m_profile.AttachStoreList(nullptr);
    CStoreClient* client = new CStoreClient(m_profile.m_merchantUrl.c_str(), "", m_login, m_password,
                                            TracePath(SettingsOf(m_profile).m_storeXmlLog));
    m_profile.AttachStoreClient(client);
    CStoreEntryList* list = new CStoreEntryList(1);
    m_profile.AttachStoreList(list);
    {
        CWaitCursor wait;
        client->LoadStoreList(list);
    }
    if (list->GetCount() > 0)
        return 0;
    CString text("The Add Store Wizard was unable to download the list of Stores\nfrom your Kestrine installation.\n\n"
                 "Please verify that the URL, Login, and Password are correct, and try again.");
    if (client->ErrorText()[0] != '\0') {
        text += "\n\nAdditional information: ";
        text += client->ErrorText();
    }
    ShowMessageBox(text, "Error", MB_OK | MB_ICONSTOP);
    return -1;
}

CStorefrontPage::CStorefrontPage(CStoreProfile& profile)
    : CAddStoreWizardPage(IDD_WIZ_STOREFRONT, profile, "Select Storefront")
{
}

void CStorefrontPage::DoDataExchange(CDataExchange* dx)
{
    dx->Control(IDC_WIZ_STORE_LIST, m_list);
}

LRESULT CStorefrontPage::OnSetActive()
{
    CAddStoreWizardPage::OnSetActive();
    m_list.ResetContent();
    // Item data holds pointers into the profile's store list, which OnSelChange reads back.
    // Entering the page again reselects the storefront whose code was last chosen.
    if (CStoreEntryList* stores = m_profile.GetStoreList()) {
        for (CStoreEntry* entry = stores->GetFirst(); entry != nullptr; entry = stores->GetNext()) {
            const int index = m_list.AddString(entry->name);
            if (index < 0)
                continue;
            m_list.SetItemData(index, reinterpret_cast<LPARAM>(entry));
            if (!m_code.IsEmpty() && std::strcmp(entry->code, m_code) == 0)
                m_list.SetCurSel(index);
        }
    }
    UpdateButtons();
    return 0;
}

void CStorefrontPage::OnCommand(UINT id, UINT code)
{
    if (id == IDC_WIZ_STORE_LIST && code == LBN_SELCHANGE)
        OnSelChange();
    else
        CAddStoreWizardPage::OnCommand(id, code);
}

void CStorefrontPage::OnSelChange()
{
    const int index = m_list.GetCurSel();
    if (index >= 0) {
        const CStoreEntry* entry = reinterpret_cast<const CStoreEntry*>(m_list.GetItemData(index));
        if (entry != nullptr) {
            m_profile.m_merchantCode = entry->code;
            m_profile.m_merchantName = entry->name;
            m_code = entry->code;
        }
    }
    UpdateButtons();
}

// Next is offered only once a storefront is selected.
void CStorefrontPage::UpdateButtons()
{
    if (m_list.GetCurSel() >= 0)
        SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    else
        SetWizardButtons(PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
}

CSyncItemsPage::CSyncItemsPage(CStoreProfile& profile)
    : CAddStoreWizardPage(IDD_WIZ_SYNC_ITEMS, profile, "Synchronized Items"), m_customers(0), m_orders(0), m_products(0)
{
}

void CSyncItemsPage::DoDataExchange(CDataExchange* dx)
{
    dx->Check(IDC_WIZ_SYNC_ORDERS, m_orders);
    dx->Check(IDC_WIZ_SYNC_PRODUCTS, m_products);
    dx->Check(IDC_WIZ_SYNC_CUSTOMERS, m_customers);
}

LRESULT CSyncItemsPage::OnSetActive()
{
    // Any nonzero flags count as checked. The check boxes change the flags only when clicked.
    m_orders = m_profile.m_orderSyncFlags != 0;
    m_customers = m_profile.m_customerSyncFlags != 0;
    m_products = m_profile.m_productSyncFlags != 0;
    UpdateData(FALSE);
    CAddStoreWizardPage::OnSetActive();
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_DISABLEDFINISH);
    return 0;
}

void CSyncItemsPage::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_WIZ_SYNC_ORDERS:
    case IDC_WIZ_SYNC_PRODUCTS:
    case IDC_WIZ_SYNC_CUSTOMERS:
        if (code == BN_CLICKED)
            OnCheckItem(id);
        break;
    default:
        CAddStoreWizardPage::OnCommand(id, code);
        break;
    }
}

// 19: records made in the store (1) and in QuickBooks (2) are synchronized,
// and the first run scans everything (0x10).
void CSyncItemsPage::OnCheckItem(UINT id)
{
    UpdateData(TRUE);
    switch (id) {
    case IDC_WIZ_SYNC_CUSTOMERS: m_profile.m_customerSyncFlags = m_customers ? 19 : 0; break;
    case IDC_WIZ_SYNC_ORDERS:    m_profile.m_orderSyncFlags = m_orders ? 1 : 0; break;
    case IDC_WIZ_SYNC_PRODUCTS:  m_profile.m_productSyncFlags = m_products ? 19 : 0; break;
    default:                     break;
    }
}

LRESULT CSyncItemsPage::OnWizardNext()
{
    // Returning IDD_WIZ_READY jumps past the order style page when orders are off; 0 goes on to
    // the next page.
    return m_profile.m_orderSyncFlags != 0 ? 0 : IDD_WIZ_READY;
}

COrderStylePage::COrderStylePage(CStoreProfile& profile)
    : CAddStoreWizardPage(IDD_WIZ_ORDER_STYLE, profile, "Order Synchronization Style"), m_index(-1)
{
}

BOOL COrderStylePage::OnInitDialog()
{
    CWindow combo(GetItem(IDC_WIZ_ORDER_STYLE));
    // In document-type order: the index is the type.
    for (const char* text : {"Invoices", "Sales Receipts", "Sales Orders"})
        combo.SendMsg(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    return CAddStoreWizardPage::OnInitDialog();
}

void COrderStylePage::DoDataExchange(CDataExchange* dx)
{
    dx->Control(IDC_WIZ_ORDER_STYLE, m_style);
    dx->ComboIndex(IDC_WIZ_ORDER_STYLE, m_index);
}

LRESULT COrderStylePage::OnSetActive()
{
    CPaymentMethodMapping* mapping = m_profile.GetDefaultPaymentMapping();
    // With no default payment mapping, -1 leaves the combo with no selection, and OnSelChange then
    // stores nothing.
    m_index = mapping != nullptr ? mapping->m_recordType : -1;
    UpdateData(FALSE);
    CAddStoreWizardPage::OnSetActive();
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return 0;
}

void COrderStylePage::OnCommand(UINT id, UINT code)
{
    if (id == IDC_WIZ_ORDER_STYLE && code == CBN_SELCHANGE)
        OnSelChange();
    else
        CAddStoreWizardPage::OnCommand(id, code);
}

void COrderStylePage::OnSelChange()
{
    UpdateData(TRUE);
    CPaymentMethodMapping* mapping = m_profile.GetDefaultPaymentMapping();
    // Only an index among the order document types is stored; -1 from an empty selection is
    // ignored.
    if (mapping != nullptr && m_index >= ORDER_INVOICE && m_index <= ORDER_SALES_ORDER)
        mapping->m_recordType = m_index;
}

CReadyPage::CReadyPage(CStoreProfile& profile) : CExteriorPage(IDD_WIZ_READY, IDC_WIZ_READY_TITLE, profile) {}

LRESULT CReadyPage::OnSetActive()
{
    CExteriorPage::OnSetActive();
    SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return 0;
}

LRESULT CReadyPage::OnWizardBack()
{
    // Mirrors CSyncItemsPage::OnWizardNext, so Back skips the order style page whenever Next
    // skipped it.
    return m_profile.m_orderSyncFlags != 0 ? 0 : IDD_WIZ_SYNC_ITEMS;
}

// ---- the sheet ----

CAddStoreWizard::CAddStoreWizard(CWnd* parent, CStoreProfile& profile)
    : CPropertySheet("Add Store", parent),
      m_profile(profile),
      m_welcome(new CWelcomePage(profile)),
      m_companyFile(new CCompanyFilePage(profile)),
      m_storeLogin(new CStoreLoginPage(profile)),
      m_storefront(new CStorefrontPage(profile)),
      m_syncItems(new CSyncItemsPage(profile)),
      m_orderStyle(new COrderStylePage(profile)),
      m_ready(new CReadyPage(profile))
{
    // Pages are added in the order the user walks them; only the jumps of the sync items and ready
    // pages change that order.
    SetHeaderBitmap(IDB_WIZARD_HEADER);
    AddPage(m_welcome);
    AddPage(m_companyFile);
    AddPage(m_storeLogin);
    AddPage(m_storefront);
    AddPage(m_syncItems);
    AddPage(m_orderStyle);
    AddPage(m_ready);
}

CAddStoreWizard::~CAddStoreWizard()
{
    // The sheet owns its pages and deletes them here.
    delete m_welcome;
    delete m_companyFile;
    delete m_storeLogin;
    delete m_storefront;
    delete m_syncItems;
    delete m_orderStyle;
    delete m_ready;
}

INT_PTR CAddStoreWizard::DoModal()
{
    const INT_PTR result = CPropertySheet::DoModal();
    // Configuration runs only when the user pressed Finish. Cancel leaves the profile as the pages
    // left it, with whatever session and client were attached.
    if (result == ID_WIZFINISH)
        Finish();
    return result;
}

void CAddStoreWizard::Finish()
{
    std::vector<AddStoreWarning> warnings;
    {
        CWaitCursor wait;
        // QuickBooks is set up before the store connector, and each step is skipped when its
        // connection was never attached. Warnings come only from the connector step.
        if (CQBSession* session = static_cast<CQBSession*>(m_profile.GetQBSession()))
            ConfigureQuickBooksForStore(m_profile, *session);
        if (CStoreClient* client = static_cast<CStoreClient*>(m_profile.GetStoreClient()))
            warnings = ConfigureConnectorModule(m_profile, *client, SettingsOf(m_profile), nullptr);
    }
    // The sheet has closed: the boxes have no owner.
    for (AddStoreWarning warning : warnings)
        ::ShowMessageBox(nullptr, AddStoreWarningText(warning), "Warning", MB_OK | MB_ICONWARNING);
}
