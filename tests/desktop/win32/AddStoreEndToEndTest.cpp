// From the store list's Add Store to a synchronized store: the wizard run
// through the modal driver against the sample company and the demo store,
// the profile the store list saved read back from the registry, and one
// real synchronization on it, with no editing in between.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "DesktopTestSupport.h"
#include "common/Registry.h"
#include "desktop/DesktopResource.h"
#include "desktop/DesktopMessages.h"
#include "support/StoreSimControl.h"
#include "desktop/WizardResource.h"
#include "desktop/win32/MainDlg.h"
#include "desktop/win32/TrayWnd.h"
#include "framework/win32/PropertySheet.h"
#include "support/QBSim.h"
#include "support/win32/Press.h"
#include "sync/RecordingSyncWindow.h"
#include "sync/SyncEngine.h"

namespace {

const int kNext = 0x3024;
const int kFinish = 0x3025;

HWND CurrentPage(HWND sheet)
{
    return reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

void TypeInto(HWND sheet, int id, const std::string& text)
{
    HWND edit = ::GetDlgItem(CurrentPage(sheet), id);
    ASSERT_TRUE(edit != nullptr && ::IsWindowEnabled(edit));
    ::SetWindowTextA(edit, text.c_str());
}

void Tick(HWND sheet, int id)
{
    HWND page = CurrentPage(sheet);
    ASSERT_TRUE(CanPress(page, id));
    ::SendMessageA(::GetDlgItem(page, id), BM_CLICK, 0, 0);
}

class AddStoreEndToEnd : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        ASSERT_TRUE(qbsim::UseInThisProcess());
        ASSERT_TRUE(qbsim::Reset());
        ASSERT_TRUE(storesim::Reset());
        FILE* file = std::fopen(kModuleFile, "wb");
        ASSERT_NE(nullptr, file);
        std::fputs("connector module version=5.0300\n", file);
        std::fclose(file);
    }
    void TearDown() override
    {
        if (::IsWindow(m_trayHwnd))
            ::DestroyWindow(m_trayHwnd);
        std::remove(kModuleFile);
        storesim::Reset();
        DesktopTest::TearDown();
    }

    static constexpr const char* kModuleFile = "tandrel-end-to-end-module.vnx";
    qbsim::CApartmentScope m_com;
    HWND m_trayHwnd = nullptr;
};

TEST_F(AddStoreEndToEnd, TheWizardsProfileSynchronizesTheSampleStore)
{
    WriteProgramSettings(1, 1, 1);
    reg::SetText(RegCurrentUser(), kProgramKeyPath, "Tandrel Module 5x", kModuleFile);
    reg::SetText(RegCurrentUser(), kProgramKeyPath, "Tandrel Module 5x Version", "50300");
    CTrayWnd* tray = new CTrayWnd();
    ASSERT_TRUE(tray->Initialize());
    m_trayHwnd = tray->GetHwnd();
    ::KillTimer(m_trayHwnd, TIMER_AUTOSYNC);
    ::KillTimer(m_trayHwnd, TIMER_TRAY_ANIMATION);
    HWND main = tray->GetMainDlg()->GetHwnd();

    int sheets = 0;
    SetModalDriver([&](HWND sheet) {
        ++sheets;
        ASSERT_TRUE(Press(sheet, kNext));
        TypeInto(sheet, IDC_WIZ_COMPANY_FILE, "C:\\Company\\Hollis Home Goods.QBW");
        ASSERT_TRUE(Press(sheet, kNext));
        TypeInto(sheet, IDC_WIZ_URL, storesim::AdminUrl());
        TypeInto(sheet, IDC_WIZ_LOGIN, "admin");
        TypeInto(sheet, IDC_WIZ_PASSWORD, "Secret 1!");
        ASSERT_TRUE(Press(sheet, kNext));
        HWND page = CurrentPage(sheet);
        HWND list = ::GetDlgItem(page, IDC_WIZ_STORE_LIST);
        ASSERT_EQ(1, ::SendMessageA(list, LB_GETCOUNT, 0, 0));
        ::SendMessageA(list, LB_SETCURSEL, 0, 0);
        ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_WIZ_STORE_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        ASSERT_TRUE(Press(sheet, kNext));
        Tick(sheet, IDC_WIZ_SYNC_ORDERS);
        Tick(sheet, IDC_WIZ_SYNC_PRODUCTS);
        // Customers stay off: a customer made in QuickBooks reaches the
        // demo store without a login (the default mapping fills it only
        // towards QuickBooks), which the store refuses.
        ASSERT_TRUE(Press(sheet, kNext));
        ASSERT_TRUE(Press(sheet, kNext));  // orders as invoices
        ASSERT_TRUE(Press(sheet, kFinish));
    });
    ASSERT_TRUE(Press(main, IDC_ADD_STORE));
    SetModalDriver(nullptr);
    EXPECT_EQ(1, sheets);
    // The store list shows the new store.
    HWND rows = ::GetDlgItem(main, IDC_STORE_LIST);
    EXPECT_EQ(1, ::SendMessageA(rows, LVM_GETITEMCOUNT, 0, 0));
    ::DestroyWindow(m_trayHwnd);

    // Read back as the program reads it at its next start.
    CProgramSettings settings;
    ASSERT_EQ(0, settings.Load());
    CStoreProfileList stores(1);
    LoadStoreProfiles(&settings, stores);
    ASSERT_EQ(1, stores.GetCount());
    CStoreProfile& profile = *stores.GetFirst();
    EXPECT_EQ("C:\\Company\\Hollis Home Goods.QBW", profile.m_qbFile);
    EXPECT_EQ("S1", profile.m_merchantCode);
    EXPECT_EQ("Main Store", profile.m_merchantName);
    EXPECT_EQ(storesim::AdminUrl(), profile.m_merchantUrl);
    EXPECT_EQ(1, profile.m_orderSyncFlags);
    EXPECT_EQ(19, profile.m_productSyncFlags);
    EXPECT_EQ(0, profile.m_customerSyncFlags);
    EXPECT_EQ("80000011-1600000000", profile.m_productAccountCogs);
    EXPECT_EQ("80000010-1600000000", profile.m_productAccountIncome);
    EXPECT_EQ("kx-", profile.m_invoiceSettings.m_prefix);
    EXPECT_FALSE(profile.m_invoiceSettings.m_syncShippingLineItem.empty());
    EXPECT_EQ("80000020-1600000000", profile.GetDefaultPaymentMapping()->m_account);
    std::string errors;
    EXPECT_TRUE(profile.Validate(errors)) << errors;
    // The wizard upgraded the demo store's older module.
    EXPECT_NE(std::string::npos, storesim::State().find("\"version\": \"5.0300\""));

    // One real run: COM to the company simulator, WinInet to the store.
    SetSyncTransports(nullptr, nullptr);
    CRecordingSyncWindow window(true, false);
    CSyncEngine engine(profile, &window, 0);
    EXPECT_EQ(1, engine.Run());
    EXPECT_TRUE(window.Lines("error: ").empty()) << window.Lines("error: ")[0];
    EXPECT_TRUE(window.Lines("configuration: ").empty());
    const std::vector<std::string> completion = window.Lines("completion");
    ASSERT_EQ(1u, completion.size());
    EXPECT_NE(std::string::npos, completion[0].find("clean")) << completion[0];
    const std::string company = qbsim::State();
    // Both demo orders became invoices, with the wizard's prefix and its
    // shipping and tax line items.
    EXPECT_NE(std::string::npos, company.find("\"RefNumber\": \"kx-11\""));
    EXPECT_NE(std::string::npos, company.find("\"RefNumber\": \"kx-12\""));
    const size_t invoice = company.find("\"RefNumber\": \"kx-11\"");
    ASSERT_NE(std::string::npos, invoice);
    const std::string lines = company.substr(invoice, company.find("\"RefNumber\"", invoice + 1) - invoice);
    EXPECT_NE(std::string::npos, lines.find(profile.m_invoiceSettings.m_syncShippingLineItem)) << lines;
    EXPECT_NE(std::string::npos, lines.find(profile.m_invoiceSettings.m_syncTaxLineItem)) << lines;
    // Nothing QuickBooks refused. A look-up of the item the demo store's
    // "B-2" still names (gone from this company) answers "not found", which
    // is how the run learns the link is stale, not a refusal.
    const std::string journal = qbsim::Journal();
    for (size_t at = journal.find("statusSeverity=\\\"Error\\\""); at != std::string::npos;
         at = journal.find("statusSeverity=\\\"Error\\\"", at + 1)) {
        const size_t start = journal.rfind('<', at);
        const std::string status = journal.substr(start, at - start);
        EXPECT_NE(std::string::npos, status.find("statusCode=\\\"3120\\\""))
            << journal.substr(at > 1500 ? at - 1500 : 0, 2000);
    }
}

}  // namespace
