// The dialogs that the store list dialog opens on a store profile or the
// program settings: the Add Store Wizard, the Store Properties dialog and
// the Settings dialog. Tests install their own implementation to answer
// the commands.
#pragma once

#include <windows.h>

class CProgramSettings;
class CStoreProfile;
class CWnd;

class CStoreDialogs {
public:
    virtual ~CStoreDialogs() {}
    // ID_WIZFINISH when the user finished the wizard.
    virtual INT_PTR RunAddStoreWizard(CWnd* parent, CStoreProfile& profile);
    // IDOK when the user accepted the changes.
    virtual INT_PTR RunStoreProperties(CWnd* parent, CProgramSettings& settings, CStoreProfile& profile);
    virtual INT_PTR RunSettings(CWnd* parent, CProgramSettings& settings);
};

CStoreDialogs& StoreDialogs();
// Replaces the dialogs (tests); null restores the program's own. Returns
// the previous one.
CStoreDialogs* SetStoreDialogs(CStoreDialogs* dialogs);
