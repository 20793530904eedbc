// The connections a profile dialog opens while it is shown: the profile's
// store and its QuickBooks company file, each traced where the program
// settings say.
#pragma once

#include <memory>

class CDialog;
class CProgramSettings;
class CQBSession;
class CStoreClient;
class CStoreProfile;

std::unique_ptr<CStoreClient> OpenProfileStore(const CStoreProfile& profile, const CProgramSettings& settings);

// A session with the profile's company file begun. When it cannot be begun:
// null, after the session has been closed, its error shown and the dialog
// ended with IDCANCEL (nothing in the dialog could be filled).
std::unique_ptr<CQBSession> BeginProfileSession(CDialog& dialog, const CStoreProfile& profile,
                                                const CProgramSettings& settings);
