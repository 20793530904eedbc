// The order phase and the "none" that the customer and product phases write
// into "qb_listid" once a QuickBooks record was found missing: QuickBooks
// refuses a ListID that is not of its form instead of answering "no match".
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/PaymentMethodMapping.h"
#include "sync/SyncTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// The scripted processor, except that a look-up of the ListID "none" is
// refused as QuickBooks refuses it.
class RefusingNoneFactory : public CQBProcessorFactory {
public:
    explicit RefusingNoneFactory(CFakeQBProcessorFactory& inner) : m_inner(inner) {}
    CQBRequestProcessor* Create(QBProcessorKind kind, std::string* error) override
    {
        return new Processor(m_inner.Create(kind, error), m_refused);
    }
    int Refused() const { return m_refused; }

private:
    class Processor : public CQBRequestProcessor {
    public:
        Processor(CQBRequestProcessor* inner, int& refused) : m_inner(inner), m_refused(refused) {}
        QBResultCode OpenConnection(const char* id, const char* name) override
        {
            return m_inner->OpenConnection(id, name);
        }
        QBResultCode BeginSession(const char* file, int mode, std::string& ticket) override
        {
            return m_inner->BeginSession(file, mode, ticket);
        }
        QBResultCode ProcessRequest(const char* ticket, const char* request, std::string& response) override
        {
            const std::string text = request;
            if (text.find("<ListID>none</ListID>") != std::string::npos) {
                ++m_refused;
                const std::string rs =
                    text.find("<ItemQueryRq") != std::string::npos ? "ItemQueryRs" : "CustomerQueryRs";
                response = CFakeQBProcessorFactory::Envelope(
                    "<" + rs + " statusCode=\"3000\" statusSeverity=\"Error\" statusMessage=\"The given object ID "
                               "&quot;none&quot; in the field &quot;list id&quot; is invalid.\" />\n");
                return QB_S_OK;
            }
            return m_inner->ProcessRequest(ticket, request, response);
        }
        QBResultCode EndSession(const char* ticket) override { return m_inner->EndSession(ticket); }
        QBResultCode CloseConnection() override { return m_inner->CloseConnection(); }
        QBResultCode ProcessSubscription(const char* request, std::string& response) override
        {
            return m_inner->ProcessSubscription(request, response);
        }

    private:
        std::unique_ptr<CQBRequestProcessor> m_inner;
        int& m_refused;
    };

    CFakeQBProcessorFactory& m_inner;
    int m_refused = 0;
};

class OrderReviewTest : public SyncTest {
protected:
    OrderReviewTest() : m_refusing(m_qb)
    {
        m_profile.m_orderSyncFlags = 1;
        m_profile.m_customerSyncDirection = 0;
        m_profile.m_paymentMappings.RemoveAll();
        m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, "80000020-1"), LIST_TAIL);
    }

    CSyncEngine& Engine()
    {
        CSyncEngine& engine = MakeEngine(nullptr);
        engine.SetTransports(&m_refusing, &m_http);
        return engine;
    }

    RefusingNoneFactory m_refusing;
};

// An order of a store customer whose QuickBooks customer was found missing,
// and of a product whose item was: both are looked up and added as if they
// had never been linked, and the order is created.
TEST_F(OrderReviewTest, ARecordFoundMissingBeforeIsNotLookedUpByNone)
{
    m_http.AddReply(ConnectorReply(
        "<Status success=\"1\"/><Order id=\"11\" pay_method=\"Visa\" total=\"20.00\">"
        "<OrderItem code=\"A-1\" name=\"Anvil\" price=\"10.00\" quantity=\"2\">"
        "<Product id=\"3\" code=\"A-1\" name=\"Anvil\" qb_listid=\"none\"/></OrderItem>"
        "<Customer id=\"5\" login=\"ann\" qb_listid=\"none\"/></Order>"));
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/><Product id=\"3\"/>"));
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/><Customer id=\"5\"/>"));
    CSyncEngine& engine = Engine();
    ASSERT_EQ(1, engine.ConnectQuickBooks());
    EXPECT_EQ(1, engine.SyncOrders());
    EXPECT_EQ(0, m_refusing.Refused());
    EXPECT_EQ(1, engine.GetCounter(COUNT_ORDERS));
    EXPECT_EQ(1, engine.GetCounter(COUNT_QB_CUSTOMERS_ADDED));
    EXPECT_EQ(1, engine.GetCounter(COUNT_QB_PRODUCTS_ADDED));
}

}  // namespace

namespace {

// The product pass: a product found missing before is not looked up again,
// and its deletion is acknowledged as of an orphaned product.
TEST_F(OrderReviewTest, AProductFoundMissingBeforeIsNotLookedUpByNone)
{
    m_profile.m_productSyncDirection = 1;
    m_profile.m_productSyncFlags = 0x1;
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"
                                   "<Product id=\"3\" code=\"A-1\" name=\"Anvil\" qb_listid=\"none\"/>"
                                   "<Product id=\"4\" code=\"B-1\" name=\"Bolt\" qb_listid=\"none\" deleted=\"1\"/>"));
    m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
    CSyncEngine& engine = Engine();
    ASSERT_EQ(1, engine.ConnectQuickBooks());
    ASSERT_EQ(1, engine.ConnectStore());
    m_profile.m_logFile.clear();
    EXPECT_EQ(1, engine.SyncProductsFromStore(0, 0));
    EXPECT_EQ(0, m_refusing.Refused());
    EXPECT_EQ((Lines{"PRDS", "PDEL"}), StoreActions(m_http));
    EXPECT_NE(std::string::npos, m_http.Sent()[1].body.find("Tandrel_Product_ID=4"));
}

}  // namespace

namespace {

// A deleted product's item that QuickBooks will not make inactive is a
// problem the user must read about, though the pass goes on.
TEST_F(OrderReviewTest, AFailedItemDeactivationIsANonFatalError)
{
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        // A run without phases opens the log and both connections.
        m_profile.m_orderSyncFlags = 0;
        m_profile.m_customerSyncDirection = 3;
        m_profile.m_productSyncDirection = 3;
        CSyncEngine& engine = Engine();
        ASSERT_EQ(1, engine.Run());
        m_profile.m_productSyncDirection = 1;
        const std::string item = "<ItemInventoryRet><ListID>80000001-1</ListID><EditSequence>1</EditSequence>"
                                 "<Name>Anvil</Name><FullName>Anvil</FullName><IsActive>true</IsActive>"
                                 "<DataExtRet><OwnerID>" + std::string(QB_OWNER_ID) + "</OwnerID><DataExtName>" +
                                 engine.SyncIdName() + "</DataExtName><DataExtType>STR255TYPE</DataExtType>"
                                 "<DataExtValue>4</DataExtValue></DataExtRet></ItemInventoryRet>";
        m_qb.SetResponse("ItemQueryRq", CFakeQBProcessorFactory::Envelope(
                                            "<ItemQueryRs statusCode=\"0\" statusSeverity=\"Info\" "
                                            "statusMessage=\"Status OK\">" + item + "</ItemQueryRs>\n"));
        m_qb.SetResponse("ItemInventoryModRq",
                         CFakeQBProcessorFactory::Envelope(
                             refuse ? "<ItemInventoryModRs statusCode=\"3175\" statusSeverity=\"Error\" "
                                      "statusMessage=\"The record is in use\" />\n"
                                    : "<ItemInventoryModRs statusCode=\"0\" statusSeverity=\"Info\" "
                                      "statusMessage=\"Status OK\">" + item + "</ItemInventoryModRs>\n"));
        m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"
                                       "<Product id=\"4\" code=\"A-1\" qb_listid=\"80000001-1\" deleted=\"1\"/>"));
        m_http.AddReply(ConnectorReply("<Status success=\"1\"/>"));
        m_qb.ClearRequests();
        EXPECT_EQ(1, engine.SyncProductsFromStore(0, 0));
        EXPECT_EQ((Lines{"ItemQueryRq", "ItemInventoryModRq", "DataExtDelRq", "DataExtModRq"}),
                  QBRequestNames());
        EXPECT_EQ(refuse ? 1 : 0, engine.HasNonFatalError());
        const Lines lines = LogLines();
        EXPECT_EQ(refuse, std::find(lines.begin(), lines.end(), "Failed to update QB Item 'Anvil' as inactive") !=
                              lines.end());
    }
}

}  // namespace
