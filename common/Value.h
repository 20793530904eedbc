// Typed values: a record hands out one field as a pointer to its value and a
// type code, and field mappings convert it to whatever the other side holds.
// Numbers become text as "%.2f" (doubles) and "%d" (integers).
#pragma once

enum ValueType {
    VALUE_TEXT = 1,   // points at a NUL-terminated text
    VALUE_DOUBLE = 2, // points at a double
    VALUE_INT = 3,    // points at a 32-bit int
};

// Writes the value as text into buffer; the last byte is always NUL, so at
// most size - 1 characters are kept. An unknown type leaves an empty text.
void ValueToBuffer(const void* value, int type, char* buffer, int size);

// Frees *text, then stores a new heap text (free it with free()); null for
// an unknown type. Throws std::bad_alloc when memory runs out (*text is then
// null).
void ValueToString(const void* value, int type, char** text);

// Unknown types leave *target unchanged.
void ValueToDouble(const void* value, int type, double* target);
void ValueToInt(const void* value, int type, int* target);
