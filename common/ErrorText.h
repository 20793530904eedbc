// The last error text of an object: bounded, always terminated, and
// formatted only from a literal format. Texts that come from outside (the
// store, QuickBooks, the system) are arguments, never the format: a '%' in
// a store's message must not read arguments that were never passed. The
// format attribute makes a non-literal format a compile warning
// (-Wformat-nonliteral).
#pragma once

#include <cstdarg>
#include <cstddef>

#if defined(__GNUC__)
#define TANDREL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define TANDREL_PRINTF(fmt, args)
#endif

// vsnprintf into text of size bytes: a longer result is cut to size - 1
// characters; a format the C library refuses leaves the empty text.
void FormatBounded(char* text, size_t size, const char* format, va_list args) TANDREL_PRINTF(3, 0);

template <size_t Size>
class CErrorText {
public:
    CErrorText() { m_text[0] = '\0'; }

    // Both return 0, so that a failing operation can end with the call.
    int Format(const char* format, ...) TANDREL_PRINTF(2, 3)
    {
        va_list args;
        va_start(args, format);
        FormatBounded(m_text, Size, format, args);
        va_end(args);
        return 0;
    }
    int FormatV(const char* format, va_list args) TANDREL_PRINTF(2, 0)
    {
        FormatBounded(m_text, Size, format, args);
        return 0;
    }

    void Clear() { m_text[0] = '\0'; }
    const char* Text() const { return m_text; }

private:
    char m_text[Size];
};
