#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/SyncTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(SyncTest, UnattendedConfigurationErrorsRefuseTheRunWithOneLine)
{
    m_profile.m_productAccountCogs.clear();
    m_profile.m_productAccountIncome.clear();
    CSyncEngine& engine = MakeEngine(nullptr);
    EXPECT_EQ(0, engine.Run());
    // The error list, each error ending with a line break, goes whole
    // into the one line.
    EXPECT_EQ((Lines{"Starting Synchronization: Demo Store",
                     "Unable to perform unattended synchronization: Configuration Error: "
                     "Product Configuration: No Cost of Goods Sold Account Specified",
                     "Product Configuration: No Income Account Specified", ""}),
              LogLines());
    EXPECT_TRUE(m_qb.Requests().empty());
    EXPECT_TRUE(m_http.Sent().empty());
}

TEST_F(SyncTest, ARunWithoutPhasesLogsItsFrame)
{
    CRecordingSyncWindow window(true, false);
    CSyncEngine& engine = MakeEngine(&window);
    EXPECT_EQ(1, engine.Run());
    EXPECT_EQ((Lines{"Starting Synchronization: Demo Store", "Product Synchronization: Begin",
                     "Product Synchronization: Normal Completion", "Customer Synchronization: Begin",
                     "Customer Synchronization: Normal Completion", "End Synchronization: Demo Store"}),
              LogLines());
    EXPECT_EQ((Lines{"completion 0 0 0 0 0 0 0 0 0 0.00 clean"}), window.Lines("completion"));
    EXPECT_FALSE(engine.WasCancelled());
}

}  // namespace
