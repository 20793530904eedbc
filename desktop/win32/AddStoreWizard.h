// The Add Store Wizard: seven pages that fill a new store profile (the
// QuickBooks company file, the store's address and login, the store, what
// to synchronize and how orders are recorded), then, on Finish, the set-up
// in QuickBooks and on the store (desktop/AddStoreFinish). The store list
// dialog saves the profile when the wizard returns ID_WIZFINISH.
#pragma once

#include <windows.h>

#include "framework/win32/Button.h"
#include "framework/win32/ComboBox.h"
#include "framework/win32/ListBox.h"
#include "framework/win32/PropertyPage.h"
#include "framework/win32/PropertySheet.h"

class CStoreProfile;

// What every page shares: the profile it writes into (not owned).
class CAddStoreWizardPage : public CPropertyPage {
public:
    CAddStoreWizardPage(UINT templateId, CStoreProfile& profile, const char* subtitle);

protected:
    CStoreProfile& m_profile;
};

// The welcome and finish pages: no header, the picture on the left and a
// large title.
class CExteriorPage : public CAddStoreWizardPage {
public:
    CExteriorPage(UINT templateId, UINT titleId, CStoreProfile& profile);
    ~CExteriorPage() override;

protected:
    BOOL OnInitDialog() override;

private:
    UINT m_titleId;
    HFONT m_titleFont;
    HBITMAP m_picture;  // the picture at the panel's size, while the page lives
};

class CWelcomePage : public CExteriorPage {
public:
    explicit CWelcomePage(CStoreProfile& profile);

protected:
    LRESULT OnSetActive() override;
};

class CCompanyFilePage : public CAddStoreWizardPage {
public:
    explicit CCompanyFilePage(CStoreProfile& profile);

    CString m_path;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnSetActive() override;
    LRESULT OnWizardNext() override;
    void OnCommand(UINT id, UINT code) override;

private:
    void OnBrowse();
    void OnChangePath();
    void UpdateButtons();

    BOOL m_filling;
};

class CStoreLoginPage : public CAddStoreWizardPage {
public:
    explicit CStoreLoginPage(CStoreProfile& profile);

    CString m_login;
    CString m_password;
    CString m_url;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnSetActive() override;
    LRESULT OnWizardNext() override;
    void OnCommand(UINT id, UINT code) override;

private:
    void OnChangeField(UINT id);
    void UpdateButtons();

    BOOL m_filling;
};

class CStorefrontPage : public CAddStoreWizardPage {
public:
    explicit CStorefrontPage(CStoreProfile& profile);

    CString m_code;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnSetActive() override;
    void OnCommand(UINT id, UINT code) override;

private:
    void OnSelChange();
    void UpdateButtons();

    CListBox m_list;
};

class CSyncItemsPage : public CAddStoreWizardPage {
public:
    explicit CSyncItemsPage(CStoreProfile& profile);

    int m_customers;
    int m_orders;
    int m_products;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnSetActive() override;
    LRESULT OnWizardNext() override;
    void OnCommand(UINT id, UINT code) override;

private:
    void OnCheckItem(UINT id);
};

class COrderStylePage : public CAddStoreWizardPage {
public:
    explicit COrderStylePage(CStoreProfile& profile);

    int m_index;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnSetActive() override;
    void OnCommand(UINT id, UINT code) override;

private:
    void OnSelChange();

    CComboBox m_style;
};

class CReadyPage : public CExteriorPage {
public:
    explicit CReadyPage(CStoreProfile& profile);

protected:
    LRESULT OnSetActive() override;
    LRESULT OnWizardBack() override;
};

class CAddStoreWizard : public CPropertySheet {
public:
    CAddStoreWizard(CWnd* parent, CStoreProfile& profile);
    ~CAddStoreWizard() override;

    // Runs the pages; after Finish sets QuickBooks and the store up before
    // it returns. The sheet's result either way.
    INT_PTR DoModal() override;

private:
    void Finish();

    CStoreProfile& m_profile;
    CWelcomePage* m_welcome;
    CCompanyFilePage* m_companyFile;
    CStoreLoginPage* m_storeLogin;
    CStorefrontPage* m_storefront;
    CSyncItemsPage* m_syncItems;
    COrderStylePage* m_orderStyle;
    CReadyPage* m_ready;
};
