// The fixture of the engine tests that break a run (a failure, a cancel, a
// lost reply, a kill) against both simulators and read what each side keeps.
#pragma once

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "sync/SimulatedSync.h"

#include "common/PaymentMethodMapping.h"

using Lines = std::vector<std::string>;

class RecordsKept : public SimulatedSync {
protected:
    // New orders after lastOrder become invoices, whatever their payment.
    void InvoiceOrdersAfter(int lastOrder)
    {
        m_profile.m_orderSyncFlags = 1;
        m_profile.m_lastOrder = lastOrder;
        m_profile.m_paymentMappings.RemoveAll();
        m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, "80000020-1600000000"));
    }
    // An inventory item linked to store product 18, whose stock was last
    // sent as sentStock.
    std::string RyeItem(const std::string& price, const std::string& onHand, const std::string& sentStock)
    {
        const std::string owner = QB_OWNER_ID;
        return "{\"ListID\": \"80000105-1\", \"_kind\": \"ItemInventory\", \"Name\": \"RYE-1\", "
               "\"SalesDesc\": \"Rye\", \"SalesPrice\": \"" + price + "\", \"QuantityOnHand\": \"" + onHand + "\", "
               "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"IncomeAccountRef\": {\"ListID\": "
               "\"80000010-1600000000\"}, \"COGSAccountRef\": {\"ListID\": \"80000011-1600000000\"}, "
               "\"DataExtRet\": [{\"OwnerID\": \"" + owner + "\", \"DataExtName\": \"" + SyncIdName() +
               "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"18\"}, {\"OwnerID\": \"" + owner +
               "\", \"DataExtName\": \"SyncIV-" + m_profile.GetStoreCode() +
               "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"" + sentStock + "\"}]}";
    }
    // RyeItem, last changed in QuickBooks at that time.
    std::string RyeItemChangedAt(const std::string& time, const std::string& price, const std::string& onHand,
                                 const std::string& sentStock)
    {
        std::string item = RyeItem(price, onHand, sentStock);
        item.insert(1, "\"TimeModified\": \"" + time + "\", ");
        return item;
    }
    // Store product 18, RyeItem's, edited in the store since the last run.
    static std::string EditedRyeProduct()
    {
        return "{\"id\": 18, \"code\": \"RYE-1\", \"name\": \"Rye\", \"price\": 25.25, \"inventory_active\": 1, "
               "\"inventory_stock\": 33, \"qb_listid\": \"80000105-1\", \"modified\": true}";
    }
    std::string QBItemState(const std::string& name)
    {
        return sim::ObjectAround(CompanyState(), "\"Name\": \"" + name + "\"");
    }
    std::string QBCustomerState(const std::string& name)
    {
        return sim::ObjectAround(CompanyState(), "\"Name\": \"" + name + "\"");
    }
    static size_t CountOf(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // The store's record whose key holds value, with field set to the JSON
    // value and marked changed, as an edit in the store's administration.
    void EditStore(const std::string& key, const std::string& value, const std::string& field,
                   const std::string& json)
    {
        std::string state = StoreState();
        const std::string record = StoreRecord(key, value);
        ASSERT_NE("", record) << value;
        std::string edited = std::regex_replace(record, std::regex("\"" + field + "\": (\"[^\"]*\"|[^,\\n}]*)"),
                                                "\"" + field + "\": " + json);
        edited = std::regex_replace(edited, std::regex("\"modified\": false"), "\"modified\": true");
        state.replace(state.find(record), record.size(), edited);
        ASSERT_NE("", StoreControl("state", state));
    }

    // What a run wrote to records: QuickBooks' adds, modifications and
    // custom-field writes (not the definitions every run ensures), and the
    // store's record sends and deletions.
    Lines Writes()
    {
        Lines writes;
        for (const std::string& request : QBRequests()) {
            if (request.compare(0, 10, "DataExtDef") == 0)
                continue;
            if (request.find("Add") != std::string::npos || request.find("Mod") != std::string::npos ||
                request.find("Del") != std::string::npos)
                writes.push_back("QB " + request);
        }
        for (const std::string& action : StoreActions()) {
            if (action == "PSYC" || action == "CSYC" || action == "PDEL" || action == "CDEL")
                writes.push_back("store " + action);
        }
        return writes;
    }

    std::string ItemPrice(const std::string& name)
    {
        const std::string item = QBItemState(name);
        const std::vector<std::string> prices = sim::Matches(item, "\"Price\": \"([0-9.]+)\"");
        return prices.empty() ? "<none>" : prices[0];
    }
    static std::string Money(const std::string& text)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.2f", text == "<none>" ? -1.0 : std::stod(text));
        return buffer;
    }
    // The profile as the registry holds it now (what a killed run leaves).
    void Stored(CStoreProfile& stored) { ASSERT_EQ(kRegOk, stored.Reload()); }
};

// Runs the simulators break on purpose: no fault outlasts its test.
class FaultedRuns : public RecordsKept {
protected:
    void SetUp() override
    {
        RecordsKept::SetUp();
        StoreControl("faults/clear", "{}");
    }
    void TearDown() override
    {
        qbsim::ClearFaults();
        StoreControl("faults/clear", "{}");
    }
    // A store fault (the simulator's rule), fired at the matching request.
    void StoreFault(const std::string& rule) { ASSERT_NE("", StoreControl("faults", rule)); }
    // A profile nothing has run with: products and customers both ways,
    // every field, no orders, the conflict rule given (1: QuickBooks wins).
    void NewProfileBothWays(int resolution)
    {
        m_profile.DeleteFromRegistry();
        m_profile.m_agreements.clear();
        m_profile.m_productRetry.clear();
        m_profile.m_customerRetry.clear();
        m_profile.m_orderSyncFlags = 0;
        m_profile.m_productSyncDirection = 0;
        m_profile.m_customerSyncDirection = 0;
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_customerSyncFlags = 0x3;
        m_profile.m_productSyncResolution = resolution;
        m_profile.m_customerSyncResolution = resolution;
        m_profile.m_lastSynchronization.clear();
        ASSERT_EQ(kRegOk, m_profile.Save());
        m_profile.SaveSyncState();
    }
};
