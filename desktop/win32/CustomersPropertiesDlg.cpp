/*
 * Edits how a store profile synchronizes customers, working on member copies of the profile's
 * values. OnInitDialog copies the sync flags into four check-box values and takes the resolution
 * and direction indexes. It then fills the two combos and loads the three store group lists over
 * one store connection, and only after that pushes everything into the controls. The two direction
 * check boxes re-read the controls and re-run the enabling rule. OnOK writes the values back and
 * saves each list according to whether it was loaded.
 */
#include "desktop/win32/CustomersPropertiesDlg.h"

#include <memory>
#include <vector>

#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "desktop/ProfileChoices.h"
#include "desktop/PropertiesResource.h"
#include "desktop/win32/ProfileConnections.h"
#include "desktop/win32/StoreGroupLists.h"
#include "desktop/win32/SyncChoiceCombos.h"
#include "framework/win32/WaitCursor.h"
#include "store/StoreClient.h"

namespace {

// In the order the store is asked.
const StoreGroupList kLists[] = {
    {IDC_CUST_PRICE_GROUPS, IDC_CUST_PRICE_LABEL, &CStoreProfile::m_customerPriceGroups, &CStoreClient::GetPriceGroups,
     "price groups"},
    {IDC_CUST_AVAILABILITY_GROUPS, IDC_CUST_AVAILABILITY_LABEL, &CStoreProfile::m_customerAvailabilityGroups,
     &CStoreClient::GetAvailabilityGroups, "availability groups"},
    {IDC_CUST_MAILING_LISTS, IDC_CUST_MAILING_LABEL, &CStoreProfile::m_customerMailingLists,
     &CStoreClient::GetMailingLists, "mailing lists"},
};

}  // namespace

// Resolution and direction start at -1; OnInitDialog replaces both from the profile before the
// first exchange.
CCustomersPropertiesDlg::CCustomersPropertiesDlg(CWnd* parent, CProgramSettings* settings, CStoreProfile* profile)
    : CDialog(IDD_CUSTOMERS_PROPERTIES, parent),
      m_settings(settings),
      m_profile(profile),
      m_fromStore(0),
      m_fromQB(0),
      m_fullScan(0),
      m_recreate(0),
      m_resolution(-1),
      m_direction(-1),
      m_loaded{false, false, false}
{
}

BOOL CCustomersPropertiesDlg::OnInitDialog()
{
    // Held through the whole set-up, which includes the live requests to the store in
    // LoadStoreLists.
    CWaitCursor wait;
    ChecksFromSyncFlags(m_profile->m_customerSyncFlags, m_fromStore, m_fromQB, m_fullScan, m_recreate);
    m_resolution = m_profile->m_customerSyncResolution;
    m_direction = m_profile->m_customerSyncDirection;

    // The combos must hold their entries before UpdateData(FALSE) selects the profile's indexes in
    // them.
    FillSyncChoiceCombos(*this, IDC_CUST_RESOLUTION, IDC_CUST_DIRECTION, "Do Not Synchronize Customers");

    // Runs before UpdateData(FALSE) because it sets m_loadStatus, which that exchange puts into
    // the status control.
    LoadStoreLists();
    UpdateData(FALSE);
    CloseUpIfEmpty(IDC_CUST_LOAD_STATUS);
    // Works from the member values, which UpdateData(FALSE) has just made match the controls.
    ApplyEnablingRule();
    return TRUE;
}

void CCustomersPropertiesDlg::LoadStoreLists()
{
    // Every list is asked over this one connection, in kLists order; the names of failed lists and
    // the first error go into m_loadStatus.
    std::unique_ptr<CStoreClient> store = OpenProfileStore(*m_profile, *m_settings);
    std::vector<std::string> failed;
    std::string firstError;
    for (int which = 0; which < LIST_COUNT; ++which)
        m_loaded[which] = LoadStoreGroupList(*this, *store, kLists[which], *m_profile, failed, firstError);
    m_loadStatus = NotLoadedText(failed, firstError.c_str()).c_str();
}

void CCustomersPropertiesDlg::DoDataExchange(CDataExchange* dx)
{
    dx->Check(IDC_CUST_FROM_STORE, m_fromStore);
    dx->Check(IDC_CUST_FROM_QB, m_fromQB);
    dx->Check(IDC_CUST_FULL_SCAN, m_fullScan);
    dx->Check(IDC_CUST_RECREATE, m_recreate);
    dx->ComboIndex(IDC_CUST_RESOLUTION, m_resolution);
    dx->ComboIndex(IDC_CUST_DIRECTION, m_direction);
    dx->Text(IDC_CUST_LOAD_STATUS, m_loadStatus);
}

void CCustomersPropertiesDlg::ApplyEnablingRule()
{
    // For example, with From store checked and From QuickBooks unchecked, the full scan box and
    // both combos are enabled, while Recreate, the groups box and all three lists are disabled.
    BOOL either = m_fromStore || m_fromQB;
    const int eitherIds[] = {IDC_CUST_FULL_SCAN, IDC_CUST_RESOLUTION_LABEL, IDC_CUST_RESOLUTION,
                             IDC_CUST_DIRECTION_LABEL, IDC_CUST_DIRECTION};
    for (int id : eitherIds)
        CWindow(GetItem(id)).Enable(either);
    BOOL fromQB = m_fromQB != 0;
    CWindow(GetItem(IDC_CUST_RECREATE)).Enable(fromQB);
    CWindow(GetItem(IDC_CUST_GROUPS_BOX)).Enable(fromQB);
    for (int which = 0; which < LIST_COUNT; ++which) {
        CWindow(GetItem(kLists[which].labelId)).Enable(fromQB);
        // A list that could not be loaded offers nothing to choose.
        CWindow(GetItem(kLists[which].listId)).Enable(fromQB && m_loaded[which]);
    }
}

void CCustomersPropertiesDlg::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case IDC_CUST_FROM_STORE:
        if (code == BN_CLICKED)
            OnSyncFromStore();
        break;
    case IDC_CUST_FROM_QB:
        if (code == BN_CLICKED)
            OnSyncFromQB();
        break;
    default:
        CDialog::OnCommand(id, code);
        break;
    }
}

void CCustomersPropertiesDlg::OnSyncFromStore()
{
    // The check box state must reach m_fromStore and m_fromQB before the rule reads them; without
    // this the rule would use the previous state.
    UpdateData(TRUE);
    ApplyEnablingRule();
}

void CCustomersPropertiesDlg::OnSyncFromQB()
{
    UpdateData(TRUE);
    ApplyEnablingRule();
}

void CCustomersPropertiesDlg::OnOK()
{
    // A failed exchange leaves the dialog open and the profile untouched.
    if (!UpdateData(TRUE))
        return;
    m_profile->m_customerSyncFlags = SyncFlagsFromChecks(m_fromStore, m_fromQB, m_fullScan, m_recreate);
    m_profile->m_customerSyncResolution = m_resolution;
    m_profile->m_customerSyncDirection = m_direction;
    // Each list is given its loaded flag along with the profile.
    for (int which = 0; which < LIST_COUNT; ++which)
        SaveStoreGroupList(*this, kLists[which], m_loaded[which], *m_profile);
    EndDialog(IDOK);
}
