/*
 * Implements the registry interface on top of the Win32 registry calls. The two root keys are
 * tokens that ToHkey maps to the real roots or to redirected ones, while every other RegKey is an
 * HKEY returned by OpenKey or CreateKey. Each call returns the Win32 status code unchanged,
 * ERROR_SUCCESS on success, and PlatformRegistryApi hands one instance to the whole process.
 */
#include "common/win32/Win32Registry.h"

#include <shlwapi.h>

CWin32Registry::CWin32Registry() : m_currentUser(HKEY_CURRENT_USER), m_localMachine(HKEY_LOCAL_MACHINE) {}

// A null target restores the real root, and keys other than the two roots are ignored; a
// redirection affects every later call that goes through ToHkey.
void CWin32Registry::RedirectRoot(RegKey root, HKEY target)
{
    if (root == RegCurrentUser())
        m_currentUser = target != nullptr ? target : HKEY_CURRENT_USER;
    else if (root == RegLocalMachine())
        m_localMachine = target != nullptr ? target : HKEY_LOCAL_MACHINE;
}

HKEY CWin32Registry::ToHkey(RegKey key) const
{
    if (key == RegCurrentUser())
        return m_currentUser;
    if (key == RegLocalMachine())
        return m_localMachine;
    return reinterpret_cast<HKEY>(key);
}

namespace {

// Read access covers the enumerations; write access the values and
// subkeys, but not deleting the key itself, which goes through its parent.
const REGSAM kReadAccess = KEY_READ;
// Keys opened for writing can also be read, so one handle serves both queries and updates.
const REGSAM kWriteAccess = KEY_READ | KEY_WRITE;

// Lets uint32_t fields and arguments be passed where the API writes a DWORD; the static_assert
// stops the build if the two sizes differ.
DWORD* AsDword(uint32_t* p)
{
    static_assert(sizeof(DWORD) == sizeof(uint32_t), "DWORD is 32 bits");
    return reinterpret_cast<DWORD*>(p);
}

} // namespace

int32_t CWin32Registry::OpenKey(RegKey parent, const char* path, int writable, RegKey* key)
{
    HKEY result = nullptr;
    LONG status = RegOpenKeyExA(ToHkey(parent), path, 0, writable ? kWriteAccess : kReadAccess, &result);
    *key = status == ERROR_SUCCESS ? reinterpret_cast<RegKey>(result) : nullptr;
    return status;
}

int32_t CWin32Registry::CreateKey(RegKey parent, const char* path, RegKey* key)
{
    HKEY result = nullptr;
    LONG status = RegCreateKeyExA(ToHkey(parent), path, 0, nullptr, REG_OPTION_NON_VOLATILE, kWriteAccess, nullptr,
                                  &result, nullptr);
    *key = status == ERROR_SUCCESS ? reinterpret_cast<RegKey>(result) : nullptr;
    return status;
}

// The root tokens stand for handles this class never opened, so closing them does nothing, and a
// redirected root's handle is not closed here either.
int32_t CWin32Registry::CloseKey(RegKey key)
{
    if (key == RegCurrentUser() || key == RegLocalMachine())
        return ERROR_SUCCESS;
    return RegCloseKey(reinterpret_cast<HKEY>(key));
}

int32_t CWin32Registry::QueryInfo(RegKey key, RegKeyInfo* info)
{
    *info = RegKeyInfo{};
    return RegQueryInfoKeyA(ToHkey(key), nullptr, nullptr, nullptr, AsDword(&info->subkeys),
                            AsDword(&info->maxSubkeyLength), nullptr, AsDword(&info->values),
                            AsDword(&info->maxValueNameLength), AsDword(&info->maxValueDataLength), nullptr, nullptr);
}

int32_t CWin32Registry::QueryValue(RegKey key, const char* name, uint32_t* type, unsigned char* data, uint32_t* size)
{
    return RegQueryValueExA(ToHkey(key), name, nullptr, AsDword(type), data, AsDword(size));
}

int32_t CWin32Registry::SetValue(RegKey key, const char* name, uint32_t type, const unsigned char* data, uint32_t size)
{
    return RegSetValueExA(ToHkey(key), name, 0, type, data, size);
}

int32_t CWin32Registry::DeleteValue(RegKey key, const char* name)
{
    return RegDeleteValueA(ToHkey(key), name);
}

int32_t CWin32Registry::EnumValue(RegKey key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type,
                                  unsigned char* data, uint32_t* size)
{
    return RegEnumValueA(ToHkey(key), index, name, AsDword(nameLength), nullptr, AsDword(type), data, AsDword(size));
}

int32_t CWin32Registry::EnumKey(RegKey key, uint32_t index, char* name, uint32_t* nameLength)
{
    return RegEnumKeyExA(ToHkey(key), index, name, AsDword(nameLength), nullptr, nullptr, nullptr, nullptr);
}

int32_t CWin32Registry::DeleteKey(RegKey parent, const char* path)
{
    // RegDeleteKeyA fails for a key that still has subkeys; DeleteTree removes the whole subtree
    // instead.
    return RegDeleteKeyA(ToHkey(parent), path);
}

int32_t CWin32Registry::DeleteTree(RegKey parent, const char* path)
{
    return static_cast<int32_t>(SHDeleteKeyA(ToHkey(parent), path));
}

CRegistryApi* PlatformRegistryApi()
{
    // The instance is created on the first call and kept for the life of the process, so a
    // redirection made through it holds for every later caller.
    static CWin32Registry registry;
    return &registry;
}
