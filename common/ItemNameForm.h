// The names a store product code takes as a QuickBooks item name. QuickBooks
// keeps at most 31 characters of an item name and compares names without
// regard to case, so two codes may meet in one name; the second product's
// own item is then named by the code's first 27 characters, a blank and a
// three-digit number ("%s %03d", 001 to 010), which is 31 characters at most.
#pragma once

#include <cstddef>
#include <cstring>

#include "common/TextCompare.h"

const size_t kItemNameLength = 31;
const size_t kNumberedItemBase = 27;

// Ends in a blank and three digits after at least one character.
inline bool IsNumberedItemName(const char* name)
{
    const size_t length = std::strlen(name);
    if (length < 5 || name[length - 4] != ' ')
        return false;
    for (size_t i = length - 3; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
    }
    return true;
}

// name is "%s %03d" of code's first 27 characters (compared without case).
inline bool IsNumberedNameOf(const char* name, const char* code)
{
    if (!IsNumberedItemName(name))
        return false;
    const size_t base = std::strlen(name) - 4;
    size_t codeBase = std::strlen(code);
    if (codeBase > kNumberedItemBase)
        codeBase = kNumberedItemBase;
    return base == codeBase && TextCompareNoCaseN(name, code, base) == 0;
}

// name differs from code but is only QuickBooks' form of it: equal but for
// case, its first 31 characters, or a numbered name of it.
inline bool IsItemFormOf(const char* name, const char* code)
{
    if (std::strcmp(name, code) == 0)
        return false;
    if (TextEqualsNoCase(name, code))
        return true;
    if (std::strlen(code) > kItemNameLength && std::strlen(name) == kItemNameLength &&
        TextCompareNoCaseN(name, code, kItemNameLength) == 0)
        return true;
    return IsNumberedNameOf(name, code);
}

// A name that may be such a form of a longer or numbered code, which only
// the store's own code can tell.
inline bool MayBeItemForm(const char* name)
{
    return std::strlen(name) == kItemNameLength || IsNumberedItemName(name);
}
