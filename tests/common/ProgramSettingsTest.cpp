/*
 * Tests that CProgramSettings keeps its values under the kProgram key of the current user's
 * registry, and that each test starts on a registry with no such key. Save creates the key. The
 * three other Save calls return kRegNotFound until it exists, and after all four the key holds
 * exactly the names, types and defaults of kDefaults. The member-pointer tables kProgramFlags,
 * kProgramCounters, kRetrievePaymentOptions and kRetrievePaymentWindow drive a round trip of every
 * group. Further cases pin the cents encoding of the order total, how the module version text is
 * parsed, and that a value of the wrong type leaves the default.
 */
#include "common/ProgramSettings.h"

#include <gtest/gtest.h>

#include "common/Registry.h"
#include "TestRegistry.h"

namespace {

// Every value of the program key: its name, its type and what a new
// object writes.
struct StoredValue {
    const char* name;
    // Either kRegDword or kRegSz; it chooses whether the test compares number or text.
    uint32_t type;
    // Expected number for a kRegDword entry; ignored for text.
    int number;
    // Expected text for a kRegSz entry, nullptr for a number.
    const char* text;
};
// Twenty-five entries; the first test also requires the key to hold exactly this many value names,
// so a value written by no entry here fails it.
const StoredValue kDefaults[] = {
    {"Display Account Numbers", kRegDword, 0, nullptr},
    {"Show Properties on Startup", kRegDword, 1, nullptr},
    {"Run in Taskbar", kRegDword, 1, nullptr},
    {"Use Add Store Wizard", kRegDword, 1, nullptr},
    {"QB XML Log", kRegSz, 0, ""},
    {"Kestrine XML Log", kRegSz, 0, ""},
    {"Products Added to QB", kRegDword, 0, nullptr},
    {"Products Added to Kestrine", kRegDword, 0, nullptr},
    {"Products Updated in QB", kRegDword, 0, nullptr},
    {"Products Updated in Kestrine", kRegDword, 0, nullptr},
    {"Customers Added to QB", kRegDword, 0, nullptr},
    {"Customers Added to Kestrine", kRegDword, 0, nullptr},
    {"Customers Updated in QB", kRegDword, 0, nullptr},
    {"Customers Updated in Kestrine", kRegDword, 0, nullptr},
    {"Orders Downloaded", kRegDword, 0, nullptr},
    {"Order Total", kRegDword, 0, nullptr},
    {"Last Product", kRegSz, 0, "n/a"},
    {"Last Customer", kRegSz, 0, "n/a"},
    {"Last Order", kRegSz, 0, "n/a"},
    {"Retrieve Payment Type", kRegDword, 0, nullptr},
    {"Retrieve Payment Processing", kRegDword, 0, nullptr},
    {"Retrieve Payment Display X", kRegDword, 0, nullptr},
    {"Retrieve Payment Display Y", kRegDword, 0, nullptr},
    {"Retrieve Payment Display Width", kRegDword, 440, nullptr},
    {"Retrieve Payment Display Height", kRegDword, 240, nullptr},
};

TEST(ProgramSettings, WritesEveryValueWithItsNameTypeAndDefault)
{
    // The second test shows that the key is absent at this point, so every value read below was
    // written by these four calls.
    ScopedRegistry registry;
    CProgramSettings settings;
    // Save goes first because the other three calls need the key it creates.
    EXPECT_EQ(kRegOk, settings.Save());
    EXPECT_EQ(kRegOk, settings.SaveStatistics());
    EXPECT_EQ(kRegOk, settings.SaveRetrievePaymentOptions());
    EXPECT_EQ(kRegOk, settings.SaveRetrievePaymentWindow());

    for (const auto& v : kDefaults) {
        // Names the value in any failure message from this iteration.
        SCOPED_TRACE(v.name);
        if (v.type == kRegDword)
            EXPECT_EQ(v.number, reg::GetDword(RegCurrentUser(), kProgram, v.name));
        else
            EXPECT_EQ(v.text, reg::GetText(RegCurrentUser(), kProgram, v.name));
    }
    // Nothing else: the module values are never written.
    EXPECT_EQ(sizeof kDefaults / sizeof kDefaults[0], reg::ValueNames(RegCurrentUser(), kProgram).size());
    // The module members are only loaded, never saved, so a new object keeps version 0 and an
    // empty file name.
    EXPECT_EQ(0, settings.m_moduleVersion);
    EXPECT_EQ("", settings.m_moduleFile);
}

TEST(ProgramSettings, AFirstStartHasTheDefaultsAndSavesStatisticsOnlyOnceTheKeyExists)
{
    ScopedRegistry registry;
    CProgramSettings settings;
    // Set before any load, to show that a load that finds no key leaves members alone.
    settings.m_ordersDownloaded = 3;
    // With no key, each of these three returns kRegNotFound, and the check below shows none of
    // them creates the key.
    EXPECT_EQ(kRegNotFound, settings.SaveStatistics());
    EXPECT_EQ(kRegNotFound, settings.SaveRetrievePaymentOptions());
    EXPECT_EQ(kRegNotFound, settings.SaveRetrievePaymentWindow());
    EXPECT_FALSE(reg::KeyExists(RegCurrentUser(), kProgram));

    // With the key missing, both loads report kRegNotFound and keep every member: the 3 set above
    // survives, and m_runInTaskbar stays at its default of 1. This differs from a missing value in
    // an existing key, which resets the order total.
    EXPECT_EQ(kRegNotFound, settings.Load());
    EXPECT_EQ(kRegNotFound, settings.LoadStatistics());
    EXPECT_EQ(3, settings.m_ordersDownloaded);
    EXPECT_EQ(1, settings.m_runInTaskbar);

    // Once Save has created the key, SaveStatistics succeeds and stores the 3.
    EXPECT_EQ(kRegOk, settings.Save());
    EXPECT_EQ(kRegOk, settings.SaveStatistics());
    EXPECT_EQ(3, reg::GetDword(RegCurrentUser(), kProgram, "Orders Downloaded"));
}

TEST(ProgramSettings, EveryGroupRoundTrips)
{
    ScopedRegistry registry;
    CProgramSettings out;
    // Each member gets its own number counting up from 10, so two names or members swapped in a
    // table would fail the comparison.
    int n = 10;
    for (const auto& e : kProgramFlags)
        out.*e.member = n++;
    for (const auto& e : kProgramCounters)
        out.*e.member = n++;
    for (const auto& e : kRetrievePaymentOptions)
        out.*e.member = n++;
    // Window values are negated so that negative numbers must also survive the round trip.
    for (const auto& e : kRetrievePaymentWindow)
        out.*e.member = -(n++);
    out.m_qbXmlLog = "C:\\qb.xml";
    out.m_storeXmlLog = "C:\\store.xml";
    // 1234.56 is stored as 123456 cents and must read back equal to double precision.
    out.m_orderTotal = 1234.56;
    out.m_lastProduct = "Widget";
    out.m_lastCustomer = "Jane Doe";
    out.m_lastOrder = "1042";
    out.Save();
    out.SaveStatistics();
    out.SaveRetrievePaymentOptions();
    out.SaveRetrievePaymentWindow();
    // No Save writes the module values, so the test writes them here; the version is stored as
    // text.
    reg::SetText(RegCurrentUser(), kProgram, "Tandrel Module 5x", "C:\\tandrel5.vnx");
    reg::SetText(RegCurrentUser(), kProgram, "Tandrel Module 5x Version", "50213");

    CProgramSettings in;
    in.Load();
    in.LoadStatistics();
    in.LoadRetrievePaymentOptions();
    in.LoadRetrievePaymentWindow();
    for (const auto& e : kProgramFlags)
        EXPECT_EQ(out.*e.member, in.*e.member) << e.name;
    for (const auto& e : kProgramCounters)
        EXPECT_EQ(out.*e.member, in.*e.member) << e.name;
    for (const auto& e : kRetrievePaymentOptions)
        EXPECT_EQ(out.*e.member, in.*e.member) << e.name;
    for (const auto& e : kRetrievePaymentWindow)
        EXPECT_EQ(out.*e.member, in.*e.member) << e.name;
    EXPECT_EQ("C:\\qb.xml", in.m_qbXmlLog);
    EXPECT_EQ("C:\\store.xml", in.m_storeXmlLog);
    EXPECT_DOUBLE_EQ(1234.56, in.m_orderTotal);
    EXPECT_EQ("Widget", in.m_lastProduct);
    EXPECT_EQ("Jane Doe", in.m_lastCustomer);
    EXPECT_EQ("1042", in.m_lastOrder);
    EXPECT_EQ("C:\\tandrel5.vnx", in.m_moduleFile);
    EXPECT_EQ(50213, in.m_moduleVersion);
}

TEST(ProgramSettings, TheModuleVersionIsReadFromAFreshText)
{
    struct Case { const char* stored; int version; };
    // nullptr means no stored text. The version comes from the leading digits: "abc" and "" give
    // 0, "123abc" gives 123.
    const Case cases[] = {{nullptr, 0}, {"abc", 0}, {"", 0}, {"50000", 50000}, {"123abc", 123}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        ScopedRegistry registry;
        // Makes the key exist, so Load does not return kRegNotFound with the old members kept.
        reg::SetDword(RegCurrentUser(), kProgram, "Run in Taskbar", 1);
        if (c.stored != nullptr)
            reg::SetText(RegCurrentUser(), kProgram, "Tandrel Module 5x Version", c.stored);
        CProgramSettings settings;
        // A start value of 7 shows that Load overwrites the version in every case, even when the
        // text is missing or not a number.
        settings.m_moduleVersion = 7;
        settings.Load();
        EXPECT_EQ(c.version, settings.m_moduleVersion);
    }
}

TEST(ProgramSettings, TheOrderTotalIsStoredInCents)
{
    ScopedRegistry registry;
    // 12345 cents loads as 123.45 and saves back as exactly 12345.
    reg::SetDword(RegCurrentUser(), kProgram, "Order Total", 12345);
    CProgramSettings settings;
    settings.LoadStatistics();
    EXPECT_DOUBLE_EQ(123.45, settings.m_orderTotal);
    settings.SaveStatistics();
    EXPECT_EQ(12345, reg::GetDword(RegCurrentUser(), kProgram, "Order Total"));

    // In double the sum is slightly above 0.3, and exactly 30 cents are stored.
    settings.m_orderTotal = 0.1 + 0.2;
    settings.SaveStatistics();
    EXPECT_EQ(30, reg::GetDword(RegCurrentUser(), kProgram, "Order Total"));

    // Above 21,474,836.47 the cents no longer fit: held at the largest.
    settings.m_orderTotal = 30000000.0;
    // 30000000.0 is 3,000,000,000 cents, more than the 2147483647 a signed 32-bit value holds.
    settings.SaveStatistics();
    EXPECT_EQ(2147483647, reg::GetDword(RegCurrentUser(), kProgram, "Order Total"));

    // A missing total resets the total rather than keeping it.
    CRegKeyHolder key;
    // The third argument 1 opens for writing; a key opened with 0 refuses deletes.
    ASSERT_EQ(kRegOk, key.Open(RegCurrentUser(), kProgram.c_str(), 1));
    ASSERT_EQ(kRegOk, Registry().DeleteValue(key.Get(), "Order Total"));
    key.Close();
    // A nonzero total, so a reset to 0 is visible.
    settings.m_orderTotal = 5.0;
    settings.LoadStatistics();
    EXPECT_EQ(0.0, settings.m_orderTotal);
}

TEST(ProgramSettings, AValueOfTheWrongTypeKeepsTheDefault)
{
    ScopedRegistry registry;
    // The text "0" under a number's name is not read as 0, so the default 1 stays.
    reg::SetText(RegCurrentUser(), kProgram, "Run in Taskbar", "0");
    // A kRegDword value of only two bytes is rejected too.
    reg::SetRaw(RegCurrentUser(), kProgram, "Use Add Store Wizard", kRegDword, std::string("\0\0", 2));
    // A number under a text name leaves the default empty string.
    reg::SetDword(RegCurrentUser(), kProgram, "QB XML Log", 5);
    CProgramSettings settings;
    settings.Load();
    EXPECT_EQ(1, settings.m_runInTaskbar);
    EXPECT_EQ(1, settings.m_useAddStoreWizard);
    EXPECT_EQ("", settings.m_qbXmlLog);
}

} // namespace
