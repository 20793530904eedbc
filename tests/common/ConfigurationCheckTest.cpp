/*
 * Tests CStoreProfile::Validate, which appends one line per missing configuration choice to the
 * caller's string. Each test checks which lines appear and in what order, and the Profile helper
 * also checks that Validate returns true exactly when no line was written. Cases cover which order
 * blocks are examined, the fixed order of lines within a block, the product lines that depend on
 * sync flags, and order lines coming before product lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "common/StoreProfile.h"

namespace {

// Each expected line ends in a newline, so a combined expectation is just the lines concatenated
// in the order Validate writes them.
const char kCogs[] = "Product Configuration: No Cost of Goods Sold Account Specified\n";
const char kIncome[] = "Product Configuration: No Income Account Specified\n";
const char kTaxable[] = "Product Configuration: No Taxable Tax Code Specified\n";
const char kNonTaxable[] = "Product Configuration: No Non-Taxable Tax Code Specified\n";

// A profile whose product choices are all made, so only the lines a case
// is about appear.
struct Profile {
    // Fills the four product choices Validate checks, so no product line appears unless a case
    // clears one; the asset account is left alone because no case shows it being examined.
    Profile(int orderFlags)
        : p(nullptr, "{01234567-89AB-cdef-0123-456789ABCDEF}", 0)
    {
        p.m_orderSyncFlags = orderFlags;
        p.m_productAccountCogs = "COGS";
        p.m_productAccountIncome = "INC";
        p.m_productTaxableTaxCode = "TAX";
        p.m_productNonTaxableTaxCode = "NON";
    }
    // Appends the mapping at the list tail, so rows are reported in the order added. Returning
    // *this lets calls chain.
    Profile& Row(const char* name, int type, const char* account)
    {
        p.m_paymentMappings.Add(new CPaymentMethodMapping(name, type, account), LIST_TAIL);
        return *this;
    }
    std::string Check()
    {
        std::string errors;
        bool ok = p.Validate(errors);
        // Check starts from an empty string, so Validate's result must agree with whether any line
        // was written.
        EXPECT_EQ(ok, errors.empty());
        return errors;
    }
    CStoreProfile p;
};

TEST(ConfigurationCheck, ANewProfileLacksItsTwoProductAccounts)
{
    // Only the COGS and income lines appear, in that order.
    CStoreProfile profile(nullptr);
    std::string errors;
    EXPECT_FALSE(profile.Validate(errors));
    EXPECT_EQ(std::string(kCogs) + kIncome, errors);
}

TEST(ConfigurationCheck, AFullyChosenProfilePasses)
{
    Profile profile(1);
    profile.Row("*", ORDER_INVOICE, "AR");
    // Validate appends rather than clearing, so earlier text must survive a passing check
    // unchanged.
    std::string errors = "kept\n";
    EXPECT_TRUE(profile.p.Validate(errors));
    EXPECT_EQ("kept\n", errors);
}

TEST(ConfigurationCheck, PaymentRowsNeedTheirAccounts)
{
    struct Case {
        const char* label;
        std::vector<std::tuple<const char*, int, const char*>> rows;
        std::string lines;
    };
    // As the messages show, row type 0 needs an AR account, 1 needs a deposit account and 2 needs
    // none. A row named '*' is reported as '<Default>', and each row with a missing account gives
    // its own line.
    const Case cases[] = {
        {"default invoice row", {{"*", 0, ""}},
         "Order: Invoice Configuration for Payment Method '<Default>': No AR Account Specified\n"},
        {"two receipt rows",
         {{"Visa", 1, ""}, {"Check", 1, ""}},
         "Order: Sales Receipt Configuration for Payment Method 'Visa': No Deposit Account Specified\n"
         "Order: Sales Receipt Configuration for Payment Method 'Check': No Deposit Account Specified\n"},
        {"default receipt row", {{"*", 1, ""}},
         "Order: Sales Receipt Configuration for Payment Method '<Default>': No Deposit Account Specified\n"},
        {"a sales order needs no account", {{"*", 2, ""}}, ""},
        // Other record types become invoices in the order step.
        {"unknown record type", {{"Odd", 7, ""}},
         "Order: Invoice Configuration for Payment Method 'Odd': No AR Account Specified\n"},
        // A store's payment-method name is text, never a format.
        {"name with percent signs", {{"100% %s %n", 0, ""}},
         "Order: Invoice Configuration for Payment Method '100% %s %n': No AR Account Specified\n"},
        {"accounts chosen", {{"Visa", 1, "D"}, {"*", 0, "AR"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Profile profile(1);
        for (const auto& r : c.rows)
            profile.Row(std::get<0>(r), std::get<1>(r), std::get<2>(r));
        EXPECT_EQ(c.lines, profile.Check());
    }
}

TEST(ConfigurationCheck, ExaminesOnlyTheBlocksInUseInTheOrderOfFirstUse)
{
    Profile profile(1);
    // Both sales-order rows share one block, which is reported once and first because Visa's row
    // comes before the invoice row.
    profile.Row("Visa", ORDER_SALES_ORDER, "").Row("*", ORDER_INVOICE, "AR").Row("Check", ORDER_SALES_ORDER, "");
    // Fixed terms (2) with no terms named is set in all three blocks, yet the sales-receipt block
    // gives no line because no row uses it.
    for (int type = 0; type < 3; ++type)
        profile.p.GetOrderSettings(type).m_syncTerms = 2;
    EXPECT_EQ("Order: Sales Order Configuration: Fixed Terms Selected but no Terms Specified\n"
              "Order: Invoice Configuration: Fixed Terms Selected but no Terms Specified\n",
              profile.Check());
}

// Without a default row an order paid by a method that no row names
// becomes an invoice: the invoice settings are examined after the rows'
// blocks, and only then.
TEST(ConfigurationCheck, WithoutADefaultRowTheInvoiceBlockIsInUse)
{
    Profile profile(1);
    // With only a Visa receipt row, the invoice block is in use: its shipping line appears, while
    // the receipt block's tax choices are complete and give nothing.
    profile.Row("Visa", ORDER_SALES_RECEIPT, "DEP");
    profile.p.m_invoiceSettings.m_syncShippingCreateInvoiceLine = 1;
    profile.p.m_salesReceiptSettings.m_syncTax = 1;
    profile.p.m_salesReceiptSettings.m_syncTaxLineItem = "X";
    profile.p.m_salesReceiptSettings.m_syncTaxInvoice = "I";
    EXPECT_EQ("Order: Invoice Configuration: Create Line Items for Shipping Charges Selected but no Shipping Charge "
              "Item Specified\n",
              profile.Check());
    // A default receipt row leaves no payment falling to invoices, so the invoice block's
    // incomplete setting is no longer examined.
    profile.Row("*", ORDER_SALES_RECEIPT, "DEP");
    EXPECT_EQ("", profile.Check());
}

TEST(ConfigurationCheck, BlockLinesInTheirFixedOrder)
{
    Profile profile(1);
    profile.Row("*", ORDER_SALES_RECEIPT, "DEP");
    COrderSettings& block = profile.p.m_salesReceiptSettings;
    // Each setting is enabled with its item left empty, so every line of the block appears. Terms
    // and shipping use 2 (fixed), and tax gives two lines, one per missing item.
    block.m_syncTerms = 2;
    block.m_syncShipping = 2;
    block.m_syncShippingCreateInvoiceLine = 1;
    block.m_syncOtherCharges = 1;
    block.m_syncTax = 1;
    EXPECT_EQ("Order: Sales Receipt Configuration: Fixed Terms Selected but no Terms Specified\n"
              "Order: Sales Receipt Configuration: Fixed Shipping Method Selected but no Shipping Method Specified\n"
              "Order: Sales Receipt Configuration: Create Line Items for Shipping Charges Selected but no Shipping "
              "Charge Item Specified\n"
              "Order: Sales Receipt Configuration: Create Line Items for Other Charges Selected but no Other Charge "
              "Item Specified\n"
              "Order: Sales Receipt Configuration: Sales Tax Line Item Selected but no Sales Tax Item Specified\n"
              "Order: Sales Receipt Configuration: Sales Tax Line Item Selected but no Invoice Sales Tax Item "
              "Specified\n",
              profile.Check());

    block.m_syncTermsFixed = "T";
    block.m_syncShippingFixed = "S";
    block.m_syncShippingLineItem = "L";
    block.m_syncOtherChargeLineItem = "O";
    block.m_syncTaxLineItem = "X";
    block.m_syncTaxInvoice = "I";
    EXPECT_EQ("", profile.Check());
    // Codes other than "fixed" need nothing.
    block.m_syncTermsFixed.clear();
    block.m_syncTerms = 1;
    block.m_syncTax = 0;
    block.m_syncTaxLineItem.clear();
    EXPECT_EQ("", profile.Check());
}

TEST(ConfigurationCheck, ProductLines)
{
    struct Case {
        const char* label;
        int orderFlags;
        int productFlags;
        int nonInventoryCost;
        std::string lines;
    };
    // Product flag 0x1 or 0x2 and order flag 1 each add both tax-code lines, while 0x30 alone adds
    // none. The non-inventory cost setting adds the expense-account line after the income line.
    const Case cases[] = {
        {"nothing synchronized", 0, 0, 0, std::string(kCogs) + kIncome},
        {"products from the store", 0, 0x2, 0, std::string(kCogs) + kIncome + kTaxable + kNonTaxable},
        {"products from QuickBooks", 0, 0x1, 0, std::string(kCogs) + kIncome + kTaxable + kNonTaxable},
        {"only full scans", 0, 0x30, 0, std::string(kCogs) + kIncome},
        {"orders", 1, 0, 0, std::string(kCogs) + kIncome + kTaxable + kNonTaxable},
        {"non-inventory cost", 0, 0, 1,
         std::string(kCogs) + kIncome +
             "Product Configuration: Track Cost for Non-Inventory Items Selected but no Expense Account Specified\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Profile profile(c.orderFlags);
        // A default sales-order row needs no account, so only product lines can appear.
        profile.Row("*", ORDER_SALES_ORDER, "");
        profile.p.m_productSyncFlags = c.productFlags;
        profile.p.m_productNonInventoryCost = c.nonInventoryCost;
        profile.p.m_productAccountCogs.clear();
        profile.p.m_productAccountIncome.clear();
        profile.p.m_productTaxableTaxCode.clear();
        profile.p.m_productNonTaxableTaxCode.clear();
        profile.p.m_productAccountAsset.clear(); // never examined
        EXPECT_EQ(c.lines, profile.Check());
    }
}

TEST(ConfigurationCheck, OrderLinesComeBeforeProductLines)
{
    Profile profile(1);
    // Expected result: the caller's text first, then the payment-row line, then the invoice
    // block's tax line (item missing, invoice item set), and finally the product income line.
    profile.Row("*", ORDER_INVOICE, "");
    profile.p.m_invoiceSettings.m_syncTax = 1;
    profile.p.m_invoiceSettings.m_syncTaxInvoice = "I";
    profile.p.m_productAccountIncome.clear();
    std::string errors = "earlier\n";
    EXPECT_FALSE(profile.p.Validate(errors));
    EXPECT_EQ("earlier\n"
              "Order: Invoice Configuration for Payment Method '<Default>': No AR Account Specified\n"
              "Order: Invoice Configuration: Sales Tax Line Item Selected but no Sales Tax Item Specified\n" +
                  std::string(kIncome),
              errors);
}

} // namespace
