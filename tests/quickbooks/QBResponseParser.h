// A parser with a response root, as the QuickBooks session has one, and the
// ways a response is fed to it in the tests: whole, in random chunks and
// byte by byte. Every parse test runs each feed on a fresh parser and
// targets, so a record that depends on where a chunk ends shows up.
#pragma once

#include <algorithm>
#include <random>
#include <string>

#include "common/XmlParser.h"
#include "quickbooks/QBResponseRoot.h"

class CQBResponseParser : public CXmlParser {
public:
    CQBResponseRoot root;

    enum { FEED_WHOLE, FEED_CHUNKS_A, FEED_CHUNKS_B, FEED_BYTES, FEED_COUNT };

    void Feed(const std::string& doc, int feed)
    {
        if (feed == FEED_WHOLE) {
            Parse(doc.c_str(), -1, 1);
            return;
        }
        std::mt19937 rng(feed == FEED_CHUNKS_A ? 17u : 4242u);
        size_t at = 0;
        bool first = true;
        while (at < doc.size()) {
            size_t n = feed == FEED_BYTES ? 1 : std::uniform_int_distribution<size_t>(1, 97)(rng);
            n = std::min(n, doc.size() - at);
            Parse(doc.data() + at, static_cast<int>(n), first ? 1 : 0);
            first = false;
            at += n;
        }
    }

protected:
    CXmlElementHandler* CreateRootHandler() override { return &root; }
};

// The qbXML envelope of a response holding the given messages.
inline std::string QBResponse(const std::string& messages)
{
    return "<?xml version=\"1.0\" ?>\n<QBXML>\n<QBXMLMsgsRs>\n" + messages + "</QBXMLMsgsRs>\n</QBXML>\n";
}

inline std::string Repeat(const std::string& piece, size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; ++i)
        s += piece;
    return s;
}
