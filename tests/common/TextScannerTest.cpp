#include "common/AllMatchesScanner.h"
#include "common/FirstMatchScanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Ways of cutting one reply into blocks: whole, one byte per block, and
// random cuts from fixed seeds.
const int kWhole = 0;
const int kBytewise = 1;
const int kLastSplit = 12;

std::vector<std::string> Cut(const std::string& text, int split)
{
    std::vector<std::string> blocks;
    if (split == kWhole) {
        blocks.push_back(text);
    } else if (split == kBytewise) {
        for (char c : text)
            blocks.push_back(std::string(1, c));
    } else {
        std::mt19937 rng(static_cast<uint32_t>(split));
        size_t at = 0;
        while (at < text.size()) {
            size_t n = 1 + rng() % 7;
            blocks.push_back(text.substr(at, n));
            at += n;
        }
    }
    return blocks;
}

// Through the sink interface, as the store connection feeds it.
void FeedBlocks(CTextScanner& sink, const std::string& text, int split)
{
    for (const std::string& block : Cut(text, split))
        sink.Feed(block.data(), static_cast<int>(block.size()));
}

std::vector<std::string> Matches(CAllMatchesScanner& scanner)
{
    std::vector<std::string> out;
    CMatchList& list = scanner.GetMatches();
    for (char* m = list.GetFirst(); m != nullptr; m = list.GetNext())
        out.push_back(m);
    return out;
}

struct ScanCase {
    const char* start;
    const char* end;
    const char* text;
    std::vector<std::string> matches;
};

const ScanCase kScanCases[] = {
    {"[", "]", "a[b]c[d]", {"b", "d"}},
    {"[", "]", "[a][b]", {"a", "b"}},
    {"[", "]", "a]b[c]", {"c"}},                 // an end marker before the start is nothing
    {"[", "]", "[a[b]", {"a[b"}},                // a start marker inside a capture is captured
    {"[", "]", "[]", {""}},                      // adjacent markers: one empty match
    {"[", "]", "abc", {}},                       // no start marker
    {"[", "]", "ab[cd", {}},                     // no end marker after the start
    {"ab", "yz", "aabxyz", {"x"}},               // the second a begins the start marker
    {"[", "]]", "[x]y]]", {"x]y"}},              // a failed end marker stays in the capture
    {"aab", "!", "xaaab!", {""}},                // start marker overlapping a failed partial match
    {"aa", "b", "aaab", {"a"}},
    {"abac", "c", "ababacXc", {"X"}},
    {"<", "aab", "<xaaab", {"xa"}},              // end marker overlapping a failed partial match
    {"[", "abab", "[xabababy", {"x"}},
    {"[", "abac", "[ababac", {"ab"}},
    {"ab", "ab", "ababab", {""}},                // seeking resumes after the end marker
    {"Kestrine 10", " <", "<b>Kestrine 10.05 </b> Kestrine 10.06 <", {".05", ".06"}},
    {"\"module\":\t\"", "\"", "{\"module\":\t\"tandrel5\",\"x\":\"y\"}", {"tandrel5"}},
    // Empty markers: capture from the start of the stream; an end marker
    // that cannot be found keeps nothing.
    {"", "]", "ab]cd]e", {"ab", "cd"}},
    {"[", "", "[ab]", {}},
};

TEST(TextScanner, FindsTheTextBetweenMarkersHoweverTheReplyIsCut)
{
    for (const ScanCase& c : kScanCases) {
        for (int split = kWhole; split <= kLastSplit; ++split) {
            SCOPED_TRACE(std::string(c.start) + " " + c.end + " " + c.text + " split " + std::to_string(split));
            CAllMatchesScanner all(c.start, c.end);
            FeedBlocks(all, c.text, split);
            EXPECT_EQ(c.matches, Matches(all));

            CFirstMatchScanner first(c.start, c.end);
            FeedBlocks(first, c.text, split);
            int length = -5;
            const char* match = first.GetMatch(&length);
            if (c.matches.empty()) {
                EXPECT_EQ(nullptr, match);
                EXPECT_EQ(-5, length);  // untouched without a match
            } else {
                ASSERT_NE(nullptr, match);
                EXPECT_EQ(c.matches[0], std::string(match, length));
                EXPECT_EQ('\0', match[length]);
            }
        }
    }
}

TEST(TextScanner, FirstMatchIgnoresEverythingAfterIt)
{
    CFirstMatchScanner scanner("[", "]");
    scanner.Feed("x[one]y[tw");
    scanner.Feed("o]");
    int length = 0;
    EXPECT_STREQ("one", scanner.GetMatch(&length));
    EXPECT_EQ(3, length);
    EXPECT_STREQ("one", scanner.GetMatch(nullptr));
}

TEST(TextScanner, KeepsBytesPastNulWhenTheLengthIsGiven)
{
    const char reply[] = "[a\0b]";
    CFirstMatchScanner scanner("[", "]");
    scanner.Feed(reply, 5);
    int length = 0;
    const char* match = scanner.GetMatch(&length);
    ASSERT_NE(nullptr, match);
    EXPECT_EQ(std::string("a\0b", 3), std::string(match, length));
}

TEST(TextScanner, LongCaptureReadByteByByteComesBackWhole)
{
    std::string body;
    for (int i = 0; i < 100000; ++i)
        body += static_cast<char>('a' + i % 26);
    CFirstMatchScanner scanner("<<", ">>");
    FeedBlocks(scanner, "head<<" + body + ">>tail", kBytewise);
    int length = 0;
    const char* match = scanner.GetMatch(&length);
    ASSERT_NE(nullptr, match);
    EXPECT_EQ(body.size(), static_cast<size_t>(length));
    EXPECT_EQ(body, std::string(match, length));
}

TEST(TextScanner, UnfinishedCaptureIsNeverReported)
{
    // The capture held at destruction is freed by the scanner (the leak
    // checker of the sanitized build watches this).
    CAllMatchesScanner scanner("[", "]");
    scanner.Feed("[a][bcdef");
    EXPECT_EQ(std::vector<std::string>{"a"}, Matches(scanner));
}

}  // namespace
