// What the order and product phase tests share: a profile in an in-memory
// registry with a log file of its own, the store simulator (started once
// per test program, its state replaced per test) and a small QuickBooks
// company, and the engine over both. Native build only: the simulator is
// started from the test.
#pragma once

#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/MemoryRegistry.h"
#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "sync/MiniQuickBooks.h"
#include "sync/RecordingSyncWindow.h"
#include "sync/StoreSimHarness.h"
#include "sync/SyncEngine.h"

// The accounts and tax codes the profile names.
#define TAXABLE "TAX-1"
#define NON_TAXABLE "NON-1"

class PhaseTest : public ::testing::Test {
protected:
    static storesim::Simulator* Sim()
    {
        static storesim::Simulator sim("phases", "{\"stores\": [{\"code\": \"S1\"}]}");
        return &sim;
    }

    PhaseTest()
        : m_previousRegistry(SetRegistryApi(&m_registry)), m_profile(&m_settings), m_http(Sim()->Port()),
          m_window(true, true)
    {
        static int serial = 0;
        m_logPath = ::testing::TempDir() + "phase-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".log";
        std::remove(m_logPath.c_str());
        m_profile.m_logFile = m_logPath;
        m_profile.m_merchantName = "Main Store";
        m_profile.m_merchantUrl = Sim()->Url();
        m_profile.m_merchantCode = "S1";
        m_profile.m_merchantLogin = "admin";
        m_profile.m_merchantPassword = "admin";
        m_profile.m_qbFile = "C:\\Company.qbw";
        m_profile.m_productAccountCogs = "COGS-1";
        m_profile.m_productAccountIncome = "INC-1";
        m_profile.m_productAccountAsset = "ASSET-1";
        m_profile.m_productAccountExpense = "EXP-1";
        m_profile.m_productTaxableTaxCode = TAXABLE;
        m_profile.m_productNonTaxableTaxCode = NON_TAXABLE;
        m_profile.m_orderSyncFlags = 0;
        m_profile.m_productSyncDirection = 3;
        m_profile.m_customerSyncDirection = 3;
        m_profile.m_version = 1.69;
        m_profile.SetDefaultFieldMappings();
        EXPECT_NE(Sim()->Port(), 0) << "the store simulator did not start";
        Sim()->Control("faults/clear", "{}");
    }
    ~PhaseTest() override
    {
        m_engine.reset();
        SetRegistryApi(m_previousRegistry);
        std::remove(m_logPath.c_str());
    }

    // Replaces the store's state: the store "S1" with the given members
    // (JSON members without braces: "products": [...], ...).
    void SetStore(const std::string& members)
    {
        Sim()->Control("state", "{\"login\": \"admin\", \"password\": \"admin\", \"stores\": [{\"code\": \"S1\", "
                                "\"name\": \"Main Store\", " + members + "}]}");
        Sim()->Control("journal/clear", "{}");
    }

    // A fresh engine, as each run of the programs makes one.
    CSyncEngine& Engine()
    {
        m_engine = std::make_unique<CSyncEngine>(m_profile, &m_window, REFRESH_SHOW_COUNTERS);
        m_engine->SetTransports(&m_qb, &m_http);
        return *m_engine;
    }

    // A Python expression over a JSON text ("d"), printed by Python.
    static std::string Query(const std::string& json, const std::string& expression)
    {
        std::string path = ::testing::TempDir() + "storesim-query-" + std::to_string(getpid()) + ".json";
        std::ofstream(path) << json;
        std::string command = "python3 -c \"import json; d = json.load(open('" + path +
                              "')); st = d['stores'][0] if isinstance(d, dict) and d.get('stores') else None; print(" +
                              expression + ")\"";
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.append(buffer, n);
            pclose(pipe);
        }
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
            output.pop_back();
        return output;
    }
    // Over the store's state: "st" is the store "S1".
    std::string Store(const std::string& expression) { return Query(Sim()->State(), expression); }
    // The connector actions the store received since the state was set, in order.
    std::string StoreActions()
    {
        return Query(Sim()->Journal(), "' '.join(e['action'] for e in d if e.get('action'))");
    }

    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_logPath);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line.size() >= 22 && line[0] == '[' && line[20] == ']' ? line.substr(22) : line);
        return lines;
    }
    int LogCount(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : LogLines())
            n += line == text;
        return n;
    }
    bool Logged(const std::string& text) const { return LogCount(text) > 0; }

    CMemoryRegistry m_registry;
    CRegistryApi* m_previousRegistry;
    CProgramSettings m_settings;
    CStoreProfile m_profile;
    std::string m_logPath;
    miniqb::Company m_qb;
    storesim::CSocketHttpFactory m_http;
    CRecordingSyncWindow m_window;
    std::unique_ptr<CSyncEngine> m_engine;
};

#endif
