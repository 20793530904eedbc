/*
 * Implements lookup2 hashing over raw or ASCII-case-folded bytes, choosing between them by a
 * byte-reading function passed as a template argument. Also provides a case-folded comparison for
 * keys of equal length.
 */
#include "common/HashTable.h"

namespace {

inline unsigned ByteAsIs(unsigned char c) { return c; }
inline unsigned ByteFolded(unsigned char c) { return static_cast<unsigned>(FoldAscii(c)); }

template <unsigned (*Byte)(unsigned char)>
unsigned Word(const unsigned char* k)
{
    // Builds the word little-endian, one byte at a time, so the hash is the same on any host byte
    // order and needs no alignment.
    return Byte(k[0]) | (Byte(k[1]) << 8) | (Byte(k[2]) << 16) | (Byte(k[3]) << 24);
}

inline void Mix(unsigned& a, unsigned& b, unsigned& c)
{
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

// The case-folding variant reads its bytes through the folding function
// rather than copying the key, so neither allocates.
template <unsigned (*Byte)(unsigned char)>
unsigned Lookup2(const void* bytes, int length, unsigned initValue)
{
    const unsigned char* k = static_cast<const unsigned char*>(bytes);
    unsigned a = 0x9e3779b9u, b = 0x9e3779b9u, c = initValue;
    // A negative length hashes as empty, both in the loop and in the length added to c.
    int left = length > 0 ? length : 0;
    for (; left >= 12; left -= 12, k += 12) {
        a += Word<Byte>(k);
        b += Word<Byte>(k + 4);
        c += Word<Byte>(k + 8);
        Mix(a, b, c);
    }
    c += static_cast<unsigned>(length > 0 ? length : 0);
    // The low byte of c holds the length, so the last block's bytes 8-10
    // go one byte up.
    switch (left) {
    // For length 5, c gets only the length, b gets byte 4 and a gets bytes 0-3, before one last
    // Mix.
    case 11: c += Byte(k[10]) << 24; [[fallthrough]];
    case 10: c += Byte(k[9]) << 16;  [[fallthrough]];
    case 9:  c += Byte(k[8]) << 8;   [[fallthrough]];
    case 8:  b += Byte(k[7]) << 24;  [[fallthrough]];
    case 7:  b += Byte(k[6]) << 16;  [[fallthrough]];
    case 6:  b += Byte(k[5]) << 8;   [[fallthrough]];
    case 5:  b += Byte(k[4]);        [[fallthrough]];
    case 4:  a += Byte(k[3]) << 24;  [[fallthrough]];
    case 3:  a += Byte(k[2]) << 16;  [[fallthrough]];
    case 2:  a += Byte(k[1]) << 8;   [[fallthrough]];
    case 1:  a += Byte(k[0]);        break;
    default: break;
    }
    Mix(a, b, c);
    return c;
}

} // namespace

unsigned int HashBytes(const void* bytes, int length, unsigned int initValue)
{
    // Both entry points share one routine, so a key that is already lowercase gets the same hash
    // from either.
    return Lookup2<ByteAsIs>(bytes, length, initValue);
}

unsigned int HashBytesNoCase(const void* bytes, int length, unsigned int initValue)
{
    return Lookup2<ByteFolded>(bytes, length, initValue);
}

// Compares exactly length bytes without checking for a terminator, and returns only the sign of
// the first difference.
int CompareNoCase(const void* a, const void* b, int length)
{
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (int i = 0; i < length; ++i) {
        int d = FoldAscii(p[i]) - FoldAscii(q[i]);
        if (d != 0)
            return d < 0 ? -1 : 1;
    }
    return 0;
}
