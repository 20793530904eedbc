// The administration screens and the module installation over real WinInet
// against the store simulator, in each platform version's form.
#include "store/StoreClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "StoreSim.h"

namespace {

using storesim::Json;

// WriteModule creates this file in the working directory and TearDown deletes it after each test,
// so an install or upgrade always reads the version written by the same test.
const char kModuleFile[] = "storeadmin-sim-module.vnx";

// Joins each entry as code=name followed by a bar, in list order, so the expected strings below
// also check the order: OUT then S1 gives "OUT=Outlet Store|S1=Main Store|", and an empty list
// gives "".
std::string Entries(CStoreEntryList& list)
{
    std::string out;
    for (CStoreEntry* e = list.GetFirst(); e; e = list.GetNext())
        out += std::string(e->code) + "=" + e->name + "|";
    return out;
}

class StoreAdminSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The simulator's port comes from a number file; zero means it could not be read, and the
        // test stops rather than connect to port 0.
        m_port = storesim::ReadNumberFile("port");
        ASSERT_NE(0, m_port) << "the store simulator is not running (STORESIM_DIR)";
        // Each test begins from the simulator's default state, so data written by an earlier test
        // cannot leak in.
        ASSERT_TRUE(Control("reset", "{}").ok);
    }

    void TearDown() override { remove(kModuleFile); }

    storesim::Reply Control(const std::string& what, const char* json = nullptr)
    {
        return storesim::Control(m_port, what, json);
    }

    // A store S1 (module not yet assigned) and a second store, on the
    // given platform version.
    void LoadState(const char* platform, bool installed, const char* reportVersion = "")
    {
        // snprintf truncates anything past 1024 bytes, which would leave unterminated JSON and
        // fail the state assertion; the platform and report version are the only variable parts.
        // With installed true the module reads version 5.0200 with install id 17, otherwise an
        // empty version and id 0.
        char state[1024];
        snprintf(state, sizeof state,
                 "{\"login\": \"admin\", \"password\": \"Secret 1!\","
                 " \"platform\": {\"version\": \"%s\", \"patches\": [\"core-6\"]},"
                 " \"module\": {\"installed\": %s, \"version\": \"%s\", \"install_id\": %d,"
                 " \"report_version\": \"%s\"},"
                 " \"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", \"module_assigned\": false},"
                 " {\"code\": \"OUT\", \"name\": \"Outlet Store\", \"module_assigned\": false}]}",
                 platform, installed ? "true" : "false", installed ? "5.0200" : "", installed ? 17 : 0,
                 reportVersion);
        // A failed ASSERT here returns only from this helper, so the calling test goes on running,
        // though the failure is recorded.
        ASSERT_TRUE(Control("state", state).ok);
    }

    std::unique_ptr<CStoreClient> NewClient(int port = 0)
    {
        // A port of zero selects the simulator's port; the refused-port case passes the closed
        // port instead.
        const std::string url = "http://127.0.0.1:" + std::to_string(port ? port : m_port) + "/mm5/admin.vnx";
        // The store code and credentials match the login and password that LoadState writes into
        // the simulator.
        return std::unique_ptr<CStoreClient>(new CStoreClient(url.c_str(), "S1", "admin", "Secret 1!", nullptr));
    }

    void AddFault(const char* rule) { ASSERT_TRUE(Control("faults", rule).ok); }

    static void WriteModule(const char* version)
    {
        FILE* f = fopen(kModuleFile, "wb");
        ASSERT_NE(nullptr, f);
        // With version 5.0300 the file holds 25 bytes of opening line, 16 of version line, 11 of
        // closing line and the NUL from fputc, 53 in all, the size the install test expects the
        // upload to report.
        fprintf(f, "<module code=\"tandrel\">\r\nversion=%s\r\n</module>\r\n", version);
        fputc(0, f);
        fclose(f);
    }

    // Fields that the store did not read in any request since the reset.
    std::string Unread()
    {
        // Reads the whole journal, every request since the last reset or clear, and appends each
        // unread field name with a trailing space; an empty result means the store read every
        // field that was posted.
        Json journal(Control("journal").body);
        std::string names;
        for (CJsonNode* entry : Json::Elements(journal.Root())) {
            for (CJsonNode* n : Json::Elements(Json::Member(entry, "unread")))
                names += std::string(static_cast<CJsonString*>(n)->GetText(nullptr)) + " ";
        }
        return names;
    }

    std::string StoreField(const char* code, const char* field)
    {
        // Reads fresh state on each call; boolean fields come back as "1" or "0", which is what
        // the assignment checks compare.
        Json state(Control("state").body);
        return Json::Text(Json::FindBy(Json::Member(state.Root(), "stores"), "code", code), field);
    }

    std::string ModuleField(const char* field)
    {
        Json state(Control("state").body);
        return Json::Text(Json::Member(state.Root(), "module"), field);
    }

    int m_port = 0;
};

TEST_F(StoreAdminSimTest, StoreListInEachVersionForm)
{
    const struct { const char* platform; double version; const char* entries; const char* script; } cases[] = {
        {"10.05.00", 10.05, "OUT=Outlet Store|S1=Main Store|", "json.vnx"},
        {"9.07", 9.07, "OUT=Outlet Store|S1=Main Store|", "json.vnx"},
        {"5.08", 5.08, "S1=Main Store|OUT=Outlet Store|", "admin.vnx"},
    };
    // Each platform case resets and reloads, because LoadState replaces the whole state and the
    // platform version decides which script serves the list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        ASSERT_TRUE(Control("reset", "{}").ok);
        LoadState(c.platform, true);
        auto client = NewClient();
        double version = 0;
        ASSERT_EQ(1, client->GetStoreVersion(&version)) << client->ErrorText();
        // A three-part version such as 10.05.00 is reported as the number 10.05.
        EXPECT_NEAR(c.version, version, 1e-9);
        CStoreEntryList stores(1);
        client->LoadStoreList(&stores);
        EXPECT_EQ(c.entries, Entries(stores)) << client->ErrorText();
        // The last journal entry is the store list request, so this checks which script the client
        // chose: json.vnx on 9.07 and later, admin.vnx on 5.08.
        EXPECT_EQ(c.script, Json::Text(Json(Control("journal/last").body).Root(), "script"));
        EXPECT_EQ("", Unread());
    }
}

TEST_F(StoreAdminSimTest, InstallAssignAndCheckThePatch)
{
    LoadState("5.02", false);
    WriteModule("5.0300");
    auto client = NewClient();
    double platform = 0;
    ASSERT_EQ(1, client->GetStoreVersion(&platform)) << client->ErrorText();
    EXPECT_NEAR(5.02, platform, 1e-9);
    // With the module not installed, IsModuleInstalled answers 0 for platform 5.02.
    EXPECT_EQ(0, client->IsModuleInstalled(platform));

    client->InstallModule(kModuleFile);
    Json upload(Control("journal/last").body);
    CJsonNode* file = Json::Elements(Json::Member(upload.Root(), "files")).at(0);
    // The uploaded name is not the local kModuleFile name; the test expects tandrel5.vnx on
    // platform 5.02.
    EXPECT_EQ("tandrel5.vnx", Json::Text(file, "filename"));
    EXPECT_EQ("application/x-binary", Json::Text(file, "content_type"));
    EXPECT_EQ("53", Json::Text(file, "size"));
    EXPECT_EQ(1, client->IsModuleInstalled(platform));

    double module = 0;
    int installId = 0;
    ASSERT_EQ(1, client->GetModuleVersion(&module, &installId)) << client->ErrorText();
    // GetModuleVersion now reports the version written to the file, 5.0300, which
    // ModuleVersionUnits turns into 50300.
    EXPECT_EQ(50300, ModuleVersionUnits(module));
    EXPECT_EQ(17, installId);

    EXPECT_EQ("", Unread());

    // The connector answers only once the module is assigned to the store.
    EXPECT_EQ(0, client->CheckPatch("core-6"));
    // Clearing the journal makes the final Unread cover only the assignment and the patch checks
    // that follow it.
    ASSERT_TRUE(Control("journal/clear", "{}").ok);
    client->AssignModule("S1", installId, platform);
    EXPECT_EQ("1", StoreField("S1", "module_assigned"));
    // Only the store named in the call is assigned; OUT keeps "0".
    EXPECT_EQ("0", StoreField("OUT", "module_assigned"));
    EXPECT_EQ(1, client->CheckPatch("core-6")) << client->ErrorText();
    EXPECT_EQ(0, client->CheckPatch("core-7"));
    EXPECT_EQ("", Unread());
}

TEST_F(StoreAdminSimTest, UpgradeOnlyAnOlderModuleAndSeeAWrongVersion)
{
    // Versions are compared in units: 5.0200 from LoadState is 50200, below this 50300, so every
    // case upgrades.
    const int required = 50300;
    const struct { const char* file; const char* reported; bool upgrade; int after; } cases[] = {
        {"5.0300", "", true, 50300},
        {"5.0300", "5.0100", true, 50100},  // the store claims another version afterwards
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        ASSERT_TRUE(Control("reset", "{}").ok);
        // With an empty report version the store reports the uploaded 5.0300 after the upgrade;
        // with 5.0100 it reports that instead, so the later comparison sees a version still below
        // the requirement.
        LoadState("10.05.00", true, c.reported);
        WriteModule(c.file);
        auto client = NewClient();
        ASSERT_EQ(1, client->IsModuleInstalled(0)) << client->ErrorText();
        double module = 0;
        int installId = 0;
        ASSERT_EQ(1, client->GetModuleVersion(&module, &installId)) << client->ErrorText();
        // Guards the upgrade as a caller would: only a module older than the requirement is
        // replaced.
        ASSERT_LT(ModuleVersionUnits(module), required);
        client->UpgradeModule(kModuleFile);
        ASSERT_EQ(1, client->GetModuleVersion(&module, &installId)) << client->ErrorText();
        EXPECT_EQ(c.after, ModuleVersionUnits(module));
        // In the 5.0100 case both sides are false, which is how a caller sees that the upgrade did
        // not take.
        EXPECT_EQ(c.after >= required, ModuleVersionUnits(module) >= required);
        EXPECT_EQ("", Unread());
    }

    // A module at exactly the required version is not older: 5.0200 is 50200.
    ASSERT_TRUE(Control("reset", "{}").ok);
    // No LoadState follows this reset, so the query reads the simulator's default module.
    auto client = NewClient();
    double module = 0;
    int installId = 0;
    ASSERT_EQ(1, client->GetModuleVersion(&module, &installId)) << client->ErrorText();
    EXPECT_FALSE(ModuleVersionUnits(module) < 50200);
}

TEST_F(StoreAdminSimTest, AssignmentInEachForm)
{
    // LoadState installs the module with id 17, so assigning id 17 marks S1 while id 16 leaves it
    // unassigned; the screen depends on the platform, SMOD on 9.07 and MODM on 10.05.00.
    const struct { const char* platform; const char* screen; int installId; const char* assigned; } cases[] = {
        {"9.07", "SMOD", 17, "1"},
        {"10.05.00", "MODM", 17, "1"},
        {"9.07", "SMOD", 16, "0"},
        {"10.05.00", "MODM", 16, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + std::to_string(c.installId));
        ASSERT_TRUE(Control("reset", "{}").ok);
        LoadState(c.platform, true);
        auto client = NewClient();
        // The platform argument is 0 here, yet the expected screen still differs by the platform
        // loaded into the store.
        client->AssignModule("S1", c.installId, 0);
        EXPECT_EQ(c.screen, Json::Text(Json(Control("journal/last").body).Root(), "screen"));
        EXPECT_EQ(c.assigned, StoreField("S1", "module_assigned"));
        EXPECT_EQ("", Unread());
    }
}

TEST_F(StoreAdminSimTest, AttentionPagesBrokenJsonAndRefusedPorts)
{
    auto client = NewClient();
    // The fault turns the ABOU screen into the license page, and the client reports that page's
    // text as its error.
    AddFault("{\"fault\": \"attention\", \"screen\": \"ABOU\", \"page\": \"license\", \"times\": 0}");
    double version = -1;
    EXPECT_EQ(0, client->GetStoreVersion(&version));
    EXPECT_STREQ("Account must accept license agreement", client->ErrorText());
    ASSERT_TRUE(Control("faults/clear", "{}").ok);
    ASSERT_EQ(1, client->GetStoreVersion(&version)) << client->ErrorText();
    // Once the faults are cleared the same client works again, and the default state reports
    // platform 9.07.
    EXPECT_NEAR(9.07, version, 1e-9);

    // Each case targets the store list query: an attention page, JSON cut short, an empty body,
    // and a success reply without data. The parse texts go on with details, so only their starts
    // are compared.
    const struct { const char* fault; const char* error; } cases[] = {
        {"{\"fault\": \"attention\", \"function\": \"StoreList_Load_Query\", \"page\": \"twofactor\", \"style\": \"json\"}",
         "Account requires two-factor authentication"},
        {"{\"fault\": \"replace\", \"function\": \"StoreList_Load_Query\", \"body\": \"{\\\"success\\\":1,\\\"data\\\":{\"}",
         "Error parsing store list information: "},
        {"{\"fault\": \"replace\", \"function\": \"StoreList_Load_Query\", \"body\": \"\"}",
         "Error parsing store list information: "},
        {"{\"fault\": \"replace\", \"function\": \"StoreList_Load_Query\", \"body\": \"{\\\"success\\\":1}\"}",
         "There was a problem looking for store information: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        AddFault(c.fault);
        CStoreEntryList stores(1);
        client->LoadStoreList(&stores);
        EXPECT_EQ(0, stores.GetCount());
        // find returning 0 means the error text begins with the expected prefix; any other
        // position, or npos, fails.
        EXPECT_EQ(0u, std::string(client->ErrorText()).find(c.error)) << client->ErrorText();
    }
    AddFault("{\"fault\": \"attention\", \"function\": \"ModuleList_Load_Query\", \"page\": \"sessions\", \"style\": \"json\"}");
    EXPECT_EQ(0, client->IsModuleInstalled(0));
    EXPECT_STREQ("There are no available Kestrine administrative sessions", client->ErrorText());

    // A port with nothing listening, published by the simulator, so WinInet's connect fails.
    const int closed = storesim::ReadNumberFile("closed_port");
    ASSERT_NE(0, closed);
    auto refused = NewClient(closed);
    const char kRefused[] = "HttpSendRequest() Failure: The attempt to connect to the server failed.";
    EXPECT_EQ(0, refused->GetStoreVersion(&version));
    EXPECT_STREQ(kRefused, refused->ErrorText());
    CStoreEntryList stores(1);
    refused->LoadStoreList(&stores);
    EXPECT_EQ(0, stores.GetCount());
    WriteModule("5.0300");
    // InstallModule reports the connect failure with the same text as the version query.
    EXPECT_EQ(0, refused->InstallModule(kModuleFile));
    EXPECT_STREQ(kRefused, refused->ErrorText());
    // Both outputs start at 7, so the last check shows that a failed query leaves the install id
    // untouched.
    double module = 7;
    int installId = 7;
    EXPECT_EQ(0, refused->GetModuleVersion(&module, &installId));
    EXPECT_EQ(7, installId);
}

}  // namespace
