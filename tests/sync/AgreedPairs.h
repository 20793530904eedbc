// Two products and two customers that a first run linked and agreed on,
// for the tests that edit one side or both afterwards and read what each
// side then holds, against both simulators.
#pragma once

#include <string>

#include "sync/KilledRuns.h"

class AgreedPairs : public KillableRuns {
protected:
    static constexpr const char* kOld = ", \"TimeModified\": \"2026-01-01T00:00:00+00:00\"";

    // A non-inventory item of the company, not linked yet.
    static std::string PlainItem(const char* listID, const char* code, const char* desc, const char* price)
    {
        return "{\"ListID\": \"" + std::string(listID) + "\", \"_kind\": \"ItemNonInventory\", \"Name\": \"" + code +
               "\", \"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Desc\": \"" +
               desc + "\", \"Price\": \"" + price + "\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}" +
               kOld + "}";
    }

    // A-1 "Anvil" at 24.00 and B-2 "Bolt" at 20.00; ann (Ann, 555-0100) and
    // bo (Bo, 555-0600): alike on both sides, first linked by a run with
    // the directions given (0: both ways) under the conflict rule given.
    void LinkedAndAgreed(int resolution, int productDirection = 0, int customerDirection = 0)
    {
        CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
        CFieldMappingList& items = m_profile.GetFieldMappings(MAPPINGS_NON_INVENTORY_ITEMS);
        CStoreProfile::SetDefaultNonInventoryItemMappings(items);
        if (m_weightToColor)
            items.Add(new CFieldMapping("weight", "0:Color",
                                        MAP_STORE_TO_QB | MAP_QB_CUSTOM | MAP_ON_CREATE | MAP_ON_UPDATE),
                      LIST_TAIL);
        auto customer = [](const char* listID, const char* name, const char* first, const char* phone) {
            return "{\"ListID\": \"" + std::string(listID) + "\", \"Name\": \"" + name + "\", \"FirstName\": \"" +
                   first + "\", \"Phone\": \"" + phone + "\"" + kOld + "}";
        };
        LoadItems(PlainItem("80000101-1", "A-1", "Anvil", "24.00") + ", " +
                      PlainItem("80000102-1", "B-2", "Bolt", "20.00"),
                  customer("80000005-1", "ann", "Ann", "555-0100") + ", " +
                      customer("80000006-1", "bo", "Bo", "555-0600"));
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_phone\": \"555-0100\"}, "
                  "{\"id\": 6, \"login\": \"bo\", \"ship_fname\": \"Bo\", \"ship_phone\": \"555-0600\"}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 24, \"active\": 1}, "
                  "{\"id\": 2, \"code\": \"B-2\", \"name\": \"Bolt\", \"price\": 20, \"active\": 1}");
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(resolution));
        m_profile.m_productSyncDirection = productDirection;
        m_profile.m_customerSyncDirection = customerDirection;
        ASSERT_EQ(kRegOk, m_profile.Save());
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ("80000101-1", Field(StoreRecord("code", "A-1"), "qb_listid"));
        ASSERT_EQ("80000005-1", Field(StoreRecord("login", "ann"), "qb_listid"));
        // The pairs are agreed: a run with nothing edited writes nothing.
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ(Lines{}, Writes());
    }

    // A person's edits in QuickBooks, made now (qbXML requests).
    static void EditInQuickBooks(const std::string& requests)
    {
        ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"edit\", \"call\": \"Release\", \"request\": \"NoRequestRq\", "
                                    "\"qbxml\": \"" + requests + "\"}"));
        ASSERT_TRUE(qbsim::Control("run_edits").ok);
        // QuickBooks took every request of the edit.
        const qbsim::Reply rules = qbsim::Control("faults");
        for (const std::string& status : sim::Matches(rules.result, "\\[\\s*([0-9]+),\\s*\"(?:Info|Warn|Error)\""))
            ASSERT_EQ("0", status) << rules.result;
        ASSERT_TRUE(qbsim::ClearFaults());
    }
    static std::string ItemMod(const char* listID, const std::string& elements)
    {
        return "<ItemNonInventoryModRq><ItemNonInventoryMod><ListID>" + std::string(listID) + "</ListID>" + elements +
               "</ItemNonInventoryMod></ItemNonInventoryModRq>";
    }
    static std::string CustomerMod(const char* listID, const std::string& elements)
    {
        return "<CustomerModRq><CustomerMod><ListID>" + std::string(listID) + "</ListID>" + elements +
               "</CustomerMod></CustomerModRq>";
    }

    // The product's price in the store and its item's in QuickBooks.
    std::string StorePrice(const char* code) { return Money(Field(StoreRecord("code", code), "price")); }
    void ExpectPriceOnBothSides(const char* code, const char* price)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(price, StorePrice(code));
        EXPECT_EQ(price, Money(ItemPrice(code)));
    }
    // A text of a customer, "" where the record holds none.
    static std::string TextOf(const std::string& record, const char* field)
    {
        const std::string value = Field(record, field);
        return value == "<none>" ? std::string() : value;
    }

    // The products' weight goes one way to the items' custom field "Color".
    bool m_weightToColor = false;
};
