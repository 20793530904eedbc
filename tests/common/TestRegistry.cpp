/*
 * Supplies the registry that tests run on and helpers that write and read values through it.
 * ScopedRegistry builds a registry from the replaceable factory, or always the in-memory one. It
 * installs that registry with SetRegistryApi, keeping the one it replaced. On destruction it puts
 * the old one back and, for the in-memory registry, expects every key handle to be closed. The reg
 * helpers open or create a key with CRegKeyHolder and go through Registry(). Writers assert on
 * failure; readers report it as false, an empty list or a marker value.
 */
#include "TestRegistry.h"

#include <cstring>

#include "common/Registry.h"

namespace {

std::unique_ptr<CRegistryApi> MakeMemoryRegistry()
{
    return std::unique_ptr<CRegistryApi>(new CMemoryRegistry());
}

} // namespace

TestRegistryMaker& TestRegistryFactory()
{
    // Initialised once with the in-memory maker. Returning a reference lets a build assign another
    // maker before any ScopedRegistry is made.
    static TestRegistryMaker maker = &MakeMemoryRegistry;
    return maker;
}

// The initialisers rely on the members' declared order: m_api must exist before it is cast and
// installed. m_memory is null when the factory's registry is not a CMemoryRegistry.
ScopedRegistry::ScopedRegistry(bool memoryOnly)
    : m_api(memoryOnly ? MakeMemoryRegistry() : TestRegistryFactory()()),
      m_memory(dynamic_cast<CMemoryRegistry*>(m_api.get())),
      m_previous(SetRegistryApi(m_api.get()))
{
}

ScopedRegistry::~ScopedRegistry()
{
    // The registry is uninstalled first. m_api still owns it until after this body, so m_memory
    // stays valid for the open-handle check.
    SetRegistryApi(m_previous);
    if (m_memory != nullptr) {
        EXPECT_EQ(0, m_memory->OpenHandles()) << "a key was left open";
    }
}

namespace reg {

void SetRaw(RegKey root, const std::string& path, const char* name, uint32_t type, const std::string& bytes)
{
    CRegKeyHolder key;
    // An ASSERT in a void helper returns only from the helper, so the calling test goes on after a
    // failed write.
    ASSERT_EQ(kRegOk, key.Create(root, path.c_str())) << path;
    ASSERT_EQ(kRegOk, Registry().SetValue(key.Get(), name, type, reinterpret_cast<const unsigned char*>(bytes.data()),
                                          static_cast<uint32_t>(bytes.size())));
}

void SetText(RegKey root, const std::string& path, const char* name, const std::string& text)
{
    // The length is one past the text, so the terminating NUL is stored: "Oslo" becomes 5 bytes.
    // GetText later expects that NUL.
    SetRaw(root, path, name, kRegSz, std::string(text.c_str(), text.size() + 1));
}

void SetDword(RegKey root, const std::string& path, const char* name, int value)
{
    CRegKeyHolder key;
    ASSERT_EQ(kRegOk, key.Create(root, path.c_str())) << path;
    ASSERT_EQ(kRegOk, WriteRegDword(key.Get(), name, value));
}

bool KeyExists(RegKey root, const std::string& path)
{
    CRegKeyHolder key;
    return key.Open(root, path.c_str(), 0) == kRegOk;
}

bool ValueExists(RegKey root, const std::string& path, const char* name)
{
    uint32_t type = 0;
    std::string bytes;
    // The type and bytes are thrown away, so any value that can be read counts as existing.
    return GetRaw(root, path, name, &type, &bytes);
}

bool GetRaw(RegKey root, const std::string& path, const char* name, uint32_t* type, std::string* bytes)
{
    CRegKeyHolder key;
    if (key.Open(root, path.c_str(), 0) != kRegOk)
        return false;
    uint32_t size = 0;
    // This first query passes no buffer and only learns the value's size, which sizes the buffer
    // for the second query.
    if (Registry().QueryValue(key.Get(), name, type, nullptr, &size) != kRegOk)
        return false;
    // The extra byte keeps the buffer non-empty, so a zero-size value still passes a real pointer
    // rather than repeating the size query.
    std::vector<unsigned char> data(size + 1);
    if (Registry().QueryValue(key.Get(), name, type, data.data(), &size) != kRegOk)
        return false;
    // After the second query, size holds the byte count actually returned, and that count is what
    // gets copied.
    bytes->assign(reinterpret_cast<const char*>(data.data()), size);
    return true;
}

std::string GetText(RegKey root, const std::string& path, const char* name)
{
    uint32_t type = 0;
    std::string bytes;
    if (!GetRaw(root, path, name, &type, &bytes))
        return "<missing>";
    if (type != kRegSz)
        return "<type " + std::to_string(type) + ">";
    if (bytes.empty() || bytes.back() != '\0')
        return "<no NUL>";
    // Only the final NUL is dropped: "Oslo\0" gives "Oslo". Any embedded NUL stays.
    return bytes.substr(0, bytes.size() - 1);
}

int GetDword(RegKey root, const std::string& path, const char* name)
{
    uint32_t type = 0;
    std::string bytes;
    // A stored value of -99999 reads the same as a missing or mistyped one.
    if (!GetRaw(root, path, name, &type, &bytes) || type != kRegDword || bytes.size() != 4)
        return -99999;
    int32_t value;
    // memcpy reads the four bytes in host order without assuming they are aligned.
    std::memcpy(&value, bytes.data(), 4);
    return value;
}

std::vector<std::string> ValueNames(RegKey root, const std::string& path)
{
    std::vector<std::string> names;
    CRegKeyHolder key;
    if (key.Open(root, path.c_str(), 0) != kRegOk)
        return names;
    for (uint32_t i = 0;; ++i) {
        char name[1024];
        // length is reset on every pass because it is an in/out size for the call.
        uint32_t length = sizeof name;
        if (Registry().EnumValue(key.Get(), i, name, &length, nullptr, nullptr, nullptr) != kRegOk)
            break;
        // The name is taken by its returned length, not by searching for a NUL.
        names.push_back(std::string(name, length));
    }
    return names;
}

std::vector<std::string> SubkeyNames(RegKey root, const std::string& path)
{
    std::vector<std::string> names;
    CRegKeyHolder key;
    if (key.Open(root, path.c_str(), 0) != kRegOk)
        return names;
    for (uint32_t i = 0;; ++i) {
        std::string name;
        // Indexes run from 0 until the first failing read; any failure ends the list.
        if (ReadRegSubkeyName(key.Get(), i, name) != kRegOk)
            break;
        names.push_back(name);
    }
    return names;
}

} // namespace reg
