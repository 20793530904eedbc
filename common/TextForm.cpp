/*
 * Tells whether a value read back from QuickBooks is only a cut, recased or numbered form of the
 * store's own text, so that writing it to the store would lose characters. IsShortenedFormOf tries
 * the forms in turn: the text cut to the record's width, a case-folded name, the text cut to
 * QuickBooks' width, then a numbered name. MayBeShortenedForm checks only width and whether the
 * field is a name.
 */
#include "common/TextForm.h"

#include <cstring>
#include <string>

#include "common/TextCompare.h"

namespace {

// Names compare without case; other fields compare exactly.
bool SameText(const std::string& a, const char* b, bool name)
{
    return name ? TextEqualsNoCase(a.c_str(), b) : a == b;
}

}  // namespace

bool IsNumberedFormOf(const char* name, const char* base, size_t baseLength)
{
    const size_t length = std::strlen(name);
    // Shortest accepted is one base character, a space and three digits, such as "A 001" (length
    // 5).
    if (length < 5 || name[length - 4] != ' ')
        return false;
    int number = 0;
    for (size_t i = length - 3; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        number = number * 10 + (name[i] - '0');
    }
    // Any other number is a name someone gave the record ("CABLE 500").
    if (number < kFirstNameNumber || number > kLastNameNumber)
        return false;
    // Only baseLength characters of base count: for "CABLE ASSEMBLY KIT" with baseLength 14,
    // "cable assembly 003" matches, since 18 - 4 = 14.
    size_t own = std::strlen(base);
    if (own > baseLength)
        own = baseLength;
    return length - 4 == own && TextCompareNoCaseN(name, base, own) == 0;
}

bool IsShortenedFormOf(const char* value, const char* storeText, const TextLimits& limits,
                       const PlainNameHeld& heldElsewhere)
{
    if (value == nullptr || storeText == nullptr)
        return false;
    std::string held(storeText);
    // Cut to what the program's record keeps, as the read value cannot show more.
    if (limits.recordLength != 0 && held.size() > limits.recordLength)
        held.resize(limits.recordLength);
    // The same text as read: the store may hold more than the reading shows
    // (beyond the record's width, or what the code page read as '?').
    if (held == value)
        return (limits.recordLength != 0 && held.size() == limits.recordLength) ||
               held.find('?') != std::string::npos;
    if (limits.name && TextEqualsNoCase(held.c_str(), value))
        return true;
    // Only a text longer than QuickBooks' width is tried cut to it.
    if (limits.qbLength != 0 && held.size() > limits.qbLength) {
        held.resize(limits.qbLength);
        if (SameText(held, value, limits.name))
            return true;
    }
    if (!limits.name || limits.numberedBase == 0 || !IsNumberedFormOf(value, storeText, limits.numberedBase))
        return false;
    // Without a callback, any number in the range counts.
    if (!heldElsewhere)
        return true;
    // The plain name is the store's text cut to QuickBooks' width, the name another record would
    // hold.
    std::string plain(storeText);
    if (limits.qbLength != 0 && plain.size() > limits.qbLength)
        plain.resize(limits.qbLength);
    return heldElsewhere(plain);
}

bool MayBeShortenedForm(const char* value, const TextLimits& limits)
{
    if (value == nullptr)
        return false;
    const size_t length = std::strlen(value);
    return limits.name || (limits.recordLength != 0 && length == limits.recordLength) ||
           (limits.qbLength != 0 && length == limits.qbLength);
}
