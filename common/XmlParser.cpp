/*
 * Tokenizes the input byte by byte with a state machine that survives chunk boundaries. STATE_TEXT
 * collects character data, STATE_TAG_NAME the tag name, and the attribute states separate names
 * from quoted or bare values. Every token collects in one growable buffer that is cleared after
 * delivery, while the last attribute name waits in a fixed array until its value arrives. The
 * handler each callback returns replaces the current one, and each '>' goes back to text through
 * EndTag, which reports whether the byte before it was '/'.
 */
#include "common/XmlParser.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/XmlElementHandler.h"

namespace {

// Names are cut to 511 bytes, so a name plus its NUL always fits in m_attributeName.
const size_t kNameLimit = 511;
const size_t kInitialTokenCapacity = 512;

inline bool IsSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

CXmlParser::CXmlParser()
    : m_quoted(0),
      m_quoteChar(0),
      m_token(nullptr),
      m_tokenLength(0),
      m_tokenCapacity(0),
      m_current(nullptr),
      m_selfClosing(0),
      m_state(STATE_TEXT),
      m_resumeState(STATE_TEXT)
{
    m_attributeName[0] = 0;
}

CXmlParser::~CXmlParser()
{
    std::free(m_token);
}

// Returns to the text state and drops any partial token; the handler and the token buffer are kept
// for Parse to reuse.
void CXmlParser::ResetTokenizer()
{
    m_quoted = 0;
    m_quoteChar = 0;
    m_tokenLength = 0;
    m_attributeName[0] = 0;
    m_selfClosing = 0;
    m_state = STATE_TEXT;
    m_resumeState = STATE_TEXT;
}

void CXmlParser::Reserve(size_t needed)
{
    if (needed <= m_tokenCapacity)
        return;
    // The buffer starts at 512 bytes and doubles; a need of 1500 grows it from 512 to 1024 to
    // 2048.
    size_t capacity = m_tokenCapacity ? m_tokenCapacity : kInitialTokenCapacity;
    while (capacity < needed)
        capacity *= 2;
    char* grown = static_cast<char*>(std::realloc(m_token, capacity));
    if (grown == nullptr)
        throw std::bad_alloc();
    m_token = grown;
    m_tokenCapacity = capacity;
}

void CXmlParser::AppendRun(const char* bytes, size_t count)
{
    // One spare byte for the NUL that Token() writes.
    Reserve(m_tokenLength + count + 1);
    std::memcpy(m_token + m_tokenLength, bytes, count);
    m_tokenLength += count;
}

// Bytes past the limit are dropped, so a longer tag or attribute name reaches the handler cut to
// 511 bytes.
void CXmlParser::AppendNameByte(char byte)
{
    if (m_tokenLength < kNameLimit)
        AppendRun(&byte, 1);
}

// The pointer stays valid only until the next append reallocates the buffer, so callbacks may use
// it only during the call.
const char* CXmlParser::Token()
{
    Reserve(m_tokenLength + 1);
    m_token[m_tokenLength] = 0;
    return m_token;
}

void CXmlParser::TakeHandler(CXmlElementHandler* next)
{
    // A handler must never return null; keeping the current one is the
    // least harmful answer if one ever does.
    if (next != nullptr)
        m_current = next;
}

void CXmlParser::DeliverAttribute(const char* value)
{
    m_current->OnAttribute(m_attributeName, value);
}

// EndTag runs for every '>', end tags included. "</x>" passes 0 and "<br/>" passes 1, because
// m_selfClosing tracks whether the last byte before '>' was '/'.
void CXmlParser::EndTag()
{
    m_state = STATE_TEXT;
    TakeHandler(m_current->OnStartTagEnd(m_selfClosing));
}

void CXmlParser::Parse(const char* text, int length, int restart)
{
    if (text == nullptr)
        return;
    size_t count = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    // The root handler is created on the first call or on restart. Without restart, a new chunk
    // continues where the last one stopped, even in the middle of a tag.
    if (m_current == nullptr || restart) {
        // A reply that ended inside a tag or a quoted value must not garble
        // the next document.
        if (restart)
            ResetTokenizer();
        m_current = CreateRootHandler();
    }

    const char* p = text;
    const char* end = text + count;
    while (p < end) {
        switch (m_state) {
        case STATE_TEXT: {
            // When there is no '<', the rest of the chunk is kept in the token and delivered once
            // a later chunk brings a '<'. OnText is called even for an empty run.
            const char* lt = static_cast<const char*>(std::memchr(p, '<', end - p));
            if (lt == nullptr) {
                AppendRun(p, end - p);
                return;
            }
            AppendRun(p, lt - p);
            m_current->OnText(Token(), m_tokenLength);
            ClearToken();
            m_state = STATE_TAG_NAME;
            p = lt + 1;
            continue;
        }
        case STATE_TAG_NAME: {
            char c = *p;
            if (IsSpace(c) || c == '>') {
                TakeHandler(m_current->OnTag(Token()));
                ClearToken();
                if (c == '>') {
                    EndTag();
                } else {
                    m_state = STATE_SKIP_SPACE;
                    m_resumeState = STATE_ATTRIBUTE_NAME;
                }
            } else {
                // Only the last byte of the name counts, so a '/' is self-closing only when '>'
                // follows it directly.
                m_selfClosing = (c == '/');
                AppendNameByte(c);
            }
            break;
        }
        // This state is shared: it skips blanks, then the first other byte either opens a quote or
        // starts the token of m_resumeState.
        case STATE_SKIP_SPACE: {
            char c = *p;
            if (c == '>') {
                EndTag();
                break;
            }
            m_selfClosing = (c == '/');
            if (IsSpace(c))
                break;
            if (c == '"' || c == '\'') {
                m_quoted = 1;
                m_quoteChar = c;
            } else if (m_resumeState == STATE_ATTRIBUTE_VALUE) {
                AppendRun(&c, 1);
            } else {
                AppendNameByte(c);
            }
            m_state = m_resumeState;
            break;
        }
        case STATE_ATTRIBUTE_NAME: {
            char c = *p;
            if (IsSpace(c) || c == '>' || c == '=') {
                const char* name = Token();
                // The copy includes the NUL and always fits, because AppendNameByte bounds the
                // name to 511 bytes.
                std::memcpy(m_attributeName, name, m_tokenLength + 1);
                ClearToken();
                if (c == '>') {
                    DeliverAttribute("");
                    EndTag();
                } else if (c == '=') {
                    m_state = STATE_SKIP_SPACE;
                    m_resumeState = STATE_ATTRIBUTE_VALUE;
                } else {
                    m_state = STATE_AFTER_NAME;
                }
            } else {
                m_selfClosing = (c == '/');
                AppendNameByte(c);
            }
            break;
        }
        // A name followed by blanks: '=' leads to its value, while '>' or the start of another
        // name delivers it with an empty value.
        case STATE_AFTER_NAME: {
            char c = *p;
            if (c == '=') {
                m_state = STATE_SKIP_SPACE;
                m_resumeState = STATE_ATTRIBUTE_VALUE;
            } else if (c == '>') {
                DeliverAttribute("");
                EndTag();
            } else if (IsSpace(c)) {
                // A blank after a '/' cancels it, so only a '/' directly before '>' marks the tag
                // self-closing.
                m_selfClosing = 0;
            } else {
                m_selfClosing = (c == '/');
                DeliverAttribute("");
                AppendNameByte(c);
                m_state = STATE_ATTRIBUTE_NAME;
            }
            break;
        }
        case STATE_ATTRIBUTE_VALUE: {
            if (m_quoted) {
                // A quoted value may span chunks and contain '>' and blanks; everything up to the
                // matching quote is delivered raw.
                const char* q = static_cast<const char*>(std::memchr(p, m_quoteChar, end - p));
                if (q == nullptr) {
                    AppendRun(p, end - p);
                    return;
                }
                AppendRun(p, q - p);
                DeliverAttribute(Token());
                ClearToken();
                m_quoted = 0;
                m_state = STATE_SKIP_SPACE;
                m_resumeState = STATE_ATTRIBUTE_NAME;
                p = q + 1;
                continue;
            }
            // An unquoted value ends at a blank or '>'; "x=1/>" gives the value "1/" and ends the
            // tag as self-closing.
            char c = *p;
            if (IsSpace(c)) {
                DeliverAttribute(Token());
                ClearToken();
                m_state = STATE_SKIP_SPACE;
                m_resumeState = STATE_ATTRIBUTE_NAME;
            } else if (c == '>') {
                DeliverAttribute(Token());
                ClearToken();
                EndTag();
            } else {
                m_selfClosing = (c == '/');
                AppendRun(&c, 1);
            }
            break;
        }
        }
        // States that consumed a run jumped past this with continue; every other state consumed
        // exactly one byte.
        ++p;
    }
}
