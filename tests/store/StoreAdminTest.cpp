// The administration screens against canned replies: the platform version
// and the routing by version, golden request bodies (the multipart upload
// with a known boundary), and the store list and module search read from
// recorded replies cut into random chunks.
#include "store/StoreClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "common/CannedHttpRequest.h"
#include "FailingAllocations.h"

namespace {

// The login and password the fixture's client is built with, form-encoded as they open every
// administration body: the space in "Secret 1!" goes out as '+' and the '!' as %21.
const char kCredentials[] = "UserName=admin&Password=Secret+1%21";
// The exact body of each About screen post: credentials, Screen=ABOU, then the TemporarySession
// field the post appends to every body.
const char kAbout[] = "UserName=admin&Password=Secret+1%21&Screen=ABOU&TemporarySession=1";

std::string AboutPage(const std::string& cell)
{
    // Only the Version cell varies between cases, so each case differs only in the text the client
    // searches the page for.
    return "<!DOCTYPE html>\n<html>\n<head>\n<title>Kestrine Administration: About</title>\n</head>\n"
           "<body>\n<table><tr><td>Version</td><td>" + cell + "</td></tr></table>\n</body>\n</html>\n";
}

// Chunk sizes that cut a reply at random places.
std::vector<int> RandomChunks(unsigned seed, size_t size)
{
    // A fixed seed gives the same cut points on every run, so a seed named by SCOPED_TRACE can be
    // replayed exactly.
    std::mt19937 rng(seed);
    std::vector<int> chunks;
    // Sizes are drawn from 1 to 40 until they cover the reply, so the last chunk may reach past
    // its end: for a 10-byte reply, draws of 7 and 6 give {7, 6}, 13 bytes in all.
    for (size_t at = 0; at < size;) {
        const int n = std::uniform_int_distribution<int>(1, 40)(rng);
        chunks.push_back(n);
        at += n;
    }
    return chunks;
}

// Shared fixture: one client for store S1 at a fixed admin URL with no trace file, whose requests
// are recorded by a canned transport that plays queued replies in order.
class StoreAdminTest : public ::testing::Test {
protected:
    StoreAdminTest() : client("http://store.test/mm5/admin.vnx", "S1", "admin", "Secret 1!", nullptr)
    {
        // From here on posts go to the canned transport; the queued replies and the Sent() record
        // both depend on this.
        client.HttpClient()->SetRequestFactory(&transport);
    }

    // Posts counts every request sent since the fixture was built, across all calls in a test, so
    // expected counts accumulate from case to case.
    size_t Posts() const { return transport.Sent().size(); }
    std::string Body(size_t i) const { return transport.Sent()[i].body; }
    std::string Object(size_t i) const { return transport.Sent()[i].objectName; }

    // Queues a reply that fails when sent, so that post ends with the connection error and no body
    // is read.
    void Refuse()
    {
        SCannedReply refused;
        refused.sendError = "HttpSendRequest() Failure: The attempt to connect to the server failed.";
        transport.AddReply(refused);
    }

    CCannedHttpTransport transport;
    CStoreClient client;
};

TEST_F(StoreAdminTest, PlatformVersionFromTheAboutScreen)
{
    // Each case queues one reply per post the client is expected to make, and the post count shows
    // how far it searched: a "Kestrine 10." cell ends after one post, a "Kestrine 9" cell after
    // two, a Production Release or unknown cell takes all three. "Production Release 8" reads as
    // 5.08. A cell with no dot after 10, or nothing known, gives result 1 with version 0; only a
    // refused last post gives result 0, while a refused first post just moves on to the next.
    const struct {
        const char* name;
        std::vector<std::string> replies;  // one per post; "" refuses the post
        double version;
        int result;
        size_t posts;
    } cases[] = {
        {"version 10", {AboutPage("Kestrine 10.05.00 ")}, 10.05, 1, 1},
        {"version 9", {AboutPage("Kestrine 9.07 "), AboutPage("Kestrine 9.07 ")}, 9.07, 1, 2},
        {"version 9.0", {AboutPage("Kestrine 9.00.00 "), AboutPage("Kestrine 9.00.00 ")}, 9.0, 1, 2},
        {"production release", {AboutPage("Production Release 8"), AboutPage("Production Release 8"),
                                AboutPage("Production Release 8")}, 5.08, 1, 3},
        {"no dot after 10", {AboutPage("Kestrine 10 "), AboutPage("Kestrine 10 "), AboutPage("Kestrine 10 ")},
         0.0, 1, 3},
        {"nothing known", {AboutPage("Something else"), AboutPage("Something else"), AboutPage("x")}, 0.0, 1, 3},
        {"first post refused", {"", AboutPage("Kestrine 9.07 ")}, 9.07, 1, 2},
        {"last post refused", {AboutPage("x"), AboutPage("x"), ""}, 0.0, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own client and transport, so no version cached by an earlier case
        // reaches this one.
        CStoreClient fresh("http://store.test/mm5/admin.vnx", "S1", "admin", "Secret 1!", nullptr);
        CCannedHttpTransport replies;
        fresh.HttpClient()->SetRequestFactory(&replies);
        for (const std::string& r : c.replies) {
            // An empty entry queues a timed-out send instead of a page.
            if (r.empty()) {
                SCannedReply refused;
                refused.sendError = "HttpSendRequest() Failure: The request has timed out.";
                replies.AddReply(refused);
            } else {
                // Each page arrives in 9-byte chunks, so the version cell is split between chunks
                // and must still be found.
                replies.AddReply(r, {9});
            }
        }
        // Starting at -5 shows that GetStoreVersion writes the output in every case, 0.0 when
        // nothing was recognized or the post failed.
        double version = -5;
        EXPECT_EQ(c.result, fresh.GetStoreVersion(&version));
        EXPECT_NEAR(c.version, version, 1e-9);
        ASSERT_EQ(c.posts, replies.Sent().size());
        // Every post, first or third, carries the same About body; the store sees no difference
        // between them.
        for (const SSentRequest& sent : replies.Sent())
            EXPECT_EQ(kAbout, sent.body);

        // Cached once the store answered; asked again after a failure.
        version = -5;
        // This extra reply is posted only when the first call failed: a version the store gave is
        // cached and returned without a post. For "last post refused" (result 0) the second call
        // posts once more, reads 10.01, and the count becomes 3 + 1 = 4.
        replies.AddReply(AboutPage("Kestrine 10.01.00 "));
        EXPECT_EQ(1, fresh.GetStoreVersion(&version));
        EXPECT_NEAR(c.result ? c.version : 10.01, version, 1e-9);
        EXPECT_EQ(c.posts + (c.result ? 0 : 1), replies.Sent().size());
    }
}

TEST_F(StoreAdminTest, VersionAfterAdministrationPagesIsNotCached)
{
    // A login page in place of the About screen means the session was denied; three are queued
    // because the client posts the About screen up to three times.
    const std::string login = "<title>Kestrine Administration: Login</title>";
    for (int i = 0; i < 3; ++i)
        transport.AddReply(login);
    double version = -5;
    // Denial gives result 0, version 0.0 and the Access Denied text.
    EXPECT_EQ(0, client.GetStoreVersion(&version));
    EXPECT_EQ(0.0, version);
    EXPECT_STREQ("Access Denied", client.ErrorText());

    // Nothing is listed and the next call asks the store again.
    for (int i = 0; i < 3; ++i)
        transport.AddReply(login);
    // LoadStoreList has no version to route by, so it repeats the three About posts; all are
    // denied, no store list request follows, and the list stays empty at six posts.
    CStoreEntryList stores(1);
    client.LoadStoreList(&stores);
    EXPECT_EQ(0, stores.GetCount());
    EXPECT_EQ(6u, Posts());
    // A version of 0 also makes IsModuleInstalled read the platform version again, three more
    // posts, and report 0.
    EXPECT_EQ(0, client.IsModuleInstalled(0));
    EXPECT_EQ(9u, Posts());
}

// Posts the About screen until the client knows the version.
void TeachVersion(CCannedHttpTransport& transport, CStoreClient& client, const std::string& cell, int posts)
{
    // The count must match how many About screens this cell needs; an extra page would be left
    // queued as the reply to the next call.
    for (int i = 0; i < posts; ++i)
        transport.AddReply(AboutPage(cell));
    double version = 0;
    // ASSERT in a void helper only leaves the helper; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(1, client.GetStoreVersion(&version));
}

TEST_F(StoreAdminTest, StoreListByPlatformVersion)
{
    // A Production Release cell routes the store list to the navigation screen on the admin page,
    // while 9.0 and 10.05 use the JSON StoreList query on json.vnx; posts is how many About
    // screens each cell needs.
    const struct { const char* cell; int posts; const char* object; const char* screen; } cases[] = {
        {"Production Release 99", 3, "mm5/admin.vnx?x=1", "Screen=LNAV"},
        {"Kestrine 9.00.00 ", 2, "mm5/json.vnx", "Function=StoreList%5FLoad%5FQuery"},
        {"Kestrine 10.05.00 ", 1, "mm5/json.vnx", "Function=StoreList%5FLoad%5FQuery"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        // The URL carries a query so the test sees it kept for the admin page and dropped for
        // json.vnx.
        CStoreClient fresh("http://store.test/mm5/admin.vnx?x=1", "S1", "admin", "Secret 1!", nullptr);
        CCannedHttpTransport replies;
        fresh.HttpClient()->SetRequestFactory(&replies);
        TeachVersion(replies, fresh, c.cell, c.posts);
        replies.AddReply("<html></html>");
        CStoreEntryList stores(1);
        fresh.LoadStoreList(&stores);
        // The About posts plus exactly one store list post, answered by the empty page.
        ASSERT_EQ(static_cast<size_t>(c.posts + 1), replies.Sent().size());
        EXPECT_EQ(c.object, replies.Sent().back().objectName);
        EXPECT_NE(std::string::npos, replies.Sent().back().body.find(c.screen));
        // After the JSON call the client points back at the admin page, query included.
        EXPECT_STREQ("http://store.test/mm5/admin.vnx?x=1", fresh.CurrentUrl());
    }
}

TEST_F(StoreAdminTest, ModuleSearchAndAssignmentByVersion)
{
    // Version thresholds: module search uses the JSON ModuleList query from 9.0 and the module
    // screen below it; assignment uses Action=MMIN from 10.0 and the store module screen,
    // Action=SMOD, below it. Passing the version skips the About screen, so each case is one post.
    const struct { const char* name; std::function<void()> call; const char* object; const char* screen; } cases[] = {
        {"search 8.99", [&] { client.IsModuleInstalled(8.99); }, "mm5/admin.vnx", "Screen=MOBE"},
        {"search 9.0", [&] { client.IsModuleInstalled(9.0); }, "mm5/json.vnx", "Function=ModuleList%5FLoad%5FQuery"},
        {"assign 9.99", [&] { client.AssignModule("S1", 17, 9.99); }, "mm5/admin.vnx", "Action=SMOD"},
        {"assign 10.0", [&] { client.AssignModule("S1", 17, 10.0); }, "mm5/admin.vnx", "Action=MMIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport.AddReply("<html></html>");
        c.call();
        EXPECT_EQ(c.object, transport.Sent().back().objectName);
        EXPECT_NE(std::string::npos, transport.Sent().back().body.find(c.screen));
    }
    // Version 0 reads the platform version first, and a failure stops there.
    for (int i = 0; i < 3; ++i)
        Refuse();
    client.AssignModule("S1", 17, 0);
    EXPECT_EQ(7u, Posts());
    // Once 10.00 is learned, version 0 uses it with no About post and takes the 10.0 route.
    TeachVersion(transport, client, "Kestrine 10.00.00 ", 1);
    transport.AddReply("<html></html>");
    client.AssignModule("S1", 17, 0);
    EXPECT_NE(std::string::npos, Body(Posts() - 1).find("Action=MMIN"));
}

TEST_F(StoreAdminTest, EveryScreenSendsItsFieldsInOrder)
{
    // stores, version and id are outputs the calls write; only the request each call sends is
    // checked here.
    CStoreEntryList stores(1);
    double version = 0;
    int id = 0;
    // Golden bodies compared byte for byte, field order included. The store code S-2 goes out as
    // S%2D2, and the module filter is matched as literal bytes with its nested escapes.
    const struct { const char* name; std::function<void()> call; const char* object; std::string fields; } cases[] = {
        {"navigation", [&] { client.LoadStoreListFromLinks(&stores); }, "mm5/admin.vnx",
         "&Screen=LNAV&Expanded=STOR%3A"},
        {"json store list", [&] { client.LoadStoreListFromJson(&stores); }, "mm5/json.vnx",
         "&Session_Type=admin&Function=StoreList%5FLoad%5FQuery&Sort=code"},
        {"json module list", [&] { client.FindModuleJson(); }, "mm5/json.vnx",
         "&Session_Type=admin&Function=ModuleList%5FLoad%5FQuery"
         "&Filter=search%253Acode%2525253ACO%2525253Atandrel%25257Cname%2525253ACO%2525253Atandrel&Count=1"},
        {"module screen", [&] { client.FindModuleScreen(); }, "mm5/admin.vnx",
         "&Screen=MOBE&Have_List_Fields=1&Module_Show_Code=1&Module_Show_Name=1&Module_Search=tandrel"},
        {"module version", [&] { client.GetModuleVersion(&version, &id); }, "mm5/admin.vnx", "&Screen=DOMN"},
        {"store module screen", [&] { client.AssignModuleToStore("S-2", 17); }, "mm5/admin.vnx",
         "&Store_Code=S%2D2&Action=SMOD&Screen=SMOD&Module_Type=util&Module_Code[1]=tandrel"
         "&Module_Assigned[1]=Yes&Module_ID[1]=17&Modules[1]:assigned=Yes&Modules[1]:id=17"
         "&Module_Count=1&StoreModule_Install_ID=17"},
        {"module manager", [&] { client.InstallModuleManager("S1", 17); }, "mm5/admin.vnx",
         "&Store_Code=S1&Action=MMIN&Screen=MODM&ModuleManager_Install_ID=17"},
        {"assignment without ids", [&] { client.AssignModuleWithoutIds("S1"); }, "mm5/admin.vnx",
         "&Store_Code=S1&Action=SMOD&Screen=SMOD&Module_Type=util&Module_Code[1]=tandrel"
         "&Module_Assigned[1]=Yes&Module_Count=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport.AddReply("<html></html>");
        c.call();
        // Every body starts with the credentials and ends with the TemporarySession field PostForm
        // appends.
        EXPECT_EQ(std::string(kCredentials) + c.fields + "&TemporarySession=1", transport.Sent().back().body);
        EXPECT_EQ(c.object, transport.Sent().back().objectName);
        // Content-Length must equal the body actually sent, and the form type is the only other
        // header.
        EXPECT_EQ("Content-Length: " + std::to_string(transport.Sent().back().body.size()) +
                      "\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                  transport.Sent().back().headers);
        // JSON calls leave the client back on the admin URL.
        EXPECT_STREQ("http://store.test/mm5/admin.vnx", client.CurrentUrl());
    }
}

std::string WriteModuleFile(const char* path, const std::string& content)
{
    // Binary mode, so CR LF and NUL bytes in the content reach the file unchanged on every
    // platform.
    FILE* f = fopen(path, "wb");
    // Returns a message instead of asserting so the caller's ASSERT_EQ reports it; an empty string
    // means the file was written.
    if (f == nullptr)
        return "cannot write";
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    return "";
}

// The body as the layout lists it, with the boundary the generator gives
// after srand(seed).
std::string GoldenUpload(unsigned seed, const char* action, const std::string& content, std::string* type)
{
    // Three rand() values after srand(seed) build the boundary, joined as c, b, a after twenty
    // dashes; the test reseeds with the same value just before the upload so the client draws the
    // same three.
    srand(seed);
    const int a = rand(), b = rand(), c = rand();
    const std::string boundary = "--------------------" + std::to_string(c) + std::to_string(b) + std::to_string(a);
    *type = "multipart/form-data; boundary=" + boundary;
    // Ten text parts in the order the client writes them; the password goes out as typed, without
    // the form encoding.
    const char* fields[][2] = {
        {"Module_Module", "modules/util/tandrel5.vnx"}, {"UserName", "admin"}, {"Password", "Secret 1!"},
        {"TemporarySession", "1"}, {"Action", action}, {"Screen", "MODS"}, {"FileUpload_Type", "Module"},
        {"FileUpload_Overwrite", "Yes"}, {"Module_Active", "Yes"}, {"Edit_Module", "tandrel"},
    };
    std::string body;
    // Each text part: boundary line, disposition naming the field, a blank line, the value, CR LF.
    for (const auto& f : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + f[0] + "\"\r\n\r\n" + f[1] + "\r\n";
    // The file part comes last, named FileUpload_File with the module's file name and a binary
    // type, then the closing boundary with its trailing dashes.
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"FileUpload_File\"; filename=\"tandrel5.vnx\"\r\n"
            "Content-Type: application/x-binary\r\n\r\n" + content + "\r\n--" + boundary + "--\r\n";
    // The post appends the TemporarySession field after the closing boundary even for a multipart
    // body.
    return body + "&TemporarySession=1";
}

TEST_F(StoreAdminTest, UploadSendsTheMultipartLayoutByteForByte)
{
    const char path[] = "storeadmin-module.vnx";
    // An embedded NUL, CR LF, a "--" like a boundary line and a high byte; sizeof - 1 keeps the
    // NUL but drops the literal's terminator.
    const char binary[] = "MODULE\0version=5.0300\r\n--\xFF\n";
    // Install sends Action=IMOD and upgrade UMOD; the empty module shows an upload with nothing
    // between the file part's headers and the closing boundary.
    const struct { const char* name; std::string content; bool upgrade; } cases[] = {
        {"binary module", std::string(binary, sizeof binary - 1), false},
        {"empty module", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ("", WriteModuleFile(path, c.content));
        std::string type;
        const std::string golden = GoldenUpload(77, c.upgrade ? "UMOD" : "IMOD", c.content, &type);
        // Reseed right before the call: any rand() between here and the upload would shift the
        // boundary and fail the golden comparison.
        srand(77);
        transport.AddReply("<html><body>Module 'tandrel' installed</body></html>");
        // The page that answers has no Status: callers check the version instead.
        EXPECT_EQ(0, c.upgrade ? client.UpgradeModule(path) : client.InstallModule(path));
        const SSentRequest& sent = transport.Sent().back();
        // Compared whole, so a single stray byte in any part fails.
        EXPECT_TRUE(golden == sent.body) << sent.body;
        // Content-Length counts every byte of the multipart body, the appended field included, and
        // the type carries the boundary.
        EXPECT_EQ("Content-Length: " + std::to_string(golden.size()) + "\r\nContent-Type: " + type + "\r\n",
                  sent.headers);
        EXPECT_EQ("mm5/admin.vnx", sent.objectName);
    }
    // Removed so a later run starts without the module file.
    remove(path);
}

TEST_F(StoreAdminTest, UnreadableModuleFilePostsNothing)
{
    // A missing file fails before any post, and the error names the path as given.
    EXPECT_EQ(0, client.InstallModule("no-such-dir/tandrel5.vnx"));
    EXPECT_STREQ("Unable to open 'no-such-dir/tandrel5.vnx'", client.ErrorText());

    // A kernel attribute file claims a page and holds a few bytes: a short
    // read, which must not upload a partial module.
#ifdef _WIN32
    const char* shortFile = "Z:\\sys\\devices\\system\\cpu\\online";
#else
    const char* shortFile = "/sys/devices/system/cpu/online";
#endif
    // The short-read check runs only where this file can be opened.
    FILE* probe = fopen(shortFile, "rb");
    if (probe != nullptr) {
        fclose(probe);
        // A marker text: if it is unchanged afterwards, the upgrade did not stop on a short read
        // and the check below is skipped.
        client.SetError("earlier");
        const int result = client.UpgradeModule(shortFile);
        const std::string error = client.ErrorText();
        if (error != "earlier") {  // some systems report the true size
            EXPECT_EQ(0, result);
            // The error must start with the short-read message for this path; its tail gives the
            // byte counts.
            EXPECT_EQ(0u, error.find(std::string("Unable to read '") + shortFile + "': only ")) << error;
        }
    }
    // No request went out in any branch above.
    EXPECT_EQ(0u, Posts());
}

// A line break in the login or password would end its part of the
// multipart body early; the upload is refused before anything is read or
// sent.
TEST(StoreAdminUpload, CredentialsWithLineBreaksAreRefused)
{
    // A CR LF pair in the password, a lone LF in the login and a lone CR in the password, each
    // refused.
    const struct { const char* login; const char* password; } cases[] = {
        {"admin", "Secret\r\n--boundary"},
        {"admin\n", "Secret"},
        {"admin", "Sec\rret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        CCannedHttpTransport transport;
        CStoreClient client("http://store.test/mm5/admin.vnx", "S1", c.login, c.password, nullptr);
        client.HttpClient()->SetRequestFactory(&transport);
        // The module path does not exist, yet the error is the line-break one: the credentials are
        // checked before the file is opened.
        EXPECT_EQ(0, client.InstallModule("no-such-dir/tandrel5.vnx"));
        EXPECT_STREQ("The store login and password cannot contain line breaks", client.ErrorText());
        EXPECT_EQ(0u, transport.Sent().size());
    }
}

// Recorded navigation page with anchors in both cases and quoted either way. Only links carrying
// Edit_Store become entries: the code is its value up to the next '&', the name is the link text
// with inner tags removed and entities left as written. An empty Edit_Store still gives an entry
// with an empty code; the Home and Stores links are skipped.
const char kNavigation[] =
    "<!DOCTYPE html>\n<html>\n<head>\n<title>Kestrine Administration: Navigation</title>\n</head>\n<body>\n"
    "<a href=\"admin.vnx?Screen=HOME\">Home</a>\n"
    "<A HREF='admin.vnx?Screen=SFNT&amp;Expanded=STOR:'>Stores</A>\n"
    "<a name=\"store_S1\" href=\"admin.vnx?Screen=SFNT&Edit_Store=S1&Store_Code=S1\">Main Store</a>\n"
    "<a href=\"admin.vnx?Screen=SFNT&Edit_Store=OUTLET\">The <b>Outlet</b> &amp; more</a>\n"
    "<a href=\"admin.vnx?Edit_Store=\">Nameless</a>\n"
    "</body>\n</html>\n";

std::string Entries(CStoreEntryList& list)
{
    std::string out;
    // Walks the list with its own GetFirst/GetNext cursor, writing code=name| per entry in list
    // order.
    for (CStoreEntry* e = list.GetFirst(); e; e = list.GetNext())
        out += std::string(e->code) + "=" + e->name + "|";
    return out;
}

TEST_F(StoreAdminTest, StoreListFromRecordedRepliesInRandomChunks)
{
    // Recorded JSON with a tab after each colon. Entry 2 has no name and is left out, the bare 7
    // in the array is not an object and is skipped, and escaped quotes are decoded. The escaped
    // e-acute comes out two ways: in the code as the UTF-8 bytes C3 A9, in the name as the single
    // byte E9.
    const std::string json =
        "{\"success\":\t1,\"data\":\t{\"total_count\":\t3,\"start_offset\":\t0,\"data\":\t["
        "{\"id\":\t1,\"code\":\t\"S1\",\"name\":\t\"Main Store\"},"
        "{\"id\":\t2,\"code\":\t\"S2\"},"
        "{\"id\":\t3,\"code\":\t\"S\\u00e93\",\"name\":\t\"Caf\\u00e9 \\\"Nord\\\"\"},"
        "7]}}";
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        CStoreEntryList links(1), listed(1);
        // The same seed cuts both replies, and every cut must give the same entries.
        transport.AddReply(kNavigation, RandomChunks(seed, sizeof kNavigation));
        EXPECT_EQ(0, client.LoadStoreListFromLinks(&links));  // a page has no Status
        EXPECT_EQ("S1=Main Store|OUTLET=The Outlet &amp; more|=Nameless|", Entries(links));

        transport.AddReply(json, RandomChunks(seed, json.size()));
        // Unlike the page, the JSON list reports success with 1.
        EXPECT_EQ(1, client.LoadStoreListFromJson(&listed)) << client.ErrorText();
        // The name in the programs' code page; the code as the store wrote
        // it, since it goes back to the store in every request.
        EXPECT_EQ("S1=Main Store|S\xC3\xA9" "3=Caf\xE9 \"Nord\"|", Entries(listed));
    }
}

// An entry the list cannot take (its node allocation fails) is freed, not
// lost: after every failing allocation nothing outlives the connection.
// (Entries are plain heap blocks; the sanitized build's leak check sees
// those.)
TEST(StoreAdminAllocations, AFailedAllocationLeavesNoStoreEntryBehind)
{
    // Two stores, so the sweep also covers adding an entry to a list that already holds one.
    const std::string json = "{\"data\":{\"data\":[{\"code\":\"S1\",\"name\":\"Main\"},"
                             "{\"code\":\"S2\",\"name\":\"Outlet\"}]}}";
    for (int fromJson = 0; fromJson < 2; ++fromJson) {
        SCOPED_TRACE(fromJson ? "json" : "links");
        long failures = 0;
        // Each round fails the allocation at a later point, counting from 0, until a round
        // finishes without bad_alloc; every round before it must leak nothing.
        for (long count = 0;; ++count) {
            // Taken before the scope, so the transport, client and list built inside are counted
            // and must be gone again when it closes.
            const long before = FailingAllocations::Live();
            bool failed = false;
            {
                CCannedHttpTransport transport;
                CStoreClient client("http://store.test/mm5/admin.vnx", "S1", "admin", "Secret 1!", nullptr);
                client.HttpClient()->SetRequestFactory(&transport);
                transport.AddReply(fromJson ? json : std::string(kNavigation));
                CStoreEntryList stores(1);
                FailingAllocations::FailAfter(count);
                try {
                    if (fromJson)
                        client.LoadStoreListFromJson(&stores);
                    else
                        client.LoadStoreListFromLinks(&stores);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
                // Failures are turned off before the checks below, whose strings allocate, and
                // before the destructors run.
                FailingAllocations::FailAfter(-1);
                if (!failed) {
                    EXPECT_EQ(fromJson ? "S1=Main|S2=Outlet|" : "S1=Main Store|OUTLET=The Outlet &amp; more|=Nameless|",
                              Entries(stores));
                }
            }
            if (!failed)
                break;
            ++failures;
            // Live count back where it was: every entry allocated before the failure was freed
            // with the connection.
            ASSERT_EQ(before, FailingAllocations::Live()) << "after failing allocation " << count;
        }
        // More than three failing rounds shows the sweep went through several allocation points,
        // not only the first.
        EXPECT_GT(failures, 3);
    }
}

TEST_F(StoreAdminTest, StoreListFailuresGiveTheirTexts)
{
    // Parse failures start with one text, a well-formed reply without a data array with another;
    // an error code in the JSON or an attention page title gives the account text instead.
    const struct { const char* name; std::string reply; const char* error; } cases[] = {
        {"malformed", "{\"success\":1,\"data\":", "Error parsing store list information: "},
        {"empty", "", "Error parsing store list information: "},
        {"no data", "{\"success\":\t1}", "There was a problem looking for store information: "},
        {"data not an array", "{\"data\":{\"data\":{\"code\":\"S1\"}}}",
         "There was a problem looking for store information: "},
        {"attention code", "{\"success\":0,\"error_code\":\"access\\u005Fdenied\",\"error_message\":\"x\"}",
         "Access Denied"},
        {"attention page", "<title>Kestrine Administration: Change Password</title>", "Account password has expired"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStoreEntryList stores(1);
        transport.AddReply(c.reply);
        EXPECT_EQ(0, client.LoadStoreListFromJson(&stores));
        EXPECT_EQ(0, stores.GetCount());
        const std::string error = client.ErrorText();
        // find == 0 checks that the error starts with the expected text; what follows it varies.
        EXPECT_EQ(0u, error.find(c.error)) << error;
        if (std::string(c.error).find("problem") != std::string::npos) {
            // The "problem" texts end with a newline.
            EXPECT_EQ('\n', error.back());
        }
        // Failure also leaves the client back on the admin URL.
        EXPECT_STREQ("http://store.test/mm5/admin.vnx", client.CurrentUrl());
    }
}

TEST_F(StoreAdminTest, ModuleSearchFromRecordedRepliesInRandomChunks)
{
    // JSON counts as found only when an entry holds a nonempty module path written with a tab
    // after the colon, as the store writes it; the same path without the tab is not found. The
    // screen form finds the module when the table holds a row with its code.
    const struct { const char* name; bool json; std::string reply; int found; } cases[] = {
        {"json, installed", true,
         "{\"success\":\t1,\"data\":\t{\"total_count\":\t1,\"start_offset\":\t0,\"data\":\t[{\"id\":\t17,"
         "\"code\":\t\"tandrel\",\"name\":\t\"Tandrel Connector\",\"module\":\t\"modules/util/tandrel5.vnx\","
         "\"version\":\t\"5.0200\"}]}}",
         1},
        {"json, empty module", true, "{\"data\":\t{\"data\":\t[{\"module\":\t\"\"}]}}", 0},
        {"json, without tab", true, "{\"data\":{\"data\":[{\"module\":\"modules/util/tandrel5.vnx\"}]}}", 0},
        {"json, none", true, "{\"success\":\t1,\"data\":\t{\"total_count\":\t0,\"data\":\t[]}}", 0},
        {"screen, installed", false,
         "<html><head><title>Kestrine Administration: Modules</title></head><body><table>"
         "<tr><td>tandrel</td><td>Tandrel Connector</td></tr></table></body></html>",
         1},
        {"screen, none", false,
         "<html><head><title>Kestrine Administration: Modules</title></head><body><table></table></body></html>", 0},
    };
    for (const auto& c : cases) {
        for (unsigned seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(seed));
            // Ten seeds cut the reply differently; the answer must not depend on where a chunk
            // ends.
            transport.AddReply(c.reply, RandomChunks(seed, c.reply.size()));
            EXPECT_EQ(c.found, c.json ? client.FindModuleJson() : client.FindModuleScreen());
        }
    }
    // An error code in the reply wins over a tab-written module field that would otherwise count
    // as found, and gives the sessions text.
    transport.AddReply("{\"error_code\":\"too\\u005Fmany\\u005Fsessions\",\"module\":\t\"m\"}");
    EXPECT_EQ(0, client.FindModuleJson());
    EXPECT_STREQ("There are no available Kestrine administrative sessions", client.ErrorText());
}

TEST_F(StoreAdminTest, ModuleVersionAndInstallId)
{
    // The connector reply in 20-byte chunks: the root's version attribute gives the module
    // version, the Status message the install id.
    transport.AddReply("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TandrelResponse version=\"5.0200\">\n"
                       "<Status success=\"1\" message=\"17\"/>\n</TandrelResponse>\n",
                       {20});
    double version = -1;
    int id = -1;
    ASSERT_EQ(1, client.GetModuleVersion(&version, &id)) << client.ErrorText();
    EXPECT_DOUBLE_EQ(5.02, version);
    EXPECT_EQ(17, id);
    // ModuleVersionUnits turns 5.02 into 50200, a whole number of ten-thousandths.
    EXPECT_EQ(50200, ModuleVersionUnits(version));

    // Not installed: the screen is an administration page without a Status.
    transport.AddReply("<html><body><p>Screen not available</p></body></html>");
    // Without a Status the call fails and leaves both outputs as they were.
    EXPECT_EQ(0, client.GetModuleVersion(&version, &id));
    EXPECT_DOUBLE_EQ(5.02, version);
    EXPECT_EQ(17, id);
}

TEST(ModuleVersionUnits, RoundsToTheNearestUnit)
{
    // Truncation would read 5.02 as 50199 and upgrade a current module on
    // every run.
    ASSERT_EQ(50199, static_cast<int>(5.02 * 10000));
    // Each case rounds to the nearest ten-thousandth: 5.0299 stays 50299, and 4.99999, 49999.9
    // units, rounds up to 50000.
    const struct { double version; int units; } cases[] = {
        {5.02, 50200}, {5.03, 50300}, {5.0299, 50299}, {5.1, 51000}, {0.0, 0}, {10.0, 100000}, {4.99999, 50000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(c.units, ModuleVersionUnits(c.version));
    }
}

}  // namespace
