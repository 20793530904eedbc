/*
 * Tests the two text conversions between UTF-8 and cp1252. ConvertUtf8ToCp1252 rewrites a
 * NUL-terminated buffer in place and returns the new length. It is checked against a case table
 * and for never reading past the terminating NUL. It is also checked for agreeing with
 * CXmlElementHandler::FoldUtf8 on two-byte Latin-1 letters. ConvertCp1252ToUtf8 returns a
 * std::string, and running it and then the in-place conversion must give back bytes 1 to 255
 * unchanged.
 */
#include "common/Utf8Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/XmlElementHandler.h"

namespace {

// UTF-8 in, cp1252 out. The expected bytes follow the published cp1252
// table; "?" stands for a character the code page lacks or a broken one.
struct Utf8Case { const char* name; const char* utf8; const char* cp1252; };
// Cases are read up to their first NUL only, so none can contain an embedded zero byte. Expected
// lengths come from strlen of the cp1252 column.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "Plain text 123 ~", "Plain text 123 ~"},
    {"empty", "", ""},
    {"latin-1 letters", "Beno\xC3\xAEt \xC3\xA9t\xC3\xA9 \xC3\x9F\xC3\xBF", "Beno\xEEt \xE9t\xE9 \xDF\xFF"},
    {"no-break space and copyright", "\xC2\xA0\xC2\xA9", "\xA0\xA9"},
    {"typographic quotes", "\xE2\x80\x98" "a\xE2\x80\x99 \xE2\x80\x9C" "b\xE2\x80\x9D", "\x91" "a\x92 \x93" "b\x94"},
    {"dashes, ellipsis, euro", "\xE2\x80\x93\xE2\x80\x94\xE2\x80\xA6\xE2\x82\xAC", "\x96\x97\x85\x80"},
    {"trade mark, oe, S caron, Y diaeresis", "\xE2\x84\xA2\xC5\x93\xC5\xA0\xC5\xB8", "\x99\x9C\x8A\x9F"},
    {"letters cp1252 lacks", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "?\xF3" "d?"},
    {"emoji", "a\xF0\x9F\x98\x80" "b", "a?b"},
    {"C1 control U+0080", "\xC2\x80", "?"},
    {"undefined cp1252 byte's code point", "\xC2\x81", "\x81"},
    {"overlong NUL", "a\xC0\x80" "b", "a?b"},
    {"overlong slash", "\xE0\x80\xAF", "?"},
    {"overlong three-byte copyright", "\xE0\x82\xA9", "?"},
    {"overlong three-byte e acute", "x\xE0\x83\xA9", "x?"},
    {"surrogate", "\xED\xA0\x80" "x", "?x"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", "?"},
    {"stray continuation bytes", "\x92" "a\x80", "\x92" "a\x80"},
    {"8-bit text that is not UTF-8", "caf\xE9 cr\xE8me", "caf\xE9 cr\xE8me"},
    {"lead byte before ASCII", "\xC3" "A", "\xC3" "A"},
    {"bytes 0xF8-0xFF", "\xF8\xFF", "\xF8\xFF"},
    {"cut three-byte sequence before ASCII", "\xE2\x80" "x", "?x"},
    {"cut four-byte sequence at the end", "ab\xF0\x9F\x98", "ab?"},
    {"cut two-byte sequence at the end", "ab\xC3", "ab\xC3"},
};

TEST(Utf8Text, ConvertsUtf8ToCp1252)
{
    // Each case runs on a private std::string copy, because the conversion writes into its input.
    for (const auto& c : kUtf8Cases) {
        SCOPED_TRACE(c.name);
        // The text itself is copied without the table's NUL. A NUL and a trailing two-byte
        // sequence are then appended, so the std::string keeps bytes beyond the logical end.
        std::string text = c.utf8;
        // The NUL ends the text: bytes after it must stay unread and unchanged.
        text.push_back('\0');
        text += "\xC3\xA9";
        char* data = &text[0];
        // The conversion can only shrink or keep the text, so writing into the string's own
        // storage is enough. The returned length must equal the expected cp1252 length.
        const int length = ConvertUtf8ToCp1252(data);
        // Building a std::string from the raw pointer stops at the first NUL. The check therefore
        // sees only the converted part, not the appended sequence.
        EXPECT_EQ(std::string(c.cp1252), std::string(data));
        EXPECT_EQ(static_cast<int>(std::strlen(c.cp1252)), length);
    }
}

TEST(Utf8Text, NeverReadsPastTheNulOfACutSequence)
{
    // The sequences end exactly at the NUL of a heap block of their size,
    // so AddressSanitizer sees any read beyond it.
    for (const char* cut : {"\xC3", "\xE2\x80", "\xF0\x9F\x98", "\xF0"}) {
        // The size counts the terminating NUL. For "\xF0\x9F\x98" that is 4 bytes, so the block
        // ends right after the NUL.
        const size_t size = std::strlen(cut) + 1;
        std::unique_ptr<char[]> block(new char[size]);
        std::memcpy(block.get(), cut, size);
        ConvertUtf8ToCp1252(block.get());
        // A cut sequence is either kept as its lead byte or turned into '?'. Either way the first
        // byte stays nonzero.
        EXPECT_NE('\0', block[0]);
    }
}

TEST(Utf8Text, AgreesWithTheFoldingOfLatin1Letters)
{
    // The range 0xA0 to 0xFF covers the Latin-1 letters and signs, which cp1252 keeps at the same
    // byte values.
    for (unsigned int cp = 0xA0; cp <= 0xFF; ++cp) {
        // The two-byte UTF-8 form is built by hand. For cp 0xE9, the bytes are 0xC0|3 = 0xC3 and
        // 0x80|0x29 = 0xA9.
        char folded[3] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0};
        char converted[3];
        std::memcpy(converted, folded, sizeof folded);
        CXmlElementHandler::FoldUtf8(folded);
        ConvertUtf8ToCp1252(converted);
        EXPECT_EQ(std::string(folded), std::string(converted)) << cp;
        // Besides matching FoldUtf8, the single output byte must equal the code point itself.
        EXPECT_EQ(static_cast<char>(cp), converted[0]);
    }
}

// cp1252 in, UTF-8 out.
struct Cp1252Case { const char* name; const char* cp1252; const char* utf8; };
const Cp1252Case kCp1252Cases[] = {
    {"ascii", "Plain 1-2", "Plain 1-2"},
    {"empty", "", ""},
    {"latin-1 letters", "Beno\xEEt \xE9\xFF", "Beno\xC3\xAEt \xC3\xA9\xC3\xBF"},
    {"typographic characters", "\x91\x92\x93\x94\x96\x97\x85\x80\x99",
     "\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x93\xE2\x80\x94\xE2\x80\xA6\xE2\x82\xAC\xE2\x84\xA2"},
    {"undefined bytes", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
    {"question mark", "a?b", "a?b"},
};

TEST(Utf8Text, ConvertsCp1252ToUtf8)
{
    for (const auto& c : kCp1252Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.utf8), ConvertCp1252ToUtf8(c.cp1252));
    }
    // A null input yields an empty string rather than a failure.
    EXPECT_EQ("", ConvertCp1252ToUtf8(nullptr));
}

TEST(Utf8Text, EveryCp1252ByteSurvivesTheRoundTrip)
{
    std::string all;
    // The loop starts at 1 because a zero byte would end the C string handed to the conversion.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    std::string text = ConvertCp1252ToUtf8(all.c_str());
    // The in-place conversion leaves the string's size at the longer UTF-8 length. The returned
    // length is used to cut it back before comparing.
    text.resize(static_cast<size_t>(ConvertUtf8ToCp1252(&text[0])));
    EXPECT_EQ(all, text);
}

}  // namespace
