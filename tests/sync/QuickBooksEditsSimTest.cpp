// A person edits records in QuickBooks while a run works on them: after the
// run read the list, right before the run writes a custom field of the
// record (which QuickBooks answers without an EditSequence), right after the
// run's write, after a run killed right after its write, or in the very
// second of the run's write. Whenever it comes, the edit is a QuickBooks
// change like any other: it reaches the store (at the next run when it came
// after the run looked at the record), and a run after that has nothing to
// write. Against both simulators, the edits made by the simulator at the
// calls they name.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>

#include "sync/KilledRuns.h"

#include "common/PlatformHooks.h"

namespace {

// Long before every run.
const char kOld[] = ", \"TimeModified\": \"2026-01-01T00:00:00+00:00\"";
// Where QuickBooks' clock stands still, it stands in this second, and so
// does the PC's: the stamp, the run's writes and the edit all share it.
const char kSecond[] = "2030-01-01T00:00:00";

void StandingClock(struct tm* now)
{
    *now = tm();
    now->tm_year = 130;
    now->tm_mday = 1;
    now->tm_isdst = -1;
}

// The three records a run writes: an item it first links to the store's
// product of its code (its "SyncID-"), an inventory item linked and agreed
// before whose quantity on hand moved (its "SyncIV-"), and a customer new in
// QuickBooks that it first links to the store's customer of its name.
struct Record {
    const char* listID;
    const char* list;   // the request of the run's read of its list
    const char* write;  // the run's custom-field write of the record
    const char* edit;   // the person's edit, as request elements
};

const Record kRecords[] = {
    {"80000101-1", "ItemQueryRq", "DataExtAddRq",
     "<ItemNonInventoryModRq><ItemNonInventoryMod><ListID>80000101-1</ListID><SalesOrPurchaseMod><Price>15.00"
     "</Price></SalesOrPurchaseMod></ItemNonInventoryMod></ItemNonInventoryModRq>"},
    {"80000105-1", "ItemQueryRq", "DataExtModRq",
     "<ItemInventoryModRq><ItemInventoryMod><ListID>80000105-1</ListID><SalesPrice>26.00</SalesPrice>"
     "</ItemInventoryMod></ItemInventoryModRq>"},
    {"80000005-1", "CustomerQueryRq", "DataExtAddRq",
     "<CustomerModRq><CustomerMod><ListID>80000005-1</ListID><Phone>555-0199</Phone></CustomerMod>"
     "</CustomerModRq>"},
};

enum class Moment {
    AfterListRead,
    BeforeFieldWrite,
    AfterWrite,
    Killed,      // right after the write of the record killedAt names; edits before the next start
    SameSecond,  // right after the write, QuickBooks' clock and the PC's standing in one second
};

struct Case {
    const char* name;
    Moment moment;
    int killedAt;     // Killed: the record of kRecords whose write the run dies after
    bool storeEdits;  // the store edits the item A-1 and the customer after the run
};

const Case kCases[] = {
    {"after the run read the list", Moment::AfterListRead, -1, false},
    {"right before the run's custom-field write", Moment::BeforeFieldWrite, -1, false},
    {"right after the run's write", Moment::AfterWrite, -1, false},
    {"after a run killed right after the item's link", Moment::Killed, 0, false},
    {"after a run killed right after the stock mark", Moment::Killed, 1, false},
    {"after a run killed right after the customer's link", Moment::Killed, 2, false},
    {"in the second of the run's write", Moment::SameSecond, -1, false},
    {"right after the run's write, the store editing the same records after the run", Moment::AfterWrite, -1, true},
};

class QuickBooksEdits : public KillableRuns {
protected:
    void TearDown() override
    {
        SetLocalClock(nullptr);
        KillableRuns::TearDown();
    }

    // The company and the store: the item and the customer the same on both
    // sides and not yet linked (the customer added in QuickBooks since the
    // last run), the inventory item linked by an earlier copy.
    void Load(bool standing)
    {
        const std::string owner = QB_OWNER_ID;
        const std::string rye =
            "{\"ListID\": \"80000105-1\", \"_kind\": \"ItemInventory\", \"Name\": \"RYE-1\", \"SalesDesc\": \"Rye\", "
            "\"SalesPrice\": \"23.50\", \"QuantityOnHand\": \"31\", \"SalesTaxCodeRef\": {\"ListID\": "
            "\"80000002-1600000000\"}, \"IncomeAccountRef\": {\"ListID\": \"80000010-1600000000\"}, "
            "\"COGSAccountRef\": {\"ListID\": \"80000011-1600000000\"}, \"DataExtRet\": [{\"OwnerID\": \"" + owner +
            "\", \"DataExtName\": \"" + SyncIdName() + "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": "
            "\"18\"}, {\"OwnerID\": \"" + owner + "\", \"DataExtName\": \"" + SyncIvName() +
            "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"31\"}]" + kOld + "}";
        const std::string anvil =
            "{\"ListID\": \"80000101-1\", \"_kind\": \"ItemNonInventory\", \"Name\": \"A-1\", \"SalesTaxCodeRef\": "
            "{\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": {\"Desc\": \"Anvil\", \"Price\": \"12.00\", "
            "\"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}" + std::string(kOld) + "}";
        const std::string ann = "{\"ListID\": \"80000005-1\", \"Name\": \"ann\", \"FirstName\": \"Ann\", \"LastName\": "
                                "\"Ames\", \"Phone\": \"555-0100\", \"TimeModified\": \"" + std::string(kSecond) +
                                "+00:00\"}";
        LoadCompany(ann, ", \"items\": [" + anvil + ", " + rye + "]" +
                             (standing ? ", \"clock\": \"" + std::string(kSecond) + "\", \"clock_step\": 0" : ""));
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_lname\": \"Ames\", "
                  "\"ship_phone\": \"555-0100\"}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 12, \"active\": 1}, "
                  "{\"id\": 18, \"code\": \"RYE-1\", \"name\": \"Rye\", \"price\": 23.5, \"active\": 1, "
                  "\"inventory_active\": 1, \"inventory_stock\": 31, \"qb_listid\": \"80000105-1\"}");
    }

    // The run before: it agrees on the inventory item (and links nothing
    // else); then a sale in QuickBooks takes two off hand, which moves no
    // EditSequence.
    void RunBefore(int direction, int resolution)
    {
        m_profile.DeleteFromRegistry();
        m_profile.m_agreements.clear();
        m_profile.m_productRetry.clear();
        m_profile.m_customerRetry.clear();
        m_profile.m_orderSyncFlags = 0;
        m_profile.m_productSyncDirection = direction;
        m_profile.m_customerSyncDirection = direction;
        m_profile.m_productSyncResolution = resolution;
        m_profile.m_customerSyncResolution = resolution;
        m_profile.m_productSyncFlags = 0x10;
        m_profile.m_customerSyncFlags = 0;
        m_profile.m_lastSynchronization = "2026-06-01T00:00:00+00:00";
        ASSERT_EQ(kRegOk, m_profile.Save());
        m_profile.SaveSyncState();
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ("", SyncIdOf(QBItemState("A-1")));
        ASSERT_EQ("", SyncIdOf(QBCustomerState("ann")));

        std::string state = CompanyState();
        const std::string item = sim::ObjectAround(state, "\"Name\": \"RYE-1\"");
        const size_t at = state.find(item);
        ASSERT_NE(std::string::npos, item.find("\"QuantityOnHand\": \"31\""));
        state.replace(at, item.size(), std::regex_replace(item, std::regex("\"QuantityOnHand\": \"31\""),
                                                          "\"QuantityOnHand\": \"29\""));
        ASSERT_TRUE(qbsim::Control("load", "{\"state\": " + state + "}").ok);
        // From now on a run links the unlinked records of one name.
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_customerSyncFlags = 0x3;
        ASSERT_EQ(kRegOk, m_profile.Save());
    }

    // The person's edit of a record at a request (before or after QuickBooks
    // ran it), or, without one, whenever the simulator is told.
    static std::string EditRule(const Record& record, const char* request, bool holdsRecord, bool after)
    {
        std::string rule = "{\"kind\": \"edit\", \"when\": \"" + std::string(after ? "after" : "before") + "\"";
        if (request != nullptr)
            rule += ", \"request\": \"" + std::string(request) + "\"";
        else
            rule += ", \"call\": \"Release\", \"request\": \"NoRequestRq\"";
        if (holdsRecord)
            rule += ", \"holds\": \"<ListID>" + std::string(record.listID) + "</ListID>\"";
        return rule + ", \"qbxml\": \"" + record.edit + "\"}";
    }

    // How many of the person's edits QuickBooks took.
    static size_t EditsMade()
    {
        return sim::Matches(qbsim::Control("faults").result, "\"_statuses\": \\[\\[(0), \"Info\"").size();
    }
};

TEST_F(QuickBooksEdits, AnEditAtAnyMomentOfARunReachesTheStore)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const Case& c : kCases)
    for (const int direction : {0, 2})
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(c.name) + (direction == 0 ? ", both ways" : ", QuickBooks to the store") +
                     (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        qbsim::ClearFaults();
        const bool standing = c.moment == Moment::SameSecond;
        SetLocalClock(standing ? &StandingClock : nullptr);
        Load(standing);
        RunBefore(direction, resolution);

        for (const Record& record : kRecords) {
            switch (c.moment) {
            case Moment::AfterListRead:
                ASSERT_TRUE(qbsim::AddFault(EditRule(record, record.list, false, true)));
                break;
            case Moment::BeforeFieldWrite:
                ASSERT_TRUE(qbsim::AddFault(EditRule(record, record.write, true, false)));
                break;
            case Moment::AfterWrite:
            case Moment::SameSecond:
                ASSERT_TRUE(qbsim::AddFault(EditRule(record, record.write, true, true)));
                break;
            case Moment::Killed:
                break;
            }
        }
        ClearJournals();
        if (c.moment == Moment::Killed) {
            const Record& at = kRecords[c.killedAt];
            RunKilledAt({at.write, "<ListID>" + std::string(at.listID) + "</ListID>", true});
            // Only the record written last: one the killed run never came
            // to is first linked by the next, and between a value edited
            // before any link and the store's the conflict rule decides.
            ASSERT_TRUE(qbsim::AddFault(EditRule(at, nullptr, false, false)));
            ASSERT_TRUE(qbsim::Control("run_edits").ok);
        } else {
            ASSERT_EQ(1, RunOnce());
        }
        if (standing) {
            // The run's stamp, its link and the edit after it: one second.
            ASSERT_EQ(std::string(kSecond) + "+00:00", m_profile.m_lastSynchronization);
            ASSERT_EQ(m_profile.m_lastSynchronization, Field(QBItemState("A-1"), "TimeModified"));
        }
        auto edited = [&](int record) { return c.moment != Moment::Killed || c.killedAt == record; };
        ASSERT_EQ(c.moment == Moment::Killed ? 1u : 3u, EditsMade()) << qbsim::Control("faults").result;
        if (c.storeEdits) {
            EditStore("code", "A-1", "price", "14.0");
            EditStore("login", "ann", "ship_phone", "\"555-0102\"");
        }

        ASSERT_EQ(1, RunOnce());
        // The store's edits win where the store wins, and reach QuickBooks
        // where products and customers go that way.
        const bool storeWins = c.storeEdits && resolution == 0;
        const std::string qbPrice = edited(0) ? "15.00" : "12.00";
        const std::string qbPhone = edited(2) ? "555-0199" : "555-0100";
        const bool storeToQB = storeWins && direction == 0;
        EXPECT_EQ(storeWins ? "14.00" : qbPrice, Money(Field(StoreRecord("code", "A-1"), "price")));
        EXPECT_EQ(storeToQB ? "14.00" : qbPrice, Money(ItemPrice("A-1")));
        EXPECT_EQ(storeWins ? "555-0102" : qbPhone, Field(StoreRecord("login", "ann"), "ship_phone"));
        EXPECT_EQ(storeToQB ? "555-0102" : qbPhone, Field(QBCustomerState("ann"), "Phone"));
        const std::string rye = QBItemState("RYE-1");
        const std::string ryePrice = edited(1) ? "26.00" : "23.50";
        EXPECT_EQ(ryePrice, Money(Field(StoreRecord("code", "RYE-1"), "price")));
        EXPECT_EQ(ryePrice, Field(rye, "SalesPrice"));
        EXPECT_EQ("29", Field(StoreRecord("code", "RYE-1"), "inventory_stock"));
        EXPECT_EQ("29", Field(rye.substr(rye.find(SyncIvName())), "DataExtValue"));
        EXPECT_EQ("1", SyncIdOf(QBItemState("A-1")));
        EXPECT_EQ("5", SyncIdOf(QBCustomerState("ann")));
        EXPECT_EQ("80000101-1", Field(StoreRecord("code", "A-1"), "qb_listid"));
        EXPECT_EQ("80000005-1", Field(StoreRecord("login", "ann"), "qb_listid"));

        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// The run's write of a record is an update from the store (the store
// renamed the product, moved the customer): a person's edit of the item's
// price or the customer's phone right after QuickBooks took the update,
// after a run killed right after it, or in its very second is no part of
// the run's write. It reaches the store, and the store's change stays.
TEST_F(QuickBooksEdits, AnEditAfterTheRunsUpdateFromTheStoreReachesTheStore)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    const Record updated[] = {
        {"80000102-1", "ItemQueryRq", "ItemNonInventoryModRq",
         "<ItemNonInventoryModRq><ItemNonInventoryMod><ListID>80000102-1</ListID><SalesOrPurchaseMod><Price>21.00"
         "</Price></SalesOrPurchaseMod></ItemNonInventoryMod></ItemNonInventoryModRq>"},
        {"80000005-1", "CustomerQueryRq", "CustomerModRq",
         "<CustomerModRq><CustomerMod><ListID>80000005-1</ListID><Phone>555-0199</Phone></CustomerMod>"
         "</CustomerModRq>"},
    };
    struct Row {
        const char* name;
        Moment moment;
        int killedAt;  // Killed: the record of updated whose update the run dies after
    };
    const Row rows[] = {
        {"right after the run's update", Moment::AfterWrite, -1},
        {"after a run killed right after the item's update", Moment::Killed, 0},
        {"after a run killed right after the customer's update", Moment::Killed, 1},
        {"in the second of the run's update", Moment::SameSecond, -1},
    };
    for (const Row& row : rows)
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(row.name) + (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        qbsim::ClearFaults();
        const bool standing = row.moment == Moment::SameSecond;
        SetLocalClock(standing ? &StandingClock : nullptr);
        LoadCompany("{\"ListID\": \"80000005-1\", \"Name\": \"ann\", \"FirstName\": \"Ann\", \"Phone\": "
                    "\"555-0100\"" + std::string(kOld) + "}",
                    ", \"items\": [{\"ListID\": \"80000102-1\", \"_kind\": \"ItemNonInventory\", \"Name\": "
                    "\"B-2\", \"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"SalesOrPurchase\": "
                    "{\"Desc\": \"Bolt\", \"Price\": \"20.00\", \"AccountRef\": {\"ListID\": "
                    "\"80000010-1600000000\"}}" + std::string(kOld) + "}]" +
                    (standing ? ", \"clock\": \"" + std::string(kSecond) + "\", \"clock_step\": 0" : ""));
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_phone\": \"555-0100\"}",
                  "{\"id\": 2, \"code\": \"B-2\", \"name\": \"Bolt\", \"price\": 20, \"active\": 1}");
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(resolution));
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ("80000102-1", Field(StoreRecord("code", "B-2"), "qb_listid"));
        ASSERT_EQ("80000005-1", Field(StoreRecord("login", "ann"), "qb_listid"));
        EditStore("code", "B-2", "name", "\"Zinc bolt\"");
        EditStore("login", "ann", "ship_city", "\"Astoria\"");

        ClearJournals();
        if (row.moment == Moment::Killed) {
            const Record& at = updated[row.killedAt];
            RunKilledAt({at.write, "<ListID>" + std::string(at.listID) + "</ListID>", true});
            ASSERT_TRUE(qbsim::AddFault(EditRule(at, nullptr, false, false)));
            ASSERT_TRUE(qbsim::Control("run_edits").ok);
        } else {
            for (const Record& record : updated)
                ASSERT_TRUE(qbsim::AddFault(EditRule(record, record.write, true, true)));
            ASSERT_EQ(1, RunOnce());
        }
        ASSERT_EQ(row.moment == Moment::Killed ? 1u : 2u, EditsMade()) << qbsim::Control("faults").result;
        if (standing) {
            ASSERT_EQ(std::string(kSecond) + "+00:00", m_profile.m_lastSynchronization);
            ASSERT_EQ(m_profile.m_lastSynchronization, Field(QBItemState("B-2"), "TimeModified"));
        }
        auto edited = [&](int record) { return row.moment != Moment::Killed || row.killedAt == record; };

        ASSERT_EQ(1, RunOnce());
        const std::string price = edited(0) ? "21.00" : "20.00";
        const std::string phone = edited(1) ? "555-0199" : "555-0100";
        EXPECT_EQ(price, Money(Field(StoreRecord("code", "B-2"), "price")));
        EXPECT_EQ(price, Money(ItemPrice("B-2")));
        EXPECT_EQ("Zinc bolt", Field(StoreRecord("code", "B-2"), "name"));
        EXPECT_EQ("Zinc bolt", Field(QBItemState("B-2"), "Desc"));
        EXPECT_EQ(phone, Field(StoreRecord("login", "ann"), "ship_phone"));
        EXPECT_EQ(phone, Field(QBCustomerState("ann"), "Phone"));
        EXPECT_EQ("Astoria", Field(StoreRecord("login", "ann"), "ship_city"));
        const std::string customer = QBCustomerState("ann");
        const size_t ship = customer.find("\"ShipAddress\": {");
        ASSERT_NE(std::string::npos, ship) << customer;
        EXPECT_EQ("Astoria", Field(customer.substr(ship, customer.find('}', ship) - ship), "City"));
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

}  // namespace
