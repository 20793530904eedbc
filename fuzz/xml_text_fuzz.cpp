// Character-data decoding and UTF-8 folding on any bytes, into buffers of
// exactly the given size so that a write past the end is caught.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/XmlElementHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    int destinationSize = provider.ConsumeIntegralInRange<int>(0, 300);
    std::vector<char> text = provider.ConsumeRemainingBytes<char>();

    std::vector<char> destination(destinationSize > 0 ? destinationSize : 1);
    int written = CXmlElementHandler::DecodeXmlText(text.data(), static_cast<int>(text.size()), destinationSize > 0 ? destination.data() : nullptr,
                                                    destinationSize);
    if (written < 0 || (destinationSize > 0 && written >= destinationSize) || written > static_cast<int>(text.size()))
        std::abort();

    text.push_back(0);
    size_t before = std::strlen(text.data());
    int folded = CXmlElementHandler::FoldUtf8(text.data());
    if (folded < 0 || static_cast<size_t>(folded) > before || std::strlen(text.data()) != static_cast<size_t>(folded))
        std::abort();
    return 0;
}
