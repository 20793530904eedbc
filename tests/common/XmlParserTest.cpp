/*
 * Drives CXmlParser over XML given whole, byte by byte, or in random chunks, and compares what the
 * handlers receive. CTraceHandler turns each callback into a token, so chunking independence,
 * name-length limits, restarts and malformed input are checked on one trace string. The static
 * DecodeXmlText and FoldUtf8 helpers are tested on their own. A small record tree (CRoot, CRecord,
 * CLine) shows how OnTag returns a bound field, a newly created child, or the parent on an end
 * tag. It also shows that the encoding from the XML declaration reaches every handler.
 */
#include "common/XmlElementHandler.h"
#include "common/XmlParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/LinkedList.h"

namespace {

// Records every callback as one token of a trace:
// T(text) G(tag) A(name=value) E(flag).
class CTraceHandler : public CXmlElementHandler {
public:
    // A null parent makes this handler a root.
    CTraceHandler() : CXmlElementHandler(nullptr) {}
    // The handler returns itself, so every tag of any depth keeps reporting to this one trace.
    CXmlElementHandler* OnTag(const char* name) override
    {
        trace += "G(" + std::string(name) + ")";
        return this;
    }
    CXmlElementHandler* OnStartTagEnd(int flag) override
    {
        trace += "E(" + std::to_string(flag) + ")";
        return this;
    }
    void OnText(const char* text, size_t length) override
    {
        // The text must be NUL-terminated exactly at length, with no embedded NUL.
        EXPECT_EQ(std::strlen(text), length);
        trace += "T(" + std::string(text, length) + ")";
    }
    void OnAttribute(const char* name, const char* value) override
    {
        trace += "A(" + std::string(name) + "=" + value + ")";
    }
    std::string trace;
};

class CTraceParser : public CXmlParser {
public:
    CTraceHandler root;

protected:
    CXmlElementHandler* CreateRootHandler() override { return &root; }
};

std::string TraceWhole(const std::string& doc)
{
    CTraceParser parser;
    // The final argument 1 starts a fresh document, dropping any state left from earlier calls.
    parser.Parse(doc.data(), static_cast<int>(doc.size()), 1);
    return parser.root.trace;
}

std::string TraceBytewise(const std::string& doc)
{
    CTraceParser parser;
    for (size_t i = 0; i < doc.size(); ++i)
        parser.Parse(doc.data() + i, 1, 0);
    return parser.root.trace;
}

std::string TraceRandomSplits(const std::string& doc, unsigned seed)
{
    std::mt19937 rng(seed);
    CTraceParser parser;
    size_t at = 0;
    while (at < doc.size()) {
        // Chunk sizes run from 0 to 7, so empty chunks in the middle of the document are exercised
        // too.
        size_t n = std::uniform_int_distribution<size_t>(0, 7)(rng);
        n = std::min(n, doc.size() - at);
        parser.Parse(doc.data() + at, static_cast<int>(n), 0);
        at += n;
    }
    return parser.root.trace;
}

struct TraceCase {
    const char* doc;
    const char* trace;
};

// Each trace opens with T() because the text before the first tag is reported even when empty. A
// self-closing tag keeps its slash in the name and gives E(1). A quote-free token such as "/" or
// "?" after the attributes becomes an attribute with an empty value.
const TraceCase kTraceCases[] = {
    {"<a>text</a>", "T()G(a)E(0)T(text)G(/a)E(0)"},
    {"<Name/>", "T()G(Name/)E(1)"},
    {"<a/ >", "T()G(a/)E(1)"},
    {"<a x='/'>", "T()G(a)A(x=/)E(0)"},
    {"<a x='1'/>", "T()G(a)A(x=1)A(/=)E(1)"},
    {"<a b='x>y' c=\"z\">", "T()G(a)A(b=x>y)A(c=z)E(0)"},
    {"<a b c=1>", "T()G(a)A(b=)A(c=1)E(0)"},
    {"<a x=1 y=2>", "T()G(a)A(x=1)A(y=2)E(0)"},
    {"<a x=1/>", "T()G(a)A(x=1/)E(1)"},
    {"<a b>", "T()G(a)A(b=)E(0)"},
    {"<a  b = \"v w\" >", "T()G(a)A(b=v w)E(0)"},
    {"<a b='it\"s'>", "T()G(a)A(b=it\"s)E(0)"},
    {"<?xml version='1.0' encoding='UTF-8'?>",
     "T()G(?xml)A(version=1.0)A(encoding=UTF-8)A(?=)E(0)"},
    {"<!-- note -->", "T()G(!--)A(note=)A(--=)E(0)"},
    {"x<a>&amp;</a>tail", "T(x)G(a)E(0)T(&amp;)G(/a)E(0)"},  // text after the last tag waits
    {"<a>\n  <b>v</b>\n</a>", "T()G(a)E(0)T(\n  )G(b)E(0)T(v)G(/b)E(0)T(\n)G(/a)E(0)"},
    {"<a\tb\n=\r'1'>", "T()G(a)A(b=1)E(0)"},
};

TEST(XmlParser, CallbackTracesDoNotDependOnChunking)
{
    for (const auto& c : kTraceCases) {
        SCOPED_TRACE(c.doc);
        EXPECT_EQ(c.trace, TraceWhole(c.doc));
        EXPECT_EQ(c.trace, TraceBytewise(c.doc));
        for (unsigned seed = 1; seed <= 5; ++seed)
            EXPECT_EQ(c.trace, TraceRandomSplits(c.doc, seed));
    }
}

TEST(XmlParser, LongTextsAndValuesArriveWholeButNamesStayBounded)
{
    std::string text(600, 't');
    std::string value(100000, 'v');
    std::string name(700, 'n');
    std::string doc = "<a k='" + value + "'>" + text + "</a><" + name + ">";
    // The text of 600 characters and the value of 100000 arrive whole. The tag name of 700
    // characters is cut to its first 511.
    std::string expected = "T()G(a)A(k=" + value + ")E(0)T(" + text + ")G(/a)E(0)T()G(" + name.substr(0, 511) + ")E(0)";
    EXPECT_EQ(expected, TraceWhole(doc));
    EXPECT_EQ(expected, TraceRandomSplits(doc, 42));
}

TEST(XmlParser, RestartForgetsAReplyThatEndedInsideATag)
{
    const char* cut[] = {"<a b='unterminated", "<a b=\"x", "<a b", "<abc", "<a b=x", "text only"};
    for (const char* first : cut) {
        SCOPED_TRACE(first);
        CTraceParser parser;
        // A length of -1 is used with NUL-terminated strings.
        parser.Parse(first, -1, 1);
        // Clearing the trace keeps only what the second, restarting call produces.
        parser.root.trace.clear();
        parser.Parse("<c d='1'>x</c>", -1, 1);
        EXPECT_EQ("T()G(c)A(d=1)E(0)T(x)G(/c)E(0)", parser.root.trace);
    }
}

TEST(XmlParser, MalformedInputNeverCrashes)
{
    CTraceParser parser;
    // A 4 MiB run of '<' stresses the tag-opening path with no closing '>'.
    std::string lts(4 * 1024 * 1024, '<');
    parser.Parse(lts.data(), static_cast<int>(lts.size()), 1);
    std::string quotes(1024 * 1024, '\'');
    parser.Parse(("<a b=" + quotes).c_str(), -1, 1);
    std::mt19937 rng(7);
    std::string noise;
    const char alphabet[] = "<>/='\" \tab&;#x?!";
    for (int i = 0; i < 200000; ++i)
        noise += alphabet[rng() % (sizeof(alphabet) - 1)];
    parser.Parse(noise.data(), static_cast<int>(noise.size()), 1);
    // A null pointer with a nonzero length, and an empty string, must both return without touching
    // memory.
    parser.Parse(nullptr, 5, 0);
    parser.Parse("", 0, 0);
    SUCCEED();
}

struct DecodeCase {
    const char* text;
    int size;
    const char* expected;
};

// The size counts the terminating NUL. Entity names match regardless of case, and an unknown
// reference such as "&T" ends the text. Tabs, CR and LF each become one space, a tag is skipped
// whole even with '>' inside a quoted value, and a numeric reference outside cp1252 or malformed
// gives '?'.
const DecodeCase kDecodeCases[] = {
    {"a&AMP;b&#65;&nbsp;c|d", 64, "a&bAc d"},
    {"a&AMP;b&#65;&nbsp;c|d", 3, "a&"},
    {"x<b class='>'>y", 16, "xy"},
    {"AT&T", 16, "AT"},
    {"&lt;&gt;&quot;&apos;&Amp;", 16, "<>\"'&"},
    {"tab\there\r\nend", 32, "tab here  end"},
    {"&#233;&#xE9;&#XE9;", 16, "\xE9\xE9\xE9"},
    {"&#8364;&#x2019;&#8212;&#x20AC;", 16, "\x80\x92\x97\x80"},
    {"&#0;x&#;&#x;&#9731;&#1114112;&#99999999999;", 16, "?x????\?"},
    {"&#150;&#x9D;", 16, "\x96\x9D"},  // code points 1-255 give their byte
    {"&#65abc;", 8, "A"},
    {"", 8, ""},
    {"abc", 1, ""},
};

TEST(XmlParser, DecodeXmlTextCases)
{
    for (const auto& c : kDecodeCases) {
        SCOPED_TRACE(c.text);
        char out[72];
        // Filling with 'Z' marks the byte just past c.size. The largest size is 64, so out[c.size]
        // stays inside the 72-byte array.
        std::memset(out, 'Z', sizeof(out));
        int n = CXmlElementHandler::DecodeXmlText(c.text, -1, out, c.size);
        EXPECT_STREQ(c.expected, out);
        EXPECT_EQ(static_cast<int>(std::strlen(c.expected)), n);
        EXPECT_EQ('Z', out[c.size]);  // nothing written past the buffer
    }
    char out[8] = "keep";
    // A length of 0 decodes nothing but still writes the terminating NUL over "keep".
    EXPECT_EQ(0, CXmlElementHandler::DecodeXmlText("abc", 0, out, 8));
    EXPECT_STREQ("", out);
    // An explicit length of 2 stops after "ab" even though the input goes on.
    EXPECT_EQ(2, CXmlElementHandler::DecodeXmlText("abc", 2, out, 8));
    EXPECT_STREQ("ab", out);
}

TEST(XmlParser, DecodingAReferenceNeverEndsTheText)
{
    // Every byte escaped as a decimal or hex reference comes back as itself.
    for (int b = 1; b < 256; ++b) {
        char ref[32], out[8];
        // Odd bytes use a decimal reference and even bytes a hex one. For example, 65 gives
        // "&#65;z" and 66 gives "&#x42;z".
        std::snprintf(ref, sizeof(ref), b % 2 ? "&#%d;z" : "&#x%X;z", b);
        // The result of 2 means the byte plus the trailing 'z'. No decoded value, including a
        // control byte, may end the text early.
        ASSERT_EQ(2, CXmlElementHandler::DecodeXmlText(ref, -1, out, sizeof(out))) << ref;
        EXPECT_EQ(b, static_cast<unsigned char>(out[0])) << ref;
    }
}

struct FoldCase {
    const char* input;
    const char* expected;
};

const FoldCase kFoldCases[] = {
    {"caf\xC3\xA9", "caf\xE9"},
    {"\xC2\xA9 2024", "\xA9 2024"},
    {"\xE2\x82\xAC" "5", "?5"},
    {"\xF0\x9F\x98\x80!", "?!"},
    {"\xC5\x93", "?"},  // U+0153 does not fit a byte
    {"a\xC0\x80" "b", "a?b"},  // an overlong NUL must not cut the text
    {"\x80x\xBF", "\x80x\xBF"},  // stray continuation bytes stay
    {"\xE9t\xE9", "\xE9t\xE9"},  // already 8-bit text: a lead byte without continuations
    {"\xC3", "\xC3"},
    {"\xE2\x82", "\xE2\x82"},
    {"\xE2\x82z", "\xE2\x82z"},
    {"\xF0\x9F\x98", "\xF0\x9F\x98"},
    {"", ""},
};

TEST(XmlParser, FoldUtf8Cases)
{
    for (const auto& c : kFoldCases) {
        SCOPED_TRACE(c.input);
        // A private copy including the NUL is made, because FoldUtf8 rewrites its argument in
        // place.
        std::vector<char> buf(c.input, c.input + std::strlen(c.input) + 1);
        int n = CXmlElementHandler::FoldUtf8(buf.data());
        EXPECT_STREQ(c.expected, buf.data());
        EXPECT_EQ(static_cast<int>(std::strlen(c.expected)), n);
    }
}

// A record in the shape the real ones take: simple children bound into
// fields, a complex child created and owned, its own end tag returns the
// parent.
class CLine : public CXmlElementHandler {
public:
    explicit CLine(CXmlElementHandler* parent) : CXmlElementHandler(parent) { name[0] = 0; }
    // The base OnTag is the fallback for tags this record does not know, such as "Unknown" in the
    // record test.
    CXmlElementHandler* OnTag(const char* tag) override
    {
        if (std::strcmp(tag, "/Line") == 0)
            return GetParent();
        if (std::strcmp(tag, "Name") == 0)
            return BindText("/Name", name, sizeof(name));
        return CXmlElementHandler::OnTag(tag);
    }
    char name[8];
};
typedef CLinkedList<CLine> CLineList;

class CRecord : public CXmlElementHandler {
public:
    explicit CRecord(CXmlElementHandler* parent) : CXmlElementHandler(parent), lines(1) {}
    // The notes text filled by BindString is heap memory released here.
    ~CRecord() override { std::free(notes); }
    CXmlElementHandler* OnTag(const char* tag) override
    {
        if (std::strcmp(tag, "/Record") == 0)
            return GetParent();
        if (std::strcmp(tag, "Notes") == 0)
            return BindString("/Notes", &notes);
        if (std::strcmp(tag, "Count") == 0)
            return BindInt("/Count", &count);
        if (std::strcmp(tag, "Price") == 0)
            return BindDouble("/Price", &price);
        if (std::strcmp(tag, "Active") == 0)
            return BindBool("/Active", &active);
        if (std::strcmp(tag, "Line") == 0) {
            // The new child gets this record as parent, so its "/Line" end tag hands control back
            // here.
            CLine* line = new CLine(this);
            lines.Add(line, LIST_TAIL);
            return line;
        }
        return CXmlElementHandler::OnTag(tag);
    }
    // The markers -1 and null show whether a binding ever wrote the field.
    char* notes = nullptr;
    int count = -1;
    double price = -1;
    int active = -1;
    CLineList lines;
};
typedef CLinkedList<CRecord> CRecordList;

class CRoot : public CXmlElementHandler {
public:
    CRoot() : CXmlElementHandler(nullptr), records(1) {}
    CXmlElementHandler* OnTag(const char* tag) override
    {
        if (std::strcmp(tag, "Record") == 0) {
            CRecord* r = new CRecord(this);
            records.Add(r, LIST_TAIL);
            return r;
        }
        return CXmlElementHandler::OnTag(tag);
    }
    CRecordList records;
};

class CRecordParser : public CXmlParser {
public:
    CRoot root;

protected:
    CXmlElementHandler* CreateRootHandler() override { return &root; }
};

TEST(XmlParser, RecordsBindEveryKindInAnyChunking)
{
    std::string longNotes(5000, 'n');
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Rs>"
        "<Record><Notes>a &amp; b\n" + longNotes + "</Notes><Count> 42abc</Count><Price>-12.5e1</Price>"
        "<Active>TRUE</Active><Line><Name>Widget&#8482;Deluxe</Name></Line><Line><Name>X</Name></Line></Record>"
        "<Record><Count>x</Count><Active>1</Active><Unknown>ignored</Unknown><Price></Price></Record></Rs>";
    // Split 0 parses the whole document in one call. Splits 1 to 3 seed different random chunkings
    // of 1 to 9 bytes.
    for (unsigned split = 0; split <= 3; ++split) {
        SCOPED_TRACE(split);
        CRecordParser parser;
        if (split == 0) {
            parser.Parse(doc.c_str(), -1, 1);
        } else {
            std::mt19937 rng(split);
            for (size_t at = 0; at < doc.size();) {
                size_t n = std::min<size_t>(1 + rng() % 9, doc.size() - at);
                parser.Parse(doc.data() + at, static_cast<int>(n), 0);
                at += n;
            }
        }
        ASSERT_EQ(2, parser.root.records.GetCount());
        CRecord* r = parser.root.records.GetFirst();
        // The newline in the notes arrives as a space, and the 5000 characters of longNotes arrive
        // whole across any chunking.
        EXPECT_EQ("a & b " + longNotes, std::string(r->notes));
        EXPECT_EQ(42, r->count);
        EXPECT_DOUBLE_EQ(-125.0, r->price);
        EXPECT_EQ(1, r->active);
        ASSERT_EQ(2, r->lines.GetCount());
        // "Widget" plus the trademark reference fills the 7 usable characters, so "Deluxe" is
        // dropped.
        EXPECT_STREQ("Widget\x99", r->lines.GetFirst()->name);  // cut to the field's 7 characters
        EXPECT_STREQ("X", r->lines.GetNext()->name);
        // The encoding from the declaration must reach a handler nested two levels below the root.
        EXPECT_EQ(XML_ENCODING_UTF8, r->lines.GetFirst()->GetEncodingMode());
        r = parser.root.records.GetNext();
        // Notes never appeared in the second record, so the pointer keeps its null marker.
        // Unparsable "x" and empty Price give 0.
        EXPECT_EQ(nullptr, r->notes);
        EXPECT_EQ(0, r->count);
        EXPECT_EQ(0, r->active);
        EXPECT_DOUBLE_EQ(0.0, r->price);
    }
}

TEST(XmlParser, BindingsReplaceAndFreeEarlierValues)
{
    CRecordParser parser;
    // Notes bound twice: the second value replaces the first, which is freed
    // (the sanitizer build would report a leak otherwise). An unclosed Count
    // binding is replaced by the Notes binding and loses its text.
    parser.Parse("<Record><Notes>first</Notes><Notes>second</Notes><Count>7<Notes>third</Notes></Count></Record>", -1, 1);
    CRecord* r = parser.root.records.GetFirst();
    ASSERT_NE(nullptr, r);
    // The Notes binding inside Count replaces the open Count binding, so count keeps its marker
    // -1.
    EXPECT_STREQ("third", r->notes);
    EXPECT_EQ(-1, r->count);
}

TEST(XmlParser, IntegerBindingsSaturate)
{
    CRecordParser parser;
    parser.Parse("<Record><Count>99999999999999999999</Count></Record><Record><Count>-99999999999</Count></Record>", -1, 1);
    // The 20-digit count saturates at INT_MAX and the negative one at INT_MIN.
    EXPECT_EQ(2147483647, parser.root.records.GetFirst()->count);
    EXPECT_EQ(-2147483647 - 1, parser.root.records.GetNext()->count);
}

// The parser returns a root it does not create, so a test can attach children to that root before
// parsing.
class CBorrowedRootParser : public CXmlParser {
public:
    explicit CBorrowedRootParser(CXmlElementHandler* root) : m_root(root) {}

protected:
    CXmlElementHandler* CreateRootHandler() override { return m_root; }

private:
    CXmlElementHandler* m_root;
};

struct EncodingCase {
    const char* declaration;
    int mode;
};

const EncodingCase kEncodingCases[] = {
    {"", XML_ENCODING_UNKNOWN},
    {"<?xml version='1.0' encoding='utf-8'?>", XML_ENCODING_UTF8},
    {"<?xml version='1.0' encoding='UTF-8'?>", XML_ENCODING_UTF8},
    {"<?xml version='1.0' encoding='windows-1252'?>", XML_ENCODING_OTHER},
    {"<?xml version='1.0'?>", XML_ENCODING_UNKNOWN},
};

TEST(XmlParser, EncodingModeReachesChildrenCreatedBeforeAndAfter)
{
    for (const auto& c : kEncodingCases) {
        SCOPED_TRACE(c.declaration);
        CRoot root;
        // The early child exists before the declaration is parsed. Its mode must still follow the
        // value found later, so copying it at construction would fail this test.
        CRecord early(&root);  // created before the declaration is seen
        CBorrowedRootParser parser(&root);
        parser.Parse(c.declaration, -1, 1);
        CRecord late(&root);
        EXPECT_EQ(c.mode, late.GetEncodingMode());
        EXPECT_EQ(c.mode, early.GetEncodingMode());
        EXPECT_EQ(c.mode, root.GetEncodingMode());
    }
}

}  // namespace
