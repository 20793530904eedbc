/*
 * Tests the writer's escape and element functions against fixed tables of inputs and expected
 * text. Each function returns heap text and its length; Take checks that length against the text
 * and frees it. The element functions also add to a running total passed by pointer, and the tests
 * check that total separately from the returned length.
 */
#include "quickbooks/XmlWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Takes a writer's heap text, checks the returned length against it and
// frees it.
std::string Take(char* text, int length)
{
    // A null result records a failure and is then treated as empty text, so the length check still
    // runs.
    EXPECT_NE(nullptr, text);
    std::string s = text ? text : "";
    EXPECT_EQ(static_cast<int>(s.size()), length);
    std::free(text);
    return s;
}

std::string Escape(const char* source, char dropped = 0)
{
    char* out = nullptr;
    int n = XmlEscape(source, &out, dropped);
    return Take(out, n);
}

// dropped names one byte that the escape removes outright, with 0 meaning none. The table shows
// ':' removed, and '\x01' removed rather than turned into a space.
struct EscapeCase { const char* source; char dropped; const char* escaped; };
const EscapeCase kEscapeCases[] = {
    {"R&D <new>",          0,   "R&amp;D &lt;new&gt;"},
    {"say \"hi\" it's",    0,   "say &quot;hi&quot; it&apos;s"},
    {"Ground: UPS",        ':', "Ground UPS"},
    {"Ground: UPS",        0,   "Ground: UPS"},
    {"a&:<",               ':', "a&amp;&lt;"},
    {"",                   0,   ""},
    {"caf\xE9",            0,   "caf&#233;"},
    {"\xA0\xFF",           0,   "&#160;&#255;"},
    {"a\tb\nc\rd",         0,   "a&#009;b&#010;c&#013;d"},
    {"\x7F",               0,   "&#127;"},
    {"~ }",                0,   "~ }"},
    // cp1252 punctuation reaches QuickBooks as the characters it shows.
    {"Joe\x92s \x93" "best\x94 \x96 \x80" "5", 0, "Joe&#8217;s &#8220;best&#8221; &#8211; &#8364;5"},
    {"\x85\x8A\x99\x9F",   0,   "&#8230;&#352;&#8482;&#376;"},
    // The five bytes cp1252 leaves undefined keep their byte value.
    {"\x81\x8D\x8F\x90\x9D", 0, "&#129;&#141;&#143;&#144;&#157;"},
    // Other C0 controls are not allowed in XML at all, even as references.
    {"a\x01" "b\x1F" "c\x0B", 0, "a b c "},
    {"a\x01" "b",          '\x01', "ab"},
};

TEST(XmlWriter, EscapesEveryByteIntoCharacterData)
{
    for (const auto& c : kEscapeCases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(c.escaped, Escape(c.source, c.dropped));
    }
}

TEST(XmlWriter, ElementEscapesItsValueAndCountsTheRawLength)
{
    char* out = nullptr;
    int total = 10;
    // Starting from 10, the raw "R&D" adds 3 to give 13, although its escaped form is 7 characters
    // long. The depth of 2 becomes two leading tabs.
    int n = WriteXmlElement("Addr1", "R&D", 2, &out, &total);
    EXPECT_EQ("\t\t<Addr1>R&amp;D</Addr1>\n", Take(out, n));
    EXPECT_EQ(13, total);

    // An empty value writes a "null" comment line instead of an element and adds nothing to the
    // total.
    n = WriteXmlElement("Addr2", "", 3, &out, &total);
    EXPECT_EQ("\t\t\t<!-- null Addr2 -->\n", Take(out, n));
    EXPECT_EQ(13, total);

    // A null total pointer is accepted, and depth 0 writes no indentation.
    n = WriteXmlElement("Name", "x", 0, &out, nullptr);
    EXPECT_EQ("<Name>x</Name>\n", Take(out, n));
}

// added is the length of the formatted number alone: "-42" adds 3, and -1234.567 rounds to
// "-1234.57", which adds 8.
struct NumberCase { bool isDouble; double value; const char* line; int added; };
const NumberCase kNumberCases[] = {
    {false, 0,          "\t<N>0</N>\n",             1},
    {false, -42,        "\t<N>-42</N>\n",           3},
    {false, 2147483647, "\t<N>2147483647</N>\n",   10},
    {true,  7.5,        "\t<N>7.50</N>\n",          4},
    {true,  0,          "\t<N>0.00</N>\n",          4},
    {true,  -1234.567,  "\t<N>-1234.57</N>\n",      8},
};

TEST(XmlWriter, NumberElementsNeverWriteANullComment)
{
    for (const auto& c : kNumberCases) {
        SCOPED_TRACE(c.line);
        char* out = nullptr;
        int total = 0;
        // Depth 1 gives one leading tab. Integers print plainly, and doubles always print with two
        // decimals, as 0 becoming "0.00" shows.
        int n = c.isDouble ? WriteXmlDoubleElement("N", c.value, 1, &out, &total)
                           : WriteXmlIntElement("N", static_cast<int>(c.value), 1, &out, &total);
        EXPECT_EQ(c.line, Take(out, n));
        EXPECT_EQ(c.added, total);
    }
}

// An amount read as 1e300 is 304 characters of "%.2f" text.
TEST(XmlWriter, DoubleElementHoldsAHugeValue)
{
    char* out = nullptr;
    int total = 0;
    // 1e300 printed with two decimals is a 301-digit integer part plus ".00", so it adds 304 to
    // the total.
    int n = WriteXmlDoubleElement("Amount", 1e300, 0, &out, &total);
    std::string line = Take(out, n);
    EXPECT_EQ(304, total);
    EXPECT_EQ(304u + std::strlen("<Amount></Amount>\n"), line.size());
    EXPECT_EQ(".00</Amount>\n", line.substr(line.size() - 13));
}

} // namespace
