/*
 * Checks the CString class by building strings and comparing them through their const char*
 * conversion. The areas covered are printf-style formatting with no fixed length limit (including
 * when the argument is the string's own text), independent copies and moves, counted replacement,
 * slices clamped to the text, searching, comparison with and without case, trimming and case
 * change, direct buffer filling, and SetAt with a terminator.
 */
#include "framework/String.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

TEST(String, FormatsLikePrintf)
{
    CString s;
    s.Format("%d of %d", 3, 12);
    EXPECT_STREQ(s, "3 of 12");
    s.Format("$%.2f", 1234.5);
    EXPECT_STREQ(s, "$1234.50");
    s.Format("%s|%5s|%-3d|", "a", "b", 7);
    EXPECT_STREQ(s, "a|    b|7  |");
    s.AppendFormat("%c%%", 'x');
    EXPECT_STREQ(s, "a|    b|7  |x%");
    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
}

// 20000 characters plus two brackets give 20002; appending 20000 more gives 40002.
TEST(String, FormatsTextsLongerThanAnyFixedBuffer)
{
    std::string big(20000, 'q');
    CString s;
    s.Format("<%s>", big.c_str());
    EXPECT_EQ(s.GetLength(), 20002);
    EXPECT_EQ(std::string(s), "<" + big + ">");
    s.AppendFormat("%s", big.c_str());
    EXPECT_EQ(s.GetLength(), 40002);
}

// The argument points into the string being rewritten, so the result must be formed before the old
// text is replaced. s += s doubles four copies to eight.
TEST(String, FormatsWithItsOwnTextAsArgument)
{
    CString s("abc");
    s.Format("[%s]", s.GetString());
    EXPECT_STREQ(s, "[abc]");
    s.AppendFormat("%s%s%s", s.GetString(), s.GetString(), s.GetString());
    EXPECT_STREQ(s, "[abc][abc][abc][abc]");
    s += s;
    EXPECT_STREQ(s, "[abc][abc][abc][abc][abc][abc][abc][abc]");
}

TEST(String, CopiesAreIndependent)
{
    CString a("one");
    CString b(a);
    b += " two";
    b.SetAt(0, 'O');
    EXPECT_STREQ(a, "one");
    EXPECT_STREQ(b, "One two");
    // Moving leaves the source empty.
    CString c(static_cast<CString&&>(b));
    EXPECT_STREQ(c, "One two");
    EXPECT_STREQ(b, "");
    a = c;
    c.Empty();
    EXPECT_STREQ(a, "One two");
    // Self-assignment keeps the text.
    a = a;
    EXPECT_STREQ(a, "One two");
    CString fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.IsEmpty());
    EXPECT_STREQ(fromNull, "");
}

struct ReplaceCase {
    const char* text;
    const char* search;
    const char* replacement;
    const char* result;
    int count;
};

// Each row gives the count and result. Inserted text is not searched again: "aaa" gives 3
// replacements. Matches do not overlap: "aaaa" with "aa" gives 2. An empty search text replaces
// nothing.
const ReplaceCase kReplaceCases[] = {
    {"Tom & Jerry", "&", "&&", "Tom && Jerry", 1},
    {"&&", "&", "&&", "&&&&", 2},
    {"aaa", "a", "aa", "aaaaaa", 3},
    {"aaaa", "aa", "b", "bb", 2},
    {"abc", "x", "y", "abc", 0},
    {"abc", "", "y", "abc", 0},
    {"abc", "b", "", "ac", 1},
    {"", "a", "b", "", 0},
};

TEST(String, ReplacesEveryOccurrence)
{
    for (const auto& c : kReplaceCases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.search);
        CString s(c.text);
        EXPECT_EQ(s.Replace(c.search, c.replacement), c.count);
        EXPECT_STREQ(s, c.result);
    }
    CString s("a|b||");
    EXPECT_EQ(s.Replace('|', ';'), 3);
    EXPECT_STREQ(s, "a;b;;");
}

struct SliceCase {
    int first;
    int count;
    const char* mid;
};

// Each row is first, count and result. A negative first clamps to 0, -1 means to the end, and a
// first at or past the length (5 or 9) gives empty text.
const SliceCase kSliceCases[] = {
    {0, -1, "hello"}, {1, 3, "ell"}, {3, 99, "lo"}, {-2, 2, "he"}, {5, 1, ""}, {9, 1, ""}, {2, 0, ""},
};

TEST(String, SlicesAreClampedToTheText)
{
    CString s("hello");
    for (const auto& c : kSliceCases) {
        SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.count));
        EXPECT_STREQ(s.Mid(c.first, c.count), c.mid);
    }
    EXPECT_STREQ(s.Left(2), "he");
    EXPECT_STREQ(s.Left(-1), "");
    EXPECT_STREQ(s.Left(10), "hello");
    EXPECT_STREQ(s.Right(3), "llo");
    EXPECT_STREQ(s.Right(0), "");
    EXPECT_STREQ(s.Right(10), "hello");
    EXPECT_EQ(s.GetAt(1), 'e');
    // GetAt returns 0 outside the text, on either side.
    EXPECT_EQ(s.GetAt(5), 0);
    EXPECT_EQ(s.GetAt(-1), 0);
}

TEST(String, FindsCharactersAndTexts)
{
    CString s("C:\\dir\\file.log");
    EXPECT_EQ(s.Find('\\'), 2);
    EXPECT_EQ(s.Find('\\', 3), 6);
    EXPECT_EQ(s.Find('#'), -1);
    EXPECT_EQ(s.Find("file"), 7);
    EXPECT_EQ(s.Find("file", 8), -1);
    // The empty text is found at 0, and a start past the end gives -1.
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(s.Find("x", 99), -1);
    EXPECT_EQ(s.ReverseFind('\\'), 6);
    EXPECT_EQ(s.ReverseFind('#'), -1);
}

TEST(String, ComparesWithAndWithoutCase)
{
    CString s("Sales");
    EXPECT_EQ(s.Compare("Sales"), 0);
    EXPECT_LT(s.Compare("sales"), 0);
    EXPECT_EQ(s.CompareNoCase("SALES"), 0);
    EXPECT_LT(s.CompareNoCase("Salesman"), 0);
    // Any text compares greater than null.
    EXPECT_GT(s.CompareNoCase(nullptr), 0);
    EXPECT_TRUE(s == "Sales");
    EXPECT_TRUE("Sales" == s);
    EXPECT_TRUE(s != "sales");
    EXPECT_TRUE(s == CString("Sales"));
    EXPECT_TRUE(CString("A") < CString("B"));
    EXPECT_STREQ(s + "man", "Salesman");
    EXPECT_STREQ("Big " + s, "Big Sales");
}

TEST(String, TrimsAndChangesCase)
{
    CString s(" \t Mixed Case \r\n");
    s.Trim();
    EXPECT_STREQ(s, "Mixed Case");
    s.MakeUpper();
    EXPECT_STREQ(s, "MIXED CASE");
    s.MakeLower();
    EXPECT_STREQ(s, "mixed case");
    CString blank("   ");
    blank.TrimLeft();
    EXPECT_TRUE(blank.IsEmpty());
}

TEST(String, BuffersAreFilledByCallsThatWriteCharacterArrays)
{
    CString s("old");
    char* buffer = s.GetBuffer(64);
    // GetBuffer(64) leaves room for 64 characters plus a terminator, hence the limit of 65.
    // ReleaseBuffer with no length then takes the length up to the terminator.
    std::snprintf(buffer, 65, "%s-%d", "new", 5);
    s.ReleaseBuffer();
    EXPECT_STREQ(s, "new-5");
    EXPECT_EQ(s.GetLength(), 5);

    buffer = s.GetBuffer(10);
    std::memcpy(buffer, "abcdefghij", 10);
    // With a length given, ReleaseBuffer cuts the text there. That is needed here because memcpy
    // wrote no terminator.
    s.ReleaseBuffer(4);
    EXPECT_STREQ(s, "abcd");

    CString empty;
    // GetBuffer(0) still gives room to write the terminator.
    buffer = empty.GetBuffer(0);
    buffer[0] = 0;
    empty.ReleaseBuffer();
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(String, SettingANulCutsTheText)
{
    CString s("abcdef");
    // Writing a terminator at 3 shortens the length to 3, and an index past the end (10) changes
    // nothing.
    s.SetAt(3, 0);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_STREQ(s, "abc");
    s += 'x';
    EXPECT_STREQ(s, "abcx");
    s.SetAt(10, 'y');
    EXPECT_STREQ(s, "abcx");
}
