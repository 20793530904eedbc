#include <gtest/gtest.h>

#include <cstdlib>

#include "common/XmlElementHandler.h"
#include "quickbooks/XmlWriter.h"

namespace {

// What QuickBooks gets from the writer comes back through the reader as the
// same 8-bit text: the C1 range as code page 1252's characters included.
// The reader blanks '|' and the C0 controls XML cannot carry, by design.
TEST(XmlRoundTrip, EveryByteThatXmlCanCarrySurvivesEscapeAndDecode)
{
    for (int b = 1; b < 256; ++b) {
        if (b == '|' || (b < 0x20 && b != '\t' && b != '\n' && b != '\r'))
            continue;
        char source[4] = {'a', static_cast<char>(b), 'z', 0};
        char* escaped = nullptr;
        XmlEscape(source, &escaped, 0);
        char decoded[8];
        CXmlElementHandler::DecodeXmlText(escaped, -1, decoded, sizeof(decoded));
        EXPECT_STREQ(source, decoded) << "byte " << b << " escaped as " << escaped;
        std::free(escaped);
    }
}

}  // namespace
