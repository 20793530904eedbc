// What both sides of a linked pair last agreed on decides alone which side
// changed it, also where a run would find that agreement missing, stale or
// dropped: both sides changed a record to partly the same values, the store
// marked a record whose sent values did not change, a pair linked before
// agreements were kept, a mapping changed in Properties, a registry that
// refuses the agreement's write, a write in flight whose record the next
// run cannot read, a person's edit of the side a run wrote without learning
// it. Each case states what both sides hold after the runs, and that a run
// after them writes nothing. Against both simulators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "sync/KilledRuns.h"

#include "common/PlatformHooks.h"

namespace {

// Long before every run.
const char kOld[] = ", \"TimeModified\": \"2026-01-01T00:00:00+00:00\"";
// The stamp of the last run of a version that kept no agreements, and a
// QuickBooks change after it.
const char kStamp[] = "2026-06-01T00:00:00";
const char kAfterStamp[] = ", \"TimeModified\": \"2026-07-01T00:00:00+00:00\"";

// The PC's clock, standing after that change and months behind
// QuickBooks' own: every write of a run falls after the run's stamp.
void PCClockBehindQuickBooks(struct tm* now)
{
    *now = tm();
    now->tm_year = 126;
    now->tm_mon = 7;
    now->tm_mday = 1;
    now->tm_isdst = -1;
}
struct PCClock {
    explicit PCClock(LocalClock clock) { SetLocalClock(clock); }
    ~PCClock() { SetLocalClock(nullptr); }
};

const int kQuickBooksWins = 1;
const int kStoreWins = 0;

// The linked pairs: an inventory item and its product, two customers.
struct Pair {
    bool product;
    const char* key;     // the store's field that names the record
    const char* name;    // its code or login, QuickBooks' name
    const char* listID;  // its QuickBooks record
    const char* id;      // the store's id ("SyncID-")
};
const Pair kAnvil = {true, "code", "A-1", "80000101-1", "1"};
const Pair kAnn = {false, "login", "ann", "80000005-1", "5"};
const Pair kBo = {false, "login", "bo", "80000006-1", "6"};
const Pair* const kBoth[] = {&kAnvil, &kAnn};

const char* RuleName(int resolution)
{
    return resolution == kQuickBooksWins ? ", QuickBooks wins" : ", the store wins";
}
const char* ScanName(bool fullScan)
{
    return fullScan ? ", a full scan" : ", an incremental run";
}

// The registry of a full disk for one pair's agreement: every write of its
// value under "Agreed Values" is refused while armed (ERROR_DISK_FULL).
class CRefusingRegistry : public CRegistryApi {
public:
    CRefusingRegistry(CRegistryApi& inner, const std::string& value) : m_inner(inner), m_value(value) {}
    void Arm(bool armed) { m_armed = armed; }
    int Refused() const { return m_refused; }

    int32_t OpenKey(RegKey parent, const char* path, int writable, RegKey* key) override
    {
        return Track(m_inner.OpenKey(parent, path, writable, key), path, key);
    }
    int32_t CreateKey(RegKey parent, const char* path, RegKey* key) override
    {
        return Track(m_inner.CreateKey(parent, path, key), path, key);
    }
    int32_t CloseKey(RegKey key) override
    {
        m_agreementKeys.erase(key);
        return m_inner.CloseKey(key);
    }
    int32_t QueryInfo(RegKey key, RegKeyInfo* info) override { return m_inner.QueryInfo(key, info); }
    int32_t QueryValue(RegKey key, const char* name, uint32_t* type, unsigned char* data, uint32_t* size) override
    {
        return m_inner.QueryValue(key, name, type, data, size);
    }
    int32_t SetValue(RegKey key, const char* name, uint32_t type, const unsigned char* data, uint32_t size) override
    {
        if (m_armed && m_agreementKeys.count(key) != 0 && name != nullptr && m_value == name) {
            ++m_refused;
            return 112;
        }
        return m_inner.SetValue(key, name, type, data, size);
    }
    int32_t DeleteValue(RegKey key, const char* name) override { return m_inner.DeleteValue(key, name); }
    int32_t EnumValue(RegKey key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type,
                      unsigned char* data, uint32_t* size) override
    {
        return m_inner.EnumValue(key, index, name, nameLength, type, data, size);
    }
    int32_t EnumKey(RegKey key, uint32_t index, char* name, uint32_t* nameLength) override
    {
        return m_inner.EnumKey(key, index, name, nameLength);
    }
    int32_t DeleteKey(RegKey parent, const char* path) override { return m_inner.DeleteKey(parent, path); }
    int32_t DeleteTree(RegKey parent, const char* path) override { return m_inner.DeleteTree(parent, path); }

private:
    int32_t Track(int32_t status, const char* path, RegKey* key)
    {
        const char kAgreements[] = "Agreed Values";
        const size_t length = path != nullptr ? std::strlen(path) : 0;
        const size_t tail = sizeof kAgreements - 1;
        if (status == kRegOk && length >= tail && std::strcmp(path + length - tail, kAgreements) == 0)
            m_agreementKeys.insert(*key);
        return status;
    }

    CRegistryApi& m_inner;
    std::string m_value;
    bool m_armed = false;
    int m_refused = 0;
    std::set<RegKey> m_agreementKeys;
};

class AgreementsKept : public KillableRuns {
protected:
    void DefaultMappings()
    {
        CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
        CStoreProfile::SetDefaultInventoryItemMappings(m_profile.GetFieldMappings(MAPPINGS_INVENTORY_ITEMS));
        CStoreProfile::SetDefaultNonInventoryItemMappings(m_profile.GetFieldMappings(MAPPINGS_NON_INVENTORY_ITEMS));
    }

    // The item A-1, a link to product 1 in links (JSON objects of
    // "DataExtRet", empty: none).
    static std::string AnvilItem(const std::string& price, const std::string& onHand, const std::string& more,
                                 const std::string& links = std::string())
    {
        std::string item = "{\"ListID\": \"80000101-1\", \"_kind\": \"ItemInventory\", \"Name\": \"A-1\", "
                           "\"SalesDesc\": \"Anvil\", \"QuantityOnHand\": \"" + onHand + "\", \"ReorderPoint\": \"3\", "
                           "\"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"IncomeAccountRef\": "
                           "{\"ListID\": \"80000010-1600000000\"}, \"COGSAccountRef\": {\"ListID\": "
                           "\"80000011-1600000000\"}" + more;
        if (!price.empty())
            item += ", \"SalesPrice\": \"" + price + "\"";
        if (!links.empty())
            item += ", \"DataExtRet\": [" + links + "]";
        return item + "}";
    }
    std::string Link(const std::string& name, const std::string& value) const
    {
        return "{\"OwnerID\": \"" + std::string(QB_OWNER_ID) + "\", \"DataExtName\": \"" + name +
               "\", \"DataExtType\": \"STR255TYPE\", \"DataExtValue\": \"" + value + "\"}";
    }
    static std::string AnvilProduct(const std::string& price, const std::string& more = std::string())
    {
        return "{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": " + price + ", \"active\": 1, "
               "\"inventory_active\": 1, \"inventory_stock\": 10, \"inventory_low\": 3" + more + "}";
    }
    static std::string AnnInQuickBooks(const std::string& phone, const std::string& more)
    {
        return "{\"ListID\": \"80000005-1\", \"Name\": \"ann\", \"FirstName\": \"Ann\", \"Email\": "
               "\"ann@example.com\", " + (phone.empty() ? std::string() : "\"Phone\": \"" + phone + "\", ") +
               "\"ShipAddress\": {\"City\": \"Oslo\"}" + more + "}";
    }
    static std::string AnnInStore(const std::string& more = std::string())
    {
        return "{\"id\": 5, \"login\": \"ann\", \"ship_fname\": \"Ann\", \"pw_email\": \"ann@example.com\", "
               "\"ship_email\": \"ann@example.com\", \"ship_phone\": \"555-0100\", \"ship_city\": \"Oslo\"" + more +
               "}";
    }
    static std::string BoInQuickBooks(const std::string& more)
    {
        return "{\"ListID\": \"80000006-1\", \"Name\": \"bo\", \"FirstName\": \"Bo\", \"Phone\": \"555-0600\"" +
               more + "}";
    }
    static std::string BoInStore(const std::string& more = std::string())
    {
        return "{\"id\": 6, \"login\": \"bo\", \"ship_fname\": \"Bo\", \"ship_phone\": \"555-0600\"" + more + "}";
    }

    // The product A-1 and the customers ann and bo, each first linked and
    // agreed by a run both ways under the conflict rule given.
    void LinkedAndAgreed(int resolution)
    {
        qbsim::ClearFaults();
        StoreControl("faults/clear", "{}");
        DefaultMappings();
        LoadItems(AnvilItem("23.50", "10", kOld), AnnInQuickBooks("555-0100", kOld) + ", " + BoInQuickBooks(kOld));
        LoadStore(AnnInStore() + ", " + BoInStore(), AnvilProduct("23.5"));
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(resolution));
        ASSERT_EQ(1, Run(false));
        for (const Pair* pair : {&kAnvil, &kAnn, &kBo}) {
            ASSERT_EQ(pair->id, SyncIdOf(QB(*pair))) << pair->name;
            ASSERT_EQ(pair->listID, Field(Store(*pair), "qb_listid")) << pair->name;
        }
    }

    // One run of the program, as it starts: the profile read back from the
    // registry after it. A full scan of products and customers when asked.
    int Run(bool fullScan, CSyncWindow* window = nullptr)
    {
        if (fullScan) {
            m_profile.m_productSyncFlags |= 0x10;
            m_profile.m_customerSyncFlags |= 0x10;
            EXPECT_EQ(kRegOk, m_profile.Save());
        }
        const int result = RunOnce(window);
        EXPECT_EQ(kRegOk, m_profile.Reload());
        return result;
    }
    // A run after the given ones writes nothing to either side.
    void ExpectNothingMoreToWrite()
    {
        ClearJournals();
        EXPECT_EQ(1, Run(false));
        EXPECT_EQ(Lines{}, Writes());
    }

    std::string Store(const Pair& pair) { return StoreRecord(pair.key, pair.name); }
    std::string QB(const Pair& pair) { return QBItemState(pair.name); }

    // A person's edit in QuickBooks, made now: the elements of the record's
    // modification after its ListID, in qbXML's order.
    void EditInQuickBooks(const Pair& pair, const std::string& elements)
    {
        const std::string request = pair.product ? "ItemInventoryMod" : "CustomerMod";
        const std::string qbxml = "<" + request + "Rq><" + request + "><ListID>" + pair.listID + "</ListID>" +
                                  elements + "</" + request + "></" + request + "Rq>";
        ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"edit\", \"call\": \"Release\", \"request\": \"NoRequestRq\", "
                                    "\"qbxml\": \"" + qbxml + "\"}"));
        ASSERT_TRUE(qbsim::Control("run_edits").ok);
        ASSERT_TRUE(qbsim::ClearFaults());
    }

    // The one value each pair's cases edit: a product's price, a customer's
    // phone.
    void EditValueInStore(const Pair& pair, const std::string& value)
    {
        if (pair.product)
            EditStore(pair.key, pair.name, "price", value);
        else
            EditStore(pair.key, pair.name, "ship_phone", "\"" + value + "\"");
    }
    void EditValueInQuickBooks(const Pair& pair, const std::string& value)
    {
        EditInQuickBooks(pair,
                         pair.product ? "<SalesPrice>" + value + "</SalesPrice>" : "<Phone>" + value + "</Phone>");
    }
    std::string StoreValue(const Pair& pair)
    {
        return pair.product ? Money(Field(Store(pair), "price")) : Field(Store(pair), "ship_phone");
    }
    std::string QBValue(const Pair& pair)
    {
        return pair.product ? Money(Field(QB(pair), "SalesPrice")) : Field(QB(pair), "Phone");
    }
    void ExpectValueOnBothSides(const Pair& pair, const std::string& value)
    {
        SCOPED_TRACE(pair.name);
        EXPECT_EQ(value, StoreValue(pair));
        EXPECT_EQ(value, QBValue(pair));
    }
    static std::string Number(const std::string& text)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", text == "<none>" ? -1.0 : std::stod(text));
        return buffer;
    }
    std::string QBShipCity(const Pair& pair)
    {
        const std::string customer = QB(pair);
        const size_t ship = customer.find("\"ShipAddress\"");
        return ship == std::string::npos ? "<none>" : Field(customer.substr(ship), "City");
    }
};

// Both sides change a record, to the same value in one field, and QuickBooks
// alone changes another (a product's reorder point, a customer's city): the
// record takes the winner's values whole, the store's record included where
// the store wins, whichever run meets it.
TEST_F(AgreementsKept, ARecordBothSidesChangedTakesTheWinnersValuesWhole)
{
    for (const Pair* pair : kBoth)
    for (const int resolution : {kStoreWins, kQuickBooksWins})
    for (const bool fullScan : {false, true}) {
        SCOPED_TRACE(std::string(pair->name) + RuleName(resolution) + ScanName(fullScan));
        LinkedAndAgreed(resolution);
        if (pair->product) {
            EditStore("code", "A-1", "price", "220.8");
            EditInQuickBooks(*pair, "<SalesPrice>220.80</SalesPrice><ReorderPoint>30</ReorderPoint>");
        } else {
            EditStore("login", "ann", "ship_phone", "\"555-0199\"");
            EditInQuickBooks(*pair, "<ShipAddress><City>Bergen</City></ShipAddress><Phone>555-0199</Phone>");
        }
        EXPECT_EQ(1, Run(fullScan));
        EXPECT_EQ(1, Run(false));
        const bool qbWins = resolution == kQuickBooksWins;
        if (pair->product) {
            ExpectValueOnBothSides(*pair, "220.80");
            EXPECT_EQ(qbWins ? "30" : "3", Number(Field(Store(*pair), "inventory_low")));
            EXPECT_EQ(qbWins ? "30" : "3", Number(Field(QB(*pair), "ReorderPoint")));
        } else {
            ExpectValueOnBothSides(*pair, "555-0199");
            EXPECT_EQ(qbWins ? "Bergen" : "Oslo", Field(Store(*pair), "ship_city"));
            EXPECT_EQ(qbWins ? "Bergen" : "Oslo", QBShipCity(*pair));
        }
        ExpectNothingMoreToWrite();
    }
}

// The store marks a record changed while none of the values it sends moved
// (a field it does not send, an edit set back), and QuickBooks changes the
// record: only QuickBooks changed it, so its value reaches the store, where
// the store wins conflicts too, whichever run meets it.
TEST_F(AgreementsKept, AStoreMarkWithoutAChangedValueKeepsNoQuickBooksEditOut)
{
    for (const Pair* pair : kBoth)
    for (const bool setBack : {false, true})
    for (const bool fullScan : {false, true}) {
        SCOPED_TRACE(std::string(pair->name) + (setBack ? ": an edit set back" : ": a field the store does not send") +
                     ScanName(fullScan));
        LinkedAndAgreed(kStoreWins);
        if (setBack) {
            EditValueInStore(*pair, pair->product ? "24.0" : "555-0101");
            EditValueInStore(*pair, pair->product ? "23.5" : "555-0100");
        } else if (pair->product) {
            EditStore("code", "A-1", "weight", "4.5");
        } else {
            EditStore("login", "ann", "ship_email", "\"ann@ship.example.com\"");
        }
        const std::string edited = pair->product ? "26.00" : "555-0199";
        EditValueInQuickBooks(*pair, edited);
        EXPECT_EQ(1, Run(fullScan));
        ExpectValueOnBothSides(*pair, edited);
        EXPECT_EQ(1, Run(false));
        ExpectValueOnBothSides(*pair, edited);
        ExpectNothingMoreToWrite();
    }
}

// A pair linked by a version that kept no agreements, which a run meets
// without writing it (it sends the stock alone, or both sides already hold
// the same values and the run fails or is cancelled after the pass), ends
// agreed by that run: the store's edit after it is the only change at the next run,
// and stays on both sides where QuickBooks wins conflicts, while each
// QuickBooks write of a run falls after the run's stamp.
TEST_F(AgreementsKept, APairLinkedBeforeAgreementsIsAgreedByTheRunThatMeetsIt)
{
    enum Ending { STOCK_SENT, FAILED, CANCELLED };
    struct Case {
        const Pair& pair;
        Ending ending;  // but STOCK_SENT: the same values on both sides, the run ending so after the pass
        const char* name;
    };
    const Case cases[] = {
        {kAnvil, STOCK_SENT, ": the stock sent alone"},
        {kAnvil, FAILED, ": the same values, the run failed"},
        {kAnvil, CANCELLED, ": the same values, the run cancelled"},
        {kAnn, FAILED, ": the same values, the run failed"},
        {kAnn, CANCELLED, ": the same values, the run cancelled"},
    };
    for (const Case& c : cases)
    for (const bool fullScan : {false, true}) {
        // A full scan's QuickBooks-to-store pass compares with the store's
        // full list: where that list fails, the pass cannot judge the pair.
        if (c.ending == FAILED && fullScan)
            continue;
        SCOPED_TRACE(std::string(c.pair.name) + c.name + ScanName(fullScan));
        const bool stockOnly = c.ending == STOCK_SENT;
        qbsim::ClearFaults();
        StoreControl("faults/clear", "{}");
        DefaultMappings();
        LoadItems(AnvilItem("23.50", stockOnly ? "12" : "10", kAfterStamp,
                            Link(SyncIdName(), "1") + ", " + Link(SyncIvName(), "10")),
                  AnnInQuickBooks("555-0100", kAfterStamp) + ", " + QBCustomer("80000006-1", "bo", "6", kOld));
        LoadStore(AnnInStore(", \"qb_listid\": \"80000005-1\"") + ", " + BoInStore(", \"qb_listid\": \"80000006-1\""),
                  AnvilProduct("23.5", ", \"qb_listid\": \"80000101-1\""));
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(kQuickBooksWins));
        m_profile.m_lastSynchronization = kStamp;
        ASSERT_EQ(kRegOk, m_profile.Save());
        m_profile.SaveSyncState();
        PCClock behind(&PCClockBehindQuickBooks);

        CRecordingSyncWindow window(true, false);
        const std::string pass =
            std::string("Synchronizing ") + (c.pair.product ? "products" : "customers") + " from QuickBooks: ";
        bool met = false;
        window.m_cancelOnStatus = [&](const std::string& status) {
            if (status.compare(0, pass.size(), pass) == 0) {
                met = true;
                return false;
            }
            return met && c.ending == CANCELLED;
        };
        // The store's list of changed records, for the pass that follows,
        // fails.
        if (c.ending == FAILED) {
            StoreFault(std::string("{\"fault\": \"status\", \"action\": \"") + (c.pair.product ? "PRDS" : "CSTS") +
                       "\", \"code\": 500, \"times\": 0}");
        }
        EXPECT_EQ(c.ending == FAILED ? 0 : 1, Run(fullScan, &window));
        StoreControl("faults/clear", "{}");
        ASSERT_TRUE(met) << "the run never met the pair";
        if (stockOnly) {
            ASSERT_EQ("12", Field(Store(c.pair), "inventory_stock"));
        } else {
            ASSERT_EQ(kStamp, m_profile.m_lastSynchronization) << "the run was stamped";
        }
        EditValueInStore(c.pair, c.pair.product ? "26.0" : "555-0199");
        EXPECT_EQ(1, Run(fullScan));
        ExpectValueOnBothSides(c.pair, c.pair.product ? "26.00" : "555-0199");
        ExpectNothingMoreToWrite();
    }
}

// The first run after an upgrade from the version that kept, instead of
// agreements, the EditSequence of each QuickBooks record after its own last
// write ("QuickBooks Writes"): the records that version's last run wrote
// and the store edited since (a product's name, a customer's city) are
// changed in the store alone, whoever wins conflicts and whichever run
// meets them.
TEST_F(AgreementsKept, AnUpgradedProfilesOwnWritesAreNoQuickBooksEdits)
{
    for (const Pair* pair : kBoth)
    for (const int resolution : {kQuickBooksWins, kStoreWins})
    for (const bool fullScan : {false, true}) {
        SCOPED_TRACE(std::string(pair->name) + RuleName(resolution) + ScanName(fullScan));
        qbsim::ClearFaults();
        StoreControl("faults/clear", "{}");
        DefaultMappings();
        // As that version's last run left them: written after its stamp.
        const std::string written = std::string(kAfterStamp) + ", \"EditSequence\": \"1751328000\"";
        LoadItems(AnvilItem("23.50", "10", written, Link(SyncIdName(), "1") + ", " + Link(SyncIvName(), "10")),
                  AnnInQuickBooks("555-0100", written + ", \"DataExtRet\": [" + Link(SyncIdName(), "5") + "]") +
                      ", " + QBCustomer("80000006-1", "bo", "6", kOld + std::string(", \"Phone\": \"555-0600\"")));
        LoadStore(AnnInStore(", \"qb_listid\": \"80000005-1\"") + ", " + BoInStore(", \"qb_listid\": \"80000006-1\""),
                  AnvilProduct("23.5", ", \"qb_listid\": \"80000101-1\""));
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(resolution));
        m_profile.m_lastSynchronization = kStamp;
        ASSERT_EQ(kRegOk, m_profile.Save());
        m_profile.SaveSyncState();
        {
            CRegKeyHolder program, profile, writes;
            ASSERT_EQ(kRegOk, program.Create(RegCurrentUser(), kProgramKeyPath));
            ASSERT_EQ(kRegOk, profile.Create(program.Get(), m_profile.GetStoreKey().c_str()));
            ASSERT_EQ(kRegOk, writes.Create(profile.Get(), "QuickBooks Writes"));
            for (const char* record : {"Item 80000101-1", "Customer 80000005-1"}) {
                ASSERT_EQ(kRegOk, WriteRegString(writes.Get(), record, "1751328000,2026-07-01T00:00:00+00:00,"));
            }
        }
        ASSERT_EQ(kRegOk, m_profile.Reload());

        if (pair->product)
            EditStore("code", "A-1", "name", "\"Anvil Pro\"");
        else
            EditStore("login", "ann", "ship_city", "\"Bergen\"");
        EXPECT_EQ(1, Run(fullScan));
        if (pair->product) {
            EXPECT_EQ("Anvil Pro", Field(Store(*pair), "name"));
            EXPECT_EQ("Anvil Pro", Field(QB(*pair), "SalesDesc"));
        } else {
            EXPECT_EQ("Bergen", Field(Store(*pair), "ship_city"));
            EXPECT_EQ("Bergen", QBShipCity(*pair));
        }
        ExpectValueOnBothSides(*pair, pair->product ? "23.50" : "555-0100");
        ExpectNothingMoreToWrite();
    }
}

// A mapping removed or added in Properties after a run wrote the pair keeps
// what was agreed of every field still mapped: the store's edit of one of
// them (a product's name, a customer's city) is the only change at the next
// run, and stays on both sides where QuickBooks wins conflicts.
TEST_F(AgreementsKept, AMappingChangeKeepsTheAgreementOfTheFieldsStillMapped)
{
    for (const Pair* pair : kBoth)
    for (const bool added : {false, true})
    for (const bool fullScan : {false, true}) {
        SCOPED_TRACE(std::string(pair->name) + (added ? ": a mapping added" : ": a mapping removed") +
                     ScanName(fullScan));
        LinkedAndAgreed(kQuickBooksWins);
        // The last run writes the pair's QuickBooks record.
        EditValueInStore(*pair, pair->product ? "24.0" : "555-0101");
        ASSERT_EQ(1, Run(false));
        ASSERT_EQ(pair->product ? "24.00" : "555-0101", QBValue(*pair));

        CFieldMappingList& list =
            m_profile.GetFieldMappings(pair->product ? MAPPINGS_INVENTORY_ITEMS : MAPPINGS_CUSTOMERS);
        if (added) {
            list.Add(new CFieldMapping(pair->product ? "weight" : "bill_comp", "0:Color",
                                       MAP_STORE_TO_QB | MAP_QB_TO_STORE | MAP_QB_CUSTOM | MAP_ON_CREATE |
                                           MAP_ON_UPDATE),
                     LIST_TAIL);
        } else {
            const char* dropped = pair->product ? "purchasecost" : "fax";
            for (CFieldMapping* mapping = list.GetFirst(); mapping != nullptr; mapping = list.GetNext()) {
                if (TextEqualsNoCase(mapping->GetQBField(), dropped)) {
                    list.Remove(LIST_CURSOR);
                    if (list.OwnsElements())
                        list.DeleteElement(mapping);
                    break;
                }
            }
        }
        ASSERT_EQ(kRegOk, m_profile.Save());

        if (pair->product)
            EditStore("code", "A-1", "name", "\"Anvil Pro\"");
        else
            EditStore("login", "ann", "ship_city", "\"Bergen\"");
        EXPECT_EQ(1, Run(fullScan));
        if (pair->product) {
            EXPECT_EQ("Anvil Pro", Field(Store(*pair), "name"));
            EXPECT_EQ("Anvil Pro", Field(QB(*pair), "SalesDesc"));
        } else {
            EXPECT_EQ("Bergen", Field(Store(*pair), "ship_city"));
            EXPECT_EQ("Bergen", QBShipCity(*pair));
        }
        ExpectValueOnBothSides(*pair, pair->product ? "24.00" : "555-0101");
        ExpectNothingMoreToWrite();
    }
}

// The registry refuses the write of a pair's agreement (a full disk): no
// write of that pair goes to either side, the run stops with an error that
// names the store and the registry value, and the store's next edit of the
// value, the registry healthy again, is the store's only change at the next
// run: it stays on both sides where QuickBooks wins conflicts.
TEST_F(AgreementsKept, ARefusedAgreementStopsThePairsWrites)
{
    for (const Pair* pair : kBoth)
    for (const bool fullScan : {false, true}) {
        SCOPED_TRACE(std::string(pair->name) + ScanName(fullScan));
        LinkedAndAgreed(kQuickBooksWins);
        const std::string agreed = pair->product ? "23.50" : "555-0100";
        const std::string first = pair->product ? "14.00" : "555-0101";
        const std::string second = pair->product ? "15.00" : "555-0102";
        EditValueInStore(*pair, first);

        const std::string value = pair->product ? "Product 1" : "Customer 5";
        CRefusingRegistry refusing(m_killable, value);
        refusing.Arm(true);
        SetRegistryApi(&refusing);
        ClearJournals();
        const int result = Run(fullScan);
        SetRegistryApi(&m_killable);
        ASSERT_NE(0, refusing.Refused()) << "no agreement was written";
        EXPECT_EQ(0, result);
        EXPECT_EQ(Lines{}, Writes());
        EXPECT_EQ(agreed, QBValue(*pair));
        bool named = false;
        for (const std::string& line : LogLines())
            named = named || (line.find(value) != std::string::npos && line.find("Main Store") != std::string::npos);
        EXPECT_TRUE(named) << "no line names the store and \"" << value << "\"";

        // The store edits the value again before a run can carry the first.
        EditValueInStore(*pair, second);
        EXPECT_EQ(1, Run(false));
        ExpectValueOnBothSides(*pair, second);
        ExpectNothingMoreToWrite();
    }
}

// A run killed right before QuickBooks got a customer's update leaves it in
// flight; the next run cannot read the store's customer list (every read
// fails), so it cannot settle it, and writes another pair (a product the
// store edited): the write in flight stays so until a run settles it, which
// carries the store's edit.
TEST_F(AgreementsKept, AWriteInFlightStaysSoWhileItsRecordCannotBeRead)
{
    for (const int resolution : {kQuickBooksWins, kStoreWins}) {
        SCOPED_TRACE(RuleName(resolution));
        LinkedAndAgreed(resolution);
        EditValueInStore(kAnn, "555-0101");
        RunKilledAt({"CustomerModRq", "<ListID>80000005-1</ListID>", false});
        ASSERT_EQ("555-0100", QBValue(kAnn));

        EditValueInStore(kAnvil, "24.0");
        StoreFault("{\"fault\": \"status\", \"action\": \"CSTA\", \"code\": 500, \"times\": 0}");
        ClearJournals();
        Run(false);
        StoreControl("faults/clear", "{}");
        const Lines actions = StoreActions();
        ASSERT_NE(0, std::count(actions.begin(), actions.end(), "CSTA"));
        ASSERT_EQ("24.00", QBValue(kAnvil));

        EXPECT_EQ(1, Run(false));
        ExpectValueOnBothSides(kAnn, "555-0101");
        ExpectValueOnBothSides(kAnvil, "24.00");
        ExpectNothingMoreToWrite();
    }
}

// A run whose start must settle a customer's write in flight, while the
// store's customer list fails at every read, goes on with everything else
// (a product's and another customer's store edits cross) and does not fail;
// the next run settles the pair.
TEST_F(AgreementsKept, ARunThatCannotSettleAPairGoesOnWithEverythingElse)
{
    for (const bool took : {false, true})
    for (const int resolution : {kQuickBooksWins, kStoreWins}) {
        SCOPED_TRACE(std::string(took ? "killed right after QuickBooks took the update"
                                      : "killed right before QuickBooks got the update") +
                     RuleName(resolution));
        LinkedAndAgreed(resolution);
        EditValueInStore(kAnn, "555-0101");
        RunKilledAt({"CustomerModRq", "<ListID>80000005-1</ListID>", took});

        EditValueInStore(kAnvil, "24.0");
        EditValueInStore(kBo, "555-0601");
        StoreFault("{\"fault\": \"status\", \"action\": \"CSTA\", \"code\": 500, \"times\": 0}");
        ClearJournals();
        EXPECT_EQ(1, Run(false));
        StoreControl("faults/clear", "{}");
        const Lines actions = StoreActions();
        ASSERT_NE(0, std::count(actions.begin(), actions.end(), "CSTA"));
        ExpectValueOnBothSides(kAnvil, "24.00");
        ExpectValueOnBothSides(kBo, "555-0601");

        EXPECT_EQ(1, Run(false));
        ExpectValueOnBothSides(kAnn, "555-0101");
        ExpectNothingMoreToWrite();
    }
}

// A write took while the run never learned it (the store's reply to a send
// of QuickBooks' edit lost; the run killed right after QuickBooks took the
// store's edit), and a person edits the same value again on the side
// written before the next run: that edit is that side's one change, and the
// other side's change is not counted again, whoever wins conflicts.
TEST_F(AgreementsKept, AnEditOfTheSideAnUnansweredWriteReachedIsThatSidesChange)
{
    for (const Pair* pair : kBoth)
    for (const bool storeWritten : {true, false})
    for (const int resolution : {kQuickBooksWins, kStoreWins}) {
        SCOPED_TRACE(std::string(pair->name) +
                     (storeWritten ? ": the store's reply lost, the store edited again"
                                   : ": killed right after QuickBooks took it, QuickBooks edited again") +
                     RuleName(resolution));
        LinkedAndAgreed(resolution);
        const std::string first = pair->product ? "14.00" : "555-0101";
        const std::string again = pair->product ? "15.00" : "555-0102";
        if (storeWritten) {
            EditValueInQuickBooks(*pair, first);
            StoreFault(std::string("{\"fault\": \"drop\", \"action\": \"") + (pair->product ? "PSYC" : "CSYC") +
                       "\"}");
            Run(false);
            StoreControl("faults/clear", "{}");
            ASSERT_EQ(first, StoreValue(*pair));
            EditValueInStore(*pair, pair->product ? "15.0" : again);
        } else {
            EditValueInStore(*pair, pair->product ? "14.0" : first);
            RunKilledAt({pair->product ? "ItemInventoryModRq" : "CustomerModRq",
                         "<ListID>" + std::string(pair->listID) + "</ListID>", true});
            ASSERT_EQ(first, QBValue(*pair));
            EditValueInQuickBooks(*pair, again);
        }
        EXPECT_EQ(1, Run(false));
        ExpectValueOnBothSides(*pair, again);
        ExpectNothingMoreToWrite();
    }
}

// The same at a first link, made by a pass or by an order that names the
// store's records: QuickBooks takes the store's value that its record
// lacked, the reply is lost, and the store edits the value again before the
// next run: the store's edit is its change after the link.
TEST_F(AgreementsKept, AnEditAfterAFirstLinkWhoseReplyWasLostIsThatSidesChange)
{
    for (const Pair* pair : kBoth)
    for (const bool byOrder : {false, true})
    for (const int resolution : {kQuickBooksWins, kStoreWins}) {
        SCOPED_TRACE(std::string(pair->name) + (byOrder ? ": linked by an order" : ": linked by a pass") +
                     RuleName(resolution));
        qbsim::ClearFaults();
        StoreControl("faults/clear", "{}");
        DefaultMappings();
        // QuickBooks' record lacks the value: the store's fills it.
        LoadItems(AnvilItem(pair->product ? "" : "23.50", "10", kOld),
                  AnnInQuickBooks(pair->product ? "555-0100" : "", kOld));
        const std::string order =
            "{\"id\": 11, \"date\": 1700000000, \"cust_id\": 5, \"bill_fname\": \"Ann\", \"pay_method\": \"Check\", "
            "\"total\": 23.5, \"items\": [{\"product_id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 23.5, "
            "\"quantity\": 1}]}";
        LoadStore(AnnInStore(), AnvilProduct("23.5"), byOrder ? order : std::string());
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(resolution));
        if (byOrder) {
            InvoiceOrdersAfter(10);
            ASSERT_EQ(kRegOk, m_profile.Save());
        }
        ASSERT_TRUE(qbsim::AddFault(std::string("{\"kind\": \"lost\", \"request\": \"") +
                                    (pair->product ? "ItemInventoryModRq" : "CustomerModRq") +
                                    "\", \"holds\": \"<ListID>" + pair->listID + "</ListID>\"}"));
        ClearJournals();
        Run(false);
        qbsim::ClearFaults();
        if (byOrder) {
            // The order's step made the write: before the order's transaction.
            const Lines requests = QBRequests();
            const auto write = std::find(requests.begin(), requests.end(),
                                         pair->product ? "ItemInventoryModRq" : "CustomerModRq");
            ASSERT_TRUE(write != requests.end());
            EXPECT_EQ(0, std::count(requests.begin(), write, "InvoiceAddRq")) << "the link came after the order";
        }
        const std::string first = pair->product ? "23.50" : "555-0100";
        const std::string again = pair->product ? "24.00" : "555-0102";
        ASSERT_EQ(first, QBValue(*pair));
        EditValueInStore(*pair, pair->product ? "24.0" : again);
        EXPECT_EQ(1, Run(false));
        ExpectValueOnBothSides(*pair, again);
        EXPECT_EQ(pair->id, SyncIdOf(QB(*pair)));
        ExpectNothingMoreToWrite();
    }
}

}  // namespace
