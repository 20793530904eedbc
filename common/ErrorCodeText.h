// Texts of the system, Windows Sockets and WinInet error codes that the
// HTTP client reports. The table is portable; reading the thread's last
// error is Windows only (win32/LastErrorText.cpp).
#pragma once

#include <cstddef>

struct SErrorCodeText {
    unsigned long code;
    const char* text;
};

// The fixed table, in ascending code order.
extern const SErrorCodeText kErrorCodeTexts[];
extern const int kErrorCodeTextCount;

// The table's text for the code, or null when the table has none.
const char* ErrorCodeText(unsigned long code);

// "Unknown error 0x%08X" for a code the table does not know.
void FormatUnknownError(unsigned long code, char* buffer, size_t size);

// The text for the calling thread's last error code; valid until the next
// call on the same thread.
const char* GetLastErrorText();
