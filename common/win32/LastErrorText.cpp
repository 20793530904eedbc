#include <windows.h>

#include <cstring>

#include "common/ErrorCodeText.h"

const char* GetLastErrorText()
{
    const DWORD code = GetLastError();
    if (const char* text = ErrorCodeText(code))
        return text;

    static thread_local char buffer[512];
    FormatUnknownError(code, buffer, sizeof buffer);
    // System messages with inserts ("%1") would read arguments that are not
    // there: inserts are left as they stand.
    char system[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, system, sizeof system, nullptr);
    if (length > 0 && length < sizeof system) {
        memcpy(buffer, system, length);
        buffer[length] = '\0';
    }
    return buffer;
}
