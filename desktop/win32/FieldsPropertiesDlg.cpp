/*
 * Edits the profile's field mappings for eight views (customers, three order kinds, four item
 * kinds) on working copies of the profile's lists. OnInitDialog copies the lists, fetches custom
 * field definitions from QuickBooks and from the store, and then closes both connections. It then
 * builds the field name tables each view offers and shows view 0. FillView points m_list,
 * m_qbTable and m_storeTable at the chosen view, so every later edit acts on that view. Each
 * list-view row holds a pointer to its mapping in m_list, and each field list box entry holds its
 * table index. The profile's lists change only in OnOK.
 */
#include "desktop/win32/FieldsPropertiesDlg.h"

#include <memory>
#include <string>
#include <vector>

#include "common/ProgramSettings.h"
#include "desktop/ProfileChoices.h"
#include "desktop/PropertiesResource.h"
#include "desktop/win32/ProfileConnections.h"
#include "framework/win32/ComboBox.h"
#include "framework/win32/ListBox.h"
#include "framework/win32/WaitCursor.h"
#include "quickbooks/QBDataExtDef.h"
#include "quickbooks/QBSession.h"
#include "store/StoreClient.h"
#include "store/StoreCustomField.h"

namespace {

// The combo adds these in this order, and its selection index is used directly as the view index
// into m_lists, kDefaults and the profile's mapping lists, so the order must match the MAPPINGS_
// constants.
const char* const kViews[MAPPINGS_COUNT] = {
    "Customers",   "Invoices",        "Sales Receipts", "Sales Orders",
    "Non-Inventory Items", "Inventory Items", "Item Groups",    "Inventory Assemblies",
};

typedef void (*DefaultList)(CFieldMappingList& list);
// Indexed by view; the invoice, sales receipt and sales order views all get the order defaults.
const DefaultList kDefaults[MAPPINGS_COUNT] = {
    &CStoreProfile::SetDefaultCustomerMappings,         &CStoreProfile::SetDefaultOrderMappings,
    &CStoreProfile::SetDefaultOrderMappings,            &CStoreProfile::SetDefaultOrderMappings,
    &CStoreProfile::SetDefaultNonInventoryItemMappings, &CStoreProfile::SetDefaultInventoryItemMappings,
    &CStoreProfile::SetDefaultItemGroupMappings,        &CStoreProfile::SetDefaultAssemblyMappings,
};

// "No match" is an empty list; any other failure is a list not loaded.
bool QueryDefinitions(CQBSession& session, const char* object, CustomFieldList& out)
{
    CQBDataExtDefList definitions(1);
    int result = session.QueryDataExtDefs(object, &definitions);
    for (CQBDataExtDef* def = definitions.GetFirst(); def != nullptr; def = definitions.GetNext())
        out.push_back(std::make_pair(std::string(def->m_ownerID), std::string(def->m_dataExtName)));
    // For example, a zero result with no failed request returns true with out left empty; a zero
    // result after a failed request returns false.
    return result != 0 || !session.LastRequestFailed();
}

// Pairs are (id, name); whatever the list holds is copied even when the call failed, but only a
// nonzero result counts as loaded.
bool StoreFields(int result, CStoreCustomFieldList& fields, CustomFieldList& out)
{
    for (CStoreCustomField* field = fields.GetFirst(); field != nullptr; field = fields.GetNext())
        out.push_back(std::make_pair(std::string(field->m_id), std::string(field->GetName())));
    return result != 0;
}

// A deep copy, so that edits in the dialog never touch the profile's mappings before OK; the
// target is emptied first, so it ends up equal to the source.
void CopyList(CFieldMappingList& from, CFieldMappingList& to)
{
    to.RemoveAll();
    for (CFieldMapping* mapping = from.GetFirst(); mapping != nullptr; mapping = from.GetNext())
        to.AddOwned(std::unique_ptr<CFieldMapping>(new CFieldMapping(*mapping)));
}

}  // namespace

// The view pointers stay null until FillView runs.
CFieldsPropertiesDlg::CFieldsPropertiesDlg(CWnd* parent, CProgramSettings* settings, CStoreProfile* profile)
    : CDialog(IDD_FIELDS_PROPERTIES, parent),
      m_settings(settings),
      m_profile(profile),
      m_qbCustomerDefsLoaded(false),
      m_qbItemDefsLoaded(false),
      m_storeCustomerFieldsLoaded(false),
      m_storeProductFieldsLoaded(false),
      m_view(0),
      m_direction(-1),
      m_timing(-1),
      m_qbTable(nullptr),
      m_storeTable(nullptr),
      m_list(nullptr)
{
}

BOOL CFieldsPropertiesDlg::OnInitDialog()
{
    CWaitCursor wait;
    std::unique_ptr<CQBSession> session = BeginProfileSession(*this, *m_profile, *m_settings);
    // Without a session, set-up stops here: no lists are copied, no tables are built and no view
    // is shown.
    if (!session)
        return TRUE;
    std::unique_ptr<CStoreClient> store = OpenProfileStore(*m_profile, *m_settings);

    m_listView.Attach(GetItem(IDC_FLD_LIST));
    m_listView.AddExtendedStyle(LVS_EX_FULLROWSELECT);
    // Sized to what they show (FitColumns), not to pixels of one font.
    m_listView.InsertColumn(0, "Kestrine");
    m_listView.InsertColumn(1, "QuickBooks");
    m_listView.InsertColumn(2, "Direction");
    m_listView.InsertColumn(3, "When");

    // These working copies are what every view edits.
    for (int i = 0; i < MAPPINGS_COUNT; ++i)
        CopyList(m_profile->GetFieldMappings(i), m_lists[i]);

    std::vector<std::string> failed;
    std::string firstError;
    // Only the first failure's error text is kept. For example, if the QuickBooks customer query
    // fails with E1 and the store product fields fail with E2, failed holds both names and
    // firstError is E1.
    auto note = [&](bool loaded, const char* what, const char* error) {
        if (loaded)
            return;
        if (failed.empty())
            firstError = error;
        failed.push_back(what);
    };
    // Customer definitions feed the customer table and all three transaction tables; item
    // definitions feed all four item tables.
    CustomFieldList qbCustomer, qbItem, storeCustomer, storeProduct;
    m_qbCustomerDefsLoaded = QueryDefinitions(*session, "Customer", qbCustomer);
    note(m_qbCustomerDefsLoaded, "QuickBooks customer custom fields", session->GetLastError());
    CStoreCustomFieldList customerFields(1);
    m_storeCustomerFieldsLoaded = StoreFields(store->GetCustomerCustomFields(&customerFields), customerFields,
                                              storeCustomer);
    note(m_storeCustomerFieldsLoaded, "store customer custom fields", store->ErrorText());
    m_qbItemDefsLoaded = QueryDefinitions(*session, "Item", qbItem);
    note(m_qbItemDefsLoaded, "QuickBooks item custom fields", session->GetLastError());
    CStoreCustomFieldList productFields(1);
    m_storeProductFieldsLoaded = StoreFields(store->GetProductCustomFields(&productFields), productFields,
                                             storeProduct);
    note(m_storeProductFieldsLoaded, "store product custom fields", store->ErrorText());
    // Both connections are closed here; building the tables needs only the lists fetched above.
    session.reset();
    store.reset();

    BuildQBCustomerFields(m_qbCustomer, qbCustomer);
    BuildStoreCustomerFields(m_storeCustomer, storeCustomer);
    BuildQBTransactionFields(m_qbTransactions[0], FIELDS_INVOICE, qbCustomer);
    BuildQBTransactionFields(m_qbTransactions[1], FIELDS_SALES_RECEIPT, qbCustomer);
    BuildQBTransactionFields(m_qbTransactions[2], FIELDS_SALES_ORDER, qbCustomer);
    BuildStoreOrderFields(m_storeOrder);
    // Same order as the four item views, so m_qbItems[view - MAPPINGS_NON_INVENTORY_ITEMS] picks
    // the table built for that view.
    const FieldsItemKind kinds[4] = {FIELDS_NON_INVENTORY, FIELDS_INVENTORY, FIELDS_GROUP, FIELDS_ASSEMBLY};
    for (int i = 0; i < 4; ++i) {
        BuildQBItemFields(m_qbItems[i], kinds[i]);
        AddQBCustomFields(m_qbItems[i], qbItem);
    }
    BuildStoreProductFields(m_storeProduct, storeProduct);

    CComboBox views, direction, timing;
    views.Attach(GetItem(IDC_FLD_VIEW));
    for (const char* view : kViews)
        views.AddString(view);
    // Direction and timing are left unselected and m_direction and m_timing stay -1, so Add stays
    // disabled until both are chosen.
    views.SetCurSel(0);
    direction.Attach(GetItem(IDC_FLD_DIRECTION));
    // The positions of these entries are the indexes that DirectionIndex and TimingIndex return
    // and that BuildMappingFlags takes.
    direction.AddString("Both");
    direction.AddString("QuickBooks -> Kestrine");
    direction.AddString("Kestrine -> QuickBooks");
    timing.Attach(GetItem(IDC_FLD_TIMING));
    timing.AddString("Both");
    timing.AddString("Creation");
    timing.AddString("Update");
    CWindow(GetItem(IDC_FLD_LOAD_STATUS)).SetText(NotLoadedText(failed, firstError.c_str()).c_str());
    CloseUpIfEmpty(IDC_FLD_LOAD_STATUS);

    // Sets m_view to 0, matching the combo's selection.
    FillView(0);
    UpdateAddButton();
    CWindow(GetItem(IDC_FLD_UPDATE)).Enable(FALSE);
    CWindow(GetItem(IDC_FLD_DELETE)).Enable(FALSE);
    return TRUE;
}

std::string CFieldsPropertiesDlg::Label(const CFieldNameTable& table, const char* key)
{
    int index = table.Find(key);
    // A key missing from the table is shown as the key itself.
    return index >= 0 ? table.At(index).label : std::string(key);
}

void CFieldsPropertiesDlg::FillView(int view)
{
    CListBox storeBox, qbBox;
    storeBox.Attach(GetItem(IDC_FLD_STORE_FIELDS));
    qbBox.Attach(GetItem(IDC_FLD_QB_FIELDS));
    storeBox.ResetContent();
    qbBox.ResetContent();
    m_listView.DeleteAllItems();

    m_view = view;
    m_list = &m_lists[view];
    bool storeCustomLoaded;
    bool qbCustomLoaded;
    // Transaction views use the store order table, which is built without store custom fields, so
    // their store side counts as loaded. Sales Receipts, for instance, uses the second transaction
    // table, the one built for FIELDS_SALES_RECEIPT.
    if (view == MAPPINGS_CUSTOMERS) {
        m_qbTable = &m_qbCustomer;
        m_storeTable = &m_storeCustomer;
        storeCustomLoaded = m_storeCustomerFieldsLoaded;
        qbCustomLoaded = m_qbCustomerDefsLoaded;
    } else if (view <= MAPPINGS_SALES_ORDERS) {
        m_qbTable = &m_qbTransactions[view - MAPPINGS_INVOICES];
        m_storeTable = &m_storeOrder;
        storeCustomLoaded = true;
        qbCustomLoaded = m_qbCustomerDefsLoaded;
    } else {
        m_qbTable = &m_qbItems[view - MAPPINGS_NON_INVENTORY_ITEMS];
        m_storeTable = &m_storeProduct;
        storeCustomLoaded = m_storeProductFieldsLoaded;
        qbCustomLoaded = m_qbItemDefsLoaded;
    }
    // Each entry carries its table index: a choice is found by its key.
    for (int i = 0; i < m_qbTable->Count(); ++i)
        qbBox.SetItemData(qbBox.AddString(m_qbTable->At(i).label.c_str()), i);
    for (int i = 0; i < m_storeTable->Count(); ++i)
        storeBox.SetItemData(storeBox.AddString(m_storeTable->At(i).label.c_str()), i);

    // Mappings are removed only after the walk, because Find and Remove(LIST_CURSOR) move the same
    // list cursor that GetNext follows.
    std::vector<CFieldMapping*> dropped;
    for (CFieldMapping* mapping = m_list->GetFirst(); mapping != nullptr; mapping = m_list->GetNext()) {
        // The loaded flags for both sides' custom fields are passed along with the two tables.
        if (MappingOffered(*mapping, *m_storeTable, *m_qbTable, storeCustomLoaded, qbCustomLoaded))
            AppendRow(mapping);
        else
            dropped.push_back(mapping);
    }
    // A field that is no longer offered (a deleted custom field) ends its
    // mappings.
    for (CFieldMapping* mapping : dropped) {
        if (m_list->Find(mapping) != nullptr)
            delete m_list->Remove(LIST_CURSOR);
    }
    m_listView.FitColumns();
}

void CFieldsPropertiesDlg::AppendRow(CFieldMapping* mapping)
{
    // The row stores the mapping's pointer; the mapping itself is owned by m_list.
    int row = m_listView.InsertItem(m_listView.GetItemCount(), "", reinterpret_cast<LPARAM>(mapping));
    ShowRow(row, mapping);
}

void CFieldsPropertiesDlg::ShowRow(int row, CFieldMapping* mapping)
{
    m_listView.SetItemText(row, 0, Label(*m_storeTable, mapping->GetStoreField()).c_str());
    m_listView.SetItemText(row, 1, Label(*m_qbTable, mapping->GetQBField()).c_str());
    m_listView.SetItemText(row, 2, DirectionText(mapping->m_flags));
    m_listView.SetItemText(row, 3, TimingText(mapping->m_flags));
}

void CFieldsPropertiesDlg::ReadChoices()
{
    CComboBox direction, timing;
    direction.Attach(GetItem(IDC_FLD_DIRECTION));
    timing.Attach(GetItem(IDC_FLD_TIMING));
    // Each becomes -1 when its combo has no selection.
    m_direction = direction.GetCurSel();
    m_timing = timing.GetCurSel();
}

void CFieldsPropertiesDlg::UpdateAddButton()
{
    CListBox storeBox, qbBox;
    storeBox.Attach(GetItem(IDC_FLD_STORE_FIELDS));
    qbBox.Attach(GetItem(IDC_FLD_QB_FIELDS));
    // For example, with a direction and a store field chosen but no timing or QuickBooks field,
    // Add stays disabled.
    BOOL ready = m_direction >= 0 && m_timing >= 0 && storeBox.GetCurSel() >= 0 && qbBox.GetCurSel() >= 0;
    CWindow(GetItem(IDC_FLD_ADD)).Enable(ready);
}

void CFieldsPropertiesDlg::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_FLD_VIEW:
        if (code == CBN_SELCHANGE)
            OnViewChanged();
        break;
    case IDC_FLD_DIRECTION:
    case IDC_FLD_TIMING:
        if (code == CBN_SELCHANGE) {
            ReadChoices();
            UpdateAddButton();
        }
        break;
    case IDC_FLD_STORE_FIELDS:
    case IDC_FLD_QB_FIELDS:
        if (code == LBN_SELCHANGE) {
            ReadChoices();
            UpdateAddButton();
        }
        break;
    case IDC_FLD_ADD:
        if (code == BN_CLICKED)
            OnAdd();
        break;
    case IDC_FLD_UPDATE:
        if (code == BN_CLICKED)
            OnUpdate();
        break;
    case IDC_FLD_DELETE:
        if (code == BN_CLICKED)
            OnDelete();
        break;
    case IDC_FLD_DEFAULT:
        if (code == BN_CLICKED)
            OnDefault();
        break;
    default:
        CDialog::OnCommand(id, code);
        break;
    }
}

LRESULT CFieldsPropertiesDlg::OnNotify(NMHDR* header)
{
    // Only selection changes are handled; other item changes are ignored.
    if (header->idFrom == IDC_FLD_LIST && header->code == LVN_ITEMCHANGED && IsSelectionChange(header))
        OnMappingSelected();
    return CDialog::OnNotify(header);
}

void CFieldsPropertiesDlg::OnViewChanged()
{
    CComboBox views;
    views.Attach(GetItem(IDC_FLD_VIEW));
    int view = views.GetCurSel();
    // Choosing the view already shown does nothing, so its rows are not rebuilt.
    if (view < 0 || view == m_view)
        return;
    FillView(view);
    // No row is selected after a refill, so Update and Delete are turned off.
    CWindow(GetItem(IDC_FLD_UPDATE)).Enable(FALSE);
    CWindow(GetItem(IDC_FLD_DELETE)).Enable(FALSE);
    UpdateAddButton();
}

void CFieldsPropertiesDlg::OnMappingSelected()
{
    int row = m_listView.GetSelectedIndex();
    // With nothing selected, Add follows the current choices and Update and Delete are disabled.
    if (row < 0) {
        UpdateAddButton();
        CWindow(GetItem(IDC_FLD_UPDATE)).Enable(FALSE);
        CWindow(GetItem(IDC_FLD_DELETE)).Enable(FALSE);
        return;
    }
    auto* mapping = reinterpret_cast<CFieldMapping*>(m_listView.GetItemData(row));
    // The combos are set to the selected mapping's own settings.
    m_direction = DirectionIndex(mapping->m_flags);
    m_timing = TimingIndex(mapping->m_flags);
    CComboBox direction, timing;
    direction.Attach(GetItem(IDC_FLD_DIRECTION));
    timing.Attach(GetItem(IDC_FLD_TIMING));
    direction.SetCurSel(m_direction);
    timing.SetCurSel(m_timing);
    // By key, never by label: two fields may share a label.
    CListBox storeBox, qbBox;
    storeBox.Attach(GetItem(IDC_FLD_STORE_FIELDS));
    qbBox.Attach(GetItem(IDC_FLD_QB_FIELDS));
    // A key that is not in the table leaves that list box's selection as it was.
    int storeIndex = m_storeTable->Find(mapping->GetStoreField());
    if (storeIndex >= 0)
        storeBox.SetCurSel(storeBox.FindData(storeIndex));
    int qbIndex = m_qbTable->Find(mapping->GetQBField());
    if (qbIndex >= 0)
        qbBox.SetCurSel(qbBox.FindData(qbIndex));
    CWindow(GetItem(IDC_FLD_ADD)).Enable(TRUE);
    CWindow(GetItem(IDC_FLD_UPDATE)).Enable(TRUE);
    CWindow(GetItem(IDC_FLD_DELETE)).Enable(TRUE);
    // Recomputed at once: if a field could not be selected and its list box has no earlier
    // selection, Add is disabled again.
    UpdateAddButton();
}

void CFieldsPropertiesDlg::OnAdd()
{
    ReadChoices();
    CListBox storeBox, qbBox;
    storeBox.Attach(GetItem(IDC_FLD_STORE_FIELDS));
    qbBox.Attach(GetItem(IDC_FLD_QB_FIELDS));
    if (storeBox.GetCurSel() < 0 || qbBox.GetCurSel() < 0)
        return;
    const CFieldName& store = m_storeTable->At(static_cast<int>(storeBox.GetItemData(storeBox.GetCurSel())));
    const CFieldName& qb = m_qbTable->At(static_cast<int>(qbBox.GetItemData(qbBox.GetCurSel())));
    // The new mapping is added at the end of m_list, and its row becomes the last one.
    CFieldMapping* mapping = m_list->AddOwned(std::unique_ptr<CFieldMapping>(new CFieldMapping(
        store.key.c_str(), qb.key.c_str(), BuildMappingFlags(m_direction, m_timing, store.key.c_str(), qb.key.c_str()))));
    AppendRow(mapping);
    m_listView.FitColumns();
    // Selecting the new row raises the selection notification, so its settings show and Update and
    // Delete are enabled.
    m_listView.SelectItem(m_listView.GetItemCount() - 1);
}

void CFieldsPropertiesDlg::OnUpdate()
{
    int row = m_listView.GetSelectedIndex();
    if (row < 0)
        return;
    ReadChoices();
    CListBox storeBox, qbBox;
    storeBox.Attach(GetItem(IDC_FLD_STORE_FIELDS));
    qbBox.Attach(GetItem(IDC_FLD_QB_FIELDS));
    if (storeBox.GetCurSel() < 0 || qbBox.GetCurSel() < 0)
        return;
    const CFieldName& store = m_storeTable->At(static_cast<int>(storeBox.GetItemData(storeBox.GetCurSel())));
    const CFieldName& qb = m_qbTable->At(static_cast<int>(qbBox.GetItemData(qbBox.GetCurSel())));
    // The mapping is changed in place through the row's pointer, so its position in m_list is
    // kept.
    auto* mapping = reinterpret_cast<CFieldMapping*>(m_listView.GetItemData(row));
    mapping->SetStoreField(store.key.c_str());
    mapping->SetQBField(qb.key.c_str());
    mapping->m_flags = BuildMappingFlags(m_direction, m_timing, store.key.c_str(), qb.key.c_str());
    ShowRow(row, mapping);
    m_listView.FitColumns();
}

void CFieldsPropertiesDlg::OnDelete()
{
    int row = m_listView.GetSelectedIndex();
    if (row < 0)
        return;
    auto* mapping = reinterpret_cast<CFieldMapping*>(m_listView.GetItemData(row));
    // By identity: the row's own mapping, whatever others look like.
    if (m_list->Find(mapping) != nullptr)
        delete m_list->Remove(LIST_CURSOR);
    // The row goes after its mapping is gone; its pointer is not read in between.
    m_listView.DeleteItem(row);
    m_listView.FitColumns();
    // No row is selected now, so Update and Delete are turned off.
    OnMappingSelected();
}

void CFieldsPropertiesDlg::OnDefault()
{
    ReadChoices();
    // Only the view being shown is reset; FillView then rebuilds its rows, dropping any default
    // that no field offered here matches.
    m_list->RemoveAll();
    kDefaults[m_view](*m_list);
    FillView(m_view);
    OnMappingSelected();
}

void CFieldsPropertiesDlg::OnOK()
{
    // Copies all eight lists, including views that were never shown, which still hold the
    // profile's own mappings.
    for (int i = 0; i < MAPPINGS_COUNT; ++i)
        CopyList(m_lists[i], m_profile->GetFieldMappings(i));
    EndDialog(IDOK);
}
