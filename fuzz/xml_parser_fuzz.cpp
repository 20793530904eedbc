// The XML push parser driving a record-like handler chain, fed in chunks
// the input chooses, restarted between documents.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/LinkedList.h"
#include "common/XmlElementHandler.h"
#include "common/XmlParser.h"

namespace {

// A child handler whose 5-byte name buffer makes any longer Name text meet the size passed to
// BindText.
class CFuzzLine : public CXmlElementHandler {
public:
    explicit CFuzzLine(CXmlElementHandler* parent) : CXmlElementHandler(parent) { name[0] = 0; }
    // Closing tags arrive as "/Line", and returning the parent hands later tags back to the
    // record.
    CXmlElementHandler* OnTag(const char* tag) override
    {
        if (std::strcmp(tag, "/Line") == 0)
            return GetParent();
        if (std::strcmp(tag, "Name") == 0)
            return BindText("/Name", name, sizeof(name));
        // Other tags go to the base handler.
        return CXmlElementHandler::OnTag(tag);
    }
    char name[5];
};

// A record handler that binds one element of each kind (malloc'd string, int, double, flag, fixed
// text in 3 bytes) and builds a list of Line children.
class CFuzzRecord : public CXmlElementHandler {
public:
    explicit CFuzzRecord(CXmlElementHandler* parent) : CXmlElementHandler(parent), lines(1) { id[0] = 0; }
    // The string bound to Notes is released here; it stays null when no Notes element came.
    ~CFuzzRecord() override { std::free(notes); }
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
        if (std::strcmp(tag, "Id") == 0)
            return BindText("/Id", id, sizeof(id));
        if (std::strcmp(tag, "Line") == 0) {
            // Each Line gets a new handler, appended to lines before it takes over the tags.
            CFuzzLine* line = new CFuzzLine(this);
            lines.Add(line, LIST_TAIL);
            return line;
        }
        return CXmlElementHandler::OnTag(tag);
    }
    // Each attribute value is decoded into a 9-byte buffer, with -1 passed as the length, and
    // folded when the encoding mode is UTF-8; the result is dropped and the base handler still
    // gets the raw value.
    void OnAttribute(const char* name, const char* value) override
    {
        char folded[9];
        DecodeXmlText(value, -1, folded, sizeof(folded));
        if (GetEncodingMode() == XML_ENCODING_UTF8)
            FoldUtf8(folded);
        CXmlElementHandler::OnAttribute(name, value);
    }
    char* notes = nullptr;
    int count = 0;
    double price = 0;
    int active = 0;
    char id[3];
    CLinkedList<CFuzzLine> lines;
};

// Both "Record" and "Record/" start a new record, so a self-closing Record also adds an entry.
class CFuzzRoot : public CXmlElementHandler {
public:
    CFuzzRoot() : CXmlElementHandler(nullptr), records(1) {}
    CXmlElementHandler* OnTag(const char* tag) override
    {
        if (std::strcmp(tag, "Record") == 0 || std::strcmp(tag, "Record/") == 0) {
            CFuzzRecord* r = new CFuzzRecord(this);
            records.Add(r, LIST_TAIL);
            return r;
        }
        return CXmlElementHandler::OnTag(tag);
    }
    CLinkedList<CFuzzRecord> records;
};

class CFuzzParser : public CXmlParser {
public:
    CFuzzRoot root;

protected:
    // Returns the member, so records pile up in one root across every document of an input.
    CXmlElementHandler* CreateRootHandler() override { return &root; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    CFuzzParser parser;
    // One to three documents, stopping early once the input is used up.
    int documents = provider.ConsumeIntegralInRange<int>(1, 3);
    for (int d = 0; d < documents && provider.remaining_bytes() > 0; ++d) {
        std::string doc = provider.ConsumeRandomLengthString(size);
        size_t at = 0;
        bool first = true;
        while (at < doc.size()) {
            // A draw of 0 takes the whole rest, so the final chunk always ends the document; an
            // empty document makes no Parse call at all.
            size_t n = provider.ConsumeIntegralInRange<size_t>(0, doc.size() - at);
            if (n == 0)
                n = doc.size() - at;
            // first is true only on each document's first call, which restarts the parser between
            // documents.
            parser.Parse(doc.data() + at, static_cast<int>(n), first);
            first = false;
            at += n;
        }
    }
    return 0;
}
