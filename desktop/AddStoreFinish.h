// What the Add Store Wizard does once the user presses Finish: fills the new
// store's order-document blocks, accounts, tax codes and charge items from
// the QuickBooks company, and installs, upgrades and assigns the connector
// module on the store. Kept apart from the wizard's windows so that both
// halves run against the simulators in the native build too.
#pragma once

#include <vector>

class CHttpRequestFactory;
class CProgramSettings;
class CQBSession;
class CStoreClient;
class CStoreProfile;

// The four things the module steps can tell the user afterwards.
enum AddStoreWarning {
    ADD_STORE_WARNING_VERSION = 0,  // the platform version could not be read
    ADD_STORE_WARNING_INSTALL = 1,  // installing did not leave a readable module
    ADD_STORE_WARNING_VERIFY = 2,   // after an upgrade the version is not the required one
    ADD_STORE_WARNING_PATCH = 3,    // platform 5.00-5.02 without the patch "core-6"
};

// The box text of a warning.
const char* AddStoreWarningText(AddStoreWarning warning);

// Names of the four items the wizard finds or creates.
extern const char kShippingItemName[];
extern const char kOtherChargeItemName[];
extern const char kTaxInvoiceItemName[];
extern const char kTaxLineItemName[];

// Everything in QuickBooks: the three order-document blocks, the product
// accounts, the default payment row's account, the product tax codes and
// the four "kx-" items. The profile keeps ListIDs, as the synchronization
// sends them. Look-ups that find nothing, or fail, leave a value as it was;
// an option that needs a line item is only switched on when that item
// exists.
void ConfigureQuickBooksForStore(CStoreProfile& profile, CQBSession& session);

// The connector module on the store, with the client that downloaded the
// store list (it knows the platform version). The patch check runs on a
// client of its own for the chosen store, made with the given request
// factory (null: the real one). Returns the warnings to show, in order.
std::vector<AddStoreWarning> ConfigureConnectorModule(CStoreProfile& profile, CStoreClient& client,
                                                      const CProgramSettings& settings,
                                                      CHttpRequestFactory* requestFactory);
