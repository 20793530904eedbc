// What both sides agreed on, kept per field by name, and the settling of a
// pair whose writes got no answer, from both records as the next
// run reads them: which side took the writes, and which side's values count
// as changed since. One field a side; values by letter: B before the
// writes, N what they left, E an edit made after them; the side the writes
// came from held P at the last agreement and O, its edit, now.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/FieldMapping.h"
#include "sync/ChangeRule.h"

namespace {

const ValueHash B = 101, N = 102, E = 103, O = 104, P = 105;

struct SettleCase {
    const char* name;
    bool writesQB, writesStore, firstLink;
    // What each side holds now (and QuickBooks' EditSequence moved).
    ValueHash qbNow;
    bool editSequenceMoved;
    ValueHash storeNow;
    // Expected: settled at all, then whether each side counts as changed.
    bool settles;
    bool qbChanged, storeChanged;
};

const SettleCase kCases[] = {
    {"QuickBooks took the write", true, false, false, N, true, O, true, false, false},
    {"QuickBooks never got the write: the store's edit goes again", true, false, false, B, false, O, true, false, true},
    {"QuickBooks took it and a person edited the field since", true, false, false, E, true, O, true, true, false},
    {"the same EditSequence: nothing happened in QuickBooks", true, false, false, E, false, O, true, true, true},
    {"the store took the send", false, true, false, O, false, N, true, false, false},
    {"the store never got the send: QuickBooks' edit goes again", false, true, false, O, false, B, true, true, false},
    {"the store took it and was edited since", false, true, false, O, false, E, true, false, true},
    {"a first link both took, the store edited since", true, true, true, N, true, E, true, false, true},
    {"a first link the store never took is a first link again", true, true, true, N, true, B, false, false, false},
};

TEST(SettleAgreement, AThirdValueIsTheWrittenSidesOneChange)
{
    for (const SettleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CAgreement agreement;
        agreement.writesQB = c.writesQB;
        agreement.writesStore = c.writesStore;
        agreement.firstLink = c.firstLink;
        agreement.unknown = true;
        agreement.editSequence = "100";
        agreement.prevQB = {c.writesQB ? B : P};
        agreement.qb = {c.writesQB ? N : O};
        agreement.prevStore = {c.writesStore ? B : P};
        agreement.store = {c.writesStore ? N : O};
        const SideValues qbNow = {c.qbNow};
        const SideValues storeNow = {c.storeNow};
        const bool settled = SettleAgreement(agreement, qbNow, c.editSequenceMoved ? "101" : "100", storeNow);
        ASSERT_EQ(c.settles, settled);
        if (!settled)
            continue;
        EXPECT_FALSE(agreement.unknown);
        EXPECT_EQ(c.qbChanged, Differs(qbNow, agreement.qb));
        EXPECT_EQ(c.storeChanged, Differs(storeNow, agreement.store));
    }
}

}  // namespace

namespace {

// A layout of customers' mappings, each both ways: store field, QuickBooks
// field.
CPairLayout Layout(std::initializer_list<std::pair<const char*, const char*>> fields)
{
    CFieldMappingList list;
    for (const auto& field : fields)
        list.Add(new CFieldMapping(field.first, field.second, MAP_QB_TO_STORE | MAP_STORE_TO_QB | MAP_ON_UPDATE),
                 LIST_TAIL);
    return CPairLayout(list, false);
}

// What both sides agreed on is kept per field by name: a mapping added or
// removed keeps every field still mapped, one kept by position reads only
// under the mappings it was kept with, and damage is no agreement.
TEST(AgreementByName, AMappingChangeKeepsTheFieldsStillMapped)
{
    const CPairLayout before = Layout({{"ship_phone", "phone"}, {"ship_city", "shipaddress_city"}});
    const CPairLayout after = Layout({{"ship_city", "shipaddress_city"}, {"pw_email", "email"}});

    CAgreement kept;
    kept.seq = 7;
    kept.listID = "80000005-1";
    kept.qbNames = before.QBNames();
    kept.storeNames = before.StoreNames();
    kept.qb = {11, 12};
    kept.store = {21, 22};
    CAgreement read;
    ASSERT_TRUE(DecodeAgreement(EncodeAgreement(kept), &read));

    std::vector<bool> qbKnown;
    std::vector<bool> storeKnown;
    ASSERT_TRUE(FitAgreement(read, after, &qbKnown, &storeKnown));
    // The city kept its value; the e-mail, newly mapped, is not known.
    EXPECT_EQ(12u, read.qb[0]);
    EXPECT_EQ(22u, read.store[0]);
    EXPECT_EQ((std::vector<bool>{true, false}), qbKnown);
    EXPECT_EQ((std::vector<bool>{true, false}), storeKnown);
    // A change of the e-mail is no change of what was agreed; the city's is.
    EXPECT_FALSE(DiffersKnown({12, 99}, read.qb, qbKnown));
    EXPECT_TRUE(DiffersKnown({13, 99}, read.qb, qbKnown));

    // Kept by position (an earlier version's): read under its own mappings only.
    CAgreement positional = kept;
    positional.qbNames.clear();
    positional.storeNames.clear();
    positional.signature = before.Signature();
    ASSERT_TRUE(DecodeAgreement(EncodeAgreement(positional), &read));
    EXPECT_FALSE(FitAgreement(read, after, nullptr, nullptr));
    ASSERT_TRUE(DecodeAgreement(EncodeAgreement(positional), &read));
    ASSERT_TRUE(FitAgreement(read, before, &qbKnown, &storeKnown));
    EXPECT_EQ(kept.qb, read.qb);
    EXPECT_EQ(before.QBNames(), read.qbNames);

    // A value without its name is damage: no agreement. The eighth part is
    // QuickBooks' values; one value for two names.
    std::vector<std::string> parts;
    const std::string encoded = EncodeAgreement(kept);
    for (size_t start = 0, end; ; start = end + 1) {
        end = encoded.find(',', start);
        parts.push_back(encoded.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
    }
    ASSERT_EQ(11u, parts.size());
    parts[7] = "AAAAAA==";
    std::string damaged;
    for (const std::string& part : parts)
        damaged += (damaged.empty() ? "" : ",") + part;
    EXPECT_FALSE(DecodeAgreement(damaged, &read));
}

}  // namespace
