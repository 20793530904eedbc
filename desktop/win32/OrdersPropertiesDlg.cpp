/*
 * Edits a store profile's order settings: whether orders synchronize, out-of-sequence detection,
 * the last order number, and the mappings that give each store payment method a record type and an
 * account. OnInitDialog copies the profile's values and mappings into the dialog's own members. It
 * then loads the accounts through a session and the payment methods through the store client, and
 * fills the combos and the list. List rows hold pointers into m_mappings, and the method and
 * account combos hold pointers into m_methods and m_accounts. Map and Delete change only these
 * copies; OnOK writes them back into the profile.
 */
#include "desktop/win32/OrdersPropertiesDlg.h"

#include <cstring>
#include <memory>
#include <vector>

#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "common/TextCompare.h"
#include "desktop/ProfileChoices.h"
#include "desktop/PropertiesResource.h"
#include "desktop/win32/InvoiceSettingsDlg.h"
#include "desktop/win32/ProfileConnections.h"
#include "framework/win32/ComboBox.h"
#include "framework/win32/WaitCursor.h"
#include "quickbooks/QBSession.h"
#include "store/StoreClient.h"

namespace {

// Added with item data 0, so UpdateButtons and OnMap treat this entry as no account chosen.
const char kNoAccounts[] = "No appropriate accounts exist";

// The controls that follow the synchronize check box.
const int kOrderControls[] = {IDC_ORD_OUT_OF_SEQUENCE, IDC_ORD_LAST_ORDER_LABEL, IDC_ORD_LAST_ORDER,
                              IDC_ORD_INVOICES,        IDC_ORD_SALES_RECEIPTS,   IDC_ORD_SALES_ORDERS,
                              IDC_ORD_MAPPING_BOX,     IDC_ORD_MAPPINGS,         IDC_ORD_METHOD_LABEL,
                              IDC_ORD_METHOD,          IDC_ORD_TYPE_LABEL,       IDC_ORD_TYPE,
                              IDC_ORD_ACCOUNT_LABEL,   IDC_ORD_ACCOUNT};

// Each handler wraps the dialog's control afresh by id, so there is no combo member to keep in
// step with the window.
CComboBox Combo(HWND dialog, int id)
{
    CComboBox combo;
    combo.Attach(::GetDlgItem(dialog, id));
    return combo;
}

// The account drop-down when no account fits the record type.
bool HoldsOnlyPlaceholder(CComboBox& accounts)
{
    // Matches exactly what FilterAccounts adds when no account fits: a single entry whose data is
    // 0.
    return accounts.GetCount() == 1 && accounts.GetItemData(0) == 0;
}

}  // namespace

COrdersPropertiesDlg::COrdersPropertiesDlg(CWnd* parent, CProgramSettings* settings, CStoreProfile* profile)
    : CDialog(IDD_ORDERS_PROPERTIES, parent),
      m_settings(settings),
      m_profile(profile),
      m_accounts(1),
      m_methods(1),
      m_mappings(1),
      m_accountsLoaded(false),
      m_sync(0),
      m_outOfSequence(0),
      m_lastOrder(0)
{
}

BOOL COrdersPropertiesDlg::OnInitDialog()
{
    CWaitCursor wait;
    // Only bit 1 of the flags is read here, and OnOK writes back 1 or 0.
    m_sync = (m_profile->m_orderSyncFlags & 1) ? 1 : 0;
    m_outOfSequence = m_profile->m_orderDetectOutOfSequence ? 1 : 0;
    m_lastOrder = m_profile->m_lastOrder;
    // Map and Delete stay disabled until a selection lets UpdateButtons turn them on.
    EnableOrderControls();
    CWindow(GetItem(IDC_ORD_MAP)).Enable(FALSE);
    CWindow(GetItem(IDC_ORD_DELETE)).Enable(FALSE);

    std::vector<std::string> failed;
    std::string firstError;
    {
        std::unique_ptr<CQBSession> session = BeginProfileSession(*this, *m_profile, *m_settings);
        // Without a session the dialog opens with empty combos and an empty list.
        if (!session)
            return TRUE;
        // "No match" is an empty list; any other failure keeps the stored
        // accounts of the mappings.
        m_accountsLoaded = session->QueryAccounts(&m_accounts) != 0 || !session->LastRequestFailed();
        if (!m_accountsLoaded) {
            firstError = session->GetLastError();
            failed.push_back("accounts");
        }
    }
    {
        std::unique_ptr<CStoreClient> store = OpenProfileStore(*m_profile, *m_settings);
        if (!store->GetPaymentMethods(&m_methods)) {
            // firstError keeps only the first failure's text, so an accounts error takes
            // precedence over a store error.
            if (failed.empty())
                firstError = store->ErrorText();
            failed.push_back("store payment methods");
        }
    }
    CComboBox methods = Combo(GetHwnd(), IDC_ORD_METHOD);
    // Index 0 always stands for the default mapping "*". OnMap and OnMappingSelected depend on
    // this position.
    methods.AddItem("<Default>", 0);
    for (CStorePaymentMethod* method = m_methods.GetFirst(); method != nullptr; method = m_methods.GetNext())
        methods.AddItem(method->m_name, reinterpret_cast<LPARAM>(method));
    CComboBox types = Combo(GetHwnd(), IDC_ORD_TYPE);
    // The combo index is used directly as the record type in OnMap and OnMappingSelected, so the
    // order of these strings must match the record type values.
    types.AddString("Invoice");
    types.AddString("Sales Receipt");
    types.AddString("Sales Order");

    m_listView.Attach(GetItem(IDC_ORD_MAPPINGS));
    m_listView.AddExtendedStyle(LVS_EX_FULLROWSELECT);
    // Sized to what they show (FitColumns), not to pixels of one font.
    m_listView.InsertColumn(0, "Payment Method");
    m_listView.InsertColumn(1, "Record Type");
    m_listView.InsertColumn(2, "Account");
    for (CPaymentMethodMapping* mapping = m_profile->m_paymentMappings.GetFirst(); mapping != nullptr;
         mapping = m_profile->m_paymentMappings.GetNext()) {
        // Copies are edited, so the profile stays unchanged unless OK is pressed.
        CPaymentMethodMapping* copy =
            m_mappings.AddOwned(std::unique_ptr<CPaymentMethodMapping>(new CPaymentMethodMapping(*mapping)));
        // An account QuickBooks no longer has is cleared; one that could not
        // be looked up is kept.
        if (m_accountsLoaded && copy->m_recordType != ORDER_SALES_ORDER && FindAccount(copy->m_account) == nullptr)
            copy->m_account.clear();
        // Each row's data is the copy's pointer. OnMap finds the row by this pointer, and
        // OnDeleteMapping reads the mapping through it.
        int row = m_listView.InsertItem(m_listView.GetItemCount(), "", reinterpret_cast<LPARAM>(copy));
        ShowRow(row, copy);
    }
    m_listView.FitColumns();
    // The status lists what failed to load, with the first error text. CloseUpIfEmpty is passed
    // the status control, whose text is empty when nothing failed.
    m_loadStatus = NotLoadedText(failed, firstError.c_str()).c_str();
    UpdateData(FALSE);
    CloseUpIfEmpty(IDC_ORD_LOAD_STATUS);
    return TRUE;
}

void COrdersPropertiesDlg::DoDataExchange(CDataExchange* dx)
{
    dx->Check(IDC_ORD_SYNC, m_sync);
    dx->Check(IDC_ORD_OUT_OF_SEQUENCE, m_outOfSequence);
    dx->Text(IDC_ORD_LAST_ORDER, m_lastOrder);
    dx->Text(IDC_ORD_LOAD_STATUS, m_loadStatus);
}

std::string COrdersPropertiesDlg::AccountText(const CQBAccount* account) const
{
    // With numbers shown, the text is the account number, " - ", then the full name.
    if (m_settings->m_displayAccountNumbers)
        return std::string(account->m_accountNumber) + " - " + account->m_fullName;
    return account->m_fullName;
}

const CQBAccount* COrdersPropertiesDlg::FindAccount(const std::string& listID)
{
    // An empty ID never matches. Other IDs are compared without regard to case.
    if (listID.empty())
        return nullptr;
    for (CQBAccount* account = m_accounts.GetFirst(); account != nullptr; account = m_accounts.GetNext()) {
        if (TextEqualsNoCase(account->m_header.m_listID, listID.c_str()))
            return account;
    }
    return nullptr;
}

void COrdersPropertiesDlg::ShowRow(int row, const CPaymentMethodMapping* mapping)
{
    // Record types other than Sales Receipt and Sales Order are shown as Invoice.
    m_listView.SetItemText(row, 0, mapping->m_name == "*" ? "<Default>" : mapping->m_name.c_str());
    const char* type = mapping->m_recordType == ORDER_SALES_RECEIPT ? "Sales Receipt"
                       : mapping->m_recordType == ORDER_SALES_ORDER ? "Sales Order"
                                                                   : "Invoice";
    m_listView.SetItemText(row, 1, type);
    std::string account;
    // A Sales Order shows "n/a". A known account shows its text. An unknown account shows blank if
    // the accounts loaded, and its stored ID if they did not.
    if (mapping->m_recordType == ORDER_SALES_ORDER) {
        account = "n/a";
    } else if (const CQBAccount* found = FindAccount(mapping->m_account)) {
        account = AccountText(found);
    } else if (!m_accountsLoaded) {
        account = mapping->m_account;
    }
    m_listView.SetItemText(row, 2, account.c_str());
}

void COrdersPropertiesDlg::EnableOrderControls()
{
    for (int id : kOrderControls)
        CWindow(GetItem(id)).Enable(m_sync != 0);
}

void COrdersPropertiesDlg::SetAccountEditors(BOOL enable)
{
    CWindow(GetItem(IDC_ORD_ACCOUNT_LABEL)).Enable(enable);
    CWindow(GetItem(IDC_ORD_ACCOUNT)).Enable(enable);
}

void COrdersPropertiesDlg::FilterAccounts(int recordType)
{
    CComboBox accounts = Combo(GetHwnd(), IDC_ORD_ACCOUNT);
    accounts.ResetContent();
    // Any other type, including -1 when no type is selected, leaves the list empty without a
    // placeholder.
    if (recordType != ORDER_INVOICE && recordType != ORDER_SALES_RECEIPT)
        return;
    for (CQBAccount* account = m_accounts.GetFirst(); account != nullptr; account = m_accounts.GetNext()) {
        // Invoices accept AccountsReceivable accounts; sales receipts accept Bank or
        // OtherCurrentAsset accounts.
        bool fits = recordType == ORDER_INVOICE ? std::strcmp(account->m_accountType, "AccountsReceivable") == 0
                                                : std::strcmp(account->m_accountType, "Bank") == 0 ||
                                                      std::strcmp(account->m_accountType, "OtherCurrentAsset") == 0;
        if (fits)
            accounts.AddItem(AccountText(account).c_str(), reinterpret_cast<LPARAM>(account));
    }
    // Shown as the choice, so that the greyed drop-down says why Map stays
    // disabled: an entry that is not chosen is never seen.
    if (accounts.GetCount() == 0)
        accounts.SetCurSel(accounts.AddItem(kNoAccounts, 0));
}

void COrdersPropertiesDlg::UpdateButtons()
{
    CWindow(GetItem(IDC_ORD_DELETE)).Enable(m_listView.GetSelectedIndex() >= 0);
    int method = Combo(GetHwnd(), IDC_ORD_METHOD).GetCurSel();
    int type = Combo(GetHwnd(), IDC_ORD_TYPE).GetCurSel();
    CComboBox accounts = Combo(GetHwnd(), IDC_ORD_ACCOUNT);
    // The placeholder's data 0 counts as no account.
    bool account = accounts.GetCurSel() >= 0 && accounts.GetSelectedData(0) != 0;
    // Map needs a method, plus either Sales Order or a type with a real account. For example,
    // method 2, Invoice and the placeholder leave Map disabled.
    bool map = method >= 0 && (type == ORDER_SALES_ORDER || (type >= 0 && account));
    CWindow(GetItem(IDC_ORD_MAP)).Enable(map);
}

void COrdersPropertiesDlg::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_ORD_SYNC:
        if (code == BN_CLICKED)
            OnSyncOrders();
        break;
    case IDC_ORD_TYPE:
        if (code == CBN_SELCHANGE)
            OnRecordTypeChanged();
        break;
    case IDC_ORD_METHOD:
    case IDC_ORD_ACCOUNT:
        if (code == CBN_SELCHANGE)
            UpdateButtons();
        break;
    case IDC_ORD_MAP:
        if (code == BN_CLICKED)
            OnMap();
        break;
    case IDC_ORD_DELETE:
        if (code == BN_CLICKED)
            OnDeleteMapping();
        break;
    case IDC_ORD_INVOICES:
        if (code == BN_CLICKED)
            OnSettings(ORDER_INVOICE);
        break;
    case IDC_ORD_SALES_RECEIPTS:
        if (code == BN_CLICKED)
            OnSettings(ORDER_SALES_RECEIPT);
        break;
    case IDC_ORD_SALES_ORDERS:
        if (code == BN_CLICKED)
            OnSettings(ORDER_SALES_ORDER);
        break;
    default:
        CDialog::OnCommand(id, code);
        break;
    }
}

LRESULT COrdersPropertiesDlg::OnNotify(NMHDR* header)
{
    // Only selection changes are handled, not other item state changes.
    if (header->idFrom == IDC_ORD_MAPPINGS && header->code == LVN_ITEMCHANGED && IsSelectionChange(header))
        OnMappingSelected();
    return CDialog::OnNotify(header);
}

void COrdersPropertiesDlg::OnSyncOrders()
{
    // The check state is read from the control, since m_sync otherwise changes only through
    // UpdateData.
    m_sync = CWindow(GetItem(IDC_ORD_SYNC)).SendMsg(BM_GETCHECK) == BST_CHECKED ? 1 : 0;
    EnableOrderControls();
    UpdateButtons();
}

void COrdersPropertiesDlg::OnMappingSelected()
{
    int row = m_listView.GetSelectedIndex();
    if (row >= 0) {
        auto* mapping = reinterpret_cast<CPaymentMethodMapping*>(m_listView.GetItemData(row));
        CComboBox methods = Combo(GetHwnd(), IDC_ORD_METHOD);
        if (mapping->m_name == "*") {
            methods.SetCurSel(0);
        } else {
            int found = -1;
            // The search starts at 1 to skip "<Default>", whose data is 0. If the store no longer
            // has the method, found stays -1 and nothing is selected.
            for (int i = 1; i < methods.GetCount() && found < 0; ++i) {
                auto* method = reinterpret_cast<CStorePaymentMethod*>(methods.GetItemData(i));
                if (TextEqualsNoCase(method->m_name, mapping->m_name.c_str()))
                    found = i;
            }
            methods.SetCurSel(found);
        }
        // The record type doubles as the type combo index.
        Combo(GetHwnd(), IDC_ORD_TYPE).SetCurSel(mapping->m_recordType);
        FilterAccounts(mapping->m_recordType);
        CComboBox accounts = Combo(GetHwnd(), IDC_ORD_ACCOUNT);
        if (mapping->m_recordType == ORDER_SALES_ORDER) {
            accounts.SetCurSel(-1);
            SetAccountEditors(FALSE);
        } else {
            SetAccountEditors(TRUE);
            // The placeholder stays the choice: no account can be found then.
            const CQBAccount* account = FindAccount(mapping->m_account);
            // When only the placeholder is listed it stays selected. Otherwise the mapping's
            // account is selected, or the selection is cleared if that account is missing.
            if (!HoldsOnlyPlaceholder(accounts) &&
                (account == nullptr || !accounts.SelectData(reinterpret_cast<LPARAM>(account))))
                accounts.SetCurSel(-1);
        }
    }
    UpdateButtons();
}

void COrdersPropertiesDlg::OnRecordTypeChanged()
{
    int type = Combo(GetHwnd(), IDC_ORD_TYPE).GetCurSel();
    FilterAccounts(type);
    CComboBox accounts = Combo(GetHwnd(), IDC_ORD_ACCOUNT);
    // The account editors are disabled for Sales Order, and when only the placeholder is listed.
    SetAccountEditors(type != ORDER_SALES_ORDER && !HoldsOnlyPlaceholder(accounts));
    UpdateButtons();
}

void COrdersPropertiesDlg::OnMap()
{
    CComboBox methods = Combo(GetHwnd(), IDC_ORD_METHOD);
    int method = methods.GetCurSel();
    int type = Combo(GetHwnd(), IDC_ORD_TYPE).GetCurSel();
    if (method < 0 || type < 0)
        return;
    // The "<Default>" entry at index 0 is stored under the name "*".
    std::string name = "*";
    if (method > 0)
        name = reinterpret_cast<CStorePaymentMethod*>(methods.GetItemData(method))->m_name;
    std::string account;
    if (type != ORDER_SALES_ORDER) {
        LPARAM data = Combo(GetHwnd(), IDC_ORD_ACCOUNT).GetSelectedData(0);
        // CB_ERR means no account is selected, and 0 means the placeholder. Neither can be mapped.
        if (data == 0 || data == CB_ERR)
            return;
        account = reinterpret_cast<CQBAccount*>(data)->m_header.m_listID;
    }
    // A mapping with this name is updated in place rather than added a second time.
    CPaymentMethodMapping* mapping = m_mappings.FindName(name.c_str());
    if (mapping != nullptr) {
        mapping->m_recordType = type;
        mapping->m_account = account;
        // The row is found through the pointer it carries, then redrawn.
        int row = m_listView.FindItemData(reinterpret_cast<LPARAM>(mapping));
        if (row >= 0)
            ShowRow(row, mapping);
        m_listView.FitColumns();
        return;
    }
    mapping = m_mappings.AddOwned(
        std::unique_ptr<CPaymentMethodMapping>(new CPaymentMethodMapping(name.c_str(), type, account.c_str())));
    int row = m_listView.InsertItem(m_listView.GetItemCount(), "", reinterpret_cast<LPARAM>(mapping));
    ShowRow(row, mapping);
    m_listView.FitColumns();
}

void COrdersPropertiesDlg::OnDeleteMapping()
{
    int row = m_listView.GetSelectedIndex();
    if (row < 0)
        return;
    auto* mapping = reinterpret_cast<CPaymentMethodMapping*>(m_listView.GetItemData(row));
    // The default mapping always stays, so every order has a fallback.
    if (mapping->m_name == "*") {
        ShowMessageBox("The default mapping may not be removed", "Error", MB_OK);
        return;
    }
    // The row is deleted before its mapping, so no row data ever points at a freed mapping.
    m_listView.DeleteItem(row);
    m_listView.FitColumns();
    // The row's own mapping, by identity: another name that differs only in
    // case is a different entry.
    if (m_mappings.Find(mapping) != nullptr)
        delete m_mappings.Remove(LIST_CURSOR);
    UpdateButtons();
}

void COrdersPropertiesDlg::OnSettings(int recordType)
{
    // The settings dialog writes its block into the profile itself on OK.
    CInvoiceSettingsDlg dialog(this, m_settings, m_profile, &m_profile->GetOrderSettings(recordType), recordType);
    // Changes made here are not undone if this dialog is cancelled afterwards.
    dialog.DoModal();
}

void COrdersPropertiesDlg::OnOK()
{
    // If the exchange fails, the dialog stays open and the profile is unchanged.
    if (!UpdateData(TRUE))
        return;
    m_profile->m_orderSyncFlags = m_sync ? 1 : 0;
    m_profile->m_orderDetectOutOfSequence = m_outOfSequence ? 1 : 0;
    m_profile->m_lastOrder = m_lastOrder;
    // The profile receives fresh copies, so the dialog's m_mappings can go with the dialog.
    m_profile->m_paymentMappings.RemoveAll();
    for (CPaymentMethodMapping* mapping = m_mappings.GetFirst(); mapping != nullptr; mapping = m_mappings.GetNext())
        m_profile->m_paymentMappings.AddOwned(
            std::unique_ptr<CPaymentMethodMapping>(new CPaymentMethodMapping(*mapping)));
    EndDialog(IDOK);
}
