/*
 * Tests CStoreProfile, the per-store settings kept in a subkey below kProgram. The tests cover how
 * a store key and its Base64 id derive each other, the defaults, the save and reload of every
 * value listed in kStoreProfileValues and kOrderSettingsValues, and password protection through
 * replaceable hooks. They also cover a sync run's narrower write-backs, loading, saving and
 * deleting the store list, time stamps, and ownership of attached objects. The GUID generator,
 * local clock, secret protection and allocation failures are swapped for the test's own functions,
 * and the previous hooks are put back around each check.
 */
#include "common/StoreProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/PlatformHooks.h"
#include "common/ProgramSettings.h"
#include "common/Registry.h"
#include "common/SecretProtection.h"
#include "common/XmlParser.h"
#include "FailingAllocations.h"
#include "TestRegistry.h"
#include "support/ScopedTimeZone.h"

namespace {

// A well-formed braced key with mixed-case hex digits, used as the store of most registry tests.
const std::string kStore = "{01234567-89AB-cdef-0123-456789ABCDEF}";

// A store key paired with the Base64 id expected for it.
struct KeyCase {
    const char* key;
    const char* code;
};

// Store ids already name custom fields in customers' QuickBooks files: the
// bytes in text order, Base64 with padding.
TEST(StoreProfile, DerivesTheStoreIdFromTheBytesTheKeySpells)
{
    // Hex digits count whatever their case, and GetStoreKey keeps the text exactly as given. With
    // "XYZ" after "4567" the 24 digits before it fill 12 bytes and the other 4 stay 0.
    // "{01234567+89AB}" stops at '+' after 4 bytes, and "{0" holds no whole byte.
    const KeyCase cases[] = {
        {"{01234567-89AB-cdef-0123-456789ABCDEF}", "ASNFZ4mrze8BI0VniavN7w=="},
        {"{01234567-89AB-CDEF-0123-456789ABCDEF}", "ASNFZ4mrze8BI0VniavN7w=="},
        {"{01234567-89ab-cdef-0123-456789abcdef}", "ASNFZ4mrze8BI0VniavN7w=="},
        {"{00000000-0000-0000-0000-000000000000}", "AAAAAAAAAAAAAAAAAAAAAA=="},
        {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "/////////////////////w=="},
        // The bytes up to the first mismatch count; the rest are 0.
        {"{01234567-89AB-cdef-0123-4567XYZ}", "ASNFZ4mrze8BI0VnAAAAAA=="},
        {"{01234567+89AB}", "ASNFZwAAAAAAAAAAAAAAAA=="},
        {"{0", "AAAAAAAAAAAAAAAAAAAAAA=="},
        {"Settings", "AAAAAAAAAAAAAAAAAAAAAA=="},
        {"", "AAAAAAAAAAAAAAAAAAAAAA=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // With 0 as the third argument, the text is taken as the store key.
        CStoreProfile profile(nullptr, c.key, 0);
        EXPECT_EQ(c.key, profile.GetStoreKey());
        EXPECT_EQ(c.code, profile.GetStoreCode());
    }
}

TEST(StoreProfile, RebuildsTheKeyOnlyFromAnIdOfSixteenBytes)
{
    // A key is rebuilt only from an id that decodes to exactly 16 bytes; it comes out upper case,
    // as the first case shows. Ids of 23 or 25 characters, ids decoding to 18 or 32 bytes, and the
    // empty id all leave the key empty.
    const KeyCase cases[] = {
        {"{01234567-89AB-CDEF-0123-456789ABCDEF}", "ASNFZ4mrze8BI0VniavN7w=="},
        {"{00000000-0000-0000-0000-000000000000}", "AAAAAAAAAAAAAAAAAAAAAA=="},
        {"", "ASNFZ4mrze8BI0VniavN7w="},       // 23 characters
        {"", "ASNFZ4mrze8BI0VniavN7w==="},     // 25
        {"", "ASNFZ4mrze8BI0VniavN7wAB"},      // 24, but 18 bytes
        {"", "ASNFZ4mrze8BI0VniavN7w==ASNFZ4mrze8BI0VniavN7w=="},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // With 1 as the third argument, the text is taken as the Base64 id.
        CStoreProfile profile(nullptr, c.code, 1);
        EXPECT_EQ(c.key, profile.GetStoreKey());
    }
}

// A fixed GUID whose key text order differs from a little-endian dump of data1..data3, so the id
// must follow the text.
int FixedGuid(GuidBytes* g)
{
    g->data1 = 0x0ABCDEF1;
    g->data2 = 0x2345;
    g->data3 = 0xABCD;
    const uint8_t rest[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::memcpy(g->data4, rest, 8);
    return 1;
}

class StoreProfileRegistry : public ::testing::Test {
protected:
    // Installs FixedGuid and keeps the previous generator for the destructor to put back.
    StoreProfileRegistry() : m_previousGuid(SetGuidGenerator(&FixedGuid)) {}
    ~StoreProfileRegistry() override { SetGuidGenerator(m_previousGuid); }

    // Members are built in declaration order, so the registry exists before m_settings is built
    // and outlives it.
    ScopedRegistry m_registry;
    CProgramSettings m_settings;
    GuidGenerator m_previousGuid;
};

TEST_F(StoreProfileRegistry, ANewStoreHasAGuidKeyTheBuiltInMappingsAndAnInvoiceDefaultRow)
{
    // Built from settings alone, the profile is a new store named by the generated GUID.
    CStoreProfile profile(&m_settings);
    // data3 is written with lower-case hex while the other groups are upper case; the test pins
    // that exact text.
    EXPECT_EQ("{0ABCDEF1-2345-abcd-0123-456789ABCDEF}", profile.GetStoreKey());
    // The id's bytes follow the key's text order, 0A BC DE F1 first, not the GUID's memory layout.
    EXPECT_EQ("Crze8SNFq80BI0VniavN7w==", profile.GetStoreCode());
    EXPECT_EQ(&m_settings, profile.GetSettings());
    EXPECT_DOUBLE_EQ(1.69, profile.m_version);
    // Built-in mapping counts for each of the MAPPINGS_COUNT groups, in index order.
    const int counts[MAPPINGS_COUNT] = {30, 31, 31, 31, 6, 9, 5, 6};
    for (int i = 0; i < MAPPINGS_COUNT; ++i)
        EXPECT_EQ(counts[i], profile.GetFieldMappings(i).GetCount()) << kFieldMappingKeys[i];
    ASSERT_EQ(1, profile.m_paymentMappings.GetCount());
    CPaymentMethodMapping* row = profile.GetDefaultPaymentMapping();
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(ORDER_INVOICE, row->m_recordType);
    EXPECT_EQ("", row->m_account);

    // Saved with its version, as the store list dialog does after Add Store.
    EXPECT_EQ(kRegOk, profile.Save());
    // Save does not write Version; SaveVersion stores 1.69 in hundredths as 169.
    EXPECT_FALSE(reg::ValueExists(RegCurrentUser(), StorePath(profile.GetStoreKey()), "Version"));
    EXPECT_EQ(kRegOk, profile.SaveVersion());
    EXPECT_EQ(169, reg::GetDword(RegCurrentUser(), StorePath(profile.GetStoreKey()), "Version"));

    // The key rebuilt from the id, all in upper case, names the same subkey.
    CStoreProfile byCode(&m_settings, profile.GetStoreCode().c_str(), 1);
    EXPECT_EQ("{0ABCDEF1-2345-ABCD-0123-456789ABCDEF}", byCode.GetStoreKey());
    // Reload of the rebuilt key finds the 30 customer mappings that the first profile's Save
    // wrote.
    EXPECT_EQ(kRegOk, byCode.Reload());
    EXPECT_EQ(30, byCode.GetFieldMappings(MAPPINGS_CUSTOMERS).GetCount());
}

TEST_F(StoreProfileRegistry, AnEmptySubkeyLoadsEveryDefault)
{
    CRegKeyHolder key;
    // Creates the store's subkey with no values in it.
    ASSERT_EQ(kRegOk, key.Create(RegCurrentUser(), StorePath(kStore).c_str()));
    CStoreProfile profile(&m_settings, kStore.c_str(), 0);
    // Load reads from an already open key instead of opening the store's path the way Reload does.
    profile.Load(key.Get());

    // With no Version value the version reads as 1.00, not the 1.69 of a new store.
    EXPECT_DOUBLE_EQ(1.00, profile.m_version);
    EXPECT_EQ(1, profile.m_autoSyncType);
    EXPECT_EQ(12, profile.m_autoSyncInterval);
    EXPECT_EQ(0, profile.m_autoSyncEnabled);
    EXPECT_EQ(1, profile.m_customerSyncResolution);
    EXPECT_EQ(1, profile.m_productSyncResolution);
    EXPECT_EQ(0, profile.m_customerSyncDirection);
    EXPECT_EQ(1, profile.m_orderDetectOutOfSequence);
    EXPECT_EQ("", profile.m_lastSynchronization);
    EXPECT_EQ(0, profile.m_lastOrder);
    // Even with nothing stored, the default "*" invoice payment row is present.
    ASSERT_EQ(1, profile.m_paymentMappings.GetCount());
    EXPECT_EQ("*", profile.m_paymentMappings.GetFirst()->m_name);
    EXPECT_EQ(ORDER_INVOICE, profile.m_paymentMappings.GetFirst()->m_recordType);
    EXPECT_EQ(30, profile.GetFieldMappings(MAPPINGS_CUSTOMERS).GetCount());
    EXPECT_EQ(6, profile.GetFieldMappings(MAPPINGS_INVENTORY_ASSEMBLIES).GetCount());
}

// Gives every persistent value a value unlike its default.
void FillEveryValue(CStoreProfile& p)
{
    // Numbers start at 2 and grow, so none can equal a default of 0 or 1 and no two values
    // coincide.
    int n = 2;
    // Each entry is tested for text, then number, and an entry with neither is treated as a list.
    // A list gets n and then -(n+1): with n at 5 it holds 5 and -6, which the stored "Customer
    // Price Groups" check relies on.
    for (const auto& v : kStoreProfileValues) {
        if (v.text != nullptr) {
            p.*v.text = std::string("text of ") + v.name;
        } else if (v.number != nullptr) {
            p.*v.number = n++;
        } else {
            (p.*v.list).Add(new int(n++), LIST_TAIL);
            (p.*v.list).Add(new int(-n), LIST_TAIL);
        }
    }
    // Three order-settings blocks; each text carries its block's number, so blocks swapped on save
    // or load would not compare equal.
    for (int type = 0; type < 3; ++type) {
        COrderSettings& block = p.GetOrderSettings(type);
        for (const auto& v : kOrderSettingsValues) {
            if (v.text != nullptr)
                block.*v.text = std::string(v.name) + " " + std::to_string(type);
            else
                block.*v.number = n++;
        }
    }
}

TEST_F(StoreProfileRegistry, EveryValueRoundTripsWithItsType)
{
    CStoreProfile out(&m_settings, kStore.c_str(), 0);
    FillEveryValue(out);
    ASSERT_EQ(kRegOk, out.Save());

    for (const auto& v : kStoreProfileValues) {
        uint32_t type = 0;
        std::string bytes;
        ASSERT_TRUE(reg::GetRaw(RegCurrentUser(), StorePath(kStore), v.name, &type, &bytes)) << v.name;
        // The merchant password is the only text member stored as binary.
        const bool secret = v.text == &CStoreProfile::m_merchantPassword;
        EXPECT_EQ(v.number != nullptr ? kRegDword : secret ? kRegBinary : kRegSz, type) << v.name;
    }
    // The first list in kStoreProfileValues holds first and -first-1, as FillEveryValue built it.
    int first = *out.m_customerPriceGroups.GetFirst();
    EXPECT_EQ(std::to_string(first) + "," + std::to_string(-first - 1),
              reg::GetText(RegCurrentUser(), StorePath(kStore), "Customer Price Groups"));
    // The password is stored protected, never as its text.
    uint32_t passwordType = 0;
    std::string passwordBytes;
    ASSERT_TRUE(reg::GetRaw(RegCurrentUser(), StorePath(kStore), "Merchant Password", &passwordType, &passwordBytes));
    // The clear text must appear nowhere in the protected bytes.
    EXPECT_EQ(std::string::npos, passwordBytes.find("text of Merchant Password"));

    // A second profile reads everything back, so nothing can pass just by staying in memory.
    CStoreProfile in(&m_settings, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, in.Reload());
    for (const auto& v : kStoreProfileValues) {
        SCOPED_TRACE(v.name);
        if (v.text != nullptr) {
            EXPECT_EQ(out.*v.text, in.*v.text);
        } else if (v.number != nullptr) {
            EXPECT_EQ(out.*v.number, in.*v.number);
        } else {
            CIntKeyedList& a = out.*v.list;
            CIntKeyedList& b = in.*v.list;
            ASSERT_EQ(a.GetCount(), b.GetCount());
            // Counts were asserted equal, so y stays valid while x walks the first list.
            for (int *x = a.GetFirst(), *y = b.GetFirst(); x != nullptr; x = a.GetNext(), y = b.GetNext())
                EXPECT_EQ(*x, *y);
        }
    }
    for (int type = 0; type < 3; ++type) {
        for (const auto& v : kOrderSettingsValues) {
            SCOPED_TRACE(v.name);
            if (v.text != nullptr)
                EXPECT_EQ(out.GetOrderSettings(type).*v.text, in.GetOrderSettings(type).*v.text);
            else
                EXPECT_EQ(out.GetOrderSettings(type).*v.number, in.GetOrderSettings(type).*v.number);
        }
    }
}

TEST_F(StoreProfileRegistry, AClearPasswordOfAnEarlierVersionIsReadAndProtectedAtTheNextSave)
{
    const std::string path = StorePath(kStore);
    // A password saved as plain text, the form of an earlier version.
    reg::SetText(RegCurrentUser(), path, "Merchant Password", "Secret 1!");
    reg::SetText(RegCurrentUser(), path, "Merchant Login", "admin");
    // Unrelated values seeded to show that the save writes them back as they were loaded.
    reg::SetDword(RegCurrentUser(), path, "AutoSync Interval", 7);
    CStoreProfile profile(&m_settings, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, profile.Reload());
    EXPECT_EQ("Secret 1!", profile.m_merchantPassword);
    // Save rewrites the password in protected binary form.
    ASSERT_EQ(kRegOk, profile.Save());

    uint32_t type = 0;
    std::string bytes;
    ASSERT_TRUE(reg::GetRaw(RegCurrentUser(), path, "Merchant Password", &type, &bytes));
    EXPECT_EQ(kRegBinary, type);
    EXPECT_EQ(std::string::npos, bytes.find("Secret 1!"));
    // The profile's other values stay as they were.
    EXPECT_EQ("admin", reg::GetText(RegCurrentUser(), path, "Merchant Login"));
    EXPECT_EQ(7, reg::GetDword(RegCurrentUser(), path, "AutoSync Interval"));
    CStoreProfile again(&m_settings, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, again.Reload());
    EXPECT_EQ("Secret 1!", again.m_merchantPassword);
    EXPECT_EQ("admin", again.m_merchantLogin);
}

// The adds in flight: an earlier version's single customer entry reads as
// one; several of each kind go back and forth one a line.
TEST_F(StoreProfileRegistry, PendingAddsOfAnEarlierVersionAndOfThisOneAreRead)
{
    const std::string path = StorePath(kStore);
    // An entry is an id, a comma, then the name; only the first comma splits, so the name keeps
    // its own comma.
    reg::SetText(RegCurrentUser(), path, "Pending Customer Add", "5,Ames, Quinn 001");
    CStoreProfile profile(&m_settings, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, profile.Reload());
    EXPECT_EQ((std::map<int, std::string>{{5, "Ames, Quinn 001"}}), profile.m_pendingCustomerAdds);
    EXPECT_TRUE(profile.m_pendingItemAdds.empty());

    profile.m_pendingCustomerAdds[7] = "Lee";
    profile.m_pendingItemAdds = {{2, "TRAVEL-MUG-STAINLESS-INSULA 001"}, {3, "MUG-RED 001"}};
    // Entries are joined with "\n" in the maps' key order: 5 before 7.
    ASSERT_EQ(kRegOk, profile.SavePendingAdds());
    EXPECT_EQ("5,Ames, Quinn 001\n7,Lee", reg::GetText(RegCurrentUser(), path, "Pending Customer Add"));
    CStoreProfile again(&m_settings, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, again.Reload());
    EXPECT_EQ(profile.m_pendingCustomerAdds, again.m_pendingCustomerAdds);
    EXPECT_EQ(profile.m_pendingItemAdds, again.m_pendingItemAdds);

    again.m_pendingCustomerAdds.clear();
    again.m_pendingItemAdds.clear();
    // Empty maps written back must read as empty, not as the previous entries.
    ASSERT_EQ(kRegOk, again.SavePendingAdds());
    CStoreProfile cleared(&m_settings, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, cleared.Reload());
    EXPECT_TRUE(cleared.m_pendingCustomerAdds.empty());
    EXPECT_TRUE(cleared.m_pendingItemAdds.empty());
}

// Protection hook that reports failure for every input.
bool FailToProtect(const std::string&, std::string*)
{
    return false;
}

// Unprotection hook that reports failure for every input.
bool FailToUnprotect(const std::string&, std::string*)
{
    return false;
}

TEST_F(StoreProfileRegistry, APasswordThatCannotBeProtectedOrUnprotectedLosesNothingElse)
{
    const std::string path = StorePath(kStore);
    // Protection unavailable: written in clear as before, never lost.
    SetSecretProtection(&FailToProtect, nullptr);
    CStoreProfile profile(&m_settings, kStore.c_str(), 0);
    profile.m_merchantPassword = "Secret 1!";
    profile.m_merchantLogin = "admin";
    // The result is captured before the hooks are reset, so a failing ASSERT cannot return with
    // FailToProtect still installed.
    const int32_t saved = profile.Save();
    SetSecretProtection(nullptr, nullptr);
    ASSERT_EQ(kRegOk, saved);
    // When protection fails, the password is stored as plain text rather than dropped.
    EXPECT_EQ("Secret 1!", reg::GetText(RegCurrentUser(), path, "Merchant Password"));

    // A blob of another user (or damaged) reads as no password; the rest loads.
    ASSERT_EQ(kRegOk, profile.Save());
    SetSecretProtection(nullptr, &FailToUnprotect);
    CStoreProfile other(&m_settings, kStore.c_str(), 0);
    const int32_t loaded = other.Reload();
    SetSecretProtection(nullptr, nullptr);
    EXPECT_EQ(kRegOk, loaded);
    // Reload still succeeds: the password comes back empty and the login loads.
    EXPECT_EQ("", other.m_merchantPassword);
    EXPECT_EQ("admin", other.m_merchantLogin);
}

TEST_F(StoreProfileRegistry, AnUnreadablePasswordIsKeptUntilANewOneIsTyped)
{
    const std::string path = StorePath(kStore);
    // 24 bytes, counted explicitly, so the embedded NUL and the 0xFF byte are kept.
    const std::string blob = std::string("made for another user\0\x01\xFF", 24);
    reg::SetRaw(RegCurrentUser(), path, "Merchant Password", kRegBinary, blob);
    reg::SetText(RegCurrentUser(), path, "Merchant Login", "admin");

    // Saved again (Properties' OK) without a password typed: the stored
    // value stays as it was, and still reads as unreadable.
    CStoreProfile profile(&m_settings, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, profile.Reload());
    EXPECT_EQ("", profile.m_merchantPassword);
    // IsPasswordUnreadable separates a stored but undecodable password from no password at all.
    EXPECT_TRUE(profile.IsPasswordUnreadable());
    profile.m_merchantLogin = "owner";
    ASSERT_EQ(kRegOk, profile.Save());
    // A second save also leaves the blob, so the empty member never replaces it.
    ASSERT_EQ(kRegOk, profile.Save());
    uint32_t type = 0;
    std::string bytes;
    ASSERT_TRUE(reg::GetRaw(RegCurrentUser(), path, "Merchant Password", &type, &bytes));
    EXPECT_EQ(kRegBinary, type);
    // The stored bytes are identical to the seeded blob.
    EXPECT_EQ(blob, bytes);
    EXPECT_EQ("owner", reg::GetText(RegCurrentUser(), path, "Merchant Login"));
    CStoreProfile again(&m_settings, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, again.Reload());
    EXPECT_TRUE(again.IsPasswordUnreadable());

    // A password typed takes its place.
    again.m_merchantPassword = "Secret 1!";
    // Assigning a password makes the profile report it as readable again.
    EXPECT_FALSE(again.IsPasswordUnreadable());
    ASSERT_EQ(kRegOk, again.Save());
    CStoreProfile typed(&m_settings, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, typed.Reload());
    EXPECT_EQ("Secret 1!", typed.m_merchantPassword);
    EXPECT_FALSE(typed.IsPasswordUnreadable());
}

TEST_F(StoreProfileRegistry, SavingLeavesVersionLastSynchronizationAndLastOrderAlone)
{
    // Seeded values for the three fields that a full Save must leave as stored.
    reg::SetDword(RegCurrentUser(), StorePath(kStore), "Version", 150);
    reg::SetText(RegCurrentUser(), StorePath(kStore), "Last Synchronization", "2020-01-02T03:04:05");
    reg::SetDword(RegCurrentUser(), StorePath(kStore), "Last Order", 1041);

    CStoreProfile profile(&m_settings, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, profile.Reload());
    profile.m_version = 1.69;
    profile.m_lastSynchronization = "2024-05-06T07:08:09";
    profile.m_lastOrder = 2000;
    ASSERT_EQ(kRegOk, profile.Save());
    EXPECT_EQ(150, reg::GetDword(RegCurrentUser(), StorePath(kStore), "Version"));
    EXPECT_EQ("2020-01-02T03:04:05", reg::GetText(RegCurrentUser(), StorePath(kStore), "Last Synchronization"));
    EXPECT_EQ(1041, reg::GetDword(RegCurrentUser(), StorePath(kStore), "Last Order"));

    // Only SaveLastOrder writes m_lastOrder; its return code is not checked here.
    profile.SaveLastOrder();
    EXPECT_EQ(2000, reg::GetDword(RegCurrentUser(), StorePath(kStore), "Last Order"));
}

// A run's write-back opens the store's key and never creates it: a store
// deleted while it ran must not come back as a key without a name.
TEST_F(StoreProfileRegistry, TheRunsWriteBacksLeaveADeletedStoreDeleted)
{
    CStoreProfile profile(&m_settings, kStore.c_str(), 0);
    ASSERT_EQ(kRegOk, profile.Save());
    ASSERT_EQ(kRegOk, profile.DeleteFromRegistry());
    EXPECT_FALSE(reg::KeyExists(RegCurrentUser(), StorePath(kStore)));

    profile.m_lastSynchronization = "2024-05-06T07:08:09";
    profile.m_lastOrder = 17;
    profile.m_customerSyncFlags = 0x11;
    // Each write-back reports kRegNotFound because the store's key is gone.
    EXPECT_EQ(kRegNotFound, profile.SaveSyncState());
    EXPECT_EQ(kRegNotFound, profile.SaveLastOrder());
    EXPECT_EQ(kRegNotFound, profile.SaveCustomerSyncFlags());
    EXPECT_EQ(kRegNotFound, profile.SaveProductSyncFlags());
    EXPECT_FALSE(reg::KeyExists(RegCurrentUser(), StorePath(kStore)));
}

// The run loaded its flags at its start; Properties may have changed them
// since. The write-back keeps the stored settings and replaces only the
// run's own bit (0x10, the next run's full scan), both ways.
TEST_F(StoreProfileRegistry, SaveSyncStateWritesTheRunsBitOverTheSettingsStoredNow)
{
    CStoreProfile run(&m_settings, kStore.c_str(), 0);
    // The flags the run starts with, saved as the stored settings.
    run.m_customerSyncFlags = 0x03;
    run.m_productSyncFlags = 0x13;
    run.m_orderSyncFlags = 0x01;
    ASSERT_EQ(kRegOk, run.Save());
    // Edited in Properties during the run: customer settings 0x07, product
    // settings 0x01, order download switched off.
    reg::SetDword(RegCurrentUser(), StorePath(kStore), "Customer Sync Flags", 0x07);
    reg::SetDword(RegCurrentUser(), StorePath(kStore), "Product Sync Flags", 0x11);
    reg::SetDword(RegCurrentUser(), StorePath(kStore), "Order Sync Flags", 0x00);

    // The run asked for a customer full scan and finished the product one.
    run.m_customerSyncFlags = 0x13;
    run.m_productSyncFlags = 0x03;
    run.m_lastSynchronization = "2024-05-06T07:08:09";
    run.m_lastOrder = 17;
    EXPECT_EQ(kRegOk, run.SaveSyncState());
    // The stored settings are kept and only bit 0x10 comes from the run. Customer: 0x07 without
    // 0x10, plus the run's 0x10 from 0x13, gives 0x17. Product: the stored 0x11 loses 0x10 because
    // the run's 0x03 lacks it, giving 0x01.
    EXPECT_EQ(0x17, reg::GetDword(RegCurrentUser(), StorePath(kStore), "Customer Sync Flags"));
    EXPECT_EQ(0x01, reg::GetDword(RegCurrentUser(), StorePath(kStore), "Product Sync Flags"));
    // The run's 0x01 does not bring back order download once Properties stored 0x00.
    EXPECT_EQ(0x00, reg::GetDword(RegCurrentUser(), StorePath(kStore), "Order Sync Flags"));
    EXPECT_EQ("2024-05-06T07:08:09", reg::GetText(RegCurrentUser(), StorePath(kStore), "Last Synchronization"));
    EXPECT_EQ(17, reg::GetDword(RegCurrentUser(), StorePath(kStore), "Last Order"));

    // The full scan asked for in the middle of a run, alone.
    reg::SetDword(RegCurrentUser(), StorePath(kStore), "Customer Sync Flags", 0x02);
    // The same merge done alone: the stored 0x02 with the run's 0x13 gives 0x12.
    EXPECT_EQ(kRegOk, run.SaveCustomerSyncFlags());
    EXPECT_EQ(0x12, reg::GetDword(RegCurrentUser(), StorePath(kStore), "Customer Sync Flags"));
    reg::SetDword(RegCurrentUser(), StorePath(kStore), "Product Sync Flags", 0x02);
    run.m_productSyncFlags = 0x11;
    EXPECT_EQ(kRegOk, run.SaveProductSyncFlags());
    // The stored 0x02 with the run's 0x11 gives 0x12, and the customer value written before is
    // untouched.
    EXPECT_EQ(0x12, reg::GetDword(RegCurrentUser(), StorePath(kStore), "Product Sync Flags"));
    EXPECT_EQ(0x12, reg::GetDword(RegCurrentUser(), StorePath(kStore), "Customer Sync Flags"));
}

// A profile made from an id that does not decode has no store key; opening
// the empty subkey name would open the program key itself.
TEST_F(StoreProfileRegistry, AProfileWithoutAStoreKeyTouchesNothing)
{
    CStoreProfile other(&m_settings, kStore.c_str(), 0);
    // A real store, so kProgram has one subkey whose tree must survive.
    ASSERT_EQ(kRegOk, other.Save());
    // A program-level value seeded so the test sees that nothing under kProgram is written.
    reg::SetText(RegCurrentUser(), kProgram, "QB XML Log", "C:\\trace.xml");
    std::vector<std::string> valuesBefore = reg::ValueNames(RegCurrentUser(), kProgram);

    // "not an id" does not decode to 16 bytes, so the key is empty.
    CStoreProfile broken(&m_settings, "not an id", 1);
    ASSERT_EQ("", broken.GetStoreKey());
    broken.m_merchantName = "Broken";
    EXPECT_EQ(kRegInvalidParameter, broken.Save());
    EXPECT_EQ(kRegInvalidParameter, broken.SaveSyncState());
    EXPECT_EQ(kRegInvalidParameter, broken.SaveLastOrder());
    EXPECT_EQ(kRegInvalidParameter, broken.SaveVersion());
    // Reload fails without touching members: the name set above stays, and m_qbFile stays empty.
    EXPECT_EQ(kRegInvalidParameter, broken.Reload());
    EXPECT_EQ("Broken", broken.m_merchantName);
    EXPECT_EQ("", broken.m_qbFile);
    EXPECT_EQ(kRegInvalidParameter, broken.DeleteFromRegistry());

    CStoreProfileList list(1);
    list.Add(new CStoreProfile(&m_settings, "", 0), LIST_TAIL);
    // A profile with an empty key in the list is passed over, and the save of the list still
    // reports kRegOk.
    EXPECT_EQ(kRegOk, SaveStoreProfiles(list));

    EXPECT_EQ(valuesBefore, reg::ValueNames(RegCurrentUser(), kProgram));
    EXPECT_EQ(std::vector<std::string>{kStore}, reg::SubkeyNames(RegCurrentUser(), kProgram));
    // The real store's mapping tree is still there.
    EXPECT_TRUE(reg::KeyExists(RegCurrentUser(), StorePath(kStore) + "\\Field Mappings\\Customers"));
}

// A key with a backslash names a key inside another store's tree (or, with
// a leading one, beside the stores): save and delete refuse it.
TEST_F(StoreProfileRegistry, AStoreKeyWithABackslashIsRefused)
{
    CStoreProfile store(&m_settings, "{A}", 0);
    ASSERT_EQ(kRegOk, store.Save());
    const std::string mappings = StorePath("{A}") + "\\Field Mappings";
    ASSERT_TRUE(reg::KeyExists(RegCurrentUser(), mappings));

    // A key naming a deeper path, one with a leading backslash and one with a trailing backslash.
    for (const char* key : {"{A}\\Field Mappings", "\\{A}", "{A}\\"}) {
        SCOPED_TRACE(key);
        CStoreProfile inside(&m_settings, key, 0);
        inside.m_merchantName = "Inside";
        EXPECT_EQ(kRegInvalidParameter, inside.Save());
        EXPECT_EQ(kRegInvalidParameter, inside.DeleteFromRegistry());
    }
    // Neither the mapping tree nor any other subkey of kProgram was written or deleted.
    EXPECT_TRUE(reg::KeyExists(RegCurrentUser(), mappings));
    EXPECT_EQ(std::vector<std::string>{"{A}"}, reg::SubkeyNames(RegCurrentUser(), kProgram));
    EXPECT_FALSE(reg::ValueExists(RegCurrentUser(), mappings, "Merchant Name"));
}

TEST_F(StoreProfileRegistry, DeletingAStoreRemovesItsTreeOnly)
{
    CStoreProfile a(&m_settings, "{A}", 0);
    CStoreProfile b(&m_settings, "{B}", 0);
    ASSERT_EQ(kRegOk, a.Save());
    ASSERT_EQ(kRegOk, b.Save());
    // A program-level value that deleting a store must leave alone.
    reg::SetDword(RegCurrentUser(), kProgram, "Run in Taskbar", 0);
    EXPECT_EQ(kRegOk, a.DeleteFromRegistry());
    EXPECT_EQ(std::vector<std::string>{"{B}"}, reg::SubkeyNames(RegCurrentUser(), kProgram));
    EXPECT_EQ(0, reg::GetDword(RegCurrentUser(), kProgram, "Run in Taskbar"));
}

TEST_F(StoreProfileRegistry, LoadStoreProfilesTakesEverySubkeyForAStore)
{
    reg::SetText(RegCurrentUser(), StorePath("{B}"), "Merchant Name", "Bee");
    reg::SetText(RegCurrentUser(), StorePath("{A}"), "Merchant Name", "Ay");
    // A subkey whose name is not key-shaped still loads as a store.
    reg::SetText(RegCurrentUser(), StorePath("Not a store"), "Other", "x");
    reg::SetDword(RegCurrentUser(), kProgram, "Run in Taskbar", 0);

    CStoreProfileList list(1);
    LoadStoreProfiles(&m_settings, list);
    // The expected order matches byte order of the names ('N' before '{'), not the order they were
    // written in.
    ASSERT_EQ(3, list.GetCount());
    CStoreProfile* p = list.GetFirst();
    EXPECT_EQ("Not a store", p->GetStoreKey());
    EXPECT_EQ("", p->m_merchantName);
    // A store with no stored interval gets the default 12.
    EXPECT_EQ(12, p->m_autoSyncInterval);
    p = list.GetNext();
    EXPECT_EQ("{A}", p->GetStoreKey());
    EXPECT_EQ("Ay", p->m_merchantName);
    EXPECT_EQ(&m_settings, p->GetSettings());
    p = list.GetNext();
    EXPECT_EQ("Bee", p->m_merchantName);

    CStoreProfileList none(1);
    // A second, empty ScopedRegistry, under which no subkeys means no profiles.
    ScopedRegistry empty;
    LoadStoreProfiles(&m_settings, none);
    EXPECT_EQ(0, none.GetCount());
}

// A profile the list cannot take (the list's node allocation fails) is
// freed, not lost; nor are the mappings a profile loads.
TEST_F(StoreProfileRegistry, AFailedAllocationWhileLoadingLeavesNothingBehind)
{
    CStoreProfile a(&m_settings, "{A}", 0);
    CStoreProfile b(&m_settings, "{B}", 0);
    ASSERT_EQ(kRegOk, a.Save());
    ASSERT_EQ(kRegOk, b.Save());
    long failures = 0;
    // Each pass fails the count-th allocation, and count grows until a load completes without
    // bad_alloc.
    for (long count = 0;; ++count) {
        const long before = FailingAllocations::Live();
        bool failed = false;
        {
            // Scoped so the list and any profiles it holds are destroyed before Live is compared.
            CStoreProfileList list(1);
            FailingAllocations::FailAfter(count);
            try {
                LoadStoreProfiles(&m_settings, list);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            // Failures are switched off before the EXPECT, so the test framework's own allocations
            // succeed.
            FailingAllocations::FailAfter(-1);
            if (!failed) {
                EXPECT_EQ(2, list.GetCount());
            }
        }
        if (!failed)
            break;
        ++failures;
        // An equal live count means everything allocated before the throw was freed.
        ASSERT_EQ(before, FailingAllocations::Live()) << "after failing allocation " << count;
    }
    // More than three failure points were reached, so failures deep inside loading were exercised.
    EXPECT_GT(failures, 3);
}

void FixedClock(struct tm* now)
{
    // tm_year counts from 1900 and tm_mon from 0: 2024, February, the leap day 29th.
    now->tm_year = 124;
    now->tm_mon = 1;
    now->tm_mday = 29;
    now->tm_hour = 7;
    now->tm_min = 5;
    now->tm_sec = 9;
}

TEST(StoreProfile, StampsTheLocalTimeWithItsUtcOffset)
{
    // The tests' zone is UTC.
    LocalClock previous = SetLocalClock(&FixedClock);
    CStoreProfile profile(nullptr, kStore.c_str(), 0);
    profile.StampLastSynchronization();
    SetLocalClock(previous);
    EXPECT_EQ("2024-02-29T07:05:09+00:00", profile.m_lastSynchronization);

    // The system clock gives the same shape. An older copy reads the first
    // six numbers and takes them for local time, as it always did.
    profile.StampLastSynchronization();
    int y, mo, d, h, mi, s;
    char sign = 0;
    int oh = -1, om = -1;
    // The first 19 characters are date and time; the offset starts at index 19 as a sign and
    // hh:mm, 25 characters in all.
    EXPECT_EQ(6, std::sscanf(profile.m_lastSynchronization.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s));
    EXPECT_EQ(3, std::sscanf(profile.m_lastSynchronization.c_str() + 19, "%c%2d:%2d", &sign, &oh, &om))
        << profile.m_lastSynchronization;
    EXPECT_TRUE((sign == '-' || sign == '+') && oh >= 0 && oh <= 14 && om >= 0 && om <= 59)
        << profile.m_lastSynchronization;
    EXPECT_EQ(25u, profile.m_lastSynchronization.size());
    EXPECT_GE(y, 2024);
}

TEST(StoreProfile, AStampsOffsetIsTheOneItsLocalTimeHadAlsoWhenTheClocksGoBack)
{
    ScopedNewYorkTime zone;
    if (!zone.Applies())
        GTEST_SKIP() << "the C library keeps no daylight saving for TZ set in this process";
    LocalClock previous = SetLocalClock(&FixedClock);
    CStoreProfile profile(nullptr, kStore.c_str(), 0);
    profile.StampLastSynchronization();
    SetLocalClock(previous);
    // New York in February is five hours behind UTC.
    EXPECT_EQ("2024-02-29T07:05:09-05:00", profile.m_lastSynchronization);

    struct Case {
        int month, day, hour, minute, isdst;  // 2024, as localtime gives it
        const char* stamp;
    } const cases[] = {
        {7, 4, 12, 0, 1, "2024-07-04T12:00:00-04:00"},
        // A clock that never sets the flag: the wall clock is kept.
        {7, 4, 12, 0, 0, "2024-07-04T12:00:00-04:00"},
        // The hour the clocks go back, before and after.
        {11, 3, 1, 30, 1, "2024-11-03T01:30:00-04:00"},
        {11, 3, 1, 30, 0, "2024-11-03T01:30:00-05:00"},
    };
    for (const Case& c : cases) {
        struct tm at = {};
        at.tm_year = 124;
        // tm_mon counts from 0.
        at.tm_mon = c.month - 1;
        at.tm_mday = c.day;
        at.tm_hour = c.hour;
        at.tm_min = c.minute;
        at.tm_isdst = c.isdst;
        // This overload stamps the given time instead of asking the clock.
        profile.StampLastSynchronization(at);
        EXPECT_EQ(c.stamp, profile.m_lastSynchronization);
    }
}

// Counts its own destructions through a shared int. CreateRootHandler returns nullptr because
// nothing in this test parses.
class CountedParser : public CXmlParser {
public:
    explicit CountedParser(int* deleted) : m_deleted(deleted) {}
    ~CountedParser() override { ++*m_deleted; }

protected:
    CXmlElementHandler* CreateRootHandler() override { return nullptr; }

private:
    int* m_deleted;
};

TEST(StoreProfile, DeletesWhatTheWizardAttached)
{
    int deleted = 0;
    {
        CStoreProfile profile(nullptr, kStore.c_str(), 0);
        // The profile takes ownership. The second AttachStoreClient deletes the first client at
        // once, and the profile's destruction deletes the other two, which makes 3.
        profile.AttachQBSession(new CountedParser(&deleted));
        profile.AttachStoreClient(new CountedParser(&deleted));
        profile.AttachStoreClient(new CountedParser(&deleted)); // replaces and deletes the first
        EXPECT_EQ(1, deleted);
        CStoreEntryList* stores = new CStoreEntryList(1);
        // The 300-character name is cut to 254 characters.
        stores->Add(CStoreEntry::Create("shop", std::string(300, 'n').c_str()), LIST_TAIL);
        EXPECT_EQ(254u, std::strlen(stores->GetFirst()->name));
        profile.AttachStoreList(stores);
        EXPECT_EQ(stores, profile.GetStoreList());
    }
    EXPECT_EQ(3, deleted);
}

} // namespace
