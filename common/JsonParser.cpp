/*
 * Parses a whole JSON text into a CJsonNode tree. Feed appends blocks to one growing buffer that
 * ends in a NUL. Parse tokenizes it with NextToken, which can hold back one token, and descends
 * through ParseObject/ParseMembers and ParseArray/ParseElements; NewValue makes each node and
 * FillValue reads a container's contents. The first Parse sets m_parsed (0 not run, 1 failed, 2
 * succeeded) and later calls reuse it. The tree stays owned by the parser and is deleted with it,
 * even after a failure.
 */
#include "common/JsonParser.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/ErrorText.h"
#include "common/TextCopy.h"

namespace {

const int kFirstBufferSize = 8192;

struct FreeText {
    void operator()(char* text) const { std::free(text); }
};
typedef std::unique_ptr<char, FreeText> TextPtr;

// A string node that takes over text; text is freed when the node cannot
// be made.
CJsonString* NewString(char* text, int length)
{
    // If new throws, held frees the text; it is released only once the node exists, because from
    // then on the node frees it.
    TextPtr held(text);
    CJsonString* node = new CJsonString(held.get(), length);
    held.release();
    return node;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four characters at text as a number, or -1 when they are not all
// hexadecimal digits.
long Hex4(const char* text)
{
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = HexValue(text[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Example: 0x41 takes one byte, 0x20AC three bytes (E2 82 AC), and 0x1F600 four.
int PutUtf8(char* out, long code)
{
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

bool IsLiteral(const char* text, int length, const char* literal)
{
    // Lengths are compared first, so memcmp never reads beyond the token; "nulls" fails because
    // its length is 5.
    return static_cast<size_t>(length) == std::strlen(literal) && std::memcmp(text, literal, length) == 0;
}

}  // namespace

CJsonParser::CJsonParser()
    : CTextScanner(), m_error(nullptr), m_buffer(nullptr), m_length(0), m_capacity(0), m_readPosition(0), m_line(1),
      m_pushedBack(false), m_pushed{TOKEN_NONE, nullptr, 0, false}, m_root(nullptr), m_parsed(0)
{
}

CJsonParser::~CJsonParser()
{
    std::free(m_error);
    std::free(m_buffer);
    delete m_root;
}

void CJsonParser::Feed(const char* block, int length)
{
    if (block == nullptr)
        return;
    if (length < 0)
        length = static_cast<int>(std::strlen(block));
    // Computed in long long so that a total near INT_MAX is refused rather than wrapping; the +1
    // is the NUL kept after the text.
    if (static_cast<long long>(m_length) + length + 1 > INT_MAX)
        throw std::bad_alloc();
    int needed = m_length + length + 1;
    if (needed > m_capacity) {
        // Doubling: a reply of many blocks must not be copied once per block.
        long long capacity = m_capacity == 0 ? kFirstBufferSize : m_capacity;
        while (capacity < needed)
            capacity *= 2;
        if (capacity > INT_MAX)
            capacity = INT_MAX;
        // realloc may move the buffer, so token pointers into it hold only until the next Feed.
        char* grown = static_cast<char*>(std::realloc(m_buffer, static_cast<size_t>(capacity)));
        if (grown == nullptr)
            throw std::bad_alloc();
        m_buffer = grown;
        m_capacity = static_cast<int>(capacity);
    }
    std::memcpy(m_buffer + m_length, block, length);
    m_length += length;
    // This trailing NUL is what lets ReadNumber look one byte past the text without a length
    // check.
    m_buffer[m_length] = '\0';
}

void CJsonParser::OnMatch(char* text, int /*length*/)
{
    // Never called: this sink uses no markers.
    std::free(text);
}

// The caller takes over the malloc block and must free it; afterwards the parser holds no error.
char* CJsonParser::DetachError()
{
    char* error = m_error;
    m_error = nullptr;
    return error;
}

int CJsonParser::Fail(const char* format, ...)
{
    CErrorText<8192> message;
    va_list args;
    va_start(args, format);
    message.FormatV(format, args);
    va_end(args);

    const int size = std::snprintf(nullptr, 0, "Line #%d - Syntax error: %s", m_line, message.Text());
    char* error = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (error == nullptr)
        throw std::bad_alloc();
    std::snprintf(error, static_cast<size_t>(size) + 1, "Line #%d - Syntax error: %s", m_line, message.Text());
    // A later failure replaces an earlier message, so m_error holds the last one.
    std::free(m_error);
    m_error = error;
    // Returns 0 so that the rules can write return Fail(...).
    return 0;
}

int CJsonParser::Parse(CJsonNode** root)
{
    if (m_parsed == 0) {
        m_parsed = 1;
        m_readPosition = 0;
        m_line = 1;
        m_pushedBack = false;
        int ok = 0;
        Token token = NextToken();
        // m_root is set before the contents are read, so the destructor frees a partial tree after
        // a failure.
        if (token.kind == TOKEN_OPEN_BRACE) {
            CJsonObject* object = new CJsonObject;
            m_root = object;
            PushBack(token);
            ok = ParseObject(object, 1);
        } else if (token.kind == TOKEN_OPEN_BRACKET) {
            CJsonArray* array = new CJsonArray;
            m_root = array;
            PushBack(token);
            ok = ParseArray(array, 1);
        } else if (token.kind != TOKEN_ERROR) {
            Fail("Expected { or [");
        }
        if (ok) {
            // Only whitespace may follow the root value: "{} x" fails with "Expected end of file".
            token = NextToken();
            if (token.kind != TOKEN_END) {
                ok = 0;
                if (token.kind != TOKEN_ERROR)
                    Fail("Expected end of file");
            }
        }
        m_parsed = 1 + ok;
    }
    // Later calls return the remembered result without parsing again, even if more text has been
    // fed since.
    int ok = m_parsed == 2;
    if (root != nullptr)
        *root = ok ? m_root : nullptr;
    return ok;
}

void CJsonParser::PushBack(const Token& token)
{
    // Only one token can be held back; a second PushBack before NextToken replaces the first.
    m_pushed = token;
    m_pushedBack = true;
}

CJsonParser::Token CJsonParser::NextToken()
{
    if (m_pushedBack) {
        m_pushedBack = false;
        return m_pushed;
    }
    // Lines are counted only in the whitespace between tokens.
    while (m_readPosition < m_length && IsSpace(m_buffer[m_readPosition])) {
        if (m_buffer[m_readPosition] == '\n')
            ++m_line;
        ++m_readPosition;
    }
    Token token = {TOKEN_END, nullptr, 0, false};
    if (m_readPosition >= m_length)
        return token;
    char c = m_buffer[m_readPosition];
    switch (c) {
    case '{': token.kind = TOKEN_OPEN_BRACE; break;
    case '}': token.kind = TOKEN_CLOSE_BRACE; break;
    case '[': token.kind = TOKEN_OPEN_BRACKET; break;
    case ']': token.kind = TOKEN_CLOSE_BRACKET; break;
    case ':': token.kind = TOKEN_COLON; break;
    case ',': token.kind = TOKEN_COMMA; break;
    case '"': return ReadString();
    default:
        if (c == '-' || IsDigit(c))
            return ReadNumber();
        // A whole run of letters forms one token, so "trueish" reaches NewValue as a seven-letter
        // word and fails there.
        if (IsLetter(c)) {
            // Whether the word is true, false or null is the value rule's
            // question: elsewhere a stray word is that rule's own error.
            token.kind = TOKEN_LITERAL;
            token.text = m_buffer + m_readPosition;
            while (m_readPosition < m_length && IsLetter(m_buffer[m_readPosition]))
                ++m_readPosition;
            token.length = static_cast<int>(m_buffer + m_readPosition - token.text);
            return token;
        }
        // The position is not advanced; the TOKEN_ERROR makes every caller stop.
        Fail("Unexpected character '%c'", c);
        token.kind = TOKEN_ERROR;
        return token;
    }
    ++m_readPosition;
    return token;
}

CJsonParser::Token CJsonParser::ReadString()
{
    Token token = {TOKEN_STRING, nullptr, 0, false};
    // The token's text leaves out both quotes and stays raw; TokenText decodes the escapes later.
    int start = ++m_readPosition;
    while (m_readPosition < m_length) {
        char c = m_buffer[m_readPosition];
        if (c == '"') {
            token.text = m_buffer + start;
            token.length = m_readPosition - start;
            ++m_readPosition;
            return token;
        }
        if (c == '\\') {
            if (m_readPosition + 1 >= m_length)
                break;
            char escape = m_buffer[m_readPosition + 1];
            // strchr also finds the NUL that ends its set, hence the separate test for '\0'.
            if (std::strchr("\"/\\bfnrtu", escape) == nullptr || escape == '\0') {
                Fail("Unexpected escape character '%c'", escape);
                token.kind = TOKEN_ERROR;
                return token;
            }
            // Marks the token so that TokenText runs Unescape instead of a plain copy; skipping
            // two bytes keeps an escaped quote from ending the string.
            token.escaped = true;
            m_readPosition += 2;
            continue;
        }
        ++m_readPosition;
    }
    // An unterminated string, or one ending in a lone backslash, yields TOKEN_NONE without a
    // message; the caller's "Expected ..." failure then reports it.
    m_readPosition = m_length;
    token.kind = TOKEN_NONE;
    return token;
}

CJsonParser::Token CJsonParser::ReadNumber()
{
    // The buffer always ends in a NUL, which no rule below accepts, so
    // looking one byte past the text is safe.
    Token token = {TOKEN_ERROR, m_buffer + m_readPosition, 0, false};
    const char* p = token.text;
    if (*p == '-') {
        ++p;
        if (!IsDigit(*p)) {
            Fail("Expected 0-9 after the negative sign");
            return token;
        }
    }
    // A leading zero stands alone: "[012]" reads the number "0" and then "12", which fails with
    // "Expected COMMA or ]".
    if (*p == '0') {
        ++p;
    } else {
        while (IsDigit(*p))
            ++p;
    }
    // Example: "-12.5e+3" is read whole, length 8; "1." fails at the period.
    if (*p == '.') {
        ++p;
        if (!IsDigit(*p)) {
            Fail("Expected a number after the period");
            return token;
        }
        while (IsDigit(*p))
            ++p;
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') {
            ++p;
            if (!IsDigit(*p)) {
                Fail("Expected 0-9 after the exponent");
                return token;
            }
        } else if (!IsDigit(*p)) {
            Fail("Expected +/- or 0-9 after the exponent");
            return token;
        }
        while (IsDigit(*p))
            ++p;
    }
    // The number keeps its text as written; NewValue stores it as a string node.
    token.kind = TOKEN_NUMBER;
    token.length = static_cast<int>(p - token.text);
    m_readPosition += token.length;
    return token;
}

int CJsonParser::ParseObject(CJsonObject* object, int depth)
{
    Token token = NextToken();
    if (token.kind == TOKEN_ERROR)
        return 0;
    if (token.kind != TOKEN_OPEN_BRACE)
        return Fail("Expected {");
    token = NextToken();
    if (token.kind == TOKEN_ERROR)
        return 0;
    // "{}" ends here without ParseMembers, leaving the object empty.
    if (token.kind == TOKEN_CLOSE_BRACE)
        return 1;
    PushBack(token);
    // ParseMembers succeeds only after pushing back the closing brace, which is read again below.
    if (!ParseMembers(object, depth))
        return 0;
    token = NextToken();
    if (token.kind == TOKEN_ERROR)
        return 0;
    if (token.kind != TOKEN_CLOSE_BRACE)
        return Fail("Expected }");
    return 1;
}

int CJsonParser::ParseMembers(CJsonObject* object, int depth)
{
    for (;;) {
        Token token = NextToken();
        if (token.kind == TOKEN_ERROR)
            return 0;
        // A comma followed by } lands here as "Expected STRING", so a trailing comma is refused.
        if (token.kind != TOKEN_STRING)
            return Fail("Expected STRING");
        int nameLength;
        char* name = TokenText(token, &nameLength);
        if (name == nullptr)
            return 0;
        // The name's block is guarded until the pair owns it; from then on, the unique_ptr deletes
        // pair and name together if the colon or the value fails.
        TextPtr heldName(name);
        std::unique_ptr<CJsonPair> pair(new CJsonPair(name, nameLength));
        heldName.release();

        token = NextToken();
        if (token.kind == TOKEN_ERROR)
            return 0;
        if (token.kind != TOKEN_COLON)
            return Fail("Expected COLON");

        // asMember true wraps an object value in a CJsonHolder; array elements get the bare
        // object.
        CJsonNode* value = NewValue(NextToken(), true, depth);
        if (value == nullptr)
            return 0;
        pair->SetValue(value);
        // In the tree before its contents are read, so that a failure
        // further in leaves every node reachable from the root.
        object->Add(pair.get());
        pair.release();
        // Depth grows by one per container level, and NewValue compares it with kMaxDepth.
        if (!FillValue(value, depth + 1))
            return 0;

        token = NextToken();
        if (token.kind == TOKEN_ERROR)
            return 0;
        if (token.kind == TOKEN_CLOSE_BRACE) {
            PushBack(token);
            return 1;
        }
        if (token.kind != TOKEN_COMMA)
            return Fail("Expected COMMA or }");
    }
}

int CJsonParser::ParseArray(CJsonArray* array, int depth)
{
    Token token = NextToken();
    if (token.kind == TOKEN_ERROR)
        return 0;
    if (token.kind != TOKEN_OPEN_BRACKET)
        return Fail("Expected [");
    token = NextToken();
    if (token.kind == TOKEN_ERROR)
        return 0;
    // "[]" ends here, leaving the array empty.
    if (token.kind == TOKEN_CLOSE_BRACKET)
        return 1;
    PushBack(token);
    if (!ParseElements(array, depth))
        return 0;
    token = NextToken();
    if (token.kind == TOKEN_ERROR)
        return 0;
    if (token.kind != TOKEN_CLOSE_BRACKET)
        return Fail("Expected ]");
    return 1;
}

int CJsonParser::ParseElements(CJsonArray* array, int depth)
{
    for (;;) {
        // "[1,]" fails here: the ] after the comma reaches NewValue's default case.
        CJsonNode* value = NewValue(NextToken(), false, depth);
        if (value == nullptr)
            return 0;
        // Held so that the node is deleted if Add throws before the array owns it.
        std::unique_ptr<CJsonNode> heldValue(value);
        array->Add(value);
        heldValue.release();
        if (!FillValue(value, depth + 1))
            return 0;

        Token token = NextToken();
        if (token.kind == TOKEN_ERROR)
            return 0;
        if (token.kind == TOKEN_CLOSE_BRACKET) {
            PushBack(token);
            return 1;
        }
        if (token.kind != TOKEN_COMMA)
            return Fail("Expected COMMA or ]");
    }
}

CJsonNode* CJsonParser::NewValue(const Token& token, bool asMember, int depth)
{
    switch (token.kind) {
    case TOKEN_OPEN_BRACE:
    case TOKEN_OPEN_BRACKET: {
        // The root is at depth 1 and each level adds one, so a container is made only under a
        // parent shallower than kMaxDepth, and at most kMaxDepth levels nest.
        if (depth >= kMaxDepth) {
            Fail("Nesting deeper than %d levels", kMaxDepth);
            return nullptr;
        }
        // The container rule reads its own opening token.
        PushBack(token);
        // Only objects need the holder, so an array is returned as it is.
        if (token.kind == TOKEN_OPEN_BRACKET)
            return new CJsonArray;
        std::unique_ptr<CJsonObject> object(new CJsonObject);
        if (!asMember)
            return object.release();
        CJsonHolder* holder = new CJsonHolder(object.get());
        object.release();
        return holder;
    }
    case TOKEN_NUMBER:
        return NewString(DuplicateText(token.text, static_cast<size_t>(token.length)), token.length);
    case TOKEN_STRING: {
        int length;
        char* text = TokenText(token, &length);
        if (text == nullptr)
            return nullptr;
        return NewString(text, length);
    }
    case TOKEN_LITERAL: {
        const char* text;
        // true, false and null become the texts "1", "0" and "", so a null reads the same as an
        // empty string.
        if (IsLiteral(token.text, token.length, "true"))
            text = "1";
        else if (IsLiteral(token.text, token.length, "false"))
            text = "0";
        else if (IsLiteral(token.text, token.length, "null"))
            text = "";
        else {
            Fail("Expected TRUE, FALSE, or NULL");
            return nullptr;
        }
        int length = static_cast<int>(std::strlen(text));
        return NewString(DuplicateText(text, static_cast<size_t>(length)), length);
    }
    // The tokenizer has already set the message.
    case TOKEN_ERROR:
        return nullptr;
    // Closing tokens, colons, commas, TOKEN_END and an unterminated string's TOKEN_NONE all land
    // here.
    default:
        Fail("Expected STRING, NUMBER, {, [, TRUE, FALSE, or NULL");
        return nullptr;
    }
}

int CJsonParser::FillValue(CJsonNode* node, int depth)
{
    switch (node->Type()) {
    case JSON_HOLDER:
        // A holder's object is filled in place, inside the holder.
        return ParseObject(static_cast<CJsonObject*>(static_cast<CJsonHolder*>(node)->GetNode()), depth);
    case JSON_OBJECT:
        return ParseObject(static_cast<CJsonObject*>(node), depth);
    case JSON_ARRAY:
        return ParseArray(static_cast<CJsonArray*>(node), depth);
    default:
        // Strings, numbers and literals are complete once made.
        return 1;
    }
}

char* CJsonParser::TokenText(const Token& token, int* length)
{
    // Without escapes the raw bytes are the text, copied at their length.
    if (!token.escaped) {
        *length = token.length;
        return DuplicateText(token.text, static_cast<size_t>(token.length));
    }
    return Unescape(token.text, token.length, length);
}

char* CJsonParser::Unescape(const char* text, int length, int* outLength)
{
    // Every escape is at least as long as the UTF-8 it stands for.
    TextPtr out(static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1)));
    if (!out)
        throw std::bad_alloc();
    char* o = out.get();
    int i = 0;
    while (i < length) {
        if (text[i] != '\\') {
            *o++ = text[i++];
            continue;
        }
        // The tokenizer saw to it that a known character follows.
        char escape = text[i + 1];
        i += 2;
        switch (escape) {
        case 'b': *o++ = '\b'; continue;
        case 'f': *o++ = '\f'; continue;
        case 'n': *o++ = '\n'; continue;
        case 'r': *o++ = '\r'; continue;
        case 't': *o++ = '\t'; continue;
        case 'u': break;
        // Covers \", \/ and \\, which stand for the character itself.
        default: *o++ = escape; continue;
        }
        if (length - i < 4) {
            Fail("Invalid hex sequence");
            return nullptr;
        }
        long code = Hex4(text + i);
        if (code < 0) {
            Fail("Invalid hex sequence '%.4s'", text + i);
            return nullptr;
        }
        const char* first = text + i;
        i += 4;
        if (code >= 0xD800 && code <= 0xDFFF) {
            if (length - i < 6 || text[i] != '\\' || text[i + 1] != 'u') {
                Fail("Invalid multi-byte hex sequence");
                return nullptr;
            }
            long low = Hex4(text + i + 2);
            if (low < 0) {
                Fail("Invalid multi-byte hex sequence '%.4s'", text + i + 2);
                return nullptr;
            }
            // Only a high surrogate followed by a low one is a pair; anything
            // else would make a code point out of thin air.
            if (code >= 0xDC00) {
                Fail("Invalid multi-byte hex sequence '%.4s'", first);
                return nullptr;
            }
            if (low < 0xDC00 || low > 0xDFFF) {
                Fail("Invalid multi-byte hex sequence '%.4s'", text + i + 2);
                return nullptr;
            }
            code = 0x10000 + (code - 0xD800) * 1024 + (low - 0xDC00);
            i += 6;
        }
        o += PutUtf8(o, code);
    }
    *o = '\0';
    *outLength = static_cast<int>(o - out.get());
    // On every failure above, out frees the partly written block and the message is already set.
    return out.release();
}
