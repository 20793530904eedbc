// What the profile editors compute apart from their controls: the sync
// flags, the group assignments a list box gives back (a list that could not
// be loaded keeps its stored ids), and names shown as plain text.
#include "desktop/ProfileChoices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::vector<int> Ids(CIntKeyedList& list)
{
    std::vector<int> ids;
    for (int* id = list.GetFirst(); id != nullptr; id = list.GetNext())
        ids.push_back(*id);
    return ids;
}

}  // namespace

TEST(ProfileChoices, SyncFlagsAreRebuiltFromTheFourChecks)
{
    struct Case {
        int fromStore, fromQB, fullScan, recreate, flags;
    } cases[] = {
        {0, 0, 0, 0, 0x00}, {1, 0, 0, 0, 0x01}, {0, 1, 0, 0, 0x02},
        {0, 0, 1, 0, 0x10}, {0, 0, 0, 1, 0x20}, {1, 1, 1, 1, 0x33},
        // A check box reads 2 when indeterminate: still one bit.
        {2, 0, 0, 0, 0x01},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.flags, SyncFlagsFromChecks(c.fromStore, c.fromQB, c.fullScan, c.recreate));
}

TEST(ProfileChoices, TheFourChecksShowTheirBitsOnly)
{
    struct Case {
        int flags, fromStore, fromQB, fullScan, recreate;
    } cases[] = {
        {0x00, 0, 0, 0, 0}, {0x01, 1, 0, 0, 0}, {0x02, 0, 1, 0, 0}, {0x10, 0, 0, 1, 0},
        {0x20, 0, 0, 0, 1}, {0x33, 1, 1, 1, 1},
        // Bits the dialogs do not edit, and a negative value read from a
        // broken registry value, check nothing they do not hold.
        {0x4C, 0, 0, 0, 0}, {-1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        int checks[4] = {7, 7, 7, 7};
        ChecksFromSyncFlags(c.flags, checks[0], checks[1], checks[2], checks[3]);
        EXPECT_EQ(c.fromStore, checks[0]) << c.flags;
        EXPECT_EQ(c.fromQB, checks[1]) << c.flags;
        EXPECT_EQ(c.fullScan, checks[2]) << c.flags;
        EXPECT_EQ(c.recreate, checks[3]) << c.flags;
    }
}

TEST(ProfileChoices, ChosenIdsReplaceTheStoredOnesOnlyWhenTheListWasLoaded)
{
    CIntKeyedList stored(1);
    stored.AddOwned(std::unique_ptr<int>(new int(3)));
    stored.AddOwned(std::unique_ptr<int>(new int(7)));

    // The request failed: nothing could be chosen, the stored ids stay.
    StoreChosenIds(stored, false, std::vector<int>());
    EXPECT_EQ((std::vector<int>{3, 7}), Ids(stored));

    // Loaded: the list box decides, in its order, each id once.
    StoreChosenIds(stored, true, std::vector<int>{12, 3, 12});
    EXPECT_EQ((std::vector<int>{12, 3}), Ids(stored));

    // Loaded with nothing chosen: the assignments are cleared.
    StoreChosenIds(stored, true, std::vector<int>());
    EXPECT_TRUE(Ids(stored).empty());
}

TEST(ProfileChoices, NamesAreShownAsTextNotAsAccelerators)
{
    EXPECT_EQ("Tom && Jerry && Co", StaticText("Tom & Jerry & Co"));
    EXPECT_EQ("&&&&", StaticText("&&"));
    EXPECT_EQ("100% %s", StaticText("100% %s"));
    EXPECT_EQ("", StaticText(nullptr));
}

TEST(ProfileChoices, NotLoadedTextNamesTheListAndTheReason)
{
    EXPECT_EQ("The price groups could not be loaded: Connection refused. The stored choices are kept.",
              NotLoadedText({"price groups"}, "Connection refused"));
    EXPECT_EQ("The mailing lists could not be loaded. The stored choices are kept.",
              NotLoadedText({"mailing lists"}, ""));
    EXPECT_EQ("The a and b could not be loaded: The server failed. The stored choices are kept.",
              NotLoadedText({"a", "b"}, "The server failed."));
    EXPECT_EQ("The a, b and c could not be loaded. The stored choices are kept.", NotLoadedText({"a", "b", "c"}, nullptr));
    EXPECT_EQ("", NotLoadedText({}, "anything"));
}
