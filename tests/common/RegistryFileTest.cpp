// The native end-to-end driver's registry file: each change reaches the file
// at once, so a driver killed during a synchronization leaves every setting
// it wrote before, as the Windows registry does.
#include "tools/e2e/RegistryFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/TempPath.h"
#include "common/MemoryRegistry.h"

namespace {

// What a fresh registry loaded from the file holds under the key.
std::string Reloaded(const std::string& path, const char* keyPath, const char* name)
{
    CMemoryRegistry fresh;
    if (!LoadRegistryFile(fresh, path))
        return "(unreadable)";
    RegKey key = nullptr;
    if (fresh.OpenKey(RegCurrentUser(), keyPath, 0, &key) != kRegOk)
        return "(no key)";
    char data[64] = {};
    uint32_t size = sizeof data;
    uint32_t type = 0;
    const int32_t status = fresh.QueryValue(key, name, &type, reinterpret_cast<unsigned char*>(data), &size);
    fresh.CloseKey(key);
    return status == kRegOk ? std::string(data) : "(no value)";
}

TEST(RegistryFile, EveryChangeIsInTheFileAtOnce)
{
    const std::string path = UniqueTempPath("registry-file", ".txt");
    CMemoryRegistry memory;
    CWriteThroughRegistry registry(memory, path);
    RegKey key = nullptr;
    ASSERT_EQ(kRegOk, registry.CreateKey(RegCurrentUser(), "Software\\Vant\\Store", &key));
    const char order[] = "1010";
    ASSERT_EQ(kRegOk, registry.SetValue(key, "Last Order", kRegSz, reinterpret_cast<const unsigned char*>(order),
                                        sizeof order));
    // No save at exit: the file already holds the value.
    EXPECT_EQ("1010", Reloaded(path, "Software\\Vant\\Store", "Last Order"));

    ASSERT_EQ(kRegOk, registry.DeleteValue(key, "Last Order"));
    EXPECT_EQ("(no value)", Reloaded(path, "Software\\Vant\\Store", "Last Order"));
    registry.CloseKey(key);
    ASSERT_EQ(kRegOk, registry.DeleteTree(RegCurrentUser(), "Software\\Vant"));
    EXPECT_EQ("(no key)", Reloaded(path, "Software\\Vant\\Store", "Last Order"));

    // The file is written beside and renamed: nothing is left over.
    EXPECT_FALSE(std::ifstream(path + ".new").good());
    EXPECT_TRUE(registry.Healthy());
    std::remove(path.c_str());
}

TEST(RegistryFile, AFileThatCannotBeWrittenIsReportedAndTheChangeKept)
{
    CMemoryRegistry memory;
    CWriteThroughRegistry registry(memory, UniqueTempPath("no-such-folder", "") + "/registry.txt");
    RegKey key = nullptr;
    const char text[] = "x";
    ASSERT_EQ(kRegOk, registry.CreateKey(RegCurrentUser(), "Software\\Vant", &key));
    EXPECT_EQ(kRegOk, registry.SetValue(key, "Name", kRegSz, reinterpret_cast<const unsigned char*>(text), sizeof text));
    EXPECT_FALSE(registry.Healthy());
    char data[8] = {};
    uint32_t size = sizeof data;
    uint32_t type = 0;
    EXPECT_EQ(kRegOk, memory.QueryValue(key, "Name", &type, reinterpret_cast<unsigned char*>(data), &size));
    registry.CloseKey(key);
}

}  // namespace
