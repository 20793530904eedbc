// The run frame against both simulators: the requests of a run in order on
// both sides, the schema upgrade, the module upgrade, a QuickBooks that
// cannot be reached and unique customer names against QuickBooks' own
// "name in use".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sync/SimulatedSync.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(SimulatedSync, ARunsRequestsComeInOrderOnBothSides)
{
    LoadCompany("");
    LoadStore("");
    // An old profile: the definitions still carry their first names.
    qbsim::Control("load", "{\"state\": {\"utc_offset\": \"+00:00\", \"data_ext_defs\": ["
                           "{\"OwnerID\": \"" + std::string(QB_OWNER_ID) + "\", \"DataExtName\": \"Kestrine ID\", "
                           "\"DataExtType\": \"STR255TYPE\", \"AssignToObject\": [\"Customer\", \"Item\"]}, "
                           "{\"OwnerID\": \"" + std::string(QB_OWNER_ID) + "\", \"DataExtName\": \"Kestrine Inventory\", "
                           "\"DataExtType\": \"STR255TYPE\", \"AssignToObject\": [\"Item\"]}]}}");
    ClearJournals();
    m_profile.m_version = 1.0;
    m_profile.m_merchantMaintenanceMode = 1;
    EXPECT_EQ(1, RunOnce());
    EXPECT_EQ((Lines{"BeginSession", "HostQueryRq", "DataExtDefModRq", "DataExtDefModRq", "DataExtDefModRq",
                     "DataExtDefModRq", "DataExtDefModRq", "DataExtDefAddRq", "DataExtDefModRq"}),
              QBRequests());
    EXPECT_EQ((Lines{"QB BeginSession", "QB HostQueryRq", "store MNT1", "QB DataExtDefModRq", "QB DataExtDefModRq",
                     "QB DataExtDefModRq", "QB DataExtDefModRq", "QB DataExtDefModRq", "store screen ABOU",
                     "store screen ABOU", "QB DataExtDefAddRq", "QB DataExtDefModRq", "store MNT0"}),
              BothJournals());
    const std::string company = CompanyState();
    EXPECT_NE(std::string::npos, company.find("\"DataExtName\": \"" + SyncIdName() + "\""));
    EXPECT_NE(std::string::npos, company.find("\"DataExtName\": \"" + SyncIvName() + "\""));
    EXPECT_EQ(std::string::npos, company.find("Kestrine ID"));
    EXPECT_DOUBLE_EQ(1.69, m_profile.m_version);

    // Up to date: no renames, no assignments, only the definitions check.
    ClearJournals();
    EXPECT_EQ(1, RunOnce());
    EXPECT_EQ((Lines{"BeginSession", "HostQueryRq", "DataExtDefAddRq", "DataExtDefModRq"}), QBRequests());
    EXPECT_EQ((Lines{"MNT1", "screen ABOU", "screen ABOU", "MNT0"}), StoreActions());
    const Lines log = LogLines();
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ((Lines{"Starting Synchronization: Main Store", "Product Synchronization: Begin",
                     "Product Synchronization: Normal Completion", "Customer Synchronization: Begin",
                     "Customer Synchronization: Normal Completion", "End Synchronization: Main Store"}),
              Lines(log.end() - 6, log.end()));
}

TEST_F(SimulatedSync, AQuickBooksThatCannotBeReachedStopsBeforeTheStore)
{
    LoadCompany("");
    LoadStore("");
    ClearJournals();
    m_profile.m_merchantMaintenanceMode = 1;
    ASSERT_TRUE(qbsim::AddFault("{\"call\": \"BeginSession\", \"kind\": \"hresult\", \"hresult\": 2147746826}"));
    CRecordingSyncWindow window(true, false);
    EXPECT_EQ(0, RunOnce(&window));
    ASSERT_EQ(1u, window.Lines("error: ").size());
    EXPECT_EQ(window.Lines("error: ")[0].substr(7), LogLines().back());
    EXPECT_TRUE(StoreActions().empty());
}

struct ModuleCase {
    const char* name;
    const char* fileVersion;  // the version the uploaded file names
    int required;
    const char* aboutFault;   // fault rule for the About screen, or null
    int result;
    Lines log;               // lines between the start and the phases
    Lines actions;
};

const ModuleCase kModuleCases[] = {
    {"upgraded", "5.0300", 50300, nullptr, 1,
     {"Attempting to upgrade Vant Tandrel Connector module from v5.02 to v5.03", "Upgrade successful"},
     {"screen ABOU", "screen ABOU", "screen DOMN", "screen MODS", "screen DOMN"}},
    {"still too old", "5.0250", 50300, nullptr, 0,
     {"Attempting to upgrade Vant Tandrel Connector module from v5.02 to v5.03",
      "Upgrade failed.  Please manually upgrade or install the Vant Tandrel Connector module"},
     {"MNT1", "screen ABOU", "screen ABOU", "screen DOMN", "screen MODS", "screen DOMN", "MNT0"}},
    {"current", "5.0300", 50200, nullptr, 1, {}, {"screen ABOU", "screen ABOU", "screen DOMN"}},
    {"version unknown", "5.0300", 50300, "{\"fault\": \"attention\", \"page\": \"login\", \"screen\": \"ABOU\", \"times\": 0}", 1,
     {"Unable to determine Kestrine version.  Please manually upgrade the Vant Tandrel Connector module"},
     {"screen ABOU", "screen ABOU", "screen ABOU"}},
};

TEST_F(SimulatedSync, TheConnectorModuleIsUpgradedWhenTooOld)
{
    const std::string modulePath = m_logPath + ".vnx";
    for (const ModuleCase& c : kModuleCases) {
        SCOPED_TRACE(c.name);
        LoadCompany("");
        LoadStore("");
        if (c.aboutFault != nullptr)
            StoreControl("faults", c.aboutFault);
        std::FILE* file = std::fopen(modulePath.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fprintf(file, "tandrel connector module version=%s\n", c.fileVersion);
        std::fclose(file);
        m_settings.m_moduleFile = modulePath;
        m_settings.m_moduleVersion = c.required;
        m_profile.m_merchantMaintenanceMode = c.result == 0 ? 1 : 0;
        std::remove(m_logPath.c_str());
        // Attended: a failed upgrade ends the run without a completion
        // dialog, so it is shown in the "Error" box.
        CRecordingSyncWindow window(true, false);
        EXPECT_EQ(c.result, RunOnce(&window));
        EXPECT_EQ(c.result == 0 ? Lines{"error: " + c.log.back()} : Lines{}, window.Lines("error: "));
        EXPECT_EQ(static_cast<size_t>(c.result), window.Lines("completion").size());
        Lines log = LogLines();
        Lines between;
        for (size_t i = 1; i < log.size() && log[i].find("Synchronization: Begin") == std::string::npos; ++i)
            between.push_back(log[i]);
        EXPECT_EQ(c.log, between);
        Lines actions = StoreActions();
        EXPECT_EQ(c.actions, actions);
        StoreControl("faults/clear", "{}");
    }
    std::remove(modulePath.c_str());
}

TEST_F(SimulatedSync, ANameInUseIsTriedWithNumbersUpToTen)
{
    // The 35-character name and its first nine numbered forms are taken.
    const std::string name = "Northwind Traders International Co";
    const std::string base = name.substr(0, 30);
    std::string customers = QBCustomer("80000100-1", name, "");
    for (int i = 1; i <= 9; ++i) {
        char numbered[64];
        std::snprintf(numbered, sizeof numbered, "%s %03d", base.c_str(), i);
        customers += ", " + QBCustomer("80000" + std::to_string(200 + i) + "-1", numbered, "");
    }
    LoadCompany(customers);
    CSyncEngine& engine = MakeEngine(nullptr);
    ASSERT_EQ(1, engine.ConnectQuickBooks());

    CQBCustomer customer(nullptr);
    std::snprintf(customer.m_name, sizeof customer.m_name, "%s", name.c_str());
    EXPECT_EQ(1, engine.AddQBCustomerUniqueName(customer));
    EXPECT_EQ(base + " 010", customer.m_name);
    EXPECT_NE(std::string::npos, CompanyState().find("\"Name\": \"" + base + " 010\""));

    CQBCustomer again(nullptr);
    std::snprintf(again.m_name, sizeof again.m_name, "%s", name.c_str());
    EXPECT_EQ(0, engine.AddQBCustomerUniqueName(again));
    EXPECT_EQ(base + " 010", again.m_name);
    EXPECT_NE(std::string::npos, std::string(engine.Session().GetLastError()).find("is already in use"));
}

}  // namespace

namespace {

// Only QuickBooks' "name in use" leads to a numbered name: after any other
// failure of the add the customer must not reach QuickBooks under a name
// it was never meant to have (the next run would add it again under its
// own name, and both would stay).
TEST_F(SimulatedSync, OnlyANameInUseLeadsToANumberedName)
{
    const char* faults[] = {
        "{\"kind\": \"hresult\", \"call\": \"ProcessRequest\", \"request\": \"CustomerAddRq\", \"hresult\": \"0x80040408\"}",
        "{\"kind\": \"status\", \"request\": \"CustomerAddRq\", \"statusCode\": 3180}",
    };
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        LoadCompany("");
        CSyncEngine& engine = MakeEngine(nullptr);
        ASSERT_EQ(1, engine.ConnectQuickBooks());
        ASSERT_TRUE(qbsim::AddFault(fault));
        CQBCustomer customer(nullptr);
        std::snprintf(customer.m_name, sizeof customer.m_name, "%s", "Ann Lee");
        EXPECT_EQ(0, engine.AddQBCustomerUniqueName(customer));
        EXPECT_STREQ("Ann Lee", customer.m_name);
        EXPECT_EQ(std::string::npos, CompanyState().find("Ann Lee"));
        ASSERT_TRUE(qbsim::ClearFaults());
        // The fault is gone: the customer is added under its own name.
        EXPECT_EQ(1, engine.AddQBCustomerUniqueName(customer));
        EXPECT_STREQ("Ann Lee", customer.m_name);
    }
}

// The same holds between numbered names: once "X 001" fails for another
// reason than the name, no "X 002" is tried.
TEST_F(SimulatedSync, ANumberedNameFailingForAnotherReasonEndsTheTries)
{
    LoadCompany(QBCustomer("80000301-1", "Ann Lee", ""));
    CSyncEngine& engine = MakeEngine(nullptr);
    ASSERT_EQ(1, engine.ConnectQuickBooks());
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"CustomerAddRq\", \"statusCode\": 3180, "
                                "\"nth\": 2}"));
    ClearJournals();
    CQBCustomer customer(nullptr);
    std::snprintf(customer.m_name, sizeof customer.m_name, "%s", "Ann Lee");
    EXPECT_EQ(0, engine.AddQBCustomerUniqueName(customer));
    EXPECT_STREQ("Ann Lee 001", customer.m_name);
    const std::vector<std::string> requests = QBRequests();
    EXPECT_EQ(2, std::count(requests.begin(), requests.end(), "CustomerAddRq"));
    EXPECT_EQ(std::string::npos, CompanyState().find("Ann Lee 00"));
}

}  // namespace

namespace {

// A run that stopped after adding the QuickBooks customer of an order's
// store customer and before linking it leaves the customer unlinked; the
// next run finds it by name for the order and links it then, so that the
// customer phase does not take it for a customer of QuickBooks' own and
// make a second store customer (and then a second QuickBooks customer).
TEST_F(SimulatedSync, AnOrdersUnlinkedCustomerFoundByNameIsLinked)
{
    LoadCompany(QBCustomer("80000100-1", "ann", ""));
    const std::string store =
        "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": {\"version\": \"9.07.00\"}, "
        "\"module\": {\"installed\": true, \"version\": \"5.0200\", \"install_id\": 17}, "
        "\"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", \"module_assigned\": true, "
        "\"customers\": [{\"id\": 1, \"login\": \"ann\", \"bill_fname\": \"Ann\", \"bill_lname\": \"Lee\"}], "
        "\"products\": [{\"id\": 5, \"code\": \"MUG\", \"name\": \"Mug\", \"price\": 4}], "
        "\"orders\": [{\"id\": 11, \"date\": 1700000000, \"cust_id\": 1, \"bill_fname\": \"Ann\", "
        "\"bill_lname\": \"Lee\", \"pay_method\": \"Check\", "
        "\"items\": [{\"product_id\": 5, \"code\": \"MUG\", \"name\": \"Mug\", \"price\": 4, \"quantity\": 2}]}]}]}";
    ASSERT_NE("", StoreControl("state", store));
    m_profile.m_orderSyncFlags = 1;
    m_profile.GetDefaultPaymentMapping()->m_account = "80000020-1600000000";
    m_profile.m_customerSyncDirection = 0;
    m_profile.m_customerSyncFlags = 0x1 | 0x2;
    ASSERT_EQ(1, RunOnce()) << ::testing::PrintToString(LogLines());

    const std::string company = CompanyState();
    const std::string ann = sim::ObjectAround(company, "\"Name\": \"ann\"");
    EXPECT_NE(std::string::npos, ann.find("\"DataExtName\": \"" + SyncIdName() + "\""));
    EXPECT_NE(std::string::npos, ann.find("\"DataExtValue\": \"1\""));
    EXPECT_EQ(1u, sim::Matches(company, "\"Name\": \"(ann[^\"]*)\"").size());
    const std::string state = StoreState();
    EXPECT_TRUE(sim::Matches(state, "\"login\": \"(customer[0-9]*)\"").empty()) << state;
    EXPECT_NE(std::string::npos, sim::ObjectAround(state, "\"login\": \"ann\"").find("\"qb_listid\": \"80000100-1\""));
}

}  // namespace
