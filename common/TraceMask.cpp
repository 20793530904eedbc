#include "common/TraceMask.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "common/TextCompare.h"

const char kTraceMask[] = "********";

namespace {

// Where a secret stands: a request field, or an attribute or element of
// that name in XML, anywhere or only inside the element named `within`.
struct TraceSecret {
    const char* within;
    const char* name;
};

const TraceSecret kTraceSecrets[] = {
    {nullptr, "UserName"},                   // the store login
    {nullptr, "Password"},                   // the store password; a store customer's ("password" of Customer)
    {nullptr, "Tandrel_Passphrase"},         // the payment passphrase
    {nullptr, "Tandrel_Customer_Password"},  // a customer account's password sent to the store
    {"PaymentField", "value"},               // card number, expiry, security code and the rest
};

// A custom field's value stands in this element, after the DataExtName
// element that names the field.
const char kCustomFieldName[] = "DataExtName";
const char kCustomFieldValue[] = "DataExtValue";

// Longer names are no names of ours; what is read of them is kept short.
const size_t kLongestName = 128;
// Deeper elements are not followed; the XML the programs meet nests a few.
const size_t kDeepest = 256;

bool SameName(const char* name, size_t length, const char* wanted)
{
    return std::strlen(wanted) == length && TextCompareNoCaseN(name, wanted, length) == 0;
}

bool IsSecret(const char* within, const char* name, size_t length)
{
    for (const TraceSecret& secret : kTraceSecrets) {
        if (!SameName(name, length, secret.name))
            continue;
        if (secret.within == nullptr || (within != nullptr && TextEqualsNoCase(within, secret.within)))
            return true;
    }
    return false;
}

bool IsSecretField(const char* name, size_t length)
{
    return IsSecret(nullptr, name, length);
}

// A form field's value as it reads.
std::string UrlDecoded(const char* text, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < length && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            const char hex[3] = {text[i + 1], text[i + 2], '\0'};
            out += static_cast<char>(std::strtol(hex, nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string MaskUrlEncoded(const char* body, size_t length, CTraceSecrets* secrets)
{
    std::string out;
    out.reserve(length);
    size_t at = 0;
    while (at < length) {
        const char* field = body + at;
        const void* amp = std::memchr(field, '&', length - at);
        const size_t fieldLength = amp ? static_cast<size_t>(static_cast<const char*>(amp) - field) : length - at;
        const void* eq = std::memchr(field, '=', fieldLength);
        if (eq != nullptr) {
            const size_t nameLength = static_cast<size_t>(static_cast<const char*>(eq) - field);
            const std::string value = UrlDecoded(field + nameLength + 1, fieldLength - nameLength - 1);
            const bool secret = IsSecretField(field, nameLength);
            if (secret && secrets != nullptr)
                secrets->Add(value);
            if (fieldLength > nameLength + 1 && (secret || (secrets != nullptr && secrets->Reveals(value)))) {
                out.append(field, nameLength + 1);
                out += kTraceMask;
            } else {
                out.append(field, fieldLength);
            }
        } else {
            out.append(field, fieldLength);
        }
        at += fieldLength;
        if (amp != nullptr) {
            out += '&';
            ++at;
        }
    }
    return out;
}

// A part's value runs from the blank line after its headers to the line
// break before the next boundary.
std::string MaskMultipart(const char* body, size_t length, CTraceSecrets* secrets)
{
    const std::string in(body, length);
    std::string out;
    out.reserve(length);
    size_t copied = 0;
    size_t at = 0;
    while ((at = in.find("name=\"", at)) != std::string::npos) {
        const size_t nameStart = at + 6;
        const size_t nameEnd = in.find('"', nameStart);
        if (nameEnd == std::string::npos)
            break;
        const size_t headersEnd = in.find("\r\n\r\n", nameEnd);
        if (headersEnd == std::string::npos)
            break;
        const size_t value = headersEnd + 4;
        size_t end = in.find("\r\n--", value);
        if (end == std::string::npos)
            end = in.size();
        const bool secret = IsSecretField(in.data() + nameStart, nameEnd - nameStart);
        if (secret && secrets != nullptr)
            secrets->Add(in.substr(value, end - value));
        if (end > value && (secret || (secrets != nullptr && secrets->Reveals(in.substr(value, end - value))))) {
            out.append(in, copied, value - copied);
            out += kTraceMask;
            copied = end;
        }
        at = end;
    }
    out.append(in, copied, std::string::npos);
    return out;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text of an element as it reads: the five named entities and
// character references replaced (Windows-1252 bytes below 256).
std::string DecodeXmlText(const std::string& text)
{
    static const struct {
        const char* entity;
        char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        bool replaced = false;
        for (const auto& e : kEntities) {
            const size_t n = std::strlen(e.entity);
            if (text.compare(i, n, e.entity) == 0) {
                out += e.c;
                i += n - 1;
                replaced = true;
                break;
            }
        }
        const size_t semicolon = text.find(';', i);
        if (!replaced && text.compare(i, 2, "&#") == 0 && semicolon != std::string::npos) {
            const bool hex = i + 2 < text.size() && (text[i + 2] == 'x' || text[i + 2] == 'X');
            const unsigned long code = std::strtoul(text.c_str() + i + (hex ? 3 : 2), nullptr, hex ? 16 : 10);
            if (code > 0 && code < 256) {
                out += static_cast<char>(code);
                i = semicolon;
                replaced = true;
            }
        }
        if (!replaced)
            out += '&';
    }
    return out;
}

// Shorter secrets (a customer's password of a few characters) would mask
// half of every trace wherever they stand inside a value: they mask only a
// value that is all theirs.
const size_t kShortestContained = 4;

bool IsBlankText(const std::string& text)
{
    for (char c : text) {
        if (!IsBlank(c))
            return false;
    }
    return true;
}

}  // namespace

void CTraceSecrets::Add(const std::string& value)
{
    if (IsBlankText(value))
        return;
    for (const std::string& known : m_values) {
        if (known == value)
            return;
    }
    m_values.push_back(value);
}

bool CTraceSecrets::Reveals(const std::string& value) const
{
    for (const std::string& secret : m_values) {
        if (value == secret || (secret.size() >= kShortestContained && value.find(secret) != std::string::npos))
            return true;
    }
    return false;
}

std::string MaskTraceBody(const char* body, size_t length, const char* contentType, CTraceSecrets* secrets)
{
    if (body == nullptr)
        return std::string();
    if (contentType != nullptr && TextCompareNoCaseN(contentType, "multipart/", 10) == 0)
        return MaskMultipart(body, length, secrets);
    return MaskUrlEncoded(body, length, secrets);
}

void CTraceMask::AddSecretCustomField(const std::string& name)
{
    if (!name.empty())
        m_customFields.push_back(name);
}

void CTraceMask::AddSecretElement(const std::string& within, const std::string& name)
{
    if (!name.empty())
        m_secretElements.emplace_back(within, name);
}

void CTraceMask::Reset()
{
    m_state = TEXT;
    m_name.clear();
    m_element.clear();
    m_open.clear();
    m_emptyTag = false;
    m_masking = false;
    m_dropped = false;
    m_quote = '"';
    m_marks = 0;
    m_pending.clear();
    m_capturing = false;
    m_captured.clear();
    m_secretLevel = std::string::npos;
    m_value.clear();
    m_cdataSeen = false;
}

std::string CTraceMask::Feed(const char* bytes, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i)
        Step(bytes[i], out);
    return out;
}

std::string CTraceMask::Flush()
{
    std::string out;
    // Text after the last markup; a document cut inside markup keeps the
    // rest of its value back.
    if (m_state == TEXT)
        WriteValue(m_value, out);
    return out;
}

void CTraceMask::Learn(const std::string& document)
{
    // A copy reads it: it shares the secrets, not the place in a document.
    CTraceMask reader(*this);
    reader.Reset();
    reader.Feed(document.data(), document.size());
}

void CTraceMask::WriteValue(std::string& value, std::string& out)
{
    if (!value.empty() && !IsBlankText(value) && m_secrets->Reveals(DecodeXmlText(value)))
        out += kTraceMask;
    else
        out += value;
    value.clear();
}

void CTraceMask::Remember(const std::string& raw)
{
    m_secrets->Add(DecodeXmlText(raw));
}

bool CTraceMask::IsSecretElement(const std::string& name) const
{
    const char* parent = m_open.empty() ? nullptr : m_open.back().c_str();
    if (IsSecret(parent, name.data(), name.size()))
        return true;
    for (const auto& element : m_secretElements) {
        if (parent != nullptr && TextEqualsNoCase(parent, element.first.c_str()) &&
            TextEqualsNoCase(name.c_str(), element.second.c_str()))
            return true;
    }
    return m_secretLevel == m_open.size() && TextEqualsNoCase(name.c_str(), kCustomFieldValue);
}

bool CTraceMask::IsSecretCustomField(const std::string& text) const
{
    const std::string name = DecodeXmlText(text);
    for (const std::string& field : m_customFields) {
        if (TextEqualsNoCase(name.c_str(), field.c_str()))
            return true;
    }
    return false;
}

void CTraceMask::StartTagEnds(bool empty)
{
    m_state = TEXT;
    // Declarations, processing instructions and empty elements hold no text.
    if (empty || m_element.empty() || m_element[0] == '?' || m_element[0] == '!')
        return;
    if (IsSecretElement(m_element)) {
        m_state = MASKED_TEXT;
        m_dropped = false;
        m_value.clear();
        m_cdataSeen = false;
    }
    m_capturing = TextEqualsNoCase(m_element.c_str(), kCustomFieldName);
    m_captured.clear();
    if (m_open.size() < kDeepest)
        m_open.push_back(m_element);
}

void CTraceMask::EndTag()
{
    m_state = TEXT;
    for (size_t i = m_open.size(); i-- > 0;) {
        if (!TextEqualsNoCase(m_open[i].c_str(), m_name.c_str()))
            continue;
        m_open.resize(i);
        break;
    }
    if (m_capturing) {
        // The value beside this name, in the same element, is the secret.
        m_secretLevel = IsSecretCustomField(m_captured) ? m_open.size() : std::string::npos;
        m_capturing = false;
    }
    if (m_secretLevel != std::string::npos && m_open.size() < m_secretLevel)
        m_secretLevel = std::string::npos;
}

void CTraceMask::Step(char c, std::string& out)
{
    switch (m_state) {
    case TEXT:
        if (c == '<') {
            WriteValue(m_value, out);
            m_state = TAG_NAME;
            m_name.clear();
            break;
        }
        if (m_capturing && m_captured.size() < kLongestName)
            m_captured += c;
        // Blanks between elements go at once: a document's last line break
        // needs no flush.
        if (m_value.empty() && IsBlank(c))
            break;
        m_value += c;
        return;
    case TAG_NAME:
        if (m_name.empty() && c == '/') {
            m_state = END_TAG;
        } else if (c == '>' || c == '/' || IsBlank(c)) {
            m_element = m_name;
            m_emptyTag = c == '/';
            if (c == '>')
                StartTagEnds(false);
            else
                m_state = ATTRIBUTES;
        } else if (m_name.size() < kLongestName) {
            m_name += c;
            if (m_name == "!--") {
                m_state = COMMENT;
                m_marks = 0;
            } else if (m_name == "![CDATA[") {
                m_state = CDATA;
                m_marks = 0;
            }
        }
        break;
    case END_TAG:
        if (c == '>')
            EndTag();
        else if (!IsBlank(c) && m_name.size() < kLongestName)
            m_name += c;
        break;
    case ATTRIBUTES:
        if (c == '>') {
            StartTagEnds(m_emptyTag);
        } else if (c == '/') {
            m_emptyTag = true;
        } else if (!IsBlank(c)) {
            m_emptyTag = false;
            m_state = ATTRIBUTE_NAME;
            m_name.assign(1, c);
        }
        break;
    case ATTRIBUTE_NAME:
    case BEFORE_EQUALS:
        if (c == '=') {
            m_state = BEFORE_VALUE;
        } else if (c == '>') {
            StartTagEnds(false);
        } else if (c == '/') {
            m_emptyTag = true;
            m_state = ATTRIBUTES;
        } else if (IsBlank(c)) {
            m_state = BEFORE_EQUALS;
        } else if (m_state == BEFORE_EQUALS) {
            // An attribute without a value: this is the next name.
            m_state = ATTRIBUTE_NAME;
            m_name.assign(1, c);
        } else if (m_name.size() < kLongestName) {
            m_name += c;
        }
        break;
    case BEFORE_VALUE:
        if (c == '"' || c == '\'') {
            m_quote = c;
            m_masking = IsSecret(m_element.c_str(), m_name.data(), m_name.size());
            m_value.clear();
            m_state = VALUE;
        } else if (c == '>') {
            StartTagEnds(false);
        } else if (!IsBlank(c)) {
            m_state = ATTRIBUTES;
        }
        break;
    case VALUE:
        if (c == m_quote) {
            if (m_masking) {
                out += kTraceMask;
                Remember(m_value);
                m_value.clear();
            } else {
                WriteValue(m_value, out);
            }
            m_masking = false;
            m_state = ATTRIBUTES;
            break;
        }
        m_value += c;
        return;
    case COMMENT:
    case CDATA: {
        // Neither "-->" nor "]]>" can hide inside the text it ends.
        const char mark = m_state == COMMENT ? '-' : ']';
        if (c == '>' && m_marks >= 2)
            m_state = TEXT;
        m_marks = c == mark ? m_marks + 1 : 0;
        break;
    }
    case MASKED_TEXT:
        if (c == '<') {
            m_state = MASKED_TEXT_LT;
            m_pending.assign(1, c);
        } else {
            m_dropped = true;
            m_value += c;
        }
        return;
    case MASKED_TEXT_LT: {
        static const char kCdataStart[] = "<![CDATA[";
        m_pending += c;
        if (m_pending == kCdataStart) {
            m_state = MASKED_CDATA;
            m_dropped = true;
            m_cdataSeen = true;
            m_marks = 0;
            return;
        }
        if (std::strncmp(kCdataStart, m_pending.c_str(), m_pending.size()) == 0)
            return;
        // Markup: the secret text has ended; what was held back is read as
        // the markup it is.
        if (m_dropped)
            out += kTraceMask;
        // Text cut by a CDATA section is not remembered whole: the
        // name masks it here, and nowhere else is it likely to stand so.
        if (!m_cdataSeen)
            Remember(m_value);
        m_value.clear();
        m_state = TEXT;
        const std::string pending = m_pending;
        m_pending.clear();
        for (char held : pending)
            Step(held, out);
        return;
    }
    case MASKED_CDATA:
        if (c == '>' && m_marks >= 2)
            m_state = MASKED_TEXT;
        m_marks = c == ']' ? m_marks + 1 : 0;
        return;
    }
    out += c;
}
