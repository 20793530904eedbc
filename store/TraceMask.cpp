/*
 * Masks secrets in traced traffic. Request bodies are masked in one pass, by field name in
 * url-encoded forms or by part name in multipart ones; replies go through CTraceReplyMask, a
 * character state machine whose state lives in members, so a reply fed in several pieces is masked
 * as one stream and Reset starts a new one.
 */
#include "store/TraceMask.h"

#include <cstring>

#include "common/TextCompare.h"

const char kTraceMask[] = "********";

namespace {

// The store's credentials, the payment passphrase, and the password a
// customer account is sent with: none belongs in a text file.
const char* const kSecretFields[] = {"UserName", "Password", "Tandrel_Passphrase", "Tandrel_Customer_Password"};

bool IsSecretField(const char* name, size_t length)
{
    for (const char* secret : kSecretFields) {
        // Names compare with case and over their full length, so "password" or "PasswordX" are not
        // masked.
        if (std::strlen(secret) == length && std::memcmp(secret, name, length) == 0)
            return true;
    }
    return false;
}

std::string MaskUrlEncoded(const char* body, size_t length)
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
            // For "Password=abc&Q=1" the first field is 12 bytes with a name of 8, so "Password="
            // and the mask are written; an empty value such as "Password=" stays as it is.
            if (IsSecretField(field, nameLength) && fieldLength > nameLength + 1) {
                out.append(field, nameLength + 1);
                out += kTraceMask;
            } else {
                out.append(field, fieldLength);
            }
        } else {
            out.append(field, fieldLength);
        }
        at += fieldLength;
        // The separator is copied and skipped, so the next field starts after it.
        if (amp != nullptr) {
            out += '&';
            ++at;
        }
    }
    return out;
}

// A part's value runs from the blank line after its headers to the line
// break before the next boundary.
std::string MaskMultipart(const char* body, size_t length)
{
    std::string out(body, length);
    for (const char* secret : kSecretFields) {
        const std::string header = std::string("name=\"") + secret + "\"\r\n\r\n";
        size_t from = 0;
        for (;;) {
            const size_t found = out.find(header, from);
            if (found == std::string::npos)
                break;
            // The value starts after the blank line; without a following line break and "--", it
            // runs to the end of the body.
            const size_t value = found + header.size();
            size_t end = out.find("\r\n--", value);
            if (end == std::string::npos)
                end = out.size();
            if (end > value)
                out.replace(value, end - value, kTraceMask);
            // The search resumes at the mask just written, so each part of the same name is
            // masked.
            from = value;
        }
    }
    return out;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string MaskTraceBody(const char* body, size_t length, const char* contentType)
{
    if (body == nullptr)
        return std::string();
    // "multipart/" is exactly 10 characters; any other or a missing content type is handled as
    // url-encoded.
    if (contentType != nullptr && TextCompareNoCaseN(contentType, "multipart/", 10) == 0)
        return MaskMultipart(body, length);
    return MaskUrlEncoded(body, length);
}

void CTraceReplyMask::Reset()
{
    m_state = TEXT;
    m_name.clear();
    m_paymentField = false;
    m_masking = false;
    m_quote = '"';
}

// Every byte is copied except those inside a value attribute of a PaymentField tag, which are
// dropped and replaced by one mask before the closing quote; an empty value also becomes the mask.
std::string CTraceReplyMask::Feed(const char* bytes, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        switch (m_state) {
        case TEXT:
            if (c == '<') {
                m_state = TAG_NAME;
                m_name.clear();
            }
            break;
        case TAG_NAME:
            if (c == '>' || c == '/' || IsBlank(c)) {
                // The tag is judged when its name ends; an end tag reads as an empty name, and
                // names longer than 64 characters are kept cut.
                m_paymentField = TextEqualsNoCase(m_name.c_str(), "PaymentField");
                m_state = c == '>' ? TEXT : ATTRIBUTES;
            } else if (m_name.size() < 64) {
                m_name += c;
            }
            break;
        case ATTRIBUTES:
            if (c == '>') {
                m_state = TEXT;
            } else if (c != '/' && !IsBlank(c)) {
                m_state = ATTRIBUTE_NAME;
                m_name.assign(1, c);
            }
            break;
        case ATTRIBUTE_NAME:
        case BEFORE_EQUALS:
            if (c == '=') {
                m_state = BEFORE_VALUE;
            } else if (c == '>') {
                m_state = TEXT;
            } else if (IsBlank(c)) {
                m_state = BEFORE_EQUALS;
            } else if (m_state == BEFORE_EQUALS) {
                // An attribute without a value: this is the next name.
                m_state = ATTRIBUTE_NAME;
                m_name.assign(1, c);
            } else if (m_name.size() < 64) {
                m_name += c;
            }
            break;
        case BEFORE_VALUE:
            if (c == '"' || c == '\'') {
                m_quote = c;
                // Only a quoted value can be masked; the opening quote itself is still copied
                // below.
                m_masking = m_paymentField && TextEqualsNoCase(m_name.c_str(), "value");
                m_state = VALUE;
            } else if (c == '>') {
                m_state = TEXT;
            } else if (!IsBlank(c)) {
                // An unquoted value is passed through unmasked as attribute text.
                m_state = ATTRIBUTES;
            }
            break;
        case VALUE:
            if (c == m_quote) {
                if (m_masking)
                    out += kTraceMask;
                m_masking = false;
                m_state = ATTRIBUTES;
            } else if (m_masking) {
                // A masked character skips the copy at the end of the loop.
                continue;
            }
            break;
        }
        out += c;
    }
    return out;
}
