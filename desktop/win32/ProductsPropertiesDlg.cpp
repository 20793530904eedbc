/*
 * Shows and edits a store profile's product settings. OnInitDialog copies the profile into check
 * boxes and combos. It fills the two store group list boxes from the store, then opens a
 * QuickBooks session to fill the account, custom-field and tax-code drop-downs, keeping record
 * pointers as item data. ApplyEnablingRule and CheckRequired run again after each relevant click
 * or selection: the first enables controls by sync direction, the second turns empty required
 * labels red and disables OK. OnOK writes back only the lists that loaded, so a list that failed
 * keeps its stored choice.
 */
#include "desktop/win32/ProductsPropertiesDlg.h"

#include <memory>
#include <vector>

#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "common/TextCompare.h"
#include "desktop/ProfileChoices.h"
#include "desktop/PropertiesResource.h"
#include "desktop/win32/ProfileConnections.h"
#include "desktop/win32/StoreGroupLists.h"
#include "desktop/win32/SyncChoiceCombos.h"
#include "framework/win32/ComboBox.h"
#include "framework/win32/WaitCursor.h"
#include "quickbooks/QBSession.h"
#include "store/StoreClient.h"

namespace {

// The entries must stay in the order LIST_PRICE, LIST_AVAILABILITY, because m_storeLoaded and
// ApplyEnablingRule index this table and that array by the same position.
const StoreGroupList kGroups[] = {
    {IDC_PROD_PRICE_GROUPS, IDC_PROD_PRICE_LABEL, &CStoreProfile::m_productPriceGroups, &CStoreClient::GetPriceGroups,
     "price groups"},
    {IDC_PROD_AVAILABILITY_GROUPS, IDC_PROD_AVAILABILITY_LABEL, &CStoreProfile::m_productAvailabilityGroups,
     &CStoreClient::GetAvailabilityGroups, "availability groups"},
};

// Ties a drop-down and its label to the profile member that holds the chosen ListID. The
// pointer-to-member lets one loop read and write all six choices.
struct Choice {
    int comboId;
    int labelId;
    std::string CStoreProfile::*listID;
};

// In the order of the marks.
const Choice kChoices[] = {
    {IDC_PROD_COGS, IDC_PROD_COGS_LABEL, &CStoreProfile::m_productAccountCogs},
    {IDC_PROD_ASSET, IDC_PROD_ASSET_LABEL, &CStoreProfile::m_productAccountAsset},
    {IDC_PROD_INCOME, IDC_PROD_INCOME_LABEL, &CStoreProfile::m_productAccountIncome},
    {IDC_PROD_EXPENSE, IDC_PROD_EXPENSE_LABEL, &CStoreProfile::m_productAccountExpense},
    {IDC_PROD_TAXABLE, IDC_PROD_TAXABLE_LABEL, &CStoreProfile::m_productTaxableTaxCode},
    {IDC_PROD_NON_TAXABLE, IDC_PROD_NON_TAXABLE_LABEL, &CStoreProfile::m_productNonTaxableTaxCode},
};

}  // namespace

CProductsPropertiesDlg::CProductsPropertiesDlg(CWnd* parent, CProgramSettings* settings, CStoreProfile* profile)
    : CDialog(IDD_PRODUCTS_PROPERTIES, parent),
      m_settings(settings),
      m_profile(profile),
      m_fromStore(0),
      m_fromQB(0),
      m_fullScan(0),
      m_recreate(0),
      m_trackCost(0),
      m_resolution(-1),
      m_direction(-1),
      m_storeLoaded{false, false},
      m_accountsLoaded(false),
      m_taxCodesLoaded(false),
      m_fieldsLoaded(false),
      m_marks{false, false, false, false, false, false},
      m_accounts(1),
      m_definitions(1),
      m_taxCodes(1)
{
}

BOOL CProductsPropertiesDlg::OnInitDialog()
{
    CWaitCursor wait;
    // Unpacks the profile's sync flags into the four check states; SyncFlagsFromChecks in OnOK
    // packs them back the same way.
    ChecksFromSyncFlags(m_profile->m_productSyncFlags, m_fromStore, m_fromQB, m_fullScan, m_recreate);
    m_trackCost = m_profile->m_productNonInventoryCost ? 1 : 0;
    m_resolution = m_profile->m_productSyncResolution;
    m_direction = m_profile->m_productSyncDirection;

    FillSyncChoiceCombos(*this, IDC_PROD_RESOLUTION, IDC_PROD_DIRECTION, "Do Not Synchronize Products");
    UpdateData(FALSE);
    // This first pass runs before any store list is loaded, so the group list boxes stay disabled
    // while loading.
    ApplyEnablingRule();

    std::vector<std::string> failed;
    std::string firstError;
    LoadStoreLists(failed, firstError);
    // When the session cannot begin, BeginProfileSession has already shown the error and ended the
    // dialog, so nothing further is filled or checked.
    if (!LoadQuickBooksLists(failed, firstError))
        return TRUE;
    m_loadStatus = NotLoadedText(failed, firstError.c_str()).c_str();
    UpdateData(FALSE);
    CloseUpIfEmpty(IDC_PROD_LOAD_STATUS);
    // Runs again now that m_storeLoaded is known: a group list box is enabled only if its list
    // actually loaded.
    ApplyEnablingRule();
    // Runs after the fills so it sees the selections they made.
    CheckRequired();
    return TRUE;
}

void CProductsPropertiesDlg::LoadStoreLists(std::vector<std::string>& failed, std::string& firstError)
{
    std::unique_ptr<CStoreClient> store = OpenProfileStore(*m_profile, *m_settings);
    // Each list is tried on its own; a failure records its name but does not stop the next list.
    for (int which = 0; which < LIST_COUNT; ++which)
        m_storeLoaded[which] = LoadStoreGroupList(*this, *store, kGroups[which], *m_profile, failed, firstError);
}

BOOL CProductsPropertiesDlg::LoadQuickBooksLists(std::vector<std::string>& failed, std::string& firstError)
{
    std::unique_ptr<CQBSession> session = BeginProfileSession(*this, *m_profile, *m_settings);
    if (!session)
        return FALSE;
    // "No match" is an empty list; any other failure is a list that could
    // not be loaded, whose stored choice is kept.
    struct Query {
        bool* loaded;
        const char* what;
    } queries[] = {
        {&m_accountsLoaded, "accounts"},
        {&m_fieldsLoaded, "item custom fields"},
        {&m_taxCodesLoaded, "sales tax codes"},
    };
    // The index picks both the query in the if-chain and its entry in queries, so the two orders
    // must agree.
    for (int which = 0; which < 3; ++which) {
        int result;
        if (which == 0)
            result = session->QueryAccounts(&m_accounts);
        else if (which == 1)
            result = session->QueryDataExtDefs("Item", &m_definitions);
        else
            result = session->QuerySalesTaxCodes(&m_taxCodes);
        *queries[which].loaded = result != 0 || !session->LastRequestFailed();
        if (!*queries[which].loaded) {
            // Only the first failure's error text is kept; later failures add just their names.
            if (failed.empty())
                firstError = session->GetLastError();
            failed.push_back(queries[which].what);
        }
    }
    // The session ends here; the fills below use only the records already held in the member
    // lists.
    session.reset();
    FillAccounts();
    FillCustomFields();
    FillTaxCodes();
    return TRUE;
}

void CProductsPropertiesDlg::FillAccounts()
{
    CComboBox asset;
    asset.Attach(GetItem(IDC_PROD_ASSET));
    asset.AddItem("<none>", 0);
    LPARAM chosen[MARK_COUNT] = {0, 0, 0, 0, 0, 0};
    for (CQBAccount* account = m_accounts.GetFirst(); account != nullptr; account = m_accounts.GetNext()) {
        std::string text;
        // Example: number "1200" and full name "Inventory" give "1200 - Inventory" when account
        // numbers are shown, and "Inventory" otherwise.
        if (m_settings->m_displayAccountNumbers)
            text = std::string(account->m_accountNumber) + " - " + account->m_fullName;
        else
            text = account->m_fullName;
        // MARK_COGS through MARK_EXPENSE are the four account drop-downs, and every account goes
        // into each of them. The item data points into m_accounts, which lives as long as the
        // dialog.
        for (int mark = MARK_COGS; mark <= MARK_EXPENSE; ++mark) {
            CComboBox combo;
            combo.Attach(GetItem(kChoices[mark].comboId));
            combo.AddItem(text.c_str(), reinterpret_cast<LPARAM>(account));
            // Chosen by ListID: two accounts with one name stay apart.
            if (TextEqualsNoCase(account->m_header.m_listID, (m_profile->*kChoices[mark].listID).c_str()))
                chosen[mark] = reinterpret_cast<LPARAM>(account);
        }
    }
    // Selected once every entry is in: a sorted list moves entries as it
    // grows.
    for (int mark = MARK_COGS; mark <= MARK_EXPENSE; ++mark) {
        CComboBox combo;
        combo.Attach(GetItem(kChoices[mark].comboId));
        if (chosen[mark] != 0 || mark == MARK_ASSET)
            combo.SelectData(chosen[mark]);
    }
}

void CProductsPropertiesDlg::FillCustomFields()
{
    CComboBox fields;
    fields.Attach(GetItem(IDC_PROD_SELECTIVE));
    fields.AddItem("<none>", 0);
    LPARAM chosen = 0;
    for (CQBDataExtDef* def = m_definitions.GetFirst(); def != nullptr; def = m_definitions.GetNext()) {
        fields.AddItem(def->m_dataExtName, reinterpret_cast<LPARAM>(def));
        if (TextEqualsNoCase(def->m_dataExtName, m_profile->m_productFieldSelective.c_str()))
            chosen = reinterpret_cast<LPARAM>(def);
    }
    fields.SelectData(chosen);
}

void CProductsPropertiesDlg::FillTaxCodes()
{
    LPARAM chosen[MARK_COUNT] = {0, 0, 0, 0, 0, 0};
    for (CQBSalesTaxCode* code = m_taxCodes.GetFirst(); code != nullptr; code = m_taxCodes.GetNext()) {
        for (int mark = MARK_TAXABLE; mark <= MARK_NON_TAXABLE; ++mark) {
            CComboBox combo;
            combo.Attach(GetItem(kChoices[mark].comboId));
            combo.AddItem(code->m_name, reinterpret_cast<LPARAM>(code));
            if (TextEqualsNoCase(code->m_header.m_listID, (m_profile->*kChoices[mark].listID).c_str()))
                chosen[mark] = reinterpret_cast<LPARAM>(code);
        }
    }
    for (int mark = MARK_TAXABLE; mark <= MARK_NON_TAXABLE; ++mark) {
        CComboBox combo;
        combo.Attach(GetItem(kChoices[mark].comboId));
        if (chosen[mark] != 0)
            combo.SelectData(chosen[mark]);
    }
}

void CProductsPropertiesDlg::DoDataExchange(CDataExchange* dx)
{
    dx->Check(IDC_PROD_FROM_STORE, m_fromStore);
    dx->Check(IDC_PROD_FROM_QB, m_fromQB);
    dx->Check(IDC_PROD_FULL_SCAN, m_fullScan);
    dx->Check(IDC_PROD_RECREATE, m_recreate);
    dx->Check(IDC_PROD_TRACK_COST, m_trackCost);
    dx->ComboIndex(IDC_PROD_RESOLUTION, m_resolution);
    dx->ComboIndex(IDC_PROD_DIRECTION, m_direction);
    dx->Text(IDC_PROD_LOAD_STATUS, m_loadStatus);
}

void CProductsPropertiesDlg::ApplyEnablingRule()
{
    // Syncing in either direction enables the options and the account and tax-code choices.
    BOOL either = m_fromStore || m_fromQB;
    const int eitherIds[] = {IDC_PROD_FULL_SCAN, IDC_PROD_RESOLUTION_LABEL, IDC_PROD_RESOLUTION,
                             IDC_PROD_DIRECTION_LABEL, IDC_PROD_DIRECTION, IDC_PROD_TRACK_COST,
                             IDC_PROD_ACCOUNTS_BOX, IDC_PROD_TAX_BOX, IDC_PROD_COGS_LABEL, IDC_PROD_COGS,
                             IDC_PROD_ASSET_LABEL, IDC_PROD_ASSET, IDC_PROD_INCOME_LABEL, IDC_PROD_INCOME,
                             IDC_PROD_TAXABLE_LABEL, IDC_PROD_TAXABLE, IDC_PROD_NON_TAXABLE_LABEL,
                             IDC_PROD_NON_TAXABLE};
    for (int id : eitherIds)
        CWindow(GetItem(id)).Enable(either);
    // Example: from-store checked and track-cost unchecked enables the other account choices but
    // disables expense.
    BOOL expense = either && m_trackCost;
    CWindow(GetItem(IDC_PROD_EXPENSE_LABEL)).Enable(expense);
    CWindow(GetItem(IDC_PROD_EXPENSE)).Enable(expense);
    BOOL fromQB = m_fromQB != 0;
    // Recreate, the selective field and the group box apply only when syncing from QuickBooks.
    const int fromQBIds[] = {IDC_PROD_RECREATE, IDC_PROD_SELECTIVE_LABEL, IDC_PROD_SELECTIVE, IDC_PROD_GROUPS_BOX};
    for (int id : fromQBIds)
        CWindow(GetItem(id)).Enable(fromQB);
    for (int which = 0; which < LIST_COUNT; ++which) {
        CWindow(GetItem(kGroups[which].labelId)).Enable(fromQB);
        // A group list box also needs its list loaded, so an empty failed list cannot be edited.
        CWindow(GetItem(kGroups[which].listId)).Enable(fromQB && m_storeLoaded[which]);
    }
}

void CProductsPropertiesDlg::CheckRequired()
{
    // GetCurSel below zero means no entry is selected.
    auto nothingChosen = [this](int mark) {
        CComboBox combo;
        combo.Attach(GetItem(kChoices[mark].comboId));
        return combo.GetCurSel() < 0;
    };
    bool either = m_fromStore || m_fromQB;
    bool marks[MARK_COUNT];
    // A list that could not be loaded keeps its stored choice: nothing to
    // ask of the user there.
    marks[MARK_COGS] = m_accountsLoaded && nothingChosen(MARK_COGS);
    marks[MARK_ASSET] = m_accountsLoaded && nothingChosen(MARK_ASSET);
    marks[MARK_INCOME] = m_accountsLoaded && nothingChosen(MARK_INCOME);
    // COGS, asset and income are required whenever accounts loaded, whatever the directions.
    // Expense is required only with cost tracking, and tax codes only when syncing.
    marks[MARK_EXPENSE] = m_accountsLoaded && m_trackCost && nothingChosen(MARK_EXPENSE);
    marks[MARK_TAXABLE] = m_taxCodesLoaded && either && nothingChosen(MARK_TAXABLE);
    marks[MARK_NON_TAXABLE] = m_taxCodesLoaded && either && nothingChosen(MARK_NON_TAXABLE);
    bool any = false;
    for (int mark = 0; mark < MARK_COUNT; ++mark) {
        // Only labels whose mark changed are invalidated. The repaint calls OnCtlColor again,
        // which picks the new text colour.
        if (marks[mark] != m_marks[mark]) {
            m_marks[mark] = marks[mark];
            ::InvalidateRect(GetItem(kChoices[mark].labelId), nullptr, TRUE);
        }
        any = any || marks[mark];
    }
    // Example: accounts loaded, cost tracking off and COGS unselected mark COGS, so its label
    // turns red and OK stays disabled until an account is chosen.
    CWindow(GetItem(IDOK)).Enable(!any);
}

HBRUSH CProductsPropertiesDlg::OnCtlColor(HDC dc, HWND control, UINT message)
{
    // Keeps the base brush and changes only the text colour of the six choice labels.
    HBRUSH brush = CDialog::OnCtlColor(dc, control, message);
    for (int mark = 0; mark < MARK_COUNT; ++mark) {
        if (control == GetItem(kChoices[mark].labelId))
            ::SetTextColor(dc, m_marks[mark] ? RGB(255, 0, 0) : RGB(0, 0, 0));
    }
    return brush;
}

void CProductsPropertiesDlg::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_PROD_FROM_STORE:
        if (code == BN_CLICKED)
            OnSyncFromStore();
        break;
    case IDC_PROD_FROM_QB:
        if (code == BN_CLICKED)
            OnSyncFromQB();
        break;
    case IDC_PROD_TRACK_COST:
        if (code == BN_CLICKED) {
            // Cost tracking changes both whether expense is enabled and whether it is required.
            UpdateData(TRUE);
            ApplyEnablingRule();
            CheckRequired();
        }
        break;
    case IDC_PROD_RESOLUTION:
    case IDC_PROD_COGS:
    case IDC_PROD_ASSET:
    case IDC_PROD_INCOME:
    case IDC_PROD_EXPENSE:
    case IDC_PROD_TAXABLE:
    case IDC_PROD_NON_TAXABLE:
        // A selection change can fill or empty a required choice but does not change enabling, so
        // only CheckRequired runs.
        if (code == CBN_SELCHANGE) {
            UpdateData(TRUE);
            CheckRequired();
        }
        break;
    default:
        CDialog::OnCommand(id, code);
        break;
    }
}

void CProductsPropertiesDlg::OnSyncFromStore()
{
    // Same steps as OnSyncFromQB: read the checks, re-enable, recheck required choices.
    UpdateData(TRUE);
    ApplyEnablingRule();
    CheckRequired();
}

void CProductsPropertiesDlg::OnSyncFromQB()
{
    UpdateData(TRUE);
    ApplyEnablingRule();
    CheckRequired();
}

std::string CProductsPropertiesDlg::ChosenListID(int id, bool account)
{
    CComboBox combo;
    combo.Attach(GetItem(id));
    LPARAM data = combo.GetSelectedData(0);
    if (data == 0 || data == CB_ERR)
        return std::string();
    // The flag must match the list that filled this drop-down, because the item data is cast to
    // that record type.
    if (account)
        return reinterpret_cast<CQBAccount*>(data)->m_header.m_listID;
    return reinterpret_cast<CQBSalesTaxCode*>(data)->m_header.m_listID;
}

void CProductsPropertiesDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // Copies the check and combo states back; SaveStoreGroupList leaves the stored ids of a list
    // that did not load.
    m_profile->m_productSyncFlags = SyncFlagsFromChecks(m_fromStore, m_fromQB, m_fullScan, m_recreate);
    m_profile->m_productNonInventoryCost = m_trackCost ? 1 : 0;
    m_profile->m_productSyncResolution = m_resolution;
    m_profile->m_productSyncDirection = m_direction;
    for (int which = 0; which < LIST_COUNT; ++which)
        SaveStoreGroupList(*this, kGroups[which], m_storeLoaded[which], *m_profile);
    for (int mark = 0; mark < MARK_COUNT; ++mark) {
        // Marks 0 to 3 are accounts and 4 to 5 are tax codes. A list that did not load leaves the
        // profile's stored ListIDs as they were.
        bool account = mark <= MARK_EXPENSE;
        if (account ? m_accountsLoaded : m_taxCodesLoaded)
            m_profile->*kChoices[mark].listID = ChosenListID(kChoices[mark].comboId, account);
    }
    if (m_fieldsLoaded) {
        CComboBox fields;
        fields.Attach(GetItem(IDC_PROD_SELECTIVE));
        LPARAM data = fields.GetSelectedData(0);
        m_profile->m_productFieldSelective =
            data != 0 && data != CB_ERR ? reinterpret_cast<CQBDataExtDef*>(data)->m_dataExtName : "";
    }
    EndDialog(IDOK);
}
