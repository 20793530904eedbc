// The Windows registry layer itself, on the real roots: only scratch keys
// below "Software\Vant\Vant Tandrel Test" are written, and deleted again.
#include <windows.h>

#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "common/PlatformHooks.h"
#include "common/Registry.h"
#include "common/StoreProfile.h"
#include "common/win32/Win32Registry.h"
#include "../TestRegistry.h"

namespace {

// Every key these tests write lies below this current-user prefix.
const std::string kScratch = "Software\\Vant\\Vant Tandrel Test";

class Win32Registry : public ::testing::Test {
protected:
    // The constructor installs m_registry as the active registry layer and keeps the previous one,
    // which the destructor restores. The tag combines the process id and the test name, so
    // programs running at the same time use different keys.
    Win32Registry()
        : m_previous(SetRegistryApi(&m_registry)),
          m_tag(std::to_string(GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()),
          m_source(kScratch + "\\" + m_tag + "-legacy"),
          m_target(kScratch + "\\" + m_tag + "-user")
    {
    }
    ~Win32Registry() override
    {
        // The source is removed from both roots: the move test writes it under the local-machine
        // root, while the not-found test names it under the current user.
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, m_source.c_str());
        SHDeleteKeyA(HKEY_CURRENT_USER, m_source.c_str());
        // The shared parents stay: other test programs of the prefix may be
        // creating keys below them at this moment.
        SHDeleteKeyA(HKEY_CURRENT_USER, m_target.c_str());
        SetRegistryApi(m_previous);
    }

    CWin32Registry m_registry;
    CRegistryApi* m_previous;
    std::string m_tag;
    std::string m_source;
    std::string m_target;
};

TEST_F(Win32Registry, TheWindowsBuildUsesTheWindowsRegistry)
{
    EXPECT_NE(nullptr, dynamic_cast<CWin32Registry*>(PlatformRegistryApi()));
}

TEST_F(Win32Registry, MovesAMachineKeyIntoTheUsersKey)
{
    CRegKeyHolder probe;
    // Creating the source under the local-machine root needs write access there, which an ordinary
    // account may lack.
    if (probe.Create(RegLocalMachine(), m_source.c_str()) != kRegOk)
        GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable here";
    probe.Close();

    reg::SetDword(RegLocalMachine(), m_source, "Run in Taskbar", 0);
    reg::SetText(RegLocalMachine(), m_source, "QB XML Log", "C:\\legacy.log");
    // A 9000-character text value checks that large values are copied whole.
    reg::SetText(RegLocalMachine(), m_source, "Big", std::string(9000, 'b'));
    reg::SetRaw(RegLocalMachine(), m_source, "Odd", kRegBinary, "\x01\x02");
    reg::SetText(RegLocalMachine(), m_source + "\\{store}\\Field Mappings\\Customers", "000", "login,name,288");
    reg::SetText(RegLocalMachine(), m_source + "\\{store}", "Merchant Name", "Legacy");
    // The target already holds "Run in Taskbar" = 1. After the move it still reads 1, so an
    // existing user value wins over the machine's 0.
    reg::SetDword(RegCurrentUser(), m_target, "Run in Taskbar", 1);

    EXPECT_EQ(kRegOk, MoveRegistryTree(RegLocalMachine(), m_source.c_str(), RegCurrentUser(), m_target.c_str()));

    // After a successful move the source has no values or subkeys left.
    EXPECT_TRUE(reg::ValueNames(RegLocalMachine(), m_source).empty());
    EXPECT_TRUE(reg::SubkeyNames(RegLocalMachine(), m_source).empty());
    EXPECT_EQ(1, reg::GetDword(RegCurrentUser(), m_target, "Run in Taskbar"));
    EXPECT_EQ("C:\\legacy.log", reg::GetText(RegCurrentUser(), m_target, "QB XML Log"));
    EXPECT_EQ(std::string(9000, 'b'), reg::GetText(RegCurrentUser(), m_target, "Big"));
    uint32_t type = 0;
    std::string bytes;
    ASSERT_TRUE(reg::GetRaw(RegCurrentUser(), m_target, "Odd", &type, &bytes));
    EXPECT_EQ(kRegBinary, type);
    EXPECT_EQ("\x01\x02", bytes);
    EXPECT_EQ("login,name,288", reg::GetText(RegCurrentUser(), m_target + "\\{store}\\Field Mappings\\Customers", "000"));
    EXPECT_EQ("Legacy", reg::GetText(RegCurrentUser(), m_target + "\\{store}", "Merchant Name"));
}

TEST_F(Win32Registry, ASourceThatCannotBeOpenedCreatesNothing)
{
    EXPECT_EQ(kRegNotFound, MoveRegistryTree(RegCurrentUser(), m_source.c_str(), RegCurrentUser(), m_target.c_str()));
    // A failed move must not leave an empty target key behind.
    EXPECT_FALSE(reg::KeyExists(RegCurrentUser(), m_target));
}

TEST_F(Win32Registry, ANewStoreKeyComesFromCoCreateGuid)
{
    CStoreProfile a(nullptr);
    CStoreProfile b(nullptr);
    const std::string& key = a.GetStoreKey();
    // The length of 38 is 32 hex digits, 4 dashes and the two braces.
    ASSERT_EQ(38u, key.size());
    EXPECT_NE(key, b.GetStoreKey());
    EXPECT_EQ('{', key[0]);
    EXPECT_EQ('}', key[37]);
    // The third group is written in lower case, the others in upper case.
    for (size_t i = 1; i < 37; ++i) {
        char c = key[i];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            EXPECT_EQ(i >= 15 && i < 19, std::islower(static_cast<unsigned char>(c)) != 0) << key;
        }
    }
    EXPECT_EQ(24u, a.GetStoreCode().size());
}

} // namespace
