// Finding a test's own top-level window. Every Wine process of the prefix
// shares one desktop: the test programs that run alongside (and programs
// a test starts) show windows of the same class and caption, which a plain
// FindWindow may return instead.
#pragma once

#include <windows.h>

// The first top-level window of this process with the class and caption
// (either may be null: any), or null.
inline HWND FindOwnWindow(const char* className, const char* caption)
{
    HWND window = nullptr;
    while ((window = ::FindWindowExA(nullptr, window, className, caption)) != nullptr) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        if (process == ::GetCurrentProcessId())
            return window;
    }
    return nullptr;
}
