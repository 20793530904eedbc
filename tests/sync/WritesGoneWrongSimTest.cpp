// A run's writes of records the store changed that go wrong: a reply lost
// or cut, a write QuickBooks refuses, a write never sent because the run
// stopped first, the second of two writes of one record refused, a run
// killed right after QuickBooks took a write or right before it got one.
// None of them may leave QuickBooks looking changed: once a clean run has
// carried the store's change, a later store edit of the record stays on
// both sides with QuickBooks winning conflicts, and with nothing edited a
// run writes nothing. Against both simulators.
#include <gtest/gtest.h>

#include <string>

#include "sync/KilledRuns.h"

namespace {

const char kOld[] = ", \"TimeModified\": \"2026-01-01T00:00:00+00:00\"";

// The values of each record: as first agreed, as the store edits them
// before the faulty run, and as it edits them after the clean run.
struct Values {
    const char* code;    // the product's code or the customer's login
    const char* listID;  // its QuickBooks record
    const char* agreed;
    const char* first;
    const char* second;
};

const Values kA1 = {"A-1", "80000101-1", "12.00", "13.00", "14.00"};
const Values kB2 = {"B-2", "80000102-1", "20.00", "21.00", "22.00"};
const Values kAnn = {"ann", "80000005-1", "555-0100", "555-0101", "555-0102"};
const Values kBo = {"bo", "80000006-1", "555-0600", "555-0601", "555-0602"};
const Values* const kAll[] = {&kA1, &kB2, &kAnn, &kBo};

bool IsProduct(const Values& record)
{
    return record.code[1] == '-';
}

class WritesGoneWrong : public KillableRuns {
protected:
    // Two products and two customers, each first linked and agreed by a run
    // both ways under the conflict rule given; each product's weight goes
    // to the item's custom field "Color", a second write of an item's
    // update.
    void LinkedAndAgreed(int resolution)
    {
        CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
        CFieldMappingList& items = m_profile.GetFieldMappings(MAPPINGS_NON_INVENTORY_ITEMS);
        CStoreProfile::SetDefaultNonInventoryItemMappings(items);
        items.Add(new CFieldMapping("weight", "0:Color",
                                    MAP_STORE_TO_QB | MAP_QB_TO_STORE | MAP_QB_CUSTOM | MAP_ON_CREATE | MAP_ON_UPDATE),
                  LIST_TAIL);
        auto item = [](const Values& v, const char* desc) {
            return "{\"ListID\": \"" + std::string(v.listID) + "\", \"_kind\": \"ItemNonInventory\", \"Name\": \"" +
                   v.code + "\", \"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": "
                   "{\"Desc\": \"" + desc + "\", \"Price\": \"" + v.agreed + "\", \"AccountRef\": {\"ListID\": "
                   "\"80000010-1600000000\"}}" + kOld + "}";
        };
        auto customer = [](const Values& v, const char* first) {
            return "{\"ListID\": \"" + std::string(v.listID) + "\", \"Name\": \"" + v.code + "\", \"FirstName\": \"" +
                   first + "\", \"Phone\": \"" + v.agreed + "\"" + kOld + "}";
        };
        LoadItems(item(kA1, "Anvil") + ", " + item(kB2, "Bolt"), customer(kAnn, "Ann") + ", " + customer(kBo, "Bo"));
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_phone\": \"555-0100\"}, "
                  "{\"id\": 6, \"login\": \"bo\", \"ship_fname\": \"Bo\", \"ship_phone\": \"555-0600\"}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 12, \"active\": 1}, "
                  "{\"id\": 2, \"code\": \"B-2\", \"name\": \"Bolt\", \"price\": 20, \"active\": 1}");
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(resolution));
        ASSERT_EQ(1, RunOnce());
        for (const Values* record : kAll) {
            ASSERT_NE("", SyncIdOf(IsProduct(*record) ? QBItemState(record->code) : QBCustomerState(record->code)))
                << record->code;
        }
    }

    // The store's edit of every record to the values given, the products'
    // weight too.
    void EditAllInStore(const char* Values::*which, const char* weight)
    {
        for (const Values* record : kAll) {
            if (IsProduct(*record)) {
                EditStore("code", record->code, "price", record->*which);
                EditStore("code", record->code, "weight", weight);
            } else {
                EditStore("login", record->code, "ship_phone", "\"" + std::string(record->*which) + "\"");
            }
        }
    }

    // Both sides hold the record's value.
    void ExpectOnBothSides(const Values& record, const char* value)
    {
        SCOPED_TRACE(record.code);
        if (IsProduct(record)) {
            EXPECT_EQ(value, Money(Field(StoreRecord("code", record.code), "price")));
            EXPECT_EQ(value, Money(ItemPrice(record.code)));
        } else {
            EXPECT_EQ(value, Field(StoreRecord("login", record.code), "ship_phone"));
            EXPECT_EQ(value, Field(QBCustomerState(record.code), "Phone"));
        }
    }
    void ExpectWeightOnBothSides(const Values& record, const char* weight)
    {
        SCOPED_TRACE(record.code);
        EXPECT_EQ(std::stod(weight), std::stod(Field(StoreRecord("code", record.code), "weight")));
        const std::string item = QBItemState(record.code);
        const size_t color = item.find("\"DataExtName\": \"Color\"");
        ASSERT_NE(std::string::npos, color) << item;
        EXPECT_EQ(std::stod(weight), std::stod(Field(item.substr(color), "DataExtValue")));
    }
};

// Each fault hits the first run after the store edited every record; a
// clean run follows, then the store edits every record again.
TEST_F(WritesGoneWrong, AStoreEditAfterAWriteThatWentWrongSurvivesWithQuickBooksWinning)
{
    struct Case {
        const char* name;
        const char* qbFault;     // null: none
        const char* storeFault;  // null: none
    };
    const Case cases[] = {
        {"an item update whose reply was lost",
         "{\"kind\": \"lost\", \"request\": \"ItemNonInventoryModRq\", \"holds\": \"<ListID>80000101-1</ListID>\"}",
         nullptr},
        {"an item update whose reply was cut",
         "{\"kind\": \"cutoff\", \"request\": \"ItemNonInventoryModRq\", \"holds\": \"<ListID>80000101-1</ListID>\", "
         "\"at\": 80}",
         nullptr},
        // The run stops there: the second product's update never goes out.
        {"an item update QuickBooks refused, the next one never sent",
         "{\"kind\": \"status\", \"request\": \"ItemNonInventoryModRq\", \"holds\": \"80000101-1\", "
         "\"statusCode\": 3175}",
         nullptr},
        {"an item's custom field refused after its update",
         "{\"kind\": \"status\", \"request\": \"DataExtAddRq\", \"holds\": \"80000101-1\", \"statusCode\": 3180}",
         nullptr},
        {"the store's send refused after QuickBooks' update of the item", nullptr,
         "{\"fault\": \"status\", \"action\": \"PSYC\", \"code\": 500}"},
        {"a customer update whose reply was lost",
         "{\"kind\": \"lost\", \"request\": \"CustomerModRq\", \"holds\": \"<ListID>80000005-1</ListID>\"}", nullptr},
        {"a customer update whose reply was cut",
         "{\"kind\": \"cutoff\", \"request\": \"CustomerModRq\", \"holds\": \"<ListID>80000005-1</ListID>\", "
         "\"at\": 80}",
         nullptr},
        {"a customer update QuickBooks refused",
         "{\"kind\": \"status\", \"request\": \"CustomerModRq\", \"holds\": \"80000005-1\", \"statusCode\": 3180}",
         nullptr},
        // The second customer's look-up fails: its update never goes out.
        {"a customer update never sent: the run stopped at its look-up",
         "{\"kind\": \"status\", \"request\": \"CustomerQueryRq\", \"holds\": \"80000006-1\", \"statusCode\": 3180}",
         nullptr},
        {"the store's send refused after QuickBooks' update of the customer", nullptr,
         "{\"fault\": \"status\", \"action\": \"CSYC\", \"code\": 500}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qbsim::ClearFaults();
        StoreControl("faults/clear", "{}");
        LinkedAndAgreed(1);
        EditAllInStore(&Values::first, "2.0");
        if (c.qbFault != nullptr) {
            ASSERT_TRUE(qbsim::AddFault(c.qbFault));
        }
        if (c.storeFault != nullptr)
            StoreFault(c.storeFault);
        ClearJournals();
        RunOnce();
        ASSERT_FALSE(sim::Matches(qbsim::Journal() + StoreControl("journal", ""), "\"faults\": \\[([^\\]])").empty())
            << "the fault never came";
        qbsim::ClearFaults();
        StoreControl("faults/clear", "{}");

        ASSERT_EQ(1, RunOnce());
        for (const Values* record : kAll)
            ExpectOnBothSides(*record, record->first);
        ExpectWeightOnBothSides(kA1, "2.0");

        EditAllInStore(&Values::second, "3.0");
        ASSERT_EQ(1, RunOnce());
        for (const Values* record : kAll)
            ExpectOnBothSides(*record, record->second);
        ExpectWeightOnBothSides(kA1, "3.0");
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// A run killed right after QuickBooks took an update (its reply never came)
// or right before QuickBooks got it leaves the pair's agreement in flight;
// the next start settles it from both records: the store's change is on
// both sides after that run, whoever wins conflicts, and the run after
// writes nothing.
TEST_F(WritesGoneWrong, AKilledRunsWritesAreSettledAtTheNextStart)
{
    struct Case {
        const Values& record;
        const char* request;
        bool took;
    };
    const Case cases[] = {
        {kA1, "ItemNonInventoryModRq", true},
        {kA1, "ItemNonInventoryModRq", false},
        {kAnn, "CustomerModRq", true},
        {kAnn, "CustomerModRq", false},
    };
    for (const Case& c : cases)
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(c.record.code) + (c.took ? ": killed right after QuickBooks took its update"
                                                         : ": killed right before QuickBooks got its update") +
                     (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        qbsim::ClearFaults();
        LinkedAndAgreed(resolution);
        EditAllInStore(&Values::first, "2.0");
        RunKilledAt({c.request, "<ListID>" + std::string(c.record.listID) + "</ListID>", c.took});
        if (IsProduct(c.record)) {
            ASSERT_EQ(c.took ? c.record.first : c.record.agreed, Money(ItemPrice(c.record.code)));
        } else {
            ASSERT_EQ(c.took ? c.record.first : c.record.agreed, Field(QBCustomerState(c.record.code), "Phone"));
        }

        ASSERT_EQ(1, RunOnce());
        for (const Values* record : kAll)
            ExpectOnBothSides(*record, record->first);
        ExpectWeightOnBothSides(kA1, "2.0");
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

}  // namespace
