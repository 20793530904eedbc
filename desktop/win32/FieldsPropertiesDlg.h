// The field-mapping editor of a store profile: one of the profile's eight
// mapping lists at a time, with the fields each side offers for that
// record kind (custom fields read live from QuickBooks and the store).
// Replaces the profile's lists with the edited copies only on OK.
#pragma once

#include "common/FieldMapping.h"
#include "common/StoreProfile.h"
#include "desktop/FieldTables.h"
#include "framework/win32/Dialog.h"
#include "framework/win32/ListView.h"

class CProgramSettings;

class CFieldsPropertiesDlg : public CDialog {
public:
    CFieldsPropertiesDlg(CWnd* parent, CProgramSettings* settings, CStoreProfile* profile);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCommand(UINT id, UINT code) override;
    LRESULT OnNotify(NMHDR* header) override;

    void OnViewChanged();
    void OnMappingSelected();
    void OnAdd();
    void OnUpdate();
    void OnDelete();
    void OnDefault();
    void UpdateAddButton();
    void FillView(int view);

private:
    void ReadChoices();
    void AppendRow(CFieldMapping* mapping);
    void ShowRow(int row, CFieldMapping* mapping);
    // The label a row shows: the table's, or the key itself for a custom
    // field whose side could not be loaded.
    static std::string Label(const CFieldNameTable& table, const char* key);

    CProgramSettings* m_settings;
    CStoreProfile* m_profile;
    CFieldMappingList m_lists[MAPPINGS_COUNT];
    CFieldNameTable m_qbCustomer;
    CFieldNameTable m_qbTransactions[3];
    CFieldNameTable m_qbItems[4];
    CFieldNameTable m_storeCustomer;
    CFieldNameTable m_storeOrder;
    CFieldNameTable m_storeProduct;
    bool m_qbCustomerDefsLoaded;
    bool m_qbItemDefsLoaded;
    bool m_storeCustomerFieldsLoaded;
    bool m_storeProductFieldsLoaded;
    int m_view;
    int m_direction;
    int m_timing;
    const CFieldNameTable* m_qbTable;
    const CFieldNameTable* m_storeTable;
    CFieldMappingList* m_list;
    CListView m_listView;
};
