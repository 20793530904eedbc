// The fixture of the engine tests that break a run (a failure, a cancel, a
// lost reply, a kill) against both simulators and read what each side keeps.
#pragma once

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
};
