// Two stores on one QuickBooks company, each with its own profile, its own
// custom fields ("SyncID-" and "SyncIV-" of its store id) and its own
// agreements. What the first store's run writes to a record, its own links
// and stock mark, or an update of a field the second store does not carry
// (every other value of the record as the second store holds it), is no
// QuickBooks edit for the second store: its next run writes nothing to the
// record, and an edit made in the second store meanwhile stays on both
// sides with QuickBooks winning conflicts. Against both simulators.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "sync/RecordsKept.h"

namespace {

const char kOld[] = ", \"TimeModified\": \"2026-01-01T00:00:00+00:00\"";

class TwoStores : public RecordsKept {
protected:
    TwoStores() : m_second(&m_settings) {}
    void SetUp() override
    {
        RecordsKept::SetUp();
        m_secondLog = m_logPath + ".second";
        // The second store of the same shop: same site and accounts, its own
        // store code, and no descriptions or fax numbers among its mappings.
        m_second.m_logFile = m_secondLog;
        m_second.m_merchantName = "Second Store";
        m_second.m_merchantUrl = m_profile.m_merchantUrl;
        m_second.m_merchantCode = "S2";
        m_second.m_merchantLogin = m_profile.m_merchantLogin;
        m_second.m_merchantPassword = m_profile.m_merchantPassword;
        m_second.m_productAccountCogs = m_profile.m_productAccountCogs;
        m_second.m_productAccountIncome = m_profile.m_productAccountIncome;
        m_second.m_productTaxableTaxCode = m_profile.m_productTaxableTaxCode;
        m_second.m_productNonTaxableTaxCode = m_profile.m_productNonTaxableTaxCode;
        m_second.m_version = m_profile.m_version;
        for (const int list : {MAPPINGS_NON_INVENTORY_ITEMS, MAPPINGS_INVENTORY_ITEMS})
            Unmap(m_second.GetFieldMappings(list), "salesdesc");
        Unmap(m_second.GetFieldMappings(MAPPINGS_CUSTOMERS), "fax");
        CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    }
    void TearDown() override { std::remove(m_secondLog.c_str()); }

    static void Unmap(CFieldMappingList& list, const char* qbField)
    {
        bool found = true;
        while (found) {
            found = false;
            for (CFieldMapping* mapping = list.GetFirst(); mapping != nullptr; mapping = list.GetNext()) {
                if (TextEqualsNoCase(mapping->GetQBField(), qbField)) {
                    list.Remove(LIST_CURSOR);
                    if (list.OwnsElements())
                        list.DeleteElement(mapping);
                    found = true;
                    break;
                }
            }
        }
    }

    // The company's item, inventory item and customer, linked to neither
    // store; each store holds them as QuickBooks does, under its own ids.
    void Load()
    {
        const std::string items =
            "{\"ListID\": \"80000101-1\", \"_kind\": \"ItemNonInventory\", \"Name\": \"A-1\", \"SalesTaxCodeRef\": "
            "{\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Desc\": \"Anvil\", \"Price\": \"12.00\", "
            "\"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}" + std::string(kOld) + "}, "
            "{\"ListID\": \"80000105-1\", \"_kind\": \"ItemInventory\", \"Name\": \"RYE-1\", \"SalesDesc\": \"Rye\", "
            "\"SalesPrice\": \"23.50\", \"QuantityOnHand\": \"31\", \"SalesTaxCodeRef\": {\"ListID\": "
            "\"80000002-1600000000\"}, \"IncomeAccountRef\": {\"ListID\": \"80000010-1600000000\"}, "
            "\"COGSAccountRef\": {\"ListID\": \"80000011-1600000000\"}" + kOld + "}";
        LoadItems(items, "{\"ListID\": \"80000005-1\", \"Name\": \"ann\", \"FirstName\": \"Ann\", \"Phone\": "
                         "\"555-0100\", \"Fax\": \"555-0900\"" + std::string(kOld) + "}");
        auto store = [](const char* code, const char* name, int base) {
            auto id = [base](int n) { return std::to_string(base + n); };
            return "{\"code\": \"" + std::string(code) + "\", \"name\": \"" + name + "\", \"module_assigned\": true, "
                   "\"customers\": [{\"id\": " + id(5) + ", \"login\": \"ann\", \"ship_fname\": \"Ann\", "
                   "\"ship_phone\": \"555-0100\", \"ship_fax\": \"555-0900\"}], \"products\": [{\"id\": " + id(1) +
                   ", \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 12, \"active\": 1}, {\"id\": " + id(18) +
                   ", \"code\": \"RYE-1\", \"name\": \"Rye\", \"price\": 23.5, \"active\": 1, \"inventory_active\": 1, "
                   "\"inventory_stock\": 31}], \"orders\": []}";
        };
        ASSERT_NE("", StoreControl("state", "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": "
                                            "{\"version\": \"9.07.00\"}, \"module\": {\"installed\": true, "
                                            "\"version\": \"5.0200\", \"install_id\": 17}, \"stores\": [" +
                                                store("S1", "Main Store", 0) + ", " + store("S2", "Second Store", 100) +
                                                "]}"));
        for (CStoreProfile* profile : {&m_profile, &m_second}) {
            profile->DeleteFromRegistry();
            profile->m_agreements.clear();
            profile->m_productRetry.clear();
            profile->m_customerRetry.clear();
            profile->m_orderSyncFlags = 0;
            profile->m_productSyncDirection = 0;
            profile->m_customerSyncDirection = 0;
            profile->m_productSyncFlags = 0x3;
            profile->m_customerSyncFlags = 0x3;
            profile->m_productSyncResolution = 1;
            profile->m_customerSyncResolution = 1;
            profile->m_lastSynchronization.clear();
            ASSERT_EQ(kRegOk, profile->Save());
            profile->SaveSyncState();
        }
    }

    int RunSecond()
    {
        CSyncEngine engine(m_second, nullptr, REFRESH_SHOW_COUNTERS);
        engine.SetTransports(qbsim::ProcessorFactory(), qbsim::HttpRequestFactory());
        return RunAndStamp(engine);
    }

    // A store's record whose key holds the value.
    std::string Record(const char* store, const std::string& key, const std::string& value)
    {
        return sim::ObjectAround(sim::ObjectAround(StoreState(), "\"code\": \"" + std::string(store) + "\""),
                                 "\"" + key + "\": \"" + value + "\"");
    }
    // The edit of a store's record in its administration, marked changed.
    void Edit(const char* store, const std::string& key, const std::string& value, const std::string& field,
              const std::string& json)
    {
        std::string state = StoreState();
        const std::string shop = sim::ObjectAround(state, "\"code\": \"" + std::string(store) + "\"");
        const std::string record = sim::ObjectAround(shop, "\"" + key + "\": \"" + value + "\"");
        ASSERT_NE("", record) << store << " " << value;
        std::string edited = std::regex_replace(record, std::regex("\"" + field + "\": (\"[^\"]*\"|[^,\\n}]*)"),
                                                "\"" + field + "\": " + json);
        edited = std::regex_replace(edited, std::regex("\"modified\": false"), "\"modified\": true");
        state.replace(state.find(shop) + shop.find(record), record.size(), edited);
        ASSERT_NE("", StoreControl("state", state));
    }
    std::string LinkOf(const CStoreProfile& profile, const std::string& record) const
    {
        const std::string name = "\"DataExtName\": \"SyncID-" + profile.GetStoreCode() + "\"";
        const size_t at = record.find(name);
        return at == std::string::npos ? std::string() : Field(record.substr(at), "DataExtValue");
    }

    CStoreProfile m_second;
    std::string m_secondLog;
};

TEST_F(TwoStores, WhatOneStoresRunWroteIsNoQuickBooksEditForTheOther)
{
    enum Written { LINKS, UNCARRIED_FIELDS };
    for (const Written written : {LINKS, UNCARRIED_FIELDS})
    for (const bool secondEdits : {false, true}) {
        SCOPED_TRACE(std::string(written == LINKS ? "the first store's links and stock mark"
                                                  : "the first store's update of fields the second does not carry") +
                     (secondEdits ? ", the second store edits the records" : ""));
        Load();
        ASSERT_EQ(1, RunSecond());
        ASSERT_EQ("101", LinkOf(m_second, QBItemState("A-1")));
        if (written == UNCARRIED_FIELDS) {
            // Linked and agreed first; then the first store edits the
            // description and the fax number, which only it carries.
            ASSERT_EQ(1, RunOnce());
            Edit("S1", "code", "A-1", "name", "\"Forged anvil\"");
            Edit("S1", "login", "ann", "ship_fax", "\"555-0901\"");
        }
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        const Lines wrote = Writes();
        if (written == LINKS) {
            ASSERT_EQ("1", LinkOf(m_profile, QBItemState("A-1")));
            ASSERT_EQ("18", LinkOf(m_profile, QBItemState("RYE-1")));
            ASSERT_EQ("5", LinkOf(m_profile, QBCustomerState("ann")));
            ASSERT_NE(std::string::npos, QBItemState("RYE-1").find("SyncIV-" + m_profile.GetStoreCode()));
        } else {
            ASSERT_EQ((Lines{"QB ItemNonInventoryModRq", "QB CustomerModRq", "store PSYC", "store CSYC"}), wrote);
            ASSERT_EQ("Forged anvil", Field(QBItemState("A-1"), "Desc"));
            ASSERT_EQ("555-0901", Field(QBCustomerState("ann"), "Fax"));
        }

        if (secondEdits) {
            Edit("S2", "code", "A-1", "price", "14.0");
            Edit("S2", "code", "RYE-1", "price", "24.0");
            Edit("S2", "login", "ann", "ship_phone", "\"555-0102\"");
        }
        ClearJournals();
        ASSERT_EQ(1, RunSecond());
        if (!secondEdits) {
            EXPECT_EQ(Lines{}, Writes());
            continue;
        }
        // Each edit once to QuickBooks, and the store's send that ends it.
        EXPECT_EQ((Lines{"QB ItemNonInventoryModRq", "QB ItemInventoryModRq", "QB CustomerModRq", "store PSYC",
                         "store PSYC", "store CSYC"}),
                  Writes());
        EXPECT_EQ(14.0, std::stod(Field(Record("S2", "code", "A-1"), "price")));
        EXPECT_EQ("14.00", Money(ItemPrice("A-1")));
        EXPECT_EQ(24.0, std::stod(Field(Record("S2", "code", "RYE-1"), "price")));
        EXPECT_EQ("24.00", Field(QBItemState("RYE-1"), "SalesPrice"));
        EXPECT_EQ("555-0102", Field(Record("S2", "login", "ann"), "ship_phone"));
        EXPECT_EQ("555-0102", Field(QBCustomerState("ann"), "Phone"));
        // The first store's values stay in QuickBooks, and the second store's
        // edit reaches the first store as a QuickBooks change.
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(14.0, std::stod(Field(Record("S1", "code", "A-1"), "price")));
        EXPECT_EQ("555-0102", Field(Record("S1", "login", "ann"), "ship_phone"));
        EXPECT_EQ(written == LINKS ? "Anvil" : "Forged anvil", Field(QBItemState("A-1"), "Desc"));
        ClearJournals();
        ASSERT_EQ(1, RunSecond());
        EXPECT_EQ(Lines{}, Writes());
    }
}

}  // namespace
