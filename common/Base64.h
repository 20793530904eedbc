// Base64 (RFC 4648 alphabet, '=' padding, no line breaks). The store profile
// turns the 16 bytes of its key into the 24-character store id that names
// the QuickBooks custom fields, and back.
#pragma once

// Writes 4 characters for every started group of 3 bytes and returns their
// number; writes no terminating NUL.
int Base64Encode(const unsigned char* bytes, char* output, int byteCount);

// Decodes whole groups of 4 characters (a last partial group is ignored;
// characters outside the alphabet count as zero bits) and returns the number
// of bytes the text decodes to. At most `capacity` of them are written: a
// larger result means the text was too long for the output, which a caller
// that expects an exact size rejects.
int Base64Decode(const char* text, unsigned char* output, int charCount, int capacity);
