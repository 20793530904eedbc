// The open-file and save-file dialogs.
//
//     CFileDialog dialog(TRUE, nullptr, nullptr, OFN_SHAREAWARE, "QuickBooks Files (*.QBW)|*.QBW||", this);
//     if (dialog.DoModal() == IDOK) path = dialog.GetPathName();
#pragma once

#include <windows.h>

#include <functional>

#include "framework/String.h"

class CWnd;

class CFileDialog {
public:
    // open: TRUE for the open-file dialog, FALSE for save. defaultExtension
    // and fileName may be null. flags are OFN_* flags added to the hidden
    // read-only box; nothing else is implied (no overwrite question unless
    // OFN_OVERWRITEPROMPT is given). The filter is "Text|pattern|...|" pairs
    // separated by '|'.
    CFileDialog(BOOL open, const char* defaultExtension, const char* fileName, DWORD flags, const char* filter,
                CWnd* parent = nullptr);

    // IDOK when a file was chosen, else IDCANCEL.
    INT_PTR DoModal();
    // The full path of the chosen file.
    const CString& GetPathName() const { return m_path; }

    // Test seam: while set, no dialog is shown; the responder gets whether
    // it is an open dialog and the filter, and returns IDOK with the path
    // filled in, or IDCANCEL.
    typedef std::function<int(BOOL open, const char* filter, CString& path)> Responder;
    static void SetResponder(Responder responder);

private:
    BOOL m_open;
    CString m_defaultExtension;
    CString m_path;
    DWORD m_flags;
    CString m_filter;
    CWnd* m_parent;
};
