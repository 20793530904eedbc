// The JSON reader fed in chunks the input chooses, then queried along a few
// paths the store connection uses.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "common/JsonParser.h"
#include "common/JsonQuery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    // Chunks of 1 to 64 bytes split the text at arbitrary points, inside tokens and strings as
    // well.
    size_t chunk = provider.ConsumeIntegralInRange<size_t>(1, 64);
    // The chunk size is taken first; the text then takes up to all of the bytes left.
    std::string text = provider.ConsumeRandomLengthString(size);

    CJsonParser parser;
    for (size_t at = 0; at < text.size(); at += chunk)
        parser.Feed(text.data() + at, static_cast<int>(std::min(chunk, text.size() - at)));
    CJsonNode* root = nullptr;
    // The queries run only when Parse reports success.
    if (parser.Parse(&root)) {
        CJsonQuery query(root);
        query.Get(JSON_ARRAY, ":data", "data", nullptr);
        query.Get(JSON_STRING, ":code", nullptr);
        query.Get(JSON_OBJECT, ":a", "b", ":c", nullptr);
        // The same path is asked twice, the second time keeping the node.
        if (CJsonNode* entries = query.Get(JSON_ARRAY, ":data", "data", nullptr)) {
            (void)entries;
        }
    }
    // The error text is detached and freed on every path; std::free accepts null.
    std::free(parser.DetachError());
    return 0;
}
