// Random rounds of edits on both sides of a small linked store and company,
// a run after each, against both simulators with QuickBooks' clock running.
// A model of the change rule, written here apart from the engine, says what
// each side must hold after the run: for every linked pair both sides'
// mapped values as they last agreed; a side changed a record when its
// values differ from those; one side changed: its values go to the other;
// both changed: the conflict rule gives the winner's values to the loser,
// whole; nothing changed: nothing goes. The run after it writes nothing,
// nor does a full scan after that.
//
// The seeds are fixed: TANDREL_RANDOM_SEEDS=first:count (or one seed) and
// TANDREL_RANDOM_ROUNDS=n run others, TANDREL_RANDOM_EDITS=set,both,same,
// revert,one-way,cents,case,emptied only those kinds of edit, and
// TANDREL_RANDOM_VERBOSE=1 prints every round. A failure prints its seed,
// round and edits, the run's log and the command that replays it.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sync/RecordsKept.h"

namespace {

const char kOld[] = ", \"TimeModified\": \"2026-01-01T00:00:00+00:00\"";

// How a value reads and compares, and how the generator varies it.
enum Kind {
    kName,   // a QuickBooks name (an item's, the product's code): never emptied, never changed by case alone
    kText,
    kEmail,
    kPhone,
    kMoney,  // to the cent; empty is 0.00
    kCount,  // a whole number; empty is 0
};

// One mapping of the default field mappings, as far as the rounds edit it.
struct Mapping {
    const char* store;  // the store record's field
    const char* qb;     // the QuickBooks record's field ("ShipAddress/City": a line of an address)
    Kind kind;
    bool toQB;          // a store change goes to QuickBooks
    bool toStore;       // a QuickBooks change goes to the store
};

// An inventory item and its product.
const Mapping kProductMappings[] = {
    {"code", "Name", kName, true, true},
    {"name", "SalesDesc", kText, true, true},
    {"price", "SalesPrice", kMoney, true, true},
    {"cost", "PurchaseCost", kMoney, true, true},
    {"inventory_low", "ReorderPoint", kCount, true, true},
};
// A customer: the shipping e-mail only takes QuickBooks' e-mail, the
// billing phone only goes to QuickBooks' alternate phone.
const Mapping kCustomerMappings[] = {
    {"pw_email", "Email", kEmail, true, true},
    {"ship_email", "Email", kEmail, false, true},
    {"ship_fname", "FirstName", kText, true, true},
    {"ship_lname", "LastName", kText, true, true},
    {"ship_phone", "Phone", kPhone, true, true},
    {"ship_city", "ShipAddress/City", kText, true, true},
    {"bill_phone", "AltPhone", kPhone, true, false},
};

std::string Cents(long long cents)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "", std::llabs(cents) / 100,
                  std::llabs(cents) % 100);
    return text;
}

// A value as read from either side, in the form the model keeps.
std::string Normal(Kind kind, const std::string& read)
{
    const std::string value = read == "<none>" ? std::string() : read;
    if (kind == kMoney)
        return Cents(value.empty() ? 0 : std::llround(std::stod(value) * 100));
    if (kind == kCount)
        return std::to_string(value.empty() ? 0 : std::llround(std::stod(value)));
    return value;
}

// The model of one linked pair: each side's values and what both last
// agreed on (each side's values that go to the other).
struct Pair {
    bool product;
    std::string id;      // the store record's id
    std::string listID;  // the QuickBooks record's
    std::string login;   // a customer's, which never changes
    std::map<std::string, std::string> store, qb, agreedStore, agreedQB;

    const Mapping* begin() const { return product ? std::begin(kProductMappings) : std::begin(kCustomerMappings); }
    const Mapping* end() const { return product ? std::end(kProductMappings) : std::end(kCustomerMappings); }
    std::string Name() const { return product ? "product #" + id : "customer " + login; }

    std::map<std::string, std::string> StoreSends() const
    {
        std::map<std::string, std::string> values;
        for (const Mapping& m : *this)
            if (m.toQB)
                values[m.store] = store.at(m.store);
        return values;
    }
    std::map<std::string, std::string> QBSends() const
    {
        std::map<std::string, std::string> values;
        for (const Mapping& m : *this)
            if (m.toStore)
                values[m.qb] = qb.at(m.qb);
        return values;
    }
    void Agree()
    {
        agreedStore = StoreSends();
        agreedQB = QBSends();
    }
    static bool Blank(const std::string& value) { return value.empty() || value == "0.00" || value == "0"; }
    // The run, as the rule says; what it decided. A side's empty value that
    // it did not change since the agreement stays out of a field that goes
    // its way only: the other side's value there is none of the rule's
    // (docs/products-and-customers.md).
    std::string Run(bool storeWins)
    {
        const bool storeChanged = StoreSends() != agreedStore;
        const bool qbChanged = QBSends() != agreedQB;
        std::string decided = "nothing changed";
        if (storeChanged && (!qbChanged || storeWins)) {
            for (const Mapping& m : *this)
                if (m.toQB && !(!m.toStore && Blank(store.at(m.store)) && agreedStore.at(m.store) == store.at(m.store)))
                    qb[m.qb] = store.at(m.store);
            decided = qbChanged ? "both changed, the store's values win" : "the store changed";
        } else if (qbChanged) {
            for (const Mapping& m : *this)
                if (m.toStore && !(!m.toQB && Blank(qb.at(m.qb)) && agreedQB.at(m.qb) == qb.at(m.qb)))
                    store[m.store] = qb.at(m.qb);
            decided = storeChanged ? "both changed, QuickBooks' values win" : "QuickBooks changed";
        }
        Agree();
        return decided;
    }
};

// One edit of a round, applied to a side and to the model.
struct Edit {
    size_t pair;
    bool inStore;
    const Mapping* mapping;
    std::string value;
    std::string what;  // the kind of edit, for the report
};

class RandomRounds : public FaultedRuns {
protected:
    // Three products (inventory items) and three customers, alike on both
    // sides and not linked: the first run links each by its name and keeps
    // what both hold as agreed.
    void LinkedAndAgreed(int resolution)
    {
        CStoreProfile::SetDefaultCustomerMappings(m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
        CStoreProfile::SetDefaultInventoryItemMappings(m_profile.GetFieldMappings(MAPPINGS_INVENTORY_ITEMS));
        m_pairs.clear();
        struct ProductRow {
            const char* id;
            const char* listID;
            const char* code;
            const char* name;
            const char* price;
            const char* cost;
            const char* low;
            const char* stock;
        } const products[] = {
            {"1", "80000101-1", "A-1", "Anvil", "24.00", "10.00", "3", "20"},
            {"2", "80000102-1", "B-2", "Bolt", "20.50", "8.25", "5", "31"},
            {"3", "80000103-1", "C-3", "Chain", "7.99", "3.10", "12", "12"},
        };
        struct CustomerRow {
            const char* id;
            const char* listID;
            const char* login;
            const char* email;
            const char* first;
            const char* last;
            const char* phone;
            const char* city;
            const char* altPhone;
        } const customers[] = {
            {"5", "80000005-1", "ann", "ann@example.com", "Ann", "Ames", "555-0100", "Salem", "555-0109"},
            {"6", "80000006-1", "bo", "bo@example.com", "Bo", "Berg", "555-0200", "Troy", "555-0209"},
            {"7", "80000007-1", "cat", "cat@example.com", "Cat", "Cole", "555-0300", "Dover", "555-0309"},
        };
        std::string items, storeProducts, qbCustomers, storeCustomers;
        for (const ProductRow& p : products) {
            items += std::string(items.empty() ? "" : ", ") + "{\"ListID\": \"" + p.listID +
                     "\", \"_kind\": \"ItemInventory\", \"Name\": \"" + p.code + "\", \"SalesDesc\": \"" + p.name +
                     "\", \"SalesPrice\": \"" + p.price + "\", \"PurchaseCost\": \"" + p.cost +
                     "\", \"ReorderPoint\": \"" + p.low + "\", \"QuantityOnHand\": \"" + p.stock +
                     "\", \"SalesTaxCodeRef\": {\"ListID\": \"80000002-1600000000\"}, \"IncomeAccountRef\": "
                     "{\"ListID\": \"80000010-1600000000\"}, \"COGSAccountRef\": {\"ListID\": "
                     "\"80000011-1600000000\"}" + kOld + "}";
            storeProducts += std::string(storeProducts.empty() ? "" : ", ") + "{\"id\": " + p.id +
                             ", \"code\": \"" + p.code + "\", \"name\": \"" + p.name + "\", \"price\": " + p.price +
                             ", \"cost\": " + p.cost + ", \"inventory_low\": " + p.low +
                             ", \"inventory_stock\": " + p.stock + ", \"inventory_active\": 1, \"active\": 1}";
            Pair pair;
            pair.product = true;
            pair.id = p.id;
            pair.listID = p.listID;
            pair.store = {{"code", p.code}, {"name", p.name}, {"price", p.price}, {"cost", p.cost},
                          {"inventory_low", p.low}};
            pair.qb = {{"Name", p.code}, {"SalesDesc", p.name}, {"SalesPrice", p.price}, {"PurchaseCost", p.cost},
                       {"ReorderPoint", p.low}};
            pair.Agree();
            m_pairs.push_back(pair);
        }
        for (const CustomerRow& c : customers) {
            qbCustomers += std::string(qbCustomers.empty() ? "" : ", ") + "{\"ListID\": \"" + c.listID +
                           "\", \"Name\": \"" + c.login + "\", \"FirstName\": \"" + c.first + "\", \"LastName\": \"" +
                           c.last + "\", \"Phone\": \"" + c.phone + "\", \"AltPhone\": \"" + c.altPhone +
                           "\", \"Email\": \"" + c.email + "\", \"ShipAddress\": {\"City\": \"" + c.city + "\"}" +
                           kOld + "}";
            storeCustomers += std::string(storeCustomers.empty() ? "" : ", ") + "{\"id\": " + c.id +
                              ", \"login\": \"" + c.login + "\", \"pw_email\": \"" + c.email + "\", \"ship_email\": \"" +
                              c.email + "\", \"ship_fname\": \"" + c.first + "\", \"ship_lname\": \"" + c.last +
                              "\", \"ship_phone\": \"" + c.phone + "\", \"ship_city\": \"" + c.city +
                              "\", \"bill_phone\": \"" + c.altPhone + "\"}";
            Pair pair;
            pair.product = false;
            pair.id = c.id;
            pair.listID = c.listID;
            pair.login = c.login;
            pair.store = {{"pw_email", c.email}, {"ship_email", c.email}, {"ship_fname", c.first},
                          {"ship_lname", c.last}, {"ship_phone", c.phone}, {"ship_city", c.city},
                          {"bill_phone", c.altPhone}};
            pair.qb = {{"Email", c.email}, {"FirstName", c.first}, {"LastName", c.last}, {"Phone", c.phone},
                       {"ShipAddress/City", c.city}, {"AltPhone", c.altPhone}};
            pair.Agree();
            m_pairs.push_back(pair);
        }
        LoadItems(items, qbCustomers);
        LoadStore(storeCustomers, storeProducts);
        ASSERT_NO_FATAL_FAILURE(NewProfileBothWays(resolution));
        ASSERT_EQ(1, RunOnce());
        for (const Pair& pair : m_pairs) {
            const std::string record = StoreRecordOf(pair);
            ASSERT_EQ(pair.listID, Field(record, "qb_listid")) << record;
        }
        const std::string differs = Differences();
        ASSERT_EQ("", differs) << "after the first run";
        ClearJournals();
        ASSERT_EQ(1, RunOnce());
        ASSERT_EQ(Lines{}, Writes()) << "the run after the first";
    }

    std::string StoreRecordOf(const Pair& pair)
    {
        return pair.product ? StoreRecord("qb_listid", pair.listID) : StoreRecord("login", pair.login);
    }
    std::string QBRecordOf(const Pair& pair)
    {
        return sim::ObjectAround(CompanyState(), "\"ListID\": \"" + pair.listID + "\"");
    }
    // A QuickBooks field's value in a record; a line of an address is read
    // from that address.
    static std::string QBField(const std::string& record, const std::string& field)
    {
        const size_t slash = field.find('/');
        if (slash == std::string::npos)
            return Field(record, field);
        const size_t at = record.find("\"" + field.substr(0, slash) + "\": {");
        if (at == std::string::npos)
            return "<none>";
        return Field(record.substr(at, record.find('}', at) - at), field.substr(slash + 1));
    }

    // Every field either side holds otherwise than the model says.
    std::string Differences()
    {
        std::ostringstream out;
        for (const Pair& pair : m_pairs) {
            const std::string store = StoreRecordOf(pair);
            const std::string qb = QBRecordOf(pair);
            if (store.empty() || qb.empty()) {
                out << "  " << pair.Name() << ": " << (store.empty() ? "the store's" : "QuickBooks'")
                    << " record is gone\n";
                continue;
            }
            for (const Mapping& m : pair) {
                const std::string got = Normal(m.kind, Field(store, m.store));
                const std::string expected = Normal(m.kind, pair.store.at(m.store));
                if (got != expected)
                    out << "  " << pair.Name() << ": the store's " << m.store << " expected \"" << expected
                        << "\", got \"" << got << "\"\n";
            }
            std::set<std::string> read;
            for (const Mapping& m : pair) {
                // One QuickBooks field may feed several store fields.
                if (!read.insert(m.qb).second)
                    continue;
                const std::string got = Normal(m.kind, QBField(qb, m.qb));
                const std::string expected = Normal(m.kind, pair.qb.at(m.qb));
                if (got != expected)
                    out << "  " << pair.Name() << ": QuickBooks' " << m.qb << " expected \"" << expected
                        << "\", got \"" << got << "\"\n";
            }
        }
        return out.str();
    }

    // A new value for the field, other than the one the side holds.
    std::string NewValue(const Mapping& m, const std::string& now)
    {
        for (;;) {
            std::string value;
            const int n = Draw(1, 99);
            switch (m.kind) {
            case kName:
                value = "N-" + std::to_string(++m_names);
                break;
            case kText: {
                static const char* const words[] = {"Oak", "Elm", "Ash", "Fir", "Yew", "Bay"};
                value = std::string(words[Draw(0, 5)]) + " " + std::to_string(n);
                break;
            }
            case kEmail:
                value = "u" + std::to_string(n) + "@example.com";
                break;
            case kPhone:
                value = "555-0" + std::to_string(100 + Draw(0, 899));
                break;
            case kMoney:
                value = Cents(Draw(100, 9999));
                break;
            case kCount:
                value = std::to_string(Draw(1, 60));
                break;
            }
            if (value != now)
                return value;
        }
    }
    static std::string Emptied(Kind kind) { return kind == kMoney ? "0.00" : kind == kCount ? "0" : ""; }
    static std::string CaseToggled(const std::string& text)
    {
        std::string upper = text, lower = text;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return upper != text ? upper : lower;
    }

    int Draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // A mapping of the pair that both sides send, drawn; kind limits it
    // (any kind when kinds is empty).
    const Mapping* BothWays(const Pair& pair, const std::set<Kind>& kinds = {})
    {
        std::vector<const Mapping*> fit;
        for (const Mapping& m : pair)
            if (m.toQB && m.toStore && (kinds.empty() || kinds.count(m.kind) != 0))
                fit.push_back(&m);
        return fit.empty() ? nullptr : fit[static_cast<size_t>(Draw(0, static_cast<int>(fit.size()) - 1))];
    }
    std::string& SideValue(size_t pair, bool inStore, const Mapping& m)
    {
        return inStore ? m_pairs[pair].store[m.store] : m_pairs[pair].qb[m.qb];
    }
    void Add(std::vector<Edit>& edits, size_t pair, bool inStore, const Mapping* m, const std::string& value,
             const char* what)
    {
        edits.push_back(Edit{pair, inStore, m, value, what});
        SideValue(pair, inStore, *m) = value;
    }

    // The kinds of edit a round draws from: all, or those named in
    // TANDREL_RANDOM_EDITS (to tell one fault from another).
    static bool Allowed(int kind)
    {
        static const char* const names[] = {"set", "set", "set", "both", "same", "revert", "one-way", "cents",
                                            "case", "emptied"};
        const char* only = std::getenv("TANDREL_RANDOM_EDITS");
        if (only == nullptr)
            return true;
        const std::string list = "," + std::string(only) + ",";
        bool any = false;
        for (const char* name : names)
            any = any || list.find("," + std::string(name) + ",") != std::string::npos;
        return !any || list.find("," + std::string(names[kind]) + ",") != std::string::npos;
    }

    // A round's edits, 10 to 20, already made in the model.
    std::vector<Edit> Generate()
    {
        std::vector<Edit> edits;
        const int wanted = Draw(10, 20);
        while (static_cast<int>(edits.size()) < wanted) {
            const size_t pair = static_cast<size_t>(Draw(0, static_cast<int>(m_pairs.size()) - 1));
            const Pair& p = m_pairs[pair];
            const bool inStore = Draw(0, 1) == 1;
            int kind = Draw(0, 9);
            while (!Allowed(kind))
                kind = Draw(0, 9);
            switch (kind) {
            case 0:
            case 1:
            case 2: {  // one side, any field it sends
                std::vector<const Mapping*> fit;
                for (const Mapping& m : p)
                    if (inStore ? m.toQB : m.toStore)
                        fit.push_back(&m);
                const Mapping* m = fit[static_cast<size_t>(Draw(0, static_cast<int>(fit.size()) - 1))];
                Add(edits, pair, inStore, m, NewValue(*m, SideValue(pair, inStore, *m)), "set");
                break;
            }
            case 3: {  // the same field on both sides, to different values
                const Mapping* m = BothWays(p);
                const std::string storeValue = NewValue(*m, p.store.at(m->store));
                std::string qbValue = NewValue(*m, p.qb.at(m->qb));
                while (qbValue == storeValue)
                    qbValue = NewValue(*m, storeValue);
                Add(edits, pair, true, m, storeValue, "same field, both sides");
                Add(edits, pair, false, m, qbValue, "same field, both sides");
                break;
            }
            case 4: {  // the same value on both sides
                const Mapping* m = BothWays(p);
                const std::string value = NewValue(*m, p.store.at(m->store));
                Add(edits, pair, true, m, value, "same value, both sides");
                Add(edits, pair, false, m, value, "same value, both sides");
                break;
            }
            case 5: {  // an edit and its revert
                const Mapping* m = BothWays(p);
                const std::string was = SideValue(pair, inStore, *m);
                Add(edits, pair, inStore, m, NewValue(*m, was), "edited");
                Add(edits, pair, inStore, m, was, "and set back");
                break;
            }
            case 6: {  // a field only the other side sends, edited on the side that only takes it
                size_t customer = pair;
                while (m_pairs[customer].product)
                    customer = static_cast<size_t>(Draw(0, static_cast<int>(m_pairs.size()) - 1));
                const Mapping* m = nullptr;
                for (const Mapping& each : m_pairs[customer])
                    if (inStore ? !each.toQB : !each.toStore)
                        m = &each;
                Add(edits, customer, inStore, m, NewValue(*m, SideValue(customer, inStore, *m)),
                    "a field only the other side sends");
                break;
            }
            case 7: {  // an amount by a cent or two
                size_t product = pair;
                while (!m_pairs[product].product)
                    product = static_cast<size_t>(Draw(0, static_cast<int>(m_pairs.size()) - 1));
                const Mapping* m = BothWays(m_pairs[product], {kMoney});
                const std::string was = SideValue(product, inStore, *m);
                const long long cents = std::llround(std::stod(was) * 100) + (Draw(0, 1) ? 1 : -1) * Draw(1, 2);
                Add(edits, product, inStore, m, Cents(cents < 0 ? 1 : cents), "by cents");
                break;
            }
            case 8: {  // a text by case only
                const Mapping* m = BothWays(p, {kText, kEmail});
                const std::string was = SideValue(pair, inStore, *m);
                if (CaseToggled(was) == was)
                    break;
                Add(edits, pair, inStore, m, CaseToggled(was), "case only");
                break;
            }
            case 9: {  // a value emptied
                const Mapping* m = BothWays(p, {kText, kEmail, kPhone, kMoney, kCount});
                if (SideValue(pair, inStore, *m) == Emptied(m->kind))
                    break;
                Add(edits, pair, inStore, m, Emptied(m->kind), "emptied");
                break;
            }
            }
        }
        return edits;
    }

    // The edits made on both sides: the store's as in its administration
    // (the record marked changed), QuickBooks' as a person's in its windows,
    // each on the record as it is then.
    void Make(const std::vector<Edit>& edits)
    {
        for (const Edit& e : edits) {
            const Pair& pair = m_pairs[e.pair];
            const Mapping& m = *e.mapping;
            if (e.inStore) {
                const std::string json =
                    m.kind == kMoney || m.kind == kCount ? e.value : "\"" + e.value + "\"";
                if (pair.product)
                    EditStore("qb_listid", pair.listID, m.store, json);
                else
                    EditStore("login", pair.login, m.store, json);
                continue;
            }
            const std::string kind = pair.product ? "ItemInventory" : "Customer";
            const std::string field = m.qb;
            const size_t slash = field.find('/');
            const std::string element =
                slash == std::string::npos
                    ? "<" + field + ">" + e.value + "</" + field + ">"
                    : "<" + field.substr(0, slash) + "><" + field.substr(slash + 1) + ">" + e.value + "</" +
                          field.substr(slash + 1) + "></" + field.substr(0, slash) + ">";
            const std::string qbxml = "<" + kind + "ModRq><" + kind + "Mod><ListID>" + pair.listID + "</ListID>" +
                                      element + "</" + kind + "Mod></" + kind + "ModRq>";
            ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"edit\", \"call\": \"Release\", \"request\": "
                                        "\"NoRequestRq\", \"qbxml\": \"" + qbxml + "\"}"));
            const qbsim::Reply made = qbsim::Control("run_edits");
            ASSERT_TRUE(made.ok) << made.error << made.result;
            const std::string rules = qbsim::Control("faults").result;
            ASSERT_TRUE(qbsim::ClearFaults());
            ASSERT_EQ(std::string::npos, rules.find("\"Error\"")) << qbxml << "\n" << rules;
        }
    }

    std::string Describe(const Edit& e, const std::string& was) const
    {
        const Pair& pair = m_pairs[e.pair];
        return std::string(e.inStore ? "store " : "QuickBooks ") + pair.Name() + " " +
               (e.inStore ? e.mapping->store : e.mapping->qb) + " \"" + was + "\" -> \"" + e.value + "\" (" +
               e.what + ")";
    }

    // The log of the last run, indented.
    std::string RunLog() const
    {
        std::string log;
        for (const std::string& line : LogLines())
            log += "    " + line + "\n";
        return log;
    }

    // Seeds and rounds: the defaults, or what the environment asks.
    static void SeedsAndRounds(unsigned& first, unsigned& count, int& rounds)
    {
        first = 1;
        count = 3;
        rounds = 8;
        if (const char* seeds = std::getenv("TANDREL_RANDOM_SEEDS")) {
            first = static_cast<unsigned>(std::strtoul(seeds, nullptr, 10));
            const char* colon = std::strchr(seeds, ':');
            count = colon != nullptr ? static_cast<unsigned>(std::strtoul(colon + 1, nullptr, 10)) : 1;
        }
        if (const char* n = std::getenv("TANDREL_RANDOM_ROUNDS"))
            rounds = std::atoi(n);
    }

    // Every seed's rounds under the conflict rule; the first round of a
    // seed that the sides leave otherwise than the model says ends that
    // seed with a report.
    void RunSeeds(int resolution, const char* testName)
    {
        unsigned first = 0, count = 0;
        int rounds = 0;
        SeedsAndRounds(first, count, rounds);
        const bool storeWins = resolution != 1;
        for (unsigned seed = first; seed < first + count; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            m_random.seed(seed);
            m_names = 0;
            ASSERT_NO_FATAL_FAILURE(LinkedAndAgreed(resolution));
            for (int round = 1; round <= rounds; ++round) {
                const std::vector<Pair> was = m_pairs;
                const std::vector<Edit> edits = Generate();
                const bool fullScan = Draw(0, 3) == 0;
                std::ostringstream report;
                report << "seed " << seed << ", round " << round << " ("
                       << (storeWins ? "the store wins" : "QuickBooks wins") << ", "
                       << (fullScan ? "a full scan" : "an incremental run") << ")\nedits:\n";
                {
                    std::vector<Pair> replay = was;
                    for (const Edit& e : edits) {
                        std::string& value = e.inStore ? replay[e.pair].store[e.mapping->store]
                                                       : replay[e.pair].qb[e.mapping->qb];
                        report << "  " << Describe(e, value) << "\n";
                        value = e.value;
                    }
                }
                ASSERT_NO_FATAL_FAILURE(Make(edits));
                report << "the model:\n";
                for (Pair& pair : m_pairs)
                    report << "  " << pair.Name() << ": " << pair.Run(storeWins) << "\n";
                if (fullScan) {
                    m_profile.m_productSyncFlags |= 0x10;
                    m_profile.m_customerSyncFlags |= 0x10;
                }
                const std::string replay =
                    "replay: GTEST_FILTER='RandomRounds." + std::string(testName) + "' TANDREL_RANDOM_SEEDS=" +
                    std::to_string(seed) + ":1 TANDREL_RANDOM_ROUNDS=" + std::to_string(round) +
                    (std::getenv("TANDREL_RANDOM_EDITS") != nullptr
                         ? " TANDREL_RANDOM_EDITS=" + std::string(std::getenv("TANDREL_RANDOM_EDITS"))
                         : std::string()) +
                    " ctest --preset native -R '^test_sync$' --output-on-failure";
                ClearJournals();
                std::remove(m_logPath.c_str());
                const int result = RunOnce();
                std::string differs = Differences();
                if (result != 1 || !differs.empty()) {
                    ADD_FAILURE() << report.str() << (result != 1 ? "the run failed\n" : "")
                                  << "after the run:\n" << differs << "the run's log:\n" << RunLog() << replay;
                    break;
                }
                if (std::getenv("TANDREL_RANDOM_VERBOSE") != nullptr)
                    std::printf("%sthe run's log:\n%s\n", report.str().c_str(), RunLog().c_str());
                // Nothing was edited since: an incremental run writes
                // nothing, nor does a full scan after it, which compares
                // every store record with what was kept.
                bool quiet = true;
                for (const bool scan : {false, true}) {
                    if (scan) {
                        m_profile.m_productSyncFlags |= 0x10;
                        m_profile.m_customerSyncFlags |= 0x10;
                    }
                    ClearJournals();
                    std::remove(m_logPath.c_str());
                    const int again = RunOnce();
                    const Lines writes = Writes();
                    differs = Differences();
                    if (again == 1 && writes.empty() && differs.empty())
                        continue;
                    std::ostringstream written;
                    for (const std::string& w : writes)
                        written << " " << w;
                    ADD_FAILURE() << report.str() << (scan ? "a full scan after the run after it" : "the run after it")
                                  << (again != 1 ? " failed;" : "") << " wrote:" << written.str() << "\n"
                                  << (differs.empty() ? "" : "and left:\n" + differs) << "its log:\n" << RunLog()
                                  << replay;
                    quiet = false;
                    break;
                }
                if (!quiet)
                    break;
            }
        }
    }

    std::vector<Pair> m_pairs;
    std::mt19937 m_random;
    int m_names = 0;
};

TEST_F(RandomRounds, QuickBooksWins)
{
    RunSeeds(1, "QuickBooksWins");
}

TEST_F(RandomRounds, TheStoreWins)
{
    RunSeeds(0, "TheStoreWins");
}

}  // namespace
