/*
 * Tests the move of an earlier release's machine-wide settings key into the user's key kProgram,
 * which both CProgramSettings::Load and MoveLegacySettingsKey perform. Values and subkeys are
 * copied with their types, values already in the user's key are left as they are, and the legacy
 * key is deleted afterwards. A value that fails to copy stays behind together with the keys
 * leading to it, so a later move can finish the job. The form of ScopedRegistry that takes true
 * exposes Memory(), whose FailWritesOf makes writes of a named value fail.
 */
#include <gtest/gtest.h>

#include "common/ProgramSettings.h"
#include "common/Registry.h"
#include "TestRegistry.h"

namespace {

// Path of the legacy machine-wide key; kProgram is the user-key path that the settings are moved
// to.
const std::string kLegacy = "SOFTWARE\\Vant\\Vant Tandrel";

// A legacy machine-wide key of an earlier release, with a store, and a
// user key that already holds some of the same values.
void WriteLegacyFixture()
{
    RegKey hklm = RegLocalMachine();
    RegKey hkcu = RegCurrentUser();
    reg::SetDword(hklm, kLegacy, "Run in Taskbar", 0);
    reg::SetText(hklm, kLegacy, "QB XML Log", "C:\\legacy.log");
    reg::SetDword(hklm, kLegacy, "Show Properties on Startup", 0);
    reg::SetRaw(hklm, kLegacy, "Kestrine XML Log", kRegBinary, "abc");
    // A 10000-character text checks that long values arrive whole.
    reg::SetText(hklm, kLegacy, "Big", std::string(10000, 'b'));
    reg::SetText(hklm, kLegacy + "\\{store}", "Merchant Name", "Legacy Shop");
    reg::SetText(hklm, kLegacy + "\\{store}\\Payment Method Mappings", "000", "*,1,ACC");
    reg::SetText(hklm, kLegacy + "\\{other}", "Merchant Name", "Legacy Other");
    reg::SetText(hklm, kLegacy + "\\{other}", "Log File", "C:\\other.log");

    // These two user values must survive the move; the legacy 0 and "Legacy Other" are dropped in
    // their favour.
    reg::SetDword(hkcu, kProgram, "Show Properties on Startup", 1);
    reg::SetText(hkcu, kProgram + "\\{other}", "Merchant Name", "Mine");
}

TEST(LegacyKeyMove, MovesEverythingAndTheUsersValuesWin)
{
    ScopedRegistry registry;
    WriteLegacyFixture();

    CProgramSettings settings;
    // 5 matches neither the legacy 0 nor the user's 1, so the later check shows Load read the
    // value after the move.
    settings.m_showPropertiesOnStartup = 5;
    EXPECT_EQ(kRegOk, settings.Load());

    EXPECT_FALSE(reg::KeyExists(RegLocalMachine(), kLegacy));
    RegKey hkcu = RegCurrentUser();
    EXPECT_EQ(0, reg::GetDword(hkcu, kProgram, "Run in Taskbar"));
    EXPECT_EQ(1, reg::GetDword(hkcu, kProgram, "Show Properties on Startup"));
    EXPECT_EQ("C:\\legacy.log", reg::GetText(hkcu, kProgram, "QB XML Log"));
    EXPECT_EQ(std::string(10000, 'b'), reg::GetText(hkcu, kProgram, "Big"));
    uint32_t type = 0;
    std::string bytes;
    ASSERT_TRUE(reg::GetRaw(hkcu, kProgram, "Kestrine XML Log", &type, &bytes));
    EXPECT_EQ(kRegBinary, type);
    EXPECT_EQ("abc", bytes);
    EXPECT_EQ("Legacy Shop", reg::GetText(hkcu, kProgram + "\\{store}", "Merchant Name"));
    EXPECT_EQ("*,1,ACC", reg::GetText(hkcu, kProgram + "\\{store}\\Payment Method Mappings", "000"));
    EXPECT_EQ("Mine", reg::GetText(hkcu, kProgram + "\\{other}", "Merchant Name"));
    EXPECT_EQ("C:\\other.log", reg::GetText(hkcu, kProgram + "\\{other}", "Log File"));

    // The settings read what arrived; a value of the wrong type reads as
    // missing.
    EXPECT_EQ(0, settings.m_runInTaskbar);
    EXPECT_EQ(1, settings.m_showPropertiesOnStartup);
    EXPECT_EQ("C:\\legacy.log", settings.m_qbXmlLog);
    EXPECT_EQ("", settings.m_storeXmlLog);
}

TEST(LegacyKeyMove, WithoutALegacyKeyNothingIsCreated)
{
    ScopedRegistry registry;
    CProgramSettings settings;
    // With neither key present, Load reports not found and must not create an empty user key; a
    // direct second move reports the same.
    EXPECT_EQ(kRegNotFound, settings.Load());
    EXPECT_FALSE(reg::KeyExists(RegCurrentUser(), kProgram));
    EXPECT_EQ(kRegNotFound, MoveLegacySettingsKey());
}

// A value that could not be written to the user's key must survive in the
// legacy key, and so must every key on its way.
struct FailedWriteCase {
    const char* failingValue;
    const char* keptPath; // below the legacy key
};

TEST(LegacyKeyMove, DeletesNothingThatWasNotCopied)
{
    // One failing value sits at the top of the legacy key, and one sits two subkeys down.
    const FailedWriteCase cases[] = {
        {"QB XML Log", ""},
        {"000", "\\{store}\\Payment Method Mappings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingValue);
        ScopedRegistry registry(true);
        WriteLegacyFixture();
        registry.Memory()->FailWritesOf(c.failingValue);

        EXPECT_NE(kRegOk, MoveLegacySettingsKey());
        std::string kept = kLegacy + c.keptPath;
        // Only the failed value is left at its path, because the values beside it were copied and
        // deleted, and {other}, copied in full, is gone.
        EXPECT_EQ(std::vector<std::string>{c.failingValue}, reg::ValueNames(RegLocalMachine(), kept));
        EXPECT_FALSE(reg::ValueExists(RegCurrentUser(), kProgram + c.keptPath, c.failingValue));
        // Everything else moved.
        EXPECT_EQ("Legacy Shop", reg::GetText(RegCurrentUser(), kProgram + "\\{store}", "Merchant Name"));
        EXPECT_EQ(0, reg::GetDword(RegCurrentUser(), kProgram, "Run in Taskbar"));
        EXPECT_FALSE(reg::KeyExists(RegLocalMachine(), kLegacy + "\\{other}"));

        // The next load finishes the move.
        registry.Memory()->FailWritesOf("");
        EXPECT_EQ(kRegOk, MoveLegacySettingsKey());
        EXPECT_FALSE(reg::KeyExists(RegLocalMachine(), kLegacy));
        EXPECT_TRUE(reg::ValueExists(RegCurrentUser(), kProgram + c.keptPath, c.failingValue));
    }
}

} // namespace
