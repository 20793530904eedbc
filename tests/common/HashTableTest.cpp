/*
 * Tests CHashTable and its byte helpers. HashBytes is checked against lookup2 values, and its
 * no-case variant and CompareNoCase fold only ASCII capitals. The table reads each entry's key and
 * length through the policy's Key. It finds and removes the earliest-added equal key, lists
 * entries in insertion order through First and Next, and grows capacity by a fixed step. When
 * owning, it deletes its remaining entries through Delete. The tests pass constructor arguments in
 * this order: owning, fold case, bucket bits (0 gives one bucket), growth step.
 */
#include "common/HashTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An entry that records its deletion.
struct Named {
    // deletions is optional; when set, the destructor logs value, so a test can see which entries
    // were deleted and how many times.
    Named(const char* k, int v, std::vector<int>* log = nullptr) : key(k), value(v), deletions(log) {}
    ~Named()
    {
        if (deletions)
            deletions->push_back(value);
    }
    std::string key;
    int value;
    std::vector<int>* deletions;
};

struct NamedPolicy {
    // The length excludes the terminator, so the entry "" has length 0 and is still found.
    static const char* Key(const Named* e, int* length)
    {
        *length = static_cast<int>(e->key.size());
        return e->key.c_str();
    }
    // Used by an owning table for each entry it still holds when destroyed.
    static void Delete(Named* e) { delete e; }
};

typedef CHashTable<Named, NamedPolicy> CNamedTable;

// Published test vectors of lookup2 (initial value 0); the last ones were
// checked with an independent reimplementation in Python.
struct HashCase { const char* bytes; int length; unsigned init; unsigned hash; };
const HashCase kHashCases[] = {
    {"foobar",                              6, 0, 0x9D3FFA02u},
    {"hello world",                        11, 0, 0x1AA919E6u},
    {"           ",                        11, 0, 0xF55976FAu},
    {"1234567890abcdefghijklmnopqstuvwxyz", 35, 0, 0x49EAEE3Eu},
    {"This is the time for all good men to come to the aid of their country", 69, 0, 0xCF874E3Du},
    {"",                                    0, 0, 0xBD49D10Du},
    {"helloworld",                         10, 0, 0xAAC9B88Du},
    {"abc",                                 3, 0x12345678u, 0x4648DCCAu},
    {"hello world",                        11, 0xDEADBEEFu, 0x6CC8412Fu},
    {"\xE9\xFF\x80" "A",                    4, 0, 0x0DC367A3u},
};

TEST(HashBytes, MatchesLookup2)
{
    for (const auto& c : kHashCases) {
        SCOPED_TRACE(c.bytes);
        // init seeds the hash: "hello world" gives different values for init 0 and 0xDEADBEEF.
        EXPECT_EQ(c.hash, HashBytes(c.bytes, c.length, c.init));
    }
}

TEST(HashBytes, NoCaseHashesTheLoweredBytes)
{
    // Lowered, this is "hello world", so it matches that text's plain hash in the table above.
    EXPECT_EQ(0x1AA919E6u, HashBytesNoCase("HeLLo WORLD", 11, 0));
    // All 11 bytes match once the ASCII capitals are lowered, since 0xC9 is left unchanged in both
    // texts.
    EXPECT_EQ(HashBytes("abc-xyz[@]\xC9", 11, 7), HashBytesNoCase("ABC-XYZ[@]\xC9", 11, 7));
    // Only ASCII letters fold: 0xC9 and 0xE9 stay different.
    EXPECT_NE(HashBytesNoCase("\xC9", 1, 0), HashBytesNoCase("\xE9", 1, 0));
}

struct CompareCase { const char* a; const char* b; int length; int result; };
// Results are -1, 0 or 1. Only length bytes are compared, so "abX" and "abY" are equal over 2.
const CompareCase kCompareCases[] = {
    {"ListID", "listid", 6, 0},
    {"abc",    "abd",    3, -1},
    {"abd",    "ABC",    3, 1},
    {"a\xE9",  "a\xC9",  2, 1},  // unsigned bytes, no folding beyond ASCII
    {"[",      "a",      1, -1}, // '[' is below 'a' once 'A'..'Z' are lowered
    {"abX",    "abY",    2, 0},
};

TEST(HashBytes, CompareNoCaseLowersAsciiCapitals)
{
    for (const auto& c : kCompareCases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(c.result, CompareNoCase(c.a, c.b, c.length));
    }
}

TEST(HashTable, EmptyTableFindsNothing)
{
    CNamedTable table(1, 1, 12, 512);
    EXPECT_EQ(nullptr, table.Find("x"));
    EXPECT_EQ(nullptr, table.Find(""));
    EXPECT_EQ(nullptr, table.First());
    EXPECT_EQ(nullptr, table.Next());
    EXPECT_EQ(nullptr, table.Remove("x"));
}

TEST(HashTable, EqualKeysAreFoundAndRemovedInInsertionOrder)
{
    CNamedTable table(1, 1, 12, 512);
    Named* first = new Named("Key", 1);
    Named* second = new Named("KEY", 2);
    table.Add(first);
    table.Add(new Named("other", 3));
    table.Add(second);
    // "Key" and "KEY" are equal under folding; Find returns the one added first.
    EXPECT_EQ(first, table.Find("key"));
    Named* removed = table.Remove("kEy");
    EXPECT_EQ(first, removed);
    // Remove hands the entry back without deleting it, so the caller deletes it; this uncovers
    // "KEY" for the next Find.
    delete removed;
    EXPECT_EQ(second, table.Find("key"));
    removed = table.Remove("key");
    EXPECT_EQ(second, removed);
    delete removed;
    EXPECT_EQ(nullptr, table.Remove("key"));
    EXPECT_EQ(nullptr, table.Find("key"));
}

struct FindCase { int foldCase; const char* key; int length; int found; };
// Length -1 means the whole text. With folding, "list" finds only the entry "list", not the longer
// keys. An empty key, or a length of 0, finds the entry "".
const FindCase kFindCases[] = {
    {1, "LISTID",       -1, 1},
    {0, "LISTID",       -1, 0},
    {0, "listid",       -1, 1},
    {1, "list",         -1, 2},
    {1, "listidx",      -1, 0},
    {1, "listidXYZ",     6, 1}, // a longer text with the shorter key's length
    {1, "LISTxyz",       4, 2},
    {0, "LISTxyz",       4, 0},
    {1, "lis",          -1, 0},
    {1, "",             -1, 3},
    {1, "x",             0, 3},
};

TEST(HashTable, FindsByKeyAndLength)
{
    for (int bits : {12, 0}) { // one bucket puts every key in one sorted chain
        for (const auto& c : kFindCases) {
            SCOPED_TRACE(std::string(c.key) + " bits " + std::to_string(bits) + " fold " + std::to_string(c.foldCase));
            CNamedTable table(1, c.foldCase, bits, 4);
            table.Add(new Named("listid", 1));
            table.Add(new Named("list", 2));
            table.Add(new Named("", 3));
            table.Add(new Named("listidz", 4));
            Named* e = table.Find(c.key, c.length);
            EXPECT_EQ(c.found, e ? e->value : 0);
        }
    }
}

// Whatever order keys arrive in, the sorted chains must still find every one
// of them and stop a miss early without skipping a match.
TEST(HashTable, EveryKeyIsFoundInACrowdedTable)
{
    for (int bits : {0, 2, 12}) {
        SCOPED_TRACE(bits);
        CNamedTable table(1, 1, bits, 16);
        std::vector<std::string> keys;
        for (int i = 0; i < 300; ++i)
            keys.push_back(std::to_string((i * 7919) % 1009) + (i % 3 ? "Ab" : "b"));
        for (size_t i = 0; i < keys.size(); ++i)
            table.Add(new Named(keys[i].c_str(), static_cast<int>(i)));
        for (size_t i = 0; i < keys.size(); ++i) {
            Named* e = table.Find(keys[i].c_str());
            ASSERT_NE(nullptr, e) << keys[i];
            EXPECT_EQ(keys[i], e->key);
        }
        // No value reaches 1010, so "1010b" is absent even though its digits resemble stored keys.
        EXPECT_EQ(nullptr, table.Find("1010b"));
        EXPECT_EQ(nullptr, table.Find("zzz"));
    }
}

TEST(HashTable, GrowsBy512AndKeepsEntriesAndOrder)
{
    CNamedTable table(1, 0, 12, 512);
    for (int i = 0; i < 513; ++i)
        EXPECT_EQ(i, table.Add(new Named(("k" + std::to_string(i)).c_str(), i)));
    // The 513th entry overflows the first 512 slots, so capacity grows by one step to 1024.
    EXPECT_EQ(1024, table.GetCapacity());
    int expected = 0;
    for (Named* e = table.First(); e != nullptr; e = table.Next())
        EXPECT_EQ(expected++, e->value);
    EXPECT_EQ(513, expected);
    for (int i = 0; i < 513; ++i) {
        Named* e = table.Find(("k" + std::to_string(i)).c_str());
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(i, e->value);
    }
}

TEST(HashTable, RemovedSlotIsSkippedAndNeverReused)
{
    std::vector<int> deleted;
    CNamedTable table(1, 1, 12, 512);
    for (int i = 1; i <= 4; ++i)
        table.Add(new Named(("m" + std::to_string(i)).c_str(), i, &deleted));

    // Remove folds case here, so "M1" takes "m1". Clearing the log pointer before delete means
    // only deletions made by the table are recorded.
    for (const char* key : {"M1", "m3", "m4"}) {
        Named* e = table.Remove(key);
        ASSERT_NE(nullptr, e);
        e->deletions = nullptr;
        delete e;
    }
    // The new entry gets slot 4 even though slots 0, 2 and 3 were emptied. GetCount counts slots
    // used (5), not live entries (2).
    EXPECT_EQ(4, table.Add(new Named("m5", 5, &deleted)));
    EXPECT_EQ(5, table.GetCount());

    std::vector<int> seen;
    for (Named* e = table.First(); e != nullptr; e = table.Next())
        seen.push_back(e->value);
    // First and Next skip emptied slots, leaving m2 and m5 in insertion order.
    EXPECT_EQ((std::vector<int>{2, 5}), seen);
    EXPECT_EQ(nullptr, table.Next());
    EXPECT_TRUE(deleted.empty());
}

TEST(HashTable, OwningTableDeletesEachRemainingEntryOnce)
{
    std::vector<int> deleted;
    {
        CNamedTable table(1, 1, 4, 2);
        for (int i = 1; i <= 5; ++i)
            table.Add(new Named("same", i, &deleted));
        // Remove takes the first "same" (value 1), so destruction deletes values 2 to 5 once each,
        // in slot order.
        Named* taken = table.Remove("same");
        taken->deletions = nullptr;
        delete taken;
    }
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5}), deleted);

    deleted.clear();
    Named kept1("a", 1, &deleted), kept2("b", 2, &deleted);
    {
        // With 0 as the first argument the table does not delete its entries, so stack objects can
        // be added.
        CNamedTable table(0, 1, 12, 512);
        table.Add(&kept1);
        table.Add(&kept2);
    }
    EXPECT_TRUE(deleted.empty());
}

} // namespace
