/*
 * Drives CHttpClient against a canned transport, covering several behaviours: how a URL is split,
 * and how it becomes the host, port, security flag and object name of the request passed to the
 * transport. It also checks that bad URLs are rejected before anything is sent, which headers a
 * body adds, and how send and read failures come back as text. A test queues replies with AddReply
 * before opening, and Sent() records each request the client made. The error-code table is checked
 * for order, coverage and exact texts, and so is the fallback text for unknown codes.
 */
#include "common/CannedHttpRequest.h"
#include "common/ErrorCodeText.h"
#include "common/HttpClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// One SplitUrl case. Length -1 lets the whole URL be split, while a positive length splits only
// that many leading characters. ok is the expected return, and the part fields are compared only
// when ok is 1.
struct SplitCase {
    const char* url;
    int length;
    int ok;
    const char* scheme;
    const char* host;
    const char* port;  // null: no port
    const char* path;
};

const SplitCase kSplitCases[] = {
    {"https://host/", -1, 1, "https", "host", nullptr, ""},
    {"HTTP://host:8080/x", -1, 1, "HTTP", "host", "8080", "x"},
    {"http://host", -1, 1, "http", "host", nullptr, ""},
    {"http://host/store/admin.vnx?x=1", -1, 1, "http", "host", nullptr, "store/admin.vnx?x=1"},
    {"http://host:/x", -1, 1, "http", "host", "", "x"},
    {"http://:81", -1, 1, "http", "", "81", ""},
    {"http:///a/b", -1, 1, "http", "", nullptr, "a/b"},
    {"http://host/a/b", 13, 1, "http", "host", nullptr, "a"},
    {"http://host:9/", 12, 1, "http", "host", "", ""},
    {"host/page", -1, 0, "", "", nullptr, ""},
    {"http:/host", -1, 0, "", "", nullptr, ""},
    {"http:", -1, 0, "", "", nullptr, ""},
    {"http://host", 4, 0, "", "", nullptr, ""},
    {"", -1, 0, "", "", nullptr, ""},
};

TEST(HttpClient, SplitsUrls)
{
    CHttpClient client;
    for (const auto& c : kSplitCases) {
        SCOPED_TRACE(c.url);
        // Starting from null and -1 exposes any output SplitUrl leaves unset; an absent port must
        // come back as null with length 0.
        const char *scheme = nullptr, *host = nullptr, *port = nullptr, *path = nullptr;
        int schemeLength = -1, hostLength = -1, portLength = -1, pathLength = -1;
        ASSERT_EQ(c.ok, client.SplitUrl(c.url, c.length, &scheme, &schemeLength, &host, &hostLength,
                                        &port, &portLength, &path, &pathLength));
        if (!c.ok)
            continue;
        EXPECT_EQ(c.scheme, std::string(scheme, schemeLength));
        EXPECT_EQ(c.host, std::string(host, hostLength));
        if (c.port == nullptr) {
            EXPECT_EQ(nullptr, port);
            EXPECT_EQ(0, portLength);
        } else {
            ASSERT_NE(nullptr, port);
            EXPECT_EQ(c.port, std::string(port, portLength));
        }
        EXPECT_EQ(c.path, std::string(path, pathLength));
        // The outputs point into the URL itself.
        EXPECT_TRUE(path >= c.url && path <= c.url + strlen(c.url));
    }
}

// Expected request for one URL: port 0 comes from an empty port, and secure is 1 only for https,
// in any letter case.
struct OpenCase {
    const char* url;
    const char* host;
    int port;
    int secure;
    const char* objectName;
};

// Ports are read as leading decimal digits, so "12ab" gives 12 and an empty port gives 0. A
// 20-digit port is held at 2147483647 rather than wrapping. Without a port, https defaults to 443
// and http to 80. The object name is the split path, query included.
const OpenCase kOpenCases[] = {
    {"https://host/", "host", 443, 1, ""},
    {"HTTP://host:8080/x", "host", 8080, 0, "x"},
    {"hTtPs://shop.example:8443/a?b=c", "shop.example", 8443, 1, "a?b=c"},
    {"http://host", "host", 80, 0, ""},
    {"http://host:/x", "host", 0, 0, "x"},
    {"http://host:12ab/x", "host", 12, 0, "x"},
    {"http://host:99999999999999999999/", "host", 2147483647, 0, ""},
    {"http://host/store/admin.vnx?x=1", "host", 80, 0, "store/admin.vnx?x=1"},
};

TEST(HttpClient, OpensRequestsOnTheRightHostPortAndObject)
{
    CCannedHttpTransport transport;
    CHttpClient client;
    client.SetRequestFactory(&transport);
    for (const auto& c : kOpenCases) {
        SCOPED_TRACE(c.url);
        transport.AddReply("ok");
        // A null body and content type with length 0 must produce no headers at all; the reply
        // queued just above lets the open succeed so the sent record exists.
        std::unique_ptr<CHttpRequest> request(client.OpenUrl("POST", c.url, nullptr, nullptr, 0));
        ASSERT_NE(nullptr, request);
        const SSentRequest& sent = transport.Sent().back();
        EXPECT_EQ(c.host, sent.host);
        EXPECT_EQ(c.port, sent.port);
        EXPECT_EQ(c.secure, sent.secure);
        EXPECT_EQ("POST", sent.verb);
        EXPECT_EQ(c.objectName, sent.objectName);
        EXPECT_EQ("", sent.headers);
    }
}

struct FailCase {
    const char* url;
    const char* error;
};

// Only http and https are accepted, in any letter case, so prefixes such as htt fail too; the
// rejected scheme is quoted as written, even when empty.
const FailCase kFailCases[] = {
    {"host/page", "Malformed URL"},
    {"http:/host", "Malformed URL"},
    {"ftp://host/", "Unsupported protocol 'ftp'"},
    {"httpx://host/", "Unsupported protocol 'httpx'"},
    {"htt://host/", "Unsupported protocol 'htt'"},
    {"://host/", "Unsupported protocol ''"},
};

TEST(HttpClient, RejectsBadUrlsWithoutSending)
{
    CCannedHttpTransport transport;
    CHttpClient client;
    client.SetRequestFactory(&transport);
    for (const auto& c : kFailCases) {
        SCOPED_TRACE(c.url);
        // A body is passed so the case shows a bad URL stops the send anyway; the reason stays in
        // ErrorText until the next call.
        EXPECT_EQ(nullptr, client.OpenUrl("POST", c.url, "a=1", "text/plain", 3));
        EXPECT_STREQ(c.error, client.ErrorText());
    }
    EXPECT_TRUE(transport.Sent().empty());

    // An unsupported scheme of any length stays within the error text.
    std::string longScheme(5000, 'x');
    EXPECT_EQ(nullptr, client.OpenUrl("POST", (longScheme + "://h/").c_str(), nullptr, nullptr, 0));
    // The message built from a 5000-character scheme is cut to 511 characters instead of growing
    // with the scheme.
    EXPECT_EQ(511u, strlen(client.ErrorText()));
}

TEST(HttpClient, SendsBodyWithExactlyTheTwoHeaders)
{
    CCannedHttpTransport transport;
    CHttpClient client;
    client.SetRequestFactory(&transport);
    transport.AddReply("");
    // Content-Length comes from the length argument, here the 10 characters of the body, and
    // Content-Type follows it; each line ends in CRLF.
    const char body[] = "a=1&b=2%2C";
    std::unique_ptr<CHttpRequest> request(client.OpenUrl(
        "POST", "http://h/admin.vnx", body, "application/x-www-form-urlencoded", 10));
    ASSERT_NE(nullptr, request);
    EXPECT_EQ("Content-Length: 10\r\nContent-Type: application/x-www-form-urlencoded\r\n",
              transport.Sent()[0].headers);
    EXPECT_EQ(body, transport.Sent()[0].body);
}

TEST(HttpClient, SendFailureTextIsCopiedAsPlainText)
{
    CCannedHttpTransport transport;
    CHttpClient client;
    client.SetRequestFactory(&transport);
    SCannedReply reply;
    // These percent sequences would act as format directives if the text went through a
    // printf-style call; the check below needs them back unchanged.
    reply.sendError = "HttpSendRequest() Failure: 100%s %d %n";
    transport.AddReply(reply);
    EXPECT_EQ(nullptr, client.OpenUrl("POST", "http://h/", nullptr, nullptr, 0));
    EXPECT_STREQ("HttpSendRequest() Failure: 100%s %d %n", client.ErrorText());

    // No reply left: the canned transport fails like a refused connection.
    EXPECT_EQ(nullptr, client.OpenUrl("POST", "http://h/", nullptr, nullptr, 0));
    EXPECT_STREQ("HttpSendRequest() Failure: No canned reply is left", client.ErrorText());
}

TEST(HttpClient, DottedNumbers)
{
    CHttpClient client;
    // Only digits and dots count, with no check on the number of parts, so the empty text and
    // "..." pass while a space or a letter fails.
    const struct { const char* text; int expected; } cases[] = {
        {"127.0.0.1", 1}, {"", 1}, {"...", 1}, {"10", 1}, {"1.2.3.a", 0}, {"host", 0}, {" 1", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, client.IsDottedNumber(c.text)) << c.text;
}

// Reads until Read returns zero or less. last keeps that final return, which is 0 at the end of
// the body and -1 on failure, and reads counts only the calls that delivered bytes.
std::string ReadAll(CHttpRequest* request, int bufferSize, int* last, int* reads)
{
    std::string out;
    std::string buffer(bufferSize, '\0');
    *reads = 0;
    for (;;) {
        *last = request->Read(&buffer[0], bufferSize);
        if (*last <= 0)
            return out;
        ++*reads;
        out.append(buffer.data(), *last);
    }
}

TEST(CannedHttpRequest, ReplaysChunksAndFailures)
{
    CCannedHttpTransport transport;
    CHttpClient client;
    client.SetRequestFactory(&transport);
    const std::string body = "0123456789abcdef";
    // The 16-byte body arrives in reads of 3, then 5, with the last size repeating and the final
    // read cut to what is left: 3+5+5+3. The second reply reads 4 bytes at a time and breaks after
    // 10 bytes.
    transport.AddReply(body, {3, 5});
    SCannedReply broken;
    broken.body = body;
    broken.chunks = {4};
    broken.failAfter = 10;
    transport.AddReply(broken);

    int last = 0, reads = 0;
    std::unique_ptr<CHttpRequest> request(client.OpenUrl("POST", "http://h/", "", "t", 0));
    EXPECT_EQ(body, ReadAll(request.get(), 8192, &last, &reads));
    EXPECT_EQ(0, last);
    EXPECT_EQ(4, reads);  // 3, 5, 5, 3

    request.reset(client.OpenUrl("POST", "http://h/", "", "t", 0));
    EXPECT_EQ("0123456789", ReadAll(request.get(), 8192, &last, &reads));
    EXPECT_EQ(-1, last);
    // After the break, the request's own ErrorText holds the reset text, and both queued replies
    // have been used up.
    EXPECT_STREQ("The connection with the server has been reset.", request->ErrorText());
    EXPECT_EQ(0u, transport.PendingReplies());
}

TEST(ErrorCodeText, TableHoldsTheDocumentedCodes)
{
    // 123 rows, each code greater than the one before, so no code appears twice.
    ASSERT_EQ(123, kErrorCodeTextCount);
    for (int i = 1; i < kErrorCodeTextCount; ++i)
        EXPECT_LT(kErrorCodeTexts[i - 1].code, kErrorCodeTexts[i].code) << "row " << i;

    // The ranges the client knows, and nothing else.
    int expected = 4 + 34 + 85;
    // The 16 single codes and the six ranges of 24, 34, 15, 3, 9 and 22 codes add up to 123, the
    // table size. So every row lies in them, and the codes probed at the end sit just outside
    // them.
    int counted = 0;
    auto range = [&](unsigned long from, unsigned long to) {
        for (unsigned long code = from; code <= to; ++code) {
            EXPECT_NE(nullptr, ErrorCodeText(code)) << code;
            ++counted;
        }
    };
    for (unsigned long code : {6ul, 18ul, 234ul, 259ul, 10004ul, 10013ul, 10014ul, 10022ul, 10024ul,
                               10060ul, 10061ul, 10064ul, 10065ul, 10067ul, 12052ul, 12053ul}) {
        range(code, code);
    }
    range(10035, 10058);
    range(12001, 12034);
    range(12036, 12050);
    range(12110, 12112);
    range(12130, 12138);
    range(12150, 12171);
    EXPECT_EQ(expected, counted);
    for (unsigned long code : {0ul, 5ul, 10059ul, 12035ul, 12051ul, 12054ul, 12172ul, 0xFFFFFFFFul})
        EXPECT_EQ(nullptr, ErrorCodeText(code)) << code;
}

TEST(ErrorCodeText, QuotedTexts)
{
    const struct { unsigned long code; const char* text; } cases[] = {
        {6, "The handle that was passed to the API has been either invalidated or closed."},
        {18, "No more files have been found."},
        {234, "More data is available."},
        {259, "No more items have been found."},
        {10004, "Interrupted function call"},
        {10013, "Permission denied"},
        {10060, "Connection timed out"},
        {10061, "Connection refused"},
        {10065, "No route to host"},
        {12002, "The request has timed out."},
        {12003, "An extended error was returned from the server. This is typically a string or buffer "
                "containing a verbose error message. Call InternetGetLastResponseInfo to retrieve the "
                "error text."},
        {12007, "The server name could not be resolved."},
        {12029, "The attempt to connect to the server failed."},
        {12030, "The connection with the server has been terminated."},
        {12157, "The application experienced an internal error loading the SSL libraries."},
        {12169, "SSL certificate is invalid."},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.text, ErrorCodeText(c.code)) << c.code;
}

TEST(ErrorCodeText, UnknownCodesInEightUpperCaseDigits)
{
    char buffer[64];
    // Unknown codes print as 0x and eight zero-padded, upper-case hex digits across the full
    // 32-bit range.
    FormatUnknownError(0xabcd, buffer, sizeof buffer);
    EXPECT_STREQ("Unknown error 0x0000ABCD", buffer);
    FormatUnknownError(0xFFFFFFFFul, buffer, sizeof buffer);
    EXPECT_STREQ("Unknown error 0xFFFFFFFF", buffer);
}

}  // namespace
