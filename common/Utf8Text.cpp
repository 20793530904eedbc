/*
 * Converts text between UTF-8 and code page 1252. ConvertUtf8ToCp1252 decodes in place, folding
 * each sequence into one byte, while ConvertCp1252ToUtf8 builds a new string. Both stop at the
 * first NUL and share no state.
 */
#include "common/Utf8Text.h"

#include "common/Cp1252.h"

namespace {

bool IsContinuation(unsigned char c)
{
    return c >= 0x80 && c <= 0xBF;
}

}  // namespace

int ConvertUtf8ToCp1252(char* text)
{
    unsigned char* t = reinterpret_cast<unsigned char*>(text);
    // r reads and w writes. Each byte written uses at least one byte read, so w never passes r and
    // writing in place never overwrites bytes not yet read.
    size_t r = 0, w = 0;
    while (t[r] != 0) {
        const unsigned char lead = t[r];
        int continuation;
        unsigned int codePoint;
        unsigned int smallest;
        if (lead < 0x80) {
            t[w++] = lead;
            ++r;
            continue;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            continuation = 1;
            codePoint = lead & 0x1Fu;
            smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            codePoint = lead & 0x0Fu;
            smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            continuation = 3;
            codePoint = lead & 0x07u;
            smallest = 0x10000;
        } else {
            continuation = 0;  // a stray continuation byte, or 0xF8-0xFF
            codePoint = 0;
            smallest = 0;
        }
        // The continuation bytes are looked at one by one, so a NUL (which
        // is no continuation byte) stops the look before anything past it.
        int have = 0;
        // Example: "é" as C3 A9 starts with codePoint 0x03 from the lead byte, then (0x03 << 6) |
        // 0x29 gives 0xE9.
        while (have < continuation && IsContinuation(t[r + 1 + have])) {
            codePoint = (codePoint << 6) | (t[r + 1 + have] & 0x3Fu);
            ++have;
        }
        if (have == 0) {
            // Not UTF-8 after all: the byte stands for itself.
            t[w++] = lead;
            ++r;
            continue;
        }
        // Only the lead byte and the continuation bytes found are skipped, so the byte that broke
        // the sequence is read next as a lead of its own.
        if (have < continuation) {
            // A sequence cut short: one character is missing.
            t[w++] = '?';
            r += 1 + static_cast<size_t>(have);
            continue;
        }
        r += 1 + static_cast<size_t>(continuation);
        // smallest rejects overlong forms: C0 80 decodes to 0, below 0x80, so it becomes '?'.
        const bool wellFormed = codePoint >= smallest && codePoint <= 0x10FFFF &&
                                !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
        const int byte = wellFormed ? UnicodeToCp1252(codePoint) : -1;
        // Any result that is not positive becomes '?', so this never writes a NUL inside the text.
        t[w++] = byte > 0 ? static_cast<unsigned char>(byte) : '?';
    }
    t[w] = 0;
    return static_cast<int>(w);
}

std::string ConvertCp1252ToUtf8(const char* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned int codePoint = static_cast<unsigned int>(Cp1252ToUnicode(*p));
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            // Example: 0xE9 gives 0xC0 | 0x03 = C3 and then 0x80 | 0x29 = A9.
            out += static_cast<char>(0xC0 | (codePoint >> 6));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return out;
}

bool HasEightBitBytes(const char* text)
{
    // A null text ends the loop at once and counts as having no 8-bit byte.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        if (*p >= 0x80)
            return true;
    }
    return false;
}
