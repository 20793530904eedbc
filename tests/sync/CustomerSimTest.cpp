// The customer phase against both simulators, reading both sides' state
// afterwards.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "sync/SimulatedSync.h"

namespace {

using Lines = std::vector<std::string>;

// Fixture for customer passes against both simulators. Each test loads a company and a store, runs
// the engine, then reads single records back from each side's state through the two lookup
// helpers.
class CustomerSim : public SimulatedSync {
protected:
    void SetUp() override
    {
        // Runs the base setup before the mapping list is touched. The four mappings added below
        // then hold for every test except the one that installs the default mappings itself.
        SimulatedSync::SetUp();
        CFieldMappingList& list = m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
        // Clearing the list first means a test sees only these four mappings, not whatever the
        // profile held before.
        list.RemoveAll();
        // A new store customer takes the QuickBooks name as its login; the
        // login and password the store holds go back to QuickBooks.
        list.Add(new CFieldMapping("login", "name", MAP_STORE_TO_QB | MAP_QB_TO_STORE | MAP_ON_CREATE), LIST_TAIL);
        // The first name travels both ways, on create and on update. This is the field most tests
        // below use to see which side's value won.
        list.Add(new CFieldMapping("bill_fname", "firstname", MAP_QB_TO_STORE | MAP_STORE_TO_QB | MAP_ON_CREATE |
                                                                  MAP_ON_UPDATE),
                 LIST_TAIL);
        // The login goes to the QuickBooks account number only on update, and only store to
        // QuickBooks. A store customer matched by login, like Carver below, ends up with
        // AccountNumber equal to its login.
        list.Add(new CFieldMapping("login", "accountnumber", MAP_STORE_TO_QB | MAP_ON_UPDATE), LIST_TAIL);
        // A custom-field mapping: the store password is written to the QuickBooks customer as a
        // data extension. The first test finds it as a "DataExtValue" on Carver's record.
        list.Add(new CFieldMapping("password", "0:Color", MAP_STORE_TO_QB | MAP_QB_CUSTOM | MAP_ON_UPDATE), LIST_TAIL);
    }

    // Finds the customer by exact "Name" text, so case matters ("ann" and "Baker" are different
    // searches). The tests compare the result with "" to mean no such customer.
    std::string QBCustomerState(const std::string& name) { return sim::ObjectAround(CompanyState(), "\"Name\": \"" + name + "\""); }
    std::string StoreCustomerState(const std::string& login)
    {
        // Finds the store customer by exact login text. An empty result means the store holds no
        // customer with that login, for instance after a deletion was acknowledged.
        return sim::ObjectAround(StoreState(), "\"login\": \"" + login + "\"");
    }
};

// Shows which QuickBooks customers a QuickBooks-to-store pass copies, and how a store customer
// matched by login is linked in both directions.
TEST_F(CustomerSim, QuickBooksCustomersBecomeStoreCustomersWithoutTheirJobs)
{
    // Kitchen Remodel has a ParentRef to Baker, so it is a job of Baker. It is expected to get
    // neither a store customer nor a SyncID.
    LoadCompany(QBCustomer("80000005-1", "Baker", "", ", \"FirstName\": \"Ann\"") + ", " +
                QBCustomer("80000006-1", "Kitchen Remodel", "", ", \"ParentRef\": {\"ListID\": \"80000005-1\"}") +
                ", " + QBCustomer("80000007-1", "Carver", "", ", \"FirstName\": \"Tom\""));
    // Carver already shops in the store: matched by login, its login and
    // password go back to QuickBooks.
    LoadStore("{\"id\": 4, \"login\": \"Carver\", \"password\": \"pw-4\"}");
    m_profile.m_customerSyncDirection = 2;
    // Flag 0x2 lets unlinked QuickBooks customers reach the store. Flag 0x10 asks for a full scan,
    // and the run clears it again.
    m_profile.m_customerSyncFlags = 0x12;
    ASSERT_EQ(1, RunOnce());

    const std::string baker = StoreCustomerState("Baker");
    ASSERT_NE("", baker);
    // The new store customer carries the QuickBooks ListID, and its bill_fname comes from the
    // FirstName mapping.
    EXPECT_EQ("80000005-1", Field(baker, "qb_listid"));
    EXPECT_EQ("Ann", Field(baker, "bill_fname"));
    EXPECT_EQ("", StoreCustomerState("Kitchen Remodel"));
    // Carver was matched by login, not created, and now points at its QuickBooks customer.
    EXPECT_EQ("80000007-1", Field(StoreCustomerState("Carver"), "qb_listid"));

    const std::string qbBaker = QBCustomerState("Baker");
    // The link also runs back: Baker's SyncID is the id the store gave the new customer.
    EXPECT_EQ(Field(baker, "id"), SyncIdOf(qbBaker));
    EXPECT_EQ("", SyncIdOf(QBCustomerState("Kitchen Remodel")));
    const std::string qbCarver = QBCustomerState("Carver");
    EXPECT_EQ("4", SyncIdOf(qbCarver));
    // The update-only mappings applied to Carver: login into AccountNumber, and password into the
    // custom field.
    EXPECT_EQ("Carver", Field(qbCarver, "AccountNumber"));
    EXPECT_NE(std::string::npos, qbCarver.find("\"DataExtValue\": \"pw-4\""));
    // Only the full-scan bit has gone; 0x2 stays for later runs.
    EXPECT_EQ(0x2, m_profile.m_customerSyncFlags);
}

// One run per flag combination. Each case expects a store customer for Bob (no SyncID) and for Cy
// (SyncID "-1", its earlier store customer deleted) only when the matching flag is set.
TEST_F(CustomerSim, FlagsChooseWhichUnlinkedCustomersReachTheStore)
{
    struct Case {
        int flags;
        bool bob;  // unlinked
        bool cy;   // "-1": its store customer was deleted
    } const cases[] = {{0x0, false, false}, {0x2, true, false}, {0x20, false, true}, {0x22, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Both sides are reloaded on every pass, so no case sees the records an earlier case
        // created.
        LoadCompany(QBCustomer("80000011-1", "Bob", "") + ", " + QBCustomer("80000012-1", "Cy", "-1"));
        LoadStore("");
        m_profile.m_customerSyncDirection = 2;
        // 0x10 is added to every case so each run is a full scan, and only 0x2 and 0x20 vary the
        // result.
        m_profile.m_customerSyncFlags = c.flags | 0x10;
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ(c.bob, StoreCustomerState("Bob") != "");
        EXPECT_EQ(c.cy, StoreCustomerState("Cy") != "");
        const std::string cy = SyncIdOf(QBCustomerState("Cy"));
        // When Cy is copied, its "-1" mark is replaced by the new store id. Otherwise the mark
        // stays, so the customer is still known as one whose store customer was deleted.
        if (c.cy)
            EXPECT_EQ(Field(StoreCustomerState("Cy"), "id"), cy);
        else
            EXPECT_EQ("-1", cy);
    }
}

// A store customer whose login equals the name of a QuickBooks customer linked to another store
// customer (99) must not take that customer over. A numbered QuickBooks customer is added instead.
TEST_F(CustomerSim, ANameTakenByAnotherLinkGetsANumberedCustomer)
{
    const std::string name = "Northwind Traders International Co";
    LoadCompany(QBCustomer("80000021-1", name, "99"));
    LoadStore("{\"id\": 3, \"login\": \"" + name + "\", \"bill_fname\": \"Nora\", \"modified\": true}");
    m_profile.m_customerSyncDirection = 1;
    m_profile.m_customerSyncFlags = 0x1;
    ASSERT_EQ(1, RunOnce());

    // The numbered name is the first 30 characters plus " 001". For this 34-character name that
    // gives "Northwind Traders Internationa 001".
    const std::string added = QBCustomerState(name.substr(0, 30) + " 001");
    ASSERT_NE("", added);
    EXPECT_EQ("3", SyncIdOf(added));
    EXPECT_EQ("Nora", Field(added, "FirstName"));
    // The existing customer stays linked to store customer 99, and the store customer links to the
    // numbered one.
    EXPECT_EQ("99", SyncIdOf(QBCustomerState(name)));
    EXPECT_EQ(Field(added, "ListID"), Field(StoreCustomerState(name), "qb_listid"));
    const Lines log = LogLines();
    // The log names the store login, not the numbered QuickBooks name actually added.
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "Adding QB Customer '" + name + "' for Kestrine Customer '" +
                                                                name + "'"));
}

// Three deleted store customers. Dana's QuickBooks customer is linked back to it (SyncID 7). Eve's
// QuickBooks customer carries SyncID 12, not 8, though store customer 8 points at it. Fay has no
// QuickBooks customer.
TEST_F(CustomerSim, ADeletedStoreCustomerRetiresItsQuickBooksCustomer)
{
    LoadCompany(QBCustomer("80000031-1", "Dana", "7") + ", " + QBCustomer("80000032-1", "Eve", "12"));
    // Dana's store customer is gone; Eve's QuickBooks customer belongs to
    // another store customer, so only the deletion is acknowledged.
    LoadStore("{\"id\": 7, \"login\": \"dana\", \"qb_listid\": \"80000031-1\", \"deleted\": 1}, "
              "{\"id\": 8, \"login\": \"eve\", \"qb_listid\": \"80000032-1\", \"deleted\": 1}, "
              "{\"id\": 9, \"login\": \"fay\", \"deleted\": 1}");
    m_profile.m_customerSyncDirection = 1;
    ASSERT_EQ(1, RunOnce());

    const std::string dana = QBCustomerState("Dana");
    // Dana is made inactive and marked "-1", so a later run with flag 0x20 can tell it apart from
    // a customer that was never linked.
    EXPECT_EQ("false", Field(dana, "IsActive"));
    EXPECT_EQ("-1", SyncIdOf(dana));
    const std::string eve = QBCustomerState("Eve");
    // Eve belongs to store customer 12, so it stays active and keeps its link.
    EXPECT_EQ("true", Field(eve, "IsActive"));
    EXPECT_EQ("12", SyncIdOf(eve));
    // All three deletions are acknowledged, so none of the store customers remains listed.
    EXPECT_EQ("", StoreCustomerState("dana"));
    EXPECT_EQ("", StoreCustomerState("eve"));
    EXPECT_EQ("", StoreCustomerState("fay"));
    const Lines log = LogLines();
    for (const char* line : {"Removing association between QB Customer 'Dana' and Deleted Kestrine Customer #7",
                             "Removing association between QB Customer 'Eve' and Deleted Kestrine Customer #8",
                             "Acknowledging Deletion of Non-Synchronized Kestrine Customer #9"})
        EXPECT_NE(log.end(), std::find(log.begin(), log.end(), line)) << line;
}

// A store customer pointing at a ListID that QuickBooks does not hold is unlinked with the marker
// "none" rather than given a new QuickBooks customer.
TEST_F(CustomerSim, AVanishedQuickBooksCustomerLeavesNoneForGood)
{
    LoadCompany("");
    LoadStore("{\"id\": 5, \"login\": \"gus\", \"qb_listid\": \"80000099-1\", \"modified\": true}");
    m_profile.m_customerSyncDirection = 1;
    m_profile.m_customerSyncFlags = 0x1;
    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ("none", Field(StoreCustomerState("gus"), "qb_listid"));
    // The company stays empty: no replacement customer was added.
    EXPECT_NE(std::string::npos, CompanyState().find("\"customers\": []"));
    const Lines log = LogLines();
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(),
                                   "Removing association between Kestrine Customer 'gus' and Deleted/Missing "
                                   "QuickBooks Customer '80000099-1'"));

    // A full scan lists it again: nothing is looked up, added or sent.
    ClearJournals();
    // 0x11 is the same direction flag plus a full scan. The "none" marker must keep even a full
    // scan from looking the customer up or recreating it.
    m_profile.m_customerSyncFlags = 0x11;
    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ("none", Field(StoreCustomerState("gus"), "qb_listid"));
    EXPECT_NE(std::string::npos, CompanyState().find("\"customers\": []"));
    // The journals were cleared before this run, so these are only the second run's store actions.
    Lines actions = StoreActions();
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "CSYC"), 0);
}

// A modification QuickBooks refuses is logged, and the run goes on to the next customer and still
// reports success.
TEST_F(CustomerSim, AModificationQuickBooksRefusesIsLoggedAndSkipped)
{
    LoadCompany(QBCustomer("80000041-1", "Hal", "6") + ", " + QBCustomer("80000042-1", "Ida", "7"));
    LoadStore("{\"id\": 6, \"login\": \"Hal\", \"bill_fname\": \"Harold\", \"qb_listid\": \"80000041-1\", "
              "\"modified\": true}, "
              "{\"id\": 7, \"login\": \"Ida\", \"bill_fname\": \"Idina\", \"qb_listid\": \"80000042-1\", "
              "\"modified\": true}");
    // Hal's modification is refused while Ida's, sent after it, goes through.
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"CustomerModRq\", \"statusCode\": 3070, "
                                "\"statusMessage\": \"The string is too long.\"}"));
    m_profile.m_customerSyncDirection = 1;
    CRecordingSyncWindow window(true, false);
    ASSERT_EQ(1, RunOnce(&window));
    EXPECT_EQ("<none>", Field(QBCustomerState("Hal"), "FirstName"));
    EXPECT_EQ("Idina", Field(QBCustomerState("Ida"), "FirstName"));
    const Lines log = LogLines();
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(),
                                   "Unable to update QuickBooks customer 'Hal'.  Please verify that the customer's "
                                   "information is complete.  The error message was: The string is too long."));
    // Exactly one completion line is reported, and it mentions errors even though the run returned
    // 1.
    ASSERT_EQ(1u, window.Lines("completion").size());
    EXPECT_NE(std::string::npos, window.Lines("completion")[0].find(" errors"));
}

// The store lists a change once. A customer QuickBooks refused to add is
// kept in the profile's retry list at once (a run that fails later keeps
// it) and taken again by the next run without a full scan; one whose
// update was refused is
// marked changed in the store again, so that the QuickBooks customer's
// older values do not overwrite it on the way and the update is tried
// again.
TEST_F(CustomerSim, RefusedCustomersAreTriedAgainByTheNextRun)
{
    // Hal has "Hank" in QuickBooks and "Harold", marked changed, in the store. Pat exists only in
    // the store. The first run refuses both Hal's update and Pat's add.
    LoadCompany(QBCustomer("80000041-1", "Hal", "6", ", \"FirstName\": \"Hank\""));
    LoadStore("{\"id\": 6, \"login\": \"Hal\", \"bill_fname\": \"Harold\", \"qb_listid\": \"80000041-1\", "
              "\"modified\": true}, "
              "{\"id\": 7, \"login\": \"Pat\", \"bill_fname\": \"Patricia\", \"modified\": true}");
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"CustomerModRq\", \"statusCode\": 3070, "
                                "\"statusMessage\": \"The string is too long.\"}"));
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"CustomerAddRq\", \"statusCode\": 3180, "
                                "\"statusMessage\": \"There was an error when saving a Customers list element.\"}"));
    // Direction 0 sends changes both ways, which is what could let QuickBooks' "Hank" overwrite
    // the refused "Harold".
    m_profile.m_customerSyncDirection = 0;
    m_profile.m_customerSyncFlags = 0x1;
    // The store is in the registry, as every store a run synchronizes.
    ASSERT_EQ(kRegOk, m_profile.Save());
    ASSERT_EQ(1, RunOnce());
    // The refusal left QuickBooks as it was, and the store kept "Harold": it was marked changed
    // again instead of taking "Hank".
    EXPECT_EQ("Hank", Field(QBCustomerState("Hal"), "FirstName"));
    EXPECT_EQ("Harold", Field(StoreCustomerState("Hal"), "bill_fname"));
    EXPECT_EQ("", QBCustomerState("Pat"));
    // No full-scan bit was set or added, so the second run can reach Pat only through the retry
    // list.
    EXPECT_EQ(0x1, m_profile.m_customerSyncFlags);
    CStoreProfile stored(&m_settings, m_profile.GetStoreKey().c_str(), 0);
    ASSERT_EQ(kRegOk, stored.Reload());
    // The retry list is written to the registry at once. A fresh profile reading the saved store
    // key finds Pat's id 7.
    EXPECT_EQ(std::vector<int>{7}, stored.m_customerRetry);

    // Without faults, the next ordinary run finishes both customers. The retry list is emptied in
    // memory and in the registry.
    qbsim::ClearFaults();
    ASSERT_EQ(1, RunOnce());
    const std::string hal = QBCustomerState("Hal");
    EXPECT_EQ("Harold", Field(hal, "FirstName"));
    EXPECT_EQ("6", SyncIdOf(hal));
    EXPECT_EQ("Harold", Field(StoreCustomerState("Hal"), "bill_fname"));
    const std::string pat = QBCustomerState("Pat");
    ASSERT_NE("", pat);
    EXPECT_EQ("Patricia", Field(pat, "FirstName"));
    EXPECT_EQ("7", SyncIdOf(pat));
    EXPECT_EQ(Field(pat, "ListID"), Field(StoreCustomerState("Pat"), "qb_listid"));
    EXPECT_EQ(0x1, m_profile.m_customerSyncFlags);
    EXPECT_TRUE(m_profile.m_customerRetry.empty());
    ASSERT_EQ(kRegOk, stored.Reload());
    EXPECT_TRUE(stored.m_customerRetry.empty());
}

// The store clears the changed marks of the customers it lists: those a
// pass did not finish, because it failed or was cancelled, stay in the
// profile's retry list and reach QuickBooks with the next run.
TEST_F(CustomerSim, CustomersAPassDidNotFinishAreListedAgain)
{
    // Runs the same scenario twice: once cancelled on the second customer's status line, once
    // failing on the first QuickBooks query. In both cases Bea's change must survive into the next
    // run.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "failed");
        LoadCompany(QBCustomer("80000091-1", "Ann", "11", ", \"FirstName\": \"A\"") + ", " +
                    QBCustomer("80000092-1", "Bea", "12", ", \"FirstName\": \"B\""));
        LoadStore("{\"id\": 11, \"login\": \"Ann\", \"bill_fname\": \"Anna\", \"qb_listid\": \"80000091-1\", "
                  "\"modified\": true}, "
                  "{\"id\": 12, \"login\": \"Bea\", \"bill_fname\": \"Beatrice\", \"qb_listid\": \"80000092-1\", "
                  "\"modified\": true}");
        m_profile.m_customerSyncDirection = 1;
        m_profile.m_customerSyncFlags = 0;
        // Each case starts with no last-synchronization stamp.
        m_profile.m_lastSynchronization.clear();
        CRecordingSyncWindow window(true, false);
        if (cancel) {
            window.m_cancelOnStatus = [](const std::string& status) {
                // Cancelling at "1 of 2" lets Ann's update through and stops before Bea's.
                return status == "Synchronizing customers from Kestrine: 1 of 2";
            };
            ASSERT_EQ(1, RunOnce(&window));
            EXPECT_EQ("Anna", Field(QBCustomerState("Ann"), "FirstName"));
        } else {
            // The refused query makes the run fail, returning 0, before Ann's update is sent.
            ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"CustomerQueryRq\", \"statusCode\": "
                                        "3250, \"statusMessage\": \"Access denied\"}"));
            ASSERT_EQ(0, RunOnce(&window));
            EXPECT_EQ("A", Field(QBCustomerState("Ann"), "FirstName"));
            qbsim::ClearFaults();
        }
        EXPECT_EQ("B", Field(QBCustomerState("Bea"), "FirstName"));

        // A plain run with flags 0, so no full scan, still brings over what the store no longer
        // lists as changed.
        ASSERT_EQ(1, RunOnce());
        EXPECT_EQ("Anna", Field(QBCustomerState("Ann"), "FirstName"));
        EXPECT_EQ("Beatrice", Field(QBCustomerState("Bea"), "FirstName"));
        EXPECT_EQ(0, m_profile.m_customerSyncFlags);
    }
}

// A run that stops after adding a QuickBooks customer but before linking it
// still gives the store customer the new ListID: the next run links the
// two instead of making a store customer of the QuickBooks one and a second
// QuickBooks customer of the store one.
TEST_F(CustomerSim, AnAddedCustomerWhoseLinkFailedIsLinkedByTheNextRun)
{
    // The default customer mappings replace the fixture's four, so the store's email and names
    // travel as in normal use.
    CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    LoadCompany("");
    LoadStore("{\"id\": 5, \"login\": \"quinn\", \"pw_email\": \"quinn@example.com\", \"ship_fname\": \"Quinn\", "
              "\"bill_fname\": \"Quinn\", \"modified\": true}");
    // Adding the data extension that carries the SyncID is refused. The customer add itself
    // succeeds, so the QuickBooks customer exists but has no link back to the store.
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"DataExtAddRq\", \"statusCode\": 3180, "
                                "\"statusMessage\": \"There was an error when saving a data extension.\"}"));
    m_profile.m_customerSyncDirection = 0;
    m_profile.m_customerSyncFlags = 0x3;
    CRecordingSyncWindow window(true, false);
    // The failure ends the run with 0 and a single QuickBooks error.
    ASSERT_EQ(0, RunOnce(&window));
    EXPECT_EQ((Lines{"error: QuickBooks Error: There was an error when saving a data extension."}),
              window.Lines("error: "));
    std::string quinn = QBCustomerState("quinn");
    ASSERT_NE("", quinn);
    EXPECT_EQ("", SyncIdOf(quinn));
    // Even so, the store customer already holds the new ListID. This is what lets the next run
    // link the pair instead of duplicating.
    EXPECT_EQ(Field(quinn, "ListID"), Field(StoreCustomerState("quinn"), "qb_listid"));

    qbsim::ClearFaults();
    ASSERT_EQ(1, RunOnce());
    // Only one QuickBooks customer has a name starting with "quinn", so no numbered copy was
    // added.
    EXPECT_EQ((Lines{"quinn"}), sim::Matches(CompanyState(), "\"Name\": \"(quinn[^\"]*)\""));
    // The store holds only its "admin" login and quinn, so the QuickBooks customer was not copied
    // back as a new store customer.
    EXPECT_EQ((Lines{"admin", "quinn"}), sim::Matches(StoreState(), "\"login\": \"([^\"]*)\""));
    quinn = QBCustomerState("quinn");
    // The second run wrote the missing SyncID, and the store customer kept its own names and
    // email.
    EXPECT_EQ("5", SyncIdOf(quinn));
    const std::string store = StoreCustomerState("quinn");
    EXPECT_EQ(Field(quinn, "ListID"), Field(store, "qb_listid"));
    EXPECT_EQ("Quinn", Field(store, "bill_fname"));
    EXPECT_EQ("quinn@example.com", Field(store, "pw_email"));
}

// Without a full scan, only store customers marked changed reach QuickBooks.
TEST_F(CustomerSim, AnIncrementalRunSendsOnlyWhatChanged)
{
    LoadCompany(QBCustomer("80000051-1", "Jo", "6") + ", " + QBCustomer("80000052-1", "Kim", "7"));
    LoadStore("{\"id\": 6, \"login\": \"Jo\", \"bill_fname\": \"Joanna\", \"qb_listid\": \"80000051-1\", "
              "\"modified\": true}, "
              "{\"id\": 7, \"login\": \"Kim\", \"bill_fname\": \"Kimberly\", \"qb_listid\": \"80000052-1\"}");
    m_profile.m_customerSyncDirection = 1;
    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ("Joanna", Field(QBCustomerState("Jo"), "FirstName"));
    // Kim was not marked changed, so its first name stayed out.
    EXPECT_EQ("<none>", Field(QBCustomerState("Kim"), "FirstName"));

    // The full-scan bit makes the next run send Kim as well.
    m_profile.m_customerSyncFlags = 0x10;
    ASSERT_EQ(1, RunOnce());
    EXPECT_EQ("Kimberly", Field(QBCustomerState("Kim"), "FirstName"));
}

TEST_F(CustomerSim, ASecondCompleteRunChangesNothingOnEitherSide)
{
    // The company clock is set before the runs. Records written by the first run are therefore
    // older than its stamp, and a second run has no reason to send them back.
    LoadCompany(QBCustomer("80000061-1", "Baker", "", ", \"FirstName\": \"Ann\"") + ", " +
                    QBCustomer("80000062-1", "Kitchen Remodel", "", ", \"ParentRef\": {\"ListID\": \"80000061-1\"}"),
                ", \"items\": [{\"_kind\": \"ItemNonInventory\", \"ListID\": \"80000071-1\", \"Name\": \"W-1\", "
                "\"SalesOrPurchase\": {\"Price\": \"4.00\", \"AccountRef\": {\"ListID\": \"80000010-1600000000\"}}}], "
                // QuickBooks' clock lies before the runs, so that what the
                // first run wrote is older than its "Last Synchronization".
                "\"clock\": \"2024-03-01T10:00:00\"");
    LoadStore("{\"id\": 1, \"login\": \"ann\", \"bill_fname\": \"Ann\", \"bill_lname\": \"Lee\", "
              "\"ship_fname\": \"Ann\", \"ship_lname\": \"Lee\", \"modified\": true}",
              "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 12.5, \"modified\": true}");
    // One order of the store's customer for its product.
    const std::string store = StoreState();
    std::string withOrder = store;
    const std::string empty = "\"orders\": []";
    ASSERT_NE(std::string::npos, withOrder.find(empty));
    // Inserts one order into the store by replacing the empty order list in the loaded state.
    withOrder.replace(withOrder.find(empty), empty.size(),
                      "\"orders\": [{\"id\": 11, \"date\": 1700000000, \"cust_id\": 1, \"pay_method\": \"Visa\", "
                      "\"bill_fname\": \"Ann\", \"bill_lname\": \"Lee\", \"items\": [{\"product_id\": 1, "
                      "\"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 12.5, \"quantity\": 2}]}]");
    // An empty reply would mean the store rejected the edited state.
    ASSERT_NE("", StoreControl("state", withOrder));

    m_profile.m_orderSyncFlags = 1;
    m_profile.m_paymentMappings.RemoveAll();
    // A "*" payment mapping sends every payment method, here "Visa", to an invoice.
    m_profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, "80000020-1600000000"), LIST_TAIL);
    m_profile.m_productSyncDirection = 0;
    m_profile.m_productSyncFlags = 0x13;
    m_profile.m_customerSyncDirection = 0;
    // 0x13 is a full scan with both 0x1 and 0x2 set, so records flow both ways for customers and
    // products.
    m_profile.m_customerSyncFlags = 0x13;
    CRecordingSyncWindow window(true, false);
    ASSERT_EQ(1, RunOnce(&window));
    ASSERT_EQ(1u, window.Lines("completion").size());
    // One order totalling 25.00: 2 units of A-1 at 12.50.
    EXPECT_NE(std::string::npos, window.Lines("completion")[0].find(" 1 25.00 clean"));

    // Every record is linked both ways.
    EXPECT_NE("", SyncIdOf(QBCustomerState("Baker")));
    // The job still stays unlinked after a complete run.
    EXPECT_EQ("", SyncIdOf(QBCustomerState("Kitchen Remodel")));
    EXPECT_EQ(Field(QBCustomerState("ann"), "ListID"), Field(StoreCustomerState("ann"), "qb_listid"));
    EXPECT_NE("", Field(StoreCustomerState("Baker"), "qb_listid"));

    const std::string company = CompanyState();
    const std::string storeAfter = StoreState();
    ClearJournals();
    CRecordingSyncWindow second(true, false);
    ASSERT_EQ(1, RunOnce(&second));
    // Every counter on the second run's completion line is zero, and the run is clean.
    EXPECT_EQ((Lines{"completion 0 0 0 0 0 0 0 0 0 0.00 clean"}), second.Lines("completion"));
    EXPECT_EQ(company, CompanyState());
    // The store's change marks aside: the first run, a full scan, sent the
    // records nothing that needed sending, and the second run's lists of
    // changed records consume the marks the store set before.
    const std::regex mark("\n *\"modified\": (true|false),");
    EXPECT_EQ(std::regex_replace(storeAfter, mark, ""), std::regex_replace(StoreState(), mark, ""));
    // None of these four store actions occurred in the second run.
    for (const std::string& action : StoreActions())
        EXPECT_TRUE(action != "CSYC" && action != "PSYC" && action != "CDEL" && action != "PDEL") << action;
}

// A refused QuickBooks query, on the first pass of the loop or on the second, must leave links as
// they were. It must not take a failed look-up for a missing customer.
TEST_F(CustomerSim, AFailedLookUpNeitherUnlinksNorDuplicates)
{
    // The company is loaded once, outside the loop, so the second case also checks that the first
    // case added no "Max 001".
    LoadCompany(QBCustomer("80000081-1", "Lou", "8") + ", " + QBCustomer("80000082-1", "Max", ""));
    m_profile.m_customerSyncDirection = 1;
    m_profile.m_customerSyncFlags = 0x1;
    for (const char* nth : {"1", "2"}) {
        SCOPED_TRACE(nth);
        LoadStore("{\"id\": 8, \"login\": \"Lou\", \"qb_listid\": \"80000081-1\", \"modified\": true}, "
                  "{\"id\": 9, \"login\": \"Max\", \"modified\": true}");
        // "nth" picks which CustomerQueryRq is refused: the first in the first case, the second in
        // the second.
        ASSERT_TRUE(qbsim::AddFault(std::string("{\"kind\": \"status\", \"request\": \"CustomerQueryRq\", "
                                                "\"statusCode\": 3250, \"statusMessage\": \"Access denied\", \"nth\": ") +
                                    nth + "}"));
        CRecordingSyncWindow window(true, false);
        EXPECT_EQ(0, RunOnce(&window));
        EXPECT_EQ((Lines{"error: QuickBooks Error: Access denied"}), window.Lines("error: "));
        // Lou keeps its link, and Max gets none.
        EXPECT_EQ("80000081-1", Field(StoreCustomerState("Lou"), "qb_listid"));
        EXPECT_EQ("", Field(StoreCustomerState("Max"), "qb_listid"));
        EXPECT_EQ(std::string::npos, CompanyState().find("Max 001"));
        // Faults are cleared so the next case adds only its own.
        qbsim::ClearFaults();
    }
}

// QuickBooks customers whose names hold a letter outside the programs'
// code page read with '?' (under Windows' conversion the nearest letter) in
// its place. An update from the store that leaves the name as read keeps
// QuickBooks' own name: it neither renames the customer to the form read nor
// clashes with a customer already named so (refused, the update would be
// tried again at every run).
TEST_F(CustomerSim, AnUpdateLeavesOutANameItDidNotChange)
{
    // "W?sowski" is what the first name reads as with the letter replaced. An unlinked customer
    // already holds that name, so a rename to the form read would clash.
    LoadCompany(QBCustomer("80000040-1", "W\u0105sowski", "5", ", \"FirstName\": \"Rosa\"") + ", " +
                QBCustomer("80000041-1", "W?sowski", "") + ", " +
                QBCustomer("80000042-1", "Mih\u00e1ly\u0151", "6", ", \"FirstName\": \"Ann\""));
    LoadStore("{\"id\": 5, \"login\": \"W\u0105sowski\", \"bill_fname\": \"Rosalie\", \"qb_listid\": \"80000040-1\", "
              "\"modified\": true}, "
              "{\"id\": 6, \"login\": \"Mih\u00e1ly\u0151\", \"bill_fname\": \"Anna\", \"qb_listid\": \"80000042-1\", "
              "\"modified\": true}");
    m_profile.m_customerSyncDirection = 1;
    m_profile.m_customerSyncFlags = 0x1;
    // Both store customers change only their first name and keep the login as read.
    ASSERT_EQ(1, RunOnce());

    const std::string company = CompanyState();
    const std::string rosa = sim::ObjectAround(company, "\"ListID\": \"80000040-1\"");
    EXPECT_EQ("Rosalie", Field(rosa, "FirstName"));
    // The QuickBooks names keep their original letters, and only the first names changed.
    EXPECT_EQ("W\u0105sowski", Field(rosa, "Name"));
    const std::string mihaly = sim::ObjectAround(company, "\"ListID\": \"80000042-1\"");
    EXPECT_EQ("Anna", Field(mihaly, "FirstName"));
    EXPECT_EQ("Mih\u00e1ly\u0151", Field(mihaly, "Name"));
}

}  // namespace
