// The registry the settings tests run on: an in-memory registry, or in the
// Windows build the real registry redirected to a scratch key of the
// current user (tests/common/win32). Each test gets a registry of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/MemoryRegistry.h"
#include "common/RegistryApi.h"

typedef std::unique_ptr<CRegistryApi> (*TestRegistryMaker)();
// The maker of the build's test registry; the Windows tests replace it.
TestRegistryMaker& TestRegistryFactory();

// Installs a registry for the test's life: the build's test registry, or
// the in-memory one when a test needs its faults.
class ScopedRegistry {
public:
    explicit ScopedRegistry(bool memoryOnly = false);
    ~ScopedRegistry();
    CRegistryApi& Api() { return *m_api; }
    // Null unless the registry is the in-memory one.
    CMemoryRegistry* Memory() { return m_memory; }

private:
    std::unique_ptr<CRegistryApi> m_api;
    CMemoryRegistry* m_memory;
    CRegistryApi* m_previous;
};

// Fixtures and checks over paths below a root ("Software\\Vant\\...").
namespace reg {

void SetRaw(RegKey root, const std::string& path, const char* name, uint32_t type, const std::string& bytes);
void SetText(RegKey root, const std::string& path, const char* name, const std::string& text);
void SetDword(RegKey root, const std::string& path, const char* name, int value);

bool KeyExists(RegKey root, const std::string& path);
bool ValueExists(RegKey root, const std::string& path, const char* name);
// The value's type and raw bytes; false when it cannot be read.
bool GetRaw(RegKey root, const std::string& path, const char* name, uint32_t* type, std::string* bytes);
// A REG_SZ's text without its NUL ("<missing>" or "<type N>" otherwise).
std::string GetText(RegKey root, const std::string& path, const char* name);
// A REG_DWORD (-99999 when missing or of another type).
int GetDword(RegKey root, const std::string& path, const char* name);

std::vector<std::string> ValueNames(RegKey root, const std::string& path);
std::vector<std::string> SubkeyNames(RegKey root, const std::string& path);

} // namespace reg

// The program key and a store's subkey under it (defined here, so other
// files' namespace-scope paths can be built from it at start-up).
const std::string kProgram = "Software\\Vant\\Vant Tandrel";
inline std::string StorePath(const std::string& storeKey)
{
    return kProgram + "\\" + storeKey;
}
