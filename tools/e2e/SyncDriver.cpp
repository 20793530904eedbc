// tandrel-e2e: sets a store up as the Add Store Wizard leaves it and runs
// one synchronization as the desktop program's automatic worker does, for
// scripts/run and the fault suite (tools/e2e/faults.py). Under Wine
// scripts/run lets Tandrel.exe itself synchronize: this tool then only
// follows the program's worker (watch) and ends the program from its
// notification-area menu (tray-exit); the fault suite, whose hundreds of
// runs cannot wait a minute each for the worker's first look, runs the
// program's worker function on a thread of its own (worker).
//
//   tandrel-e2e [--registry FILE] setup --url URL --login L --password P --qb-file F --log F [--store CODE]
//               [--profile "Product Sync Direction=2" ...] [--setting "QB XML Log=FILE" ...]
//   tandrel-e2e [--registry FILE] run [--force]
//   tandrel-e2e worker                      (Windows: the desktop program's own worker)
//   tandrel-e2e watch [--timeout S]         (Windows: follows a running Tandrel.exe's worker)
//   tandrel-e2e tray-exit [--timeout S]     (Windows: Exit from Tandrel.exe's notification-area menu)
//   tandrel-e2e [--registry FILE] show
//
// The Windows build reaches QuickBooks through COM (the request processor
// registered in the Wine prefix: tools/qbproxy in front of tools/qbsim) and
// the store through WinInet, and keeps the profile in the prefix's
// registry. The native build reaches both simulators through the test
// transports (QBSIM_DIR or QBSIM_ADDRESS names tools/qbsim) and keeps the
// in-memory registry in --registry FILE, written after every change.
//
// The native run reads the program settings as a synchronization started
// from the store list does, so the trace files they name ("QB XML Log",
// "Kestrine XML Log") are written; the desktop program's worker itself
// keeps their defaults and traces nothing.
//
// Exit status: 0 done (run: the synchronization succeeded), 1 the
// synchronization failed, 2 the command could not be carried out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/LinkedList.h"
#include "common/PaymentMethodMapping.h"
#include "common/ProgramSettings.h"
#include "common/Registry.h"
#include "common/RegistryApi.h"
#include "common/StoreEntry.h"
#include "common/StoreProfile.h"
#include "common/TextCompare.h"
#include "quickbooks/QBAccount.h"
#include "quickbooks/QBItem.h"
#include "quickbooks/QBSalesTaxCode.h"
#include "quickbooks/QBSession.h"
#include "store/StoreClient.h"
#include "support/QBSim.h"
#include "sync/SyncEngine.h"
#include "sync/SyncMessages.h"
#include "sync/SyncWindow.h"
#include "tools/e2e/RegistryFile.h"

#ifdef _WIN32
#include <windows.h>

#include "desktop/DesktopMessages.h"
#include "desktop/DesktopResource.h"
#include "desktop/win32/AutoSync.h"
#include "desktop/win32/SyncTransports.h"
#include "framework/win32/Wnd.h"
#endif

namespace {

// Whether the text is well-formed UTF-8 (plain ASCII included).
bool IsUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        i += length;
    }
    return true;
}

// The programs' texts are Windows-1252, except what a UTF-8 store sent,
// which they keep as it came; the terminal wants UTF-8.
void PrintLine(const std::string& text)
{
    std::printf("%s\n", IsUtf8(text) ? text.c_str() : qbsim::Cp1252ToUtf8(text).c_str());
    std::fflush(stdout);
}

// The owner window of the worker's runs: the engine posts after every
// record it wrote (and has saved the counters before); here each post
// prints the log lines written since the last one, so the run shows its
// progress as it goes.
class CDriverWindow : public CSyncWindow {
public:
    explicit CDriverWindow(const std::string& logPath) : m_logPath(logPath)
    {
        std::ifstream in(m_logPath, std::ios::binary | std::ios::ate);
        m_offset = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    }

    bool IsAttended() const override { return false; }
    bool HasOwner() const override { return true; }
    void SetStatus(const char*) override {}
    void ResetProgress(int) override {}
    void Step(double) override {}
    bool IsCancelled() const override { return false; }
    void PumpMessages() override {}
    bool AskConfigurationError(const char*) override { return false; }
    void ShowError(const char*) override {}
    void ShowCompletion(const int*, double, bool) override {}
    void PostRefresh(int notifyCode) override
    {
        ++m_refreshes;
        PrintNewLines();
    }

    void PrintNewLines()
    {
        std::ifstream in(m_logPath, std::ios::binary);
        if (!in)
            return;
        in.seekg(m_offset);
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof())
                break;  // a line still being written
            m_offset = in.tellg();
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find("] Starting Synchronization: ") != std::string::npos)
                ++m_starts;
            PrintLine("  | " + line);
        }
    }
    int Refreshes() const { return m_refreshes; }
    // The runs begun in the log since this window started following it.
    int Starts() const { return m_starts; }

private:
    std::string m_logPath;
    std::streamoff m_offset = 0;
    int m_refreshes = 0;
    int m_starts = 0;
};

struct Options {
    std::string registryFile;
    std::string command;
    std::string url, login, password, qbFile, logFile, storeCode, quillet;
    std::vector<std::string> profileValues;  // setup --profile "NAME=NUMBER"
    std::vector<std::string> settingTexts;   // setup --setting "NAME=TEXT" (the Settings dialog's files)
    bool force = false;
    int timeout = 600;  // seconds
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--registry")
            ok = value(options.registryFile);
        else if (arg == "--url")
            ok = value(options.url);
        else if (arg == "--login")
            ok = value(options.login);
        else if (arg == "--password")
            ok = value(options.password);
        else if (arg == "--qb-file")
            ok = value(options.qbFile);
        else if (arg == "--log")
            ok = value(options.logFile);
        else if (arg == "--store")
            ok = value(options.storeCode);
        else if (arg == "--quillet")
            ok = value(options.quillet);
        else if (arg == "--profile") {
            std::string setting;
            ok = value(setting) && setting.find('=') != std::string::npos;
            if (ok)
                options.profileValues.push_back(setting);
        }
        else if (arg == "--setting") {
            std::string setting;
            ok = value(setting) && setting.find('=') != std::string::npos;
            if (ok)
                options.settingTexts.push_back(setting);
        }
        else if (arg == "--force")
            options.force = true;
        else if (arg == "--timeout") {
            std::string seconds;
            ok = value(seconds) && std::atoi(seconds.c_str()) > 0;
            if (ok)
                options.timeout = std::atoi(seconds.c_str());
        }
        else if (options.command.empty() && arg[0] != '-')
            options.command = arg;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "tandrel-e2e: bad argument %s\n", arg.c_str());
            return false;
        }
    }
    return !options.command.empty();
}

const char* ListIDOfAccount(CQBAccountList& accounts, const char* fullName)
{
    for (CQBAccount* account = accounts.GetFirst(); account != nullptr; account = accounts.GetNext())
        if (TextEqualsNoCase(account->m_fullName, fullName))
            return account->m_header.m_listID;
    return nullptr;
}


// ---------------------------------------------------------------------------
// setup: what the Add Store Wizard's pages and its Finish leave in a new
// profile, with the order documents the Orders dialog would add, every
// QuickBooks choice stored by the ListID found in the company.

int Setup(const Options& options)
{
    if (options.url.empty() || options.qbFile.empty()) {
        std::fprintf(stderr, "tandrel-e2e setup: --url and --qb-file are required\n");
        return 2;
    }
    qbsim::CApartmentScope apartment;  // the wizard runs where OLE is initialized
    CProgramSettings settings;
    // A fresh set-up: earlier stores go.
    {
        CStoreProfileList old(1);
        LoadStoreProfiles(&settings, old);
        for (CStoreProfile* profile = old.GetFirst(); profile != nullptr; profile = old.GetNext())
            profile->DeleteFromRegistry();
    }
    settings.SaveStatistics();
    // The trace files, as the Settings dialog's OK leaves them.
    if (!options.settingTexts.empty()) {
        settings.Load();
        for (const std::string& setting : options.settingTexts) {
            const size_t eq = setting.find('=');
            const std::string name = setting.substr(0, eq);
            const ProgramSettingsText* found = nullptr;
            for (const ProgramSettingsText& text : kProgramTraceFiles)
                if (name == text.name)
                    found = &text;
            if (found == nullptr) {
                std::fprintf(stderr, "tandrel-e2e setup: no program setting \"%s\"\n", name.c_str());
                return 2;
            }
            settings.*(found->member) = setting.substr(eq + 1);
        }
        settings.Save();
    }

    CStoreProfile profile(&settings);
    profile.m_qbFile = options.qbFile;
    profile.m_logFile = options.logFile;
    profile.m_merchantUrl = options.url;
    profile.m_merchantLogin = options.login;
    profile.m_merchantPassword = options.password;

    // Company File page.
    CQBSession session(nullptr, "Kestrine", nullptr, qbsim::ProcessorFactory());
    if (!session.BeginSession(profile.m_qbFile.c_str(), 2)) {
        PrintLine(std::string("QuickBooks: ") + session.GetLastError());
        return 2;
    }
    // Store Login and Storefront pages.
    CStoreClient client(profile.m_merchantUrl.c_str(), "", profile.m_merchantLogin.c_str(),
                        profile.m_merchantPassword.c_str(), nullptr);
    client.HttpClient()->SetRequestFactory(qbsim::HttpRequestFactory());
    CStoreEntryList stores(1);
    client.LoadStoreList(&stores);
    CStoreEntry* chosen = nullptr;
    for (CStoreEntry* entry = stores.GetFirst(); entry != nullptr; entry = stores.GetNext())
        if (chosen == nullptr && (options.storeCode.empty() || options.storeCode == entry->code))
            chosen = entry;
    if (chosen == nullptr) {
        PrintLine(std::string("Kestrine: no store to choose. ") + client.ErrorText());
        return 2;
    }
    profile.m_merchantCode = chosen->code;
    profile.m_merchantName = chosen->name;
    // Synchronized Items page: everything; Order Synchronization Style: invoices.
    profile.m_orderSyncFlags = 1;
    profile.m_productSyncFlags = 19;
    profile.m_customerSyncFlags = 19;
    CPaymentMethodMapping* byDefault = profile.GetDefaultPaymentMapping();
    byDefault->m_recordType = ORDER_INVOICE;

    // Finish.
    CQBAccountList accounts(1);
    CQBSalesTaxCodeList taxCodes(1);
    if (!session.QueryAccounts(&accounts) || !session.QuerySalesTaxCodes(&taxCodes)) {
        PrintLine(std::string("QuickBooks: ") + session.GetLastError());
        return 2;
    }
    if (const char* id = ListIDOfAccount(accounts, "Cost of Goods Sold"))
        profile.m_productAccountCogs = id;
    if (const char* id = ListIDOfAccount(accounts, "Inventory Asset"))
        profile.m_productAccountAsset = id;
    for (const char* income : {"Sales:Merchandise", "Merchandise Sales", "Sales"}) {
        if (const char* id = ListIDOfAccount(accounts, income)) {
            profile.m_productAccountIncome = id;
            break;
        }
    }
    const char* receivables = ListIDOfAccount(accounts, "Accounts Receivable");
    const char* undeposited = ListIDOfAccount(accounts, "Undeposited Funds");
    byDefault->m_account = receivables ? receivables : "";
    for (CQBSalesTaxCode* code = taxCodes.GetFirst(); code != nullptr; code = taxCodes.GetNext()) {
        if (TextEqualsNoCase(code->m_name, "Non"))
            profile.m_productNonTaxableTaxCode = code->m_header.m_listID;
        else if (TextEqualsNoCase(code->m_name, "Tax"))
            profile.m_productTaxableTaxCode = code->m_header.m_listID;
    }
    std::string items[4];
    const char* itemNames[4] = {"kx-shipping", "kx-other", "kx-tax-invoice", "kx-tax-item"};
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<CQBItem> item(session.FindItemByName(itemNames[i], 0));
        if (!item) {
            PrintLine(std::string("QuickBooks: the company has no item ") + itemNames[i] + ". " +
                      session.GetLastError());
            return 2;
        }
        items[i] = item->m_header.m_listID;
    }
    for (int type = ORDER_INVOICE; type <= ORDER_SALES_ORDER; ++type) {
        COrderSettings& block = profile.GetOrderSettings(type);
        block.m_prefix = "kx-";
        block.m_syncTerms = 1;
        block.m_syncShipping = 1;
        block.m_syncShippingCreateInvoiceLine = 1;
        block.m_syncShippingLineItem = items[0];
        block.m_syncOtherCharges = 1;
        block.m_syncOtherChargeLineItem = items[1];
        block.m_syncTax = 1;
        block.m_syncTaxInvoice = items[2];
        block.m_syncTaxLineItem = items[3];
    }
    // The Orders dialog: card payments become sales receipts, purchase
    // orders sales orders, everything else invoices.
    for (const char* card : {"Visa", "MasterCard", "American Express"})
        profile.m_paymentMappings.Add(new CPaymentMethodMapping(card, ORDER_SALES_RECEIPT, undeposited ? undeposited : ""),
                                      LIST_TAIL);
    profile.m_paymentMappings.Add(new CPaymentMethodMapping("Purchase Order", ORDER_SALES_ORDER, ""), LIST_TAIL);
    // Properties: synchronize automatically, due again at each look of the
    // worker (an interval of 0 minutes), so that the run can be repeated
    // at once.
    profile.m_autoSyncEnabled = 1;
    profile.m_autoSyncType = 2;
    profile.m_autoSyncInterval = 0;

    // The Properties dialog's choices a scenario names (directions, conflict
    // rules, flags), by their registry names.
    for (const std::string& setting : options.profileValues) {
        const size_t equals = setting.find('=');
        const std::string name = setting.substr(0, equals);
        const int number = std::atoi(setting.c_str() + equals + 1);
        const struct {
            const char* name;
            int CStoreProfile::*member;
        } kSettable[] = {
            {"Product Sync Flags", &CStoreProfile::m_productSyncFlags},
            {"Product Sync Resolution", &CStoreProfile::m_productSyncResolution},
            {"Product Sync Direction", &CStoreProfile::m_productSyncDirection},
            {"Customer Sync Flags", &CStoreProfile::m_customerSyncFlags},
            {"Customer Sync Resolution", &CStoreProfile::m_customerSyncResolution},
            {"Customer Sync Direction", &CStoreProfile::m_customerSyncDirection},
            {"Order Sync Flags", &CStoreProfile::m_orderSyncFlags},
            {"Order Detect Out of Sequence", &CStoreProfile::m_orderDetectOutOfSequence},
        };
        bool known = false;
        for (const auto& entry : kSettable) {
            if (name == entry.name) {
                profile.*entry.member = number;
                known = true;
            }
        }
        // A document's own settings (the order-document settings dialog),
        // as "Sales Order Settings\Sync Tax".
        const struct {
            const char* name;
            int COrderSettings::*member;
        } kBlockSettable[] = {
            {"Sync Tax", &COrderSettings::m_syncTax},
            {"Sync Other Charges", &COrderSettings::m_syncOtherCharges},
        };
        const char* const kBlocks[] = {"Invoice Settings", "Sales Receipt Settings", "Sales Order Settings"};
        for (int type = ORDER_INVOICE; type <= ORDER_SALES_ORDER; ++type) {
            for (const auto& entry : kBlockSettable) {
                if (name == std::string(kBlocks[type]) + "\\" + entry.name) {
                    profile.GetOrderSettings(type).*entry.member = number;
                    known = true;
                }
            }
        }
        if (!known) {
            std::fprintf(stderr, "tandrel-e2e setup: no profile value \"%s\" to set\n", name.c_str());
            return 2;
        }
    }

    // The wizard's Finish saves the schema version with the profile: a
    // profile made today never runs the upgrade of older layouts.
    int32_t saved = profile.Save();
    if (saved == kRegOk)
        saved = profile.SaveVersion();
    if (saved != kRegOk) {
        std::fprintf(stderr, "tandrel-e2e setup: the profile could not be saved (%d)\n", static_cast<int>(saved));
        return 2;
    }
    std::string errors;
    profile.Validate(errors);
    PrintLine("Store \"" + profile.m_merchantName + "\" (" + profile.m_merchantCode + ") set up, id " +
              profile.GetStoreCode() + (errors.empty() ? std::string() : ", configuration errors:\n" + errors));
    return 0;
}

// ---------------------------------------------------------------------------
// run: the automatic worker's pass over the stores.

void PrintCounters(CProgramSettings& settings)
{
    settings.LoadStatistics();
    char text[512];
    std::snprintf(text, sizeof text,
                  "counters: products added to QB %d, updated in QB %d, added to Kestrine %d, updated in Kestrine %d; "
                  "customers added to QB %d, updated in QB %d, added to Kestrine %d, updated in Kestrine %d; "
                  "orders %d, total %.2f",
                  settings.m_productsAddedToQB, settings.m_productsUpdatedInQB, settings.m_productsAddedToStore,
                  settings.m_productsUpdatedInStore, settings.m_customersAddedToQB, settings.m_customersUpdatedInQB,
                  settings.m_customersAddedToStore, settings.m_customersUpdatedInStore, settings.m_ordersDownloaded,
                  settings.m_orderTotal);
    PrintLine(text);
    PrintLine("last product: " + settings.m_lastProduct);
    PrintLine("last customer: " + settings.m_lastCustomer);
    PrintLine("last order: " + settings.m_lastOrder);
}

int Run(const Options& options)
{
    qbsim::CApartmentScope apartment;  // the worker's own COM apartment
    // The program settings as a synchronization started from the store list
    // reads them: "QB XML Log" and "Kestrine XML Log" are traced here too.
    CProgramSettings settings;
    settings.Load();
    CStoreProfileList profiles(1);
    LoadStoreProfiles(&settings, profiles);
    int result = 2;
    bool anySucceeded = false;
    for (CStoreProfile* profile = profiles.GetFirst(); profile != nullptr; profile = profiles.GetNext()) {
        if (!profile->m_autoSyncEnabled)
            continue;
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        const int64_t last = ParseIsoTime(profile->m_lastSynchronization.c_str());
        const int64_t unit = profile->m_autoSyncType == 0 ? 86400 : profile->m_autoSyncType == 1 ? 3600 : 60;
        const bool due = now >= last + unit * profile->m_autoSyncInterval;
        if (!due && !options.force) {
            PrintLine("Store \"" + profile->m_merchantName + "\" is not due yet.");
            continue;
        }
        PrintLine("Synchronizing store \"" + profile->m_merchantName + "\"" + (due ? "" : " (not due; forced)"));
        settings.LoadStatistics();
        CDriverWindow window(profile->m_logFile);
        auto engine = std::make_unique<CSyncEngine>(*profile, &window, REFRESH_RELOAD_COUNTERS | REFRESH_SHOW_COUNTERS);
        engine->SetTransports(qbsim::ProcessorFactory(), qbsim::HttpRequestFactory());
        const int ran = RunAndStamp(*engine);
        if (ran == 1)
            anySucceeded = true;
        engine.reset();
        window.PrintNewLines();
        PrintLine(ran == 1 ? "Synchronization succeeded." : "Synchronization FAILED (see the log above).");
        result = ran == 1 ? (result == 1 ? 1 : 0) : 1;
    }
    if (anySucceeded)
        PrintLine("(store list refreshed)");
    PrintCounters(settings);
    return result;
}

#ifdef _WIN32
// The desktop program's own worker (AutoSyncThreadProc) on its thread, with
// this window standing where the store list dialog stands: it prints the
// log lines of each store's run whenever the engine's refresh arrives.
class CWorkerOwner : public CWnd {
public:
    CWorkerOwner()
    {
        RegisterWindowClass("Tandrel.E2E.WorkerOwner", 0, nullptr, nullptr, nullptr);
        CreateEx(0, "Tandrel.E2E.WorkerOwner", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
    }
    std::vector<std::unique_ptr<CDriverWindow>> m_logs;  // one per store, in registry order
    bool m_refreshed = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_AUTOSYNC_STARTED:
            PrintLine("(worker: a store's run starts)");
            return 0;
        case WM_AUTOSYNC_FINISHED:
            PrintAll();
            PrintLine("(worker: the store's run has finished)");
            return 0;
        case WM_SYNC_REFRESH:
            PrintAll();
            if (wParam == (REFRESH_STORE_LIST | REFRESH_RELOAD_COUNTERS | REFRESH_SHOW_COUNTERS))
                m_refreshed = true;
            return 0;
        default:
            return CWnd::WindowProc(message, wParam, lParam);
        }
    }
    void PrintAll()
    {
        for (auto& log : m_logs)
            log->PrintNewLines();
    }
};

int RunDesktopWorker()
{
    CProgramSettings settings;
    CStoreProfileList before(1);
    LoadStoreProfiles(&settings, before);
    CWorkerOwner owner;
    std::vector<std::string> stamps;
    for (CStoreProfile* profile = before.GetFirst(); profile != nullptr; profile = before.GetNext()) {
        owner.m_logs.push_back(std::make_unique<CDriverWindow>(profile->m_logFile));
        stamps.push_back(profile->m_lastSynchronization);
    }
    // The run's end is told by a new stamp, and stamps have whole seconds: a
    // run begun in the second of the last stamp could end with the same text.
    for (const std::string& stamp : stamps) {
        const int64_t last = ParseIsoTime(stamp.c_str());
        for (int waited = 0; last > 0 && static_cast<int64_t>(std::time(nullptr)) <= last && waited < 40; ++waited)
            Sleep(50);
    }
    PrintLine("The automatic worker of Tandrel (AutoSyncThreadProc) runs on its own thread:");
    SetSyncTransports(nullptr, nullptr);  // the real ones: COM and WinInet
    HANDLE thread = CreateThread(nullptr, 0, AutoSyncThreadProc, &owner, 0, nullptr);
    if (thread == nullptr) {
        std::fprintf(stderr, "tandrel-e2e: the worker thread could not be started\n");
        return 2;
    }
    // The user-interface thread's loop: the worker sends and posts to the owner.
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (woke == WAIT_OBJECT_0)
            break;
    }
    CloseHandle(thread);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    for (auto& log : owner.m_logs)
        log->PrintNewLines();

    // A successful run is stamped: that is all the worker leaves behind.
    CStoreProfileList after(1);
    LoadStoreProfiles(&settings, after);
    int result = 2;
    size_t index = 0;
    for (CStoreProfile* profile = after.GetFirst(); profile != nullptr; profile = after.GetNext(), ++index) {
        if (!profile->m_autoSyncEnabled)
            continue;
        const bool stamped = index < stamps.size() && profile->m_lastSynchronization != stamps[index];
        PrintLine(stamped ? "Synchronization succeeded." : "Synchronization FAILED (see the log above).");
        result = stamped ? (result == 1 ? 1 : 0) : 1;
    }
    if (owner.m_refreshed)
        PrintLine("(store list refreshed)");
    PrintCounters(settings);
    return result;
}

// ---------------------------------------------------------------------------
// download-orders: what a user does in QuickBooks' File menu. Quillet is
// registered as an installation registers it, QuickBooks learns the
// callback class from the subscription, the simulator fires the menu event
// (tools/qbevent COM-starts Quillet -Embedding), and the user answers the
// Download Orders dialog with OK ("all new orders") and the completion
// dialog with OK; the program then ends by itself.

HWND WaitForTopWindow(const char* caption, int milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        HWND found = FindWindowA(nullptr, caption);
        if (found != nullptr && IsWindowVisible(found))
            return found;
        if (GetTickCount() - start > static_cast<DWORD>(milliseconds))
            return nullptr;
        Sleep(50);
    }
}

BOOL CALLBACK CollectChildText(HWND child, LPARAM data)
{
    char text[512] = "";
    GetWindowTextA(child, text, sizeof text);
    if (text[0] != '\0' && IsWindowVisible(child)) {
        std::string& all = *reinterpret_cast<std::string*>(data);
        all += std::string(all.empty() ? "" : " | ") + text;
    }
    return TRUE;
}

std::string TextsOf(HWND window)
{
    std::string all;
    EnumChildWindows(window, CollectChildText, reinterpret_cast<LPARAM>(&all));
    return all;
}

bool RunAndWait(const std::string& commandLine, DWORD milliseconds)
{
    std::string line = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    const bool ended = WaitForSingleObject(process.hProcess, milliseconds) == WAIT_OBJECT_0;
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return ended && code == 0;
}

int DownloadOrders(const Options& options)
{
    if (options.quillet.empty() || options.qbFile.empty()) {
        std::fprintf(stderr, "tandrel-e2e download-orders: --quillet and --qb-file are required\n");
        return 2;
    }
    if (!RunAndWait("\"" + options.quillet + "\" /RegServer", 30000)) {
        std::fprintf(stderr, "tandrel-e2e: Quillet.exe /RegServer failed\n");
        return 1;
    }
    PrintLine("Quillet.exe /RegServer: registered.");
    if (!qbsim::UseInThisProcess()) {
        std::fprintf(stderr, "tandrel-e2e: no QuickBooks simulator (QBSIM_ADDRESS)\n");
        return 2;
    }
    qbsim::CApartmentScope apartment;
    {
        CQBSession session(nullptr, "Kestrine", nullptr);
        session.DeleteUIExtension();
        if (session.AddUIExtension() != 1) {
            std::fprintf(stderr, "tandrel-e2e: AddUIExtension failed: %s\n", std::string(session.GetLastError()).c_str());
            return 1;
        }
    }
    PrintLine("Subscribed the File-menu items (AddUIExtension).");
    std::string escaped;
    for (char c : options.qbFile) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    qbsim::Reply fired =
        qbsim::Control("fire_event", "{\"tag\": \"DownloadOrders\", \"company_file\": \"" + escaped + "\"}");
    if (!fired.ok) {
        std::fprintf(stderr, "tandrel-e2e: fire_event failed: %s %s\n", fired.error.c_str(), fired.result.c_str());
        return 1;
    }
    PrintLine("QuickBooks fired the DownloadOrders menu event: " + fired.result);
    HWND dialog = WaitForTopWindow("Vant Tandrel: Download Orders", 30000);
    if (dialog == nullptr) {
        std::fprintf(stderr, "tandrel-e2e: Quillet showed no Download Orders dialog\n");
        return 1;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(dialog, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    PrintLine("Quillet shows [Vant Tandrel: Download Orders] " + TextsOf(dialog));
    PrintLine("  -> OK (all new orders)");
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    HWND complete = WaitForTopWindow("Synchronization Complete", 120000);
    if (complete == nullptr) {
        std::fprintf(stderr, "tandrel-e2e: no Synchronization Complete dialog\n");
        if (process != nullptr)
            CloseHandle(process);
        return 1;
    }
    PrintLine("Quillet shows [Synchronization Complete] " + TextsOf(complete));
    PrintLine("  -> OK");
    PostMessageA(complete, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    bool ended = true;
    if (process != nullptr) {
        ended = WaitForSingleObject(process, 15000) == WAIT_OBJECT_0;
        CloseHandle(process);
    }
    PrintLine(ended ? "Quillet ended by itself." : "Quillet did NOT end.");
    return ended ? 0 : 1;
}

// ---------------------------------------------------------------------------
// watch: follows the automatic worker of a running Tandrel.exe in the same
// prefix. The worker first looks at the stores a minute after the program
// starts and then every minute; a store whose interval is 0 is due at each
// look. Prints the store logs' new lines as they come; the run has ended
// when every automatically synchronized store carries a new "Last
// Synchronization" (a successful run is stamped) or, for a store whose run
// failed and is therefore not stamped, when the worker's next look begins a
// further run in its log.

struct WatchedStore {
    std::string key;
    std::string name;
    std::string stamp;
    std::unique_ptr<CDriverWindow> log;
    int result = -1;  // -1 running or not begun, 0 succeeded, 1 failed
};

int Watch(const Options& options)
{
    CProgramSettings settings;
    std::vector<WatchedStore> stores;
    {
        CStoreProfileList profiles(1);
        LoadStoreProfiles(&settings, profiles);
        for (CStoreProfile* profile = profiles.GetFirst(); profile != nullptr; profile = profiles.GetNext()) {
            if (!profile->m_autoSyncEnabled)
                continue;
            WatchedStore store;
            store.key = profile->GetStoreCode();
            store.name = profile->m_merchantName;
            store.stamp = profile->m_lastSynchronization;
            store.log = std::make_unique<CDriverWindow>(profile->m_logFile);
            stores.push_back(std::move(store));
        }
    }
    if (stores.empty()) {
        PrintLine("No store is synchronized automatically.");
        return 2;
    }
    PrintLine("Waiting for Tandrel's automatic worker (its first look comes a minute after the program starts):");
    const DWORD start = GetTickCount();
    size_t open = stores.size();
    while (open > 0) {
        CStoreProfileList profiles(1);
        LoadStoreProfiles(&settings, profiles);
        for (WatchedStore& store : stores) {
            if (store.result >= 0)
                continue;
            store.log->PrintNewLines();
            std::string stamp = store.stamp;
            for (CStoreProfile* profile = profiles.GetFirst(); profile != nullptr; profile = profiles.GetNext())
                if (profile->GetStoreCode() == store.key)
                    stamp = profile->m_lastSynchronization;
            if (stamp != store.stamp) {
                store.log->PrintNewLines();
                PrintLine("Synchronization of \"" + store.name + "\" succeeded: \"Last Synchronization\" is now " +
                          stamp + ".");
                store.stamp = stamp;
                store.result = 0;
                --open;
            } else if (store.log->Starts() >= 2) {
                PrintLine("Synchronization of \"" + store.name +
                          "\" FAILED: not stamped, and the worker's next look runs it again (see the log above).");
                store.result = 1;
                --open;
            }
        }
        if (open == 0)
            break;
        if (GetTickCount() - start > static_cast<DWORD>(options.timeout) * 1000) {
            PrintLine("No end of the run within " + std::to_string(options.timeout) + " seconds.");
            return 1;
        }
        Sleep(200);
    }
    PrintCounters(settings);
    int result = 0;
    for (const WatchedStore& store : stores)
        result = store.result != 0 ? 1 : result;
    return result;
}

// ---------------------------------------------------------------------------
// tray-exit: ends a running Tandrel.exe as a user does: a right click on its
// notification-area icon (the shell then posts the icon's callback message
// to the icon's window, with the mouse message), and in the menu that
// appears the item "E&xit", reached by its text. The program then waits
// for a running worker and ends.

struct MenuWindowSearch {
    DWORD thread;
    HWND found;
};

BOOL CALLBACK FindMenuWindow(HWND window, LPARAM data)
{
    MenuWindowSearch& search = *reinterpret_cast<MenuWindowSearch*>(data);
    char name[32] = "";
    GetClassNameA(window, name, sizeof name);
    if (std::strcmp(name, "#32768") == 0 && IsWindowVisible(window) &&
        GetWindowThreadProcessId(window, nullptr) == search.thread) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

std::vector<std::string> MenuTexts(HMENU menu)
{
    std::vector<std::string> texts;
    const int count = menu != nullptr ? GetMenuItemCount(menu) : -1;
    for (int i = 0; i < count; ++i) {
        char text[256] = "";
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        texts.push_back(text);
    }
    return texts;
}

// The items of the menu on the screen. Windows answers them from the menu
// window itself; Wine keeps a menu's items in its owner's process, and
// there they are read from the program's own menu resource, whose first
// pop-up is what the icon's menu shows.
std::vector<std::string> ShownMenuTexts(HWND menuWindow, HANDLE process, std::string& source)
{
    HMENU shown = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
    std::vector<std::string> texts = MenuTexts(shown);
    if (!texts.empty()) {
        source = "the menu window";
        return texts;
    }
    char path[MAX_PATH] = "";
    DWORD size = sizeof path;
    if (!QueryFullProcessImageNameA(process, 0, path, &size))
        return texts;
    HMODULE image = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (image == nullptr)
        return texts;
    HMENU menu = LoadMenuA(image, MAKEINTRESOURCEA(IDR_TRAY_MENU));
    texts = MenuTexts(GetSubMenu(menu, 0));
    if (menu != nullptr)
        DestroyMenu(menu);
    FreeLibrary(image);
    source = "the program's menu resource";
    return texts;
}

void PostKey(HWND window, UINT key)
{
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}

int TrayExit(const Options& options)
{
    HWND tray = FindWindowA("Tandrel.TrayWnd", nullptr);
    if (tray == nullptr) {
        std::fprintf(stderr, "tandrel-e2e tray-exit: Tandrel is not running (no tray window)\n");
        return 2;
    }
    DWORD processId = 0;
    const DWORD thread = GetWindowThreadProcessId(tray, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) {
        std::fprintf(stderr, "tandrel-e2e tray-exit: cannot open Tandrel's process\n");
        return 2;
    }
    PrintLine("Right click on Tandrel's notification-area icon.");
    PostMessageA(tray, WM_TRAY_NOTIFY, TRAY_ICON_UID, WM_RBUTTONDOWN);
    PostMessageA(tray, WM_TRAY_NOTIFY, TRAY_ICON_UID, WM_RBUTTONUP);
    MenuWindowSearch search = {thread, nullptr};
    const DWORD start = GetTickCount();
    while (search.found == nullptr && GetTickCount() - start < 10000) {
        EnumWindows(FindMenuWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr)
            Sleep(50);
    }
    bool chosen = false;
    if (search.found != nullptr) {
        std::string source;
        const std::vector<std::string> texts = ShownMenuTexts(search.found, process, source);
        std::string shown;
        int exitAt = -1;
        for (size_t i = 0; i < texts.size(); ++i) {
            shown += (i ? " | " : "") + texts[i];
            if (texts[i] == "E&xit")
                exitAt = static_cast<int>(i);
        }
        PrintLine("Tandrel shows its menu: " + shown + " (items read from " + source + ")");
        if (exitAt >= 0) {
            // From no selection, each Down moves to the next item; Enter
            // chooses the selected one, as a click on it does.
            PrintLine("  -> E&xit");
            for (int i = 0; i <= exitAt; ++i)
                PostKey(search.found, VK_DOWN);
            PostKey(search.found, VK_RETURN);
            chosen = true;
        } else {
            PrintLine("The menu has no item \"E&xit\"; it is closed again.");
            PostKey(search.found, VK_ESCAPE);
        }
    }
    if (!chosen) {
        PrintLine("No menu to choose from: the Exit item's command goes to the tray window directly.");
        PostMessageA(tray, WM_COMMAND, MAKEWPARAM(ID_TRAY_EXIT, 0), 0);
    }
    const bool ended = WaitForSingleObject(process, static_cast<DWORD>(options.timeout) * 1000) == WAIT_OBJECT_0;
    CloseHandle(process);
    PrintLine(ended ? "Tandrel has ended." : "Tandrel did NOT end.");
    return ended ? 0 : 1;
}
#endif

int Show()
{
    CProgramSettings settings;
    PrintCounters(settings);
    CStoreProfileList profiles(1);
    LoadStoreProfiles(&settings, profiles);
    for (CStoreProfile* profile = profiles.GetFirst(); profile != nullptr; profile = profiles.GetNext()) {
        PrintLine("store " + profile->m_merchantCode + " id " + profile->GetStoreCode());
        PrintLine("  Last Order: " + std::to_string(profile->m_lastOrder));
        PrintLine("  Last Synchronization: " + profile->m_lastSynchronization);
        PrintLine("  Product Sync Flags: " + std::to_string(profile->m_productSyncFlags) +
                  ", Customer Sync Flags: " + std::to_string(profile->m_customerSyncFlags));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: tandrel-e2e [--registry FILE] setup|run|worker|watch|tray-exit|download-orders|show [options]\n");
        return 2;
    }
#ifndef _WIN32
    if (options.registryFile.empty()) {
        std::fprintf(stderr, "tandrel-e2e: the native build keeps its registry in --registry FILE\n");
        return 2;
    }
    if (!qbsim::UseInThisProcess()) {
        std::fprintf(stderr, "tandrel-e2e: no QuickBooks simulator (QBSIM_DIR or QBSIM_ADDRESS)\n");
        return 2;
    }
#endif
    if (!options.registryFile.empty() && !LoadRegistryFile(Registry(), options.registryFile)) {
        std::fprintf(stderr, "tandrel-e2e: cannot read %s\n", options.registryFile.c_str());
        return 2;
    }
    std::unique_ptr<CWriteThroughRegistry> writeThrough;
    if (!options.registryFile.empty()) {
        writeThrough.reset(new CWriteThroughRegistry(Registry(), options.registryFile));
        SetRegistryApi(writeThrough.get());
    }
    int result;
    if (options.command == "setup")
        result = Setup(options);
    else if (options.command == "run")
        result = Run(options);
#ifdef _WIN32
    else if (options.command == "worker")
        result = RunDesktopWorker();
    else if (options.command == "download-orders")
        result = DownloadOrders(options);
    else if (options.command == "watch")
        result = Watch(options);
    else if (options.command == "tray-exit")
        result = TrayExit(options);
#endif
    else if (options.command == "show")
        result = Show();
    else {
        std::fprintf(stderr, "tandrel-e2e: unknown command %s\n", options.command.c_str());
        return 2;
    }
    if (writeThrough) {
        SetRegistryApi(nullptr);
        if (!writeThrough->Healthy() || !SaveRegistryFile(Registry(), options.registryFile)) {
            std::fprintf(stderr, "tandrel-e2e: cannot write %s\n", options.registryFile.c_str());
            return 2;
        }
    }
    return result;
}
