/*
 * Builds the two connections a profile dialog needs from the profile's stored access data. One is
 * a store client from its URL, store code, login and password; the other is a QuickBooks session
 * on its company file. Each gets its trace path from the program settings.
 */
#include "desktop/win32/ProfileConnections.h"

#include <string>

#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "framework/win32/Dialog.h"
#include "quickbooks/QBSession.h"
#include "store/StoreClient.h"

std::unique_ptr<CStoreClient> OpenProfileStore(const CStoreProfile& profile, const CProgramSettings& settings)
{
    return std::unique_ptr<CStoreClient>(new CStoreClient(profile.m_merchantUrl.c_str(), profile.m_merchantCode.c_str(),
                                                          profile.m_merchantLogin.c_str(),
                                                          profile.m_merchantPassword.c_str(),
                                                          settings.m_storeXmlLog.c_str()));
}

std::unique_ptr<CQBSession> BeginProfileSession(CDialog& dialog, const CStoreProfile& profile,
                                                const CProgramSettings& settings)
{
    std::unique_ptr<CQBSession> session(new CQBSession(nullptr, "Kestrine", settings.m_qbXmlLog.c_str()));
    if (session->BeginSession(profile.m_qbFile.c_str(), 2))
        return session;
    // The error text is copied out before the session is destroyed, then shown, and the dialog is
    // ended so the caller receives null.
    std::string error = session->GetLastError();
    session.reset();
    dialog.ShowMessageBox(error.c_str(), "Error", MB_OK | MB_ICONERROR);
    dialog.EndDialog(IDCANCEL);
    return nullptr;
}
