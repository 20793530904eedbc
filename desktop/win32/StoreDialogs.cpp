/*
 * Runs the store dialogs through one replaceable object: StoreDialogs returns the current one, and
 * SetStoreDialogs swaps it and returns the old one. Each Run method builds its dialog on the
 * stack, shows it modally and returns its result.
 */
#include "desktop/win32/StoreDialogs.h"

#include "desktop/win32/AddStoreWizard.h"
#include "desktop/win32/SettingsDlg.h"
#include "desktop/win32/StorePropertiesDlg.h"
#include "framework/win32/Wnd.h"

namespace {

CStoreDialogs g_ownDialogs;
CStoreDialogs* g_dialogs = &g_ownDialogs;

}  // namespace

INT_PTR CStoreDialogs::RunAddStoreWizard(CWnd* parent, CStoreProfile& profile)
{
    CAddStoreWizard wizard(parent, profile);
    return wizard.DoModal();
}

INT_PTR CStoreDialogs::RunStoreProperties(CWnd* parent, CProgramSettings& settings, CStoreProfile& profile)
{
    CStorePropertiesDlg dialog(parent, &settings, &profile);
    return dialog.DoModal();
}

INT_PTR CStoreDialogs::RunSettings(CWnd* parent, CProgramSettings& settings)
{
    CSettingsDlg dialog(parent, &settings);
    return dialog.DoModal();
}

CStoreDialogs& StoreDialogs()
{
    return *g_dialogs;
}

CStoreDialogs* SetStoreDialogs(CStoreDialogs* dialogs)
{
    CStoreDialogs* previous = g_dialogs;
    // Null falls back to g_ownDialogs, so g_dialogs always has an object to return.
    g_dialogs = dialogs != nullptr ? dialogs : &g_ownDialogs;
    return previous;
}
