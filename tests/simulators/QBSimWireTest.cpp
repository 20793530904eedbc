// The qbsim protocol's lines as the proxy and the socket factory read and
// write them, and the cp1252 <-> UTF-8 conversion of the native factory:
// texts must survive the trip whole, and a broken answer must never read as
// success.
#include <gtest/gtest.h>

#include <string>

#include "support/QBSim.h"
#include "tools/qbproxy/QBSimWire.h"

namespace {

using qbsimwire::Answer;
using qbsimwire::Argument;

TEST(QBSimWire, CallsQuoteTextsAndTellNoTextFromEmpty)
{
    EXPECT_EQ("{\"op\": \"BeginSession\", \"object\": 7, \"class\": \"older\", \"args\": [null, \"\", "
              "\"a\\\"b\\\\c\\n\\u0001\xC3\xA9\", -2]}\n",
              qbsimwire::CallLine("BeginSession", 7, false,
                                  {Argument::None(), Argument::Text(""), Argument::Text("a\"b\\c\n\x01\xC3\xA9"),
                                   Argument::Number(-2)}));
    // The args JSON is inserted as it stands, not quoted as a string.
    EXPECT_EQ("{\"op\": \"Control\", \"command\": \"fault\", \"args\": {\"kind\": \"delay\"}}\n",
              qbsimwire::ControlLine("fault", "{\"kind\": \"delay\"}"));
}

TEST(QBSimWire, AnswersAreReadMemberByMember)
{
    Answer a = qbsimwire::ParseAnswer("{\"ok\": true, \"result\": \"<QBXML>caf\\u00e9 \\ud83d\\ude00 \\ud800x</QBXML>\"}");
    ASSERT_TRUE(a.valid);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(Answer::RESULT_TEXT, a.resultKind);
    // Escaped pairs join; a lone surrogate becomes U+FFFD.
    EXPECT_EQ("<QBXML>caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBDx</QBXML>", a.resultText);

    // Members may come in any order.
    a = qbsimwire::ParseAnswer("{\"result\": 12, \"ok\": true}");
    EXPECT_EQ(Answer::RESULT_NUMBER, a.resultKind);
    EXPECT_EQ(12, a.resultNumber);

    // A result that is neither text nor number is kept as raw JSON. The "}" inside a string does
    // not close it, and the unknown member x is ignored.
    a = qbsimwire::ParseAnswer("{\"ok\": true, \"result\": {\"lists\": [1, {\"a\": \"}\"}]}, \"x\": null}");
    ASSERT_TRUE(a.valid);
    EXPECT_EQ(Answer::RESULT_OTHER, a.resultKind);
    EXPECT_EQ("{\"lists\": [1, {\"a\": \"}\"}]}", a.resultJson);

    a = qbsimwire::ParseAnswer("{\"ok\": false, \"hresult\": 2147746836, \"mode\": \"return\", "
                               "\"description\": \"A modal dialog\", \"source\": \"QBXMLRP2\"}");
    ASSERT_TRUE(a.valid);
    EXPECT_FALSE(a.ok);
    // The decimal hresult is read as an unsigned value.
    EXPECT_EQ(0x80040414u, a.hresult);
    EXPECT_EQ("return", a.mode);
    EXPECT_EQ("A modal dialog", a.description);
    EXPECT_EQ("QBXMLRP2", a.source);
}

TEST(QBSimWire, BrokenAnswersAreNotAnswers)
{
    // Each line is invalid: empty input, no ok member, an array, an unclosed object or string, a
    // non-boolean ok, a trailing comma, or a missing comma.
    for (const char* line : {"", "{}", "[true]", "{\"ok\": true", "{\"ok\": true, \"result\": \"cut",
                             "{\"ok\": yes}", "{\"result\": \"x\"}", "{\"ok\": true,}", "{\"ok\": true \"x\": 1}"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(qbsimwire::ParseAnswer(line).valid);
    }
}

TEST(QBSimWire, AddressesNeedAPort)
{
    std::string host;
    int port = 0;
    EXPECT_TRUE(qbsimwire::SplitAddress("127.0.0.1:8080", host, port));
    EXPECT_EQ("127.0.0.1", host);
    EXPECT_EQ(8080, port);
    // The port must be all digits and lie between 1 and 65535, with overflowing values rejected.
    for (const char* bad : {"127.0.0.1", "127.0.0.1:", ":80", "h:0", "h:65536", "h:8x", "h:99999999999"})
        EXPECT_FALSE(qbsimwire::SplitAddress(bad, host, port)) << bad;
}

TEST(QBSimWire, Cp1252TextsSurviveTheTripThroughUtf8)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    // Every nonzero byte must come back unchanged after the round trip.
    EXPECT_EQ(all, qbsim::Utf8ToCp1252(qbsim::Cp1252ToUtf8(all)));
    // Bytes in the 0x80-0x9F block become three-byte UTF-8 sequences.
    EXPECT_EQ("\xE2\x82\xAC \xE2\x80\x9C", qbsim::Cp1252ToUtf8("\x80 \x93"));
    // What cp1252 cannot hold, and bytes that are not UTF-8, become '?'.
    EXPECT_EQ("a?b?c?d", qbsim::Utf8ToCp1252("a\xE4\xB8\x80" "b\xC3" "c\xFF" "d"));
    EXPECT_EQ("?", qbsim::Utf8ToCp1252("\xF0\x9F\x98\x80"));
}

}  // namespace
