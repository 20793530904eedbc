// Windows code page 1252, the 8-bit character set of every text the programs
// hold. It matches Latin-1 except at 0x80-0x9F, where Latin-1 has C1 control
// codes and cp1252 has curly quotes, dashes, the euro sign and a few letters.
// Writing XML and reading character references both go through this table,
// so a text survives the trip to QuickBooks and back unchanged.
#pragma once

// Code points of the bytes 0x80-0x9F; 0 marks the five bytes cp1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
inline constexpr unsigned short kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The Unicode code point of a cp1252 byte. An undefined byte stands for
// itself, which is also how the system has always written it.
inline int Cp1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F && kCp1252High[byte - 0x80] != 0)
        return kCp1252High[byte - 0x80];
    return byte;
}

// The cp1252 byte (1-255) of a code point, or -1 when cp1252 cannot hold it
// (0 included: a NUL would end the text). The five undefined bytes map to
// themselves, the inverse of Cp1252ToUnicode.
inline int UnicodeToCp1252(unsigned int codePoint)
{
    if (codePoint == 0)
        return -1;
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    for (int i = 0; i < 32; ++i) {
        unsigned int mapped = kCp1252High[i] != 0 ? kCp1252High[i] : 0x80u + i;
        if (mapped == codePoint)
            return 0x80 + i;
    }
    return -1;
}
