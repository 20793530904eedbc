/*
 * Shows the system open or save dialog, or hands the request to a responder set for tests. Only an
 * IDOK answer changes the kept path. The '|'-separated filter is rewritten into the NUL-separated
 * block the dialog reads.
 */
#include "framework/win32/FileDialog.h"

#include <commdlg.h>

#include <cstring>
#include <memory>

#include "framework/win32/Wnd.h"

namespace {

CFileDialog::Responder& TheResponder()
{
    // A function-local static is built on first use, so setting the responder does not depend on
    // the order in which globals are constructed.
    static CFileDialog::Responder responder;
    return responder;
}

const int kPathSize = 4096;

}  // namespace

void CFileDialog::SetResponder(Responder responder)
{
    TheResponder() = std::move(responder);
}

CFileDialog::CFileDialog(BOOL open, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_open(open), m_defaultExtension(defaultExtension), m_path(fileName), m_flags(flags), m_filter(filter),
      m_parent(parent)
{
}

INT_PTR CFileDialog::DoModal()
{
    if (TheResponder()) {
        CString path = m_path;
        int result = TheResponder()(m_open, m_filter, path);
        if (result == IDOK)
            m_path = path;
        // Any answer other than IDOK counts as cancel.
        return result == IDOK ? IDOK : IDCANCEL;
    }

    // The filter's '|' separators become the NULs the dialog expects; the
    // block ends with two of them.
    int filterLength = m_filter.GetLength();
    std::unique_ptr<char[]> filter(new char[filterLength + 2]);
    std::memcpy(filter.get(), m_filter.GetString(), filterLength);
    // Example: "A|*.a||" of length 7 becomes "A\0*.a\0\0" followed by the two added NULs.
    filter[filterLength] = 0;
    filter[filterLength + 1] = 0;
    for (int i = 0; i < filterLength; ++i) {
        if (filter[i] == '|')
            filter[i] = 0;
    }

    std::unique_ptr<char[]> path(new char[kPathSize]);
    // A longer initial name is cut to 4095 characters and always ends in a NUL.
    std::strncpy(path.get(), m_path, kPathSize - 1);
    path[kPathSize - 1] = 0;

    OPENFILENAMEA dialog = OPENFILENAMEA();
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = m_parent ? m_parent->GetHwnd() : nullptr;
    dialog.lpstrFilter = m_filter.IsEmpty() ? nullptr : filter.get();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.get();
    dialog.nMaxFile = kPathSize;
    dialog.lpstrDefExt = m_defaultExtension.IsEmpty() ? nullptr : m_defaultExtension.GetString();
    // The hidden read-only box and the Explorer-style dialog are always requested, whatever flags
    // were given.
    dialog.Flags = m_flags | OFN_HIDEREADONLY | OFN_EXPLORER;
    BOOL chosen = m_open ? ::GetOpenFileNameA(&dialog) : ::GetSaveFileNameA(&dialog);
    // On cancel or failure, m_path keeps its previous value.
    if (!chosen)
        return IDCANCEL;
    m_path = path.get();
    return IDOK;
}
