// Real QuickBooks responses (responses/*.xml, sources in responses/SOURCES.md)
// read whole and in small chunks: every field a record keeps is compared
// with what the response says, read by the tests' own XML reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QBResponseParser.h"
#include "ResponseFiles.h"
#include "TestXmlTree.h"

namespace {

// ---- what a record keeps, per element of its Ret ----

enum FieldKind { FIELD_TEXT, FIELD_NUMBER, FIELD_BOOL };

template <class R>
struct FieldSpec {
    std::string path;  // below the Ret element
    FieldKind kind;
    // For example, a char[41] member gives width 40, so a 50-character element text is expected as
    // its first 40 characters, and a 30-character text is expected whole.
    size_t width;  // characters kept of a text (its field's size less one); 0: no limit
    std::function<std::string(const R&)> text;
    std::function<double(const R&)> number;
};

// M is the record's fields struct that declares the member.
template <class R, class M, size_t N>
FieldSpec<R> Text(const std::string& path, char (M::*member)[N])
{
    // The width comes from the member array's own extent N, so it always follows the declared
    // size. The lambda captures the member pointer by value and reads the record's array as a
    // terminated C string.
    return {path, FIELD_TEXT, N - 1, [member](const R& r) { return std::string(r.*member); }, nullptr};
}

// Used for texts reached through a getter rather than a fixed array. Width 0 means the element
// text is expected uncut, and the getter's result only has to be something a std::string can be
// built from.
template <class R, class Getter>
FieldSpec<R> HeapText(const std::string& path, Getter get)
{
    return {path, FIELD_TEXT, 0, [get](const R& r) { return std::string(get(r)); }, nullptr};
}

// Any arithmetic member type T is widened to double, so int counts and double amounts share one
// FIELD_NUMBER comparison.
template <class R, class M, class T>
FieldSpec<R> Number(const std::string& path, T M::*member)
{
    return {path, FIELD_NUMBER, 0, nullptr, [member](const R& r) { return static_cast<double>(r.*member); }};
}

// Flags are int members; the record's value is compared as a double against the 1.0 or 0.0 that
// ExpectFieldsMatch derives from the element text.
template <class R, class M>
FieldSpec<R> Bool(const std::string& path, int M::*member)
{
    return {path, FIELD_BOOL, 0, nullptr, [member](const R& r) { return static_cast<double>(r.*member); }};
}

// Expands one reference element into two text specs, "<element>/ListID" and "<element>/FullName",
// each cut to its CQBRef array size less one. When the Ret lacks the reference, both values read
// through Get() must come back as empty text.
template <class R, class M>
void AddRef(std::vector<FieldSpec<R>>& specs, const std::string& element, CQBChild<CQBRef> M::*member)
{
    specs.push_back({element + "/ListID", FIELD_TEXT, sizeof(CQBRef::m_listID) - 1,
                     [member](const R& r) { return std::string((r.*member).Get().m_listID); }, nullptr});
    specs.push_back({element + "/FullName", FIELD_TEXT, sizeof(CQBRef::m_fullName) - 1,
                     [member](const R& r) { return std::string((r.*member).Get().m_fullName); }, nullptr});
}

template <class R, class M>
void AddAddress(std::vector<FieldSpec<R>>& specs, const std::string& element, CQBChild<CQBAddress> M::*member)
{
    // The width is taken with sizeof on a member of a CQBAddress built from nullptr. sizeof does
    // not evaluate its operand, so no address object is built at run time. The lambda captures by
    // reference and is used only inside this call.
    auto add = [&](const char* name, auto field) {
        specs.push_back({element + "/" + name, FIELD_TEXT, sizeof(CQBAddress{nullptr}.*field) - 1,
                         [member, field](const R& r) { return std::string((r.*member).Get().*field); }, nullptr});
    };
    // The ten address parts each become "<element>/<part>", e.g. "BillAddress/City" or
    // "ShipAddress/PostalCode".
    add("Addr1", &QBAddressFields::m_addr1);
    add("Addr2", &QBAddressFields::m_addr2);
    add("Addr3", &QBAddressFields::m_addr3);
    add("Addr4", &QBAddressFields::m_addr4);
    add("Addr5", &QBAddressFields::m_addr5);
    add("City", &QBAddressFields::m_city);
    add("State", &QBAddressFields::m_state);
    add("PostalCode", &QBAddressFields::m_postalCode);
    add("Country", &QBAddressFields::m_country);
    add("Note", &QBAddressFields::m_note);
}

// The reader keeps a text on one line: tab, line feed, carriage return and
// '|' arrive as blanks.
std::string AsRead(std::string text)
{
    // Replaces characters in place, so the length never changes and the width cut falls at the
    // same position. For example, "a\tb|c" becomes "a b c".
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r' || c == '|')
            c = ' ';
    return text;
}

double ToNumber(const std::string& text)
{
    // With no end pointer, only the leading numeric prefix counts: "125.50" gives 125.5, and text
    // that starts with no number gives 0.0.
    return std::strtod(text.c_str(), nullptr);
}

// Compares one record with its Ret element: each field the element carries
// must be in the record (a text cut to its field's width), and a text field
// the element does not carry must be empty.
template <class R>
void ExpectFieldsMatch(const R& record, const TestXmlNode& ret, const std::vector<FieldSpec<R>>& specs)
{
    // Each spec is checked on its own, so one mismatch does not hide the others. The trace names
    // the failing path, e.g. "CustomerRet/BillAddress/City".
    for (const FieldSpec<R>& spec : specs) {
        SCOPED_TRACE(ret.name + "/" + spec.path);
        // A null result means the Ret does not carry this path.
        const TestXmlNode* node = ret.Path(spec.path);
        switch (spec.kind) {
        case FIELD_TEXT: {
            // The width cut is applied after AsRead. With width 31 and a 40-character text, only
            // the first 31 characters are expected.
            std::string expected = node ? AsRead(node->text) : "";
            if (spec.width != 0 && expected.size() > spec.width)
                expected.resize(spec.width);
            EXPECT_EQ(expected, spec.text(record));
            break;
        }
        // Numbers and flags are compared only when the element is present. An absent element
        // leaves whatever the record holds unchecked.
        case FIELD_NUMBER:
            if (node != nullptr) {
                EXPECT_DOUBLE_EQ(ToNumber(node->text), spec.number(record));
            }
            break;
        case FIELD_BOOL:
            if (node != nullptr) {
                // Only "true" or "1" count as set; any other text, such as "false" or "0", is
                // expected as 0.
                EXPECT_EQ(node->text == "true" || node->text == "1" ? 1.0 : 0.0, spec.number(record));
            }
            break;
        }
    }
}

// Each DataExtRet directly under the Ret must match an extension the record finds by that name,
// with equal owner, type and value. The final count rules out extra extensions. A failed ASSERT
// here returns only from this helper, so the caller still advances to the next record.
template <class R>
void ExpectDataExtsMatch(R& record, const TestXmlNode& ret)
{
    size_t count = 0;
    for (const TestXmlNode& child : ret.children) {
        if (child.name != "DataExtRet")
            continue;
        ++count;
        const TestXmlNode* name = child.Child("DataExtName");
        ASSERT_NE(nullptr, name);
        SCOPED_TRACE(name->text);
        CQBDataExt* dataExt = record.FindDataExt(name->text.c_str());
        ASSERT_NE(nullptr, dataExt);
        EXPECT_EQ(child.Child("OwnerID")->text, dataExt->m_ownerID);
        EXPECT_EQ(child.Child("DataExtType")->text, dataExt->m_dataExtType);
        EXPECT_EQ(child.Child("DataExtValue")->text, dataExt->m_dataExtValue);
    }
    // When no extension was read the list may not exist; the record must then have met no
    // DataExtRet at all.
    EXPECT_EQ(count, record.m_dataExts.Exists() ? static_cast<size_t>(record.m_dataExts.Peek()->GetCount()) : 0u);
}

// ListID and EditSequence sit in the nested header struct, which Text's member pointer cannot
// reach. They are therefore written out as raw specs sized by the header's arrays.
std::vector<FieldSpec<CQBCustomer>> CustomerSpecs()
{
    using R = CQBCustomer;
    std::vector<FieldSpec<R>> s = {
        {"ListID", FIELD_TEXT, sizeof(QBListHeader::m_listID) - 1,
         [](const R& r) { return std::string(r.m_header.m_listID); }, nullptr},
        {"EditSequence", FIELD_TEXT, sizeof(QBListHeader::m_editSequence) - 1,
         [](const R& r) { return std::string(r.m_header.m_editSequence); }, nullptr},
        Text<R>("Name", &R::m_name), Text<R>("FullName", &R::m_fullName), Bool<R>("IsActive", &R::m_isActive),
        Number<R>("Sublevel", &R::m_subLevel), Text<R>("CompanyName", &R::m_companyName),
        Text<R>("Salutation", &R::m_salutation), Text<R>("FirstName", &R::m_firstName),
        Text<R>("MiddleName", &R::m_middleName), Text<R>("LastName", &R::m_lastName), Text<R>("Suffix", &R::m_suffix),
        Text<R>("Phone", &R::m_phone), Text<R>("Mobile", &R::m_mobile), Text<R>("Pager", &R::m_pager),
        Text<R>("AltPhone", &R::m_altPhone), Text<R>("Fax", &R::m_fax), Text<R>("Email", &R::m_email),
        Text<R>("Contact", &R::m_contact), Text<R>("AltContact", &R::m_altContact),
        Number<R>("Balance", &R::m_balance), Number<R>("TotalBalance", &R::m_totalBalance),
        Text<R>("ResaleNumber", &R::m_resaleNumber), Text<R>("AccountNumber", &R::m_accountNumber),
        Number<R>("CreditLimit", &R::m_creditLimit), HeapText<R>("Notes", [](const R& r) { return r.GetNotes(); }),
    };
    // The seven references add 14 text specs and the two addresses add 20, all after the scalar
    // fields.
    AddRef(s, "ParentRef", &R::m_parentRef);
    AddRef(s, "CustomerTypeRef", &R::m_customerTypeRef);
    AddRef(s, "TermsRef", &R::m_termsRef);
    AddRef(s, "SalesRepRef", &R::m_salesRepRef);
    AddRef(s, "SalesTaxCodeRef", &R::m_salesTaxCodeRef);
    AddRef(s, "ItemSalesTaxRef", &R::m_itemSalesTaxRef);
    AddRef(s, "PriceLevelRef", &R::m_priceLevelRef);
    AddAddress(s, "BillAddress", &R::m_billAddress);
    AddAddress(s, "ShipAddress", &R::m_shipAddress);
    return s;
}

// Accounts use the same header pair as customers, plus a single parent reference.
std::vector<FieldSpec<CQBAccount>> AccountSpecs()
{
    using R = CQBAccount;
    std::vector<FieldSpec<R>> s = {
        {"ListID", FIELD_TEXT, sizeof(QBListHeader::m_listID) - 1,
         [](const R& r) { return std::string(r.m_header.m_listID); }, nullptr},
        {"EditSequence", FIELD_TEXT, sizeof(QBListHeader::m_editSequence) - 1,
         [](const R& r) { return std::string(r.m_header.m_editSequence); }, nullptr},
        Text<R>("Name", &R::m_name), Text<R>("FullName", &R::m_fullName), Bool<R>("IsActive", &R::m_isActive),
        Number<R>("Sublevel", &R::m_subLevel), Text<R>("AccountType", &R::m_accountType),
        Text<R>("AccountNumber", &R::m_accountNumber), Text<R>("BankNumber", &R::m_bankNumber),
        Text<R>("Desc", &R::m_desc), Number<R>("Balance", &R::m_balance), Number<R>("TotalBalance", &R::m_totalBalance),
    };
    AddRef(s, "ParentRef", &R::m_parentRef);
    return s;
}

// Every item kind shares this one list. A text field a kind does not carry is expected empty, and
// a number it does not carry goes unchecked.
std::vector<FieldSpec<CQBItem>> ItemSpecs()
{
    using R = CQBItem;
    std::vector<FieldSpec<R>> s = {
        {"ListID", FIELD_TEXT, sizeof(QBListHeader::m_listID) - 1,
         [](const R& r) { return std::string(r.m_header.m_listID); }, nullptr},
        {"EditSequence", FIELD_TEXT, sizeof(QBListHeader::m_editSequence) - 1,
         [](const R& r) { return std::string(r.m_header.m_editSequence); }, nullptr},
        Text<R>("Name", &R::m_name), Text<R>("FullName", &R::m_fullName), Bool<R>("IsActive", &R::m_isActive),
        Number<R>("Sublevel", &R::m_subLevel), Text<R>("ManufacturerPartNumber", &R::m_manufacturerPartNumber),
        HeapText<R>("SalesDesc", [](const R& r) { return r.GetSalesDesc(); }), Number<R>("SalesPrice", &R::m_salesPrice),
        HeapText<R>("PurchaseDesc", [](const R& r) { return r.GetPurchaseDesc(); }),
        Number<R>("PurchaseCost", &R::m_purchaseCost), Number<R>("ReorderPoint", &R::m_reorderPoint),
        Number<R>("BuildPoint", &R::m_buildPoint), Number<R>("AverageCost", &R::m_averageCost),
        {"SalesOrPurchase/Desc", FIELD_TEXT, 0,
         [](const R& r) { return std::string(r.m_salesOrPurchase.Get().GetDesc()); }, nullptr},
        {"SalesOrPurchase/Price", FIELD_NUMBER, 0, nullptr,
         [](const R& r) { return r.m_salesOrPurchase.Get().m_price; }},
        {"SalesOrPurchase/PricePercent", FIELD_NUMBER, 0, nullptr,
         [](const R& r) { return r.m_salesOrPurchase.Get().m_pricePercent; }},
        {"SalesOrPurchase/AccountRef/ListID", FIELD_TEXT, sizeof(CQBRef::m_listID) - 1,
         [](const R& r) { return std::string(r.m_salesOrPurchase.Get().m_accountRef.Get().m_listID); }, nullptr},
        {"SalesOrPurchase/AccountRef/FullName", FIELD_TEXT, sizeof(CQBRef::m_fullName) - 1,
         [](const R& r) { return std::string(r.m_salesOrPurchase.Get().m_accountRef.Get().m_fullName); }, nullptr},
    };
    AddRef(s, "ParentRef", &R::m_parentRef);
    AddRef(s, "SalesTaxCodeRef", &R::m_salesTaxCodeRef);
    AddRef(s, "IncomeAccountRef", &R::m_incomeAccountRef);
    AddRef(s, "COGSAccountRef", &R::m_cogsAccountRef);
    AddRef(s, "AssetAccountRef", &R::m_assetAccountRef);
    AddRef(s, "PrefVendorRef", &R::m_prefVendorRef);
    return s;
}

// Shared by invoices and sales receipts. It compiles only for record types that declare every
// member named here.
template <class R>
std::vector<FieldSpec<R>> TransactionSpecs()
{
    std::vector<FieldSpec<R>> s = {
        Text<R>("TxnID", &R::m_txnID), Text<R>("TxnDate", &R::m_txnDate), Text<R>("RefNumber", &R::m_refNumber),
        Text<R>("PONumber", &R::m_poNumber), Text<R>("DueDate", &R::m_dueDate), Text<R>("FOB", &R::m_fob),
        Text<R>("ShipDate", &R::m_shipDate), HeapText<R>("Memo", [](const R& r) { return r.GetMemo(); }),
        Bool<R>("IsPending", &R::m_isPending), Bool<R>("IsToBePrinted", &R::m_isToBePrinted),
    };
    AddRef(s, "CustomerRef", &R::m_customerRef);
    AddRef(s, "ClassRef", &R::m_classRef);
    AddRef(s, "ARAccountRef", &R::m_arAccountRef);
    AddRef(s, "TermsRef", &R::m_termsRef);
    AddRef(s, "SalesRepRef", &R::m_salesRepRef);
    AddRef(s, "ShipMethodRef", &R::m_shipMethodRef);
    AddRef(s, "ItemSalesTaxRef", &R::m_itemSalesTaxRef);
    AddRef(s, "CustomerMsgRef", &R::m_customerMsgRef);
    AddRef(s, "CustomerSalesTaxCodeRef", &R::m_customerSalesTaxCodeRef);
    AddAddress(s, "BillAddress", &R::m_billAddress);
    AddAddress(s, "ShipAddress", &R::m_shipAddress);
    return s;
}

// Lines are never read from a response (only the order synchronization
// fills them): a transaction read from one has none, and nothing of a line
// element reaches the transaction's own fields.
template <class R>
void ExpectTransactionMatches(R& txn, const TestXmlNode& ret)
{
    // Static within each instantiation, so the list is built once per transaction type and reused
    // for every file and feed.
    static const std::vector<FieldSpec<R>> specs = TransactionSpecs<R>();
    ExpectFieldsMatch<R>(txn, ret, specs);
    ExpectDataExtsMatch(txn, ret);
    // The line count must stay zero even when the Ret carries line elements.
    EXPECT_EQ(0, txn.m_lines.GetCount());
}

// ---- one response file against every list target ----

struct Lists {
    // One fresh target of each kind per read, so counts and first records come from a single
    // response.
    CQBCustomerList customers{1};
    CQBItemList items{1};
    CQBInvoiceList invoices{1};
    CQBSalesReceiptList salesReceipts{1};
    CQBSalesOrderList salesOrders{1};
    CQBAccountList accounts{1};
    CQBDataExtDefList definitions{1};
    CQBSalesRepList salesReps{1};
    CQBTermsList terms{1};
    CQBPaymentMethodList paymentMethods{1};
    CQBShipMethodList shipMethods{1};
    CQBSalesTaxCodeList salesTaxCodes{1};
    // Starts with no parent; Target attaches it to the root it serves.
    CQBHost host{nullptr, "HostRet", "/HostRet"};

    // Must run before Feed so the root has a list for each routed record. SetParent links the host
    // back to that same root.
    void Target(CQBResponseRoot& root)
    {
        root.m_customerList = &customers;
        root.m_itemList = &items;
        root.m_invoiceList = &invoices;
        root.m_salesReceiptList = &salesReceipts;
        root.m_salesOrderList = &salesOrders;
        root.m_accountList = &accounts;
        root.m_dataExtDefList = &definitions;
        root.m_salesRepList = &salesReps;
        root.m_termsList = &terms;
        root.m_paymentMethodList = &paymentMethods;
        root.m_shipMethodList = &shipMethods;
        root.m_salesTaxCodeList = &salesTaxCodes;
        root.m_host = &host;
        host.SetParent(&root);
    }
    // Sums every list but the host. ExpectResponseRead expects this total to equal the number of
    // routed Ret elements.
    int Records() const
    {
        return customers.GetCount() + items.GetCount() + invoices.GetCount() + salesReceipts.GetCount() +
               salesOrders.GetCount() + accounts.GetCount() + definitions.GetCount() + salesReps.GetCount() +
               terms.GetCount() + paymentMethods.GetCount() + shipMethods.GetCount() + salesTaxCodes.GetCount();
    }
};

// The Ret elements a response root routes to a list; others (bills,
// purchase orders, payments, company, preferences, a DataExtRet outside a
// record) must reach no list.
bool IsListRecord(const std::string& name)
{
    // Names must match exactly. The eleven Item kinds all go to the item list, and both terms
    // kinds go to the terms list. HostRet is not here, as the host is counted apart.
    static const char* const kRouted[] = {
        "CustomerRet",     "ItemInventoryRet", "ItemNonInventoryRet", "ItemOtherChargeRet", "ItemSalesTaxRet",
        "ItemServiceRet",  "ItemInventoryAssemblyRet", "ItemSubtotalRet", "ItemDiscountRet", "ItemPaymentRet",
        "ItemSalesTaxGroupRet", "ItemGroupRet", "InvoiceRet", "SalesReceiptRet", "SalesOrderRet", "AccountRet",
        "DataExtDefRet",   "SalesRepRet",      "ShipMethodRet",       "StandardTermsRet",   "DateDrivenTermsRet",
        "PaymentMethodRet", "SalesTaxCodeRet"};
    for (const char* routed : kRouted)
        if (name == routed)
            return true;
    return false;
}

// The Ret elements of the messages, outermost only (a DataExtRet inside a
// CustomerRet belongs to the customer).
std::vector<const TestXmlNode*> Rets(const TestXmlNode& doc)
{
    // Looks two levels down only: Ret-named elements directly under QBXMLMsgsRs, and the Ret-named
    // children of each response element (e.g. a CustomerRet under its query response). A missing
    // message set gives an empty list, and a name of three characters or fewer, such as a bare
    // "Ret", is never collected.
    std::vector<const TestXmlNode*> rets;
    const TestXmlNode* messages = doc.Child("QBXMLMsgsRs");
    if (messages == nullptr)
        return rets;
    for (const TestXmlNode& response : messages->children) {
        if (response.name.size() > 3 && response.name.compare(response.name.size() - 3, 3, "Ret") == 0)
            rets.push_back(&response);
        for (const TestXmlNode& child : response.children)
            if (child.name.size() > 3 && child.name.compare(child.name.size() - 3, 3, "Ret") == 0)
                rets.push_back(&child);
    }
    return rets;
}

// Each name is passed to ReadResponse and read under every feed mode by the first test below.
const std::vector<const char*> kResponseFiles = {
    "billash-accounts.xml",          "billash-customers.xml",
    "hg-account-add.xml",            "hg-customer-batch-mixed.xml",
    "hg-customer-batch-valid.xml",   "php-customer-add-log.xml",
    "php-customer-mod-dataext-mod.xml", "php-invoice-query.xml",
    "php-item-assembly-query.xml",   "qbsync-dataextdef-fragment.xml",
    "qbwc-customer-add-long.xml",    "qbwc-customer-query-error.xml",
    "qbwc-customer-query-warn.xml",  "qbwc-hcp-host-company-prefs.xml",
    "qbxml-account-query.xml",       "qbxml-customer-add.xml",
    "qbxml-customer-query-iterator.xml", "qbxml-customer-query.xml",
    "qbxml-item-inventory-add.xml",  "qbxml-item-service-pricepercent.xml",
    "qbxml-purchase-order-query.xml", "qbxml-receive-payment-query.xml",
    "qbxml-sales-receipt-add.xml",   "sdk-bill-query.xml",
    "sdk-customer-query-fullname.xml", "sdk-salestaxcode-query.xml",
    // pasted from a browser's view: "- " markers and tabs between the tags
    "sdk-item-service-ieview.xml",
    "sdk-terms-query.xml",           "wiki-host-query-qb2006.xml",
};

// Reads the same text twice: the tests' reader builds the expected tree, and the product parser
// fills Lists. The routed Rets are then walked in document order with one cursor per list, so the
// nth CustomerRet is compared with the nth customer record.
void ExpectResponseRead(const std::string& file, const std::string& doc, int feed)
{
    SCOPED_TRACE(file + " feed " + std::to_string(feed));
    // The one response whose author left a broken end tag inside the
    // company record ("<yzer/DataExtType>"): the tests' reader takes it as
    // meant; the product reads the text as it is.
    std::string mended = doc;
    // Only the tests' copy is mended; the parser below is fed the untouched doc.
    size_t typo = mended.find("<yzer/DataExtType>");
    if (typo != std::string::npos)
        mended.replace(typo, std::strlen("<yzer/DataExtType>"), "</DataExtType>");
    TestXmlNode tree = TestXmlParse(mended);
    // A failed ASSERT ends only this file and feed; the test loop goes on with the next.
    ASSERT_EQ("QBXML", tree.name);

    Lists lists;
    CQBResponseParser parser;
    lists.Target(parser.root);
    parser.Feed(doc, feed);

    // Built once for the whole test run and shared by every file and feed.
    static const std::vector<FieldSpec<CQBCustomer>> customerSpecs = CustomerSpecs();
    static const std::vector<FieldSpec<CQBAccount>> accountSpecs = AccountSpecs();
    static const std::vector<FieldSpec<CQBItem>> itemSpecs = ItemSpecs();
    // One cursor per list, each advanced only after a Ret of its kind has been checked.
    CQBCustomer* customer = lists.customers.GetFirst();
    CQBAccount* account = lists.accounts.GetFirst();
    CQBItem* item = lists.items.GetFirst();
    CQBInvoice* invoice = lists.invoices.GetFirst();
    CQBSalesReceipt* receipt = lists.salesReceipts.GetFirst();
    CQBTerms* terms = lists.terms.GetFirst();
    CQBSalesTaxCode* taxCode = lists.salesTaxCodes.GetFirst();
    CQBDataExtDef* definition = lists.definitions.GetFirst();
    int routed = 0;
    for (const TestXmlNode* ret : Rets(tree)) {
        if (!IsListRecord(ret->name))
            continue;
        ++routed;
        const std::string& name = ret->name;
        if (name == "CustomerRet") {
            // More Rets of a kind than records of it ends this read here.
            ASSERT_NE(nullptr, customer);
            ExpectFieldsMatch(*customer, *ret, customerSpecs);
            ExpectDataExtsMatch(*customer, *ret);
            customer = lists.customers.GetNext();
        } else if (name == "AccountRet") {
            ASSERT_NE(nullptr, account);
            ExpectFieldsMatch(*account, *ret, accountSpecs);
            ExpectDataExtsMatch(*account, *ret);
            account = lists.accounts.GetNext();
        } else if (name.compare(0, 4, "Item") == 0) {
            ASSERT_NE(nullptr, item);
            EXPECT_STREQ(name.c_str(), item->GetElementName());
            ExpectFieldsMatch(*item, *ret, itemSpecs);
            ExpectDataExtsMatch(*item, *ret);
            // Counts this item's ItemInventoryAssemblyLine elements; the count doubles as the
            // index of the record line to compare.
            size_t lines = 0;
            for (const TestXmlNode& child : ret->children)
                if (child.name == "ItemInventoryAssemblyLine") {
                    const CQBAssemblyLine* line = nullptr;
                    ASSERT_TRUE(item->m_assemblyLines.Exists());
                    size_t at = 0;
                    for (CQBAssemblyLine* l = item->m_assemblyLines.Peek()->GetFirst(); l != nullptr;
                         l = item->m_assemblyLines.Peek()->GetNext(), ++at)
                        if (at == lines)
                            line = l;
                    ASSERT_NE(nullptr, line);
                    EXPECT_EQ(child.Path("ItemInventoryRef/ListID")->text, line->m_itemInventoryRef.Get().m_listID);
                    EXPECT_EQ(child.Path("ItemInventoryRef/FullName")->text, line->m_itemInventoryRef.Get().m_fullName);
                    EXPECT_DOUBLE_EQ(ToNumber(child.Child("Quantity")->text), line->m_quantity);
                    ++lines;
                }
            // A record with no assembly line list must have met no line element.
            EXPECT_EQ(lines, item->m_assemblyLines.Exists() ? static_cast<size_t>(item->m_assemblyLines.Peek()->GetCount())
                                                             : 0u);
            item = lists.items.GetNext();
        } else if (name == "InvoiceRet") {
            ASSERT_NE(nullptr, invoice);
            ExpectTransactionMatches(*invoice, *ret);
            invoice = lists.invoices.GetNext();
        } else if (name == "SalesReceiptRet") {
            ASSERT_NE(nullptr, receipt);
            ExpectTransactionMatches(*receipt, *ret);
            // The deposit account is checked only when the receipt carries one.
            if (const TestXmlNode* deposit = ret->Path("DepositToAccountRef/ListID")) {
                EXPECT_EQ(deposit->text, receipt->m_depositToAccountRef.Get().m_listID);
            }
            receipt = lists.salesReceipts.GetNext();
        } else if (name == "StandardTermsRet" || name == "DateDrivenTermsRet") {
            ASSERT_NE(nullptr, terms);
            // Both terms kinds are compared by name alone.
            EXPECT_EQ(ret->Child("Name")->text, terms->m_name);
            terms = lists.terms.GetNext();
        } else if (name == "SalesTaxCodeRet") {
            ASSERT_NE(nullptr, taxCode);
            const TestXmlNode* taxName = ret->Child("Name");
            // A tax code whose Ret has no Name must keep an empty name.
            EXPECT_EQ(taxName ? taxName->text : "", taxCode->m_name);
            taxCode = lists.salesTaxCodes.GetNext();
        } else if (name == "DataExtDefRet") {
            ASSERT_NE(nullptr, definition);
            EXPECT_EQ(ret->Child("OwnerID")->text, definition->m_ownerID);
            EXPECT_EQ(ret->Child("DataExtName")->text, definition->m_dataExtName);
            EXPECT_EQ(ret->Child("DataExtType")->text, definition->m_dataExtType);
            definition = lists.definitions.GetNext();
        }
    }
    // Fails when the parser made more records than there are routed Rets, i.e. records built from
    // elements that are not list records.
    EXPECT_EQ(routed, lists.Records()) << "records made of elements that are none";

    // The host of a host query, with every version it supports.
    const TestXmlNode* hostRet = nullptr;
    // If more than one HostRet appears, the last one is compared.
    for (const TestXmlNode* ret : Rets(tree))
        if (ret->name == "HostRet")
            hostRet = ret;
    if (hostRet != nullptr) {
        EXPECT_EQ(hostRet->Child("ProductName")->text, lists.host.m_productName);
        EXPECT_EQ(hostRet->Child("MajorVersion")->text, lists.host.m_majorVersion);
        EXPECT_EQ(hostRet->Child("MinorVersion")->text, lists.host.m_minorVersion);
        std::vector<std::string> versions;
        for (const TestXmlNode& child : hostRet->children)
            if (child.name == "SupportedQBXMLVersion")
                versions.push_back(child.text);
        // Asserted so the index loop below never runs past the expected versions.
        ASSERT_EQ(static_cast<int>(versions.size()), lists.host.m_versions.GetCount());
        size_t at = 0;
        for (CQBVersion* v = lists.host.m_versions.GetFirst(); v != nullptr; v = lists.host.m_versions.GetNext())
            EXPECT_EQ(versions[at++], v->m_version);
    } else {
        // Without a HostRet, the host must have collected no versions.
        EXPECT_EQ(0, lists.host.m_versions.GetCount());
    }
}

// Each file is read under every feed mode from 0 up to FEED_COUNT - 1. Mode FEED_BYTES is skipped
// for documents longer than 20000 characters.
TEST(QBRealResponses, EveryResponseIsReadWholeAndInSmallChunks)
{
    for (const char* file : kResponseFiles) {
        std::string doc = ReadResponse(file);
        // An empty read stops the whole test at the first such file.
        ASSERT_FALSE(doc.empty()) << file;
        for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
            // Byte by byte only where it stays quick.
            if (feed == CQBResponseParser::FEED_BYTES && doc.size() > 20000)
                continue;
            ExpectResponseRead(file, doc, feed);
        }
    }
}

// ---- statuses ----

struct StatusCase {
    // One expected status per response file; the three fields after it are compared as C strings.
    const char* file;
    const char* requestID;  // null: no recognised status
    const char* code;
    const char* severity;
    const char* message;
};

// The status of the last response element the root recognises; a response
// of a kind the system never asks for (bills, account adds, preferences)
// leaves the one before it.
const StatusCase kStatusCases[] = {
    {"hg-customer-batch-mixed.xml", "ext-mix-5", "0", "Info", "Status OK"},
    {"qbwc-customer-query-warn.xml", "", "500", "Warn",
     "The query request has not been fully completed. There was a required element (\"bleech\") that could not be "
     "found in QuickBooks."},
    {"qbwc-customer-query-error.xml", "", "3120", "Error",
     "Object \"8000001B-1405768916\" specified in the request cannot be found.  QuickBooks error message: Invalid "
     "argument.  The specified record does not exist in the list."},
    {"php-customer-mod-dataext-mod.xml", "", "0", "Info", "Status OK"},
    {"sdk-bill-query.xml", nullptr, nullptr, nullptr, nullptr},
    {"hg-account-add.xml", nullptr, nullptr, nullptr, nullptr},
    {"qbwc-hcp-host-company-prefs.xml", "1", "0", "Info", "Status OK"},
};

// Feeds each file whole into a bare parser with no lists attached. Only the status the root ends
// with is compared.
TEST(QBRealResponses, TheStatusIsTheLastRecognisedResponseElement)
{
    for (const StatusCase& c : kStatusCases) {
        std::string doc = ReadResponse(c.file);
        for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
            SCOPED_TRACE(std::string(c.file) + " feed " + std::to_string(feed));
            CQBResponseParser parser;
            parser.Feed(doc, feed);
            if (c.requestID == nullptr) {
                // Skips the field checks, which would dereference a null status.
                EXPECT_EQ(nullptr, parser.root.m_status);
                continue;
            }
            ASSERT_NE(nullptr, parser.root.m_status);
            EXPECT_STREQ(c.requestID, parser.root.m_status->m_requestID);
            EXPECT_STREQ(c.code, parser.root.m_status->m_statusCode);
            EXPECT_STREQ(c.severity, parser.root.m_status->m_statusSeverity);
            EXPECT_STREQ(c.message, parser.root.m_status->m_statusMessage);
        }
    }
}

// Each status of a batch in turn: a response cut after each response element
// carries that element's status, so no status leaks into the next.
TEST(QBRealResponses, EachStatusOfABatchIsReadInTurn)
{
    // The batch's response elements are located by their requestID attributes. The file must hold
    // exactly five.
    const std::string doc = ReadResponse("hg-customer-batch-mixed.xml");
    TestXmlNode tree = TestXmlParse(doc);
    const TestXmlNode* messages = tree.Child("QBXMLMsgsRs");
    ASSERT_NE(nullptr, messages);
    ASSERT_EQ(5u, messages->children.size());
    size_t from = 0;
    for (const TestXmlNode& response : messages->children) {
        SCOPED_TRACE(response.Attribute("requestID"));
        // The text up to this element's end.
        size_t selfClose = doc.find("/>", doc.find(std::string("requestID=\"") + response.Attribute("requestID")));
        size_t close = doc.find("</CustomerAddRs>", doc.find(std::string("requestID=\"") + response.Attribute("requestID")));
        size_t end = response.children.empty() ? selfClose + 2 : close + std::strlen("</CustomerAddRs>");
        // End positions must strictly increase, so each cut holds exactly one more response
        // element than the previous cut.
        ASSERT_GT(end, from);
        from = end;
        // Appends the closing message-set and root tags so each prefix reads as a whole document.
        // For example, the cut after the second element holds exactly two responses.
        std::string cut = doc.substr(0, end) + "\n</QBXMLMsgsRs>\n</QBXML>\n";
        for (int feed = 0; feed < CQBResponseParser::FEED_COUNT; ++feed) {
            // A fresh parser and customer list for each feed, so nothing read from an earlier cut
            // can carry over.
            CQBCustomerList customers(1);
            CQBResponseParser parser;
            parser.root.m_customerList = &customers;
            parser.Feed(cut, feed);
            ASSERT_NE(nullptr, parser.root.m_status);
            // The status must be that of the last element in the cut, not an earlier one.
            EXPECT_STREQ(response.Attribute("requestID"), parser.root.m_status->m_requestID);
            EXPECT_STREQ(response.Attribute("statusCode"), parser.root.m_status->m_statusCode);
            EXPECT_STREQ(response.Attribute("statusSeverity"), parser.root.m_status->m_statusSeverity);
            EXPECT_STREQ(response.Attribute("statusMessage"), parser.root.m_status->m_statusMessage);
        }
    }
}

}  // namespace
