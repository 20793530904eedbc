// How a store profile synchronizes products: sync flags, resolution,
// direction, cost tracking, the selective custom field, the store groups
// new products join, and the QuickBooks accounts and tax codes new items
// use (read live from QuickBooks and the store). Writes into the profile
// only on OK.
#pragma once

#include <string>

#include "framework/win32/Dialog.h"
#include "quickbooks/QBAccount.h"
#include "quickbooks/QBDataExtDef.h"
#include "quickbooks/QBSalesTaxCode.h"

class CComboBox;
class CProgramSettings;
class CStoreProfile;

class CProductsPropertiesDlg : public CDialog {
public:
    CProductsPropertiesDlg(CWnd* parent, CProgramSettings* settings, CStoreProfile* profile);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCommand(UINT id, UINT code) override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT message) override;

    void OnSyncFromStore();
    void OnSyncFromQB();
    void CheckRequired();

private:
    enum { MARK_COGS, MARK_ASSET, MARK_INCOME, MARK_EXPENSE, MARK_TAXABLE, MARK_NON_TAXABLE, MARK_COUNT };
    enum { LIST_PRICE, LIST_AVAILABILITY, LIST_COUNT };

    void ApplyEnablingRule();
    void LoadStoreLists(std::vector<std::string>& failed, std::string& firstError);
    // FALSE when the session could not be begun (the dialog then ends).
    BOOL LoadQuickBooksLists(std::vector<std::string>& failed, std::string& firstError);
    void FillAccounts();
    void FillTaxCodes();
    void FillCustomFields();
    // The ListID of the record chosen in an account or tax-code drop-down.
    std::string ChosenListID(int id, bool account);

    CProgramSettings* m_settings;
    CStoreProfile* m_profile;
    int m_fromStore;
    int m_fromQB;
    int m_fullScan;
    int m_recreate;
    int m_trackCost;
    int m_resolution;
    int m_direction;
    bool m_storeLoaded[LIST_COUNT];
    bool m_accountsLoaded;
    bool m_taxCodesLoaded;
    bool m_fieldsLoaded;
    bool m_marks[MARK_COUNT];
    CString m_loadStatus;
    CQBAccountList m_accounts;
    CQBDataExtDefList m_definitions;
    CQBSalesTaxCodeList m_taxCodes;
};
