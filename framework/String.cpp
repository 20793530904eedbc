/*
 * Implements the owned text type over one heap block. m_data either points at a shared one-byte
 * empty text (capacity 0, never written or freed) or at a block of m_capacity + 1 bytes that the
 * object frees. Only Assign, Append and Reserve allocate a block, and each fills the new block
 * before freeing the old one. Every mutator keeps a NUL at m_data[m_length]. Slicing and search
 * methods clamp out-of-range positions instead of failing. Replace and FormatV build their result
 * in a separate CString and move it in, so an input that points into this string stays readable.
 */
#include "framework/String.h"

#include <cstring>
#include <memory>

namespace {

// This is declared as a non-const array so it can sit in the char* m_data. Code writes or deletes
// through m_data only when m_capacity is non-zero, or at an index below m_length, which is 0 here.
char kEmptyText[1] = {0};

int TextLength(const char* text)
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

// Returns int so that subtracting two folded bytes gives a strcmp-like sign over unsigned
// characters.
int Fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

CString::CString() : m_data(kEmptyText), m_length(0), m_capacity(0) {}

CString::CString(const char* text) : CString()
{
    Assign(text, TextLength(text));
}

CString::CString(const char* text, int length) : CString()
{
    // The length is trusted as given, so text must have that many readable bytes. Assign turns a
    // length of zero or less into the empty text.
    Assign(text, text ? length : 0);
}

CString::CString(const CString& other) : CString()
{
    Assign(other.m_data, other.m_length);
}

// Takes over the block without copying. The source is left on the shared empty text, so its
// destructor frees nothing.
CString::CString(CString&& other) noexcept : m_data(other.m_data), m_length(other.m_length), m_capacity(other.m_capacity)
{
    other.m_data = kEmptyText;
    other.m_length = 0;
    other.m_capacity = 0;
}

CString::~CString()
{
    // A capacity of 0 means m_data is the shared empty text, which must not be freed.
    if (m_capacity != 0)
        delete[] m_data;
}

CString& CString::operator=(const CString& other)
{
    if (this != &other)
        Assign(other.m_data, other.m_length);
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this != &other) {
        // The own block is freed before taking over the other's. The other string is then reset so
        // that only one object owns the block.
        if (m_capacity != 0)
            delete[] m_data;
        m_data = other.m_data;
        m_length = other.m_length;
        m_capacity = other.m_capacity;
        other.m_data = kEmptyText;
        other.m_length = 0;
        other.m_capacity = 0;
    }
    return *this;
}

CString& CString::operator=(const char* text)
{
    Assign(text, TextLength(text));
    return *this;
}

void CString::Empty()
{
    // Keeps the block for reuse. The shared empty text already holds its NUL and is not written.
    if (m_capacity != 0)
        m_data[0] = 0;
    m_length = 0;
}

char CString::GetAt(int index) const
{
    return (index >= 0 && index < m_length) ? m_data[index] : 0;
}

void CString::SetAt(int index, char c)
{
    if (index < 0 || index >= m_length)
        return;
    // Writing a NUL shortens the string at that point so m_length still matches its text. For
    // example, "abc" with SetAt(1, 0) becomes "a".
    m_data[index] = c;
    if (c == 0)
        m_length = index;
}

// The text may lie inside this string's own block (s.Append(s, n)): a new
// block is filled before the old one is freed, and an in-place append moves.
void CString::Append(const char* text, int length)
{
    if (text == nullptr || length <= 0)
        return;
    int newLength = m_length + length;
    if (newLength > m_capacity) {
        // Growth at least doubles. Capacity 10 and length 8 plus 5 characters give a new length of
        // 13 and a capacity of 20. From the empty text, the capacity is exactly the new length.
        int capacity = m_capacity * 2 > newLength ? m_capacity * 2 : newLength;
        char* block = new char[capacity + 1];
        std::memcpy(block, m_data, m_length);
        std::memcpy(block + m_length, text, length);
        if (m_capacity != 0)
            delete[] m_data;
        m_data = block;
        m_capacity = capacity;
    } else {
        std::memmove(m_data + m_length, text, length);
    }
    m_length = newLength;
    // Both branches end here so the NUL always follows the new length.
    m_data[m_length] = 0;
}

// Allocates exactly length characters, without doubling. memmove covers text that overlaps this
// string's own block.
void CString::Assign(const char* text, int length)
{
    if (text == nullptr || length <= 0) {
        Empty();
        return;
    }
    if (length > m_capacity) {
        char* block = new char[length + 1];
        std::memcpy(block, text, length);
        if (m_capacity != 0)
            delete[] m_data;
        m_data = block;
        m_capacity = length;
    } else {
        std::memmove(m_data, text, length);
    }
    m_length = length;
    m_data[m_length] = 0;
}

// Copying m_length + 1 bytes carries the NUL over. This also works from the shared empty text,
// whose single byte is that NUL.
void CString::Reserve(int capacity)
{
    if (capacity <= m_capacity)
        return;
    char* block = new char[capacity + 1];
    std::memcpy(block, m_data, m_length + 1);
    if (m_capacity != 0)
        delete[] m_data;
    m_data = block;
    m_capacity = capacity;
}

CString& CString::operator+=(const char* text)
{
    Append(text, TextLength(text));
    return *this;
}

CString& CString::operator+=(const CString& text)
{
    Append(text.m_data, text.m_length);
    return *this;
}

CString& CString::operator+=(char c)
{
    // A NUL is ignored, since appending it would put a terminator inside the counted length.
    if (c != 0)
        Append(&c, 1);
    return *this;
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

// Replaces the whole text. An empty result from a rejected format empties the string, which
// AppendFormat does not do.
void CString::FormatV(const char* format, va_list args)
{
    // Built aside: an argument may point into this very string.
    CString result;
    result.AppendFormatV(format, args);
    *this = static_cast<CString&&>(result);
}

void CString::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

// Tries a 256-byte stack buffer first. If the output is longer, vsnprintf has reported the full
// length, so an exact block is formatted again. For example, 300 characters take 301 bytes. Each
// attempt uses its own va_copy because a va_list cannot be read twice.
void CString::AppendFormatV(const char* format, va_list args)
{
    if (format == nullptr)
        return;
    char small[256];
    va_list probe;
    va_copy(probe, args);
    int length = std::vsnprintf(small, sizeof(small), format, probe);
    va_end(probe);
    // A negative result is a format or encoding error and leaves the text unchanged.
    if (length < 0)
        return;
    if (length < static_cast<int>(sizeof(small))) {
        Append(small, length);
        return;
    }
    std::unique_ptr<char[]> large(new char[length + 1]);
    va_list again;
    va_copy(again, args);
    std::vsnprintf(large.get(), length + 1, format, again);
    va_end(again);
    Append(large.get(), length);
}

int CString::Compare(const char* text) const
{
    // A null text compares as the empty text.
    return std::strcmp(m_data, text ? text : "");
}

int CString::CompareNoCase(const char* text) const
{
    // Only ASCII letters fold, as the C runtime does in the "C" locale.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_data);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(text ? text : "");
    // Stops at the first difference or at this string's end. If the other text ends first, its NUL
    // folds to 0 and d comes out positive.
    for (;; ++p, ++q) {
        int d = Fold(*p) - Fold(*q);
        if (d != 0 || *p == 0)
            return d;
    }
}

// Worked example: "hello".Mid(3, 10) clamps the count to the 2 characters available and gives
// "lo". A negative first reads as 0.
CString CString::Mid(int first, int count) const
{
    if (first < 0)
        first = 0;
    if (first >= m_length)
        return CString();
    int available = m_length - first;
    if (count < 0 || count > available)
        count = available;
    return CString(m_data + first, count);
}

CString CString::Left(int count) const
{
    // A negative count becomes 0, which gives the empty text.
    return Mid(0, count < 0 ? 0 : count);
}

CString CString::Right(int count) const
{
    if (count <= 0)
        return CString();
    // Asking for the whole length or more returns a full copy.
    if (count >= m_length)
        return *this;
    return CString(m_data + m_length - count, count);
}

int CString::Find(char c, int start) const
{
    if (start < 0)
        start = 0;
    // A NUL is never searched for. memchr is bounded by m_length, not by the first NUL.
    if (start >= m_length || c == 0)
        return -1;
    const char* hit = static_cast<const char*>(std::memchr(m_data + start, c, m_length - start));
    return hit ? static_cast<int>(hit - m_data) : -1;
}

int CString::Find(const char* text, int start) const
{
    if (start < 0)
        start = 0;
    // start may equal m_length. An empty search text is then found there and returns m_length.
    if (text == nullptr || start > m_length)
        return -1;
    const char* hit = std::strstr(m_data + start, text);
    return hit ? static_cast<int>(hit - m_data) : -1;
}

int CString::ReverseFind(char c) const
{
    for (int i = m_length - 1; i >= 0; --i) {
        if (m_data[i] == c)
            return i;
    }
    return -1;
}

// Scans left to right for non-overlapping hits in the old text. Inserted replacements are never
// searched again. For example, "aaa" with "aa" → "b" gives "ba" and a count of 1. A null
// replacement removes each hit.
int CString::Replace(const char* search, const char* replacement)
{
    int searchLength = TextLength(search);
    if (searchLength == 0 || m_length == 0)
        return 0;
    int replacementLength = TextLength(replacement);
    CString result;
    int count = 0;
    int from = 0;
    for (int at = Find(search, 0); at >= 0; at = Find(search, from)) {
        result.Append(m_data + from, at - from);
        result.Append(replacement, replacementLength);
        from = at + searchLength;
        ++count;
    }
    // With no hit, the string is left as it was and nothing is allocated.
    if (count == 0)
        return 0;
    result.Append(m_data + from, m_length - from);
    *this = static_cast<CString&&>(result);
    return count;
}

int CString::Replace(char search, char replacement)
{
    // NUL is refused on either side so the length stays true to the text.
    if (search == 0 || replacement == 0)
        return 0;
    int count = 0;
    for (int i = 0; i < m_length; ++i) {
        if (m_data[i] == search) {
            m_data[i] = replacement;
            ++count;
        }
    }
    return count;
}

void CString::MakeUpper()
{
    for (int i = 0; i < m_length; ++i) {
        if (m_data[i] >= 'a' && m_data[i] <= 'z')
            m_data[i] = static_cast<char>(m_data[i] - ('a' - 'A'));
    }
}

void CString::MakeLower()
{
    for (int i = 0; i < m_length; ++i) {
        if (m_data[i] >= 'A' && m_data[i] <= 'Z')
            m_data[i] = static_cast<char>(m_data[i] + ('a' - 'A'));
    }
}

void CString::Trim()
{
    // Trimming the right first shrinks the text, so TrimLeft's memmove copies only what is kept.
    TrimRight();
    TrimLeft();
}

void CString::TrimLeft()
{
    int skip = 0;
    while (skip < m_length && IsBlank(m_data[skip]))
        ++skip;
    if (skip == 0)
        return;
    // Moves the kept characters and the NUL in one copy. An all-blank string ends with length 0
    // and only the NUL moved.
    std::memmove(m_data, m_data + skip, m_length - skip + 1);
    m_length -= skip;
}

void CString::TrimRight()
{
    int length = m_length;
    while (length > 0 && IsBlank(m_data[length - 1]))
        --length;
    if (length == m_length)
        return;
    m_length = length;
    m_data[m_length] = 0;
}

char* CString::GetBuffer(int minLength)
{
    // Even a zero-length request hands out a writable block, never the
    // shared empty text.
    Reserve(minLength > m_length ? minLength : (m_length > 0 ? m_length : 1));
    return m_data;
}

void CString::ReleaseBuffer(int newLength)
{
    // Capacity 0 means no writable block exists, so the text can only be empty.
    if (m_capacity == 0) {
        m_length = 0;
        return;
    }
    if (newLength < 0) {
        // Looks for a NUL within the whole block. If there is none, the length is cut to the
        // capacity.
        const char* end = static_cast<const char*>(std::memchr(m_data, 0, m_capacity + 1));
        newLength = end ? static_cast<int>(end - m_data) : m_capacity;
    }
    if (newLength > m_capacity)
        newLength = m_capacity;
    m_length = newLength;
    m_data[m_length] = 0;
}

CString operator+(const CString& a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, const char* b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const char* a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

bool operator==(const CString& a, const CString& b)
{
    // Comparing lengths first skips the strcmp for strings of different length.
    return a.GetLength() == b.GetLength() && a.Compare(b) == 0;
}

bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const CString& b) { return !(a == b); }
// Orders by strcmp, so bytes compare as unsigned char and sorted containers get a byte order.
bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
