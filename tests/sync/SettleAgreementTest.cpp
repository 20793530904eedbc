// Settling a pair whose writes got no answer, from both records as the next
// run reads them: which side took the writes, and which side's values count
// as changed since. One field a side; values by letter: B before the
// writes, N what they left, E an edit made after them; the side the writes
// came from held P at the last agreement and O, its edit, now.
#include <gtest/gtest.h>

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
