// The fixture of the engine tests that break a run (a failure, a cancel, a
// lost reply, a kill) against both simulators and read what each side keeps.
#pragma once

#include <string>
#include <vector>

#include "sync/SimulatedSync.h"

using Lines = std::vector<std::string>;

class RecordsKept : public SimulatedSync {
protected:
    // A non-inventory item of the company, linked to a store product when
    // syncId is not empty.
    std::string Item(const std::string& listID, const std::string& name, const std::string& price,
                     const std::string& syncId, const std::string& extra = std::string()) const
    {
        std::string item = "{\"ListID\": \"" + listID + "\", \"_kind\": \"ItemNonInventory\", \"Name\": \"" + name +
                           "\", \"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": "
                           "{\"Price\": \"" + price + "\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}" +
                           extra;
        if (!syncId.empty())
            item += ", \"DataExtRet\": [{\"OwnerID\": \"" + std::string(QB_OWNER_ID) + "\", \"DataExtName\": \"" +
                    SyncIdName() + "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"" + syncId + "\"}]";
        return item + "}";
    }
    void LoadItems(const std::string& items, const std::string& customers = std::string())
    {
        LoadCompany(customers, ", \"items\": [" + items + "]");
    }

    std::string QBItemState(const std::string& name)
    {
        return sim::ObjectAround(CompanyState(), "\"Name\": \"" + name + "\"");
    }
    std::string QBCustomerState(const std::string& name)
    {
        return sim::ObjectAround(CompanyState(), "\"Name\": \"" + name + "\"");
    }
    std::string StoreRecord(const std::string& key, const std::string& value)
    {
        return sim::ObjectAround(StoreState(), "\"" + key + "\": \"" + value + "\"");
    }
    static std::string Field(const std::string& object, const std::string& name)
    {
        std::vector<std::string> values = sim::Matches(object, "\"" + name + "\": \"?([^\",}\\n]*)");
        return values.empty() ? std::string("<none>") : values[0];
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
