// Any 8-bit text escaped for a request and read back by the XML reader
// gives the same text, apart from what the reader blanks by design ('|',
// tab, line feed, carriage return) and the C0 controls XML cannot carry.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/XmlElementHandler.h"
#include "quickbooks/XmlWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string source(reinterpret_cast<const char*>(data), size);
    source = source.substr(0, source.find('\0'));
    std::string expected = source;
    for (char& c : expected) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            c = ' ';
        else if (b == '|')
            c = ' ';
    }

    char* escaped = nullptr;
    int length = XmlEscape(source.c_str(), &escaped, 0);
    if (length != static_cast<int>(std::strlen(escaped)))
        std::abort();
    // The escaped text is plain character data: no markup may survive.
    if (std::strchr(escaped, '<') || std::strchr(escaped, '>'))
        std::abort();
    std::vector<char> decoded(source.size() + 1);
    CXmlElementHandler::DecodeXmlText(escaped, length, decoded.data(), static_cast<int>(decoded.size()));
    std::free(escaped);
    if (expected != decoded.data())
        std::abort();
    return 0;
}
