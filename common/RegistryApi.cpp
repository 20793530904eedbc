#include "common/RegistryApi.h"

#include <cstdint>

namespace {

CRegistryApi* g_registry = nullptr;

} // namespace

// The Windows values of the two predefined keys, so a handle printed in a
// trace reads the same in both builds.
RegKey RegCurrentUser()
{
    return reinterpret_cast<RegKey>(static_cast<uintptr_t>(0x80000001u));
}

RegKey RegLocalMachine()
{
    return reinterpret_cast<RegKey>(static_cast<uintptr_t>(0x80000002u));
}

CRegistryApi& Registry()
{
    return g_registry != nullptr ? *g_registry : *PlatformRegistryApi();
}

CRegistryApi* SetRegistryApi(CRegistryApi* api)
{
    CRegistryApi* previous = g_registry;
    g_registry = api;
    return previous;
}
