// The store connection against canned replies: form encoding, the post and
// its outcome, the administration pages, replies in every split, the trace.
#include "store/StoreClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/CannedHttpRequest.h"
#include "common/FirstMatchScanner.h"
#include "store/StoreOrder.h"
#include "common/TraceMask.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

// The admin page every post goes to; the path after the host becomes the object name
// mm5/admin.vnx.
const char kUrl[] = "http://store.test/mm5/admin.vnx";
const char kFormType[] = "application/x-www-form-urlencoded";

// Wraps inner elements in an XML declaration and a TandrelResponse root whose version attribute
// defaults to 5.0200.
std::string Reply(const std::string& inner, const std::string& version = "5.0200")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TandrelResponse version=\"" + version + "\">\n" +
           inner + "\n</TandrelResponse>\n";
}

// A success Status with message "done", used wherever a reply must simply succeed.
const std::string kOk = Reply("<Status success=\"1\" message=\"done\"/>");

class StoreClientTest : public ::testing::Test {
protected:
    // Same wiring as the administration fixture: store S1, no trace file, every post to the canned
    // transport.
    StoreClientTest() : client(kUrl, "S1", "admin", "Secret 1!", nullptr)
    {
        client.HttpClient()->SetRequestFactory(&transport);
    }

    // Posts one field with PostForm and returns the result.
    int PostOne(const char* name = "UserName", const char* value = "admin")
    {
        // The body starts null with length 0, and AddFormField allocates it; the caller owns it
        // and frees it after the post.
        char* body = nullptr;
        int length = client.AddFormField(&body, 0, name, value);
        // PostForm takes the body by pointer with its length because it appends to it, as the post
        // test shows.
        const int result = client.PostForm(&body, &length, kFormType);
        free(body);
        return result;
    }

    int SinkOne(CTextScanner* sink)
    {
        char* body = nullptr;
        int length = client.AddFormField(&body, 0, "Screen", "ABOU");
        // PostToSink hands each chunk of the reply to the scanner instead of reading a Status from
        // it.
        const int result = client.PostToSink(sink, &body, &length, kFormType);
        free(body);
        return result;
    }

    CCannedHttpTransport transport;
    CStoreClient client;
};

TEST_F(StoreClientTest, EncodesValuesByteForByte)
{
    // Letters and digits go out as they are, space as '+'; each printable punctuation mark, '-',
    // '.', '_' and '~' included, and each byte from 0x80 up become % and two upper-case hex
    // digits.
    const struct { const char* value; const char* encoded; } cases[] = {
        {"a b-c.d", "a+b%2Dc%2Ed"},
        {"50%", "50%25"},
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"!\"#$%&'()*+,-./", "%21%22%23%24%25%26%27%28%29%2A%2B%2C%2D%2E%2F"},
        {":;<=>?@[\\]^_`{|}~", "%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%5F%60%7B%7C%7D%7E"},
        {"\xE9\x80\xFF", "%E9%80%FF"},
        // Control bytes are not punctuation and go out as they are.
        {"a\nb\tc\rd\x7F", "a\nb\tc\rd\x7F"},
        {"  ", "++"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        char* body = nullptr;
        const int length = client.AddFormField(&body, 0, "v", c.value);
        EXPECT_EQ(std::string("v=") + c.encoded, body);
        // The returned length matches strlen of the body in each case.
        EXPECT_EQ(static_cast<int>(strlen(body)), length);
        free(body);
    }
}

// Field names go out as written, brackets and colons included; only values are encoded. Numbers
// are written as text first, doubles with two decimals: 12.5 becomes 12.50 and then 12%2E50, and
// -0.004 becomes -0.00, sign kept, then %2D0%2E00. Each call takes the length the previous one
// returned.
TEST_F(StoreClientTest, BuildsBodiesFieldByField)
{
    char* body = nullptr;
    int length = client.AddFormField(&body, 0, "Module_Code[1]", "tandrel");
    length = client.AddFormField(&body, length, "Modules[1]:assigned", "Yes");
    length = client.AddFormInt(&body, length, "Id", -17);
    length = client.AddFormDouble(&body, length, "Price", 12.5);
    length = client.AddFormDouble(&body, length, "Cost", -0.004);
    length = client.AddFormField(&body, length, "Empty", "");
    EXPECT_EQ("Module_Code[1]=tandrel&Modules[1]:assigned=Yes&Id=%2D17&Price=12%2E50&Cost=%2D0%2E00&Empty=",
              std::string(body));
    EXPECT_EQ(static_cast<int>(strlen(body)), length);
    free(body);
}

TEST_F(StoreClientTest, PostAppendsTheTemporarySessionAndGoesToTheAdminPage)
{
    transport.AddReply(kOk);
    char* body = nullptr;
    int length = client.AddFormField(&body, 0, "UserName", "a b");
    // PostForm appends &TemporarySession=1 to the caller's own buffer and updates its length, so
    // the body seen here is the one that was sent.
    ASSERT_EQ(1, client.PostForm(&body, &length, kFormType)) << client.ErrorText();
    EXPECT_EQ("UserName=a+b&TemporarySession=1", std::string(body));
    EXPECT_EQ(static_cast<int>(strlen(body)), length);
    free(body);

    ASSERT_EQ(1u, transport.Sent().size());
    const SSentRequest& sent = transport.Sent()[0];
    EXPECT_EQ("POST", sent.verb);
    EXPECT_EQ("store.test", sent.host);
    // Port 80 and secure 0 follow from the http scheme; the object name has no leading slash.
    EXPECT_EQ(80, sent.port);
    EXPECT_EQ(0, sent.secure);
    EXPECT_EQ("mm5/admin.vnx", sent.objectName);
    EXPECT_EQ("UserName=a+b&TemporarySession=1", sent.body);
    // Content-Length 31: 12 bytes of UserName=a+b plus 19 of &TemporarySession=1.
    EXPECT_EQ("Content-Length: 31\r\nContent-Type: application/x-www-form-urlencoded\r\n", sent.headers);
    // Root() exposes the parsed reply: the Status message and the root's version attribute.
    EXPECT_STREQ("done", client.Root().GetStatusMessage());
    EXPECT_STREQ("5.0200", client.Root().GetVersion());
}

TEST(StoreClientUrls, JsonPageReplacesTheAdminPageAndDropsTheQuery)
{
    // A last segment admin.vnx, matched with its case, becomes json.vnx and the query is dropped;
    // any other URL is kept as it is. UseAdminPage restores the original, query and all, and
    // switching again gives the same JSON URL.
    const struct { const char* url; const char* json; } cases[] = {
        {"https://host/store/admin.vnx?x=1", "https://host/store/json.vnx"},
        {"http://host/mm5/admin.vnx", "http://host/mm5/json.vnx"},
        {"http://host/mm5/Admin.vnx", "http://host/mm5/Admin.vnx"},
        {"http://host/store/", "http://host/store/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CStoreClient client(c.url, "", "u", "p", nullptr);
        EXPECT_STREQ(c.url, client.CurrentUrl());
        EXPECT_STREQ(c.json, client.UseJsonPage());
        EXPECT_STREQ(c.json, client.CurrentUrl());
        client.UseAdminPage();
        EXPECT_STREQ(c.url, client.CurrentUrl());
        EXPECT_STREQ(c.json, client.UseJsonPage());
    }
}

// One row of the outcome table; an empty chunk list leaves delivery to the transport.
struct OutcomeCase {
    const char* name;
    std::string reply;
    std::vector<int> chunks;
    int result;
    const char* error;  // the error text afterwards
};

TEST_F(StoreClientTest, OutcomeComesFromStatusAndAdministrationPages)
{
    // 600 error bytes, more than the error text keeps, and a 300-character root name, longer than
    // the 128-character prefix used below.
    const std::string longError(600, 'e');
    const std::string longRoot(300, 'R');
    const std::string login =
        "<html><head><title>Kestrine Administration: Login</title></head></html>";
    // Success leaves the "earlier" text in place. Status success must be the number 1; a missing
    // attribute or a refusal without error text gives the refused-without-reason text. Error text
    // is copied as data, format sequences and all, and cut to 511 characters. JSON codes count
    // only written with the escaped underscore, and markers only in the first chunk before any
    // NUL; the client's row order decides between two. End tags are compared whole and without
    // case, and a cut reply is incomplete unless a refusing Status already arrived.
    const OutcomeCase cases[] = {
        {"success", kOk, {}, 1, "earlier"},
        {"success attribute 0", Reply("<Status success=\"0\" error=\"Product #9 not found\"/>"), {}, 0,
         "Product #9 not found"},
        {"success not a number", Reply("<Status success=\"yes\" error=\"odd\"/>"), {}, 0, "odd"},
        {"success missing", Reply("<Status message=\"m\"/>"), {}, 0,
         "The store refused the request without giving a reason"},
        {"error text used as text", Reply("<Status success=\"0\" error=\"%s%n%d\"/>"), {}, 0, "%s%n%d"},
        {"error cut to its field", Reply("<Status success=\"0\" error=\"" + longError + "\"/>"), {}, 0,
         nullptr},
        {"html without Status", "<html><body><p>Kestrine Administration</p></body></html>", {}, 0,
         "Unknown error"},
        {"empty reply", "", {}, 0, "Unknown error"},
        {"login page", login, {}, 0, "Access Denied"},
        {"json code beats a Status of success",
         "{\"error_code\":\"access\\u005Fdenied\"}" + kOk, {}, 0, "Access Denied"},
        {"two-factor", "<title>Kestrine Administration: Two-Factor Authentication</title>", {}, 0,
         "Account requires two-factor authentication"},
        {"two-factor enable", "<title>Kestrine Administration: Enable Two-Factor Authentication</title>",
         {}, 0, "Account requires two-factor authentication"},
        {"twofactor mandatory", "\"twofactor\\u005Fmandatory\"", {}, 0,
         "Account requires two-factor authentication"},
        {"verify browser", "unauthorized\\u005Fclient", {}, 0, "Account requires browser verification"},
        {"license", "Kestrine Administration: Accept License Agreement", {}, 0,
         "Account must accept license agreement"},
        {"password", "password\\u005Fexpired", {}, 0, "Account password has expired"},
        {"sessions", "too\\u005Fmany\\u005Fsessions", {}, 0,
         "There are no available Kestrine administrative sessions"},
        // Row order decides when a page names two of them.
        {"first row wins", "password\\u005Fexpired access\\u005Fdenied", {}, 0, "Access Denied"},
        {"code written plainly is not the code", "access_denied" + kOk, {}, 1, "earlier"},
        {"marker in the second chunk", std::string(40, ' ') + "access\\u005Fdenied" + kOk, {40, 8192}, 1,
         "earlier"},
        {"marker across the first two chunks", "access\\u005Fdenied" + kOk, {10, 8192}, 1, "earlier"},
        {"NUL ends the searched text", std::string("x\0", 2) + "access\\u005Fdenied" + kOk, {}, 1,
         "earlier"},
        {"document never closed", kOk.substr(0, kOk.find("</TandrelResponse>")), {}, 0,
         "The store's reply ended before it was complete"},
        {"cut inside the end tag", kOk.substr(0, kOk.size() - 4), {}, 0,
         "The store's reply ended before it was complete"},
        {"any document element", "<R><Status success=\"1\"/></r>", {}, 1, "earlier"},
        // A reply cut inside its Status: whatever of the tag arrived says
        // nothing, and the failure must still say what went wrong.
        {"cut inside the Status tag", kOk.substr(0, kOk.find("success") + 4), {}, 0,
         "The store's reply ended before it was complete"},
        {"cut after success 0", kOk.substr(0, kOk.find("<Status")) + "<Status success=\"0\" ", {}, 0,
         "The store's reply ended before it was complete"},
        {"cut inside the error text", kOk.substr(0, kOk.find("<Status")) + "<Status success=\"0\" error=\"Produ",
         {}, 0, "The store's reply ended before it was complete"},
        {"refusal cut after its Status", Reply("<Status success=\"0\" error=\"No such product\"/>").substr(0, 120),
         {}, 0, "No such product"},
        {"refusal without a reason", Reply("<Status success=\"0\"/>"), {}, 0,
         "The store refused the request without giving a reason"},
        // The name is compared whole, however long.
        {"long document element", "<" + longRoot + "><Status success=\"1\"/></" + longRoot + ">", {}, 1, "earlier"},
        {"long document element never closed",
         "<" + longRoot + "><Status success=\"1\"/></" + longRoot.substr(0, 128) + ">", {}, 0,
         "The store's reply ended before it was complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.SetError("earlier");
        SCannedReply reply;
        reply.body = c.reply;
        reply.chunks = c.chunks;
        transport.AddReply(reply);
        EXPECT_EQ(c.result, PostOne());
        // A null error means the long error, of which the first 511 characters are kept.
        if (c.error)
            EXPECT_STREQ(c.error, client.ErrorText());
        else
            EXPECT_EQ(longError.substr(0, 511), client.ErrorText());
    }
}

TEST_F(StoreClientTest, TransportFailuresFailThePostWithTheirText)
{
    SCannedReply refused;
    // A send failure passes its transport text through as the error.
    refused.sendError = "HttpSendRequest() Failure: The attempt to connect to the server failed.";
    transport.AddReply(refused);
    EXPECT_EQ(0, PostOne());
    EXPECT_STREQ("HttpSendRequest() Failure: The attempt to connect to the server failed.", client.ErrorText());

    // A break after the Status still fails the post: the list is cut off.
    SCannedReply cut;
    cut.body = Reply("<Status success=\"1\"/>\n<Product id=\"1\" code=\"A\"/>\n<Product id=\"2\" code=\"B\"/>");
    // The connection breaks just before the second product, with the reply read in 7-byte chunks.
    cut.failAfter = static_cast<int>(cut.body.find("<Product id=\"2\""));
    cut.chunks = {7};
    transport.AddReply(cut);
    CStoreProductList products(1);
    // The first product stays in the list, but the call fails with the reset text because the list
    // was cut off.
    EXPECT_EQ(0, client.GetAllProducts(&products));
    EXPECT_STREQ("The connection with the server has been reset.", client.ErrorText());
    EXPECT_EQ(1, products.GetCount());

    // Malformed and unsupported URLs come from the HTTP client.
    CStoreClient bad("host/page", "S1", "u", "p", nullptr);
    EXPECT_EQ(0, bad.BeginMaintenance());
    EXPECT_STREQ("Malformed URL", bad.ErrorText());
    CStoreClient ftp("ftp://host/admin.vnx", "S1", "u", "p", nullptr);
    EXPECT_EQ(0, ftp.BeginMaintenance());
    EXPECT_STREQ("Unsupported protocol 'ftp'", ftp.ErrorText());
}

TEST_F(StoreClientTest, EachReplyStartsAfreshWhereverTheLastOneEnded)
{
    // Each first reply stops in a different parser state: inside a value, a tag name or an
    // attribute name, after an open element, or complete with a version.
    const struct { const char* name; std::string first; } cases[] = {
        {"inside a quoted value", "<R><Status success=\"1\" message=\"ab"},
        {"inside a tag name", "<R><Stat"},
        {"inside an attribute name", "<R><Status succ"},
        {"after an open record", "<R><Product id=\"3\">"},
        {"with a version", "<R version=\"9.9\"><Status success=\"1\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport.AddReply(c.first);
        // Its result is not checked; only the state it leaves behind matters.
        PostOne();
        transport.AddReply("<R><Status success=\"1\" message=\"second\"/></R>");
        EXPECT_EQ(1, PostOne()) << client.ErrorText();
        // The second reply is read from a fresh start, whatever the first left.
        EXPECT_STREQ("second", client.Root().GetStatusMessage());
        // The version of an earlier reply is not this reply's.
        EXPECT_STREQ("", client.Root().GetVersion());
    }
}

// The whole reply as the connection's records see it.
std::string ReadProducts(CStoreClient& client, int* result)
{
    CStoreProductList products(1);
    *result = client.GetAllProducts(&products);
    // Status message first, then per product its id, code, name, price with two decimals, desc or
    // "-" when absent, stock, and custom fields in brackets, so any parsing difference shows in
    // one string.
    std::string out = client.Root().GetStatusMessage();
    for (CStoreProduct* p = products.GetFirst(); p; p = products.GetNext()) {
        char line[1024];
        snprintf(line, sizeof line, "|%d %s %s %.2f %s %d", p->m_id, p->m_code, p->m_name, p->m_price,
                 p->m_desc ? p->m_desc : "-", p->m_inventoryStock);
        out += line;
        for (CStoreCustomField* f = p->m_customFields.GetFirst(); f; f = p->m_customFields.GetNext())
            out += std::string(" [") + f->m_id + "=" + f->GetValue() + "]";
    }
    return out;
}

TEST_F(StoreClientTest, RepliesReadTheSameInEverySplit)
{
    // Entities decoded in values, single-quoted attributes, a tab between attributes, a custom
    // field inside a product, and a product inside an unknown element, which is still read. A
    // missing desc prints "-", an empty one nothing; missing stock reads 0.
    const std::string reply = Reply(
        "<Status success=\"1\" message=\"listed &amp; sent\"/>\n"
        "<Product id=\"1\" code=\"A-1\" name=\"Anvil &lt;big&gt;\" price=\"12.5\" desc=\"A &quot;heavy&quot; one\""
        " inventory_stock=\"5\">\n<CustomField id=\"customfields:color\" value=\"black\"/>\n</Product>\n"
        "<Product id='2' code='B-2' name='Bell' price='3'/>\n"
        "<Ignored><Product id=\"3\" code=\"C-3\" name=\"Crate\"\tprice=\"1.25\" desc=\"\"/></Ignored>");
    transport.AddReply(reply);
    int result = 0;
    const std::string whole = ReadProducts(client, &result);
    ASSERT_EQ(1, result) << client.ErrorText();
    EXPECT_EQ("listed & sent|1 A-1 Anvil <big> 12.50 A \"heavy\" one 5 [customfields:color=black]"
              "|2 B-2 Bell 3.00 - 0|3 C-3 Crate 1.25  0",
              whole);

    // Every two-chunk split from 1 to size - 1, then fixed chunk sizes of 1 to 13 bytes, must read
    // exactly as the whole reply did.
    for (size_t at = 1; at < reply.size(); ++at) {
        transport.AddReply(reply, {static_cast<int>(at), 8192});
        ASSERT_EQ(whole, ReadProducts(client, &result)) << "split at " << at;
        ASSERT_EQ(1, result);
    }
    for (int size = 1; size <= 13; ++size) {
        transport.AddReply(reply, {size});
        ASSERT_EQ(whole, ReadProducts(client, &result)) << "chunks of " << size;
    }
}

TEST_F(StoreClientTest, AdministrationPageIsSeenOnlyWithinTheFirstChunk)
{
    const std::string marker = "Kestrine Administration: Verify Browser";
    // The marker starts at offset 100 and is 39 characters long, so it lies wholly in the first
    // chunk only when that chunk holds at least 139 bytes.
    const std::string reply = std::string(100, ' ') + marker + kOk;
    for (int first = 90; first <= 160; ++first) {
        SCOPED_TRACE(first);
        client.SetError("earlier");
        transport.AddReply(reply, {first, 8192});
        // Below 139 the marker straddles or misses the first chunk, and the post succeeds from its
        // Status.
        const bool seen = first >= 100 + static_cast<int>(marker.size());
        EXPECT_EQ(seen ? 0 : 1, PostOne());
        EXPECT_STREQ(seen ? "Account requires browser verification" : "earlier", client.ErrorText());
    }
}

TEST_F(StoreClientTest, FullFirstChunkIsSearchedToItsLastByteAndNoFurther)
{
    // The marker is 27 characters, so 8165 spaces put its last byte at 8192 and 8166 push it to
    // 8193.
    const std::string marker = "too\\u005Fmany\\u005Fsessions";
    // The marker ends at byte 8192: found. Starting one byte later it
    // straddles the first chunk's end: not found.
    const std::string fits = std::string(8192 - marker.size(), ' ') + marker + kOk;
    const std::string straddles = std::string(8193 - marker.size(), ' ') + marker + kOk;
    transport.AddReply(fits);
    EXPECT_EQ(0, PostOne());
    EXPECT_STREQ("There are no available Kestrine administrative sessions", client.ErrorText());
    transport.AddReply(straddles);
    EXPECT_EQ(1, PostOne()) << client.ErrorText();

    CStoreClient direct(kUrl, "S1", "u", "p", nullptr);
    std::vector<char> chunk(8192, 'x');
    // Called directly, a full 8192-byte chunk with no marker and no terminating NUL returns 1, as
    // does a zero length.
    EXPECT_EQ(1, direct.CheckAdminPage(static_cast<int>(chunk.size()), chunk.data()));
    EXPECT_EQ(1, direct.CheckAdminPage(0, chunk.data()));
}

TEST_F(StoreClientTest, SinkGetsEveryChunkAndNoStatusIsRead)
{
    // The page arrives in 3-byte chunks; the scanner must see all of them to match between
    // "Kestrine 9" and " <".
    transport.AddReply("<td>Kestrine 9.07 </td>", {3});
    CFirstMatchScanner version("Kestrine 9", " <");
    ASSERT_EQ(1, SinkOne(&version)) << client.ErrorText();
    int length = 0;
    ASSERT_NE(nullptr, version.GetMatch(&length));
    // The match is the text between the two delimiters, ".07", with its length from GetMatch.
    EXPECT_EQ(".07", std::string(version.GetMatch(nullptr), length));

    // The connector's Status of an earlier post survives a sink post.
    transport.AddReply(kOk);
    ASSERT_EQ(1, PostOne());
    transport.AddReply("<html>no status</html>");
    CFirstMatchScanner none("x", "y");
    // A sink post succeeds with no Status in the reply.
    EXPECT_EQ(1, SinkOne(&none));
    EXPECT_STREQ("done", client.Root().GetStatusMessage());

    // A marker in a sink reply still fails the post with the account text.
    transport.AddReply("{\"error_code\":\"accept\\u005Flicense\"}");
    CFirstMatchScanner license("x", "y");
    EXPECT_EQ(0, SinkOne(&license));
    EXPECT_STREQ("Account must accept license agreement", client.ErrorText());

    SCannedReply cut;
    cut.body = "<td>Kestrine 9.07 </td>";
    // Breaking after 5 bytes fails the sink post with the reset text.
    cut.failAfter = 5;
    transport.AddReply(cut);
    CFirstMatchScanner partial("x", "y");
    EXPECT_EQ(0, SinkOne(&partial));
    EXPECT_STREQ("The connection with the server has been reset.", client.ErrorText());

    SCannedReply refused;
    refused.sendError = "HttpSendRequest() Failure: The request has timed out.";
    transport.AddReply(refused);
    CFirstMatchScanner never("x", "y");
    // A send failure fails the sink post with its transport text.
    EXPECT_EQ(0, SinkOne(&never));
    EXPECT_STREQ("HttpSendRequest() Failure: The request has timed out.", client.ErrorText());
}

std::string ReadFileText(const char* path)
{
    std::string text;
    // Read whole in text mode; "(missing)" tells an absent file from an empty one.
    FILE* f = fopen(path, "r");
    if (f == nullptr)
        return "(missing)";
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

TEST_F(StoreClientTest, TraceHoldsUrlBodyAndReplyOfEveryRequest)
{
    const char path[] = "storeclient-trace.log";
    // Removed first, so the text checked below comes from this run only.
    remove(path);
    {
        // Inner scope: the client is destroyed before the trace is read.
        CStoreClient traced(kUrl, "S1", "admin", "pw", path);
        traced.HttpClient()->SetRequestFactory(&transport);
        // The reply comes in 10-byte chunks yet is traced whole, after the request lines.
        transport.AddReply(kOk, {10});
        EXPECT_EQ(1, traced.BeginMaintenance());
        SCannedReply refused;
        refused.sendError = "HttpSendRequest() Failure: The attempt to connect to the server failed.";
        transport.AddReply(refused);
        EXPECT_EQ(0, traced.EndMaintenance());
    }
    // The same body prefix opens both requests, with UserName and Password masked.
    const std::string frame =
        "UserName=********&Password=********&Store_Code=S1&Module_Code=tandrel&Action=SUTL&Tandrel_Action=";
    // Each request writes its URL and masked body on their own lines, then the reply and a
    // newline; the refused request has no reply part.
    EXPECT_EQ(std::string(kUrl) + "\n" + frame + "MNT1&Screen=SUTL&TemporarySession=1\n" + kOk + "\n" +
                  kUrl + "\n" + frame + "MNT0&Screen=SUTL&TemporarySession=1\n",
              ReadFileText(path));
    remove(path);

    // An empty trace path writes nothing anywhere.
    CStoreClient quiet(kUrl, "S1", "admin", "pw", "");
    quiet.HttpClient()->SetRequestFactory(&transport);
    transport.AddReply(kOk);
    // The post still works without a trace.
    EXPECT_EQ(1, quiet.BeginMaintenance());
}

TEST_F(StoreClientTest, RepliesBeyondTheLimitFailWithAClearTextAndTheConnectionGoesOn)
{
    // The limit is lowered here; the real one is 256 MB.
    EXPECT_EQ(256u << 20, CStoreClient::kReplyLimit);
    // Lowered so the replies below need only about 1 MB.
    client.SetReplyLimit(1u << 20);
    // An element that never ends: its attribute value would grow the parser.
    const std::string endless = "<?xml version=\"1.0\"?><TandrelResponse><Status success=\"1\"/><Order x=\"" +
                                std::string((1u << 20) + 1, 'A');
    transport.AddReply(endless);
    EXPECT_EQ(0, PostOne());
    EXPECT_STREQ("The store's reply is larger than 1 MB; the request was stopped", client.ErrorText());

    // A sink (JSON, administration pages) is held to it too.
    transport.AddReply(std::string((1u << 20) + 10, '['));
    CFirstMatchScanner scanner("<never>", "</never>");
    EXPECT_EQ(0, SinkOne(&scanner));
    EXPECT_STREQ("The store's reply is larger than 1 MB; the request was stopped", client.ErrorText());

    // A reply of exactly the limit is whole; another limit says its bytes.
    const std::string padded = kOk + std::string((1u << 20) - kOk.size(), ' ');
    transport.AddReply(padded);
    EXPECT_EQ(1, PostOne()) << client.ErrorText();
    // With a limit of 1000 the text gives bytes; 1001 bytes is over it.
    client.SetReplyLimit(1000);
    transport.AddReply(std::string(1001, ' '));
    EXPECT_EQ(0, PostOne());
    EXPECT_STREQ("The store's reply is larger than 1000 bytes; the request was stopped", client.ErrorText());
}

TEST(TraceMask, RequestsKeepNoCredentialsNorTheirLength)
{
    struct Case {
        const char* body;
        const char* contentType;
        const char* traced;
    };
    // Form values of UserName, Password, Tandrel_Passphrase and Tandrel_Customer_Password, in any
    // case, become eight asterisks whatever their length; an empty value stays empty and a name
    // without '=' is left alone. In multipart bodies the value of such a part is replaced up to
    // the next boundary, even across a CR LF.
    const Case cases[] = {
        {"UserName=admin&Password=Secret+1%21&Store_Code=S1&TemporarySession=1", kFormType,
         "UserName=********&Password=********&Store_Code=S1&TemporarySession=1"},
        {"UserName=a&Password=a%20very%20long%20password%20indeed", kFormType, "UserName=********&Password=********"},
        {"Tandrel_Order_ID=12&Tandrel_Order_Process=&Tandrel_Passphrase=open+sesame&UserName=", kFormType,
         "Tandrel_Order_ID=12&Tandrel_Order_Process=&Tandrel_Passphrase=********&UserName="},
        // Names are whole, in any case: only the secret fields are hidden, a
        // customer's account password among them.
        {"Tandrel_Customer_Login=bob&password=x&XPassword=y&Password", kFormType,
         "Tandrel_Customer_Login=bob&password=********&XPassword=y&Password"},
        {"--B\r\nContent-Disposition: form-data; name=\"PASSWORD\"\r\n\r\nx\r\n--B--\r\n",
         "multipart/form-data; boundary=B",
         "--B\r\nContent-Disposition: form-data; name=\"PASSWORD\"\r\n\r\n********\r\n--B--\r\n"},
        {"Tandrel_Customer_Login=bob&Tandrel_Customer_Password=hunter2&Tandrel_Customer_Email=b%40x.com",
         kFormType, "Tandrel_Customer_Login=bob&Tandrel_Customer_Password=********&Tandrel_Customer_Email=b%40x.com"},
        {"--B\r\nContent-Disposition: form-data; name=\"UserName\"\r\n\r\nadmin\r\n"
         "--B\r\nContent-Disposition: form-data; name=\"Password\"\r\n\r\npass\r\nword\r\n"
         "--B\r\nContent-Disposition: form-data; name=\"Store_Code\"\r\n\r\nS1\r\n--B--\r\n",
         "multipart/form-data; boundary=B",
         "--B\r\nContent-Disposition: form-data; name=\"UserName\"\r\n\r\n********\r\n"
         "--B\r\nContent-Disposition: form-data; name=\"Password\"\r\n\r\n********\r\n"
         "--B\r\nContent-Disposition: form-data; name=\"Store_Code\"\r\n\r\nS1\r\n--B--\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The content type decides whether the body is read as form fields or multipart parts.
        EXPECT_EQ(c.traced, MaskTraceBody(c.body, strlen(c.body), c.contentType));
    }
}

TEST(TraceMask, PaymentValuesAreHiddenInEverySplitOfTheReply)
{
    // PaymentField value attributes in either case, in single or double quotes, with spaces around
    // '=', or empty, are all replaced; other elements keep their value.
    const std::string reply = Reply(
        "<Status success=\"1\"/>\n<Order id=\"11\" total=\"20.00\">"
        "<OrderItem code=\"P1\" value=\"kept\"/>"
        "<PaymentField label=\"Card Number:\" value=\"4111 1111 1111 1111\"/>"
        "<paymentfield value='12/29' label='Expiry:'/>"
        "<PaymentField\n  label=\"CVV:\"\n  value = \"123\" ></PaymentField>"
        "<PaymentField label=\"Empty:\" value=\"\"/></Order>");
    const std::string expected = Reply(
        "<Status success=\"1\"/>\n<Order id=\"11\" total=\"20.00\">"
        "<OrderItem code=\"P1\" value=\"kept\"/>"
        "<PaymentField label=\"Card Number:\" value=\"********\"/>"
        "<paymentfield value='********' label='Expiry:'/>"
        "<PaymentField\n  label=\"CVV:\"\n  value = \"********\" ></PaymentField>"
        "<PaymentField label=\"Empty:\" value=\"********\"/></Order>");
    // Every split from 0 to the reply's size, fed in two calls to one fresh mask, must give the
    // masked text, so a tag cut in two is still masked.
    for (size_t split = 0; split <= reply.size(); ++split) {
        CTraceMask mask;
        std::string traced = mask.Feed(reply.data(), split);
        traced += mask.Feed(reply.data() + split, reply.size() - split);
        ASSERT_EQ(expected, traced) << "split at " << split;
    }
}

TEST_F(StoreClientTest, ThePaymentTraceHoldsNoSecretAndOnlyItsOwnerMayReadIt)
{
    const char path[] = "storeclient-payment-trace.log";
    // Removed first, so the content and mode checked below come from this run.
    remove(path);
    {
        // This client's login and password must not reach the trace either.
        CStoreClient traced(kUrl, "S1", "shopkeeper", "Secret 1!", path);
        traced.HttpClient()->SetRequestFactory(&transport);
        // Chunks of 40 and 90 bytes cut the payment fields while they are masked.
        transport.AddReply(Reply("<Status success=\"1\"/><Order id=\"11\">"
                                 "<PaymentField label=\"Card Number:\" value=\"4111111111111111\"/>"
                                 "<PaymentField label=\"Security Code:\" value=\"737\"/></Order>"),
                           {40, 90});
        CStoreOrder order;
        char prompt[64] = "";
        EXPECT_EQ(1, traced.ProcessOrderPayment(11, "", "open sesame", prompt, sizeof prompt, &order));
        // The order still receives the real card number: masking applies only to the trace.
        EXPECT_STREQ("4111111111111111", order.m_paymentFields.GetFirst()->m_value);
    }
    const std::string text = ReadFileText(path);
    // None of the login, password, "open sesame" argument, card number or code may appear in the
    // file.
    for (const char* secret : {"shopkeeper", "Secret", "open", "sesame", "4111", "737"})
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret << " in\n" << text;
    // The request itself is still traced, with its action.
    EXPECT_NE(std::string::npos, text.find("Tandrel_Action=ORDP")) << text;
    EXPECT_NE(std::string::npos, text.find("label=\"Security Code:\" value=\"********\"")) << text;
#if !defined(_WIN32)
    struct stat info = {};
    ASSERT_EQ(0, stat(path, &info));
    // The trace file is readable and writable by its owner only.
    EXPECT_EQ(0600, info.st_mode & 0777);
#endif
    remove(path);
}

}  // namespace
