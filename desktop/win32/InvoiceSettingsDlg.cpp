/*
 * Edits one order settings block for the document kind in m_mode. OnInitDialog copies the block's
 * scalar values into members, opens a session for the profile, queries seven lists and fills each
 * drop-down described in kChoices. Each entry's item data points at a ListID string held in the
 * loaded lists. Every click or selection change goes through OnChoiceChanged, which reads the
 * controls, enables the dependent controls and recomputes which required choices are missing; any
 * missing choice turns its label red and disables OK. OnOK writes the scalars back, but writes
 * ListIDs only for drop-downs whose list loaded, so a list that failed leaves its stored choices
 * untouched.
 */
#include "desktop/win32/InvoiceSettingsDlg.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "common/OrderSettings.h"
#include "common/PaymentMethodMapping.h"
#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "common/TextCompare.h"
#include "desktop/ProfileChoices.h"
#include "desktop/PropertiesResource.h"
#include "desktop/win32/ProfileConnections.h"
#include "framework/win32/ComboBox.h"
#include "framework/win32/WaitCursor.h"
#include "quickbooks/QBSession.h"

namespace {

// What the status line calls each list.
const char* const kListNames[CInvoiceSettingsDlg::LIST_COUNT] = {
    "sales reps", "customers", "terms", "payment methods", "ship methods", "other charge items", "sales tax items",
};

// A drop-down and the block value it chooses. The fixed terms drop-down
// offers terms or payment methods by mode (list -1).
struct Choice {
    // comboId is the drop-down's control, and list is a QBList index or -1, which FillLists,
    // Missing and OnOK resolve through FixedTermsList.
    int comboId;
    int list;
    // A member pointer into COrderSettings that names the string the drop-down is matched against
    // when filled and written to on OK.
    std::string COrderSettings::*listID;
    int mark;       // -1: never missing
    int markedId;   // the control drawn red while the mark is set
};

// Each mark from 0 to MARK_COUNT-1 appears exactly once here, which ChoiceOfMark relies on. The
// two item drop-downs for charges share one list, as do the two tax drop-downs, so their entries
// point at the same ListID strings.
const Choice kChoices[] = {
    {IDC_INV_SALES_REP, CInvoiceSettingsDlg::LIST_SALES_REPS, &COrderSettings::m_salesRep,
     CInvoiceSettingsDlg::MARK_SALES_REP, IDC_INV_SALES_REP_LABEL},
    {IDC_INV_CUSTOMER, CInvoiceSettingsDlg::LIST_CUSTOMERS, &COrderSettings::m_customer, -1, 0},
    {IDC_INV_TERMS_FIXED_LIST, -1, &COrderSettings::m_syncTermsFixed, CInvoiceSettingsDlg::MARK_FIXED_TERMS,
     IDC_INV_TERMS_FIXED},
    {IDC_INV_SHIPPING_FIXED_LIST, CInvoiceSettingsDlg::LIST_SHIP_METHODS, &COrderSettings::m_syncShippingFixed,
     CInvoiceSettingsDlg::MARK_FIXED_SHIP_METHOD, IDC_INV_SHIPPING_FIXED},
    {IDC_INV_SHIPPING_ITEM, CInvoiceSettingsDlg::LIST_OTHER_CHARGE_ITEMS, &COrderSettings::m_syncShippingLineItem,
     CInvoiceSettingsDlg::MARK_SHIPPING_ITEM, IDC_INV_SHIPPING_ITEM_LABEL},
    {IDC_INV_OTHER_ITEM, CInvoiceSettingsDlg::LIST_OTHER_CHARGE_ITEMS, &COrderSettings::m_syncOtherChargeLineItem,
     CInvoiceSettingsDlg::MARK_OTHER_ITEM, IDC_INV_OTHER_ITEM_LABEL},
    {IDC_INV_LINE_TAX, CInvoiceSettingsDlg::LIST_SALES_TAX_ITEMS, &COrderSettings::m_syncTaxLineItem,
     CInvoiceSettingsDlg::MARK_LINE_TAX_ITEM, IDC_INV_LINE_TAX_LABEL},
    {IDC_INV_INVOICE_TAX, CInvoiceSettingsDlg::LIST_SALES_TAX_ITEMS, &COrderSettings::m_syncTaxInvoice,
     CInvoiceSettingsDlg::MARK_INVOICE_TAX_ITEM, IDC_INV_INVOICE_TAX_LABEL},
};

// Linear search for the entry carrying the mark. Callers pass only marks 0 to MARK_COUNT-1, all
// present in kChoices, so the fallback to the first entry is not reached by them; -1 would match
// the customer entry.
const Choice& ChoiceOfMark(int mark)
{
    for (const Choice& choice : kChoices) {
        if (choice.mark == mark)
            return choice;
    }
    return kChoices[0];
}

// A drop-down entry: its text and the ListID of its record. The entry's
// data is that ListID, which lives in the dialog's lists: the block is
// written from the entry itself, never from its text.
typedef std::vector<std::pair<const char*, const char*>> Entries;

// Works for any list whose records have m_name and m_header.m_listID and that iterates with
// GetFirst and GetNext. The pairs hold pointers to the records' own strings, so the list must
// outlive the drop-down entries.
template <class List>
Entries NamedEntries(List& list)
{
    Entries entries;
    for (auto* record = list.GetFirst(); record != nullptr; record = list.GetNext())
        entries.emplace_back(record->m_name, record->m_header.m_listID);
    return entries;
}

Entries ItemEntries(CQBItemList& items)
{
    // Full names: a sub-item is told from another item of its name.
    Entries entries;
    for (CQBItem* item = items.GetFirst(); item != nullptr; item = items.GetNext())
        entries.emplace_back(item->m_fullName[0] != 0 ? item->m_fullName : item->m_name, item->m_header.m_listID);
    return entries;
}

const char* ChosenListID(const CComboBox& combo)
{
    LPARAM data = combo.GetSelectedData(0);
    if (data == 0 || data == CB_ERR)
        return "";
    return reinterpret_cast<const char*>(data);
}

}  // namespace

// The radio values start at -1, so no button is checked until OnInitDialog copies the block, and
// every m_loaded flag stays false until LoadLists sets it.
CInvoiceSettingsDlg::CInvoiceSettingsDlg(CWnd* parent, CProgramSettings* settings, CStoreProfile* profile,
                                         COrderSettings* block, int mode)
    : CDialog(IDD_INVOICE_SETTINGS, parent),
      m_settings(settings),
      m_profile(profile),
      m_block(block),
      m_mode(mode),
      m_salesReps(1),
      m_terms(1),
      m_paymentMethods(1),
      m_shipMethods(1),
      m_otherChargeItems(1),
      m_salesTaxItems(1),
      m_loaded{false, false, false, false, false, false, false},
      m_shippingLine(0),
      m_otherCharges(0),
      m_syncTerms(-1),
      m_syncShipping(-1),
      m_syncTax(-1),
      m_marks{false, false, false, false, false, false, false}
{
}

BOOL CInvoiceSettingsDlg::OnInitDialog()
{
    // Keeps the wait cursor for the whole of the session and the queries below, which may take
    // long for a large company file.
    CWaitCursor wait;
    m_prefix = m_block->m_prefix.c_str();
    m_syncTerms = m_block->m_syncTerms;
    m_syncShipping = m_block->m_syncShipping;
    m_shippingLine = m_block->m_syncShippingCreateInvoiceLine ? 1 : 0;
    m_otherCharges = m_block->m_syncOtherCharges ? 1 : 0;
    m_syncTax = m_block->m_syncTax;
    // Runs before the lists load, so the dependent controls already match the stored options while
    // the queries run.
    ApplyEnablingRule();

    std::string firstError;
    // LoadLists fails only when no session could be begun; the dialog then returns with empty
    // drop-downs and neither the titles nor the status line are set.
    if (!LoadLists(firstError))
        return TRUE;
    FillLists();

    const char* title = "Properties: Orders: Invoice Settings";
    if (m_mode == ORDER_SALES_RECEIPT)
        title = "Properties: Orders: Sales Receipt Settings";
    else if (m_mode == ORDER_SALES_ORDER)
        title = "Properties: Orders: Sales Order Settings";
    SetText(title);
    // The same group box holds terms or, for a sales receipt, payment methods, matching the list
    // FixedTermsList picks.
    CWindow(GetItem(IDC_INV_TERMS_BOX)).SetText(m_mode == ORDER_SALES_RECEIPT ? "Payment Method" : "Terms");
    // The tax line and its item belong to the document this dialog edits.
    if (m_mode == ORDER_SALES_RECEIPT) {
        CWindow(GetItem(IDC_INV_TAX_LINE)).SetText("Create Sales Re&ceipt Line Item");
        CWindow(GetItem(IDC_INV_INVOICE_TAX_LABEL)).SetText("Sales Receipt Tax Ite&m:");
    } else if (m_mode == ORDER_SALES_ORDER) {
        CWindow(GetItem(IDC_INV_TAX_LINE)).SetText("&Create Sales Order Line Item");
        CWindow(GetItem(IDC_INV_INVOICE_TAX_LABEL)).SetText("Sales Order Tax Ite&m:");
    }

    // Only the lists this mode shows: a sales receipt has no terms, the
    // other documents no payment method.
    std::vector<std::string> failed;
    for (int list = 0; list < LIST_COUNT; ++list) {
        // In sales receipt mode FixedTermsList is LIST_PAYMENT_METHODS, so terms is hidden and
        // payment methods is shown; in the other modes it is the reverse. Every other list counts
        // as shown in every mode.
        bool shown = (list != LIST_TERMS && list != LIST_PAYMENT_METHODS) || list == FixedTermsList();
        if (shown && !m_loaded[list])
            failed.push_back(kListNames[list]);
    }
    // The status text is built from the names of the shown lists that failed, together with the
    // first session error LoadLists kept.
    m_loadStatus = NotLoadedText(failed, firstError.c_str()).c_str();
    // Runs before UpdateData(FALSE) because Missing reads the members and the filled drop-downs,
    // not the radio buttons and check boxes.
    CheckRequired();
    UpdateData(FALSE);
    CloseUpIfEmpty(IDC_INV_LOAD_STATUS);
    return TRUE;
}

BOOL CInvoiceSettingsDlg::LoadLists(std::string& firstError)
{
    std::unique_ptr<CQBSession> session = BeginProfileSession(*this, *m_profile, *m_settings);
    if (!session)
        return FALSE;
    // Queries in QBList order, so firstError belongs to the earliest list that failed.
    for (int list = 0; list < LIST_COUNT; ++list) {
        int result = 0;
        switch (list) {
        case LIST_SALES_REPS:         result = session->QuerySalesReps(&m_salesReps); break;
        case LIST_CUSTOMERS:          result = session->QueryCustomerNames(&m_customers); break;
        case LIST_TERMS:              result = session->QueryTerms(&m_terms); break;
        case LIST_PAYMENT_METHODS:    result = session->QueryPaymentMethods(&m_paymentMethods); break;
        case LIST_SHIP_METHODS:       result = session->QueryShipMethods(&m_shipMethods); break;
        case LIST_OTHER_CHARGE_ITEMS: result = session->QueryOtherChargeItems(&m_otherChargeItems); break;
        case LIST_SALES_TAX_ITEMS:    result = session->QuerySalesTaxItems(&m_salesTaxItems); break;
        }
        // "No match" is an empty list; any other failure is a list that
        // could not be loaded, whose stored choices are kept.
        m_loaded[list] = result != 0 || !session->LastRequestFailed();
        if (!m_loaded[list] && firstError.empty())
            firstError = session->GetLastError();
    }
    // Returns TRUE even when every query failed; what failed is recorded per list in m_loaded.
    return TRUE;
}

CInvoiceSettingsDlg::QBList CInvoiceSettingsDlg::FixedTermsList() const
{
    return m_mode == ORDER_SALES_RECEIPT ? LIST_PAYMENT_METHODS : LIST_TERMS;
}

void CInvoiceSettingsDlg::FillLists()
{
    for (const Choice& choice : kChoices) {
        // The terms drop-down has list -1 and resolves to terms or payment methods here, so it is
        // filled from whichever list this mode uses.
        int list = choice.list >= 0 ? choice.list : FixedTermsList();
        // A list that could not be loaded offers nothing: its drop-downs stay
        // empty and OK keeps the stored choice.
        if (!m_loaded[list])
            continue;
        // Only sales reps and customers get a leading entry with data 0; the other drop-downs
        // offer only records.
        const char* first = nullptr;
        Entries entries;
        switch (list) {
        case LIST_SALES_REPS:
            first = "<none>";
            for (CQBSalesRep* rep = m_salesReps.GetFirst(); rep != nullptr; rep = m_salesReps.GetNext())
                entries.emplace_back(rep->m_salesRepEntityRef.Get().m_fullName, rep->m_header.m_listID);
            break;
        case LIST_CUSTOMERS:
            first = "<from order>";
            // Customer names are read by index rather than by iteration, with full name and ListID
            // per index.
            for (int i = 0; i < m_customers.GetCount(); ++i)
                entries.emplace_back(m_customers.FullName(i), m_customers.ListID(i));
            break;
        case LIST_TERMS:              entries = NamedEntries(m_terms); break;
        case LIST_PAYMENT_METHODS:    entries = NamedEntries(m_paymentMethods); break;
        case LIST_SHIP_METHODS:       entries = NamedEntries(m_shipMethods); break;
        case LIST_OTHER_CHARGE_ITEMS: entries = ItemEntries(m_otherChargeItems); break;
        case LIST_SALES_TAX_ITEMS:    entries = ItemEntries(m_salesTaxItems); break;
        }
        CComboBox combo;
        combo.Attach(GetItem(choice.comboId));
        combo.ResetContent();
        // Room for a large company's customers at once, instead of growing
        // entry by entry.
        size_t bytes = 0;
        for (const auto& entry : entries)
            bytes += std::strlen(entry.first) + 1;
        // CB_INITSTORAGE takes the item count and the string bytes; the +1 is room for the leading
        // entry. For example, entries "A", "BB" and "CCC" give 2+3+4 = 9 bytes, so 4 items and 25
        // bytes are reserved.
        combo.SendMsg(CB_INITSTORAGE, static_cast<WPARAM>(entries.size() + 1), static_cast<LPARAM>(bytes + 16));
        if (first != nullptr)
            combo.AddItem(first, 0);
        // The stored ListID for this drop-down, read through the Choice's member pointer.
        const std::string& stored = m_block->*choice.listID;
        LPARAM chosen = 0;
        for (const auto& entry : entries) {
            combo.AddItem(entry.first, reinterpret_cast<LPARAM>(entry.second));
            // Matches ListIDs without regard to case and keeps the first match. An empty stored
            // value never matches, so chosen stays 0 and the leading entry, if any, is selected.
            if (chosen == 0 && !stored.empty() && TextEqualsNoCase(entry.second, stored.c_str()))
                chosen = reinterpret_cast<LPARAM>(entry.second);
        }
        // Selected once every entry is in: a sorted list moves entries as it
        // grows. A choice QuickBooks no longer has leaves the first entry
        // ("<none>", "<from order>") or nothing selected.
        if (chosen != 0 || first != nullptr)
            combo.SelectData(chosen);
    }
}

// Radio groups are keyed by their first button and hold the index of the checked one; value 2 of
// the terms and shipping groups, and value 1 of the tax group, are the options that
// ApplyEnablingRule and Missing tie to drop-downs.
void CInvoiceSettingsDlg::DoDataExchange(CDataExchange* dx)
{
    dx->Text(IDC_INV_PREFIX, m_prefix);
    dx->Radio(IDC_INV_TERMS_NONE, m_syncTerms);
    dx->Radio(IDC_INV_SHIPPING_NONE, m_syncShipping);
    dx->Radio(IDC_INV_TAX_BY_QB, m_syncTax);
    dx->Check(IDC_INV_SHIPPING_LINE, m_shippingLine);
    dx->Check(IDC_INV_OTHER_CHARGES, m_otherCharges);
    dx->Text(IDC_INV_LOAD_STATUS, m_loadStatus);
}

// Reads only the members, so the controls must first be read with UpdateData(TRUE), as
// OnChoiceChanged does.
void CInvoiceSettingsDlg::ApplyEnablingRule()
{
    CWindow(GetItem(IDC_INV_TERMS_FIXED_LIST)).Enable(m_syncTerms == 2);
    CWindow(GetItem(IDC_INV_SHIPPING_FIXED_LIST)).Enable(m_syncShipping == 2);
    CWindow(GetItem(IDC_INV_SHIPPING_ITEM_LABEL)).Enable(m_shippingLine != 0);
    CWindow(GetItem(IDC_INV_SHIPPING_ITEM)).Enable(m_shippingLine != 0);
    CWindow(GetItem(IDC_INV_OTHER_ITEM_LABEL)).Enable(m_otherCharges != 0);
    CWindow(GetItem(IDC_INV_OTHER_ITEM)).Enable(m_otherCharges != 0);
    // One tax option enables both tax drop-downs and their labels together.
    const int taxIds[] = {IDC_INV_LINE_TAX_LABEL, IDC_INV_LINE_TAX, IDC_INV_INVOICE_TAX_LABEL, IDC_INV_INVOICE_TAX};
    for (int id : taxIds)
        CWindow(GetItem(id)).Enable(m_syncTax == 1);
}

// A mark counts only while the option it depends on is on. For example, the shipping item is
// required only when the shipping line check box is set; the sales rep is always asked for.
bool CInvoiceSettingsDlg::Missing(int mark)
{
    bool asked = false;
    switch (mark) {
    case MARK_SALES_REP:         asked = true; break;
    case MARK_FIXED_TERMS:       asked = m_syncTerms == 2; break;
    case MARK_FIXED_SHIP_METHOD: asked = m_syncShipping == 2; break;
    case MARK_SHIPPING_ITEM:     asked = m_shippingLine != 0; break;
    case MARK_OTHER_ITEM:        asked = m_otherCharges != 0; break;
    case MARK_LINE_TAX_ITEM:
    case MARK_INVOICE_TAX_ITEM:  asked = m_syncTax == 1; break;
    }
    if (!asked)
        return false;
    const Choice& choice = ChoiceOfMark(mark);
    int list = choice.list >= 0 ? choice.list : FixedTermsList();
    if (!m_loaded[list]) {
        // Nothing to choose from: the stored choice stands, and only its
        // absence is missing ("none" is a choice of its own for the rep).
        return mark != MARK_SALES_REP && (m_block->*choice.listID).empty();
    }
    // With the list loaded, a choice is missing only when its drop-down has no selection. A stored
    // ListID that matched no entry leaves a drop-down without a leading entry unselected, so that
    // choice shows as missing.
    CComboBox combo;
    combo.Attach(GetItem(choice.comboId));
    return combo.GetCurSel() < 0;
}

// Invalidates a label only when its mark changes, so OnCtlColor repaints just the labels whose
// color must change. OK stays disabled while any choice is missing.
void CInvoiceSettingsDlg::CheckRequired()
{
    bool any = false;
    for (int mark = 0; mark < MARK_COUNT; ++mark) {
        bool missing = Missing(mark);
        if (missing != m_marks[mark]) {
            m_marks[mark] = missing;
            ::InvalidateRect(GetItem(ChoiceOfMark(mark).markedId), nullptr, TRUE);
        }
        any = any || missing;
    }
    CWindow(GetItem(IDOK)).Enable(!any);
}

HBRUSH CInvoiceSettingsDlg::OnCtlColor(HDC dc, HWND control, UINT message)
{
    // Keeps the base brush and changes only the text color of the labels named in kChoices: red
    // while the mark is set, black otherwise.
    HBRUSH brush = CDialog::OnCtlColor(dc, control, message);
    for (int mark = 0; mark < MARK_COUNT; ++mark) {
        if (control == GetItem(ChoiceOfMark(mark).markedId))
            ::SetTextColor(dc, m_marks[mark] ? RGB(255, 0, 0) : RGB(0, 0, 0));
    }
    return brush;
}

void CInvoiceSettingsDlg::OnCommand(UINT id, UINT code)
{
    // Buttons react on BN_CLICKED and drop-downs on CBN_SELCHANGE. The customer drop-down and the
    // prefix edit are not listed, since neither affects enabling or a mark.
    switch (id) {
    case IDC_INV_TERMS_NONE:
    case IDC_INV_TERMS_FROM_STORE:
    case IDC_INV_TERMS_FIXED:
    case IDC_INV_SHIPPING_NONE:
    case IDC_INV_SHIPPING_FROM_STORE:
    case IDC_INV_SHIPPING_FIXED:
    case IDC_INV_TAX_BY_QB:
    case IDC_INV_TAX_LINE:
    case IDC_INV_SHIPPING_LINE:
    case IDC_INV_OTHER_CHARGES:
        if (code == BN_CLICKED)
            OnChoiceChanged();
        break;
    case IDC_INV_SALES_REP:
    case IDC_INV_TERMS_FIXED_LIST:
    case IDC_INV_SHIPPING_FIXED_LIST:
    case IDC_INV_SHIPPING_ITEM:
    case IDC_INV_LINE_TAX:
    case IDC_INV_INVOICE_TAX:
    case IDC_INV_OTHER_ITEM:
        if (code == CBN_SELCHANGE)
            OnChoiceChanged();
        break;
    default:
        CDialog::OnCommand(id, code);
        break;
    }
}

void CInvoiceSettingsDlg::OnChoiceChanged()
{
    // This order matters: ApplyEnablingRule and Missing both read the members that
    // UpdateData(TRUE) has just refreshed.
    UpdateData(TRUE);
    ApplyEnablingRule();
    CheckRequired();
}

void CInvoiceSettingsDlg::OnOK()
{
    // A failed data exchange leaves the block unchanged and the dialog open.
    if (!UpdateData(TRUE))
        return;
    m_block->m_prefix = m_prefix.GetString();
    // A stored code no button stands for (a damaged value) showed no
    // choice; it stays as it was rather than becoming -1.
    if (m_syncTerms >= 0)
        m_block->m_syncTerms = m_syncTerms;
    if (m_syncShipping >= 0)
        m_block->m_syncShipping = m_syncShipping;
    if (m_syncTax >= 0)
        m_block->m_syncTax = m_syncTax;
    m_block->m_syncShippingCreateInvoiceLine = m_shippingLine ? 1 : 0;
    m_block->m_syncOtherCharges = m_otherCharges ? 1 : 0;
    // Skips the drop-downs of lists that did not load, whose drop-downs are empty; assigning to
    // the block's string copies the ListID out of the list.
    for (const Choice& choice : kChoices) {
        int list = choice.list >= 0 ? choice.list : FixedTermsList();
        if (!m_loaded[list])
            continue;
        CComboBox combo;
        combo.Attach(GetItem(choice.comboId));
        m_block->*choice.listID = ChosenListID(combo);
    }
    EndDialog(IDOK);
}
