// One qbXML request text as QuickBooks receives it from the system: the
// envelope, then one element per line, a tab per nesting level, line feeds
// only. The request methods of CQBSession write their elements in order
// and the text keeps the nesting, so a method reads like the request.
//
// The text grows as it is written: no value, however long, can overrun it.
#pragma once

#include <string>
#include <vector>

class CQBAddress;

class CQBRequestText {
public:
    // The XML declaration, the qbXML version line (version such as "2.0")
    // and the opening QBXML and QBXMLMsgsRq lines; elements then start at
    // two tabs.
    explicit CQBRequestText(const char* qbxmlVersion, const char* onError = "stopOnError");

    // Opens an element on its own line; its children go one tab deeper.
    CQBRequestText& Open(const char* name);
    // Closes the innermost open element. blanks go between the tabs and the
    // end tag (a few requests have always been sent that way).
    CQBRequestText& Close(const char* blanks = "");
    // "<Name />": a request without children.
    CQBRequestText& Empty(const char* name);

    // One simple element with the value escaped; null is the empty text,
    // written as an element with no text, not left out.
    CQBRequestText& Text(const char* name, const char* value);
    // The text goes in unchanged: the program's own fixed words, or a text
    // the caller has escaped already (names without the colon).
    CQBRequestText& Literal(const char* name, const char* text);
    CQBRequestText& Int(const char* name, int value);       // "%d"
    CQBRequestText& Money(const char* name, double value);  // "%.2f"
    // A price (a line's rate): the five decimals QuickBooks' price type
    // keeps, trailing zeros dropped down to two ("%.2f" for a whole cent).
    CQBRequestText& Price(const char* name, double value);
    // A reference: the element, its ListID (escaped) one tab deeper, the end
    // tag. An empty ListID still gives the three lines.
    CQBRequestText& Ref(const char* name, const char* listID);

    // Lines made elsewhere (the element writers and the address writer),
    // with their own indentation.
    CQBRequestText& Append(const char* lines);
    CQBRequestText& Append(const std::string& lines) { return Append(lines.c_str()); }

    // Closes every open element and the envelope. The custom-field definition
    // requests have always ended without the final line feed.
    const std::string& Finish(bool finalLineFeed = true);

    // Tabs of the next element line.
    int Depth() const { return static_cast<int>(m_open.size()) + 2; }

private:
    void Indent(int depth);
    CQBRequestText& Line(const char* name, const char* text);

    std::string m_text;
    std::vector<std::string> m_open;
};

// The two OwnerID lines of a query that also brings custom fields:
// QuickBooks returns those of the owners the query names, "0" (the
// company's own) and the program.
void WriteOwnerIDs(CQBRequestText& text);

// The text escaped for a request (XmlEscape, nothing dropped).
std::string EscapedText(const char* value);

// A transaction line's escaped description cut to QuickBooks' limit of
// limit bytes; a character reference that would straddle the limit is
// left out whole, so QuickBooks never receives half of one.
std::string CutEscapedText(const std::string& escaped, size_t limit);

// An address block (BillAddress, ShipAddress): its element around the ten
// lines of CQBAddress::Write at childIndent tabs, when the address has any
// content. An empty address is left out, or with writeEmpty its ten null
// comments stand alone, as invoices have always carried them.
void WriteAddressBlock(CQBRequestText& text, const char* name, const CQBAddress& address, int childIndent, bool writeEmpty);
// The same in a modification: an address with content carries each empty
// line as an empty element, which clears a line emptied since it was read.
void WriteAddressBlockMod(CQBRequestText& text, const char* name, const CQBAddress& address, int childIndent);
