// The registry behaviours the settings code relies on. In the Windows build
// these run on the real registry, so they also hold the in-memory registry
// of the native tests to what Windows does.
#include "common/RegistryApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "TestRegistry.h"

namespace {

// Every test works under this path, under the current user's root and, in the last test, the local
// machine's root as well.
const std::string kBase = "Software\\Vant\\Api";

TEST(RegistryApi, NamesCompareWithoutRegardToCase)
{
    ScopedRegistry registry;
    // Written in one case and, below, opened and queried with path and name in other cases;
    // opening with 0 gives read access.
    reg::SetText(RegCurrentUser(), kBase + "\\Store", "Merchant Name", "Shop");

    CRegKeyHolder key;
    ASSERT_EQ(kRegOk, key.Open(RegCurrentUser(), "SOFTWARE\\vant\\API\\store", 0));
    unsigned char data[16] = {};
    uint32_t size = sizeof data;
    uint32_t type = 0;
    ASSERT_EQ(kRegOk, registry.Api().QueryValue(key.Get(), "MERCHANT name", &type, data, &size));
    EXPECT_EQ(kRegSz, type);
    // The stored text includes its terminating zero, and the buffer starts zeroed, so STREQ reads
    // exactly "Shop".
    EXPECT_STREQ("Shop", reinterpret_cast<const char*>(data));

    // Creating an existing key under another case opens it: no second key.
    CRegKeyHolder again;
    ASSERT_EQ(kRegOk, again.Create(RegCurrentUser(), (kBase + "\\STORE").c_str()));
    // Only one subkey exists, and it keeps the case of its first creation.
    EXPECT_EQ(std::vector<std::string>{"Store"}, reg::SubkeyNames(RegCurrentUser(), kBase));
}

TEST(RegistryApi, MissingKeysAndValuesAreNotFound)
{
    ScopedRegistry registry;
    CRegKeyHolder key;
    // A failed open leaves the holder empty, so it tests false.
    EXPECT_EQ(kRegNotFound, key.Open(RegCurrentUser(), (kBase + "\\Nothing").c_str(), 0));
    EXPECT_FALSE(key);
    ASSERT_EQ(kRegOk, key.Create(RegCurrentUser(), kBase.c_str()));
    uint32_t size = 0;
    // With null type and data pointers the call only asks for the size, and it still reports
    // kRegNotFound for a missing value.
    EXPECT_EQ(kRegNotFound, registry.Api().QueryValue(key.Get(), "Nothing", nullptr, nullptr, &size));
    EXPECT_EQ(kRegNotFound, registry.Api().DeleteValue(key.Get(), "Nothing"));
    // Only failure is required here, not a particular code.
    EXPECT_NE(kRegOk, registry.Api().DeleteTree(key.Get(), "Nothing"));
}

TEST(RegistryApi, ShortBuffersGiveMoreDataAndTheSizeNeeded)
{
    ScopedRegistry registry;
    reg::SetText(RegCurrentUser(), kBase, "LongValueName", "0123456789");
    CRegKeyHolder key;
    ASSERT_EQ(kRegOk, key.Open(RegCurrentUser(), kBase.c_str(), 0));

    unsigned char data[4];
    uint32_t size = sizeof data;
    // "0123456789" is ten characters plus the terminating zero, 11 bytes. The 4-byte buffer gives
    // kRegMoreData and sets size to the 11 needed.
    EXPECT_EQ(kRegMoreData, registry.Api().QueryValue(key.Get(), "LongValueName", nullptr, data, &size));
    EXPECT_EQ(11u, size);

    char name[64];
    // "LongValueName" has 13 characters, so 5 is too short.
    uint32_t nameLength = 5; // too short for the name
    size = sizeof data;
    EXPECT_EQ(kRegMoreData, registry.Api().EnumValue(key.Get(), 0, name, &nameLength, nullptr, data, &size));

    nameLength = sizeof name;
    size = sizeof data; // long enough for the name, not for the data
    EXPECT_EQ(kRegMoreData, registry.Api().EnumValue(key.Get(), 0, name, &nameLength, nullptr, data, &size));

    unsigned char big[64];
    nameLength = sizeof name;
    size = sizeof big;
    uint32_t type = 0;
    ASSERT_EQ(kRegOk, registry.Api().EnumValue(key.Get(), 0, name, &nameLength, &type, big, &size));
    // The name length comes back without a terminating zero, 13, while the data size counts it,
    // 11.
    EXPECT_EQ(13u, nameLength);
    EXPECT_EQ(11u, size);
    EXPECT_EQ(kRegSz, type);
    nameLength = sizeof name;
    // Index 1 is past the only value; no buffers are needed to learn that.
    EXPECT_EQ(kRegNoMoreItems, registry.Api().EnumValue(key.Get(), 1, name, &nameLength, nullptr, nullptr, nullptr));

    RegKeyInfo info{};
    ASSERT_EQ(kRegOk, registry.Api().QueryInfo(key.Get(), &info));
    EXPECT_EQ(1u, info.values);
    EXPECT_EQ(13u, info.maxValueNameLength);
    // Only a lower bound is required for the largest data size.
    EXPECT_GE(info.maxValueDataLength, 11u);
}

// A key of one value per linked record changes a value at a time: a deleted
// value is gone, one written again reads back as last written, whatever its
// case, and the others keep theirs.
TEST(RegistryApi, ValuesDeletedAndWrittenAgainReadBackAsLastWritten)
{
    ScopedRegistry registry;
    for (const char* name : {"a", "b", "c", "d"})
        reg::SetText(RegCurrentUser(), kBase, name, std::string(name) + "1");
    CRegKeyHolder key;
    ASSERT_EQ(kRegOk, key.Open(RegCurrentUser(), kBase.c_str(), 1));
    // Deleting by "B" removes the value written as "b".
    ASSERT_EQ(kRegOk, registry.Api().DeleteValue(key.Get(), "B"));
    ASSERT_EQ(kRegOk, registry.Api().DeleteValue(key.Get(), "c"));
    reg::SetText(RegCurrentUser(), kBase, "e", "e1");
    // Writing "D" overwrites "d": the listing keeps the name "d" and its place, and the new "e"
    // follows.
    reg::SetText(RegCurrentUser(), kBase, "D", "d2");
    EXPECT_EQ((std::vector<std::string>{"a", "d", "e"}), reg::ValueNames(RegCurrentUser(), kBase));

    // Written after the listing check; with "b" gone this makes four values, which QueryInfo must
    // count.
    reg::SetText(RegCurrentUser(), kBase, "C", "c2");
    EXPECT_EQ("a1", reg::GetText(RegCurrentUser(), kBase, "a"));
    // This is the text reg::GetText gives for an absent value.
    EXPECT_EQ("<missing>", reg::GetText(RegCurrentUser(), kBase, "b"));
    EXPECT_EQ("c2", reg::GetText(RegCurrentUser(), kBase, "c"));
    EXPECT_EQ("d2", reg::GetText(RegCurrentUser(), kBase, "d"));
    EXPECT_EQ("e1", reg::GetText(RegCurrentUser(), kBase, "e"));
    RegKeyInfo info{};
    ASSERT_EQ(kRegOk, registry.Api().QueryInfo(key.Get(), &info));
    EXPECT_EQ(4u, info.values);
}

// A pair's agreement is deleted and kept again within one run, before any
// enumeration of the key: the next start enumerates it, as last written.
TEST(RegistryApi, AValueDeletedAndWrittenAgainBeforeAnEnumerationIsEnumerated)
{
    ScopedRegistry registry;
    for (const char* name : {"a", "b", "c"})
        reg::SetText(RegCurrentUser(), kBase, name, std::string(name) + "1");
    CRegKeyHolder key;
    ASSERT_EQ(kRegOk, key.Open(RegCurrentUser(), kBase.c_str(), 1));
    ASSERT_EQ(kRegOk, registry.Api().DeleteValue(key.Get(), "b"));
    reg::SetText(RegCurrentUser(), kBase, "B", "b2");
    // After "b" is deleted and "B" written, the value may be listed in either case at any
    // position, so first letters are lowered and the list sorted before comparing.
    std::vector<std::string> names = reg::ValueNames(RegCurrentUser(), kBase);
    for (std::string& name : names)
        name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names);
    EXPECT_EQ("b2", reg::GetText(RegCurrentUser(), kBase, "b"));
    RegKeyInfo info{};
    ASSERT_EQ(kRegOk, registry.Api().QueryInfo(key.Get(), &info));
    // Exactly three values: nothing is left of the deleted "b" beside the new one.
    EXPECT_EQ(3u, info.values);
}

TEST(RegistryApi, AKeyWithSubkeysIsDeletedOnlyAsATree)
{
    ScopedRegistry registry;
    reg::SetText(RegCurrentUser(), kBase + "\\Parent\\Child", "V", "x");
    reg::SetText(RegCurrentUser(), kBase + "\\Parent", "V", "x");

    CRegKeyHolder base;
    ASSERT_EQ(kRegOk, base.Open(RegCurrentUser(), kBase.c_str(), 1));
    // DeleteKey refuses a key that has subkeys, and the child is still there afterwards.
    EXPECT_NE(kRegOk, registry.Api().DeleteKey(base.Get(), "Parent"));
    EXPECT_TRUE(reg::KeyExists(RegCurrentUser(), kBase + "\\Parent\\Child"));

    // A key without subkeys goes with its values.
    EXPECT_EQ(kRegOk, registry.Api().DeleteKey(base.Get(), "Parent\\Child"));
    EXPECT_FALSE(reg::KeyExists(RegCurrentUser(), kBase + "\\Parent\\Child"));

    reg::SetText(RegCurrentUser(), kBase + "\\Parent\\Child\\Grandchild", "V", "x");
    // DeleteTree removes Parent together with the two levels rebuilt beneath it.
    EXPECT_EQ(kRegOk, registry.Api().DeleteTree(base.Get(), "Parent"));
    EXPECT_FALSE(reg::KeyExists(RegCurrentUser(), kBase + "\\Parent"));
}

TEST(RegistryApi, AReadOnlyKeyRefusesWrites)
{
    ScopedRegistry registry;
    reg::SetText(RegCurrentUser(), kBase, "V", "x");
    CRegKeyHolder key;
    ASSERT_EQ(kRegOk, key.Open(RegCurrentUser(), kBase.c_str(), 0));
    unsigned char one[4] = {1, 0, 0, 0};
    // A key opened with 0 refuses both a new value and a delete, and the old value is unchanged.
    EXPECT_NE(kRegOk, registry.Api().SetValue(key.Get(), "W", kRegDword, one, 4));
    EXPECT_NE(kRegOk, registry.Api().DeleteValue(key.Get(), "V"));
    EXPECT_EQ("x", reg::GetText(RegCurrentUser(), kBase, "V"));
}

TEST(RegistryApi, AHandleOutlivesItsDeletedKey)
{
    ScopedRegistry registry;
    reg::SetText(RegCurrentUser(), kBase + "\\Gone", "V", "x");
    CRegKeyHolder key;
    // Opened for writing before the tree is deleted through a second handle.
    ASSERT_EQ(kRegOk, key.Open(RegCurrentUser(), (kBase + "\\Gone").c_str(), 1));
    CRegKeyHolder base;
    ASSERT_EQ(kRegOk, base.Open(RegCurrentUser(), kBase.c_str(), 1));
    ASSERT_EQ(kRegOk, registry.Api().DeleteTree(base.Get(), "Gone"));

    unsigned char one[4] = {1, 0, 0, 0};
    // The write through the stale handle returns kRegKeyDeleted and does not create the key again.
    EXPECT_EQ(kRegKeyDeleted, registry.Api().SetValue(key.Get(), "W", kRegDword, one, 4));
    EXPECT_FALSE(reg::KeyExists(RegCurrentUser(), kBase + "\\Gone"));
}

TEST(RegistryApi, SubkeysEnumerateInNameOrder)
{
    ScopedRegistry registry;
    // Created in the order b, C, a; listed in order of names compared without regard to case, with
    // each name's case kept.
    for (const char* name : {"b", "C", "a"})
        reg::SetText(RegCurrentUser(), kBase + "\\" + name, "V", "x");
    EXPECT_EQ((std::vector<std::string>{"a", "b", "C"}), reg::SubkeyNames(RegCurrentUser(), kBase));
}

TEST(RegistryApi, TheRootsAreSeparate)
{
    ScopedRegistry registry;
    // The same path and value name under each root hold different texts without overwriting each
    // other.
    reg::SetText(RegLocalMachine(), kBase, "V", "machine");
    reg::SetText(RegCurrentUser(), kBase, "V", "user");
    EXPECT_EQ("machine", reg::GetText(RegLocalMachine(), kBase, "V"));
    EXPECT_EQ("user", reg::GetText(RegCurrentUser(), kBase, "V"));
}

} // namespace
