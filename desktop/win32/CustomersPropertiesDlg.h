// How a store profile synchronizes customers: the sync flags, conflict
// resolution and direction, and the store's price groups, availability
// groups and mailing lists that new store customers join (read live from
// the store). Writes into the profile only on OK.
#pragma once

#include <string>

#include "framework/win32/Dialog.h"

class CProgramSettings;
class CStoreProfile;

class CCustomersPropertiesDlg : public CDialog {
public:
    CCustomersPropertiesDlg(CWnd* parent, CProgramSettings* settings, CStoreProfile* profile);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCommand(UINT id, UINT code) override;

    void OnSyncFromStore();
    void OnSyncFromQB();

private:
    enum { LIST_PRICE, LIST_AVAILABILITY, LIST_MAILING, LIST_COUNT };

    void ApplyEnablingRule();
    void LoadStoreLists();

    CProgramSettings* m_settings;
    CStoreProfile* m_profile;
    int m_fromStore;
    int m_fromQB;
    int m_fullScan;
    int m_recreate;
    int m_resolution;
    int m_direction;
    // Whether each store list was loaded; one that was not keeps the
    // profile's stored ids on OK.
    bool m_loaded[LIST_COUNT];
    CString m_loadStatus;
};
