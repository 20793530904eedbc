// Throughput and peak memory of the XML push parser on a generated
// qbXML-like item query response of about 50 MB, side by side with expat
// on the same bytes. Both feed 8 KB chunks, as replies arrive from the
// network, into records of the same layout.
//
//   build/native/bench/xml_parse_bench [megabytes]

#include <expat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/Measure.h"
#include "common/LinkedList.h"
#include "common/XmlElementHandler.h"
#include "common/XmlParser.h"

namespace {

// Bytes handed to each Parse or XML_Parse call.
const size_t kChunk = 8192;

// Record filled by both parsers. The fixed buffers hold at most size − 1 characters, and
// `description` is a heap copy freed by the record's owner.
struct ItemData {
    char listId[41] = "";
    char name[32] = "";
    char fullName[160] = "";
    char* description = nullptr;
    double price = 0;
    int quantity = 0;
    int active = 0;
    char requestId[16] = "";
};

// ---- records for the push parser ----

class CBenchItem : public CXmlElementHandler {
public:
    explicit CBenchItem(CXmlElementHandler* parent) : CXmlElementHandler(parent) {}
    // Frees the description string that BindString filled, if there is one.
    ~CBenchItem() override { std::free(data.description); }
    // Handles tags inside one ItemInventoryRet. Its end tag hands control back to the root through
    // GetParent. Each field tag returns a binding paired with that field's end tag, and any other
    // tag falls through to the base handler.
    CXmlElementHandler* OnTag(const char* tag) override
    {
        if (std::strcmp(tag, "/ItemInventoryRet") == 0)
            return GetParent();
        if (std::strcmp(tag, "ListID") == 0)
            return BindText("/ListID", data.listId, sizeof(data.listId));
        if (std::strcmp(tag, "Name") == 0)
            return BindText("/Name", data.name, sizeof(data.name));
        if (std::strcmp(tag, "FullName") == 0)
            return BindText("/FullName", data.fullName, sizeof(data.fullName));
        if (std::strcmp(tag, "SalesDesc") == 0)
            return BindString("/SalesDesc", &data.description);
        if (std::strcmp(tag, "SalesPrice") == 0)
            return BindDouble("/SalesPrice", &data.price);
        if (std::strcmp(tag, "QuantityOnHand") == 0)
            return BindInt("/QuantityOnHand", &data.quantity);
        if (std::strcmp(tag, "IsActive") == 0)
            return BindBool("/IsActive", &data.active);
        return CXmlElementHandler::OnTag(tag);
    }
    void OnAttribute(const char* name, const char* value) override
    {
        // requestID is decoded into the record's 16-byte buffer.
        if (std::strcmp(name, "requestID") == 0)
            DecodeXmlText(value, -1, data.requestId, sizeof(data.requestId));
        else
            CXmlElementHandler::OnAttribute(name, value);
    }
    ItemData data;
};

class CBenchRoot : public CXmlElementHandler {
public:
    CBenchRoot() : CXmlElementHandler(nullptr), items(1) {}
    CXmlElementHandler* OnTag(const char* tag) override
    {
        // Each item is appended at the tail and returned, so the tags that follow go to that item
        // until its end tag.
        if (std::strcmp(tag, "ItemInventoryRet") == 0) {
            CBenchItem* item = new CBenchItem(this);
            items.Add(item, LIST_TAIL);
            return item;
        }
        return CXmlElementHandler::OnTag(tag);
    }
    CLinkedList<CBenchItem> items;
};

class CBenchParser : public CXmlParser {
public:
    // Member root, returned by CreateRootHandler below, so the items stay reachable through
    // `parser.root` after parsing.
    CBenchRoot root;

protected:
    CXmlElementHandler* CreateRootHandler() override { return &root; }
};

size_t ParseWithPushParser(const std::string& doc)
{
    CBenchParser parser;
    // The third argument is true only for the first chunk; each call takes at most kChunk bytes.
    for (size_t at = 0; at < doc.size(); at += kChunk) {
        // The last chunk takes what is left; a 20,000-byte document goes in as 8192, 8192 and 3616
        // bytes.
        size_t n = std::min(kChunk, doc.size() - at);
        parser.Parse(doc.data() + at, static_cast<int>(n), at == 0);
    }
    return parser.root.items.GetCount();
}

// ---- the same records through expat ----

struct ExpatItem {
    ItemData data;
    ~ExpatItem() { std::free(data.description); }
};

// Character data is gathered in `text`, because expat may deliver one element's text in several
// callbacks, split at chunk boundaries or entities.
struct ExpatState {
    CLinkedList<ExpatItem> items{1};
    ExpatItem* current = nullptr;
    std::string text;
};

// Copies at most size − 1 bytes and always terminates, so `size` must be at least 1.
void CopyBounded(char* dst, size_t size, const std::string& src)
{
    size_t n = std::min(size - 1, src.size());
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

void XMLCALL ExpatStart(void* user, const XML_Char* name, const XML_Char** attributes)
{
    ExpatState* s = static_cast<ExpatState*>(user);
    // Cleared at every start tag, so at an end tag `text` holds only that element's own text.
    s->text.clear();
    if (std::strcmp(name, "ItemInventoryRet") == 0) {
        s->current = new ExpatItem;
        s->items.Add(s->current, LIST_TAIL);
        // `attributes` alternates names and values and ends with a null name.
        for (const XML_Char** a = attributes; *a; a += 2) {
            if (std::strcmp(a[0], "requestID") == 0)
                CopyBounded(s->current->data.requestId, sizeof(s->current->data.requestId), a[1]);
        }
    }
}

void XMLCALL ExpatEnd(void* user, const XML_Char* name)
{
    ExpatState* s = static_cast<ExpatState*>(user);
    // End tags outside an item are ignored.
    ItemData* d = s->current ? &s->current->data : nullptr;
    if (d == nullptr)
        return;
    if (std::strcmp(name, "ItemInventoryRet") == 0)
        s->current = nullptr;
    else if (std::strcmp(name, "ListID") == 0)
        CopyBounded(d->listId, sizeof(d->listId), s->text);
    else if (std::strcmp(name, "Name") == 0)
        CopyBounded(d->name, sizeof(d->name), s->text);
    else if (std::strcmp(name, "FullName") == 0)
        CopyBounded(d->fullName, sizeof(d->fullName), s->text);
    else if (std::strcmp(name, "SalesDesc") == 0)
        d->description = strdup(s->text.c_str());
    else if (std::strcmp(name, "SalesPrice") == 0)
        d->price = std::strtod(s->text.c_str(), nullptr);
    else if (std::strcmp(name, "QuantityOnHand") == 0)
        d->quantity = std::atoi(s->text.c_str());
    else if (std::strcmp(name, "IsActive") == 0)
        d->active = s->text == "true";
    // Cleared so that text between an end tag and the next tag does not join the next field.
    s->text.clear();
}

void XMLCALL ExpatText(void* user, const XML_Char* text, int length)
{
    static_cast<ExpatState*>(user)->text.append(text, length);
}

size_t ParseWithExpat(const std::string& doc)
{
    ExpatState state;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
    XML_SetCharacterDataHandler(parser, ExpatText);
    for (size_t at = 0; at < doc.size(); at += kChunk) {
        size_t n = std::min(kChunk, doc.size() - at);
        // The final flag is set only on the chunk that reaches the end of the document. On an
        // error the loop stops and the items parsed so far are still counted.
        if (XML_Parse(parser, doc.data() + at, static_cast<int>(n), at + n == doc.size()) == XML_STATUS_ERROR) {
            std::fprintf(stderr, "expat: %s at line %lu\n", XML_ErrorString(XML_GetErrorCode(parser)),
                         static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
            break;
        }
    }
    XML_ParserFree(parser);
    return state.items.GetCount();
}

// ---- the document ----

std::string MakeDocument(size_t megabytes, size_t* itemCount)
{
    std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QBXML>\n<QBXMLMsgsRs>\n"
                      "<ItemQueryRs requestID=\"1\" statusCode=\"0\" statusSeverity=\"Info\" statusMessage=\"Status OK\">\n";
    const std::string filler =
        "Hand-finished oak &amp; walnut cabinet with soft-close hinges, &lt;b&gt;two&lt;/b&gt; adjustable shelves "
        "and a caf&#233; finish. Ships flat; assembly takes about 40 minutes with the included tools. ";
    size_t n = 0;
    char buf[512];
    // Items are added until the document reaches the requested size, so the last item can carry it
    // somewhat past it.
    while (doc.size() < megabytes * 1024 * 1024) {
        ++n;
        // For n = 7: ListID `80000007-1000000007`, IsActive false (n is a multiple of 7), and 1 +
        // 7 % 5 = 3 copies of the filler.
        std::snprintf(buf, sizeof(buf),
                      "<ItemInventoryRet requestID=\"%zu\" kind=\"inventory\">\n"
                      "<ListID>8000%04zX-1%09zu</ListID>\n<TimeCreated>2024-03-01T10:22:31-08:00</TimeCreated>\n"
                      "<Name>Cabinet %zu &amp; Co</Name>\n<FullName>Furniture:Cabinets:Cabinet %zu</FullName>\n"
                      "<IsActive>%s</IsActive>\n<SalesDesc>",
                      n % 100, n & 0xFFFF, n, n, n, n % 7 ? "true" : "false");
        doc += buf;
        for (size_t k = 0; k < 1 + n % 5; ++k)
            doc += filler;
        std::snprintf(buf, sizeof(buf),
                      "</SalesDesc>\n<SalesPrice>%zu.%02zu</SalesPrice>\n<QuantityOnHand>%zu</QuantityOnHand>\n"
                      "<DataExtRet><OwnerID>0</OwnerID><DataExtName>SyncID-ASNFZ4mrze8BI0VniavN7w==</DataExtName>"
                      "<DataExtType>STR255TYPE</DataExtType><DataExtValue>%zu</DataExtValue></DataExtRet>\n"
                      "</ItemInventoryRet>\n",
                      n % 900, n % 100, n % 250, n);
        doc += buf;
    }
    doc += "</ItemQueryRs>\n</QBXMLMsgsRs>\n</QBXML>\n";
    *itemCount = n;
    return doc;
}

}  // namespace

int main(int argc, char** argv)
{
    // Defaults to 50 MB when no argument is given.
    size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
    size_t items = 0;
    std::string doc = MakeDocument(megabytes, &items);
    double mb = doc.size() / (1024.0 * 1024.0);
    std::printf("document: %.1f MB, %zu items, fed in %zu-byte chunks; best of 3 runs\n\n", mb, items, kChunk);
    std::printf("%-12s %10s %12s %14s\n", "parser", "MB/s", "items/s", "peak memory");

    // These bodies never touch `ok`, so it stays 1; only the item counts are checked.
    BenchRun ours = BestOf(3, [&](int*) { return ParseWithPushParser(doc); });
    BenchRun expat = BestOf(3, [&](int*) { return ParseWithExpat(doc); });
    for (auto [name, r] : {std::pair<const char*, BenchRun>{"CXmlParser", ours}, {"expat", expat}}) {
        if (r.records != items)
            std::printf("%s: parsed %zu items of %zu\n", name, r.records, items);
        std::printf("%-12s %10.1f %12.0f %11.1f MB\n", name, mb / r.seconds, r.records / r.seconds, r.peakKilobytes / 1024.0);
    }
    // Expat's time over CXmlParser's, so a value above 1 means CXmlParser was faster; 2.0 s
    // against 1.0 s prints 2.00.
    std::printf("\nCXmlParser / expat throughput: %.2f\n", expat.seconds / ours.seconds);
    // Exits 1 if either parser's item count differs from the number generated.
    return ours.records == items && expat.records == items ? 0 : 1;
}
