// The store connection against tools/storesim over the test transport of
// each build: real WinInet under Wine, tests/support/posix's sockets in the
// native build. Both must read a connector action's records and show a cut
// or refused reply the same way, so the native engine tests see what the
// program sees.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/HttpClient.h"
#include "store/StoreClient.h"
#include "store/StoreProduct.h"
#include "support/QBSim.h"
#include "support/StoreSimControl.h"

namespace {

class StoreSimTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_port = storesim::Port();
        ASSERT_NE(0, m_port) << "the store simulator is not running (STORESIM_DIR)";
        ASSERT_NE(std::string::npos, storesim::Call("POST", "reset", "{}").find("\"ok\": true"));
    }

    CStoreClient* NewClient(int port)
    {
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/mm5/admin.vnx";
        CStoreClient* client = new CStoreClient(url.c_str(), "S1", "admin", "Secret 1!", nullptr);
        client->HttpClient()->SetRequestFactory(qbsim::HttpRequestFactory());
        return client;
    }

    int m_port = 0;
};

TEST_F(StoreSimTransport, AConnectorActionReadsTheStoresRecords)
{
    std::unique_ptr<CStoreClient> client(NewClient(m_port));
    CStoreProductList products(1);
    ASSERT_EQ(1, client->GetAllProducts(&products)) << client->ErrorText();
    ASSERT_EQ(3, products.GetCount());
    EXPECT_STREQ("A-1", products.GetFirst()->m_code);
    EXPECT_STREQ("A heavy anvil & a bench", products.GetFirst()->m_desc);
}

TEST_F(StoreSimTransport, CutRepliesAndARefusedPortFailTheAction)
{
    // A normal close after part of the body: the missing end of the
    // document is the only sign, in both transports.
    ASSERT_TRUE(storesim::AddFault("{\"fault\": \"truncate\", \"at\": 300}"));
    {
        std::unique_ptr<CStoreClient> client(NewClient(m_port));
        CStoreProductList products(1);
        EXPECT_EQ(0, client->GetAllProducts(&products));
        EXPECT_STREQ("The store's reply ended before it was complete", client->ErrorText());
    }
    // A reset may overtake the bytes before it (then the send fails); either
    // way the action fails with a text.
    ASSERT_TRUE(storesim::AddFault("{\"fault\": \"abort\", \"at\": 300}"));
    {
        std::unique_ptr<CStoreClient> client(NewClient(m_port));
        CStoreProductList products(1);
        EXPECT_EQ(0, client->GetAllProducts(&products));
        EXPECT_STRNE("", client->ErrorText());
    }

    const int closed = ReadSimNumber("STORESIM_DIR", "closed_port");
    ASSERT_NE(0, closed);
    std::unique_ptr<CStoreClient> client(NewClient(closed));
    CStoreProductList products(1);
    EXPECT_EQ(0, client->GetAllProducts(&products));
    EXPECT_EQ(0, std::strncmp("HttpSendRequest() Failure: ", client->ErrorText(), 27)) << client->ErrorText();
}

}  // namespace
