// The store list dialog: the configured stores, the program's counters and
// every command of Tandrel (Synchronize, Add Store, Delete Store,
// Properties, Settings, Reset, Exit, Close, and About in the system menu).
// Modeless, created hidden by the tray window and destroyed only with it.
//
// One command at a time: a manual run and the modal dialogs dispatch
// messages while they run, so a double click, a selection change or a
// worker's refresh can arrive in the middle of a command. While a command
// runs, every handler that would start another command is ignored, and a
// rebuild of the list is deferred until the command has ended; the engine
// works on a profile object of its own, never on a row's.
#pragma once

#include <windows.h>

#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "framework/win32/Button.h"
#include "framework/win32/Dialog.h"
#include "framework/win32/ListView.h"

class CTrayWnd;

// The About box: the program icon, its name and version, and OK.
class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent);
};

class CMainDlg : public CDialog {
public:
    explicit CMainDlg(CTrayWnd* tray);
    ~CMainDlg() override;

    // What tests look at.
    CProgramSettings& Settings() { return m_settings; }
    CStoreProfileList& StoreList() { return m_stores; }
    BOOL IsRefreshAllowed() const { return m_refreshAllowed; }

    // The tray window dropped an Exit this dialog asked for (a command was
    // running): Exit and Close take their state back.
    void OnExitDropped();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(UINT id, UINT code) override;
    LRESULT OnNotify(NMHDR* header) override;
    void OnSysCommand(UINT command, LPARAM lParam) override;
    void OnPaint() override;
    // A modeless dialog that is never ended by OK or Cancel: Enter and Esc
    // mean Close.
    void OnOK() override;
    void OnCancel() override;

private:
    void OnSynchronize();
    void OnAddStore();
    void OnDeleteStore();
    void OnProperties();
    void OnSettings();
    void OnReset();
    void OnExit();
    void OnClose();
    void OnAbout();
    void OnListItemChanged();
    void OnListDblClk();
    LRESULT OnRefresh(WPARAM flags);
    LRESULT OnAutoSyncStarted();
    LRESULT OnAutoSyncFinished();

    // Runs the engine on its own copy of the row's profile, loaded by key.
    void RunSynchronization(const std::string& storeKey, const std::string& storeName,
                            class CSyncProgressDlg* progress);
    // FALSE while another command runs or the program exits: the caller
    // then does nothing. Each TRUE is paired with EndCommand.
    BOOL BeginCommand();
    void EndCommand();
    void FillStoreList();
    void UpdateCounters();
    void SizeColumns();
    CStoreProfile* SelectedProfile() const;
    // Synchronize, Properties and Delete Store follow the selection, except
    // while a manual run keeps them disabled.
    void EnableSelectionButtons();
    void EnableCommandButtons(BOOL enable);

    CTrayWnd* m_tray;
    CProgramSettings m_settings;
    CStoreProfileList m_stores;
    BOOL m_refreshAllowed;
    int m_commandDepth;
    BOOL m_syncRunning;
    BOOL m_autoSyncRunning;
    BOOL m_listRefreshPending;
    CButton m_resetButton;
    CButton m_exitButton;
    CButton m_closeButton;
    CButton m_addStoreButton;
    CButton m_deleteStoreButton;
    CButton m_synchronizeButton;
    CButton m_settingsButton;
    CButton m_propertiesButton;
    CListView m_list;
    HICON m_icon;
};
