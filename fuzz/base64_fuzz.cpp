// Base64 decoding of any text into an output of exactly the given capacity,
// and encoding followed by decoding giving back the bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/Base64.h"

// Any bytes decode without aborting and within the bound four characters to three bytes gives, and
// any bytes survive an encode and decode round trip with the same length and content.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    // Capacities run from 0 to 64, so the decoder also meets a zero capacity and outputs much
    // shorter than the text.
    int capacity = provider.ConsumeIntegralInRange<int>(0, 64);
    std::vector<char> text = provider.ConsumeRemainingBytes<char>();

    // At least one byte is allocated so data() is a real pointer, while the decoder is still told
    // the capacity, which may be 0.
    std::vector<unsigned char> output(capacity > 0 ? capacity : 1);
    int decoded = Base64Decode(text.data(), output.data(), static_cast<int>(text.size()), capacity);
    // For example, 7 characters allow 7 / 4 * 3 = 3 bytes at most.
    if (decoded < 0 || decoded > static_cast<int>(text.size() / 4 * 3))
        std::abort();

    // Three bytes take four characters, rounded up, plus one spare byte: 5 bytes give (5 + 2) / 3
    // * 4 + 1 = 9.
    std::vector<char> encoded((text.size() + 2) / 3 * 4 + 1);
    int characters = Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), encoded.data(), static_cast<int>(text.size()));
    // One byte more than the text, so the output is never empty and its capacity is not exactly
    // the expected length.
    std::vector<unsigned char> back(text.size() + 1);
    int length = Base64Decode(encoded.data(), back.data(), characters, static_cast<int>(back.size()));
    // The memcmp is skipped for empty text, where only the zero length is checked.
    if (length != static_cast<int>(text.size()) || (!text.empty() && std::memcmp(back.data(), text.data(), text.size()) != 0))
        std::abort();
    return 0;
}
