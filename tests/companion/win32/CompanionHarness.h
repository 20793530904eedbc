// What Quillet's Windows tests share: a store profile for the company file
// the events name (in an in-memory registry, or in Wine's registry for the
// program itself), the two simulators the ctest fixtures start, message
// boxes and modal dialogs answered by the test, and a message pump that
// waits for a condition.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/MemoryRegistry.h"
#include "common/PaymentMethodMapping.h"
#include "common/ProgramSettings.h"
#include "common/Registry.h"
#include "common/StoreProfile.h"
#include "framework/win32/MessageBox.h"
#include "framework/win32/ModalDriver.h"
#include "quickbooks/QBSession.h"
#include "support/QBSim.h"
#include "support/SimFiles.h"
#include "support/StoreSimControl.h"

namespace companion_test {

const char kCompanyFile[] = "C:\\Users\\Public\\Documents\\Company Files\\Hollis Woodworks.QBW";

struct Box {
    std::string text;
    std::string caption;
    UINT type;
};

// The event text QuickBooks hands the callback.
inline std::string EventText(const std::string& tag, const std::string& companyFile)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QBXML>\n<QBXMLEvents>\n<UIExtensionEvent>\n"
           "<CompanyFilePath>" + companyFile + "</CompanyFilePath>\n"
           "<HostInfo>\n<ProductName>QuickBooks Premier Edition 2023</ProductName>\n<MajorVersion>33</MajorVersion>\n"
           "<MinorVersion>0</MinorVersion>\n<Country>US</Country>\n<SupportedQBXMLVersion>13.0</SupportedQBXMLVersion>\n"
           "</HostInfo>\n<EventTag>" + tag + "</EventTag>\n</UIExtensionEvent>\n</QBXMLEvents>\n</QBXML>\n";
}

// Dispatches messages until the condition holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG message;
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
        ::Sleep(5);
    }
    return true;
}

// The store S1 of the demo fixture: the orders 11 (Visa, shipping and tax)
// and 12 (declined card), and a passphrase when given.
inline std::string StoreState(const std::string& passphrase)
{
    return "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": {\"version\": \"9.07.00\"}, "
           "\"module\": {\"installed\": true, \"version\": \"5.0200\", \"install_id\": 17}, "
           "\"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", \"module_assigned\": true, "
           "\"payment_passphrase\": \"" + passphrase + "\", \"passphrase_prompt\": \"Name of the shop cat\", "
           "\"products\": [{\"id\": 1, \"code\": \"A-1\", \"name\": \"Anvil\", \"price\": 10, \"taxable\": 1}], "
           "\"customers\": [], "
           "\"orders\": ["
           "{\"id\": 11, \"date\": 1700000000, \"bill_fname\": \"Ann\", \"bill_lname\": \"Lee\", \"ship_fname\": \"Ann\", "
           "\"ship_lname\": \"Lee\", \"pay_method\": \"Visa\", \"items\": [{\"product_id\": 1, \"code\": \"A-1\", "
           "\"name\": \"Anvil\", \"price\": 10, \"quantity\": 2}], "
           "\"payment_fields\": [{\"label\": \"Card Type:\", \"value\": \"Visa\"}, {\"label\": \"Card Number:\", "
           "\"value\": \"4111 1111 1111 1111\"}, {\"label\": \"Expiration:\", \"value\": \"09/28\"}, "
           "{\"label\": \"Cardholder:\", \"value\": \"Ann Lee\"}]}, "
           "{\"id\": 12, \"date\": 1700003600, \"bill_fname\": \"Cy\", \"bill_lname\": \"Moe\", \"ship_fname\": \"Cy\", "
           "\"ship_lname\": \"Moe\", \"pay_method\": \"Visa\", \"items\": [{\"product_id\": 1, \"code\": \"A-1\", "
           "\"name\": \"Anvil\", \"price\": 10, \"quantity\": 1}], "
           "\"payment_fields\": [{\"label\": \"Card Type:\", \"value\": \"Visa\"}], \"payment_decline\": \"Card declined\"}, "
           "{\"id\": 13, \"date\": 1700007200, \"bill_fname\": \"Dee\", \"bill_lname\": \"Fox\", \"ship_fname\": \"Dee\", "
           "\"ship_lname\": \"Fox\", \"pay_method\": \"Visa\", \"items\": [{\"product_id\": 1, \"code\": \"A-1\", "
           "\"name\": \"Anvil\", \"price\": 10, \"quantity\": 3}]}]}]}";
}

// Fills a profile of store S1 for the company file: orders become invoices.
inline void FillProfile(CStoreProfile& profile, int storePort, const std::string& logPath)
{
    profile.m_logFile = logPath;
    profile.m_qbFile = kCompanyFile;
    profile.m_merchantName = "Main Store";
    profile.m_merchantUrl = "http://127.0.0.1:" + std::to_string(storePort) + "/mm5/admin.vnx";
    profile.m_merchantCode = "S1";
    profile.m_merchantLogin = "admin";
    profile.m_merchantPassword = "Secret 1!";
    profile.m_productAccountCogs = "80000011-1600000000";
    profile.m_productAccountIncome = "80000010-1600000000";
    profile.m_productAccountAsset = "80000012-1600000000";
    profile.m_productAccountExpense = "80000014-1600000000";
    profile.m_orderSyncFlags = 1;
    profile.m_productSyncDirection = 0;
    profile.m_customerSyncDirection = 0;
    profile.m_lastOrder = 10;
    profile.m_version = 1.69;
    profile.m_productTaxableTaxCode = "80000001-1600000000";
    profile.m_productNonTaxableTaxCode = "80000002-1600000000";
    // A new profile has its default row already: invoices into A/R.
    if (CPaymentMethodMapping* row = profile.GetDefaultPaymentMapping())
        row->m_account = "80000020-1600000000";
}

inline BOOL CALLBACK AppendWindowText(HWND child, LPARAM data)
{
    char text[2048] = "";
    ::GetWindowTextA(child, text, sizeof text);
    std::string* all = reinterpret_cast<std::string*>(data);
    *all += text;
    *all += "\n";
    return TRUE;
}

// The association fields of the store in the company, as a full run
// would make them before its order step.
inline bool DefineAssociationFields(const std::string& storeCode)
{
    CQBSession session(nullptr, "Kestrine", nullptr);
    if (!session.BeginSession("", 2))
        return false;
    const std::string id = "SyncID-" + storeCode, iv = "SyncIV-" + storeCode, ci = "SyncCI-" + storeCode;
    return session.EnsureDataExtDefs(id.c_str(), iv.c_str(), ci.c_str()) != 0;
}

// The text of every child window of a message box or dialog, joined.
inline std::string WindowTexts(HWND window)
{
    std::string texts;
    ::EnumChildWindows(window, AppendWindowText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

}  // namespace companion_test
