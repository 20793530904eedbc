// A small QuickBooks company that lives in the test: items, custom fields,
// terms, payment methods, ship methods, customers and the three sales
// transactions, kept in memory and changed by the requests the phases send,
// with QuickBooks' length limits, unique names and edit sequences, the
// refusal of the sales-or-purchase modification of an item with a
// sales-and-purchase block, and failures injected by request element.
// Tests read its state afterwards. Works in both presets, without COM.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/TextCompare.h"
#include "quickbooks/QBRequestProcessor.h"

namespace miniqb {

// One custom-field value; DataExtChange matches entries by name alone, ignoring case, so the owner
// is stored and echoed back but never compared.
struct DataExt {
    std::string owner, name, value;
};

// A component of a group or assembly item; ItemRet prints the quantity with two decimals, so 2
// becomes "2.00".
struct Line {
    std::string item;  // ListID
    double quantity = 0;
};

// One item record; the request handlers read and change these in place, and tests inspect them
// afterwards.
struct Item {
    std::string type = "ItemInventory";  // the element name without "Ret"
    // AddItem keeps the 2020 stamp, items added by request get 2030-01-01T00:00:00 and each
    // accepted modification sets 2030-01-01T00:00:01, so a test can tell which path last touched
    // an item.
    std::string listID, name, timeModified = "2020-01-01T00:00:00";
    // ItemMod accepts a modification only when the request's EditSequence text equals this number,
    // then adds one, so a second modification sent with the old value fails with 3200.
    int editSequence = 1;
    bool active = true;
    // For non-inventory items a non-empty expenseAccount decides which block ItemRet writes:
    // salesPrice and purchaseCost in SalesAndPurchase, otherwise sopPrice in SalesOrPurchase.
    double salesPrice = 0, purchaseCost = 0, sopPrice = 0;
    int quantityOnHand = 0;
    std::string taxCode, expenseAccount, incomeAccount, assetAccount;
    std::vector<Line> lines;  // group or assembly components
    std::vector<DataExt> exts;
};

// A terms, payment method or ship method entry; these carry no edit sequence or custom fields and
// are always reported active with EditSequence 1.
struct Named {
    std::string listID, name;
};

struct Customer {
    std::string listID, name;
    std::vector<DataExt> exts;
};

// Quantity, rate and amount are kept as the request's text, not parsed, so tests compare the exact
// strings that were sent.
struct TxnLine {
    std::string item, group, desc;
    std::string quantity, rate, amount;
};

struct Txn {
    std::string type;  // "Invoice", "SalesReceipt", "SalesOrder"
    // Each reference field holds the ListID found in the matching ...Ref element, or is empty when
    // the request had none.
    std::string txnID, refNumber, customer, terms, paymentMethod, shipMethod, salesRep, itemSalesTax, account;
    std::vector<TxnLine> lines;
    std::vector<DataExt> exts;
};

// XML helpers over the request texts our request writers produce.
inline std::string Decode(std::string text)
{
    // The &amp; entry comes last so a doubly escaped "&amp;lt;" decodes once to "&lt;" instead of
    // on to "<".
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& entity : kEntities) {
        size_t at = 0;
        while ((at = text.find(entity.first, at)) != std::string::npos) {
            text.replace(at, std::strlen(entity.first), entity.second);
            // Searching resumes after the inserted text, so a replacement is not scanned again in
            // the same entity pass.
            at += std::strlen(entity.second);
        }
    }
    size_t at = 0;
    // Decimal character references: "&#65;" becomes "A" by reading the digits with atoi and
    // casting the number to one char.
    while ((at = text.find("&#", at)) != std::string::npos) {
        size_t end = text.find(';', at);
        // An unterminated reference stops decoding and leaves the rest of the text as it is.
        if (end == std::string::npos)
            break;
        text.replace(at, end + 1 - at, 1, static_cast<char>(std::atoi(text.c_str() + at + 2)));
        ++at;
    }
    return text;
}

// Only &, < and > are escaped; quotes and apostrophes pass through unchanged.
inline std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// The inner text of the first <name> element at or after from; found is
// set when there is one.
inline std::string Tag(const std::string& text, const std::string& name, bool* found = nullptr, size_t from = 0)
{
    // Only the bare open tag matches, so an element written with attributes is not found; nested
    // elements of the same name end at the first close tag.
    const std::string open = "<" + name + ">";
    size_t start = text.find(open, from);
    if (start == std::string::npos) {
        if (found)
            *found = false;
        return std::string();
    }
    start += open.size();
    size_t end = text.find("</" + name + ">", start);
    if (found)
        *found = true;
    // Without a close tag the inner text runs to the end of the text.
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Presence only: an empty element such as <Name></Name> still counts as found.
inline bool Has(const std::string& text, const std::string& name)
{
    bool found;
    Tag(text, name, &found);
    return found;
}

// Every <name>...</name> block, in order.
inline std::vector<std::string> Blocks(const std::string& text, const std::string& name)
{
    std::vector<std::string> blocks;
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    size_t at = 0;
    // Each search starts after the previous close tag, so blocks never overlap; an unclosed block
    // ends the list.
    while ((at = text.find(open, at)) != std::string::npos) {
        at += open.size();
        size_t end = text.find(close, at);
        if (end == std::string::npos)
            break;
        blocks.push_back(text.substr(at, end - at));
        at = end + close.size();
    }
    return blocks;
}

// Decoded inner text of the first such element, or empty when it is absent, so this alone cannot
// tell an empty value from a missing one.
inline std::string Value(const std::string& text, const std::string& name) { return Decode(Tag(text, name)); }

// Reads the ListID inside the named reference, e.g. <ItemRef><ListID>X</ListID></ItemRef> gives
// "X"; a missing reference, or one given only by FullName, gives "".
inline std::string RefID(const std::string& text, const std::string& refName)
{
    return Value(Tag(text, refName), "ListID");
}

// Serves as the processor factory for the code under test, so every request its processors send
// lands in Respond and changes these public vectors.
class Company : public CQBProcessorFactory {
public:
    std::vector<Item> items;
    std::vector<Named> terms, paymentMethods, shipMethods;
    std::vector<Customer> customers;
    std::vector<Txn> txns;
    // requests and texts grow together in Respond, one entry per request, so index i of each
    // describes the same request.
    std::vector<std::string> requests;  // the first request element of each request
    std::vector<std::string> texts;     // the request texts
    // Returned as SupportedQBXMLVersion in the answer to HostQueryRq.
    std::string hostVersion = "13.0";
    // Assembly modifications answer "feature not enabled".
    bool assemblyFeatureOff = false;

    // References to records stay valid while a test adds more.
    Company() { items.reserve(4096); }

    // The next matching request (by first request element, after skip
    // matching ones) fails as a processor failure.
    void FailNext(const std::string& element, int skip = 0) { m_faults.push_back({element, skip}); }

    // The record gets a fresh ListID from NewID but keeps the default 2020 time stamp and edit
    // sequence 1; the returned reference points into items.
    Item& AddItem(const std::string& type, const std::string& name)
    {
        Item item;
        item.type = type;
        item.name = name;
        item.listID = NewID();
        items.push_back(item);
        return items.back();
    }
    Item* FindItem(const std::string& name)
    {
        // Names match without regard to case, which the uniqueness checks in ItemAdd and ItemMod
        // rely on; the first match wins.
        for (Item& item : items)
            if (TextEqualsNoCase(item.name.c_str(), name.c_str()))
                return &item;
        return nullptr;
    }
    Item* FindItemID(const std::string& listID)
    {
        for (Item& item : items)
            if (item.listID == listID)
                return &item;
        return nullptr;
    }
    static const DataExt* Ext(const std::vector<DataExt>& exts, const std::string& name)
    {
        for (const DataExt& ext : exts)
            if (TextEqualsNoCase(ext.name.c_str(), name.c_str()))
                return &ext;
        return nullptr;
    }
    static std::string ExtValue(const std::vector<DataExt>& exts, const std::string& name)
    {
        const DataExt* ext = Ext(exts, name);
        return ext ? ext->value : std::string("<none>");
    }
    // Requests of that first element whose text holds the given piece.
    int Count(const std::string& element, const std::string& holding = std::string()) const
    {
        // An empty holding matches every request of that element, since find of an empty string
        // returns 0.
        int n = 0;
        for (size_t i = 0; i < requests.size(); ++i)
            n += requests[i] == element && texts[i].find(holding) != std::string::npos;
        return n;
    }
    // One counter serves items, list entries, customers and transactions, so IDs never repeat
    // within a company: the first call gives "80000001-1234567890", the next
    // "80000002-1234567890".
    std::string NewID() { return std::to_string(80000000 + ++m_serial) + "-1234567890"; }

    // Each call returns a new processor pointing back at this company, so the company must outlive
    // it; the kind and the text argument are ignored.
    CQBRequestProcessor* Create(QBProcessorKind, std::string*) override { return new Processor(this); }

private:
    // A pending injected failure: element is the first request element it waits for, skip the
    // number of matching requests still to let through.
    struct Fault {
        std::string element;
        int skip;
    };

    class Processor : public CQBRequestProcessor {
    public:
        explicit Processor(Company* company) : m_company(company) {}
        QBResultCode OpenConnection(const char*, const char*) override { return QB_S_OK; }
        // Connection and session calls always succeed; the ticket is a fixed string.
        QBResultCode BeginSession(const char*, int, std::string& ticket) override
        {
            ticket = "{mini-ticket}";
            return QB_S_OK;
        }
        QBResultCode ProcessRequest(const char*, const char* request, std::string& response) override
        {
            return m_company->Respond(request, response);
        }
        QBResultCode EndSession(const char*) override { return QB_S_OK; }
        QBResultCode CloseConnection() override { return QB_S_OK; }
        // Subscriptions are answered with an empty response and success.
        QBResultCode ProcessSubscription(const char*, std::string& response) override
        {
            response = "";
            return QB_S_OK;
        }

    private:
        Company* m_company;
    };

    // Builds one response element with status attributes and an optional body, e.g.
    // Status("ItemAddRs", 3100, "Error", m) gives <ItemAddRs statusCode="3100"
    // statusSeverity="Error" statusMessage="m"> followed by the body and the close tag.
    static std::string Status(const std::string& rs, int code, const char* severity, const std::string& message,
                              const std::string& body = std::string())
    {
        char head[512];
        std::snprintf(head, sizeof head, "<%s statusCode=\"%d\" statusSeverity=\"%s\" statusMessage=\"%s\">\n",
                      rs.c_str(), code, severity, Escape(message).c_str());
        return head + body + "</" + rs + ">\n";
    }
    // Wraps the response elements of one request; Respond passes exactly one.
    static std::string Envelope(const std::string& messages)
    {
        return "<?xml version=\"1.0\" ?>\n<QBXML>\n<QBXMLMsgsRs>\n" + messages + "</QBXMLMsgsRs>\n</QBXML>\n";
    }
    static std::string El(const std::string& name, const std::string& value)
    {
        return "<" + name + ">" + Escape(value) + "</" + name + ">\n";
    }
    static std::string Ref(const std::string& name, const std::string& listID)
    {
        // An empty ListID writes no reference at all, so optional references drop out of answers.
        return listID.empty() ? std::string() : "<" + name + ">" + El("ListID", listID) + "</" + name + ">\n";
    }
    static std::string Money(double value)
    {
        char text[64];
        // Two decimals, e.g. 12.5 gives "12.50".
        std::snprintf(text, sizeof text, "%.2f", value);
        return text;
    }
    static std::string Exts(const std::vector<DataExt>& exts)
    {
        std::string text;
        // Every custom field is reported as STR255TYPE, whatever value it holds.
        for (const DataExt& ext : exts)
            text += "<DataExtRet>" + El("OwnerID", ext.owner) + El("DataExtName", ext.name) +
                    El("DataExtType", "STR255TYPE") + El("DataExtValue", ext.value) + "</DataExtRet>\n";
        return text;
    }

    // Builds the <TypeRet> element from the stored record: fields common to all types first, then
    // a type-specific part, then the custom fields.
    std::string ItemRet(const Item& item) const
    {
        std::string body = El("ListID", item.listID) + El("TimeModified", item.timeModified) +
                           El("EditSequence", std::to_string(item.editSequence)) + El("Name", item.name) +
                           El("FullName", item.name) + El("IsActive", item.active ? "true" : "false") +
                           Ref("SalesTaxCodeRef", item.taxCode);
        // A non-inventory item with an expense account answers with a sales-and-purchase block;
        // one without answers with a sales-or-purchase price.
        if (item.type == "ItemNonInventory") {
            if (!item.expenseAccount.empty())
                body += "<SalesAndPurchase>" + El("SalesPrice", Money(item.salesPrice)) +
                        El("PurchaseCost", Money(item.purchaseCost)) + Ref("ExpenseAccountRef", item.expenseAccount) +
                        "</SalesAndPurchase>\n";
            else
                body += "<SalesOrPurchase>" + El("Price", Money(item.sopPrice)) + "</SalesOrPurchase>\n";
        } else if (item.type == "ItemGroup") {
            for (const Line& line : item.lines)
                body += "<ItemGroupLine>" + Ref("ItemRef", line.item) + El("Quantity", Money(line.quantity)) +
                        "</ItemGroupLine>\n";
        } else {
            // Inventory, assembly and any other types share price, cost and quantity on hand; only
            // assemblies add component lines.
            body += El("SalesPrice", Money(item.salesPrice)) + El("PurchaseCost", Money(item.purchaseCost)) +
                    El("QuantityOnHand", std::to_string(item.quantityOnHand));
            if (item.type == "ItemInventoryAssembly")
                for (const Line& line : item.lines)
                    body += "<ItemInventoryAssemblyLine>" + Ref("ItemInventoryRef", line.item) +
                            El("Quantity", Money(line.quantity)) + "</ItemInventoryAssemblyLine>\n";
        }
        body += Exts(item.exts);
        return "<" + item.type + "Ret>\n" + body + "</" + item.type + "Ret>\n";
    }

    QBResultCode Respond(const std::string& request, std::string& response)
    {
        // The element name is the text after the first newline and two tabs up to a space, slash
        // or '>', e.g. "\n\t\t<ItemQueryRq>" gives "ItemQueryRq"; without that indentation it
        // stays empty, but the request is still recorded.
        size_t at = request.find("\n\t\t<");
        std::string element;
        if (at != std::string::npos) {
            at += 4;
            element = request.substr(at, request.find_first_of(" />", at) - at);
        }
        requests.push_back(element);
        texts.push_back(request);
        // Matching faults are tried in queue order: one with skip above zero lowers it and lets
        // the request on, the first with none left fails it. With FailNext("ItemQueryRq", 1) the
        // first ItemQueryRq goes through and the second fails; on failure the response is left
        // untouched.
        for (size_t i = 0; i < m_faults.size(); ++i) {
            if (m_faults[i].element != element)
                continue;
            if (m_faults[i].skip-- > 0)
                continue;
            // Removed before returning, so each fault fires once.
            m_faults.erase(m_faults.begin() + static_cast<long>(i));
            return static_cast<QBResultCode>(0x80040408);  // the processor lost the company file
        }
        // Replaces the trailing "Rq" with "Rs", e.g. "CustomerAddRq" becomes "CustomerAddRs".
        std::string rs = element.size() > 2 ? element.substr(0, element.size() - 2) + "Rs" : element;
        // Handle receives only the inner text of the request element, so its parsing never sees
        // the envelope.
        response = Envelope(Handle(element, rs, Tag(request, element)));
        return QB_S_OK;
    }

    static std::string Ok(const std::string& rs, const std::string& body = std::string())
    {
        return Status(rs, 0, "Info", "Status OK", body);
    }
    static std::string NoMatch(const std::string& rs)
    {
        return Status(rs, 1, "Info", "A query request did not find a matching object in QuickBooks");
    }
    static std::string InUse(const std::string& rs, const std::string& name)
    {
        return Status(rs, 3100, "Error", "The name \"" + name + "\" of the list element is already in use.");
    }
    static std::string TooLong(const std::string& rs, const std::string& name)
    {
        return Status(rs, 3070, "Error", "The string \"" + name + "\" in the field \"Name\" is too long.");
    }

    std::string Handle(const std::string& element, const std::string& rs, const std::string& body)
    {
        // Dispatch is by exact element name; any element not listed gets a bare Status OK with no
        // body.
        if (element == "HostQueryRq")
            return Ok(rs, "<HostRet>" + El("SupportedQBXMLVersion", hostVersion) + "</HostRet>\n");
        if (element == "ItemQueryRq")
            return ItemQuery(rs, body);
        // Only inventory and non-inventory items can be added; the type is the name without
        // "AddRq" and the add block the name without "Rq", e.g. "ItemInventory" and
        // "ItemInventoryAdd".
        if (element == "ItemInventoryAddRq" || element == "ItemNonInventoryAddRq")
            return ItemAdd(rs, element.substr(0, element.size() - 5), Tag(body, element.substr(0, element.size() - 2)));
        // Any Item...ModRq goes to ItemMod with its type, e.g. "ItemInventoryAssemblyModRq" gives
        // "ItemInventoryAssembly".
        if (element.compare(0, 4, "Item") == 0 && element.size() > 5 && element.compare(element.size() - 5, 5, "ModRq") == 0)
            return ItemMod(rs, element.substr(0, element.size() - 5), body);
        if (element == "DataExtAddRq" || element == "DataExtModRq" || element == "DataExtDelRq")
            return DataExtChange(rs, element, body);
        if (element == "TermsQueryRq")
            return NamedQuery(rs, terms, body, "StandardTermsRet");
        // Name limits differ by list: 31 characters for terms and payment methods, 15 for ship
        // methods.
        if (element == "StandardTermsAddRq")
            return NamedAdd(rs, terms, body, "StandardTermsRet", 31);
        if (element == "PaymentMethodQueryRq")
            return NamedQuery(rs, paymentMethods, body, "PaymentMethodRet");
        if (element == "PaymentMethodAddRq")
            return NamedAdd(rs, paymentMethods, body, "PaymentMethodRet", 31);
        if (element == "ShipMethodQueryRq")
            return NamedQuery(rs, shipMethods, body, "ShipMethodRet");
        if (element == "ShipMethodAddRq")
            return NamedAdd(rs, shipMethods, body, "ShipMethodRet", 15);
        if (element == "CustomerQueryRq")
            return CustomerQuery(rs, body);
        if (element == "CustomerAddRq")
            return CustomerAdd(rs, body);
        // The three sales transactions share one query handler and one add handler, told apart by
        // type.
        for (const char* type : {"Invoice", "SalesReceipt", "SalesOrder"}) {
            if (element == std::string(type) + "QueryRq")
                return TxnQuery(rs, type, body);
            if (element == std::string(type) + "AddRq")
                return TxnAdd(rs, type, Tag(body, std::string(type) + "Add"));
        }
        return Ok(rs);
    }

    std::string ItemQuery(const std::string& rs, const std::string& body)
    {
        // The ListID and FullName filters apply only when their element is present, and both must
        // match when both are; with neither, every item is returned.
        std::string found;
        bool byID, byName;
        std::string listID = Value(body, "ListID");
        Tag(body, "ListID", &byID);
        std::string name = Value(body, "FullName");
        Tag(body, "FullName", &byName);
        for (const Item& item : items) {
            if ((byID && item.listID != listID) || (byName && !TextEqualsNoCase(item.name.c_str(), name.c_str())))
                continue;
            found += ItemRet(item);
        }
        // An empty result answers status 1, an Info status rather than an error.
        return found.empty() ? NoMatch(rs) : Ok(rs, found);
    }

    // Checks run in order: name required (3080), at most 31 characters (3070), not used by any
    // item regardless of case (3100); a failure adds nothing.
    std::string ItemAdd(const std::string& rs, const std::string& type, const std::string& add)
    {
        Item item;
        item.type = type;
        item.name = Value(add, "Name");
        if (item.name.empty())
            return Status(rs, 3080, "Error", "The field \"Name\" is required.");
        if (item.name.size() > 31)
            return TooLong(rs, item.name);
        if (FindItem(item.name))
            return InUse(rs, item.name);
        // Only the text "0" makes the item inactive; a missing IsActive leaves it active.
        item.active = Value(add, "IsActive") != "0";
        item.taxCode = RefID(add, "SalesTaxCodeRef");
        item.incomeAccount = RefID(add, "IncomeAccountRef");
        item.assetAccount = RefID(add, "AssetAccountRef");
        if (Has(add, "SalesAndPurchase")) {
            std::string block = Tag(add, "SalesAndPurchase");
            item.salesPrice = std::atof(Value(block, "SalesPrice").c_str());
            item.purchaseCost = std::atof(Value(block, "PurchaseCost").c_str());
            // This expense account is what later marks the item as sales-and-purchase for ItemRet
            // and ItemMod; a block without ExpenseAccountRef is reported as sales-or-purchase.
            item.expenseAccount = RefID(block, "ExpenseAccountRef");
            // The income account inside the block replaces any top-level one read above.
            item.incomeAccount = RefID(block, "IncomeAccountRef");
        } else if (Has(add, "SalesOrPurchase")) {
            item.sopPrice = std::atof(Value(Tag(add, "SalesOrPurchase"), "Price").c_str());
        } else {
            item.salesPrice = std::atof(Value(add, "SalesPrice").c_str());
            item.purchaseCost = std::atof(Value(add, "PurchaseCost").c_str());
            item.quantityOnHand = std::atoi(Value(add, "QuantityOnHand").c_str());
        }
        item.listID = NewID();
        item.timeModified = "2030-01-01T00:00:00";
        items.push_back(item);
        return Ok(rs, ItemRet(items.back()));
    }

    // Checks run in a fixed order, so a request breaking several rules gets the earliest: unknown
    // ListID 3000, other type 3140, stale edit sequence 3200, disabled assemblies 3250,
    // sales-or-purchase change of a sales-and-purchase item 3260, long name 3070, name taken 3100.
    // Any failure leaves the item unchanged.
    std::string ItemMod(const std::string& rs, const std::string& type, const std::string& body)
    {
        std::string mod = Tag(body, type + "Mod");
        Item* item = FindItemID(Value(mod, "ListID"));
        if (item == nullptr)
            return Status(rs, 3000, "Error", "The given object ID in the field \"list id\" is invalid.");
        if (item->type != type)
            return Status(rs, 3140, "Error", "The item is of another type.");
        if (Value(mod, "EditSequence") != std::to_string(item->editSequence))
            return Status(rs, 3200, "Error", "The provided edit sequence is out-of-date.");
        if (type == "ItemInventoryAssembly" && assemblyFeatureOff)
            return Status(rs, 3250, "Error", "This feature is not enabled or not available in this version of QuickBooks.");
        if (Has(mod, "SalesOrPurchaseMod") && !item->expenseAccount.empty())
            return Status(rs, 3260, "Error", "The item has a sales-and-purchase block; it cannot be modified as "
                                             "sales-or-purchase.");
        std::string name = Value(mod, "Name");
        if (name.size() > 31)
            return TooLong(rs, name);
        // The item's own record is excluded, so keeping the same name or changing only its case
        // passes.
        if (Item* other = FindItem(name); other != nullptr && other != item)
            return InUse(rs, name);
        // Name, active flag and tax code are replaced from the request every time; a request
        // without SalesTaxCodeRef leaves the tax code empty.
        item->name = name;
        item->active = Value(mod, "IsActive") != "0";
        item->taxCode = RefID(mod, "SalesTaxCodeRef");
        // Prices change only through the block that is present; in the top-level case only the
        // fields present are changed.
        if (Has(mod, "SalesOrPurchaseMod")) {
            item->sopPrice = std::atof(Value(Tag(mod, "SalesOrPurchaseMod"), "Price").c_str());
        } else if (Has(mod, "SalesAndPurchaseMod")) {
            std::string block = Tag(mod, "SalesAndPurchaseMod");
            item->salesPrice = std::atof(Value(block, "SalesPrice").c_str());
            item->purchaseCost = std::atof(Value(block, "PurchaseCost").c_str());
        } else {
            if (Has(mod, "SalesPrice"))
                item->salesPrice = std::atof(Value(mod, "SalesPrice").c_str());
            if (Has(mod, "PurchaseCost"))
                item->purchaseCost = std::atof(Value(mod, "PurchaseCost").c_str());
        }
        // Bumped only after every check has passed, so a refused modification keeps the old
        // sequence valid.
        ++item->editSequence;
        item->timeModified = "2030-01-01T00:00:01";
        return Ok(rs, ItemRet(*item));
    }

    // A non-empty TxnID selects a transaction and never falls back to list objects; otherwise the
    // ListObjRef ListID is looked up among items first, then customers. Terms, payment and ship
    // methods have no custom fields, so they give null.
    std::vector<DataExt>* ExtsOf(const std::string& body)
    {
        std::string listID = RefID(body, "ListObjRef");
        std::string txnID = Value(body, "TxnID");
        if (!txnID.empty()) {
            for (Txn& txn : txns)
                if (txn.txnID == txnID)
                    return &txn.exts;
            return nullptr;
        }
        if (Item* item = FindItemID(listID))
            return &item->exts;
        for (Customer& customer : customers)
            if (customer.listID == listID)
                return &customer.exts;
        return nullptr;
    }

    std::string DataExtChange(const std::string& rs, const std::string& element, const std::string& body)
    {
        // The inner block is named after the element without "Rq", e.g. "DataExtModRq" reads
        // <DataExtMod>.
        std::string inner = Tag(body, element.substr(0, element.size() - 2));
        std::vector<DataExt>* exts = ExtsOf(inner);
        if (exts == nullptr)
            return Status(rs, 3120, "Error", "Object not found for the custom field.");
        DataExt ext{Value(inner, "OwnerID"), Value(inner, "DataExtName"), Value(inner, "DataExtValue")};
        // At most one entry per name: an add finding one fails with 3100, a delete erases it, a
        // modification replaces only its value and keeps the stored owner.
        for (size_t i = 0; i < exts->size(); ++i) {
            DataExt& old = (*exts)[i];
            if (!TextEqualsNoCase(old.name.c_str(), ext.name.c_str()))
                continue;
            if (element == "DataExtAddRq")
                return Status(rs, 3100, "Error", "The custom field already has a value.");
            if (element == "DataExtDelRq")
                exts->erase(exts->begin() + static_cast<long>(i));
            else
                old.value = ext.value;
            return Ok(rs);
        }
        // Modifying or deleting a field that has no value fails with 3120, as an unknown object
        // does.
        if (element != "DataExtAddRq")
            return Status(rs, 3120, "Error", "The custom field has no value.");
        exts->push_back(ext);
        return Ok(rs);
    }

    static std::string NamedRet(const Named& named, const char* ret)
    {
        return "<" + std::string(ret) + ">" + El("ListID", named.listID) + El("EditSequence", "1") +
               El("Name", named.name) + El("IsActive", "true") + "</" + ret + ">\n";
    }

    // Looks up by FullName only, ignoring case, and returns the first match.
    std::string NamedQuery(const std::string& rs, std::vector<Named>& list, const std::string& body, const char* ret)
    {
        std::string name = Value(body, "FullName");
        for (const Named& named : list)
            if (TextEqualsNoCase(named.name.c_str(), name.c_str()))
                return Ok(rs, NamedRet(named, ret));
        return NoMatch(rs);
    }

    std::string NamedAdd(const std::string& rs, std::vector<Named>& list, const std::string& body, const char* ret,
                         size_t limit)
    {
        // Unlike items and customers, an empty name is not refused here.
        std::string name = Value(body, "Name");
        if (name.size() > limit)
            return TooLong(rs, name);
        for (const Named& named : list)
            if (TextEqualsNoCase(named.name.c_str(), name.c_str()))
                return InUse(rs, name);
        list.push_back({NewID(), name});
        return Ok(rs, NamedRet(list.back(), ret));
    }

    static std::string CustomerRet(const Customer& customer)
    {
        return "<CustomerRet>" + El("ListID", customer.listID) + El("EditSequence", "1") + El("Name", customer.name) +
               El("FullName", customer.name) + El("IsActive", "true") + Exts(customer.exts) + "</CustomerRet>\n";
    }

    // A ListID element makes the lookup by ID alone; otherwise FullName is compared without case.
    // At most one customer is returned.
    std::string CustomerQuery(const std::string& rs, const std::string& body)
    {
        bool byID;
        std::string listID = Value(body, "ListID");
        Tag(body, "ListID", &byID);
        std::string name = Value(body, "FullName");
        for (const Customer& customer : customers)
            if (byID ? customer.listID == listID : TextEqualsNoCase(customer.name.c_str(), name.c_str()))
                return Ok(rs, CustomerRet(customer));
        return NoMatch(rs);
    }

    // Customer names allow up to 41 characters, against 31 for items; a new customer starts with
    // no custom fields.
    std::string CustomerAdd(const std::string& rs, const std::string& body)
    {
        std::string name = Value(body, "Name");
        if (name.empty())
            return Status(rs, 3080, "Error", "The field \"Name\" is required.");
        if (name.size() > 41)
            return TooLong(rs, name);
        for (const Customer& customer : customers)
            if (TextEqualsNoCase(customer.name.c_str(), name.c_str()))
                return InUse(rs, name);
        customers.push_back({NewID(), name, {}});
        return Ok(rs, CustomerRet(customers.back()));
    }

    // Answers carry only TxnID, RefNumber and custom fields; lines and references are kept for
    // tests but not echoed.
    static std::string TxnRet(const Txn& txn)
    {
        return "<" + txn.type + "Ret>" + El("TxnID", txn.txnID) + El("RefNumber", txn.refNumber) + Exts(txn.exts) +
               "</" + txn.type + "Ret>\n";
    }

    // Matches type and RefNumber exactly, case included; the first such transaction is returned.
    std::string TxnQuery(const std::string& rs, const char* type, const std::string& body)
    {
        std::string refNumber = Value(body, "RefNumber");
        for (const Txn& txn : txns)
            if (txn.type == type && txn.refNumber == refNumber)
                return Ok(rs, TxnRet(txn));
        return NoMatch(rs);
    }

    // Nothing is stored until every line has passed, so a failed add leaves txns and the ID
    // counter as they were.
    std::string TxnAdd(const std::string& rs, const char* type, const std::string& add)
    {
        Txn txn;
        txn.type = type;
        txn.refNumber = Value(add, "RefNumber");
        txn.customer = RefID(add, "CustomerRef");
        // Only presence is checked; the ListID is not looked up among customers.
        if (txn.customer.empty())
            return Status(rs, 3080, "Error", "The field \"CustomerRef\" is required.");
        txn.terms = RefID(add, "TermsRef");
        txn.paymentMethod = RefID(add, "PaymentMethodRef");
        txn.shipMethod = RefID(add, "ShipMethodRef");
        txn.salesRep = RefID(add, "SalesRepRef");
        txn.itemSalesTax = RefID(add, "ItemSalesTaxRef");
        // A sales receipt records its deposit account, the other two types their receivables
        // account.
        txn.account = RefID(add, std::string(type) == "SalesReceipt" ? "DepositToAccountRef" : "ARAccountRef");
        // Plain lines are collected before group lines, e.g. every "InvoiceLineAdd" block and then
        // every "InvoiceLineGroupAdd" block, so stored order need not follow the request's order.
        for (const char* kind : {"LineAdd", "LineGroupAdd"}) {
            for (const std::string& block : Blocks(add, std::string(type) + kind)) {
                TxnLine line;
                line.item = RefID(block, "ItemRef");
                line.group = RefID(block, "ItemGroupRef");
                // Item references must name a stored item; group references are stored without any
                // lookup.
                if (!line.item.empty() && !FindItemID(line.item))
                    return Status(rs, 3140, "Error", "There is an invalid reference to QuickBooks Item \"" +
                                                         line.item + "\" in the transaction line.");
                line.desc = Value(block, "Desc");
                line.quantity = Value(block, "Quantity");
                line.rate = Value(block, "Rate");
                line.amount = Value(block, "Amount");
                txn.lines.push_back(line);
            }
        }
        // The "T" prefix keeps transaction IDs apart from list IDs drawn from the same counter.
        txn.txnID = "T" + NewID();
        if (txn.refNumber.empty())
            txn.refNumber = std::to_string(txns.size() + 1000);
        txns.push_back(txn);
        return Ok(rs, TxnRet(txns.back()));
    }

    // Faults queued by FailNext, checked in order by Respond.
    std::vector<Fault> m_faults;
    // Last number NewID handed out; starting at zero makes the first ID use 80000001.
    int m_serial = 0;
};

}  // namespace miniqb
