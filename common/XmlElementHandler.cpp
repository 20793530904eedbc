/*
 * Implements the handler base: binding of simple child elements, and static helpers that decode
 * XML text. A record calls one of the Bind functions from OnTag, which stores the closing tag,
 * target and kind. OnText then appends each text run to a heap capture buffer. The OnTag call that
 * names the closing tag, or OnStartTagEnd for a self-closing start tag, converts the capture into
 * the target and frees the buffer. Text and string targets pass through DecodeXmlText, which
 * resolves references with DecodeReference, and the encoding mode comes from an "encoding"
 * attribute or, lazily, from the parent chain.
 */
#include "common/XmlElementHandler.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/Cp1252.h"
#include "common/TextCompare.h"

namespace {

// The longest reference name, in bytes after the '&', that DecodeReference receives; longer names
// are cut to this length before matching.
const int kReferenceLimit = 511;

// Space and the control bytes from tab to carriage return (9 to 13) count as white space.
inline bool IsSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Leading white space, an optional sign, digits; 0 when there are none.
// Saturates instead of overflowing on absurdly long numbers.
int ParseDecimalInt(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    // Each digit caps the 64-bit value at INT_MAX + 1, so negating it gives at least INT_MIN and
    // never overflows; "  -12x" gives -12 and "99999999999" gives INT_MAX.
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        return static_cast<int>(-value);
    // Only a positive value can reach INT_MAX + 1, and it is brought back to INT_MAX here.
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// The code point of "#65" or "#x41" (the text after '&' and before ';'),
// or 0 when it holds no number.
unsigned int ParseCharacterReference(const char* name, int length)
{
    // Index 0 holds the '#', so digits start at 1, or at 2 after an 'x'; "#x41" and "#65" both
    // give 65.
    int i = 1;
    unsigned int base = 10;
    if (i < length && (name[i] == 'x' || name[i] == 'X')) {
        base = 16;
        ++i;
    }
    unsigned int value = 0;
    // Parsing stops at the first byte that is not a digit of the base, so "#12ab" reads as 12.
    for (; i < length; ++i) {
        char c = name[i];
        unsigned int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * base + digit;
        // The check runs after every digit, so value is at most 0x10FFFF before the next multiply
        // and a 32-bit unsigned value cannot wrap.
        if (value > 0x10FFFF)
            return 0x110000;  // no such character; stays out of range
    }
    return value;
}

// The byte a reference stands for, or -1 when it stands for nothing.
int DecodeReference(const char* name, int length)
{
    // A leading '#' marks a numeric reference; every other name is looked up in the named table
    // below.
    if (length > 0 && name[0] == '#') {
        unsigned int codePoint = ParseCharacterReference(name, length);
        // Code points 1-255 give that byte; code page 1252's own characters
        // at 0x80-0x9F give their byte; anything else, NUL included, would
        // cut or corrupt the text, so it reads as '?'.
        if (codePoint >= 1 && codePoint <= 255)
            return static_cast<int>(codePoint);
        int byte = UnicodeToCp1252(codePoint);
        return byte > 0 ? byte : '?';
    }
    // Named references compare without case and need the exact length, so "AMP" gives '&' while
    // "ampx" gives -1.
    static const struct { const char* name; char byte; } kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''},
    };
    for (const auto& entry : kNamed) {
        if (static_cast<int>(std::strlen(entry.name)) == length && TextCompareNoCaseN(name, entry.name, length) == 0)
            return static_cast<unsigned char>(entry.byte);
    }
    // DecodeXmlText drops a -1 and writes nothing for that reference.
    return -1;
}

}  // namespace

// The handler starts with its parent's encoding mode at the time of construction; if that mode is
// still unknown, GetEncodingMode asks the parent again later.
CXmlElementHandler::CXmlElementHandler(CXmlElementHandler* parent)
    : m_parent(parent),
      m_encodingMode(parent ? parent->m_encodingMode : XML_ENCODING_UNKNOWN),
      m_closingTag(nullptr),
      m_capture(nullptr),
      m_capturedLength(0),
      m_captureCapacity(0),
      m_target(nullptr),
      m_targetSize(0),
      m_bindingKind(BIND_TEXT),
      m_bindingOpening(0)
{
}

// The handler owns only the capture buffer; targets and closing tags belong to the record.
CXmlElementHandler::~CXmlElementHandler()
{
    std::free(m_capture);
}

// This is the common step of the Bind calls. The binding stays pending until OnTag sees closingTag
// or the start tag ends self-closing. Resetting the captured length discards text from an earlier
// pending binding, but a buffer that is already allocated is kept.
CXmlElementHandler* CXmlElementHandler::Bind(const char* closingTag, void* target, int kind, int size)
{
    m_closingTag = closingTag;
    m_target = target;
    m_bindingKind = static_cast<unsigned char>(kind);
    m_bindingOpening = 1;
    m_targetSize = size;
    m_capturedLength = 0;
    return this;
}

CXmlElementHandler* CXmlElementHandler::BindText(const char* closingTag, char* buffer, int size)
{
    return Bind(closingTag, buffer, BIND_TEXT, size);
}

// The old string is freed and the field set to null at once, so the field reads null until the
// binding completes, and stays null if the element never ends.
CXmlElementHandler* CXmlElementHandler::BindString(const char* closingTag, char** target)
{
    std::free(*target);
    *target = nullptr;
    return Bind(closingTag, target, BIND_STRING, 0);
}

CXmlElementHandler* CXmlElementHandler::BindInt(const char* closingTag, int* target)
{
    return Bind(closingTag, target, BIND_INT, 0);
}

CXmlElementHandler* CXmlElementHandler::BindDouble(const char* closingTag, double* target)
{
    return Bind(closingTag, target, BIND_DOUBLE, 0);
}

CXmlElementHandler* CXmlElementHandler::BindBool(const char* closingTag, int* target)
{
    return Bind(closingTag, target, BIND_BOOL, 0);
}

// End tag names keep their slash, so closingTag must include the slash to match an end tag.
CXmlElementHandler* CXmlElementHandler::OnTag(const char* name)
{
    if (m_closingTag != nullptr && TextEqualsNoCase(name, m_closingTag))
        CompleteBinding();
    return this;
}

// Only the first start-tag end after Bind counts, because m_bindingOpening is cleared here; the
// '>' of later nested tags leaves the binding pending.
CXmlElementHandler* CXmlElementHandler::OnStartTagEnd(int selfClosing)
{
    if (m_bindingOpening) {
        m_bindingOpening = 0;
        if (selfClosing && m_closingTag != nullptr) {
            m_capturedLength = 0;
            CompleteBinding();
        }
    }
    return this;
}

void CXmlElementHandler::OnText(const char* text, size_t length)
{
    // Text that arrives with no binding pending is dropped, so no buffer is allocated between
    // bindings.
    if (m_closingTag == nullptr || length == 0)
        return;
    // The count covers the captured text plus the one NUL that CompleteBinding writes.
    size_t needed = static_cast<size_t>(m_capturedLength) + length + 1;
    if (needed > m_captureCapacity) {
        // Capacity starts at 64 and doubles. A first run of 100 bytes needs 101 and gets 128; a
        // later 50-byte run needs 151 and grows the buffer to 256.
        size_t capacity = m_captureCapacity ? m_captureCapacity : 64;
        while (capacity < needed)
            capacity *= 2;
        char* grown = static_cast<char*>(std::realloc(m_capture, capacity));
        // When realloc fails, the old buffer stays in m_capture, so ClearBinding or the destructor
        // still frees it.
        if (grown == nullptr)
            throw std::bad_alloc();
        m_capture = grown;
        m_captureCapacity = static_cast<unsigned int>(capacity);
    }
    std::memcpy(m_capture + m_capturedLength, text, length);
    m_capturedLength += static_cast<unsigned int>(length);
}

// Only the attribute name is checked, so an encoding attribute on any tag this handler receives
// sets the mode.
void CXmlElementHandler::OnAttribute(const char* name, const char* value)
{
    if (!TextEqualsNoCase(name, "encoding"))
        return;
    char encoding[26];
    // The value is decoded into 26 bytes, so at most 25 characters are compared; a longer name
    // cannot equal "utf-8" and gives XML_ENCODING_OTHER.
    DecodeXmlText(value, -1, encoding, sizeof(encoding));
    m_encodingMode = TextEqualsNoCase(encoding, "utf-8") ? XML_ENCODING_UTF8 : XML_ENCODING_OTHER;
}

// An unknown mode asks the parent chain and caches the answer. It stays unknown only when no
// ancestor has learned an encoding, and in that case it is asked again on each call.
int CXmlElementHandler::GetEncodingMode()
{
    if (m_encodingMode == XML_ENCODING_UNKNOWN && m_parent != nullptr)
        m_encodingMode = m_parent->GetEncodingMode();
    return m_encodingMode;
}

void CXmlElementHandler::CompleteBinding()
{
    // When no text arrived there is no capture buffer, and the converters read this one-byte empty
    // text instead.
    char empty = 0;
    char* captured = m_capture ? m_capture : &empty;
    int length = static_cast<int>(m_capturedLength);
    // This write stays within capacity: OnText reserved one byte past the captured length, and
    // without a buffer the length is 0.
    captured[length] = 0;
    switch (m_bindingKind) {
    case BIND_TEXT:
        // Decoding into the record's buffer cuts the text to m_targetSize - 1 bytes.
        DecodeXmlText(captured, length, static_cast<char*>(m_target), m_targetSize);
        break;
    case BIND_STRING: {
        // Decoding never writes more bytes than it reads, so length + 1 always holds the result
        // and its NUL.
        char* block = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (block == nullptr)
            throw std::bad_alloc();
        DecodeXmlText(captured, length, block, length + 1);
        *static_cast<char**>(m_target) = block;
        break;
    }
    case BIND_INT:
        *static_cast<int*>(m_target) = ParseDecimalInt(captured);
        break;
    case BIND_DOUBLE:
        *static_cast<double*>(m_target) = std::strtod(captured, nullptr);
        break;
    case BIND_BOOL:
        *static_cast<int*>(m_target) = TextEqualsNoCase(captured, "true") ? 1 : 0;
        break;
    }
    // The buffer is freed after each completion, so a handler holds no capture between bindings.
    ClearBinding();
}

void CXmlElementHandler::ClearBinding()
{
    m_closingTag = nullptr;
    m_bindingOpening = 0;
    m_target = nullptr;
    m_targetSize = 0;
    m_capturedLength = 0;
    std::free(m_capture);
    m_capture = nullptr;
    m_captureCapacity = 0;
}

int CXmlElementHandler::DecodeXmlText(const char* text, int length, char* destination, int size)
{
    // When there is no room, nothing is written, not even a NUL.
    if (destination == nullptr || size <= 0)
        return 0;
    if (text == nullptr)
        length = 0;
    else if (length == -1)
        length = static_cast<int>(std::strlen(text));
    int written = 0;
    const int limit = size - 1;
    int i = 0;
    // Output stops at size - 1 bytes; with size 4, "abcdef" writes "abc" and the call returns 3.
    while (i < length && written < limit) {
        char c = text[i];
        if (c == '\t' || c == '\n' || c == '\r' || c == '|') {
            destination[written++] = ' ';
            ++i;
        } else if (c == '<') {
            char quote = 0;
            for (++i; i < length; ++i) {
                char t = text[i];
                if (quote != 0) {
                    if (t == quote)
                        quote = 0;
                } else if (t == '"' || t == '\'') {
                    quote = t;
                } else if (t == '>') {
                    ++i;
                    break;
                }
            }
        } else if (c == '&') {
            // The reference runs from after the '&' to the first ';' within length; "x&lt;y" gives
            // "x<y" and "&bogus;" gives "xy" around nothing.
            const char* start = text + i + 1;
            const char* semicolon = static_cast<const char*>(std::memchr(start, ';', length - i - 1));
            if (semicolon == nullptr)
                break;  // a '&' with no ';' after it swallows the rest
            int nameLength = static_cast<int>(semicolon - start);
            int byte = DecodeReference(start, nameLength > kReferenceLimit ? kReferenceLimit : nameLength);
            // A name that is not known (-1) is dropped, and so is a zero byte, which would
            // otherwise end the text early.
            if (byte > 0)
                destination[written++] = static_cast<char>(byte);
            // Scanning resumes after the ';' even when nothing was written.
            i = static_cast<int>(semicolon - text) + 1;
        } else {
            destination[written++] = c;
            ++i;
        }
    }
    // The terminating NUL always fits, because written never exceeds size - 1.
    destination[written] = 0;
    return written;
}

// The input "caf" followed by C3 A9 becomes "caf" followed by the single byte 0xE9, and the call
// returns 4.
int CXmlElementHandler::FoldUtf8(char* text)
{
    unsigned char* t = reinterpret_cast<unsigned char*>(text);
    size_t r = 0, w = 0;
    while (t[r] != 0) {
        unsigned char c = t[r];
        // Lead bytes from 192, 224 and 240 up expect one, two and three continuation bytes; any
        // other byte stands alone.
        int continuation = c >= 240 ? 3 : c >= 224 ? 2 : c >= 192 ? 1 : 0;
        // A lead byte counts only when the right number of continuation
        // bytes follows; otherwise it is an 8-bit character of its own.
        for (int k = 1; k <= continuation; ++k) {
            // Continuation bytes lie in 128 to 191; the NUL terminator fails this test, so the
            // check never reads past the end.
            if (t[r + k] < 128 || t[r + k] > 191) {
                continuation = 0;
                break;
            }
        }
        if (continuation == 0) {
            t[w++] = c;
            ++r;
        } else if (continuation == 1) {
            // For C3 A9 the code point is (0xC3 & 31) * 64 + (0xA9 & 63) = 3 * 64 + 41 = 233.
            unsigned int codePoint = (c & 31u) * 64u + (t[r + 1] & 63u);
            // The overlong form of NUL must not end the text.
            t[w++] = codePoint != 0 && codePoint < 256 ? static_cast<unsigned char>(codePoint) : '?';
            r += 2;
        } else {
            // Three- and four-byte sequences lie above 255 and each becomes a single '?'.
            t[w++] = '?';
            r += continuation + 1;
        }
    }
    // w never passes r, so writing in place never overwrites bytes that have not been read yet.
    t[w] = 0;
    return static_cast<int>(w);
}
