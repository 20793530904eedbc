// Engine tests against the two simulators that the ctest fixtures start
// for this executable: tools/qbsim (through the registered COM proxy under
// Wine, a socket in the native build) and tools/storesim (WinInet under
// Wine, a socket in the native build). Each test loads the company and the
// store it needs and reads both sides' state and journals afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/MemoryRegistry.h"
#include "common/ProgramSettings.h"
#include "common/Registry.h"
#include "common/StoreProfile.h"
#include "common/TextCompare.h"
#include "support/QBSim.h"
#include "support/StoreSimControl.h"
#include "support/TempPath.h"
#include "sync/RecordingSyncWindow.h"
#include "sync/SyncEngine.h"

namespace sim {

// Every match of a regular expression's first group, in order.
inline std::vector<std::string> Matches(const std::string& text, const std::string& pattern)
{
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (std::sregex_iterator at(text.begin(), text.end(), re), end; at != end; ++at)
        found.push_back((*at)[1].str());
    return found;
}

// The object of a JSON text that holds the given text, as a text: from
// the '{' before it to its matching '}'. Empty when there is none.
inline std::string ObjectAround(const std::string& json, const std::string& inside)
{
    size_t at = json.find(inside);
    if (at == std::string::npos)
        return std::string();
    int depth = 0;
    size_t start = at;
    while (start > 0) {
        --start;
        if (json[start] == '}')
            ++depth;
        else if (json[start] == '{' && depth-- == 0)
            break;
    }
    depth = 0;
    for (size_t end = start; end < json.size(); ++end) {
        if (json[end] == '{')
            ++depth;
        else if (json[end] == '}' && --depth == 0)
            return json.substr(start, end - start + 1);
    }
    return std::string();
}

}  // namespace sim

class SimulatedSync : public ::testing::Test {
protected:
    SimulatedSync() : m_previousRegistry(SetRegistryApi(&m_registry)), m_profile(&m_settings)
    {
        m_logPath = UniqueTempPath("simulated-sync", ".log");
        std::remove(m_logPath.c_str());
        CRegKeyHolder program;
        program.Create(RegCurrentUser(), kProgramKeyPath);
    }
    ~SimulatedSync() override
    {
        m_engine.reset();
        SetRegistryApi(m_previousRegistry);
        std::remove(m_logPath.c_str());
    }

    void SetUp() override
    {
        ASSERT_TRUE(qbsim::UseInThisProcess()) << "the QuickBooks simulator is not running (QBSIM_DIR)";
        m_storePort = storesim::Port();
        ASSERT_NE(0, m_storePort) << "the store simulator is not running (STORESIM_DIR)";
        ASSERT_TRUE(qbsim::ClearFaults());
        ASSERT_NE("", StoreControl("reset", "{}"));

        m_profile.m_logFile = m_logPath;
        m_profile.m_merchantName = "Main Store";
        m_profile.m_merchantUrl = storesim::AdminUrl();
        m_profile.m_merchantCode = "S1";
        m_profile.m_merchantLogin = "admin";
        m_profile.m_merchantPassword = "Secret 1!";
        m_profile.m_productAccountCogs = "80000011-1600000000";
        m_profile.m_productAccountIncome = "80000010-1600000000";
        m_profile.m_productTaxableTaxCode = "80000001-1600000000";
        m_profile.m_productNonTaxableTaxCode = "80000002-1600000000";
        m_profile.m_orderSyncFlags = 0;
        m_profile.m_productSyncDirection = 3;
        m_profile.m_customerSyncDirection = 3;
        m_profile.m_customerSyncFlags = 0;
        m_profile.m_customerSyncResolution = 0;
        m_profile.m_version = 1.69;
    }

    // The company: the standard accounts and tax codes, the definitions of
    // this store's association fields, and the given customers (JSON
    // objects, comma-separated). QuickBooks' clock is the machine's, in UTC
    // like the tests.
    void LoadCompany(const std::string& customers, const std::string& more = std::string())
    {
        ForgetAgreements();
        const std::string owner = QB_OWNER_ID;
        const std::string state =
            "{\"state\": {\"utc_offset\": \"+00:00\", \"host\": {\"SupportedQBXMLVersion\": [\"1.0\", \"2.0\", "
            "\"2.1\", \"3.0\", \"8.0\", \"12.0\", \"13.0\"]},"
            "\"accounts\": [{\"ListID\": \"80000010-1600000000\", \"Name\": \"Merchandise Sales\", \"AccountType\": "
            "\"Income\"}, {\"ListID\": \"80000011-1600000000\", \"Name\": \"Cost of Goods Sold\", \"AccountType\": "
            "\"CostOfGoodsSold\"}, {\"ListID\": \"80000020-1600000000\", \"Name\": \"Accounts Receivable\", "
            "\"AccountType\": \"AccountsReceivable\"}],"
            "\"sales_tax_codes\": [{\"ListID\": \"80000001-1600000000\", \"Name\": \"Tax\", \"IsTaxable\": true}, "
            "{\"ListID\": \"80000002-1600000000\", \"Name\": \"Non\", \"IsTaxable\": false}],"
            "\"data_ext_defs\": [" +
            Definition(SyncIdName(), "[\"Customer\", \"Item\", \"Invoice\", \"SalesReceipt\", \"SalesOrder\"]") +
            ", " + Definition(SyncIvName(), "[\"Item\"]") + ", " + Definition(SyncCiName(), "[\"Customer\"]") +
            ", {\"OwnerID\": \"0\", \"DataExtName\": \"Color\", \"DataExtType\": \"STR255TYPE\", \"AssignToObject\": "
            "[\"Customer\", \"Item\"]}],"
            "\"customers\": [" +
            customers + "]" + more + "}}";
        qbsim::Reply reply = qbsim::Control("load", state);
        ASSERT_TRUE(reply.ok) << reply.error << reply.result;
    }
    // A QuickBooks customer of the company, with a "SyncID-" when syncId is
    // not empty.
    std::string QBCustomer(const std::string& listID, const std::string& name, const std::string& syncId,
                           const std::string& extra = std::string()) const
    {
        std::string customer = "{\"ListID\": \"" + listID + "\", \"Name\": \"" + name + "\"" + extra;
        if (!syncId.empty())
            customer += ", \"DataExtRet\": [{\"OwnerID\": \"" + std::string(QB_OWNER_ID) + "\", \"DataExtName\": \"" +
                        SyncIdName() + "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"" + syncId + "\"}]";
        return customer + "}";
    }
    // A non-inventory item of the company, linked to a store product when
    // syncId is not empty.
    std::string Item(const std::string& listID, const std::string& name, const std::string& price,
                     const std::string& syncId, const std::string& extra = std::string()) const
    {
        std::string item = "{\"ListID\": \"" + listID + "\", \"_kind\": \"ItemNonInventory\", \"Name\": \"" + name +
                           "\", \"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": "
                           "{\"Price\": \"" + price + "\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}" +
                           extra;
        if (!syncId.empty())
            item += ", \"DataExtRet\": [{\"OwnerID\": \"" + std::string(QB_OWNER_ID) + "\", \"DataExtName\": \"" +
                    SyncIdName() + "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"" + syncId + "\"}]";
        return item + "}";
    }
    void LoadItems(const std::string& items, const std::string& customers = std::string())
    {
        LoadCompany(customers, ", \"items\": [" + items + "]");
    }
    // The store S1 with the given customers, products and orders (JSON
    // objects).
    void LoadStore(const std::string& customers, const std::string& products = std::string(),
                   const std::string& orders = std::string())
    {
        const std::string state =
            "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": {\"version\": \"9.07.00\"}, "
            "\"module\": {\"installed\": true, \"version\": \"5.0200\", \"install_id\": 17}, "
            "\"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", \"module_assigned\": true, "
            "\"customers\": [" +
            customers + "], \"products\": [" + products + "], \"orders\": [" + orders + "]}]}";
        ASSERT_NE("", StoreControl("state", state));
        ASSERT_NE("", StoreControl("journal/clear", "{}"));
    }

    // The document's mappings without the one to the transaction's number.
    void MapNoRefNumber(int mappings)
    {
        CFieldMappingList& list = m_profile.GetFieldMappings(mappings);
        for (CFieldMapping* mapping = list.GetFirst(); mapping != nullptr; mapping = list.GetNext()) {
            if (TextEqualsNoCase(mapping->GetQBField(), "refnumber")) {
                list.Remove(LIST_CURSOR);
                if (list.OwnsElements())
                    list.DeleteElement(mapping);
                return;
            }
        }
    }

    // A new company: what the profile kept of pairs in an earlier one (a
    // case before, with records of the same ids) is none of its.
    void ForgetAgreements()
    {
        const std::map<std::string, std::string> kept = m_profile.m_agreements;
        for (const auto& agreement : kept) {
            m_profile.m_agreements.erase(agreement.first);
            m_profile.SaveAgreement(agreement.first);
        }
    }

    std::string SyncIdName() const { return "SyncID-" + m_profile.GetStoreCode(); }
    // A record's "SyncID-" value, "" without one. (A store customer's id is
    // Base64: no regular expression for it.)
    std::string SyncIdOf(const std::string& record) const
    {
        size_t at = record.find("\"DataExtName\": \"" + SyncIdName() + "\"");
        if (at == std::string::npos)
            return std::string();
        const std::string key = "\"DataExtValue\": \"";
        at = record.find(key, at);
        if (at == std::string::npos)
            return std::string();
        at += key.size();
        return record.substr(at, record.find('"', at) - at);
    }
    std::string SyncIvName() const { return "SyncIV-" + m_profile.GetStoreCode(); }
    std::string SyncCiName() const { return "SyncCI-" + m_profile.GetStoreCode(); }

    CSyncEngine& MakeEngine(CSyncWindow* window, int notifyCode = REFRESH_SHOW_COUNTERS)
    {
        m_engine.reset();
        m_engine = std::make_unique<CSyncEngine>(m_profile, window, notifyCode);
        m_engine->SetTransports(qbsim::ProcessorFactory(), qbsim::HttpRequestFactory());
        return *m_engine;
    }
    // One run of a new engine, stamped as both programs stamp theirs.
    int RunOnce(CSyncWindow* window = nullptr)
    {
        CSyncEngine& engine = MakeEngine(window);
        const int result = RunAndStamp(engine);
        // The session ends with the engine, as after every run.
        m_engine.reset();
        return result;
    }

    // A control request to the store simulator; its reply body, "" on failure.
    std::string StoreControl(const std::string& what, const std::string& json)
    {
        return storesim::Call("POST", what, json);
    }
    std::string StoreState() { return StoreControl("state", ""); }
    std::string CompanyState() { return qbsim::State(); }

    // The connector actions (or administration screens) the store received.
    std::vector<std::string> StoreActions()
    {
        std::vector<std::string> actions;
        const std::string journal = StoreControl("journal", "");
        const std::regex re("\"action\": \"([A-Z0-9]*)\",\\s*\"screen\": \"([A-Za-z0-9_]*)\"");
        for (std::sregex_iterator at(journal.begin(), journal.end(), re), end; at != end; ++at)
            actions.push_back((*at)[1].length() ? (*at)[1].str() : "screen " + (*at)[2].str());
        return actions;
    }
    // The request element of every request QuickBooks processed, in order
    // ("BeginSession" for a session's start).
    std::vector<std::string> QBRequests()
    {
        std::vector<std::string> requests;
        const std::string journal = qbsim::Journal();
        const std::regex re("\"op\": \"(BeginSession|ProcessRequest)\"|<(\\w+)Rq[ >/]");
        bool wantElement = false;
        for (std::sregex_iterator at(journal.begin(), journal.end(), re), end; at != end; ++at) {
            if ((*at)[1].matched) {
                if ((*at)[1].str() == "BeginSession")
                    requests.push_back("BeginSession");
                wantElement = (*at)[1].str() == "ProcessRequest";
            } else if (wantElement && (*at)[2].str() != "QBXMLMsgs") {
                requests.push_back((*at)[2].str() + "Rq");
                wantElement = false;
            }
        }
        return requests;
    }
    // Each request of both journals as (time, name), in one list by time:
    // QuickBooks' calls as in QBRequests, the store's as in StoreActions.
    std::vector<std::string> BothJournals()
    {
        std::vector<std::pair<double, std::string>> entries;
        const std::string qb = qbsim::Journal();
        const std::regex qbRe("\"time\": ([0-9.e+]+),\\s*\"op\": \"(BeginSession|ProcessRequest)\"");
        std::vector<std::string> requests = QBRequests();
        size_t next = 0;
        for (std::sregex_iterator at(qb.begin(), qb.end(), qbRe), end; at != end && next < requests.size(); ++at)
            entries.push_back({std::stod((*at)[1].str()), "QB " + requests[next++]});
        const std::string store = StoreControl("journal", "");
        const std::regex storeRe("\"time\": ([0-9.e+]+),");
        std::vector<std::string> actions = StoreActions();
        next = 0;
        for (std::sregex_iterator at(store.begin(), store.end(), storeRe), end; at != end && next < actions.size(); ++at)
            entries.push_back({std::stod((*at)[1].str()), "store " + actions[next++]});
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> names;
        for (const auto& entry : entries)
            names.push_back(entry.second);
        return names;
    }
    void ClearJournals()
    {
        qbsim::Control("clear_journal");
        StoreControl("journal/clear", "{}");
    }

    // The store's record whose key holds the value, "" when none does.
    std::string StoreRecord(const std::string& key, const std::string& value)
    {
        return sim::ObjectAround(StoreState(), "\"" + key + "\": \"" + value + "\"");
    }
    // The first value of a field in a record's JSON text, "<none>" without
    // one.
    static std::string Field(const std::string& object, const std::string& name)
    {
        std::vector<std::string> values = sim::Matches(object, "\"" + name + "\": \"?([^\",}\\n]*)");
        return values.empty() ? std::string("<none>") : values[0];
    }

    // The log's lines that are the line, or that start with start.
    size_t Logged(const std::string& line) const
    {
        const std::vector<std::string> lines = LogLines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
    size_t LoggedStart(const std::string& start) const
    {
        size_t n = 0;
        for (const std::string& line : LogLines())
            n += line.compare(0, start.size(), start) == 0;
        return n;
    }
    // The log's lines without their timestamps.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_logPath);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line.size() >= 22 && line[0] == '[' && line[20] == ']' ? line.substr(22) : line);
        }
        return lines;
    }

    qbsim::CApartmentScope m_apartment;
    CMemoryRegistry m_registry;
    CRegistryApi* m_previousRegistry;
    CProgramSettings m_settings;
    CStoreProfile m_profile;
    std::string m_logPath;
    int m_storePort = 0;
    std::unique_ptr<CSyncEngine> m_engine;

private:
    static std::string Definition(const std::string& name, const std::string& objects)
    {
        return "{\"OwnerID\": \"" + std::string(QB_OWNER_ID) + "\", \"DataExtName\": \"" + name +
               "\", \"DataExtType\": \"STR255TYPE\", \"AssignToObject\": " + objects + "}";
    }
};
