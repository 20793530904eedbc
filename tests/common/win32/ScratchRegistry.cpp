// In the Windows build the settings tests run on the real registry: both
// predefined roots are redirected to fresh subkeys of a scratch key of the
// current user, "Software\Vant\Vant Tandrel Test\<process>-<n>", which is
// deleted with everything below it when the test ends (its parents stay). Nothing of a real
// user's settings is read or written.
#include <windows.h>

#include <shlwapi.h>

#include <cstdio>
#include <memory>

#include "common/win32/Win32Registry.h"
#include "../TestRegistry.h"

namespace {

const char kScratchParent[] = "Software\\Vant\\Vant Tandrel Test";

class CScratchRegistry : public CWin32Registry {
public:
    CScratchRegistry() : m_currentUser(nullptr), m_localMachine(nullptr)
    {
        static int counter = 0;
        std::snprintf(m_path, sizeof m_path, "%s\\%lu-%d", kScratchParent, GetCurrentProcessId(), ++counter);
        SHDeleteKeyA(HKEY_CURRENT_USER, m_path);
        std::string user = std::string(m_path) + "\\HKEY_CURRENT_USER";
        std::string machine = std::string(m_path) + "\\HKEY_LOCAL_MACHINE";
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, user.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &m_currentUser, nullptr));
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, machine.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &m_localMachine, nullptr));
        RedirectRoot(RegCurrentUser(), m_currentUser);
        RedirectRoot(RegLocalMachine(), m_localMachine);
    }

    ~CScratchRegistry() override
    {
        RegCloseKey(m_currentUser);
        RegCloseKey(m_localMachine);
        // Only this test's own key goes: the parents stay, because the test
        // programs share one prefix and another may be creating a key below
        // them right now (Wine then fails its create with "key deleted").
        EXPECT_EQ(ERROR_SUCCESS, SHDeleteKeyA(HKEY_CURRENT_USER, m_path));
    }

private:
    char m_path[256];
    HKEY m_currentUser;
    HKEY m_localMachine;
};

std::unique_ptr<CRegistryApi> MakeScratchRegistry()
{
    return std::unique_ptr<CRegistryApi>(new CScratchRegistry());
}

const bool kScratchRegistryInstalled = (TestRegistryFactory() = &MakeScratchRegistry, true);

} // namespace
