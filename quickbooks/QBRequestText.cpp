/*
 * Builds one qbXML request in a growing string. The constructor writes the envelope's opening
 * lines. Open pushes each element name onto m_open and Close pops it, so Depth (open count plus
 * two) sets every line's tabs. The value writers format their value and end in Line. Finish closes
 * whatever is still open and then the envelope. The free functions escape and cut text and write
 * address and OwnerID blocks into a request.
 */
#include "quickbooks/QBRequestText.h"

#include <cstdio>
#include <cstdlib>

#include "quickbooks/QBAddress.h"
#include "quickbooks/QBSession.h"
#include "quickbooks/XmlWriter.h"

// Both arguments go into the envelope unescaped; m_open starts empty, so the first element line
// gets two tabs.
CQBRequestText::CQBRequestText(const char* qbxmlVersion, const char* onError)
{
    m_text = "<?xml version=\"1.0\" ?>\n<?qbxml version=\"";
    m_text += qbxmlVersion;
    m_text += "\" ?>\n<QBXML>\n\t<QBXMLMsgsRq onError = \"";
    m_text += onError;
    m_text += "\">\n";
}

void CQBRequestText::Indent(int depth)
{
    m_text.append(static_cast<size_t>(depth), '\t');
}

CQBRequestText& CQBRequestText::Open(const char* name)
{
    // The start tag is indented before the name is pushed, so it sits at its parent's depth and
    // its children one tab deeper: a first Open writes two tabs, its children three.
    Indent(Depth());
    m_text += '<';
    m_text += name;
    m_text += ">\n";
    m_open.emplace_back(name);
    return *this;
}

CQBRequestText& CQBRequestText::Close(const char* blanks)
{
    // With nothing open, Close writes nothing, so an extra Close can never emit an end tag for the
    // envelope.
    if (m_open.empty())
        return *this;
    // The name is copied before pop_back destroys it, and the indent is taken after the pop, so
    // the end tag lines up with its start tag.
    std::string name = m_open.back();
    m_open.pop_back();
    Indent(Depth());
    m_text += blanks;
    m_text += "</";
    m_text += name;
    m_text += ">\n";
    return *this;
}

CQBRequestText& CQBRequestText::Empty(const char* name)
{
    // Nothing is pushed: the element is complete on its own line and the depth stays as it was.
    Indent(Depth());
    m_text += '<';
    m_text += name;
    m_text += " />\n";
    return *this;
}

CQBRequestText& CQBRequestText::Line(const char* name, const char* text)
{
    // The text goes in as given; whether it is escaped is the calling method's choice.
    Indent(Depth());
    m_text += '<';
    m_text += name;
    m_text += '>';
    m_text += text;
    m_text += "</";
    m_text += name;
    m_text += ">\n";
    return *this;
}

CQBRequestText& CQBRequestText::Text(const char* name, const char* value)
{
    // The temporary string from EscapedText lives until the end of this statement, so its c_str
    // stays valid for the whole of Line.
    return Line(name, EscapedText(value).c_str());
}

CQBRequestText& CQBRequestText::Literal(const char* name, const char* text)
{
    return Line(name, text ? text : "");
}

CQBRequestText& CQBRequestText::Int(const char* name, int value)
{
    // Sixteen bytes hold any 32-bit int: "-2147483648" is eleven characters plus the terminator.
    char number[16];
    std::snprintf(number, sizeof(number), "%d", value);
    return Line(name, number);
}

CQBRequestText& CQBRequestText::Money(const char* name, double value)
{
    // "%.2f" of a huge value runs to hundreds of digits: measure it.
    int length = std::snprintf(nullptr, 0, "%.2f", value);
    // One byte more than measured, for the terminator snprintf writes; a negative length (a
    // formatting failure) gives an empty value.
    std::string number(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    std::snprintf(&number[0], number.size(), "%.2f", value);
    // Drops the terminator so the string's size is the number's length.
    number.resize(static_cast<size_t>(length > 0 ? length : 0));
    return Line(name, number.c_str());
}

CQBRequestText& CQBRequestText::Price(const char* name, double value)
{
    int length = std::snprintf(nullptr, 0, "%.5f", value);
    std::string number(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    std::snprintf(&number[0], number.size(), "%.5f", value);
    number.resize(static_cast<size_t>(length > 0 ? length : 0));
    const size_t point = number.find('.');
    if (point != std::string::npos) {
        size_t end = number.size();
        // Trailing zeros go, but two decimals always stay: "12.50000" stops at "12.50", "3.14150"
        // becomes "3.1415", and "1.23456" is kept whole; a text without a point, such as "inf", is
        // left as printed.
        while (end > point + 3 && number[end - 1] == '0')
            --end;
        number.resize(end);
    }
    return Line(name, number.c_str());
}

CQBRequestText& CQBRequestText::Ref(const char* name, const char* listID)
{
    // QuickBooks refuses an empty ListID outright (an invalid object ID),
    // failing the whole request; a reference that names nothing is left out,
    // so QuickBooks keeps or chooses its own.
    if (listID == nullptr || listID[0] == 0)
        return *this;
    // Open and the Close below are paired, so the depth after Ref is what it was before; Text
    // escapes the ListID.
    Open(name);
    Text("ListID", listID);
    return Close();
}

CQBRequestText& CQBRequestText::Append(const char* lines)
{
    // Appended lines do not touch m_open, so they must carry their own tabs and close every
    // element they open.
    if (lines != nullptr)
        m_text += lines;
    return *this;
}

const std::string& CQBRequestText::Finish(bool finalLineFeed)
{
    // Elements still open are closed innermost first, each at its own depth.
    while (!m_open.empty())
        Close();
    m_text += "\t</QBXMLMsgsRq>\n</QBXML>";
    if (finalLineFeed)
        m_text += '\n';
    // The reference is to the object's own string and stays valid while the object lives.
    return m_text;
}

std::string EscapedText(const char* value)
{
    char* escaped = nullptr;
    // Null is escaped as the empty text; the buffer XmlEscape fills is copied by its returned
    // length and then released with free.
    int length = XmlEscape(value ? value : "", &escaped, 0);
    std::string text(escaped, static_cast<size_t>(length));
    std::free(escaped);
    return text;
}

std::string CutEscapedText(const std::string& escaped, size_t limit)
{
    if (escaped.size() <= limit)
        return escaped;
    // Zero is handled here so that cut - 1 below cannot wrap around.
    if (limit == 0)
        return std::string();
    size_t cut = limit;
    // Escaped text has '&' only where a reference starts, and a reference
    // holds no ';' before its own.
    size_t amp = escaped.rfind('&', cut - 1);
    if (amp != std::string::npos) {
        size_t end = escaped.find(';', amp);
        // Example: "ab&amp;cd" with limit 5 finds '&' at 2 and its ';' at 6, past the cut, so "ab"
        // is returned; with limit 7 the ';' falls inside and "ab&amp;" is kept.
        if (end == std::string::npos || end >= cut)
            cut = amp;
    }
    return escaped.substr(0, cut);
}

namespace {

// WriteAddressElements produces the address lines and a count of lines with content; that count
// decides whether the block is wrapped in its element, appended bare, or left out.
void WriteAddress(CQBRequestText& text, const char* name, const CQBAddress& address, int childIndent, bool writeEmpty,
                  QBElementWriter write)
{
    char* lines = nullptr;
    int content = 0;
    WriteAddressElements(address, childIndent, &lines, &content, write);
    std::string block(lines);
    std::free(lines);
    if (content > 0) {
        text.Open(name);
        text.Append(block);
        text.Close();
    } else if (writeEmpty) {
        text.Append(block);
    }
}

}  // namespace

void WriteAddressBlock(CQBRequestText& text, const char* name, const CQBAddress& address, int childIndent, bool writeEmpty)
{
    WriteAddress(text, name, address, childIndent, writeEmpty, &WriteXmlElement);
}

void WriteAddressBlockMod(CQBRequestText& text, const char* name, const CQBAddress& address, int childIndent)
{
    // Modifications use the clearing writer and never write an empty address.
    WriteAddress(text, name, address, childIndent, false, &WriteXmlElementClearing);
}

void WriteOwnerIDs(CQBRequestText& text)
{
    // "0" is written first, then the program's own owner ID.
    text.Literal("OwnerID", "0");
    text.Literal("OwnerID", QB_OWNER_ID);
}
