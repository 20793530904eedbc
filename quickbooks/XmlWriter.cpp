/*
 * Builds escaped qbXML element lines as malloc'd texts. XmlEscape runs EscapeByte over the source
 * twice: once to measure, then again to fill a buffer of exactly that size. The element writers
 * escape the value first, and WriteLine then wraps it in tabs and tags. An empty value becomes a
 * null comment, unless the clearing variant writes an empty element instead. Numbers are formatted
 * to text before they are wrapped.
 */
#include "quickbooks/XmlWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/Cp1252.h"

namespace {

char* AllocText(size_t size)
{
    // Running out of memory throws std::bad_alloc instead of returning null, so no caller checks
    // the pointer; each text is released with free().
    char* text = static_cast<char*>(std::malloc(size));
    if (text == nullptr)
        throw std::bad_alloc();
    return text;
}

// The escaped form of one source byte into piece (room for 16); returns its
// length, 0 when the byte is dropped.
int EscapeByte(unsigned char c, unsigned char dropped, char* piece)
{
    const char* entity = nullptr;
    switch (c) {
    case '"':  entity = "&quot;"; break;
    case '&':  entity = "&amp;";  break;
    case '\'': entity = "&apos;"; break;
    case '<':  entity = "&lt;";   break;
    case '>':  entity = "&gt;";   break;
    default:   break;
    }
    if (entity != nullptr) {
        size_t length = std::strlen(entity);
        std::memcpy(piece, entity, length);
        return static_cast<int>(length);
    }
    // The five entities are tested first, so a dropped byte that is one of them is still written,
    // as its entity.
    if (dropped != 0 && c == dropped)
        return 0;
    if (c >= 0x20 && c <= 0x7E) {
        piece[0] = static_cast<char>(c);
        return 1;
    }
    // XML cannot carry the other C0 controls even as references; a blank
    // keeps the words apart.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        piece[0] = ' ';
        return 1;
    }
    // Texts are cp1252: curly quotes, dashes and the euro sign at 0x80-0x9F
    // must reach QuickBooks as those characters, not as C1 control codes.
    return std::snprintf(piece, 16, "&#%03d;", Cp1252ToUnicode(c));
}

// A number's text, "%d" or "%.2f" (the largest double gives some 310
// characters); each format is a literal where it is used.
std::string NumberText(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

std::string NumberText(double value)
{
    // The first call only measures. The second writes into a string of that length, where size+1
    // lets the terminator land in the string's own trailing null slot.
    const int length = std::snprintf(nullptr, 0, "%.2f", value);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(&text[0], text.size() + 1, "%.2f", value);
    return text;
}

// indent tabs, then "<name>text</name>\n".
int WriteLine(const char* name, const char* text, int indent, char** out)
{
    if (indent < 0)
        indent = 0;
    size_t nameLength = std::strlen(name);
    size_t textLength = std::strlen(text);
    // The six cover "<", ">", "</", ">" and the newline. For indent 2, name "Name" and text "Bob"
    // that is 2 + 8 + 3 + 6 = 19 characters.
    size_t length = static_cast<size_t>(indent) + 2 * nameLength + textLength + 6;
    char* line = AllocText(length + 1);
    std::memset(line, '\t', static_cast<size_t>(indent));
    std::snprintf(line + indent, length + 1 - indent, "<%s>%s</%s>\n", name, text, name);
    *out = line;
    return static_cast<int>(length);
}

int WriteNumberElement(const char* name, const std::string& text, int indent, char** out, int* total)
{
    // Only the number's text counts toward total; the tags and tabs do not.
    if (total != nullptr)
        *total += static_cast<int>(text.size());
    return WriteLine(name, text.c_str(), indent, out);
}

} // namespace

int XmlEscape(const char* source, char** out, char dropped)
{
    const unsigned char* src = reinterpret_cast<const unsigned char*>(source ? source : "");
    unsigned char drop = static_cast<unsigned char>(dropped);
    char piece[16];
    size_t length = 0;
    for (const unsigned char* p = src; *p != 0; ++p)
        length += static_cast<size_t>(EscapeByte(*p, drop, piece));
    char* text = AllocText(length + 1);
    char* w = text;
    for (const unsigned char* p = src; *p != 0; ++p) {
        int n = EscapeByte(*p, drop, piece);
        std::memcpy(w, piece, static_cast<size_t>(n));
        w += n;
    }
    *w = '\0';
    *out = text;
    return static_cast<int>(length);
}

int WriteXmlElement(const char* name, const char* value, int indent, char** out, int* total)
{
    if (value == nullptr)
        value = "";
    // The raw length is counted, so "a&b" adds 3 even though it is written as "a&amp;b".
    if (total != nullptr)
        *total += static_cast<int>(std::strlen(value));
    if (*value != '\0') {
        char* escaped = nullptr;
        XmlEscape(value, &escaped, 0);
        int length = WriteLine(name, escaped, indent, out);
        std::free(escaped);
        return length;
    }
    if (indent < 0)
        indent = 0;
    // The literal is the comment without the name, 15 characters. For indent 1 and name "Memo" the
    // length is 1 + 4 + 15 = 20.
    size_t length = static_cast<size_t>(indent) + std::strlen(name) + std::strlen("<!-- null  -->\n");
    char* line = AllocText(length + 1);
    std::memset(line, '\t', static_cast<size_t>(indent));
    std::snprintf(line + indent, length + 1 - indent, "<!-- null %s -->\n", name);
    *out = line;
    return static_cast<int>(length);
}

int WriteXmlElementClearing(const char* name, const char* value, int indent, char** out, int* total)
{
    if (value != nullptr && *value != '\0')
        return WriteXmlElement(name, value, indent, out, total);
    // A null or empty value is written as "<name></name>\n" and adds nothing to total.
    return WriteLine(name, "", indent, out);
}

int WriteXmlIntElement(const char* name, int value, int indent, char** out, int* total)
{
    return WriteNumberElement(name, NumberText(value), indent, out, total);
}

int WriteXmlDoubleElement(const char* name, double value, int indent, char** out, int* total)
{
    return WriteNumberElement(name, NumberText(value), indent, out, total);
}
