/*
 * Encodes whole 3-byte groups as 4 characters and pads a last partial group with '='. Decoding
 * maps characters through a 256-entry table built on first use, and keeps counting bytes past
 * capacity. A 16-byte key encodes as 5 full groups plus one byte, which gives 24 characters ending
 * in "==". Those 24 characters decode back to 16 bytes.
 */
#include "common/Base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DecodeTable {
    unsigned char value[256];
    // value() zeroes the table, so any byte outside the alphabet, '=' included, decodes as 0.
    DecodeTable() : value()
    {
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    }
};

unsigned SixBits(char c)
{
    static const DecodeTable table;
    return table.value[static_cast<unsigned char>(c)];
}

} // namespace

int Base64Encode(const unsigned char* bytes, char* output, int byteCount)
{
    int written = 0;
    int i = 0;
    for (; byteCount - i >= 3; i += 3) {
        unsigned b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
        output[written++] = kAlphabet[b0 >> 2];
        output[written++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        output[written++] = kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
        output[written++] = kAlphabet[b2 & 63];
    }
    int rest = byteCount - i;
    if (rest > 0) {
        unsigned b0 = bytes[i];
        unsigned b1 = rest == 2 ? bytes[i + 1] : 0;
        output[written++] = kAlphabet[b0 >> 2];
        output[written++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        // One leftover byte, e.g. 0x4D, yields "TQ=="; two leftover bytes leave only the last
        // character as padding.
        output[written++] = rest == 2 ? kAlphabet[(b1 & 15) << 2] : '=';
        output[written++] = '=';
    }
    return written;
}

int Base64Decode(const char* text, unsigned char* output, int charCount, int capacity)
{
    // The store id comes back from QuickBooks custom-field names, which
    // anyone can edit, so the decoder must not trust the text's length.
    int decoded = 0;
    auto put = [&](unsigned byte) {
        if (decoded < capacity)
            output[decoded] = static_cast<unsigned char>(byte);
        // Counting continues past capacity, so the return value is the full decoded length, not
        // the number of bytes written.
        ++decoded;
    };
    for (int i = 0; charCount - i >= 4; i += 4) {
        unsigned c0 = SixBits(text[i]), c1 = SixBits(text[i + 1]);
        unsigned c2 = SixBits(text[i + 2]), c3 = SixBits(text[i + 3]);
        put(((c0 << 2) | (c1 >> 4)) & 0xFF);
        if (text[i + 2] != '=')
            put(((c1 & 15) << 4) | (c2 >> 2));
        if (text[i + 3] != '=')
            put(((c2 & 3) << 6) | c3);
    }
    return decoded;
}
