// The call and answer lines that qbsim speaks (one line of JSON each way,
// UTF-8). Header-only and portable: the COM proxy DLL and the native test
// factory both build their calls and read their answers with it. Only the
// shapes of this protocol are handled: a call is written from parts, and an
// answer's top-level members are read, nested values kept as raw JSON text.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qbsimwire {

// A JSON string literal of a UTF-8 text.
inline std::string Quote(const std::string& utf8)
{
    // Escapes only the quote, the backslash and control bytes below 0x20. Bytes of 0x80 and above
    // are copied unchanged, so multibyte UTF-8 sequences pass through intact.
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// One argument of a call: a text, no text (null), or an integer.
struct Argument {
    // Only the field that matches kind is read by CallLine. text is used for TEXT and number for
    // NUMBER.
    enum Kind { TEXT, NONE, NUMBER } kind;
    std::string text;  // UTF-8
    long number;

    // Each factory sets the unused fields to empty or zero, so every member of the aggregate is
    // initialised.
    static Argument Text(const std::string& utf8) { return Argument{TEXT, utf8, 0}; }
    static Argument None() { return Argument{NONE, std::string(), 0}; }
    static Argument Number(long value) { return Argument{NUMBER, std::string(), value}; }
};

// {"op": ..., "object": N, "class": "newer"|"older", "args": [...]} and the newline.
inline std::string CallLine(const char* op, long object, bool newer, const std::vector<Argument>& args)
{
    // op is escaped through Quote, but object is written as a bare decimal. class is always one of
    // the two fixed words.
    std::string line = "{\"op\": " + Quote(op) + ", \"object\": " + std::to_string(object) +
                       ", \"class\": \"" + (newer ? "newer" : "older") + "\", \"args\": [";
    // A separator goes before every argument except the first. For example, Text("a"), None(),
    // Number(5) give ["a", null, 5].
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            line += ", ";
        if (args[i].kind == Argument::TEXT)
            line += Quote(args[i].text);
        else if (args[i].kind == Argument::NONE)
            line += "null";
        else
            line += std::to_string(args[i].number);
    }
    // The trailing newline ends the message, because each call is exactly one line.
    return line + "]}\n";
}

// {"op": "Control", "command": ..., "args": <raw JSON object>} and the newline.
inline std::string ControlLine(const std::string& command, const std::string& argsJson)
{
    // argsJson is pasted in as raw text without any checking, so the caller must pass a
    // well-formed JSON object. An empty string becomes {}.
    return "{\"op\": \"Control\", \"command\": " + Quote(command) +
           ", \"args\": " + (argsJson.empty() ? std::string("{}") : argsJson) + "}\n";
}

// A parsed answer. valid is false when the line is not a JSON object.
struct Answer {
    // These defaults mean a default-constructed Answer is invalid. ParseAnswer returns Answer() on
    // every syntax error.
    bool valid = false;
    bool ok = false;
    enum ResultKind { RESULT_NONE, RESULT_TEXT, RESULT_NUMBER, RESULT_OTHER } resultKind = RESULT_NONE;
    std::string resultText;  // UTF-8 of a string result
    long long resultNumber = 0;
    // Holds the result's raw text for every kind; a string result keeps its quotes and escapes
    // here.
    std::string resultJson;  // the result's raw JSON whatever its kind
    uint32_t hresult = 0;
    std::string mode;  // "exception" or "return"
    std::string description;
    std::string source;
};

namespace detail {

// Steps over the four JSON whitespace characters only, leaving at on the first other character or
// at the end.
inline void SkipSpace(const std::string& s, size_t& at)
{
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n'))
        ++at;
}

// Encodes one code point as 1 to 4 UTF-8 bytes. For example, U+00E9 gives 0xC0|(0xE9>>6) = 0xC3
// and 0x80|(0xE9&0x3F) = 0xA9. Callers pass at most 0x10FFFF, the largest value the surrogate join
// can produce.
inline void AppendUtf8(std::string& out, unsigned long cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads exactly four hex digits of either case starting at at, without moving at. It fails if
// fewer than four characters remain or any of them is not a hex digit.
inline bool Hex4(const std::string& s, size_t at, unsigned long& value)
{
    if (at + 4 > s.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        char c = s[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    return true;
}

// A string literal at s[at] == '"', decoded into UTF-8 (escaped surrogate
// pairs joined; a lone surrogate becomes U+FFFD).
inline bool ReadString(const std::string& s, size_t& at, std::string& out)
{
    // On success at sits just past the closing quote. On failure at is left partway through, so
    // callers discard the whole parse.
    if (at >= s.size() || s[at] != '"')
        return false;
    ++at;
    out.clear();
    while (at < s.size()) {
        char c = s[at++];
        if (c == '"')
            return true;
        // Unescaped bytes are copied as they are, with no UTF-8 or control-character check.
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at >= s.size())
            return false;
        char e = s[at++];
        switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            unsigned long cp = 0;
            if (!Hex4(s, at, cp))
                return false;
            at += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                unsigned long low = 0;
                // When the next six characters are not a low-surrogate escape, they are not
                // consumed, and the loop reads them afterwards as their own escape.
                if (at + 6 <= s.size() && s[at] == '\\' && s[at + 1] == 'u' && Hex4(s, at + 2, low) && low >= 0xDC00 &&
                    low <= 0xDFFF) {
                    at += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    cp = 0xFFFD;
                }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                cp = 0xFFFD;
            }
            AppendUtf8(out, cp);
            break;
        }
        default:
            // An unknown escape letter makes the whole string fail.
            return false;
        }
    }
    // Running out of input before a closing quote is a failure.
    return false;
}

// Skips any JSON value; false when it is malformed.
inline bool SkipValue(const std::string& s, size_t& at, int depth = 0)
{
    // The depth limit of 200 bounds the recursion on deeply nested input.
    SkipSpace(s, at);
    if (at >= s.size() || depth > 200)
        return false;
    char c = s[at];
    if (c == '"') {
        std::string ignored;
        return ReadString(s, at, ignored);
    }
    if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        ++at;
        SkipSpace(s, at);
        // An empty container is accepted straight away, so the member loop below may assume at
        // least one element.
        if (at < s.size() && s[at] == close) {
            ++at;
            return true;
        }
        // Objects need a string key and a colon before each value, while arrays take bare values.
        // A trailing comma fails: for objects ReadString rejects the '}', and for arrays the
        // scalar branch finds nothing before the ']'.
        for (;;) {
            if (c == '{') {
                std::string key;
                SkipSpace(s, at);
                if (!ReadString(s, at, key))
                    return false;
                SkipSpace(s, at);
                if (at >= s.size() || s[at] != ':')
                    return false;
                ++at;
            }
            if (!SkipValue(s, at, depth + 1))
                return false;
            SkipSpace(s, at);
            if (at < s.size() && s[at] == ',') {
                ++at;
                continue;
            }
            if (at < s.size() && s[at] == close) {
                ++at;
                return true;
            }
            return false;
        }
    }
    // Scalars are taken as any non-empty run of letters, digits, '-', '+' or '.', with no further
    // checking here. ParseAnswer decides what the text means by comparing it.
    size_t start = at;
    while (at < s.size() && (std::isalnum(static_cast<unsigned char>(s[at])) || s[at] == '-' || s[at] == '+' || s[at] == '.'))
        ++at;
    return at > start;
}

}  // namespace detail

// Walks the top-level members, using SkipValue to cut out each value's raw text and then reading
// it by key. Unknown keys are skipped, and a repeated key overwrites the earlier one.
inline Answer ParseAnswer(const std::string& line)
{
    using namespace detail;
    Answer answer;
    size_t at = 0;
    SkipSpace(line, at);
    if (at >= line.size() || line[at] != '{')
        return answer;
    ++at;
    SkipSpace(line, at);
    // An empty object carries no "ok", so it stays invalid.
    if (at < line.size() && line[at] == '}')
        return answer;  // no "ok": not an answer
    bool sawOk = false;
    for (;;) {
        SkipSpace(line, at);
        std::string key;
        if (!ReadString(line, at, key))
            return Answer();
        SkipSpace(line, at);
        if (at >= line.size() || line[at] != ':')
            return Answer();
        ++at;
        SkipSpace(line, at);
        const size_t start = at;
        if (!SkipValue(line, at))
            return Answer();
        const std::string raw = line.substr(start, at - start);
        std::string text;
        size_t rawAt = 0;
        // String values are decoded once here so that the keys below can use the UTF-8 text.
        const bool isText = !raw.empty() && raw[0] == '"' && ReadString(raw, rawAt, text);
        if (key == "ok") {
            // Only a literal true or false counts as seen. A later "ok": 1 clears sawOk again,
            // which makes the answer invalid.
            sawOk = raw == "true" || raw == "false";
            answer.ok = raw == "true";
        } else if (key == "result") {
            answer.resultJson = raw;
            if (isText) {
                answer.resultKind = Answer::RESULT_TEXT;
                answer.resultText = text;
            } else if (raw == "null") {
                answer.resultKind = Answer::RESULT_NONE;
            } else if (raw[0] == '-' || (raw[0] >= '0' && raw[0] <= '9')) {
                answer.resultKind = Answer::RESULT_NUMBER;
                answer.resultNumber = std::strtoll(raw.c_str(), nullptr, 10);
            } else {
                answer.resultKind = Answer::RESULT_OTHER;
            }
        } else if (key == "hresult") {
            // The value is read in base 10. A text such as 0x10 therefore gives 0, and the result
            // is truncated to 32 bits.
            answer.hresult = static_cast<uint32_t>(std::strtoull(raw.c_str(), nullptr, 10));
        } else if (key == "mode" && isText) {
            answer.mode = text;
        } else if (key == "description" && isText) {
            answer.description = text;
        } else if (key == "source" && isText) {
            answer.source = text;
        }
        SkipSpace(line, at);
        if (at < line.size() && line[at] == ',') {
            ++at;
            continue;
        }
        if (at < line.size() && line[at] == '}')
            break;
        // Anything other than a comma or a closing brace after a member rejects the whole line.
        return Answer();
    }
    // Characters after the closing brace are not examined.
    answer.valid = sawOk;
    return answer;
}

// "host:port" split at the last colon; false when the port is not 1-65535.
inline bool SplitAddress(const std::string& address, std::string& host, int& port)
{
    // Splitting at the last colon keeps colons inside the host. For example, "::1:8080" gives host
    // "::1" and port 8080.
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= address.size())
        return false;
    host = address.substr(0, colon);
    long value = 0;
    for (size_t i = colon + 1; i < address.size(); ++i) {
        // Stopping once value passes 65535 keeps a long run of digits from overflowing. "h:70000"
        // is still built in full and then rejected by the range check below.
        if (address[i] < '0' || address[i] > '9' || value > 65535)
            return false;
        value = value * 10 + (address[i] - '0');
    }
    // Port 0 is rejected, as is anything above 65535.
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace qbsimwire
