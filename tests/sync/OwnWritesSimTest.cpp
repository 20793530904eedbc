// A run's own writes to QuickBooks records (adds, updates, links, marks)
// against both simulators with QuickBooks' clock running: they move the
// records' TimeModified past the run's stamp, and still no later run takes
// them for edits made in QuickBooks. What the store edits after such a run
// stays on both sides whoever wins conflicts, whether that run succeeded,
// failed, was cancelled or was killed right after its write; an edit made in
// QuickBooks after the run's write still crosses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "sync/KilledRuns.h"

#include "common/PlatformHooks.h"
#include "common/Value.h"
#include "quickbooks/QBSession.h"

namespace {

// Long before every run: the records loaded with it are old.
const char kOld[] = ", \"TimeModified\": \"2026-01-01T00:00:00+00:00\"";

class OwnWrites : public KillableRuns {
protected:

    // The Add Store Wizard's profile: products and customers both ways, a
    // full scan first, the default mappings; resolution decides conflicts.
    void WizardProfile(int resolution)
    {
        m_profile.m_productSyncDirection = 0;
        m_profile.m_customerSyncDirection = 0;
        m_profile.m_productSyncFlags = 0x13;
        m_profile.m_customerSyncFlags = 0x13;
        m_profile.m_productSyncResolution = resolution;
        m_profile.m_customerSyncResolution = resolution;
        m_profile.m_orderSyncFlags = 0;
        m_profile.m_lastSynchronization.clear();
        m_profile.m_productRetry.clear();
        m_profile.m_customerRetry.clear();
        m_profile.m_agreements.clear();
        // Nothing an earlier case kept stays in the registry.
        m_profile.DeleteFromRegistry();
        ASSERT_EQ(kRegOk, m_profile.Save());
        m_profile.SaveRetryLists();
    }

    // An edit in QuickBooks, as a person makes it there: through a session
    // of its own, so that the record's EditSequence and TimeModified move.
    void EditItemPriceInQB(const std::string& name, double price)
    {
        CQBSession session(nullptr, "Tester", nullptr, qbsim::ProcessorFactory());
        ASSERT_TRUE(session.BeginSession("", 2)) << session.GetLastError();
        std::unique_ptr<CQBItem> item(session.FindItemByName(name.c_str(), 0));
        ASSERT_TRUE(item) << name;
        item->m_salesOrPurchase.Edit().m_price = price;
        ASSERT_TRUE(session.ModifyNonInventoryItem(item.get())) << session.GetLastError();
    }
    void EditCustomerPhoneInQB(const std::string& name, const std::string& phone)
    {
        CQBSession session(nullptr, "Tester", nullptr, qbsim::ProcessorFactory());
        ASSERT_TRUE(session.BeginSession("", 2)) << session.GetLastError();
        std::unique_ptr<CQBCustomer> customer(session.FindCustomerByName(name.c_str()));
        ASSERT_TRUE(customer) << name;
        customer->SetField("phone", phone.c_str(), VALUE_TEXT);
        customer->m_keepName = true;
        ASSERT_TRUE(session.ModifyCustomer(customer.get())) << session.GetLastError();
    }

    // The run's read-backs of its own writes, in order: each query's request
    // and how many records it names ("ItemQueryRq 2").
    static Lines StampQueries()
    {
        Lines queries;
        const std::string journal = qbsim::Journal();
        const std::regex open("<(CustomerQueryRq|ItemQueryRq)>");
        for (std::sregex_iterator at(journal.begin(), journal.end(), open), end; at != end; ++at) {
            const size_t start = static_cast<size_t>(at->position() + at->length());
            const std::string body = journal.substr(start, journal.find("</" + (*at)[1].str(), start) - start);
            if (body.find("<IncludeRetElement>EditSequence</IncludeRetElement>") != std::string::npos)
                queries.push_back((*at)[1].str() + " " + std::to_string(CountOf(body, "<ListID>")));
        }
        return queries;
    }

};

// With nothing edited anywhere after the first run, the second run (and the
// third) writes nothing to either side, whoever wins conflicts.
TEST_F(OwnWrites, ARunAfterAFirstOneWithNothingEditedWritesNothing)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    // Both ways, and QuickBooks to the store only, where the run writes the
    // QuickBooks records' links alone (a custom field's write need not move
    // the EditSequence; it moves TimeModified).
    // QuickBooks' clock running, or standing in one second (after the
    // runs' stamps) that also holds the records' last change: a fast run's
    // writes and the changes just before them fall within one second, where
    // a link's write may leave the record reading as it did before.
    for (const bool standing : {false, true})
    for (const int direction : {0, 2})
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(resolution == 1 ? "QuickBooks wins" : "the store wins");
        SCOPED_TRACE(direction == 0 ? "both ways" : "QuickBooks to the store");
        SCOPED_TRACE(standing ? "QuickBooks' clock standing" : "QuickBooks' clock running");
        const std::string second = ", \"TimeModified\": \"2030-01-01T00:00:00+00:00\"";
        const std::string changed = standing ? second : std::string(kOld);
        LoadCompany(QBCustomer("80000202-1", "Quinn", "", ", \"Phone\": \"555-0200\"" + changed),
                    ", \"items\": [" + Item("80000201-1", "Q-1", "7.00", "", changed) + "]" +
                        (standing ? ", \"clock\": \"2030-01-01T00:00:00\", \"clock_step\": 0" : ""));
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_lname\": \"Ames\", "
                  "\"ship_phone\": \"555-0100\", \"modified\": true}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 12, \"modified\": true}");
        WizardProfile(resolution);
        m_profile.m_productSyncDirection = direction;
        m_profile.m_customerSyncDirection = direction;
        ASSERT_EQ(kRegOk, m_profile.Save());
        ASSERT_EQ(1, RunOnce());
        if (direction == 0) {
            ASSERT_NE("", QBItemState("A-1"));
        }
        ASSERT_NE("", StoreRecord("code", "Q-1"));
        for (int run = 2; run <= 3; ++run) {
            SCOPED_TRACE(run);
            ClearJournals();
            ASSERT_EQ(1, RunOnce());
            EXPECT_EQ(Lines{}, Writes());
        }
    }
}

// A product and a customer the store changed; a run sends both to
// QuickBooks (it updates the item and the customer) and then succeeds,
// fails in a later step, is cancelled, or is killed right after its write
// (QuickBooks took the update, its reply never came, and the profile holds
// only what the run had saved). The store then edits both records again:
// the next run leaves the store's edit on both sides, whoever wins.
TEST_F(OwnWrites, AStoreEditAfterARunThatWroteTheRecordSurvivesOnBothSides)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    struct Break {
        const char* name;
        const char* qbFault;     // null: none
        const char* storeFault;  // null: none
        const char* cancelAt;    // the status line at which the user cancels; null: none
        bool killed;             // the profile goes back to what the registry holds
    };
    const Break breaks[] = {
        {"succeeded", nullptr, nullptr, nullptr, false},
        {"failed at a later customer", nullptr, "{\"fault\": \"status\", \"action\": \"CSYC\", \"code\": 500, "
                                                "\"skip\": 1}", nullptr, false},
        {"cancelled", nullptr, nullptr, "Synchronizing customers from Kestrine: 2 of 2", false},
        // The store link's send right after the customer's update dies.
        {"killed right after the customer's update", nullptr,
         "{\"fault\": \"kill\", \"when\": \"before\", \"action\": \"CSYC\"}", nullptr, true},
    };
    for (const Break& b : breaks)
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(b.name) + (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        const std::string owner = QB_OWNER_ID;
        auto link = [&](const char* id) {
            return ", \"DataExtRet\": [{\"OwnerID\": \"" + owner + "\", \"DataExtName\": \"" + SyncIdName() +
                   "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"" + id + "\"}]";
        };
        LoadItems(Item("80000101-1", "A-1", "12.00", "1", kOld) + ", " + Item("80000102-1", "B-2", "20.00", "2", kOld),
                  "{\"ListID\": \"80000005-1\", \"Name\": \"ann\", \"FirstName\": \"Ann\", \"LastName\": \"Ames\", "
                  "\"Phone\": \"555-0100\"" + std::string(kOld) + link("5") + "}, "
                  "{\"ListID\": \"80000006-1\", \"Name\": \"bo\", \"FirstName\": \"Bo\", \"LastName\": \"Berg\", "
                  "\"Phone\": \"555-0600\"" + std::string(kOld) + link("6") + "}");
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_lname\": \"Ames\", "
                  "\"ship_phone\": \"555-0101\", \"qb_listid\": \"80000005-1\", \"modified\": true}, "
                  "{\"id\": 6, \"login\": \"bo\", \"ship_fname\": \"Bo\", \"ship_lname\": \"Berg\", "
                  "\"ship_phone\": \"555-0601\", \"qb_listid\": \"80000006-1\", \"modified\": true}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 12.5, \"qb_listid\": \"80000101-1\", "
                  "\"modified\": true}, "
                  "{\"id\": 2, \"code\": \"B-2\", \"name\": \"Bolt\", \"price\": 20, \"qb_listid\": \"80000102-1\"}");
        WizardProfile(resolution);
        // After the records' last change, before the runs.
        m_profile.m_lastSynchronization = "2026-06-01T00:00:00";
        m_profile.m_productSyncFlags &= ~0x10;
        m_profile.m_customerSyncFlags &= ~0x10;
        ASSERT_EQ(kRegOk, m_profile.Save());
        m_profile.SaveSyncState();

        if (b.qbFault != nullptr) {
            ASSERT_TRUE(qbsim::AddFault(b.qbFault));
        }
        if (b.storeFault != nullptr)
            StoreFault(b.storeFault);
        CRecordingSyncWindow window(true, false);
        window.m_cancelOnStatus = [&](const std::string& status) {
            return b.cancelAt != nullptr && status == b.cancelAt;
        };
        RunOnce(&window);
        qbsim::ClearFaults();
        StoreControl("faults/clear", "{}");
        if (b.killed) {
            ASSERT_EQ(kRegOk, m_profile.Reload());
        }
        // The run wrote both records.
        ASSERT_EQ("12.50", Money(ItemPrice("A-1")));
        ASSERT_EQ("555-0101", Field(QBCustomerState("ann"), "Phone"));

        EditStore("code", "A-1", "price", "13.0");
        EditStore("login", "ann", "ship_phone", "\"555-0102\"");
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ("13.00", Money(Field(StoreRecord("code", "A-1"), "price")));
        EXPECT_EQ("13.00", Money(ItemPrice("A-1")));
        EXPECT_EQ("555-0102", Field(StoreRecord("login", "ann"), "ship_phone"));
        EXPECT_EQ("555-0102", Field(QBCustomerState("ann"), "Phone"));
        // What the second customer was sent, it keeps on both sides.
        EXPECT_EQ("555-0601", Field(StoreRecord("login", "bo"), "ship_phone"));
        EXPECT_EQ("555-0601", Field(QBCustomerState("bo"), "Phone"));
    }
}

// After a run that wrote a product's item and a customer, a person edits
// one record of each kind in QuickBooks and the store edits the other: the
// QuickBooks edits reach the store (under "QuickBooks wins" also over a
// store edit of the same record), and the store edits stay.
TEST_F(OwnWrites, AQuickBooksEditAfterTheRunsWriteStillCrosses)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    for (const int resolution : {0, 1})
    for (const bool bothSides : {false, true}) {
        SCOPED_TRACE(std::string(resolution == 1 ? "QuickBooks wins" : "the store wins") +
                     (bothSides ? ", the store edits the same records too" : ""));
        LoadItems("");
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_lname\": \"Ames\", "
                  "\"ship_phone\": \"555-0100\", \"modified\": true}, "
                  "{\"id\": 6, \"login\": \"bo\", \"ship_fname\": \"Bo\", \"ship_lname\": \"Berg\", "
                  "\"ship_phone\": \"555-0600\", \"modified\": true}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 12, \"modified\": true}, "
                  "{\"id\": 2, \"code\": \"B-2\", \"name\": \"Bolt\", \"price\": 20, \"modified\": true}");
        WizardProfile(resolution);
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ("12.00", Money(ItemPrice("A-1")));

        EditItemPriceInQB("A-1", 15);
        EditCustomerPhoneInQB("ann", "555-0199");
        EditStore("code", "B-2", "price", "21.0");
        EditStore("login", "bo", "ship_phone", "\"555-0602\"");
        if (bothSides) {
            EditStore("code", "A-1", "price", "14.0");
            EditStore("login", "ann", "ship_phone", "\"555-0102\"");
        }
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ(1, RunOnce());
        const bool qbEditWins = !bothSides || resolution == 1;
        const std::string price = qbEditWins ? "15.00" : "14.00";
        const std::string phone = qbEditWins ? "555-0199" : "555-0102";
        EXPECT_EQ(price, Money(Field(StoreRecord("code", "A-1"), "price")));
        EXPECT_EQ(price, Money(ItemPrice("A-1")));
        EXPECT_EQ(phone, Field(StoreRecord("login", "ann"), "ship_phone"));
        EXPECT_EQ(phone, Field(QBCustomerState("ann"), "Phone"));
        EXPECT_EQ("21.00", Money(Field(StoreRecord("code", "B-2"), "price")));
        EXPECT_EQ("21.00", Money(ItemPrice("B-2")));
        EXPECT_EQ("555-0602", Field(StoreRecord("login", "bo"), "ship_phone"));
        EXPECT_EQ("555-0602", Field(QBCustomerState("bo"), "Phone"));
    }
}

// Both sides changed a linked customer, QuickBooks winning: its record wins
// whole, and the store's edit of a field that goes only to QuickBooks (its
// billing phone, QuickBooks' alternate phone) is lost with the rest, alike
// whether the run that meets the conflict is an incremental one or a full
// scan. Where that run never learns how its send of QuickBooks' values
// ended (the reply lost, the run killed right after the store took it), an
// incremental run, which did not read the store's record, cannot tell that
// edit from one made after the send: it crosses at the next run. Either
// way, the run after writes nothing, a full scan included.
TEST_F(OwnWrites, QuickBooksWinningAConflictWinsTheRecordWhicheverRunMeetsIt)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    enum Break { kNone, kReplyLost, kKilled };
    for (const Break how : {kNone, kReplyLost, kKilled}) {
        for (const bool fullScan : {false, true}) {
            SCOPED_TRACE(std::string(fullScan ? "a full scan" : "an incremental run") + " meets the conflict" +
                         (how == kReplyLost ? ", the send's reply lost" : how == kKilled ? ", killed after the send" : ""));
            LoadItems("");
            LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_lname\": \"Ames\", "
                      "\"ship_phone\": \"555-0100\", \"bill_phone\": \"555-0101\", \"modified\": true}");
            WizardProfile(1);
            ASSERT_EQ(1, RunOnce());
            ASSERT_EQ("555-0101", Field(QBCustomerState("ann"), "AltPhone"));

            EditCustomerPhoneInQB("ann", "555-0199");
            EditStore("login", "ann", "ship_phone", "\"555-0102\"");
            EditStore("login", "ann", "bill_phone", "\"555-0103\"");
            if (fullScan)
                m_profile.m_customerSyncFlags |= 0x10;
            if (how != kNone)
                StoreFault("{\"fault\": \"drop\", \"action\": \"CSYC\"}");
            if (how == kKilled) {
                ASSERT_NO_FATAL_FAILURE(RunKilledAtBrokenStoreReply());
            } else {
                EXPECT_EQ(how == kNone ? 1 : 0, RunOnce());
            }
            StoreControl("faults/clear", "{}");
            ASSERT_EQ("555-0199", Field(StoreRecord("login", "ann"), "ship_phone"));
            ASSERT_EQ(1, RunOnce());
            // And a full scan after, which compares every record.
            m_profile.m_customerSyncFlags |= 0x10;
            ClearJournals();
            ASSERT_EQ(1, RunOnce());
            EXPECT_EQ(Lines{}, Writes());
            EXPECT_EQ("555-0199", Field(StoreRecord("login", "ann"), "ship_phone"));
            EXPECT_EQ("555-0199", Field(QBCustomerState("ann"), "Phone"));
            const bool crosses = how != kNone && !fullScan;
            EXPECT_EQ(crosses ? "555-0103" : "555-0101", Field(QBCustomerState("ann"), "AltPhone"));
            EXPECT_EQ("555-0103", Field(StoreRecord("login", "ann"), "bill_phone"));
        }
    }
}

// A person changes an item in QuickBooks while a run works, after the
// run's QuickBooks-to-store pass; the run's update of that item from the
// store is then refused and the run fails. The refused write is no write of
// the run's: QuickBooks winning, the next run takes the person's price to
// the store.
TEST_F(OwnWrites, AQuickBooksEditBeforeARefusedWriteStillCounts)
{
    LoadItems(Item("80000101-1", "A-1", "12.00", "1", kOld));
    LoadStore("", "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 13, "
                  "\"qb_listid\": \"80000101-1\", \"modified\": true}");
    WizardProfile(1);
    m_profile.m_customerSyncDirection = 3;
    m_profile.m_productSyncFlags &= ~0x10;
    m_profile.m_lastSynchronization = "2026-06-01T00:00:00";
    ASSERT_EQ(kRegOk, m_profile.Save());
    m_profile.SaveSyncState();
    CRecordingSyncWindow window(true, false);
    window.m_cancelOnStatus = [&](const std::string& status) {
        if (status == "Synchronizing products from Kestrine: 1 of 1") {
            EditItemPriceInQB("A-1", 15);
            EXPECT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"ItemNonInventoryModRq\", "
                                        "\"statusCode\": 3175}"));
        }
        return false;
    };
    EXPECT_EQ(0, RunOnce(&window));
    qbsim::ClearFaults();
    ASSERT_EQ("15.00", Money(ItemPrice("A-1")));

    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ("15.00", Money(Field(StoreRecord("code", "A-1"), "price")));
    EXPECT_EQ("15.00", Money(ItemPrice("A-1")));
}

// A group or an assembly whose component the run wrote (the store changed
// the component's product) is no changed group or assembly: with nothing
// edited since, the next run sends its product nothing, nor anything else.
TEST_F(OwnWrites, AGroupOrAssemblyWhoseComponentTheRunWroteIsNotChanged)
{
    const std::string owner = QB_OWNER_ID;
    auto link = [&](const char* id) {
        return ", \"DataExtRet\": [{\"OwnerID\": \"" + owner + "\", \"DataExtName\": \"" + SyncIdName() +
               "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"" + id + "\"}]";
    };
    struct Case {
        const char* kind;
        std::string component;  // the item linked to store product 18
        std::string lines;      // the kit's lines naming it
        const char* written;    // the run's update of the component
    };
    std::string rye = RyeItem("23.50", "31", "31");
    rye.insert(1, "\"TimeModified\": \"2026-01-01T00:00:00+00:00\", ");
    const Case cases[] = {
        {"ItemGroup", Item("80000105-1", "RYE-1", "5.00", "18", kOld),
         "\"IsPrintItemsInGroup\": \"false\", \"ItemGroupLine\": [{\"ItemRef\": {\"ListID\": \"80000105-1\"}, "
         "\"Quantity\": \"2\"}]",
         "QB ItemNonInventoryModRq"},
        {"ItemInventoryAssembly", rye,
         "\"IncomeAccountRef\": {\"ListID\": \"80000010-1600000000\"}, \"COGSAccountRef\": {\"ListID\": "
         "\"80000011-1600000000\"}, \"ItemInventoryAssemblyLine\": [{\"ItemInventoryRef\": {\"ListID\": "
         "\"80000105-1\"}, \"Quantity\": \"2\"}]",
         "QB ItemInventoryModRq"},
    };
    for (const Case& c : cases)
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(c.kind) + (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        const std::string kit = "{\"ListID\": \"80000110-1\", \"_kind\": \"" + std::string(c.kind) +
                                "\", \"Name\": \"KIT\", \"ItemDesc\": \"Kit\", " + c.lines + kOld + link("8") + "}";
        LoadItems(c.component + ", " + kit);
        LoadStore("", "{\"id\": 8, \"code\": \"KIT\", \"name\": \"Kit\", \"price\": 10, \"qb_listid\": \"80000110-1\"}, "
                      "{\"id\": 18, \"code\": \"RYE-1\", \"name\": \"Rye (new recipe)\", \"price\": 5, "
                      "\"inventory_active\": 1, \"inventory_stock\": 31, \"qb_listid\": \"80000105-1\", "
                      "\"modified\": true}");
        WizardProfile(resolution);
        m_profile.m_lastSynchronization = "2026-06-01T00:00:00";
        m_profile.m_productSyncFlags &= ~0x10;
        m_profile.m_customerSyncDirection = 3;
        ASSERT_EQ(kRegOk, m_profile.Save());
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        const Lines written = Writes();
        ASSERT_NE(written.end(), std::find(written.begin(), written.end(), c.written)) << CompanyState();

        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// An assembly takes its tax code from its components: one the store makes
// taxable, written by the store-to-QuickBooks pass, makes an assembly agreed
// with its product taxable, and the product follows in the same run,
// whoever wins conflicts.
TEST_F(OwnWrites, AnAssemblyFollowsTheTaxCodeTheRunWroteOnItsComponent)
{
    const std::string owner = QB_OWNER_ID;
    std::string rye = RyeItem("23.50", "31", "31");
    rye.insert(1, "\"TimeModified\": \"2026-01-01T00:00:00+00:00\", ");
    const std::string kit =
        "{\"ListID\": \"80000110-1\", \"_kind\": \"ItemInventoryAssembly\", \"Name\": \"KIT\", \"SalesDesc\": \"Kit\", "
        "\"SalesPrice\": \"10.00\", \"IncomeAccountRef\": {\"ListID\": \"80000010-1600000000\"}, \"COGSAccountRef\": "
        "{\"ListID\": \"80000011-1600000000\"}, \"ItemInventoryAssemblyLine\": [{\"ItemInventoryRef\": {\"ListID\": "
        "\"80000105-1\"}, \"Quantity\": \"2\"}]" + std::string(kOld) + ", \"DataExtRet\": [{\"OwnerID\": \"" + owner +
        "\", \"DataExtName\": \"" + SyncIdName() + "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"8\"}]}";
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(resolution == 1 ? "QuickBooks wins" : "the store wins");
        LoadItems(rye + ", " + kit);
        LoadStore("", "{\"id\": 8, \"code\": \"KIT\", \"name\": \"Kit\", \"price\": 10, \"taxable\": 0, "
                      "\"qb_listid\": \"80000110-1\"}, "
                      "{\"id\": 18, \"code\": \"RYE-1\", \"name\": \"Rye\", \"price\": 23.5, \"taxable\": 0, "
                      "\"inventory_active\": 1, \"inventory_stock\": 31, \"qb_listid\": \"80000105-1\"}");
        WizardProfile(resolution);
        m_profile.m_customerSyncDirection = 3;
        ASSERT_EQ(kRegOk, m_profile.Save());
        ASSERT_EQ(1, RunOnce());
        CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
        Stored(stored);
        ASSERT_EQ(1u, stored.m_agreements.count("Product 8"));
        ASSERT_EQ("0", Field(StoreRecord("code", "KIT"), "taxable"));

        EditStore("code", "RYE-1", "taxable", "1");
        ASSERT_EQ(1, RunOnce());
        ASSERT_NE(std::string::npos, QBItemState("RYE-1").find(m_profile.m_productTaxableTaxCode)) << CompanyState();
        EXPECT_EQ("1", Field(StoreRecord("code", "KIT"), "taxable")) << StoreState();
    }
}

// A step that wrote several records reads none of them back: an order's new
// customer and its two new items (each added, then linked) are agreed with
// their store records as the adds' replies hold them, and the next run
// writes nothing.
TEST_F(OwnWrites, AStepsWritesAreAgreedWithoutReadingThemBack)
{
    LoadItems("");
    LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_lname\": \"Ames\"}",
              "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10}, "
              "{\"id\": 2, \"code\": \"B-2\", \"name\": \"Bolt\", \"price\": 3}",
              "{\"id\": 11, \"date\": 1700000000, \"cust_id\": 5, \"ship_fname\": \"Ann\", "
              "\"ship_lname\": \"Ames\", \"bill_fname\": \"Ann\", \"bill_lname\": \"Ames\", \"pay_method\": \"Check\", "
              "\"items\": [{\"product_id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"quantity\": 1}, "
              "{\"product_id\": 2, \"code\": \"B-2\", \"name\": \"Bolt\", \"price\": 3, \"quantity\": 2}]}");
    WizardProfile(1);
    InvoiceOrdersAfter(10);
    m_profile.m_productSyncDirection = 3;
    m_profile.m_customerSyncDirection = 3;
    ASSERT_EQ(kRegOk, m_profile.Save());
    ClearJournals();
    ASSERT_EQ(1, RunOnce());
    ASSERT_EQ("5", SyncIdOf(QBCustomerState("Ann Ames"))) << CompanyState();
    ASSERT_EQ("1", SyncIdOf(QBItemState("A-1")));
    ASSERT_EQ("2", SyncIdOf(QBItemState("B-2")));
    EXPECT_EQ(Lines{}, StampQueries());
    CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
    Stored(stored);
    for (const char* key : {"Customer 5", "Product 1", "Product 2"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(1u, stored.m_agreements.count(key));
    }

    m_profile.m_productSyncDirection = 0;
    m_profile.m_customerSyncDirection = 0;
    ASSERT_EQ(kRegOk, m_profile.Save());
    ClearJournals();
    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ(Lines{}, Writes());
}

// A guest order's QuickBooks customer, which the order phase adds, has no
// store customer: the same run's customer pass makes one, as for any
// QuickBooks customer without a link changed since the last run, although
// this run wrote it.
TEST_F(OwnWrites, AGuestOrdersCustomerTheRunAddedStillReachesTheStore)
{
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(resolution == 1 ? "QuickBooks wins" : "the store wins");
        LoadItems("");
        LoadStore("", "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10}",
                  "{\"id\": 11, \"date\": 1700000000, \"cust_id\": 0, \"ship_fname\": \"Gus\", "
                  "\"ship_lname\": \"Guest\", \"bill_fname\": \"Gus\", \"bill_lname\": \"Guest\", "
                  "\"pay_method\": \"Check\", \"items\": [{\"product_id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", "
                  "\"price\": 10, \"quantity\": 1}]}");
        WizardProfile(resolution);
        InvoiceOrdersAfter(10);
        // An incremental run: the customer pass lists what changed since.
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_customerSyncFlags = 0x3;
        m_profile.m_lastSynchronization = "2026-01-02T00:00:00";
        ASSERT_EQ(kRegOk, m_profile.Save());
        ASSERT_EQ(1, RunOnce());
        const std::string company = CompanyState();
        const std::string guest = sim::ObjectAround(company, "\"Name\": \"Gus Guest\"");
        ASSERT_NE("", guest) << company;
        const std::string store = StoreState();
        EXPECT_NE(std::string::npos, store.find("\"qb_listid\": \"" + Field(guest, "ListID") + "\"")) << store;
        EXPECT_NE("", SyncIdOf(guest)) << guest;
    }
}

// A run adds a QuickBooks customer or item (in its pass, or for an order's
// store customer) and its reply never comes: cut short, or the run is
// killed right after QuickBooks made it (the profile is what the registry
// holds). QuickBooks' clock stands in one second, as when the next run
// links the record within the second of its add: the link's write leaves
// the record reading as it did before, and is still the run's own. The
// next run links the record, and the one after writes nothing, whoever wins
// conflicts, whichever way the kind goes.
TEST_F(OwnWrites, AnAddWhoseReplyNeverCameIsTheRunsOwnOnceTheNextRunLinksIt)
{
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    struct Add {
        const char* name;
        const char* request;
        bool ordered;
    } const adds[] = {
        {"the customer pass's add", "CustomerAddRq", false},
        {"the product pass's add", "ItemNonInventoryAddRq", false},
        {"an order's customer add", "CustomerAddRq", true},
    };
    for (const Add& add : adds)
    for (const bool killed : {false, true})
    for (const int direction : {0, 1})
    for (const int resolution : {0, 1}) {
        SCOPED_TRACE(std::string(add.name) + (killed ? ", killed right after it" : ", its reply cut") +
                     (direction == 0 ? ", both ways" : ", store to QuickBooks") +
                     (resolution == 1 ? ", QuickBooks wins" : ", the store wins"));
        LoadCompany("", ", \"items\": [], \"clock\": \"2030-01-01T00:00:00\", \"clock_step\": 0");
        // Only the record the add is for is marked changed in the store (an
        // order's customer is not): a later store-to-QuickBooks update of it
        // would make the record the run's own by itself.
        const bool customer = add.request[0] == 'C';
        const auto marked = [](bool changed) { return std::string(changed ? "true" : "false"); };
        LoadStore("{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"ship_lname\": \"Ames\", "
                  "\"modified\": " + marked(customer && !add.ordered) + "}",
                  "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"modified\": " +
                      marked(!customer) + "}",
                  !add.ordered ? std::string()
                               : "{\"id\": 11, \"date\": 1700000000, \"cust_id\": 5, \"ship_fname\": \"Ann\", "
                                 "\"ship_lname\": \"Ames\", \"bill_fname\": \"Ann\", \"bill_lname\": \"Ames\", "
                                 "\"pay_method\": \"Check\", \"items\": [{\"product_id\": 1, \"code\": \"A-1\", "
                                 "\"name\": \"Anvil\", \"price\": 10, \"quantity\": 1}]}");
        WizardProfile(resolution);
        if (add.ordered)
            InvoiceOrdersAfter(10);
        // Incremental runs, as after a first synchronization.
        m_profile.m_productSyncFlags = 0x3;
        m_profile.m_customerSyncFlags = 0x3;
        m_profile.m_lastSynchronization = "2026-06-01T00:00:00";
        m_profile.m_productSyncDirection = direction;
        m_profile.m_customerSyncDirection = direction;
        ASSERT_EQ(kRegOk, m_profile.Save());
        ASSERT_TRUE(qbsim::AddFault(std::string("{\"kind\": \"") + (killed ? "lost" : "cutoff") +
                                    "\", \"request\": \"" + add.request + "\", \"at\": 60}"));
        RunOnce();
        qbsim::ClearFaults();
        if (killed) {
            ASSERT_EQ(kRegOk, m_profile.Reload());
        }
        auto record = [&] { return customer ? QBCustomerState("ann") : QBItemState("A-1"); };
        ASSERT_NE("", record()) << "QuickBooks made it: " << CompanyState();

        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(customer ? "5" : "1", SyncIdOf(record()));
        EXPECT_EQ("", customer ? QBCustomerState("ann 001") : QBItemState("A-1 001"));
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(Lines{}, Writes());
    }
}

// A clock whose every reading is one minute after the one before.
int g_clockReadings = 0;
void MovingClock(struct tm* now)
{
    *now = tm();
    now->tm_year = 130;
    now->tm_mday = 1;
    now->tm_min = g_clockReadings++;
    now->tm_isdst = -1;
}

// Both programs and the native driver stamp a run through one function: a
// run that completed is stamped with the clock's reading before it began (an
// edit made anywhere during the run falls after it and is taken next time),
// and saved; a failed or cancelled run leaves the stamp as it was.
TEST_F(OwnWrites, ARunIsStampedWithItsStartOnlyWhenItCompleted)
{
    struct Case {
        const char* name;
        bool fails;
        bool cancels;
        const char* stamp;
    } const cases[] = {
        {"completed", false, false, "2030-01-01T00:00:00+00:00"},
        {"failed", true, false, "2026-06-01T00:00:00"},
        {"cancelled", false, true, "2026-06-01T00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadItems(Item("80000101-1", "A-1", "12.00", "1", kOld));
        LoadStore("", "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 13, "
                      "\"qb_listid\": \"80000101-1\", \"modified\": true}");
        WizardProfile(1);
        m_profile.m_customerSyncDirection = 3;
        m_profile.m_lastSynchronization = "2026-06-01T00:00:00";
        ASSERT_EQ(kRegOk, m_profile.Save());
        m_profile.SaveSyncState();
        if (c.fails) {
            ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"ItemNonInventoryModRq\"}"));
        }
        CRecordingSyncWindow window(true, false);
        window.m_cancelOnStatus = [&](const std::string& status) {
            // Time passes while the run works.
            struct tm now;
            LocalNow(&now);
            return c.cancels && status == "Synchronizing products from Kestrine";
        };
        g_clockReadings = 0;
        SetLocalClock(&MovingClock);
        RunOnce(&window);
        SetLocalClock(nullptr);
        qbsim::ClearFaults();
        EXPECT_EQ(c.stamp, m_profile.m_lastSynchronization);
        CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
        Stored(stored);
        EXPECT_EQ(c.stamp, stored.m_lastSynchronization);
    }
}

}  // namespace
