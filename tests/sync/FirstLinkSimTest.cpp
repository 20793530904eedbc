// The first link of a store record and a QuickBooks record, whichever step
// makes it (an order, either pass, an add settled at the next run): a value
// filled on one side and empty or absent on the other is kept and copied
// across, a value filled on both sides is decided by the conflict rule, and
// both sides end holding what each can of it. Against both simulators, one
// run per step and conflict rule, every kind of record and every pairing of
// filled, empty, absent and 0.00 values in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sync/RecordsKept.h"

#include "common/PaymentMethodMapping.h"

namespace {

// Which step makes the first link.
enum class Step {
    Order,       // an order names the store customer and the store products
    StorePass,   // the store-to-QuickBooks pass finds the QuickBooks record by name
    QBPass,      // the QuickBooks-to-store pass finds the store record by name
    SettledAdd,  // an add whose reply never came, settled at the next run
};

const char* StepName(Step step)
{
    switch (step) {
    case Step::Order: return "order";
    case Step::StorePass: return "store pass";
    case Step::QBPass: return "QuickBooks pass";
    case Step::SettledAdd: return "settled add";
    }
    return "";
}

// A side's value: FILLED holds the side's own value, EMPTY an empty text or
// 0.00, ABSENT (QuickBooks only) no element at all.
enum Holds { FILLED, EMPTY, ABSENT };

// One record of the table: the kind, the field under test and what each
// side holds of it.
struct Case {
    const char* kind;   // "customer", "inventory", "noninventory", "group", "assembly"
    const char* field;  // "phone", "price", "desc", "reorder", "build"
    Holds store;
    Holds qb;
};

const Case kCases[] = {
    {"customer", "phone", FILLED, FILLED},        {"customer", "phone", FILLED, EMPTY},
    {"customer", "phone", EMPTY, FILLED},         {"customer", "city", FILLED, EMPTY},
    {"inventory", "price", FILLED, FILLED},       {"inventory", "price", EMPTY, FILLED},
    {"inventory", "price", FILLED, EMPTY},        {"inventory", "reorder", FILLED, ABSENT},
    {"inventory", "reorder", FILLED, FILLED},     {"inventory", "reorder", EMPTY, FILLED},
    {"inventory", "reorder", EMPTY, ABSENT},      {"noninventory", "price", FILLED, FILLED},
    {"noninventory", "price", EMPTY, FILLED},     {"noninventory", "price", FILLED, EMPTY},
    {"noninventory", "desc", FILLED, EMPTY},      {"noninventory", "desc", EMPTY, FILLED},
    {"group", "price", FILLED, FILLED},           {"group", "price", EMPTY, FILLED},
    {"group", "price", FILLED, EMPTY},            {"assembly", "build", FILLED, ABSENT},
    {"assembly", "build", FILLED, FILLED},        {"assembly", "price", EMPTY, FILLED},
};

// Each side's own value of a field when filled.
struct Values {
    const char* store;
    const char* qb;
};
Values FilledValues(const std::string& field)
{
    if (field == "phone")
        return {"503-555-0101", "503-555-0199"};
    if (field == "city")
        return {"Astoria", ""};
    if (field == "price")
        return {"12.00", "9.00"};
    if (field == "desc")
        return {"Oak Mallet", "Mallet of oak"};
    return {"3", "5"};  // reorder and build points
}

class FirstLink : public RecordsKept {
protected:
    // The record's name on both sides: its login or code.
    static std::string NameOf(size_t index) { return "FL-" + std::to_string(index); }
    static int IdOf(size_t index) { return 100 + static_cast<int>(index); }
    static std::string ListIDOf(size_t index) { return "80000" + std::to_string(300 + index) + "-1"; }

    std::string QBRecord(size_t index, const Case& c) const
    {
        const std::string name = NameOf(index);
        const std::string kind = c.kind;
        const std::string field = c.field;
        const Values v = FilledValues(field);
        auto value = [&](const char* filled, const char* empty) {
            return std::string(c.qb == FILLED ? filled : empty);
        };
        if (kind == "customer") {
            std::string customer = "{\"ListID\": \"" + ListIDOf(index) + "\", \"Name\": \"" + name +
                                   "\", \"FirstName\": \"Jon\", \"LastName\": \"Hollis\", \"ShipAddress\": {\"Addr1\": "
                                   "\"Jon Hollis\", \"Addr2\": \"11 Main Street\"}";
            if (field == "phone" && c.qb != ABSENT)
                customer += ", \"Phone\": \"" + value(v.qb, "") + "\"";
            return customer + "}";
        }
        const std::string common = "\"ListID\": \"" + ListIDOf(index) + "\", \"Name\": \"" + name +
                                   "\", \"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}";
        if (kind == "noninventory") {
            std::string block = "\"AccountRef\": {\"ListID\": \"80000010-1600000000\"}";
            if (field == "price" && c.qb != ABSENT)
                block += ", \"Price\": \"" + value(v.qb, "0.00") + "\"";
            else if (field != "price")
                block += ", \"Price\": \"7.00\"";
            if (field == "desc" && c.qb != ABSENT)
                block += ", \"Desc\": \"" + value(v.qb, "") + "\"";
            return "{" + common + ", \"_kind\": \"ItemNonInventory\", \"SalesOrPurchase\": {" + block + "}}";
        }
        if (kind == "inventory" || kind == "assembly") {
            std::string item = "{" + common + ", \"_kind\": \"" +
                               std::string(kind == "inventory" ? "ItemInventory" : "ItemInventoryAssembly") +
                               "\", \"IncomeAccountRef\": {\"ListID\": \"80000010-1600000000\"}, \"COGSAccountRef\": "
                               "{\"ListID\": \"80000011-1600000000\"}, \"QuantityOnHand\": \"4\"";
            if (field == "price" && c.qb != ABSENT)
                item += ", \"SalesPrice\": \"" + value(v.qb, "0.00") + "\"";
            else if (field != "price")
                item += ", \"SalesPrice\": \"7.00\"";
            const char* point = kind == "inventory" ? "ReorderPoint" : "BuildPoint";
            if ((field == "reorder" || field == "build") && c.qb != ABSENT)
                item += ", \"" + std::string(point) + "\": \"" + value(v.qb, "0") + "\"";
            if (kind == "assembly")
                item += ", \"ItemInventoryAssemblyLine\": [{\"ItemInventoryRef\": {\"ListID\": \"80000290-1\"}, "
                        "\"Quantity\": \"2\"}]";
            return item + "}";
        }
        // A group of two of the component that QuickBooks prices at 4.50
        // (9.00 in all), or at nothing.
        return "{\"ListID\": \"" + ListIDOf(index) + "\", \"_kind\": \"ItemGroup\", \"Name\": \"" + name +
               "\", \"ItemDesc\": \"Kit\", \"IsPrintItemsInGroup\": \"false\", \"ItemGroupLine\": [{\"ItemRef\": "
               "{\"ListID\": \"" + std::string(c.qb == FILLED ? "80000291-1" : "80000292-1") +
               "\"}, \"Quantity\": \"2\"}]}";
    }
    std::string StoreFixture(size_t index, const Case& c, bool linked) const
    {
        const std::string name = NameOf(index);
        const std::string field = c.field;
        const Values v = FilledValues(field);
        const bool filled = c.store == FILLED;
        const std::string link = linked ? ", \"qb_listid\": \"" + ListIDOf(index) + "\"" : "";
        if (std::string(c.kind) == "customer") {
            std::string customer = "{\"id\": " + std::to_string(IdOf(index)) + ", \"login\": \"" + name +
                                   "\", \"ship_fname\": \"Jon\", \"ship_lname\": \"Hollis\", \"modified\": true" + link;
            if (field == "phone")
                customer += ", \"ship_phone\": \"" + std::string(filled ? v.store : "") + "\"";
            if (field == "city")
                customer += ", \"ship_city\": \"" + std::string(filled ? v.store : "") +
                            "\", \"bill_city\": \"" + std::string(filled ? v.store : "") + "\"";
            return customer + "}";
        }
        std::string product = "{\"id\": " + std::to_string(IdOf(index)) + ", \"code\": \"" + name +
                               "\", \"modified\": true" + link;
        product += ", \"name\": \"" + std::string(field == "desc" ? (filled ? v.store : "") : "Widget") + "\"";
        product += ", \"price\": " + std::string(field == "price" ? (filled ? v.store : "0") : "7");
        if (std::string(c.kind) == "inventory" || std::string(c.kind) == "assembly")
            product += ", \"inventory_active\": 1, \"inventory_stock\": 4, \"inventory_low\": " +
                       std::string((field == "reorder" || field == "build") && filled ? v.store : "0");
        return product + "}";
    }

    // What each side holds of the case's field after the run: (store, QuickBooks).
    std::pair<std::string, std::string> HeldNow(size_t index, const Case& c)
    {
        const std::string name = NameOf(index);
        const std::string field = c.field;
        if (std::string(c.kind) == "customer") {
            const std::string store = StoreRecord("login", name);
            const std::string qb = QBCustomerState(name);
            if (field == "phone")
                return {Field(store, "ship_phone"), Field(qb, "Phone")};
            const size_t ship = qb.find("\"ShipAddress\"");
            return {Field(store, "ship_city"), ship == std::string::npos ? "<none>" : Field(qb.substr(ship), "City")};
        }
        const std::string store = sim::ObjectAround(StoreState(), "\"code\": \"" + name + "\"");
        const std::string qb = QBItemState(name);
        if (field == "price") {
            const std::string price = Field(qb, std::string(c.kind) == "noninventory" ? "Price" : "SalesPrice");
            return {Money(Field(store, "price")), std::string(c.kind) == "group" ? "" : Money(price)};
        }
        if (field == "desc")
            return {Field(store, "name"), Field(qb, "Desc")};
        return {Field(store, "inventory_low"), Field(qb, field == "reorder" ? "ReorderPoint" : "BuildPoint")};
    }

    // What the first-link rule leaves on each side.
    static std::pair<std::string, std::string> Wanted(const Case& c, bool qbWins)
    {
        const std::string kind = c.kind;
        const std::string field = c.field;
        const Values v = FilledValues(field);
        const bool number = field != "phone" && field != "city" && field != "desc";
        auto form = [&](const char* text) { return number && field == "price" ? Money(text) : std::string(text); };
        const std::string storeEmpty = field == "price" ? "0.00" : number ? "0" : "";
        const std::string qbEmpty = c.qb == ABSENT ? "<none>" : field == "price" ? "0.00" : number ? "0" : "";
        if (kind == "group") {
            // The bundle's price is its components' whenever they price it;
            // QuickBooks holds no price of the group's own.
            return {c.qb == FILLED ? "9.00" : form(c.store == FILLED ? v.store : "0"), ""};
        }
        const bool storeFilled = c.store == FILLED;
        const bool qbFilled = c.qb == FILLED;
        std::string both;
        if (storeFilled && qbFilled)
            both = qbWins ? v.qb : v.store;
        else if (storeFilled)
            both = v.store;
        else if (qbFilled)
            both = v.qb;
        else
            return {storeEmpty, qbEmpty};
        return {form(both.c_str()), form(both.c_str())};
    }

    static std::string Money(const std::string& text)
    {
        if (text == "<none>" || text.empty())
            return text;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.2f", std::stod(text));
        return buffer;
    }

    // The company and the store of the cases, as the step finds them.
    void Load(Step step)
    {
        std::string items =
            // The components of the assemblies and groups.
            "{\"ListID\": \"80000290-1\", \"_kind\": \"ItemInventory\", \"Name\": \"FL-PART\", \"SalesPrice\": "
            "\"1.00\", \"QuantityOnHand\": \"40\", \"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, "
            "\"IncomeAccountRef\": {\"ListID\": \"80000010-1600000000\"}, \"COGSAccountRef\": {\"ListID\": "
            "\"80000011-1600000000\"}}, " +
            Item("80000291-1", "FL-HALF", "4.50", "") + ", " + Item("80000292-1", "FL-NONE", "0.00", "");
        std::string customers;
        std::string products;
        std::string storeCustomers;
        std::string orders;
        for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
            const Case& c = kCases[i];
            const bool customer = std::string(c.kind) == "customer";
            (customer ? customers : items) += std::string(customer ? (customers.empty() ? "" : ", ") : ", ") +
                                              QBRecord(i, c);
            (customer ? storeCustomers : products) +=
                std::string((customer ? storeCustomers : products).empty() ? "" : ", ") + StoreFixture(i, c, false);
        }
        if (step == Step::Order) {
            // One order per customer case, and one naming every product.
            std::string lines;
            for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
                if (std::string(kCases[i].kind) == "customer")
                    continue;
                lines += std::string(lines.empty() ? "" : ", ") + "{\"product_id\": " + std::to_string(IdOf(i)) +
                         ", \"code\": \"" + NameOf(i) + "\", \"name\": \"Widget\", \"price\": 9, \"quantity\": 1}";
            }
            int number = 11;
            for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
                if (std::string(kCases[i].kind) != "customer")
                    continue;
                const bool first = number == 11;
                const std::string items =
                    first ? lines
                          : "{\"product_id\": 0, \"code\": \"FL-PART\", \"name\": \"Part\", \"price\": 9, "
                            "\"quantity\": 1}";
                orders += std::string(orders.empty() ? "" : ", ") + "{\"id\": " + std::to_string(number) +
                          ", \"date\": 1700000000, \"cust_id\": " + std::to_string(IdOf(i)) +
                          ", \"bill_fname\": \"Jon\", \"bill_lname\": \"Hollis\", \"pay_method\": \"Check\", "
                          "\"total\": 9, \"items\": [" + items + "]}";
                ++number;
            }
        }
        LoadItems(items, customers);
        LoadStore(storeCustomers, products, orders);
    }
};

TEST_F(FirstLink, EveryStepKeepsEveryFilledValueOnBothSides)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    m_profile.m_productAccountAsset = "80000012-1600000000";
    for (const Step step : {Step::Order, Step::StorePass, Step::QBPass, Step::SettledAdd})
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(StepName(step)) + (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        Load(step);
        m_profile.DeleteFromRegistry();
        m_profile.m_productSyncDirection = 0;
        m_profile.m_customerSyncDirection = 0;
        m_profile.m_productSyncResolution = resolution;
        m_profile.m_customerSyncResolution = resolution;
        m_profile.m_orderSyncFlags = 0;
        m_profile.m_productSyncFlags = 0;
        m_profile.m_customerSyncFlags = 0;
        m_profile.m_pendingCustomerAdds.clear();
        m_profile.m_pendingItemAdds.clear();
        m_profile.m_productRetry.clear();
        m_profile.m_customerRetry.clear();
        m_profile.m_lastSynchronization = "2026-01-01T00:00:00+00:00";
        switch (step) {
        case Step::Order:
            InvoiceOrdersAfter(10);
            // A bundle's line is priced by QuickBooks: the difference goes
            // on this item.
            m_profile.GetOrderSettings(ORDER_INVOICE).m_syncOtherChargeLineItem = "80000290-1";
            break;
        case Step::StorePass:
            // Only the store's records look for QuickBooks' by name.
            m_profile.m_productSyncFlags = 0x1;
            m_profile.m_customerSyncFlags = 0x1;
            break;
        case Step::QBPass:
            // Only QuickBooks' records look for the store's by name.
            m_profile.m_productSyncFlags = 0x12;
            m_profile.m_customerSyncFlags = 0x12;
            break;
        case Step::SettledAdd:
            for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
                if (std::string(kCases[i].kind) == "customer")
                    m_profile.m_pendingCustomerAdds[IdOf(i)] = NameOf(i);
                else
                    m_profile.m_pendingItemAdds[IdOf(i)] = NameOf(i);
            }
            break;
        }
        ASSERT_EQ(kRegOk, m_profile.Save());
        m_profile.SavePendingAdds();
        m_profile.SaveRetryLists();
        ASSERT_EQ(1, RunOnce()) << LogLines().back();

        for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
            const Case& c = kCases[i];
            SCOPED_TRACE(NameOf(i) + ": " + c.kind + " " + c.field + ", store " +
                         (c.store == FILLED ? "filled" : "empty") + ", QuickBooks " +
                         (c.qb == FILLED ? "filled" : c.qb == EMPTY ? "empty" : "absent"));
            const std::string record =
                std::string(c.kind) == "customer" ? QBCustomerState(NameOf(i)) : QBItemState(NameOf(i));
            ASSERT_EQ(std::to_string(IdOf(i)), SyncIdOf(record)) << record;
            EXPECT_EQ(Wanted(c, resolution == 1), HeldNow(i, c));
        }

        // Linked and agreed: a run after no edit writes nothing.
        ClearJournals();
        m_profile.m_orderSyncFlags = 0;
        ASSERT_EQ(1, RunOnce());
        for (const std::string& action : StoreActions())
            EXPECT_TRUE(action != "PSYC" && action != "CSYC") << action << "\n" << StoreControl("journal", "");
        for (const std::string& request : QBRequests())
            EXPECT_TRUE(request.compare(0, 10, "DataExtDef") == 0 ||  // every run's definitions
                        (request.find("Mod") == std::string::npos && request.find("Add") == std::string::npos))
                << request;
    }
}

}  // namespace
