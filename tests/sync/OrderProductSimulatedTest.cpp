// The order and product phases in whole runs against the simulators that
// the ctest fixtures start, in both builds (under Wine through the COM
// proxy and WinInet): both sides are read back afterwards.
#include "sync/SimulatedSync.h"

#include "common/PaymentMethodMapping.h"

namespace {

class OrderProductSimulated : public SimulatedSync {
protected:
    void LoadStoreWithOrders(const std::string& products, const std::string& orders)
    {
        const std::string state =
            "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": {\"version\": \"9.07.00\"}, "
            "\"module\": {\"installed\": true, \"version\": \"5.0200\", \"install_id\": 17}, "
            "\"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", \"module_assigned\": true, "
            "\"customers\": [], \"products\": [" + products + "], \"orders\": [" + orders + "]}]}";
        ASSERT_NE("", StoreControl("state", state));
        ASSERT_NE("", StoreControl("journal/clear", "{}"));
    }
    static size_t Count(const std::string& text, const std::string& pattern)
    {
        return sim::Matches(text, pattern).size();
    }
};

// An order with option lines becomes an invoice whose first line has rate
// 13.00 and amount 26.00 and whose item was added for the ordered product
// and linked both ways; a store product gets an item too. A second run from
// the same point finds everything and adds nothing on either side.
TEST_F(OrderProductSimulated, AnOrderAndAProductReachQuickBooksOnce)
{
    LoadCompany("");
    LoadStoreWithOrders(
        "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"taxable\": 1}, "
        "{\"id\": 2, \"code\": \"B-2\", \"name\": \"Bell\", \"price\": 3, \"modified\": true}",
        "{\"id\": 11, \"date\": 1700000000, \"ship_fname\": \"Cy\", \"ship_lname\": \"Moe\", \"bill_fname\": \"Cy\", "
        "\"bill_lname\": \"Moe\", \"pay_method\": \"Check\", \"items\": [{\"product_id\": 1, \"code\": \"A-1\", "
        "\"name\": \"Anvil\", \"price\": 10, \"quantity\": 2, \"options\": [{\"attr_code\": \"finish\", "
        "\"opt_code\": \"matte\", \"price\": 1.5}, {\"attr_code\": \"size\", \"opt_code\": \"L\", \"price\": 1.5}]}]}");
    m_profile.m_orderSyncFlags = 1;
    m_profile.m_lastOrder = 10;
    m_profile.m_productSyncFlags = 0x1;
    m_profile.m_productSyncDirection = 1;
    m_profile.m_paymentMappings.RemoveAll();
    m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, "80000020-1600000000"));
    std::string errors;
    ASSERT_TRUE(m_profile.Validate(errors)) << errors;

    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ(11, m_profile.m_lastOrder);
    const std::string company = CompanyState();
    EXPECT_EQ(1u, Count(company, "\"RefNumber\": \"(11)\""));
    EXPECT_EQ(1u, Count(company, "\"Rate\": \"(13.00)\", \"Amount\": \"26.00\""));
    EXPECT_EQ(1u, Count(company, "\"Desc\": \"(Anvil\\\\nfinish: matte\\\\nsize: L)\""));
    const std::vector<std::string> anvil =
        sim::Matches(sim::ObjectAround(company, "\"Name\": \"A-1\""), "\"ListID\": \"([^\"]+)\"");
    const std::vector<std::string> bell =
        sim::Matches(sim::ObjectAround(company, "\"Name\": \"B-2\""), "\"ListID\": \"([^\"]+)\"");
    // The item's own ListID follows its references'.
    ASSERT_FALSE(anvil.empty());
    ASSERT_FALSE(bell.empty());
    const std::string store = StoreState();
    EXPECT_NE(std::string::npos, sim::ObjectAround(store, "\"qb_listid\": \"" + anvil.back() + "\"").find("\"A-1\""));
    EXPECT_NE(std::string::npos, sim::ObjectAround(store, "\"qb_listid\": \"" + bell.back() + "\"").find("\"B-2\""));

    // Again from the same point.
    m_profile.m_lastOrder = 10;
    ASSERT_NE("", StoreControl("journal/clear", "{}"));
    ASSERT_TRUE(qbsim::Control("clear_journal").ok);
    ASSERT_EQ(1, RunOnce());
    for (const std::string& request : QBRequests()) {
        if (request.compare(0, 10, "DataExtDef") != 0) {
            EXPECT_EQ(std::string::npos, request.find("Add")) << request;
        }
    }
    for (const std::string& action : StoreActions())
        EXPECT_TRUE(action == "ORDS" || action == "PRDS" || action.compare(0, 7, "screen ") == 0) << action;
    EXPECT_EQ(1u, Count(CompanyState(), "\"RefNumber\": \"(11)\""));
}

}  // namespace
