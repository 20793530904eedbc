/*
 * Tests the registry helpers. They cover reading texts, DWORDs and comma-separated int lists,
 * writing them back, rounding amounts to hundredths, and reading and rewriting numbered text rows.
 * Each check seeds raw values inside a ScopedRegistry with the reg:: helpers, opens the key
 * through CRegKeyHolder, then checks the parsed member or the stored type and bytes from
 * reg::GetRaw. Read tests preload their output with a sentinel so that a value left alone can be
 * told apart from one that was overwritten.
 */
#include "common/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "TestRegistry.h"

namespace {

// The one key every test here writes under, below the current user's hive.
const std::string kKey = "Software\\Vant\\Values";

// Keeps exactly count bytes, so embedded and trailing NULs survive; building a std::string from a
// bare literal would stop at the first NUL.
std::string Bytes(const char* text, size_t count)
{
    return std::string(text, count);
}

// A text value is read whatever its length, up to its first NUL and never
// past its data; anything that is not a text keeps the member as it was.
struct StringCase {
    const char* label;
    // The registry value type the bytes are stored under.
    uint32_t type;
    std::string bytes;
    // Whether ReadRegString is expected to return kRegOk for this case.
    bool read;
    // The member expected after a successful read; ignored when read is false.
    std::string text;
};

TEST(ReadRegString, ReadsTextsAndKeepsTheMemberForAnythingElse)
{
    // 5000 characters, far past 1023, so a read through a fixed-size buffer would come back cut
    // short.
    const std::string longText(5000, 'x');
    // "no data" and "text without its NUL" show the reader stops at the end of the data;
    // "ab\0cd\0" gives "ab" because the text ends at its first NUL.
    const StringCase cases[] = {
        {"text", kRegSz, Bytes("abc\0", 4), true, "abc"},
        {"empty text", kRegSz, Bytes("\0", 1), true, ""},
        {"no data", kRegSz, "", true, ""},
        {"text without its NUL", kRegSz, "abc", true, "abc"},
        {"embedded NUL", kRegSz, Bytes("ab\0cd\0", 6), true, "ab"},
        {"expandable text", kRegExpandSz, Bytes("%TEMP%\0", 7), true, "%TEMP%"},
        {"longer than 1023", kRegSz, longText + '\0', true, longText},
        {"DWORD", kRegDword, Bytes("\x01\0\0\0", 4), false, ""},
        {"binary", kRegBinary, Bytes("abc\0", 4), false, ""},
    };
    // The ScopedRegistry lives inside the loop, so each case starts without the previous case's
    // value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedRegistry registry;
        reg::SetRaw(RegCurrentUser(), kKey, "V", c.type, c.bytes);
        CRegKeyHolder key;
        ASSERT_EQ(kRegOk, key.Open(RegCurrentUser(), kKey.c_str(), 0));
        // Sentinel: only a successful read may replace it.
        std::string value = "before";
        int32_t status = ReadRegString(key.Get(), "V", value);
        // Non-text types must fail rather than be read as text.
        EXPECT_EQ(c.read, status == kRegOk);
        EXPECT_EQ(c.read ? c.text : "before", value);
    }
}

TEST(ReadRegString, AMissingValueKeepsTheMember)
{
    ScopedRegistry registry;
    CRegKeyHolder key;
    ASSERT_EQ(kRegOk, key.Create(RegCurrentUser(), kKey.c_str()));
    std::string value = "before";
    // A value that does not exist reports kRegNotFound, not a generic failure.
    EXPECT_EQ(kRegNotFound, ReadRegString(key.Get(), "V", value));
    EXPECT_EQ("before", value);
}

struct DwordCase {
    const char* label;
    uint32_t type;
    std::string bytes;
    bool read;
    // The int expected after a successful read.
    int value;
};

TEST(ReadRegDword, ReadsOnlyFourByteDwords)
{
    // The four bytes are little-endian: 0x39 0x30 0 0 is 0x3039, 12345, and four 0xFF bytes read
    // into a signed int give -1. The two-byte case, the binary and QWORD types and a text all
    // fail, so only type DWORD with exactly four bytes is accepted.
    const DwordCase cases[] = {
        {"DWORD", kRegDword, Bytes("\x39\x30\0\0", 4), true, 12345},
        {"signed", kRegDword, Bytes("\xFF\xFF\xFF\xFF", 4), true, -1},
        {"short", kRegDword, Bytes("\x01\x02", 2), false, 0},
        {"binary", kRegBinary, Bytes("\x01\0\0\0", 4), false, 0},
        {"QWORD", kRegQword, Bytes("\x01\0\0\0\0\0\0\0", 8), false, 0},
        {"text", kRegSz, Bytes("12\0", 3), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedRegistry registry;
        reg::SetRaw(RegCurrentUser(), kKey, "V", c.type, c.bytes);
        CRegKeyHolder key;
        ASSERT_EQ(kRegOk, key.Open(RegCurrentUser(), kKey.c_str(), 0));
        // Sentinel kept by every rejected case.
        int value = 77;
        EXPECT_EQ(c.read, ReadRegDword(key.Get(), "V", value) == kRegOk);
        EXPECT_EQ(c.read ? c.value : 77, value);
    }
}

// -2 is stored as its two's complement FE FF FF FF. Texts are stored with their terminating NUL
// counted in the data, so "" becomes one NUL byte.
TEST(WriteReg, WritesDwordsAndTextsWithTheirNul)
{
    ScopedRegistry registry;
    CRegKeyHolder key;
    ASSERT_EQ(kRegOk, key.Create(RegCurrentUser(), kKey.c_str()));
    EXPECT_EQ(kRegOk, WriteRegDword(key.Get(), "D", -2));
    EXPECT_EQ(kRegOk, WriteRegString(key.Get(), "T", "abc"));
    EXPECT_EQ(kRegOk, WriteRegString(key.Get(), "E", ""));
    uint32_t type = 0;
    std::string bytes;
    // ASSERT, since the type and byte checks that follow mean nothing if the value is missing.
    ASSERT_TRUE(reg::GetRaw(RegCurrentUser(), kKey, "D", &type, &bytes));
    EXPECT_EQ(kRegDword, type);
    EXPECT_EQ(Bytes("\xFE\xFF\xFF\xFF", 4), bytes);
    ASSERT_TRUE(reg::GetRaw(RegCurrentUser(), kKey, "T", &type, &bytes));
    EXPECT_EQ(kRegSz, type);
    EXPECT_EQ(Bytes("abc\0", 4), bytes);
    ASSERT_TRUE(reg::GetRaw(RegCurrentUser(), kKey, "E", &type, &bytes));
    EXPECT_EQ(Bytes("\0", 1), bytes);
}

// Appends ';' after every entry, so an empty list gives "" and a list holding one 0 gives "0;".
// GetFirst and GetNext share the list's cursor, so nothing else may walk the list while this runs.
std::string ListText(CIntKeyedList& list)
{
    std::string out;
    for (int* v = list.GetFirst(); v != nullptr; v = list.GetNext())
        out += std::to_string(*v) + ";";
    return out;
}

struct IntListCase {
    const char* stored; // null: no value
    const char* loaded;
};

TEST(ReadRegIntList, SplitsAtCommasAndSkipsEmptyFields)
{
    // Traces: "5,,7" skips the empty field; ",5," keeps only 5; "abc" is not skipped but reads as
    // 0; 99999999999 clamps to 2147483647; a leading space and a trailing 'x' are ignored; a
    // missing value leaves the list empty.
    const IntListCase cases[] = {
        {"5,,7", "5;7;"},
        {"", ""},
        {",5,", "5;"},
        {"1,2,3", "1;2;3;"},
        {"abc,3", "0;3;"},
        {"-2,99999999999", "-2;2147483647;"},
        {" 4,5x", "4;5;"},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        ScopedRegistry registry;
        CRegKeyHolder key;
        ASSERT_EQ(kRegOk, key.Create(RegCurrentUser(), kKey.c_str()));
        if (c.stored != nullptr)
            WriteRegString(key.Get(), "L", c.stored);
        CIntKeyedList list(1);
        list.Add(new int(99), LIST_TAIL); // emptied first
        // The return code is not checked; only the list contents matter, also for the missing
        // value.
        ReadRegIntList(key.Get(), "L", list);
        EXPECT_EQ(c.loaded, ListText(list));
    }
}

TEST(WriteRegIntList, JoinsWithCommasAndWritesAnEmptyListAsTheEmptyText)
{
    ScopedRegistry registry;
    CRegKeyHolder key;
    ASSERT_EQ(kRegOk, key.Create(RegCurrentUser(), kKey.c_str()));
    CIntKeyedList list(1);
    // Written before anything is added, to capture the empty list's form.
    WriteRegIntList(key.Get(), "Empty", list);
    list.Add(new int(5), LIST_TAIL);
    list.Add(new int(-7), LIST_TAIL);
    WriteRegIntList(key.Get(), "Two", list);
    uint32_t type = 0;
    std::string bytes;
    ASSERT_TRUE(reg::GetRaw(RegCurrentUser(), kKey, "Empty", &type, &bytes));
    EXPECT_EQ(Bytes("\0", 1), bytes);
    // Joined with commas and no trailing comma, unlike ListText's form.
    EXPECT_EQ("5,-7", reg::GetText(RegCurrentUser(), kKey, "Two"));
}

// 1.69 times 100 is 168.999… in binary, so truncation would give 168; rounding to the nearest
// gives 169. 0.1 + 0.2 is slightly above 0.3 and still gives 30. Amounts beyond the int32 range
// clamp to INT32_MAX or INT32_MIN, and NaN gives 0.
TEST(ToHundredths, RoundsToTheNearestCentAndClamps)
{
    struct Case { double amount; int32_t stored; };
    const Case cases[] = {
        {123.45, 12345}, {0.1 + 0.2, 30}, {1.69, 169}, {1.0, 100}, {0.0, 0}, {-1.25, -125},
        {21474836.47, INT32_MAX}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {std::nan(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(c.stored, ToHundredths(c.amount));
    }
}

TEST(ReadRegRows, ReadsTextRowsInTheOrderOfTheirNumbers)
{
    ScopedRegistry registry;
    const std::string longRow(5000, 'r');
    reg::SetText(RegCurrentUser(), kKey, "002", "two");
    reg::SetText(RegCurrentUser(), kKey, "zzz", "named");
    reg::SetText(RegCurrentUser(), kKey, "000", "zero");
    // Any type other than text is left out of the rows.
    reg::SetRaw(RegCurrentUser(), kKey, "001", kRegDword, Bytes("\1\0\0\0", 4)); // not a text: skipped
    // "010" sorts as the number 10, after "003", and its 5000-character text is read whole.
    reg::SetText(RegCurrentUser(), kKey, "010", longRow);
    reg::SetText(RegCurrentUser(), kKey, "003", "three");

    CRegKeyHolder key;
    ASSERT_EQ(kRegOk, key.Open(RegCurrentUser(), kKey.c_str(), 0));
    std::vector<RegRow> rows;
    EXPECT_EQ(kRegOk, ReadRegRows(key.Get(), rows));
    // Five rows: the four numbered texts plus "zzz", with "001" skipped.
    ASSERT_EQ(5u, rows.size());
    EXPECT_EQ("zero", rows[0].text);
    EXPECT_EQ("two", rows[1].text);
    EXPECT_EQ("three", rows[2].text);
    EXPECT_EQ(longRow, rows[3].text);
    // A name that is not a number comes after the numbered rows, and the row keeps its name.
    EXPECT_EQ("zzz", rows[4].name);
}

TEST(WriteRegRows, RewritesInPlaceAndDropsEverythingElse)
{
    ScopedRegistry registry;
    // "002", "003", "7" and "extra" exist only before the rewrite, so the test sees that every one
    // of them is removed.
    for (const char* name : {"000", "001", "002", "003", "7", "extra"})
        reg::SetText(RegCurrentUser(), kKey, name, std::string("old ") + name);
    // A subkey under the rows' key, so the test sees that subkeys are removed too.
    reg::SetText(RegCurrentUser(), kKey + "\\Stray", "V", "x");

    CRegKeyHolder key;
    ASSERT_EQ(kRegOk, key.Open(RegCurrentUser(), kKey.c_str(), 1));
    EXPECT_EQ(kRegOk, WriteRegRows(key.Get(), {"a", "b"}));
    key.Close();

    std::vector<std::string> names = reg::ValueNames(RegCurrentUser(), kKey);
    // Sorted first so the comparison does not depend on the order values are enumerated in.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"000", "001"}), names);
    EXPECT_EQ("a", reg::GetText(RegCurrentUser(), kKey, "000"));
    EXPECT_EQ("b", reg::GetText(RegCurrentUser(), kKey, "001"));
    EXPECT_TRUE(reg::SubkeyNames(RegCurrentUser(), kKey).empty());
}

TEST(WriteRegRows, AFailedWriteDeletesNothing)
{
    // The true argument gives a registry whose Memory() can inject failures.
    ScopedRegistry registry(true);
    for (const char* name : {"000", "001", "002"})
        reg::SetText(RegCurrentUser(), kKey, name, std::string("old ") + name);
    // Writes to "001" will fail with access denied.
    registry.Memory()->FailWritesOf("001");

    CRegKeyHolder key;
    ASSERT_EQ(kRegOk, key.Open(RegCurrentUser(), kKey.c_str(), 1));
    // Rows are written in order: "000" is replaced, "001" fails, and the error is returned before
    // any value is deleted, so "002" is still there.
    EXPECT_EQ(kRegAccessDenied, WriteRegRows(key.Get(), {"a", "b"}));
    key.Close();
    EXPECT_EQ("a", reg::GetText(RegCurrentUser(), kKey, "000"));
    EXPECT_EQ("old 001", reg::GetText(RegCurrentUser(), kKey, "001"));
    EXPECT_EQ("old 002", reg::GetText(RegCurrentUser(), kKey, "002"));
}

} // namespace
