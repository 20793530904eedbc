// Real requests through WinInet against the store simulator, which a ctest
// fixture starts; STORESIM_DIR names the folder where it wrote its port.
#include "common/ErrorCodeText.h"
#include "common/HttpClient.h"
#include "common/win32/WinInetRequest.h"

#include <windows.h>

#include "support/SimFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The form posted to admin.vnx in most tests; the first test expects the simulator to answer it
// with a maintenance-mode success status, and checks that Content-Length equals strlen of this
// exact text.
const char kForm[] =
    "UserName=admin&Password=Secret+1%21&Store_Code=S1&Module_Code=tandrel&Action=SUTL"
    "&Tandrel_Action=MNT1&Screen=SUTL&TemporarySession=1";
// Differs from kForm only in Tandrel_Action; BodyCutShortEndsTheReply requires its reply to exceed
// 1000 bytes, so a cut at byte 100 falls well inside the body.
const char kListForm[] =
    "UserName=admin&Password=Secret+1%21&Store_Code=S1&Module_Code=tandrel&Action=SUTL"
    "&Tandrel_Action=PRDA&Screen=SUTL&TemporarySession=1";
const char kFormType[] = "application/x-www-form-urlencoded";

// The outcome of one Post: when opened is false only error is set; otherwise body holds every byte
// read, reads counts the Read calls that returned data, and last is 0 after a normal end or
// negative after a failure, with readError set.
struct Exchange {
    bool opened = false;
    std::string error;  // the client's error text when not opened
    std::string body;
    int last = 0;       // the Read result that ended the reply
    int reads = 0;
    std::string readError;
};

// Opens one request through a fresh CHttpClient, then reads until Read returns 0 or less;
// bufferSize is the most any single Read may return, which LargeAndSlowRepliesArriveWhole varies.
Exchange Post(const std::string& url, const char* body, const char* type, int bufferSize = 8192)
{
    Exchange x;
    CHttpClient client;
    std::unique_ptr<CHttpRequest> request(
        client.OpenUrl("POST", url.c_str(), body, type, body ? static_cast<int>(strlen(body)) : 0));
    // OpenUrl returning null is the only sign of a failed send, and the client's text is all that
    // explains it, so nothing is read.
    if (!request) {
        x.error = client.ErrorText();
        return x;
    }
    x.opened = true;
    // One buffer of bufferSize bytes is reused for every Read; only the first x.last bytes of it
    // are valid after each call.
    std::string buffer(bufferSize, '\0');
    // The loop ends on 0 (reply complete) or a negative value (read failure); x.last keeps
    // whichever value ended it, so callers can tell the two apart.
    while ((x.last = request->Read(&buffer[0], bufferSize)) > 0) {
        x.body.append(buffer.data(), x.last);
        ++x.reads;
    }
    // The request's error text is fetched only after a failure, so readError stays empty after a
    // clean end.
    if (x.last < 0)
        x.readError = request->ErrorText();
    return x;
}

// Search resumes one past the start of the previous match, so overlapping matches count: "aaa"
// holds "aa" twice.
size_t Count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

class WinInetRequestTest : public ::testing::Test {
protected:
    // The simulator writes its port into STORESIM_DIR; a result of 0 means nothing was found
    // there, and the test stops before any request.
    void SetUp() override
    {
        m_port = ReadSimNumber("STORESIM_DIR", "port");
        ASSERT_NE(0, m_port) << "the store simulator is not running (STORESIM_DIR)";
        m_base = "http://127.0.0.1:" + std::to_string(m_port);
        // Clears faults and the journal left by earlier tests; the reset goes through the same
        // HTTP client under test.
        ASSERT_TRUE(Control("reset").opened);
    }

    // Posts JSON to the simulator's control path; faults set this way apply to the following
    // request to the store URL.
    Exchange Control(const std::string& what, const char* json = "{}")
    {
        return Post(m_base + "/_storesim/" + what, json, "application/json");
    }

    std::string Admin() const { return m_base + "/mm5/admin.vnx"; }

    int m_port = 0;
    std::string m_base;
};

// Checks the reply, then the raw request the simulator journaled, so that no header is doubled or
// lost.
TEST_F(WinInetRequestTest, PostsFormWithOneOfEachHeaderAndReadsTheReply)
{
    Exchange x = Post(Admin(), kForm, kFormType);
    ASSERT_TRUE(x.opened) << x.error;
    EXPECT_EQ(0, x.last);
    EXPECT_NE(std::string::npos, x.body.find("<Status success=\"1\" message=\"Maintenance mode enabled\"/>"));

    // The simulator returns the bytes it received for the last store request, start line and
    // headers included.
    const std::string sent = Control("journal/last/request").body;
    EXPECT_EQ(0u, sent.find("POST /mm5/admin.vnx HTTP/1.1\r\n")) << sent;
    // Matching with the CRLF on both sides counts only whole header lines, not a header name
    // inside another value.
    EXPECT_EQ(1u, Count(sent, "\r\nUser-Agent: Vant Tandrel\r\n")) << sent;
    EXPECT_EQ(1u, Count(sent, "Content-Length:")) << sent;
    EXPECT_EQ(1u, Count(sent, "\r\nContent-Length: " + std::to_string(strlen(kForm)) + "\r\n")) << sent;
    EXPECT_EQ(1u, Count(sent, "Content-Type:")) << sent;
    EXPECT_EQ(1u, Count(sent, std::string("\r\nContent-Type: ") + kFormType + "\r\n")) << sent;
    // The request must end with the blank line and then exactly the form: rfind lands at size
    // minus tail size only when nothing follows the body.
    const std::string tail = std::string("\r\n\r\n") + kForm;
    EXPECT_EQ(sent.size() - tail.size(), sent.rfind(tail)) << sent;
}

TEST_F(WinInetRequestTest, UrlWithoutPathPostsToTheRoot)
{
    // With no path in the URL the request line must read "POST /", and a null type must add no
    // Content-Type header at all.
    Exchange x = Post(m_base, nullptr, nullptr);
    ASSERT_TRUE(x.opened) << x.error;
    EXPECT_EQ("Not Found\n", x.body);
    const std::string sent = Control("journal/last/request").body;
    EXPECT_EQ(0u, sent.find("POST / HTTP/1.1\r\n")) << sent;
    EXPECT_EQ(0u, Count(sent, "Content-Type:")) << sent;
}

TEST_F(WinInetRequestTest, ServerErrorPageIsReadLikeAnyBody)
{
    // A 500 status is not a send failure: the request still opens and its error page reads to a
    // normal end of 0.
    ASSERT_TRUE(Control("faults", "{\"fault\": \"status\", \"code\": 500}").opened);
    Exchange x = Post(Admin(), kForm, kFormType);
    ASSERT_TRUE(x.opened) << x.error;
    EXPECT_EQ(0, x.last);
    EXPECT_NE(std::string::npos, x.body.find("<h1>Internal Server Error</h1>")) << x.body;
}

TEST_F(WinInetRequestTest, RefusedPortFailsWithWinInetsText)
{
    // A second port the fixture wrote, on which the expected outcome is a refused connection; the
    // error text is the client's "HttpSendRequest() Failure: " prefix followed by WinInet's
    // message.
    const int closed = ReadSimNumber("STORESIM_DIR", "closed_port");
    ASSERT_NE(0, closed);
    Exchange x = Post("http://127.0.0.1:" + std::to_string(closed) + "/mm5/admin.vnx", kForm, kFormType);
    EXPECT_FALSE(x.opened);
    EXPECT_EQ("HttpSendRequest() Failure: The attempt to connect to the server failed.", x.error);
}

TEST_F(WinInetRequestTest, SecureRequestToAPlainServerFails)
{
    // The store's plain port addressed over https: the failure is expected while sending, so only
    // the prefix is checked.
    Exchange x = Post("https://127.0.0.1:" + std::to_string(m_port) + "/mm5/admin.vnx", kForm, kFormType);
    EXPECT_FALSE(x.opened);
    EXPECT_EQ(0u, x.error.find("HttpSendRequest() Failure: ")) << x.error;
}

// WinInet checks the certificate: one the machine does not trust fails the
// request with WinInet's own text, and nothing is read.
TEST_F(WinInetRequestTest, UntrustedCertificateFailsWithWinInetsText)
{
    const int securePort = ReadSimNumber("STORESIM_TLS_DIR", "port");
    ASSERT_NE(0, securePort) << "the secure store simulator is not running (STORESIM_TLS_DIR)";
    Exchange x = Post("https://127.0.0.1:" + std::to_string(securePort) + "/mm5/admin.vnx", kForm, kFormType);
    EXPECT_FALSE(x.opened);
    const char* prefix = "HttpSendRequest() Failure: ";
    ASSERT_EQ(0u, x.error.find(prefix)) << x.error;
    std::string text = x.error.substr(strlen(prefix));
    bool certificateText = false;
    // The text after the prefix must equal the text ErrorCodeText gives for one of these codes; a
    // code with no text (nullptr) is skipped before the comparison.
    for (unsigned code : {12037u, 12038u, 12044u, 12045u, 12055u, 12057u, 12169u, 12175u}) {
        if (ErrorCodeText(code) != nullptr && text == ErrorCodeText(code))
            certificateText = true;
    }
    EXPECT_TRUE(certificateText) << x.error;
}

// Wine's WinInet ends such a reply with a plain 0 from Read, even after a
// reset and with a Content-Length that promised more: the reader sees a
// short reply, not a failure.
TEST_F(WinInetRequestTest, BodyCutShortEndsTheReply)
{
    // Each fault is expected to cut the reply at byte 100, with or without a length header, or by
    // aborting the connection.
    const struct { const char* fault; } cases[] = {
        {"{\"fault\": \"truncate\", \"at\": 100}"},
        {"{\"fault\": \"truncate\", \"at\": 100, \"length\": \"none\"}"},
        {"{\"fault\": \"abort\", \"at\": 100}"},
    };
    // A reply read with no fault serves as the reference that every cut reply must be a prefix of.
    const std::string whole = Post(Admin(), kListForm, kFormType).body;
    ASSERT_GT(whole.size(), 1000u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(Control("faults", c.fault).opened);
        Exchange x = Post(Admin(), kListForm, kFormType);
        if (!x.opened) {
            // WinInet may see the break while it reads the headers.
            EXPECT_EQ(0u, x.error.find("HttpSendRequest() Failure: ")) << x.error;
            continue;
        }
        // Either the reply ends (0) or Read fails (negative); in both cases no byte may differ
        // from the reference.
        EXPECT_LE(x.last, 0);
        EXPECT_LE(x.body.size(), 100u);
        EXPECT_EQ(whole.substr(0, x.body.size()), x.body);
        if (x.last < 0) {
            EXPECT_FALSE(x.readError.empty());
        }
    }
}

TEST_F(WinInetRequestTest, LargeAndSlowRepliesArriveWhole)
{
    // Split points at 1, 8191, 8192 and 8193 fall on and around the 8192-byte Read buffer; the
    // last case uses a 1000-byte buffer, so one reply takes many Reads.
    const struct { const char* faults; int buffer; } cases[] = {
        {"[{\"fault\": \"pad\", \"bytes\": 60000},"
         " {\"fault\": \"split\", \"at\": [1, 8191, 8192, 8193, 40000], \"interval\": 0.02}]", 8192},
        {"[{\"fault\": \"pad\", \"bytes\": 20000}]", 8192},
        {"[{\"fault\": \"slow\", \"chunk\": 97, \"interval\": 0.002}]", 8192},
        {"[{\"fault\": \"pad\", \"bytes\": 9000}]", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        ASSERT_TRUE(Control("faults", c.faults).opened);
        Exchange x = Post(Admin(), kForm, kFormType, c.buffer);
        ASSERT_TRUE(x.opened) << x.error;
        EXPECT_EQ(0, x.last) << x.readError;
        // The bytes the simulator sent for the last store request, compared in full with what was
        // read.
        const std::string expected = Control("journal/last/reply").body;
        EXPECT_EQ(expected.size(), x.body.size());
        EXPECT_TRUE(expected == x.body);
        // At least ceiling(size / buffer) reads are needed: a reply of 9500 bytes with a 1000-byte
        // buffer gives (9500 + 999) / 1000 = 10.
        EXPECT_GE(x.reads, static_cast<int>((expected.size() + c.buffer - 1) / c.buffer));
    }
}

TEST_F(WinInetRequestTest, CloseIsSafeToRepeatAndReadAfterCloseFails)
{
    // Drives CWinInetRequest directly, without CHttpClient: Close on a request never sent still
    // returns 1.
    CWinInetRequest request;
    EXPECT_EQ(1, request.Close());
    // The path is given without a leading slash.
    ASSERT_EQ(1, request.Send("127.0.0.1", m_port, 0, "POST", "mm5/admin.vnx", kForm, kFormType,
                              static_cast<int>(strlen(kForm))));
    EXPECT_EQ(1, request.Close());
    EXPECT_EQ(1, request.Close());
    char buffer[16];
    // After Close, Read has no open request and returns -1.
    EXPECT_EQ(-1, request.Read(buffer, sizeof buffer));
    // A request object can be sent again after it was closed.
    ASSERT_EQ(1, request.Send("127.0.0.1", m_port, 0, "POST", "mm5/admin.vnx", kForm, kFormType,
                              static_cast<int>(strlen(kForm))));
    // A positive count shows the second Send opened a new reply.
    EXPECT_GT(request.Read(buffer, sizeof buffer), 0);
}

TEST(LastErrorText, TableSystemAndUnknownCodes)
{
    // GetLastErrorText reads the thread's last error: a code with table text, a socket code with
    // its own text, and an unknown code written as "Unknown error 0x" followed by eight hex
    // digits.
    SetLastError(12029);
    EXPECT_STREQ("The attempt to connect to the server failed.", GetLastErrorText());
    SetLastError(10061);
    EXPECT_STREQ("Connection refused", GetLastErrorText());
    SetLastError(0x2000ABCD);
    EXPECT_STREQ("Unknown error 0x2000ABCD", GetLastErrorText());
    SetLastError(ERROR_FILE_NOT_FOUND);
    const std::string system = GetLastErrorText();
    EXPECT_FALSE(system.empty());
    // For a code the system knows, the text must not begin with "Unknown error"; find returning
    // npos also passes.
    EXPECT_NE(0u, system.find("Unknown error")) << system;
}

}  // namespace
