// The names a store product code takes as a QuickBooks item name. QuickBooks
// keeps at most 31 characters of an item name and compares names without
// regard to case, so two codes may meet in one name; the second product's
// own item is then named by the code's first 27 characters, a blank and a
// three-digit number ("%s %03d", 001 to 010), which is 31 characters at most.
#pragma once

#include <cstddef>

#include "common/TextForm.h"

const size_t kItemNameLength = 31;
const size_t kNumberedItemBase = 27;

// name is "%s %03d" of code's first 27 characters (compared without case).
inline bool IsNumberedNameOf(const char* name, const char* code)
{
    return IsNumberedFormOf(name, code, kNumberedItemBase);
}

// How a code reaches the store from an item's name.
inline TextLimits ItemNameLimits()
{
    TextLimits limits;
    limits.qbLength = kItemNameLength;
    limits.name = true;
    limits.numberedBase = kNumberedItemBase;
    return limits;
}
