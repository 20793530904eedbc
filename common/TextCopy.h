// Copies of 8-bit texts: into a fixed-width record field, or onto the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// Copies source into a field of size bytes, cut to size - 1 bytes and always
// terminated inside the field; a null source is the empty text. Returns the
// number of bytes copied (without the terminator).
inline size_t CopyTextBounded(char* field, size_t size, const char* source)
{
    if (field == nullptr || size == 0)
        return 0;
    size_t length = source ? std::strlen(source) : 0;
    if (length > size - 1)
        length = size - 1;
    if (length != 0)
        std::memcpy(field, source, length);
    field[length] = '\0';
    return length;
}

// A malloc'ed block for a text of length bytes and its terminator, for
// owners that release with free(). Throws std::bad_alloc like the rest of
// the system (also for a length that leaves no room for the terminator).
inline char* AllocateText(size_t length)
{
    char* block = length < SIZE_MAX ? static_cast<char*>(std::malloc(length + 1)) : nullptr;
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

// A malloc'ed copy of the first length bytes of text (which need not end
// there), terminated. Throws std::bad_alloc.
inline char* DuplicateText(const char* text, size_t length)
{
    char* copy = AllocateText(length);
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// A malloc'ed copy for owners that release with free(); a null text copies
// as null. Throws std::bad_alloc like the rest of the system.
inline char* DuplicateText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    return DuplicateText(text, std::strlen(text));
}
