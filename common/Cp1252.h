// Windows code page 1252, the system's 8-bit text: it agrees with Unicode
// except at 0x80-0x9F, where it places typographic characters (curly quotes,
// dashes, the euro sign) instead of C1 control codes.
#pragma once

namespace cp1252_detail {
// Code points of 0x80-0x9F; 0 marks the five bytes code page 1252 leaves undefined.
constexpr unsigned short kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
}  // namespace cp1252_detail

// The code point of a byte; the undefined bytes stand for themselves.
inline int Cp1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F) {
        unsigned short cp = cp1252_detail::kHigh[byte - 0x80];
        return cp != 0 ? cp : byte;
    }
    return byte;
}

// The byte (1-255) for a code point, or -1 when code page 1252 has none.
inline int UnicodeToCp1252(unsigned int codePoint)
{
    if (codePoint == 0)
        return -1;
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    for (int i = 0; i < 32; ++i) {
        unsigned short cp = cp1252_detail::kHigh[i];
        if (cp == codePoint || (cp == 0 && codePoint == 0x80u + i))
            return 0x80 + i;
    }
    return -1;
}
