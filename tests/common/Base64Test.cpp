#include "common/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Encode(const std::string& bytes)
{
    char out[64];
    int n = Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), out, static_cast<int>(bytes.size()));
    return std::string(out, static_cast<size_t>(n));
}

// Expected texts agree with Python's base64 module.
struct EncodeCase { const char* bytes; int count; const char* text; };
const EncodeCase kEncodeCases[] = {
    {"",                   0, ""},
    {"a",                  1, "YQ=="},
    {"ab",                 2, "YWI="},
    {"abc",                3, "YWJj"},
    {"abcd",               4, "YWJjZA=="},
    {"\xFF\xFE\xFD\xFC",   4, "//79/A=="},
    {"\xFB\xFF",           2, "+/8="},
    {"\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 16, "AAECAwQFBgcICQoLDA0ODw=="},
};

TEST(Base64, EncodesGroupsAndPadsTheLastOne)
{
    for (const auto& c : kEncodeCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, Encode(std::string(c.bytes, static_cast<size_t>(c.count))));
    }
}

struct DecodeCase { const char* text; int chars; const char* bytes; int count; };
const DecodeCase kDecodeCases[] = {
    {"YWJj",     4, "abc",         3},
    {"YQ==",     4, "a",           1},
    {"YWI=",     4, "ab",          2},
    {"YWJjZ",    5, "abc",         3}, // a last partial group is ignored
    {"YWJjZA",   6, "abc",         3},
    {"YWJjZA==", 4, "abc",         3}, // only the count given is read
    {"+/+/",     4, "\xFB\xFF\xBF", 3},
    {"Y",        1, "",            0},
    {"",         0, "",            0},
    {"!!!!",     4, "\0\0\0",      3}, // outside the alphabet: zero bits
    {"YW J",     4, "a`\x09",      3}, // white space is not skipped
};

TEST(Base64, DecodesWholeGroupsOnly)
{
    for (const auto& c : kDecodeCases) {
        SCOPED_TRACE(c.text);
        unsigned char out[16];
        int n = Base64Decode(c.text, out, c.chars, sizeof out);
        ASSERT_EQ(c.count, n);
        EXPECT_EQ(0, std::memcmp(c.bytes, out, static_cast<size_t>(n)));
    }
}

TEST(Base64, StoreKeyRoundTripsThroughItsId)
{
    unsigned char key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = static_cast<unsigned char>(0xF0 - 13 * i);
    char id[25];
    ASSERT_EQ(24, Base64Encode(key, id, 16));
    id[24] = '\0';
    EXPECT_STREQ("==", id + 22);
    unsigned char back[16];
    ASSERT_EQ(16, Base64Decode(id, back, 24, 16));
    EXPECT_EQ(0, std::memcmp(key, back, 16));
}

// A custom-field name edited in QuickBooks can carry a longer id than the 16
// bytes its reader has room for.
TEST(Base64, DecodingNeverWritesPastTheCapacity)
{
    const char* longId = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYX"; // 24 bytes
    unsigned char out[20];
    std::memset(out, 0xAA, sizeof out);
    int n = Base64Decode(longId, out, static_cast<int>(std::strlen(longId)), 16);
    EXPECT_EQ(24, n); // the full count, so an exact-size check rejects it
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i, out[i]);
    for (int i = 16; i < 20; ++i)
        EXPECT_EQ(0xAA, out[i]) << i;

    EXPECT_EQ(3, Base64Decode("YWJj", nullptr, 4, 0));
}

} // namespace
