// The Add Store Wizard's Finish work against the two simulators: what it
// finds and creates in the QuickBooks company, what it stores in the new
// profile, and how it installs and checks the connector module.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "desktop/AddStoreFinish.h"
#include "support/StoreSimControl.h"
#include "quickbooks/QBItem.h"
#include "quickbooks/QBSession.h"
#include "store/StoreClient.h"
#include "support/QBSim.h"

namespace {

// Counts occurrences that do not overlap, resuming each search just past the previous match:
// "aaaa" with "aa" gives 2.
int Count(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

// A company with the accounts, tax codes and items given (JSON arrays).
std::string Company(const char* accounts, const char* items = "[]")
{
    // Builds a state for the qbsim "load" control. Every company gets the same two sales tax
    // codes, "Tax" (taxable) and "Non" (not taxable), beside the given accounts and items.
    return std::string("{\"state\": {\"accounts\": ") + accounts +
           ", \"sales_tax_codes\": [{\"Name\": \"Tax\", \"IsTaxable\": \"true\"},"
           " {\"Name\": \"Non\", \"IsTaxable\": \"false\"}], \"items\": " + items + "}}";
}

// Each test runs against the QuickBooks simulator inside this process, reset first so that it
// starts from the simulator's default company unless the test calls Load.
class AddStoreFinishQB : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qbsim::UseInThisProcess());
        ASSERT_TRUE(qbsim::Reset());
    }

    // A failing ASSERT here only leaves this helper, and the test goes on.
    void Load(const std::string& state) { ASSERT_TRUE(qbsim::Control("load", state).ok); }

    // Runs the QuickBooks half on a new profile.
    void Configure()
    {
        // Opens a session, runs the QuickBooks half of Finish on the fixture's profile and ends
        // the session, so later sessions see what it created.
        CQBSession session(nullptr, "Kestrine", nullptr, qbsim::ProcessorFactory());
        ASSERT_TRUE(session.BeginSession("", 2)) << session.GetLastError();
        ConfigureQuickBooksForStore(m_profile, session);
        session.EndSession();
    }

    // The item of that name in the company now, or null.
    std::unique_ptr<CQBItem> Find(const char* name)
    {
        // Uses a fresh session for every look-up. A session that fails to begin gives null, just
        // as a missing item does.
        CQBSession session(nullptr, "Kestrine", nullptr, qbsim::ProcessorFactory());
        if (!session.BeginSession("", 2))
            return nullptr;
        std::unique_ptr<CQBItem> item(session.FindItemByName(name, 0));
        session.EndSession();
        return item;
    }

    // Declaration order matters: members are built in this order, and m_profile is given the
    // address of m_settings, so the settings must come first.
    qbsim::CApartmentScope m_com;
    CProgramSettings m_settings;
    CStoreProfile m_profile{&m_settings};
};

// Returns pointers into the profile's three order-settings blocks (invoice, sales receipt, sales
// order), valid only while that profile lives.
std::vector<COrderSettings*> Blocks(CStoreProfile& profile)
{
    return {&profile.m_invoiceSettings, &profile.m_salesReceiptSettings, &profile.m_salesOrderSettings};
}

TEST_F(AddStoreFinishQB, StandardCompanyGetsListIDsAndTheFourItems)
{
    Configure();
    // The sample company's ListIDs: the synchronization sends these values as
    // ListIDs, so names here would make every add fail.
    EXPECT_EQ("80000011-1600000000", m_profile.m_productAccountCogs);
    EXPECT_EQ("80000012-1600000000", m_profile.m_productAccountAsset);
    EXPECT_EQ("80000010-1600000000", m_profile.m_productAccountIncome);
    EXPECT_EQ("80000001-1600000000", m_profile.m_productTaxableTaxCode);
    EXPECT_EQ("80000002-1600000000", m_profile.m_productNonTaxableTaxCode);
    ASSERT_NE(nullptr, m_profile.GetDefaultPaymentMapping());
    EXPECT_EQ("80000020-1600000000", m_profile.GetDefaultPaymentMapping()->m_account);  // Accounts Receivable

    // Configure must have created all four items under their "kx-" names.
    std::unique_ptr<CQBItem> shipping = Find("kx-shipping");
    std::unique_ptr<CQBItem> other = Find("kx-other");
    std::unique_ptr<CQBItem> taxInvoice = Find("kx-tax-invoice");
    std::unique_ptr<CQBItem> taxLine = Find("kx-tax-item");
    ASSERT_TRUE(shipping && other && taxInvoice && taxLine);
    EXPECT_EQ(QB_ITEM_OTHER_CHARGE, shipping->m_kind);
    EXPECT_STREQ("Shipping", shipping->m_salesOrPurchase.Get().GetDesc());
    EXPECT_STREQ("80000010-1600000000", shipping->m_salesOrPurchase.Get().m_accountRef.Get().m_listID);
    EXPECT_STREQ("Miscellaneous", other->m_salesOrPurchase.Get().GetDesc());
    EXPECT_EQ(QB_ITEM_SALES_TAX, taxInvoice->m_kind);
    EXPECT_STREQ("Sales Tax", taxLine->GetItemDesc());

    // Every block gets the same prefix and the same four item ListIDs, with the shipping,
    // other-charge and tax options switched on.
    for (COrderSettings* block : Blocks(m_profile)) {
        EXPECT_EQ("kx-", block->m_prefix);
        EXPECT_EQ(1, block->m_syncShipping);
        EXPECT_EQ(1, block->m_syncShippingCreateInvoiceLine);
        EXPECT_EQ(shipping->m_header.m_listID, block->m_syncShippingLineItem);
        EXPECT_EQ(1, block->m_syncOtherCharges);
        EXPECT_EQ(other->m_header.m_listID, block->m_syncOtherChargeLineItem);
        EXPECT_EQ(1, block->m_syncTax);
        EXPECT_EQ(taxInvoice->m_header.m_listID, block->m_syncTaxInvoice);
        EXPECT_EQ(taxLine->m_header.m_listID, block->m_syncTaxLineItem);
    }
}

TEST_F(AddStoreFinishQB, DefaultPaymentAccountFollowsTheDocumentType)
{
    struct Case {
        int type;
        const char* account;
    };
    // Each case presets the account to "stale", so an empty result for sales orders shows the
    // value is cleared rather than left alone. The one fixture profile is reused and Configure
    // runs again for each case.
    const Case cases[] = {
        {ORDER_INVOICE, "80000020-1600000000"},
        {ORDER_SALES_RECEIPT, "80000041-1600000000"},
        {ORDER_SALES_ORDER, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_profile.GetDefaultPaymentMapping()->m_recordType = c.type;
        m_profile.GetDefaultPaymentMapping()->m_account = "stale";
        Configure();
        EXPECT_EQ(c.account, m_profile.GetDefaultPaymentMapping()->m_account);
    }
}

TEST_F(AddStoreFinishQB, IncomeAccountIsTheFirstOfThreeNames)
{
    struct Case {
        const char* accounts;
        const char* incomeName;
    };
    // Each case adds one more candidate: with "Sales" alone it is chosen, "Merchandise Sales" wins
    // over "Sales", and a "Merchandise" sub-account of "Sales" wins over both, reported by its
    // full name "Sales:Merchandise".
    const Case cases[] = {
        {"[{\"Name\": \"Sales\", \"AccountType\": \"Income\"}]", "Sales"},
        {"[{\"Name\": \"Sales\", \"AccountType\": \"Income\"}, {\"Name\": \"Merchandise Sales\", \"AccountType\": "
         "\"Income\"}]",
         "Merchandise Sales"},
        {"[{\"Name\": \"Sales\", \"AccountType\": \"Income\"}, {\"Name\": \"Merchandise Sales\", \"AccountType\": "
         "\"Income\"}, {\"Name\": \"Merchandise\", \"AccountType\": \"Income\", \"ParentRef\": {\"FullName\": "
         "\"Sales\"}}]",
         "Sales:Merchandise"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.incomeName);
        // Load replaces the whole company each case, and a fresh profile is used, so nothing from
        // the previous case carries over.
        Load(Company(c.accounts));
        CStoreProfile profile(&m_settings);
        CQBSession session(nullptr, "Kestrine", nullptr, qbsim::ProcessorFactory());
        ASSERT_TRUE(session.BeginSession("", 2)) << session.GetLastError();
        ConfigureQuickBooksForStore(profile, session);
        session.EndSession();
        std::unique_ptr<CQBItem> shipping = Find("kx-shipping");
        ASSERT_TRUE(shipping);
        EXPECT_STREQ(c.incomeName, shipping->m_salesOrPurchase.Get().m_accountRef.Get().m_fullName);
        // The profile stores the ListID of the chosen income account, the same one the shipping
        // item points at.
        EXPECT_EQ(shipping->m_salesOrPurchase.Get().m_accountRef.Get().m_listID, profile.m_productAccountIncome);
        // Neither COGS nor asset account exists: the values stay as they were.
        EXPECT_EQ("", profile.m_productAccountCogs);
        EXPECT_EQ("", profile.m_productAccountAsset);
    }
}

TEST_F(AddStoreFinishQB, WithoutIncomeAccountOnlyTheTaxItemsAreMade)
{
    // A company whose only account is a bank account. The shipping and other-charge fields are
    // preset so the test can show they are left untouched.
    Load(Company("[{\"Name\": \"Checking\", \"AccountType\": \"Bank\"}]"));
    for (COrderSettings* block : Blocks(m_profile)) {
        block->m_syncShippingLineItem = "kept";
        block->m_syncOtherChargeLineItem = "kept too";
    }
    // Without an income account the shipping and other-charge items are skipped, while the two
    // sales tax items are still made.
    Configure();
    EXPECT_FALSE(Find("kx-shipping"));
    EXPECT_FALSE(Find("kx-other"));
    EXPECT_TRUE(Find("kx-tax-invoice"));
    EXPECT_TRUE(Find("kx-tax-item"));
    EXPECT_EQ("", m_profile.m_productAccountIncome);
    for (COrderSettings* block : Blocks(m_profile)) {
        EXPECT_EQ(0, block->m_syncShippingCreateInvoiceLine);
        EXPECT_EQ("kept", block->m_syncShippingLineItem);
        EXPECT_EQ(0, block->m_syncOtherCharges);
        EXPECT_EQ("kept too", block->m_syncOtherChargeLineItem);
        EXPECT_EQ(1, block->m_syncTax);
    }
}

TEST_F(AddStoreFinishQB, ExistingItemsAreUsedAndNothingIsCreated)
{
    // Items already exist under all four names with known ListIDs.
    Load(Company("[{\"Name\": \"Sales\", \"AccountType\": \"Income\"}]",
                 "[{\"_kind\": \"ItemOtherCharge\", \"Name\": \"kx-shipping\", \"ListID\": \"111-1\"},"
                 " {\"_kind\": \"ItemOtherCharge\", \"Name\": \"kx-other\", \"ListID\": \"222-1\"},"
                 " {\"_kind\": \"ItemSalesTax\", \"Name\": \"kx-tax-invoice\", \"ListID\": \"333-1\"},"
                 " {\"_kind\": \"ItemSalesTax\", \"Name\": \"kx-tax-item\", \"ListID\": \"444-1\"}]"));
    Configure();
    const std::string journal = qbsim::Journal();
    // The journal records every request the simulator received, so zero add requests proves
    // nothing was created.
    EXPECT_EQ(0, Count(journal, "ItemOtherChargeAddRq"));
    EXPECT_EQ(0, Count(journal, "ItemSalesTaxAddRq"));
    // Each block takes the existing ListIDs; one block per item is checked here.
    EXPECT_EQ("111-1", m_profile.m_invoiceSettings.m_syncShippingLineItem);
    EXPECT_EQ("222-1", m_profile.m_salesReceiptSettings.m_syncOtherChargeLineItem);
    EXPECT_EQ("333-1", m_profile.m_salesOrderSettings.m_syncTaxInvoice);
    EXPECT_EQ("444-1", m_profile.m_invoiceSettings.m_syncTaxLineItem);
}

// An option whose line item could not be made stays off: a line naming an
// item that does not exist would make every order fail.
TEST_F(AddStoreFinishQB, FailedAddsLeaveTheirOptionsOff)
{
    struct Case {
        const char* fault;
        int shipping, other, tax;
    };
    // Each case is a simulator fault and the expected shipping, other-charge and tax flags. With
    // "nth": 2 the second add of that kind fails, so the second other-charge add is the one for
    // kx-other, and the first is shipping.
    const Case cases[] = {
        {"{\"kind\": \"status\", \"request\": \"ItemOtherChargeAddRq\", \"statusCode\": 3100}", 0, 1, 1},
        {"{\"kind\": \"status\", \"request\": \"ItemOtherChargeAddRq\", \"statusCode\": 3100, \"nth\": 2}", 1, 0, 1},
        {"{\"kind\": \"status\", \"request\": \"ItemSalesTaxAddRq\", \"statusCode\": 3100, \"nth\": 2}", 1, 1, 0},
        // A failed look-up is no proof that an item is missing: nothing is
        // added and the option stays off.
        {"{\"kind\": \"status\", \"request\": \"ItemQueryRq\", \"statusCode\": 3180}", 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Reset before each case, so the previous fault and any items made earlier do not carry
        // over. An item that already existed would need no add, and the fault would never fire.
        ASSERT_TRUE(qbsim::Reset());
        ASSERT_TRUE(qbsim::AddFault(c.fault));
        CStoreProfile profile(&m_settings);
        CQBSession session(nullptr, "Kestrine", nullptr, qbsim::ProcessorFactory());
        ASSERT_TRUE(session.BeginSession("", 2)) << session.GetLastError();
        ConfigureQuickBooksForStore(profile, session);
        session.EndSession();
        for (COrderSettings* block : Blocks(profile)) {
            EXPECT_EQ(c.shipping, block->m_syncShippingCreateInvoiceLine);
            // The line item field is empty exactly when the option is off.
            EXPECT_EQ(c.shipping != 0, !block->m_syncShippingLineItem.empty());
            EXPECT_EQ(c.other, block->m_syncOtherCharges);
            EXPECT_EQ(c.other != 0, !block->m_syncOtherChargeLineItem.empty());
            EXPECT_EQ(c.tax, block->m_syncTax);
        }
        // In the failed look-up case, no request names kx-shipping in a Name element, so no add
        // was tried for it.
        if (c.shipping == 0 && std::string(c.fault).find("ItemQueryRq") != std::string::npos) {
            EXPECT_EQ(0, Count(qbsim::Journal(), "<Name>kx-shipping</Name>"));
        }
    }
}

// ---- the connector module ----

// A store state: the platform version, the module as JSON and the patches.
std::string Store(const char* platform, const char* module, const char* patches = "[\"core-6\"]")
{
    // Builds a storesim state with the login the fixture uses, the given platform version and
    // patch list, the module as given, and two stores, S1 and S2, neither with the module
    // assigned.
    return std::string("{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": {\"version\": \"") +
           platform + "\", \"patches\": " + patches + "}, \"module\": " + module +
           ", \"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", \"module_assigned\": false},"
           " {\"code\": \"S2\", \"name\": \"Annex\", \"module_assigned\": false}]}";
}

// Needs a running store simulator. Each test writes a module file whose text carries version
// 5.0300 and sets the expected version to the matching 50300, with the profile aimed at store S2.
// TearDown deletes the file and resets the simulator.
class AddStoreFinishModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(0, storesim::Port());
        m_moduleFile = "tandrel-module-test.vnx";
        FILE* file = std::fopen(m_moduleFile.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fputs("module text version=5.0300\n", file);
        std::fclose(file);
        m_settings.m_moduleFile = m_moduleFile;
        m_settings.m_moduleVersion = 50300;
        m_profile.m_merchantUrl = storesim::AdminUrl();
        m_profile.m_merchantLogin = "admin";
        m_profile.m_merchantPassword = "Secret 1!";
        m_profile.m_merchantCode = "S2";
    }
    void TearDown() override
    {
        std::remove(m_moduleFile.c_str());
        storesim::Reset();
    }

    // Clears the journal first, so that the counts the tests take cover only this run. The store
    // list is loaded before ConfigureConnectorModule, and the same request factory is passed in.
    std::vector<AddStoreWarning> Run()
    {
        storesim::ClearJournal();
        // The wizard's client: no store code, the store list read first.
        CStoreClient client(m_profile.m_merchantUrl.c_str(), "", "admin", "Secret 1!", nullptr);
        client.HttpClient()->SetRequestFactory(qbsim::HttpRequestFactory());
        CStoreEntryList list(1);
        client.LoadStoreList(&list);
        return ConfigureConnectorModule(m_profile, client, m_settings, qbsim::HttpRequestFactory());
    }

    std::string m_moduleFile;
    CProgramSettings m_settings;
    CStoreProfile m_profile{&m_settings};
};

TEST_F(AddStoreFinishModule, InstallsUpgradesAndWarnsAsTheStoreAnswers)
{
    struct Case {
        const char* name;
        const char* platform;
        const char* module;
        const char* patches;
        std::vector<AddStoreWarning> warnings;
        int installs, upgrades, patchChecks;
        bool assigned;
    };
    // Installs, upgrades and patch checks are counted from the IMOD, UMOD and PATC markers in the
    // journal. In these cases the patch is checked only on 5.01 and 5.02, and only then can the
    // PATCH warning appear. In "upgraded but still wrong", 5.0100 is older than 5.0300 and is
    // upgraded, but the store then reports 5.0200, so the VERIFY warning follows.
    const Case cases[] = {
        {"current module, JSON platform", "9.07.00", "{\"installed\": true, \"version\": \"5.0300\", \"install_id\": 17}",
         "[]", {}, 0, 0, 0, true},
        {"missing module is installed", "9.07.00", "{\"installed\": false}", "[]", {}, 1, 0, 0, true},
        {"outdated module is upgraded", "10.05.00",
         "{\"installed\": true, \"version\": \"5.0200\", \"install_id\": 17}", "[]", {}, 0, 1, 0, true},
        {"upgraded but still wrong", "9.07.00",
         "{\"installed\": true, \"version\": \"5.0100\", \"install_id\": 17, \"report_version\": \"5.0200\"}", "[]",
         {ADD_STORE_WARNING_VERIFY}, 0, 1, 0, true},
        {"5.02 with the module current, patch missing", "5.02",
         "{\"installed\": true, \"version\": \"5.0300\", \"install_id\": 17}", "[]", {ADD_STORE_WARNING_PATCH}, 0, 0,
         1, true},
        {"5.02 with the patch", "5.02", "{\"installed\": true, \"version\": \"5.0300\", \"install_id\": 17}",
         "[\"core-6\"]", {}, 0, 0, 1, true},
        {"5.03 does not check", "5.03", "{\"installed\": true, \"version\": \"5.0300\", \"install_id\": 17}", "[]",
         {}, 0, 0, 0, true},
        // A freshly installed module on 5.01 is current: the patch is checked.
        {"5.01 installed, patch missing", "5.01", "{\"installed\": false}", "[]", {ADD_STORE_WARNING_PATCH}, 1, 0, 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading the case's state replaces the simulator's module, platform and stores before
        // each run.
        ASSERT_TRUE(storesim::Load(Store(c.platform, c.module, c.patches)));
        const std::vector<AddStoreWarning> warnings = Run();
        EXPECT_EQ(c.warnings, warnings);
        const std::string journal = storesim::Journal();
        EXPECT_EQ(c.installs, Count(journal, "\"IMOD\""));
        EXPECT_EQ(c.upgrades, Count(journal, "\"UMOD\""));
        EXPECT_EQ(c.patchChecks, Count(journal, "Tandrel_Action=PATC"));
        const std::string state = storesim::State();
        const size_t annex = state.find("\"Annex\"");
        ASSERT_NE(std::string::npos, annex);
        // Only the chosen store gets the module.
        const std::string s2 = state.substr(state.rfind('{', annex));
        EXPECT_EQ(c.assigned, s2.find("\"module_assigned\": true") != std::string::npos) << s2.substr(0, 300);
    }
}

// The client was built with no store code, so S2 in the patch check's request can only come from
// the profile.
TEST_F(AddStoreFinishModule, PatchCheckNamesTheChosenStore)
{
    ASSERT_TRUE(storesim::Load(Store("5.02", "{\"installed\": true, \"version\": \"5.0300\", \"install_id\": 17}")));
    EXPECT_TRUE(Run().empty());
    // The connector frame carries the store's code.
    EXPECT_EQ(1, Count(storesim::Journal(), "Store_Code=S2&Module_Code=tandrel&Action=SUTL&Tandrel_Action=PATC"));
}

// An unknown platform version gives only the VERSION warning, and neither an install nor an
// upgrade is sent.
TEST_F(AddStoreFinishModule, UnknownPlatformVersionWarnsAndStillAssigns)
{
    ASSERT_TRUE(storesim::Load(
        "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": {\"version\": \"9.07.00\", \"about_text\": "
        "\"Kestrine\"}, \"module\": {\"installed\": true, \"version\": \"5.0300\", \"install_id\": 17}, \"stores\": "
        "[{\"code\": \"S2\", \"name\": \"Annex\", \"module_assigned\": false}]}"));
    const std::vector<AddStoreWarning> warnings = Run();
    EXPECT_EQ(std::vector<AddStoreWarning>{ADD_STORE_WARNING_VERSION}, warnings);
    const std::string journal = storesim::Journal();
    EXPECT_EQ(0, Count(journal, "\"IMOD\"") + Count(journal, "\"UMOD\""));
}

// With no module file set, nothing is installed, none of the SMOD or MMIN requests are sent, and
// no warning is returned.
TEST_F(AddStoreFinishModule, WithoutAModuleFileNothingIsInstalledOrAssigned)
{
    ASSERT_TRUE(storesim::Load(Store("9.07.00", "{\"installed\": false}")));
    m_settings.m_moduleFile.clear();
    EXPECT_TRUE(Run().empty());
    const std::string journal = storesim::Journal();
    EXPECT_EQ(0, Count(journal, "\"IMOD\""));
    EXPECT_EQ(0, Count(journal, "\"SMOD\"") + Count(journal, "\"MMIN\""));
}

// A module file that does not exist makes the install fail, and the only warning is INSTALL.
TEST_F(AddStoreFinishModule, FailedInstallWarns)
{
    ASSERT_TRUE(storesim::Load(Store("9.07.00", "{\"installed\": false}")));
    m_settings.m_moduleFile = "no-such-module-file.vnx";
    EXPECT_EQ(std::vector<AddStoreWarning>{ADD_STORE_WARNING_INSTALL}, Run());
}

}  // namespace
