// What the engine tests share: a profile that passes the configuration
// check, in an in-memory registry, with a log file of its own; the engine
// built over a scripted QuickBooks processor and canned store replies.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/CannedHttpRequest.h"
#include "common/MemoryRegistry.h"
#include "common/ProgramSettings.h"
#include "common/Registry.h"
#include "common/StoreProfile.h"
#include "quickbooks/FakeQBProcessor.h"
#include "support/TempPath.h"
#include "sync/RecordingSyncWindow.h"
#include "sync/SyncEngine.h"

class SyncTest : public ::testing::Test {
protected:
    SyncTest() : m_previousRegistry(SetRegistryApi(&m_registry)), m_profile(&m_settings)
    {
        m_logPath = UniqueTempPath("sync-engine", ".log");
        std::remove(m_logPath.c_str());
        m_profile.m_logFile = m_logPath;
        m_profile.m_merchantName = "Demo Store";
        m_profile.m_merchantUrl = "http://store.test/admin.php";
        m_profile.m_merchantCode = "DEMO";
        m_profile.m_qbFile = "C:\\Company.qbw";
        m_profile.m_productAccountCogs = "80000001-1";
        m_profile.m_productAccountIncome = "80000002-1";
        m_profile.m_productTaxableTaxCode = "10000-1";
        m_profile.m_productNonTaxableTaxCode = "20000-1";
        m_profile.m_orderSyncFlags = 0;
        m_profile.m_productSyncDirection = 3;
        m_profile.m_customerSyncDirection = 3;
        m_profile.m_version = 1.69;
        // The program key exists in every installation: counters are saved
        // into it, never create it.
        CRegKeyHolder program;
        program.Create(RegCurrentUser(), kProgramKeyPath);
    }
    ~SyncTest() override
    {
        m_engine.reset();
        SetRegistryApi(m_previousRegistry);
        std::remove(m_logPath.c_str());
    }

    CSyncEngine& MakeEngine(CSyncWindow* window, int notifyCode = REFRESH_SHOW_COUNTERS)
    {
        m_engine = std::make_unique<CSyncEngine>(m_profile, window, notifyCode);
        m_engine->SetTransports(&m_qb, &m_http);
        return *m_engine;
    }

    // The log's lines without their timestamps ("[MM/DD/YYYY hh:mm:ss] ").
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
    std::string LogText() const
    {
        std::ifstream in(m_logPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The first request element of every request QuickBooks received.
    std::vector<std::string> QBRequestNames() const
    {
        std::vector<std::string> names;
        for (const std::string& request : m_qb.Requests()) {
            std::vector<std::string> elements = CFakeQBProcessorFactory::RequestElements(request);
            names.push_back(elements.empty() ? std::string("?") : elements.front());
        }
        return names;
    }

    CMemoryRegistry m_registry;
    CRegistryApi* m_previousRegistry;
    CProgramSettings m_settings;
    CStoreProfile m_profile;
    std::string m_logPath;
    CFakeQBProcessorFactory m_qb;
    CCannedHttpTransport m_http;
    std::unique_ptr<CSyncEngine> m_engine;
};

// A connector reply around the given elements.
inline std::string ConnectorReply(const std::string& inner)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TandrelResponse version=\"5.0200\">\n" + inner +
           "\n</TandrelResponse>\n";
}

// The "Tandrel_Action" of every post the store received, in order.
inline std::vector<std::string> StoreActions(const CCannedHttpTransport& http)
{
    std::vector<std::string> actions;
    for (const SSentRequest& sent : http.Sent()) {
        const std::string key = "Tandrel_Action=";
        size_t at = sent.body.find(key);
        actions.push_back(at == std::string::npos ? std::string("?") : sent.body.substr(at + key.size(), 4));
    }
    return actions;
}
