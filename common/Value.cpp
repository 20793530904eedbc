#include "common/Value.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/TextCopy.h"

namespace {

// Callers have always been handed at least this much room for a number.
const int kNumberBlock = 56;

// A null value pointer is treated like an unknown type: there is nothing
// to convert.
bool Known(const void* value, int type)
{
    return value != nullptr && (type == VALUE_TEXT || type == VALUE_DOUBLE || type == VALUE_INT);
}

// snprintf of one number; returns the length the full text needs.
int FormatNumber(const void* value, int type, char* buffer, size_t size)
{
    if (type == VALUE_DOUBLE)
        return std::snprintf(buffer, size, "%.2f", *static_cast<const double*>(value));
    return std::snprintf(buffer, size, "%d", *static_cast<const int*>(value));
}

bool IsCSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// atoi without its undefined behaviour: out-of-range texts saturate.
int TextToInt(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (IsCSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit)
            magnitude = limit; // keep scanning digits, the result is settled
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// Truncation toward zero; a value outside the int range (or NaN) would be
// undefined behaviour in a plain cast, so it saturates (NaN gives 0).
int DoubleToInt(double d)
{
    if (std::isnan(d))
        return 0;
    if (d <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (d >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(d);
}

} // namespace

void ValueToBuffer(const void* value, int type, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return;
    if (!Known(value, type))
        // A missing value reads as the empty text, not as whatever the
        // caller's buffer held before.
        buffer[0] = '\0';
    else if (type == VALUE_TEXT)
        CopyTextBounded(buffer, static_cast<size_t>(size), static_cast<const char*>(value));
    else
        FormatNumber(value, type, buffer, static_cast<size_t>(size));
    buffer[size - 1] = '\0';
}

void ValueToString(const void* value, int type, char** text)
{
    if (text == nullptr)
        return;
    std::free(*text);
    *text = nullptr;
    if (!Known(value, type))
        return;
    if (type == VALUE_TEXT) {
        *text = DuplicateText(static_cast<const char*>(value));
        return;
    }
    // A store price read as 1e300 has a "%.2f" text of some 300 digits: the
    // block is sized to the text, never less than the customary 56 bytes.
    int length = FormatNumber(value, type, nullptr, 0);
    if (length < 0)
        return;
    size_t size = static_cast<size_t>(length) + 1;
    if (size < kNumberBlock)
        size = kNumberBlock;
    char* block = AllocateText(size - 1);
    FormatNumber(value, type, block, size);
    *text = block;
}

void ValueToDouble(const void* value, int type, double* target)
{
    if (target == nullptr || !Known(value, type))
        return;
    switch (type) {
    case VALUE_TEXT:   *target = std::strtod(static_cast<const char*>(value), nullptr); break;
    case VALUE_DOUBLE: *target = *static_cast<const double*>(value); break;
    case VALUE_INT:    *target = *static_cast<const int*>(value); break;
    }
}

void ValueToInt(const void* value, int type, int* target)
{
    if (target == nullptr || !Known(value, type))
        return;
    switch (type) {
    case VALUE_TEXT:   *target = TextToInt(static_cast<const char*>(value)); break;
    case VALUE_DOUBLE: *target = DoubleToInt(*static_cast<const double*>(value)); break;
    case VALUE_INT:    *target = *static_cast<const int*>(value); break;
    }
}
