// A store password saved by another Windows user (or on another computer)
// reads empty, and the store refuses the run: the run's error says why,
// against both simulators.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sync/SimulatedSync.h"

namespace {

class UnreadablePasswordSim : public SimulatedSync {};

TEST_F(UnreadablePasswordSim, TheStoresRefusalSaysThePasswordMustBeTypedAgain)
{
    LoadCompany("");
    LoadStore("");
    m_profile.m_customerSyncDirection = 1;
    ASSERT_EQ(kRegOk, m_profile.Save());
    {
        CRegKeyHolder key;
        ASSERT_EQ(kRegOk, key.Create(RegCurrentUser(), (std::string(kProgramKeyPath) + "\\" +
                                                        m_profile.GetStoreKey()).c_str()));
        const std::string blob = "made for another user";
        ASSERT_EQ(kRegOk, Registry().SetValue(key.Get(), "Merchant Password", kRegBinary,
                                              reinterpret_cast<const unsigned char*>(blob.data()),
                                              static_cast<uint32_t>(blob.size())));
    }
    m_profile.m_merchantPassword.clear();
    ASSERT_EQ(kRegOk, m_profile.Reload());
    ASSERT_TRUE(m_profile.IsPasswordUnreadable());

    const std::string said =
        "Kestrine Error: Access Denied (the saved password of this store cannot be read on this computer: "
        "please type it again in the store's Properties)";
    CRecordingSyncWindow window(true, true);
    EXPECT_EQ(0, RunOnce(&window));
    EXPECT_EQ(std::vector<std::string>{"error: " + said}, window.Lines("error: "));
    const std::vector<std::string> log = LogLines();
    EXPECT_EQ(1, std::count(log.begin(), log.end(), said));

    // A password that was read is refused in the store's own words.
    m_profile.m_merchantPassword = "Wrong 1!";
    CRecordingSyncWindow again(true, true);
    EXPECT_EQ(0, RunOnce(&again));
    EXPECT_EQ(std::vector<std::string>{"error: Kestrine Error: Access Denied"}, again.Lines("error: "));
}

}  // namespace
