// How a store profile turns store orders into QuickBooks transactions:
// order synchronization, the out-of-sequence check, the last order number
// and the payment-method mappings (record type and account per store
// payment method, read live from QuickBooks and the store). Writes into the
// profile only on OK.
#pragma once

#include <string>

#include "common/PaymentMethodMapping.h"
#include "framework/win32/Dialog.h"
#include "framework/win32/ListView.h"
#include "quickbooks/QBAccount.h"
#include "store/StorePaymentMethod.h"

class CProgramSettings;
class CStoreProfile;

class COrdersPropertiesDlg : public CDialog {
public:
    COrdersPropertiesDlg(CWnd* parent, CProgramSettings* settings, CStoreProfile* profile);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCommand(UINT id, UINT code) override;
    LRESULT OnNotify(NMHDR* header) override;

    void OnSyncOrders();
    void OnMappingSelected();
    void OnRecordTypeChanged();
    void OnMap();
    void OnDeleteMapping();
    void OnSettings(int recordType);
    void FilterAccounts(int recordType);
    void UpdateButtons();

private:
    void EnableOrderControls();
    void ShowRow(int row, const CPaymentMethodMapping* mapping);
    std::string AccountText(const CQBAccount* account) const;
    const CQBAccount* FindAccount(const std::string& listID);
    void SetAccountEditors(BOOL enable);

    CProgramSettings* m_settings;
    CStoreProfile* m_profile;
    CQBAccountList m_accounts;
    CStorePaymentMethodList m_methods;
    CPaymentMethodMappingList m_mappings;
    bool m_accountsLoaded;
    int m_sync;
    int m_outOfSequence;
    int m_lastOrder;
    CString m_loadStatus;
    CListView m_listView;
};
