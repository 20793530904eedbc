/*
 * Formats into a fixed buffer; a vsnprintf error leaves the buffer empty.
 */
#include "common/ErrorText.h"

#include <cstdio>

void FormatBounded(char* text, size_t size, const char* format, va_list args)
{
    if (text == nullptr || size == 0)
        return;
    if (std::vsnprintf(text, size, format, args) < 0)
        text[0] = '\0';
}
