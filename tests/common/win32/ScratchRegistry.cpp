// In the Windows build the settings tests run on the real registry: both
// predefined roots are redirected to fresh subkeys of a scratch key of the
// current user, "Software\Vant\Vant Tandrel Test\<process>-<n>", which is
// deleted with everything below it when the test ends. Nothing of a real
// user's settings is read or written.
#include <windows.h>

#include <shlwapi.h>

#include <cstdio>
#include <memory>

#include "common/win32/Win32Registry.h"
#include "../TestRegistry.h"

namespace {

const char kScratchParent[] = "Software\\Vant\\Vant Tandrel Test";

// Deletes a key only when nothing at all is left in it.
void DeleteIfEmpty(const char* path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD subkeys = 1, values = 1;
    LONG status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                   nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS && subkeys == 0 && values == 0)
        RegDeleteKeyA(HKEY_CURRENT_USER, path);
}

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
        EXPECT_EQ(ERROR_SUCCESS, SHDeleteKeyA(HKEY_CURRENT_USER, m_path));
        DeleteIfEmpty(kScratchParent);
        DeleteIfEmpty("Software\\Vant");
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
