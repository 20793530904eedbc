// The text scanners: markers and text from the input, fed in chunks the
// input chooses. Whatever the chunking, the first match must be the one a
// plain search over the whole text finds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/AllMatchesScanner.h"
#include "common/FirstMatchScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    std::string start = provider.ConsumeRandomLengthString(8);
    std::string end = provider.ConsumeRandomLengthString(8);
    size_t chunk = provider.ConsumeIntegralInRange<size_t>(1, 16);
    std::string text = provider.ConsumeRandomLengthString(size);
    if (start.empty() || end.empty() || start.find('\0') != std::string::npos || end.find('\0') != std::string::npos)
        return 0;

    CFirstMatchScanner first(start.c_str(), end.c_str());
    CAllMatchesScanner all(start.c_str(), end.c_str());
    for (size_t at = 0; at < text.size(); at += chunk) {
        int n = static_cast<int>(std::min(chunk, text.size() - at));
        first.Feed(text.data() + at, n);
        all.Feed(text.data() + at, n);
    }

    size_t s = text.find(start);
    size_t e = s == std::string::npos ? std::string::npos : text.find(end, s + start.size());
    int length = -1;
    const char* match = first.GetMatch(&length);
    if (e == std::string::npos) {
        if (match != nullptr)
            std::abort();
    } else {
        std::string expected = text.substr(s + start.size(), e - s - start.size());
        if (match == nullptr || length != static_cast<int>(expected.size()) || std::memcmp(match, expected.data(), expected.size()) != 0)
            std::abort();
    }
    return 0;
}
