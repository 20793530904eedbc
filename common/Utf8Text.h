// Conversion between UTF-8, in which many stores write their texts, and
// Windows code page 1252, in which the programs and QuickBooks hold every
// text. A character that code page 1252 lacks becomes '?'.
#pragma once

#include <string>

// Rewrites a NUL-terminated UTF-8 text in place as cp1252 text and returns
// its new length (never longer than before). Well-formed sequences become
// their cp1252 byte, or '?' when the code page lacks the character; an
// overlong form, a surrogate or a code point beyond U+10FFFF becomes one
// '?', and so does a sequence cut short. A byte that starts no sequence (a
// stray continuation byte, a lead byte followed by no continuation byte,
// 0xF8-0xFF) is kept as the 8-bit character it most likely is: the text
// was not UTF-8 after all. Nothing past the NUL is read.
int ConvertUtf8ToCp1252(char* text);

// The UTF-8 form of a NUL-terminated cp1252 text. The five bytes cp1252
// leaves undefined become the code points of the same number.
std::string ConvertCp1252ToUtf8(const char* text);

// Whether a text holds a byte of 0x80 or more.
bool HasEightBitBytes(const char* text);
