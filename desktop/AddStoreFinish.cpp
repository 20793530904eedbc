/*
 * Sets up a newly added store in two steps. ConfigureQuickBooksForStore fills the profile's three
 * order-document blocks, product accounts, default payment account and tax codes with ListIDs from
 * one account query and one tax-code query. It then finds or creates the shipping, other-charge
 * and two sales-tax items, and switches on each sync option only when its item's ListID came back.
 * ConfigureConnectorModule reads the store's platform version, installs or upgrades the connector
 * module when a module file is configured, assigns it to the merchant and, for some platform
 * versions, checks a patch. The warnings it collects get their box text from AddStoreWarningText.
 */
#include "desktop/AddStoreFinish.h"

#include <memory>
#include <string>

#include "common/PaymentMethodMapping.h"
#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "common/TextCopy.h"
#include "quickbooks/QBAccount.h"
#include "quickbooks/QBItem.h"
#include "quickbooks/QBSalesTaxCode.h"
#include "quickbooks/QBSession.h"
#include "store/StoreClient.h"

const char kShippingItemName[] = "kx-shipping";
const char kOtherChargeItemName[] = "kx-other";
const char kTaxInvoiceItemName[] = "kx-tax-invoice";
const char kTaxLineItemName[] = "kx-tax-item";

// A value outside the four enumerators falls through the switch and gets an empty text.
const char* AddStoreWarningText(AddStoreWarning warning)
{
    switch (warning) {
    case ADD_STORE_WARNING_VERSION:
        return "The Vant Tandrel Add Store Wizard was unable to determine the Kestrine version of your store to "
               "automatically install/configure the Vant Tandrel connector module.  Please consult the "
               "documentation for the manual installation procedure.";
    case ADD_STORE_WARNING_INSTALL:
        return "The Vant Tandrel Add Store Wizard was unable to automatically install/configure the Vant Tandrel "
               "connector module.  Please consult the documentation for the manual installation procedure.";
    case ADD_STORE_WARNING_VERIFY:
        return "The Vant Tandrel Add Store Wizard was unable to verify that your Kestrine storefront is running "
               "the correct version of the Vant Tandrel connector module.";
    case ADD_STORE_WARNING_PATCH:
        return "The Vant Tandrel Add Store Wizard has detected that a required Kestrine patch is not installed. "
               "Customer account information may not synchronize correctly. Please download current patches for "
               "Kestrine.";
    }
    return "";
}

namespace {

// Applies one change to the invoice, sales-receipt and sales-order blocks, in that order, so the
// three stay alike.
template <class Apply>
void ForEachBlock(CStoreProfile& profile, Apply apply)
{
    apply(profile.m_invoiceSettings);
    apply(profile.m_salesReceiptSettings);
    apply(profile.m_salesOrderSettings);
}

// The ListID of the account of that full name, or null.
const char* AccountListID(CQBAccountKeyedList& accounts, const char* fullName)
{
    // Keyed by full name, so a sub-account must be named with its parent, as in
    // "Sales:Merchandise".
    CQBAccount* account = accounts.FindKey(fullName);
    return account != nullptr ? account->m_header.m_listID : nullptr;
}

// A null ListID leaves the profile value as it was, so a missing account never blanks an earlier
// setting.
void SetWhenFound(std::string& value, const char* listID)
{
    if (listID != nullptr)
        value = listID;
}

// Finds the item by name or, when QuickBooks knows none, adds it as the
// builder makes it. The ListID of the item found or added; empty when the
// look-up failed (a failed look-up is no proof that the item is missing,
// and adding then could make a second one), when the item is missing and
// no builder is given, or when the add failed.
template <class Add>
std::string FindOrAddItem(CQBSession& session, const char* name, bool mayAdd, Add add)
{
    std::unique_ptr<CQBItem> found(session.FindItemByName(name, 0));
    if (found)
        return found->m_header.m_listID;
    if (session.LastRequestFailed() || !mayAdd)
        return std::string();
    // A fresh item gets the name, cut to the field's size, and is marked active; the builder then
    // sets its kind and fields and performs the add.
    CQBItem item(nullptr);
    CopyTextBounded(item.m_name, sizeof item.m_name, name);
    item.m_isActive = 1;
    if (!add(item))
        return std::string();
    // The ListID is read from the item after a successful add.
    return item.m_header.m_listID;
}

std::string FindOrAddChargeItem(CQBSession& session, const char* name, const char* description,
                                const char* incomeAccount)
{
    // Adding is allowed only with an income account, since the item's account reference needs one;
    // with a null account a missing item yields an empty ListID.
    return FindOrAddItem(session, name, incomeAccount != nullptr, [&](CQBItem& item) {
        item.m_kind = QB_ITEM_OTHER_CHARGE;
        CQBSalesOrPurchase& block = item.m_salesOrPurchase.Edit();
        block.SetDesc(description);
        // The price is 0, so the item carries no default amount.
        block.m_price = 0;
        block.m_accountRef.Edit().SetListID(incomeAccount);
        return session.AddOtherChargeItem(&item) != 0;
    });
}

std::string FindOrAddSalesTaxItem(CQBSession& session, const char* name)
{
    // Sales-tax items need no account, so adding is always allowed here.
    return FindOrAddItem(session, name, true, [&](CQBItem& item) {
        item.m_kind = QB_ITEM_SALES_TAX;
        item.SetItemDesc("Sales Tax");
        return session.AddSalesTaxItem(&item) != 0;
    });
}

}  // namespace

void ConfigureQuickBooksForStore(CStoreProfile& profile, CQBSession& session)
{
    // Every block gets the "kx-" prefix and shipping synchronization, whatever the lookups below
    // find.
    ForEachBlock(profile, [](COrderSettings& block) {
        block.m_prefix = "kx-";
        block.m_syncShipping = 1;
    });

    CQBAccountKeyedList accounts(1);
    // One query serves all account lookups; if it fails the list stays empty, every FindKey
    // returns null and the profile's accounts keep their values.
    session.QueryAccounts(&accounts);
    SetWhenFound(profile.m_productAccountCogs, AccountListID(accounts, "Cost of Goods Sold"));
    SetWhenFound(profile.m_productAccountAsset, AccountListID(accounts, "Inventory Asset"));
    const char* income = nullptr;
    // The first name that exists wins; with none, income stays null and the two charge items can
    // only be found, not created.
    for (const char* name : {"Sales:Merchandise", "Merchandise Sales", "Sales"}) {
        income = AccountListID(accounts, name);
        if (income != nullptr)
            break;
    }
    SetWhenFound(profile.m_productAccountIncome, income);

    if (CPaymentMethodMapping* payment = profile.GetDefaultPaymentMapping()) {
        const char* account = nullptr;
        // Unlike the other lookups, the payment account is overwritten: an invoice maps to
        // Accounts Receivable, a sales receipt to Undeposited Funds, and any other record type or
        // a missing account to an empty string.
        if (payment->m_recordType == ORDER_INVOICE)
            account = AccountListID(accounts, "Accounts Receivable");
        else if (payment->m_recordType == ORDER_SALES_RECEIPT)
            account = AccountListID(accounts, "Undeposited Funds");
        payment->m_account = account != nullptr ? account : "";
    }

    CQBSalesTaxCodeKeyedList codes(1);
    session.QuerySalesTaxCodes(&codes);
    // The tax codes are looked up by their short names "Non" and "Tax"; a code not found leaves
    // its profile value unchanged.
    if (CQBSalesTaxCode* code = codes.FindKey("Non"))
        profile.m_productNonTaxableTaxCode = code->m_header.m_listID;
    if (CQBSalesTaxCode* code = codes.FindKey("Tax"))
        profile.m_productTaxableTaxCode = code->m_header.m_listID;

    // A line item that is not there would make every order fail, so each
    // option is switched on only together with the item it names.
    const std::string shipping = FindOrAddChargeItem(session, kShippingItemName, "Shipping", income);
    if (!shipping.empty()) {
        ForEachBlock(profile, [&](COrderSettings& block) {
            block.m_syncShippingCreateInvoiceLine = 1;
            block.m_syncShippingLineItem = shipping;
        });
    }
    const std::string other = FindOrAddChargeItem(session, kOtherChargeItemName, "Miscellaneous", income);
    if (!other.empty()) {
        ForEachBlock(profile, [&](COrderSettings& block) {
            block.m_syncOtherCharges = 1;
            block.m_syncOtherChargeLineItem = other;
        });
    }
    const std::string taxInvoice = FindOrAddSalesTaxItem(session, kTaxInvoiceItemName);
    const std::string taxLine = FindOrAddSalesTaxItem(session, kTaxLineItemName);
    // Each tax ListID is stored when found, but tax synchronization is switched on only when both
    // items exist, since it needs both.
    ForEachBlock(profile, [&](COrderSettings& block) {
        if (!taxInvoice.empty())
            block.m_syncTaxInvoice = taxInvoice;
        if (!taxLine.empty())
            block.m_syncTaxLineItem = taxLine;
        if (!taxInvoice.empty() && !taxLine.empty())
            block.m_syncTax = 1;
    });
}

// The client passed in is the one that listed the stores; the module steps use it, and the patch
// check builds its own client.
std::vector<AddStoreWarning> ConfigureConnectorModule(CStoreProfile& profile, CStoreClient& client,
                                                      const CProgramSettings& settings,
                                                      CHttpRequestFactory* requestFactory)
{
    std::vector<AddStoreWarning> warnings;
    double platform = 0;
    // An About screen that names no version leaves the platform as unknown
    // as a failed read: the module screens differ between versions, so
    // nothing is installed by guesswork.
    const bool haveVersion = client.GetStoreVersion(&platform) && platform > 0;
    int installId = 0;
    bool current = false;
    if (!haveVersion) {
        warnings.push_back(ADD_STORE_WARNING_VERSION);
        // Reset because a failed read may have left any value in platform; AssignModule then gets
        // 0 as the unknown platform.
        platform = 0;
    } else {
        const std::string& moduleFile = settings.m_moduleFile;
        // No configured module file ends here with no warnings, and the module is neither
        // installed nor assigned.
        if (moduleFile.empty())
            return warnings;
        const int required = settings.m_moduleVersion;
        double moduleVersion = 0;
        if (client.IsModuleInstalled(platform)) {
            // An unreadable version counts as 0, so it falls below any positive requirement and
            // triggers an upgrade.
            int installed = client.GetModuleVersion(&moduleVersion, &installId) ? ModuleVersionUnits(moduleVersion) : 0;
            if (installed < required) {
                client.UpgradeModule(moduleFile.c_str());
                if (client.GetModuleVersion(&moduleVersion, &installId))
                    installed = ModuleVersionUnits(moduleVersion);
                // If the re-read after the upgrade fails, installed keeps its earlier value, so
                // the warning appears unless that value already equalled the requirement.
                if (installed != required)
                    warnings.push_back(ADD_STORE_WARNING_VERIFY);
                else
                    current = true;
            } else {
                // A newer installed module than required is left as it is and counts as current.
                current = true;
            }
        } else {
            // After a fresh install, any readable version counts as current; it is not compared
            // with the requirement.
            client.InstallModule(moduleFile.c_str());
            if (client.GetModuleVersion(&moduleVersion, &installId))
                current = true;
            else
                warnings.push_back(ADD_STORE_WARNING_INSTALL);
        }
    }

    // Runs on every path that reaches it, warnings or not; installId is 0 when no module version
    // was ever read.
    client.AssignModule(profile.m_merchantCode.c_str(), installId, platform);

    const int platformUnits = ModuleVersionUnits(platform);
    // The patch check needs a module known to be current; the bounds are in the same units as
    // ModuleVersionUnits gives.
    if (current && platformUnits >= 50000 && platformUnits < 50300) {
        // The connector actions name the store; the listing client was made
        // before a store was chosen.
        CStoreClient storeClient(profile.m_merchantUrl.c_str(), profile.m_merchantCode.c_str(),
                                 profile.m_merchantLogin.c_str(), profile.m_merchantPassword.c_str(),
                                 settings.m_storeXmlLog.c_str());
        storeClient.HttpClient()->SetRequestFactory(requestFactory);
        if (!storeClient.CheckPatch("core-6"))
            warnings.push_back(ADD_STORE_WARNING_PATCH);
    }
    return warnings;
}
