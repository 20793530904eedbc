#include "common/Cp1252.h"

#include <gtest/gtest.h>

namespace {

// Expected values from the published cp1252 table (Python's codec agrees).
struct Cp1252Case { unsigned char byte; int codePoint; };
const Cp1252Case kCp1252Cases[] = {
    {0x41, 0x41},   {0x09, 0x09},   {0x7F, 0x7F},
    {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x85, 0x2026},
    {0x88, 0x02C6}, {0x8A, 0x0160}, {0x8C, 0x0152}, {0x8E, 0x017D},
    {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D},
    {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122},
    {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178},
    {0x81, 0x81},   {0x8D, 0x8D},   {0x8F, 0x8F},   {0x90, 0x90}, {0x9D, 0x9D},
    {0xA0, 0xA0},   {0xE9, 0xE9},   {0xFF, 0xFF},
};

TEST(Cp1252, MapsBytesToCodePointsAndBack)
{
    for (const auto& c : kCp1252Cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(c.codePoint, Cp1252ToUnicode(c.byte));
        EXPECT_EQ(c.byte, UnicodeToCp1252(c.codePoint));
    }
}

TEST(Cp1252, EveryByteRoundTrips)
{
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(b, UnicodeToCp1252(Cp1252ToUnicode(static_cast<unsigned char>(b))));
    }
}

TEST(Cp1252, CodePointsOutsideTheCodePageHaveNoByte)
{
    // U+0080 and U+009F are C1 controls that cp1252 replaced with other
    // characters; U+0100 is the first letter beyond Latin-1.
    for (unsigned int cp : {0u, 0x80u, 0x9Fu, 0x100u, 0x2015u, 0xFFFDu, 0x1F600u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(cp);
        EXPECT_EQ(-1, UnicodeToCp1252(cp));
    }
}

} // namespace
