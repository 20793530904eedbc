// Case-insensitive comparisons of 8-bit texts. Names and codes of the system
// are compared this way unless stated otherwise; only ASCII letters fold, as
// the C runtime does in the "C" locale on Windows.
#pragma once

#include <cstddef>

inline int FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// strcmp-like result; a null text compares as the empty text.
inline int TextCompareNoCase(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++p, ++q) {
        int d = FoldAscii(*p) - FoldAscii(*q);
        if (d != 0 || *p == 0)
            return d;
    }
}

inline int TextCompareNoCaseN(const char* a, const char* b, size_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (; n != 0; --n, ++p, ++q) {
        int d = FoldAscii(*p) - FoldAscii(*q);
        if (d != 0 || *p == 0)
            return d;
    }
    return 0;
}

inline bool TextEqualsNoCase(const char* a, const char* b) { return TextCompareNoCase(a, b) == 0; }
