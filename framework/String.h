// The framework's text type: an owned, NUL-terminated 8-bit string with
// printf-style formatting. Settings, profiles and dialogs keep their texts in
// it. Every copy owns its own bytes, so a text handed to another thread or
// kept past its source's lifetime never changes under its holder.
#pragma once

#include <cstdarg>
#include <cstdio>

// Lets the compiler check format strings against their arguments. MinGW's
// own stdio takes the GNU conversions (%lld, %zu), so it is checked as such.
#if defined(__MINGW32__) && defined(__MINGW_PRINTF_FORMAT)
#define FRAMEWORK_PRINTF(formatIndex, firstArg) __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstArg)))
#elif defined(__GNUC__)
#define FRAMEWORK_PRINTF(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))
#else
#define FRAMEWORK_PRINTF(formatIndex, firstArg)
#endif

class CString {
public:
    CString();
    CString(const char* text);  // null reads as the empty text
    CString(const char* text, int length);
    CString(const CString& other);
    CString(CString&& other) noexcept;
    ~CString();

    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* text);

    int GetLength() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    void Empty();
    const char* GetString() const { return m_data; }
    operator const char*() const { return m_data; }
    // Out-of-range indexes read as NUL and are ignored when written.
    char GetAt(int index) const;
    void SetAt(int index, char c);

    CString& operator+=(const char* text);
    CString& operator+=(const CString& text);
    CString& operator+=(char c);
    void Append(const char* text, int length);

    // Formatting is bounded by vsnprintf; a format that the C runtime
    // rejects leaves the text empty (Format) or unchanged (AppendFormat).
    void Format(const char* format, ...) FRAMEWORK_PRINTF(2, 3);
    void FormatV(const char* format, va_list args);
    void AppendFormat(const char* format, ...) FRAMEWORK_PRINTF(2, 3);
    void AppendFormatV(const char* format, va_list args);

    // strcmp-like results.
    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;

    // Positions are clamped to the text, as the Windows framework does.
    CString Mid(int first, int count = -1) const;
    CString Left(int count) const;
    CString Right(int count) const;
    // -1 when not found.
    int Find(char c, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    int ReverseFind(char c) const;
    // Returns the number of replacements; an empty search text replaces nothing.
    int Replace(const char* search, const char* replacement);
    int Replace(char search, char replacement);
    void MakeUpper();
    void MakeLower();
    void Trim();
    void TrimLeft();
    void TrimRight();

    // A writable buffer of at least minLength characters plus the NUL, for
    // calls that fill a character array; ReleaseBuffer takes the new length
    // (-1: up to the first NUL, cut at the buffer's size).
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

private:
    void Reserve(int capacity);
    void Assign(const char* text, int length);

    char* m_data;     // never null; points at the shared empty text while m_capacity is 0
    int m_length;
    int m_capacity;   // characters the block holds besides the NUL
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);
