/*
 * Keeps one store's sync profile and moves it to and from the current user's registry, in a subkey
 * of the program key named by the store key. Load and WriteValues walk kStoreProfileValues for
 * every flat setting, then handle the three order-settings subkeys, the payment-method mappings
 * and the field mappings, falling back to defaults or to flat values when a subkey is missing. The
 * store key (braced hex text) and the 24-character store code convert into each other through the
 * same sixteen bytes. The narrower Save... methods let a running sync write single pieces of state
 * only into a key that still exists, while Save, SaveVersion and SaveStoreProfiles create keys as
 * needed. Validate checks the settings a sync relies on and appends one line per problem, and the
 * profile owns the session, client and store list attached to it.
 */
#include "common/StoreProfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "common/Base64.h"
#include "common/IsoTime.h"
#include "common/PlatformHooks.h"
#include "common/ProgramSettings.h"
#include "common/Registry.h"
#include "common/XmlParser.h"

// Value names under the "Field Mappings" subkey, indexed by the MAPPINGS_ constants, so that
// kFieldMappingKeys[MAPPINGS_CUSTOMERS] names the customers list; SaveFieldMappings writes exactly
// these names and then drops every other entry.
const char* const kFieldMappingKeys[MAPPINGS_COUNT] = {
    "Customers",           "Invoices",        "Sales Receipts", "Sales Orders",
    "Non Inventory Items", "Inventory Items", "Item Groups",    "Inventory Assemblies",
};

// Each entry sets exactly one of the three member pointers, and Load and WriteValues pick the
// registry call by the one that is not null: text as a string, number as a DWORD, list as an int
// list.
#define PROFILE_TEXT(name, member) {name, &CStoreProfile::member, nullptr, nullptr}
#define PROFILE_DWORD(name, member) {name, nullptr, &CStoreProfile::member, nullptr}
#define PROFILE_LIST(name, member) {name, nullptr, nullptr, &CStoreProfile::member}

// Table of every flat profile value (32 entries, matching the array size), in the order Load reads
// and WriteValues writes them; "Merchant Password" is a text entry but both loops route it to the
// secret helpers instead.
const StoreProfileValue kStoreProfileValues[32] = {
    PROFILE_TEXT("QB File", m_qbFile),
    PROFILE_TEXT("Log File", m_logFile),
    PROFILE_TEXT("Merchant Code", m_merchantCode),
    PROFILE_TEXT("Merchant Name", m_merchantName),
    PROFILE_TEXT("Merchant URL", m_merchantUrl),
    PROFILE_TEXT("Merchant Login", m_merchantLogin),
    PROFILE_TEXT("Merchant Password", m_merchantPassword),
    PROFILE_DWORD("Merchant Maintenance Mode", m_merchantMaintenanceMode),
    PROFILE_DWORD("AutoSync Type", m_autoSyncType),
    PROFILE_DWORD("AutoSync Interval", m_autoSyncInterval),
    PROFILE_DWORD("AutoSync Enabled", m_autoSyncEnabled),
    PROFILE_DWORD("Customer Sync Flags", m_customerSyncFlags),
    PROFILE_DWORD("Customer Sync Resolution", m_customerSyncResolution),
    PROFILE_DWORD("Customer Sync Direction", m_customerSyncDirection),
    PROFILE_LIST("Customer Price Groups", m_customerPriceGroups),
    PROFILE_LIST("Customer Availability Groups", m_customerAvailabilityGroups),
    PROFILE_LIST("Customer Mailing Lists", m_customerMailingLists),
    PROFILE_DWORD("Product Sync Flags", m_productSyncFlags),
    PROFILE_DWORD("Product Sync Resolution", m_productSyncResolution),
    PROFILE_DWORD("Product Sync Direction", m_productSyncDirection),
    PROFILE_DWORD("Product Non-Inventory Cost", m_productNonInventoryCost),
    PROFILE_TEXT("Product Field Selective", m_productFieldSelective),
    PROFILE_TEXT("Product Account COGS", m_productAccountCogs),
    PROFILE_TEXT("Product Account Asset", m_productAccountAsset),
    PROFILE_TEXT("Product Account Income", m_productAccountIncome),
    PROFILE_TEXT("Product Account Expense", m_productAccountExpense),
    PROFILE_LIST("Product Price Groups", m_productPriceGroups),
    PROFILE_LIST("Product Availability Groups", m_productAvailabilityGroups),
    PROFILE_TEXT("Product Taxable Tax Code", m_productTaxableTaxCode),
    PROFILE_TEXT("Product Non-Taxable Tax Code", m_productNonTaxableTaxCode),
    PROFILE_DWORD("Order Sync Flags", m_orderSyncFlags),
    PROFILE_DWORD("Order Detect Out of Sequence", m_orderDetectOutOfSequence),
};

#undef PROFILE_TEXT
#undef PROFILE_DWORD
#undef PROFILE_LIST

namespace {

// Joins ids with commas, so {3, 7} gives "3,7" and an empty vector gives "", which ReadIdList
// turns back into no ids.
std::string IdListText(const std::vector<int>& ids)
{
    std::string text;
    for (int id : ids) {
        if (!text.empty())
            text += ',';
        text += std::to_string(id);
    }
    return text;
}

// One "id,name" a line; a QuickBooks name holds no line break.
std::string PendingAddsText(const std::map<int, std::string>& adds)
{
    // Lines come out in ascending id order because the map is ordered; ReadPendingAdds splits at
    // the first comma, so a name that itself holds commas survives the round trip.
    std::string text;
    for (const auto& add : adds) {
        if (!text.empty())
            text += '\n';
        text += std::to_string(add.first) + "," + add.second;
    }
    return text;
}

// Each line of a stored text value, in order (none when it is missing).
template <class Handle>
void ForEachStoredLine(RegKey key, const char* name, Handle handle)
{
    // A read failure and a missing value both end here with no calls, so the readers below just
    // see an empty result.
    std::string text;
    if (ReadRegString(key, name, text) != kRegOk)
        return;
    size_t start = 0;
    // Splits on '\n' only: "a\n\nb" yields "a", "", "b", and a trailing newline adds no empty line
    // because start then equals the size; handlers must cope with empty lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        handle(text.substr(start, end - start));
        start = end + 1;
    }
}

// Rebuilds the map from "id,name" lines; a line without a comma or with an id that atoi reads as
// zero or less is dropped, and a repeated id keeps the later name.
void ReadPendingAdds(RegKey key, const char* name, std::map<int, std::string>& adds)
{
    adds.clear();
    ForEachStoredLine(key, name, [&adds](const std::string& line) {
        const size_t comma = line.find(',');
        // atoi stops at the comma, so "12,Acme, Inc." gives id 12 and name "Acme, Inc.".
        const int id = comma == std::string::npos ? 0 : std::atoi(line.substr(0, comma).c_str());
        if (id > 0)
            adds[id] = line.substr(comma + 1);
    });
}

// Each line is "id,type,linked,txnID" with linked written as 1 or 0; ReadMadeOrders expects
// exactly this layout.
std::string MadeOrdersText(const std::map<int, CStoreProfile::MadeOrder>& orders)
{
    std::string text;
    for (const auto& made : orders) {
        if (!text.empty())
            text += '\n';
        text += std::to_string(made.first) + "," + std::to_string(made.second.type) + "," +
                (made.second.linked ? "1" : "0") + "," + made.second.txnID;
    }
    return text;
}

// Parses "id,type,linked,txnID" lines back into the map, for example "42,2,1,ABC" becomes entry 42
// with type 2, linked true and txnID "ABC".
void ReadMadeOrders(RegKey key, const char* name, std::map<int, CStoreProfile::MadeOrder>& orders)
{
    orders.clear();
    ForEachStoredLine(key, name, [&orders](const std::string& line) {
        const size_t first = line.find(',');
        // Each comma is searched only when the one before was found, so a missing comma carries
        // npos through to third.
        const size_t second = first == std::string::npos ? first : line.find(',', first + 1);
        const size_t third = second == std::string::npos ? second : line.find(',', second + 1);
        // atoi stops at the first comma, so id is the leading number; lines with fewer than three
        // commas or an id of zero or less are skipped before any entry is created.
        const int id = std::atoi(line.c_str());
        if (third == std::string::npos || id <= 0)
            return;
        CStoreProfile::MadeOrder& made = orders[id];
        // first + 1 starts just after the first comma, and atoi stops at the second one, reading
        // only the type field.
        made.type = std::atoi(line.c_str() + first + 1);
        made.linked = line[second + 1] == '1';
        // Everything after the third comma is the transaction id, commas included.
        made.txnID = line.substr(third + 1);
    });
}

// Reads a comma list of positive ids; any character strtol cannot start a number at is stepped
// over, so "3,x,-5,7" yields 3 and 7 (-5 parses but fails the range check).
void ReadIdList(RegKey key, const char* name, std::vector<int>& ids)
{
    ids.clear();
    std::string text;
    if (ReadRegString(key, name, text) != kRegOk)
        return;
    const char* at = text.c_str();
    while (*at != 0) {
        char* end = nullptr;
        const long id = std::strtol(at, &end, 10);
        // strtol consumed nothing here, so skip one character to avoid looping forever on a
        // separator or stray letter.
        if (end == at) {
            ++at;
            continue;
        }
        // The upper bound keeps the cast to int lossless where long is wider than int; zero and
        // negatives are dropped.
        if (id > 0 && id <= 0x7fffffff)
            ids.push_back(static_cast<int>(id));
        at = end;
    }
}

// Subkey holding one value per agreement, its value name being the map key; ReadAgreements and
// SaveAgreement use it.
const char kAgreementsKey[] = "Agreed Values";
// Where an earlier version kept its record of a run's own QuickBooks
// writes, which the agreements replace: dropped with every save of "Agreed
// Through" (once a run has written agreements).
const char kObsoleteWritesKey[] = "QuickBooks Writes";

// Per "Item <ListID>" or "Customer <ListID>", the EditSequence the record
// held after the earlier version's own last write of it (its values are
// "EditSequence,TimeModified,Before"; an empty EditSequence was a write it
// never read back, which tells nothing).
void ReadEarlierQBWrites(RegKey profile, std::map<std::string, std::string>& writes)
{
    // The map is cleared first, so a missing subkey leaves it empty rather than holding entries
    // from an earlier Load.
    writes.clear();
    CRegKeyHolder key;
    if (key.Open(profile, kObsoleteWritesKey, 0) != kRegOk)
        return;
    std::vector<RegRow> rows;
    ReadRegRows(key.Get(), rows);
    for (const RegRow& row : rows) {
        // find returns npos when the text has no comma, and substr then takes the whole text as
        // the EditSequence.
        const std::string editSequence = row.text.substr(0, row.text.find(','));
        if (!editSequence.empty())
            writes[row.name] = editSequence;
    }
}

// Copies every value of the agreements subkey into the map, name to text, with nothing filtered; a
// missing subkey leaves the map empty.
void ReadAgreements(RegKey profile, std::map<std::string, std::string>& agreements)
{
    agreements.clear();
    CRegKeyHolder key;
    if (key.Open(profile, kAgreementsKey, 0) != kRegOk)
        return;
    std::vector<RegRow> rows;
    ReadRegRows(key.Get(), rows);
    for (const RegRow& row : rows)
        agreements[row.name] = row.text;
}

const char kPaymentMappingsKey[] = "Payment Method Mappings";
const char kFieldMappingsKey[] = "Field Mappings";

// Indexed by the loop counter that Load and WriteValues pass to GetOrderSettings, so entry 0 pairs
// with the invoice block and entries 1 and 2 with whichever record types GetOrderSettings maps to
// sales receipts and sales orders.
const char* const kOrderSettingsKeys[3] = {"Invoice Settings", "Sales Receipt Settings", "Sales Order Settings"};

// The current profile version times 100, so 169 stands for 1.69; the constructor divides it into
// m_version and SaveVersion multiplies back.
const int kCurrentVersionHundredths = 169;

// One default field mapping: store field name, QuickBooks field name, and the flags passed
// unchanged to the CFieldMapping constructor.
struct DefaultRow {
    const char* store;
    const char* qb;
    int flags;
};

// Rows are added in this order by FillList; a pair such as bill_name appearing twice with
// different QuickBooks fields or flags becomes two separate mappings.
const DefaultRow kCustomerRows[] = {
    {"login", "name", 0x120},
    {"pw_email", "email", 0x330},
    {"ship_fname", "firstname", 0x330},
    {"ship_lname", "lastname", 0x330},
    {"ship_comp", "companyname", 0x330},
    {"ship_email", "email", 0x310},
    {"ship_phone", "phone", 0x330},
    {"ship_fax", "fax", 0x330},
    {"bill_name", "contact", 0x320},
    {"bill_phone", "altphone", 0x320},
    {"ship_addr", "ship_addr_smart", 0x310},
    {"ship_name", "ship_addr1", 0x320},
    {"ship_addr", "ship_addr2", 0x320},
    {"ship_city", "ship_city", 0x330},
    {"ship_state", "ship_state", 0x330},
    {"ship_zip", "ship_zip", 0x330},
    {"ship_cntry", "ship_cntry", 0x330},
    {"bill_fname", "firstname", 0x110},
    {"bill_lname", "lastname", 0x110},
    {"bill_comp", "companyname", 0x110},
    {"bill_email", "email", 0x110},
    {"bill_phone", "phone", 0x110},
    {"bill_fax", "fax", 0x110},
    {"bill_addr", "bill_addr_smart", 0x310},
    {"bill_name", "bill_addr1", 0x320},
    {"bill_addr", "bill_addr2", 0x320},
    {"bill_city", "bill_city", 0x330},
    {"bill_state", "bill_state", 0x330},
    {"bill_zip", "bill_zip", 0x330},
    {"bill_cntry", "bill_cntry", 0x330},
};

// The same layout as the customer rows, led by the order number row; SetDefaultOrderMappings fills
// the invoice, sales receipt and sales order lists from this one table.
const DefaultRow kOrderRows[] = {
    {"prefixed_id", "refnumber", 0x120},
    {"ship_name", "name", 0x120},
    {"ship_email", "email", 0x330},
    {"ship_fname", "firstname", 0x330},
    {"ship_lname", "lastname", 0x330},
    {"ship_comp", "companyname", 0x330},
    {"ship_email", "email", 0x310},
    {"ship_phone", "phone", 0x330},
    {"ship_fax", "fax", 0x330},
    {"bill_name", "contact", 0x120},
    {"bill_phone", "altphone", 0x120},
    {"ship_addr", "ship_addr_smart", 0x310},
    {"ship_name", "ship_addr1", 0x320},
    {"ship_addr", "ship_addr2", 0x320},
    {"ship_city", "ship_city", 0x330},
    {"ship_state", "ship_state", 0x330},
    {"ship_zip", "ship_zip", 0x330},
    {"ship_cntry", "ship_cntry", 0x330},
    {"bill_fname", "firstname", 0x110},
    {"bill_lname", "lastname", 0x110},
    {"bill_comp", "companyname", 0x110},
    {"bill_email", "email", 0x110},
    {"bill_phone", "phone", 0x110},
    {"bill_fax", "fax", 0x110},
    {"bill_addr", "bill_addr_smart", 0x310},
    {"bill_name", "bill_addr1", 0x320},
    {"bill_addr", "bill_addr2", 0x320},
    {"bill_city", "bill_city", 0x330},
    {"bill_state", "bill_state", 0x330},
    {"bill_zip", "bill_zip", 0x330},
    {"bill_cntry", "bill_cntry", 0x330},
};

const DefaultRow kNonInventoryItemRows[] = {
    {"code", "name", 0x330},
    {"name", "salesdesc", 0x330},
    {"name", "purchasedesc", 0x120},
    {"active", "isactive", 0x330},
    {"price", "salesprice", 0x330},
    {"cost", "purchasecost", 0x330},
};

// "inventory_stock" appears twice with different flags, giving two mappings for the same field
// pair.
const DefaultRow kInventoryItemRows[] = {
    {"code", "name", 0x330},
    {"name", "salesdesc", 0x330},
    {"name", "purchasedesc", 0x120},
    {"active", "isactive", 0x330},
    {"cost", "purchasecost", 0x330},
    {"price", "salesprice", 0x330},
    {"inventory_stock", "quantityonhand", 0x310},
    {"inventory_stock", "quantityonhand", 0x120},
    {"inventory_low", "reorderpoint", 0x330},
};

const DefaultRow kItemGroupRows[] = {
    {"code", "name", 0x330},
    {"name", "itemdesc", 0x330},
    {"active", "isactive", 0x330},
    {"price", "salesprice", 0x310},
    {"cost", "purchasecost", 0x310},
};

const DefaultRow kAssemblyRows[] = {
    {"code", "name", 0x330},
    {"name", "salesdesc", 0x330},
    {"active", "isactive", 0x330},
    {"price", "salesprice", 0x330},
    {"inventory_stock", "quantityonhand", 0x310},
    {"inventory_low", "buildpoint", 0x330},
};

// Replaces the list's contents with one new owned mapping per row, appended in table order; N
// comes from the array so the tables need no count.
template <size_t N>
void FillList(CFieldMappingList& list, const DefaultRow (&rows)[N])
{
    list.RemoveAll();
    for (const DefaultRow& row : rows)
        list.AddOwned(std::unique_ptr<CFieldMapping>(new CFieldMapping(row.store, row.qb, row.flags)), LIST_TAIL);
}

// Appends a copy of each source mapping, so target and source own separate objects and source is
// left unchanged.
void AppendCopies(CFieldMappingList& target, CFieldMappingList& source)
{
    for (CFieldMapping* m = source.GetFirst(); m != nullptr; m = source.GetNext())
        target.AddOwned(std::unique_ptr<CFieldMapping>(new CFieldMapping(*m)), LIST_TAIL);
}

// The sixteen bytes a store key spells, as "{%02X%02X%02X%02X-%02X%02X-...}"
// reads them: literal characters must match, each number is up to two hex
// digits of either case after optional blanks, and the first mismatch
// leaves that number and every later one 0.
void ReadKeyBytes(const char* key, unsigned char bytes[16])
{
    // Sixteen X's, one per byte, grouped as 4-2-2-2-6 between the braces and dashes; the dashes
    // and braces are the literal characters that must match.
    static const char kPattern[] = "{XXXX-XX-XX-XX-XXXXXX}";
    // Zeroing first is what leaves every byte after a mismatch at 0.
    std::memset(bytes, 0, 16);
    const char* p = key;
    int n = 0;
    for (const char* f = kPattern; *f != 0; ++f) {
        if (*f != 'X') {
            if (*p != *f)
                return;
            ++p;
            continue;
        }
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
            ++p;
        int value = 0;
        int digits = 0;
        // Reads at most two hex digits, so "{0A1B..." gives 0x0A then 0x1B; a single digit such as
        // "{A-..." is accepted as 0x0A only if the dash follows.
        for (; digits < 2; ++digits, ++p) {
            char c = *p;
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0)
                break;
            value = value * 16 + d;
        }
        if (digits == 0)
            return;
        bytes[n++] = static_cast<unsigned char>(value);
    }
}

} // namespace

// isCode picks which form the caller passed: a store code is decoded into the key, anything else
// is taken as the key and encoded into the code; a null text counts as empty.
CStoreProfile::CStoreProfile(CProgramSettings* settings, const char* text, int isCode)
    : m_version(kCurrentVersionHundredths / 100.0),
      m_merchantMaintenanceMode(0),
      m_autoSyncType(1),
      m_autoSyncInterval(12),
      m_autoSyncEnabled(0),
      m_customerSyncFlags(0),
      m_customerSyncResolution(1),
      m_customerSyncDirection(0),
      m_customerPriceGroups(1),
      m_customerAvailabilityGroups(1),
      m_customerMailingLists(1),
      m_productSyncFlags(0),
      m_productSyncResolution(1),
      m_productSyncDirection(0),
      m_productNonInventoryCost(0),
      m_productPriceGroups(1),
      m_productAvailabilityGroups(1),
      m_orderSyncFlags(0),
      m_orderDetectOutOfSequence(1),
      m_lastOrder(0),
      m_paymentMappings(1),
      m_settings(settings),
      m_qbSession(nullptr),
      m_storeClient(nullptr),
      m_storeList(nullptr)
{
    if (isCode) {
        m_storeCode = text != nullptr ? text : "";
        CodeToKey();
    } else {
        m_storeKey = text != nullptr ? text : "";
        KeyToCode();
    }
}

// Creates a new store: a fresh GUID becomes the key, the code is derived from it, every
// field-mapping list gets its defaults and a single default "*" payment row makes orders invoices.
CStoreProfile::CStoreProfile(CProgramSettings* settings) : CStoreProfile(settings, "", 0)
{
    GuidBytes g;
    NewGuid(&g);
    char key[40];
    // The lowercase %04x for data3 still reads back, because ReadKeyBytes accepts hex digits of
    // either case.
    std::snprintf(key, sizeof key, "{%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2],
                  g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    m_storeKey = key;
    KeyToCode();
    SetDefaultFieldMappings();
    m_paymentMappings.AddOwned(std::unique_ptr<CPaymentMethodMapping>(new CPaymentMethodMapping("*", ORDER_INVOICE, "")), LIST_TAIL);
}

// The profile owns whatever the Attach... methods handed it and frees those three objects here.
CStoreProfile::~CStoreProfile()
{
    delete m_qbSession;
    delete m_storeClient;
    delete m_storeList;
}

// 16 bytes encode to 24 Base64 characters, the length CodeToKey requires to go back; code has room
// for those 24 plus a terminator, and n is the count actually written.
void CStoreProfile::KeyToCode()
{
    unsigned char bytes[16];
    ReadKeyBytes(m_storeKey.c_str(), bytes);
    char code[25];
    int n = Base64Encode(bytes, code, 16);
    m_storeCode.assign(code, static_cast<size_t>(n));
}

void CStoreProfile::CodeToKey()
{
    // Ids come back from QuickBooks custom-field names, which anyone can
    // edit: only a 24-character id of exactly 16 bytes rebuilds the key.
    if (m_storeCode.size() != 24)
        return;
    // Decoding must yield exactly 16 bytes, otherwise the key keeps its current value.
    unsigned char b[16];
    if (Base64Decode(m_storeCode.c_str(), b, 24, sizeof b) != 16)
        return;
    char key[40];
    std::snprintf(key, sizeof key, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    m_storeKey = key;
}

// ORDER_INVOICE and any unknown record type fall to the invoice block, so callers always get a
// valid reference.
COrderSettings& CStoreProfile::GetOrderSettings(int recordType)
{
    switch (recordType) {
    case ORDER_SALES_RECEIPT: return m_salesReceiptSettings;
    case ORDER_SALES_ORDER:   return m_salesOrderSettings;
    default:                  return m_invoiceSettings;
    }
}

// Takes ownership of session; the old object is deleted first unless it is the same pointer, so
// attaching the same object twice does not free it.
void CStoreProfile::AttachQBSession(CXmlParser* session)
{
    if (session != m_qbSession)
        delete m_qbSession;
    m_qbSession = session;
}

void CStoreProfile::AttachStoreClient(CXmlParser* client)
{
    if (client != m_storeClient)
        delete m_storeClient;
    m_storeClient = client;
}

void CStoreProfile::AttachStoreList(CStoreEntryList* list)
{
    if (list != m_storeList)
        delete m_storeList;
    m_storeList = list;
}

// When the secret cannot be read, its raw form is kept in m_unreadablePassword so WritePassword
// can write it back; a failed read with nothing returned leaves any earlier raw form in place.
void CStoreProfile::ReadPassword(RegKey key, const char* name)
{
    std::string unreadable;
    const int32_t status = ReadRegSecret(key, name, m_merchantPassword, &unreadable);
    if (status == kRegOk)
        m_unreadablePassword.clear();
    else if (!unreadable.empty())
        m_unreadablePassword = unreadable;
}

void CStoreProfile::WritePassword(RegKey key, const char* name)
{
    // Nobody could read the stored password here, and nobody typed another:
    // an empty one must not take its place.
    if (!m_unreadablePassword.empty() && m_merchantPassword.empty()) {
        WriteRegUnreadableSecret(key, name, m_unreadablePassword);
        return;
    }
    // Only a successful write of a real password drops the kept raw form.
    if (WriteRegSecret(key, name, m_merchantPassword) == kRegOk)
        m_unreadablePassword.clear();
}

// Order matters: the version is read before MigrateOrderValues runs, which compares it against
// 1.60, and the payment list is cleared by LoadPaymentMethodMappings before anything is added.
void CStoreProfile::Load(RegKey key)
{
    for (const StoreProfileValue& value : kStoreProfileValues) {
        if (value.text == &CStoreProfile::m_merchantPassword)
            ReadPassword(key, value.name);
        else if (value.text != nullptr)
            ReadRegString(key, value.name, this->*value.text);
        else if (value.number != nullptr)
            ReadRegDword(key, value.name, this->*value.number);
        else
            ReadRegIntList(key, value.name, this->*value.list);
    }
    // A profile without "Version" counts as 1.00.
    int version = 100;
    ReadRegDword(key, "Version", version);
    m_version = version / 100.0;
    ReadRegString(key, "Last Synchronization", m_lastSynchronization);
    ReadRegDword(key, "Last Order", m_lastOrder);
    ReadIdList(key, "Product Retry List", m_productRetry);
    ReadIdList(key, "Customer Retry List", m_customerRetry);
    ReadPendingAdds(key, "Pending Customer Add", m_pendingCustomerAdds);
    ReadPendingAdds(key, "Pending Item Add", m_pendingItemAdds);
    ReadAgreements(key, m_agreements);
    ReadEarlierQBWrites(key, m_earlierQBWrites);
    std::string through;
    ReadRegString(key, "Agreed Through", through);
    // An empty or missing "Agreed Through" gives 0.
    m_agreedThrough = std::strtoull(through.c_str(), nullptr, 10);
    ReadMadeOrders(key, "Made Orders", m_madeOrders);

    for (int type = 0; type < 3; ++type) {
        CRegKeyHolder block;
        if (block.Open(key, kOrderSettingsKeys[type], 0) == kRegOk)
            GetOrderSettings(type).Load(block.Get());
    }

    // When the payment mappings subkey exists but holds no default row, one "*" row making sales
    // orders is added; when the subkey is missing, the flat order values supply the settings and
    // the default row instead.
    if (LoadPaymentMethodMappings(key)) {
        if (m_paymentMappings.FindDefault() == nullptr)
            m_paymentMappings.AddOwned(std::unique_ptr<CPaymentMethodMapping>(new CPaymentMethodMapping("*", ORDER_SALES_ORDER, "")), LIST_TAIL);
    } else {
        MigrateOrderValues(key);
    }

    LoadFieldMappings(key);
}

// Releases before the three order-settings subkeys and the payment-method
// mappings kept one block of flat "Order ..." values for every order.
void CStoreProfile::MigrateOrderValues(RegKey key)
{
    // A profile without "Order Sync Type" predates the choice: its orders
    // became invoices, as a new store's still do by default.
    int recordType = ORDER_INVOICE;
    // The stored record type, when present, replaces the invoice default and decides which account
    // value is read below and which record type the default payment row gets.
    ReadRegDword(key, "Order Sync Type", recordType);

    // A reference, so the flat values land directly in the invoice settings, which are then copied
    // to the other two blocks.
    COrderSettings& block = m_invoiceSettings;
    for (const OrderSettingsValue& value : kOrderSettingsValues) {
        // Each current setting name is read with an "Order " prefix, so "Sync Terms" comes from
        // "Order Sync Terms".
        std::string oldName = std::string("Order ") + value.name;
        if (value.text != nullptr)
            ReadRegString(key, oldName.c_str(), block.*value.text);
        else
            ReadRegDword(key, oldName.c_str(), block.*value.number);
        if (value.number == &COrderSettings::m_syncShipping) {
            // Before 1.6 an order without a ship method always had a
            // shipping line; a stored flag below overrides this.
            if (ToHundredths(m_version) < 160 && block.m_syncShipping == 0)
                block.m_syncShippingCreateInvoiceLine = 1;
        }
    }

    std::string account;
    // Invoices take the AR account and any other record type the deposit account; the chosen text
    // becomes the default row's account.
    ReadRegString(key, recordType == ORDER_INVOICE ? "Order AR Account" : "Order Deposit Account", account);

    m_salesReceiptSettings.CopyFrom(block);
    m_salesOrderSettings.CopyFrom(block);
    m_paymentMappings.AddOwned(std::unique_ptr<CPaymentMethodMapping>(new CPaymentMethodMapping("*", recordType, account.c_str())), LIST_TAIL);
}

bool CStoreProfile::LoadPaymentMethodMappings(RegKey key)
{
    // Cleared even when the subkey is missing, so the caller's fallback starts from an empty list.
    m_paymentMappings.RemoveAll();
    CRegKeyHolder mappings;
    if (mappings.Open(key, kPaymentMappingsKey, 0) != kRegOk)
        return false;
    std::vector<RegRow> rows;
    ReadRegRows(mappings.Get(), rows);
    for (const RegRow& row : rows) {
        // Rows ParseRow rejects (null) are skipped; the function still returns true, since the
        // subkey existed.
        if (CPaymentMethodMapping* mapping = CPaymentMethodMapping::ParseRow(row.text.c_str()))
            m_paymentMappings.AddOwned(std::unique_ptr<CPaymentMethodMapping>(mapping));
    }
    return true;
}

void CStoreProfile::SavePaymentMethodMappings(RegKey key)
{
    // Rewritten in place rather than deleted and created again: the other
    // program and the worker thread read this key at any time, and a key
    // they find missing makes them migrate from stale flat values.
    CRegKeyHolder mappings;
    // Create opens the key when it already exists.
    if (mappings.Create(key, kPaymentMappingsKey) != kRegOk)
        return;
    std::vector<std::string> rows;
    for (CPaymentMethodMapping* m = m_paymentMappings.GetFirst(); m != nullptr; m = m_paymentMappings.GetNext())
        rows.push_back(m->FormatRow());
    WriteRegRows(mappings.Get(), rows);
}

// With no "Field Mappings" subkey the lists get their defaults plus one mapping per old
// custom-field value found; otherwise each list is loaded by name.
void CStoreProfile::LoadFieldMappings(RegKey key)
{
    CRegKeyHolder mappings;
    if (mappings.Open(key, kFieldMappingsKey, 0) != kRegOk) {
        // Releases before field mappings named three QuickBooks custom
        // fields for the product's weight, thumbnail and image.
        SetDefaultFieldMappings();
        static const char* const kOldFields[3][2] = {
            {"Product Field Weight", "weight"},
            {"Product Field Thumbnail", "thumbnail"},
            {"Product Field Image", "image"},
        };
        for (const auto& old : kOldFields) {
            std::string field;
            ReadRegString(key, old[0], field);
            if (field.empty())
                continue;
            // "0:" is prefixed to the stored field name, and the same mapping is copied into every
            // item list from non-inventory items through assemblies.
            CFieldMapping mapping(old[1], ("0:" + field).c_str(),
                                  MAP_QB_CUSTOM | MAP_QB_TO_STORE | MAP_ON_CREATE | MAP_ON_UPDATE);
            for (int list = MAPPINGS_NON_INVENTORY_ITEMS; list <= MAPPINGS_INVENTORY_ASSEMBLIES; ++list)
                m_fieldMappings[list].AddOwned(std::unique_ptr<CFieldMapping>(new CFieldMapping(mapping)), LIST_TAIL);
        }
        return;
    }

    LoadFieldMappingList(mappings.Get(), kFieldMappingKeys[MAPPINGS_CUSTOMERS], m_fieldMappings[MAPPINGS_CUSTOMERS]);

    // One "Orders" list once served every order record type; it did not
    // map the order number, which the per-type lists begin with.
    CFieldMappingList orders;
    // When an "Orders" list exists it wins over the per-type lists: the order number row is put at
    // its head and each of the three order lists is replaced by a full copy.
    if (LoadFieldMappingList(mappings.Get(), "Orders", orders)) {
        orders.AddOwned(std::unique_ptr<CFieldMapping>(new CFieldMapping("prefixed_id", "refnumber", MAP_STORE_TO_QB | MAP_ON_CREATE)), LIST_HEAD);
        for (int list : {MAPPINGS_INVOICES, MAPPINGS_SALES_RECEIPTS, MAPPINGS_SALES_ORDERS}) {
            m_fieldMappings[list].RemoveAll();
            AppendCopies(m_fieldMappings[list], orders);
        }
    } else {
        for (int list : {MAPPINGS_INVOICES, MAPPINGS_SALES_ORDERS, MAPPINGS_SALES_RECEIPTS})
            LoadFieldMappingList(mappings.Get(), kFieldMappingKeys[list], m_fieldMappings[list]);
    }

    for (int list = MAPPINGS_NON_INVENTORY_ITEMS; list <= MAPPINGS_INVENTORY_ASSEMBLIES; ++list)
        LoadFieldMappingList(mappings.Get(), kFieldMappingKeys[list], m_fieldMappings[list]);
}

void CStoreProfile::SaveFieldMappings(RegKey key)
{
    // In place, as the payment mappings. Lists of older layouts ("Orders")
    // go only once all eight current lists are written, so a failed save
    // still loads as before.
    CRegKeyHolder mappings;
    // Create opens the key when it already exists.
    if (mappings.Create(key, kFieldMappingsKey) != kRegOk)
        return;
    bool written = true;
    std::vector<std::string> names;
    // Every list is attempted even after a failure; written records whether all eight succeeded.
    for (int list = 0; list < MAPPINGS_COUNT; ++list) {
        names.push_back(kFieldMappingKeys[list]);
        if (SaveFieldMappingList(mappings.Get(), kFieldMappingKeys[list], m_fieldMappings[list]) != kRegOk)
            written = false;
    }
    // Only after a complete save are entries outside the eight current names removed.
    if (written)
        DeleteRegEntriesExcept(mappings.Get(), {}, names);
}

// Replaces all eight lists, as each FillList call clears its list first; the three order record
// types share one default table.
void CStoreProfile::SetDefaultFieldMappings()
{
    SetDefaultCustomerMappings(m_fieldMappings[MAPPINGS_CUSTOMERS]);
    SetDefaultOrderMappings(m_fieldMappings[MAPPINGS_INVOICES]);
    SetDefaultOrderMappings(m_fieldMappings[MAPPINGS_SALES_RECEIPTS]);
    SetDefaultOrderMappings(m_fieldMappings[MAPPINGS_SALES_ORDERS]);
    SetDefaultNonInventoryItemMappings(m_fieldMappings[MAPPINGS_NON_INVENTORY_ITEMS]);
    SetDefaultInventoryItemMappings(m_fieldMappings[MAPPINGS_INVENTORY_ITEMS]);
    SetDefaultItemGroupMappings(m_fieldMappings[MAPPINGS_ITEM_GROUPS]);
    SetDefaultAssemblyMappings(m_fieldMappings[MAPPINGS_INVENTORY_ASSEMBLIES]);
}

void CStoreProfile::SetDefaultCustomerMappings(CFieldMappingList& list) { FillList(list, kCustomerRows); }
void CStoreProfile::SetDefaultOrderMappings(CFieldMappingList& list) { FillList(list, kOrderRows); }
void CStoreProfile::SetDefaultNonInventoryItemMappings(CFieldMappingList& list) { FillList(list, kNonInventoryItemRows); }
void CStoreProfile::SetDefaultInventoryItemMappings(CFieldMappingList& list) { FillList(list, kInventoryItemRows); }
void CStoreProfile::SetDefaultItemGroupMappings(CFieldMappingList& list) { FillList(list, kItemGroupRows); }
void CStoreProfile::SetDefaultAssemblyMappings(CFieldMappingList& list) { FillList(list, kAssemblyRows); }

// Writes everything Load reads except the run state (version, last synchronization, retry lists,
// pending adds, agreements, made orders), which has its own Save... methods.
void CStoreProfile::WriteValues(RegKey key)
{
    for (const StoreProfileValue& value : kStoreProfileValues) {
        if (value.text == &CStoreProfile::m_merchantPassword)
            WritePassword(key, value.name);
        else if (value.text != nullptr)
            WriteRegString(key, value.name, this->*value.text);
        else if (value.number != nullptr)
            WriteRegDword(key, value.name, this->*value.number);
        else
            WriteRegIntList(key, value.name, this->*value.list);
    }
    // Each order-settings subkey is created or opened; a failure skips that block silently.
    for (int type = 0; type < 3; ++type) {
        CRegKeyHolder block;
        if (block.Create(key, kOrderSettingsKeys[type]) == kRegOk)
            GetOrderSettings(type).Save(block.Get());
    }
    SavePaymentMethodMappings(key);
    SaveFieldMappings(key);
}

// The empty name would address the program key itself (a save would write
// store values into it, a deletion remove every store), and a backslash a
// key other than the profile's own.
bool CStoreProfile::HasUsableKey() const
{
    return !m_storeKey.empty() && m_storeKey.find('\\') == std::string::npos;
}

// The returned status is that of the program key only; callers test the profile holder itself
// before writing, as Save and SaveVersion do.
int32_t CStoreProfile::OpenProfileKey(CRegKeyHolder& programKey, CRegKeyHolder& profileKey)
{
    if (!HasUsableKey())
        return kRegInvalidParameter;
    int32_t status = programKey.Create(RegCurrentUser(), kProgramKeyPath);
    if (status != kRegOk)
        return status;
    profileKey.Create(programKey.Get(), m_storeKey.c_str());
    return status;
}

// Creates the profile key if needed and writes every setting; it can return kRegOk while writing
// nothing if the profile key could not be created.
int32_t CStoreProfile::Save()
{
    CRegKeyHolder program, profile;
    int32_t status = OpenProfileKey(program, profile);
    if (profile)
        WriteValues(profile.Get());
    return status;
}

// Opens without creating, so reloading a store whose key has gone returns the open error and
// leaves the profile's values as they were.
int32_t CStoreProfile::Reload()
{
    if (!HasUsableKey())
        return kRegInvalidParameter;
    CRegKeyHolder program, profile;
    int32_t status = program.Open(RegCurrentUser(), kProgramKeyPath, 0);
    if (status != kRegOk)
        return status;
    status = profile.Open(program.Get(), m_storeKey.c_str(), 0);
    if (status != kRegOk)
        return status;
    Load(profile.Get());
    return status;
}

// What a run writes goes into the store's key only while it exists: a store
// deleted during the run stays deleted instead of coming back as a key with
// nothing but these values (a store without a name).
int32_t CStoreProfile::OpenExistingProfileKey(CRegKeyHolder& programKey, CRegKeyHolder& profileKey)
{
    if (!HasUsableKey())
        return kRegInvalidParameter;
    // Both keys are opened, never created, so a missing key returns its error and no write
    // follows.
    int32_t status = programKey.Open(RegCurrentUser(), kProgramKeyPath, 1);
    if (status != kRegOk)
        return status;
    return profileKey.Open(programKey.Get(), m_storeKey.c_str(), 1);
}

namespace {

// The bit of "Customer Sync Flags" and "Product Sync Flags" that a run sets
// and clears (the next run looks at every record); every other bit is a
// setting of the Properties dialogs.
const int kRunStateFlagBits = 0x10;

// Writes the run-state bits of a sync-flags value over the stored value,
// keeping the settings as they are stored now: they may have been changed
// in Properties while the run went on.
void WriteRunStateBits(RegKey key, const char* name, int flags, int runBits)
{
    // If the value is missing, the in-memory flags serve as the stored ones.
    int stored = flags;
    ReadRegDword(key, name, stored);
    // With stored 0x23, flags 0x11 and runBits 0x10: (0x23 & ~0x10) | (0x11 & 0x10) gives 0x33;
    // with runBits 0 the stored value is written back unchanged.
    WriteRegDword(key, name, (stored & ~runBits) | (flags & runBits));
}

}  // namespace

// Writes the state a finished run leaves: the timestamp, last order and run-state bits, all only
// into a profile key that still exists.
int32_t CStoreProfile::SaveSyncState()
{
    CRegKeyHolder program, profile;
    int32_t status = OpenExistingProfileKey(program, profile);
    if (status == kRegOk) {
        WriteRegString(profile.Get(), "Last Synchronization", m_lastSynchronization);
        WriteRegDword(profile.Get(), "Last Order", m_lastOrder);
        WriteRunStateBits(profile.Get(), "Customer Sync Flags", m_customerSyncFlags, kRunStateFlagBits);
        WriteRunStateBits(profile.Get(), "Product Sync Flags", m_productSyncFlags, kRunStateFlagBits);
        // A run changes no bit of the order flags.
        WriteRunStateBits(profile.Get(), "Order Sync Flags", m_orderSyncFlags, 0);
    }
    return status;
}

// Writes only the last order number, so a run can record progress order by order.
int32_t CStoreProfile::SaveLastOrder()
{
    CRegKeyHolder program, profile;
    int32_t status = OpenExistingProfileKey(program, profile);
    if (status == kRegOk)
        WriteRegDword(profile.Get(), "Last Order", m_lastOrder);
    return status;
}

int32_t CStoreProfile::SaveCustomerSyncFlags()
{
    return SaveRunStateBits("Customer Sync Flags", m_customerSyncFlags);
}

int32_t CStoreProfile::SaveProductSyncFlags()
{
    return SaveRunStateBits("Product Sync Flags", m_productSyncFlags);
}

// Shared by the customer and product flag saves; the flags are merged, never written whole.
int32_t CStoreProfile::SaveRunStateBits(const char* name, int flags)
{
    CRegKeyHolder program, profile;
    int32_t status = OpenExistingProfileKey(program, profile);
    if (status == kRegOk)
        WriteRunStateBits(profile.Get(), name, flags, kRunStateFlagBits);
    return status;
}

// Each list is written as comma-joined text, read back by ReadIdList.
int32_t CStoreProfile::SaveRetryLists()
{
    CRegKeyHolder program, profile;
    int32_t status = OpenExistingProfileKey(program, profile);
    if (status == kRegOk) {
        WriteRegString(profile.Get(), "Product Retry List", IdListText(m_productRetry));
        WriteRegString(profile.Get(), "Customer Retry List", IdListText(m_customerRetry));
    }
    return status;
}

// Both pending-add maps are written as "id,name" lines, read back by ReadPendingAdds.
int32_t CStoreProfile::SavePendingAdds()
{
    CRegKeyHolder program, profile;
    int32_t status = OpenExistingProfileKey(program, profile);
    if (status == kRegOk) {
        WriteRegString(profile.Get(), "Pending Customer Add", PendingAddsText(m_pendingCustomerAdds));
        WriteRegString(profile.Get(), "Pending Item Add", PendingAddsText(m_pendingItemAdds));
    }
    return status;
}

// Mirrors one map entry: a key no longer in m_agreements is deleted from the subkey, which is only
// opened for that, and a present key is written, creating the subkey if needed.
int32_t CStoreProfile::SaveAgreement(const std::string& key)
{
    CRegKeyHolder program, profile, agreements;
    int32_t status = OpenExistingProfileKey(program, profile);
    if (status != kRegOk)
        return status;
    const auto kept = m_agreements.find(key);
    if (kept == m_agreements.end()) {
        status = agreements.Open(profile.Get(), kAgreementsKey, 1);
        return status == kRegOk ? Registry().DeleteValue(agreements.Get(), key.c_str()) : status;
    }
    status = agreements.Create(profile.Get(), kAgreementsKey);
    if (status != kRegOk)
        return status;
    return WriteRegString(agreements.Get(), key.c_str(), kept->second);
}

int32_t CStoreProfile::SaveAgreedThrough()
{
    CRegKeyHolder program, profile;
    int32_t status = OpenExistingProfileKey(program, profile);
    if (status != kRegOk)
        return status;
    // The obsolete writes subtree is deleted before writing, and its status is ignored; only the
    // write of "Agreed Through" decides the result.
    Registry().DeleteTree(profile.Get(), kObsoleteWritesKey);
    return WriteRegString(profile.Get(), "Agreed Through", std::to_string(m_agreedThrough));
}

// Writes the whole made-orders map as one text value in the layout ReadMadeOrders parses.
int32_t CStoreProfile::SaveMadeOrders()
{
    CRegKeyHolder program, profile;
    int32_t status = OpenExistingProfileKey(program, profile);
    if (status == kRegOk)
        WriteRegString(profile.Get(), "Made Orders", MadeOrdersText(m_madeOrders));
    return status;
}

// Unlike the run-state saves, this creates the profile key when missing; 1.69 is stored as 169.
int32_t CStoreProfile::SaveVersion()
{
    CRegKeyHolder program, profile;
    int32_t status = OpenProfileKey(program, profile);
    if (profile)
        WriteRegDword(profile.Get(), "Version", ToHundredths(m_version));
    return status;
}

// Deletes the profile's whole subtree; the usable-key check keeps an empty or backslash name from
// reaching DeleteTree.
int32_t CStoreProfile::DeleteFromRegistry()
{
    if (!HasUsableKey())
        return kRegInvalidParameter;
    CRegKeyHolder program;
    int32_t status = program.Create(RegCurrentUser(), kProgramKeyPath);
    if (status != kRegOk)
        return status;
    return Registry().DeleteTree(program.Get(), m_storeKey.c_str());
}

// Stamps with the current local time through the overload below.
void CStoreProfile::StampLastSynchronization()
{
    struct tm now;
    LocalNow(&now);
    StampLastSynchronization(now);
}

void CStoreProfile::StampLastSynchronization(const struct tm& at)
{
    // With its UTC offset the stamp names one instant, also in the hour the
    // clocks go back, and QuickBooks takes it as that instant too.
    m_lastSynchronization = FormatLocalTimeWithOffset(at);
}

// Appends one line per missing item that the chosen settings need, each prefixed with "Order:
// <label> Configuration: "; a block with no problems adds nothing.
void CStoreProfile::AppendOrderLines(std::string& errors, const char* label, const COrderSettings& block)
{
    const std::string prefix = std::string("Order: ") + label + " Configuration: ";
    // Only setting 2 (a fixed choice) needs the fixed text; the other settings need nothing here.
    if (block.m_syncTerms == 2 && block.m_syncTermsFixed.empty())
        errors += prefix + "Fixed Terms Selected but no Terms Specified\n";
    if (block.m_syncShipping == 2 && block.m_syncShippingFixed.empty())
        errors += prefix + "Fixed Shipping Method Selected but no Shipping Method Specified\n";
    if (block.m_syncShippingCreateInvoiceLine != 0 && block.m_syncShippingLineItem.empty())
        errors += prefix + "Create Line Items for Shipping Charges Selected but no Shipping Charge Item Specified\n";
    if (block.m_syncOtherCharges != 0 && block.m_syncOtherChargeLineItem.empty())
        errors += prefix + "Create Line Items for Other Charges Selected but no Other Charge Item Specified\n";
    // A tax setting of 1 needs both the sales tax item and the invoice sales tax item.
    if (block.m_syncTax == 1) {
        if (block.m_syncTaxLineItem.empty())
            errors += prefix + "Sales Tax Line Item Selected but no Sales Tax Item Specified\n";
        if (block.m_syncTaxInvoice.empty())
            errors += prefix + "Sales Tax Line Item Selected but no Invoice Sales Tax Item Specified\n";
    }
}

// Returns true when nothing was appended; earlier text in errors is kept, and only the growth of
// its size is compared.
bool CStoreProfile::Validate(std::string& errors)
{
    const size_t before = errors.size();
    // Bit 0x1 of the order flags switches order checks on, and also the tax-code checks below.
    const bool ordersOn = (m_orderSyncFlags & 0x1) != 0;

    if (ordersOn) {
        // A list of pointers to the order-settings blocks that payment rows use, each block added
        // once.
        COrderSettingsList inUse(0);
        for (CPaymentMethodMapping* row = m_paymentMappings.GetFirst(); row != nullptr;
             row = m_paymentMappings.GetNext()) {
            // A record type other than 1 and 2 is an invoice, as the order
            // step makes it one.
            COrderSettings& block = GetOrderSettings(row->m_recordType);
            if (inUse.Find(&block) == nullptr)
                inUse.Add(&block, LIST_TAIL);
            // Sales order rows need no account; other rows with an empty account report a missing
            // deposit or AR account, chosen by whether the row makes sales receipts.
            if (row->m_recordType == ORDER_SALES_ORDER || !row->m_account.empty())
                continue;
            const bool receipt = row->m_recordType == ORDER_SALES_RECEIPT;
            // The "*" row is shown as "<Default>", matched without regard to case.
            const std::string name = TextEqualsNoCase(row->m_name.c_str(), "*") ? "<Default>" : row->m_name;
            errors += std::string("Order: ") + (receipt ? "Sales Receipt" : "Invoice") +
                      " Configuration for Payment Method '" + name + "': " +
                      (receipt ? "No Deposit Account Specified\n" : "No AR Account Specified\n");
        }
        // Without a default row, an order paid by a method no row names
        // becomes an invoice: its charge and tax items are needed too.
        if (GetDefaultPaymentMapping() == nullptr && inUse.Find(&m_invoiceSettings) == nullptr)
            inUse.Add(&m_invoiceSettings, LIST_TAIL);
        // Each block in use is checked once, labelled by which member it is, so two rows sharing
        // one block give one set of lines.
        for (COrderSettings* block = inUse.GetFirst(); block != nullptr; block = inUse.GetNext()) {
            const char* label = block == &m_salesReceiptSettings ? "Sales Receipt"
                                : block == &m_salesOrderSettings ? "Sales Order"
                                                                 : "Invoice";
            AppendOrderLines(errors, label, *block);
        }
    }

    // Product accounts are checked whether or not any sync is on.
    if (m_productAccountCogs.empty())
        errors += "Product Configuration: No Cost of Goods Sold Account Specified\n";
    if (m_productAccountIncome.empty())
        errors += "Product Configuration: No Income Account Specified\n";
    if (m_productNonInventoryCost != 0 && m_productAccountExpense.empty())
        errors += "Product Configuration: Track Cost for Non-Inventory Items Selected but no Expense Account Specified\n";

    // Tax codes are needed when orders sync or when either of the low two product sync bits is
    // set.
    if (ordersOn || (m_productSyncFlags & 0x3) != 0) {
        if (m_productTaxableTaxCode.empty())
            errors += "Product Configuration: No Taxable Tax Code Specified\n";
        if (m_productNonTaxableTaxCode.empty())
            errors += "Product Configuration: No Non-Taxable Tax Code Specified\n";
    }
    return errors.size() == before;
}

// Builds one profile per subkey of the program key, named by the subkey (taken as a store key) and
// loaded from it; a missing program key leaves the list unchanged.
void LoadStoreProfiles(CProgramSettings* settings, CStoreProfileList& list)
{
    CRegKeyHolder program;
    if (program.Open(RegCurrentUser(), kProgramKeyPath, 0) != kRegOk)
        return;
    for (uint32_t index = 0;; ++index) {
        std::string name;
        int32_t status = ReadRegSubkeyName(program.Get(), index, name);
        // A name too long for one read is skipped and enumeration moves to the next index.
        if (status == kRegMoreData)
            continue;
        // Any other status, including the end of the subkeys, stops the enumeration.
        if (status != kRegOk)
            break;
        CRegKeyHolder subkey;
        // A subkey that cannot be opened is skipped, so no profile is made for it.
        if (subkey.Open(program.Get(), name.c_str(), 0) != kRegOk)
            continue;
        std::unique_ptr<CStoreProfile> profile(new CStoreProfile(settings, name.c_str(), 0));
        profile->Load(subkey.Get());
        list.AddOwned(std::move(profile));
    }
}

// Writes every listed profile with a usable key; stores missing from the list are not removed, and
// only the program key's status is returned.
int32_t SaveStoreProfiles(CStoreProfileList& list)
{
    CRegKeyHolder program;
    int32_t status = program.Create(RegCurrentUser(), kProgramKeyPath);
    if (status != kRegOk)
        return status;
    for (CStoreProfile* profile = list.GetFirst(); profile != nullptr; profile = list.GetNext()) {
        if (!profile->HasUsableKey())
            continue;
        CRegKeyHolder subkey;
        // A profile whose key cannot be created is skipped silently.
        if (subkey.Create(program.Get(), profile->GetStoreKey().c_str()) == kRegOk)
            profile->WriteValues(subkey.Get());
    }
    return status;
}
