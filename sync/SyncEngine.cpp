#include "sync/SyncEngine.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/ErrorText.h"
#include "common/FieldMapping.h"
#include "common/IsoTime.h"
#include "common/PlatformHooks.h"
#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "common/TextCompare.h"
#include "store/StoreStatus.h"

namespace {

// Every formatted log or error text fits here; longer texts are cut.
const int kTextSize = 8192;

}  // namespace

int64_t ParseIsoTime(const char* text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, end = 0;
    const int read =
        std::sscanf(text, "%d-%d-%dT%d:%d:%d%n", &year, &month, &day, &hour, &minute, &second, &end);
    // A hand-edited or damaged date must not become a cut-off far in the
    // future (every record would be skipped) nor wrap: it reads as "never",
    // so the passes skip nothing.
    if (read < 3 || year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 60)
        return 0;
    // QuickBooks' times and our stamps carry their UTC offset: read as local
    // times, an edit made after the clocks went back would read as older
    // than a stamp taken in the hour before.
    const char* offset = read == 6 ? text + end : "";
    if (*offset != '+' && *offset != '-' && *offset != 'Z' && *offset != 'z')
        offset = "";
    int64_t seconds = 0;
    return FieldsToSeconds(year, month, day, hour, minute, second, offset, &seconds) ? seconds : 0;
}

CSyncEngine::CSyncEngine(CStoreProfile& profile, CSyncWindow* window, int notifyCode)
    : m_profile(profile),
      m_pairs(profile),
      m_window(window),
      m_notifyCode(notifyCode),
      m_qbFactory(nullptr),
      m_httpFactory(nullptr),
      m_counters(),
      m_orderTotal(0),
      m_nonFatalError(0),
      m_cancelled(false),
      m_traceSecrets(std::make_shared<CTraceSecrets>())
{
    m_traceSecrets->Add(profile.m_merchantPassword);
    const char* storeId = profile.GetStoreCode().c_str();
    std::snprintf(m_syncIdName, sizeof m_syncIdName, "SyncID-%.24s", storeId);
    std::snprintf(m_syncIvName, sizeof m_syncIvName, "SyncIV-%.24s", storeId);
    std::snprintf(m_syncCiName, sizeof m_syncCiName, "SyncCI-%.24s", storeId);
}

CSyncEngine::~CSyncEngine()
{
    // Whatever the operation and however it ended, its writes' outcomes are
    // known now (a write that got no answer was kept as such).
    try {
        m_pairs.Through();
    } catch (const std::bad_alloc&) {
    }
    CloseLog();
    m_store.reset();
    m_session.reset();
}

void CSyncEngine::SetTransports(CQBProcessorFactory* qb, CHttpRequestFactory* http)
{
    m_qbFactory = qb;
    m_httpFactory = http;
}

CProgramSettings& CSyncEngine::Settings()
{
    return *m_profile.GetSettings();
}

// ---- the run ----

int CSyncEngine::Run()
{
    try {
        return RunSteps();
    } catch (const std::bad_alloc&) {
        // A run that runs out of memory (a store's reply too large for what
        // is left, say) fails like any other; the program goes on.
        ReportError("Synchronization stopped: out of memory");
        try {
            if (m_switchedMaintenance && m_store && !m_store->EndMaintenance())
                Log("Unable to switch Kestrine maintenance mode off: %s", m_store->ErrorText());
        } catch (const std::bad_alloc&) {
        }
        return 0;
    }
}

int CSyncEngine::RunSteps()
{
    m_nonFatalError = 0;
    m_switchedMaintenance = false;
    m_refusedProductLinks.clear();
    m_refusedCustomerLinks.clear();
    m_keptProductLinks.clear();
    m_stockMarks.clear();
    m_pairs.NewRun();
    m_phasesBegun = 0;
    m_fullScanForNextRun = 0;
    m_bundlesOfComponent.clear();
    m_componentsWritten.clear();
    m_keptCustomerLinks.clear();
    OpenLog();
    Log("Starting Synchronization: %.200s", m_profile.m_merchantName.c_str());
    Pump();
    if (!CheckConfiguration())
        return 0;
    if (!ConnectQuickBooks())
        return 0;
    if (!ConnectStore())
        return 0;

    const bool maintenance = m_profile.m_merchantMaintenanceMode != 0;
    m_switchedMaintenance = maintenance;
    if (maintenance && !m_store->BeginMaintenance())
        Log("Unable to switch Kestrine maintenance mode on: %s", m_store->ErrorText());
    UpgradeProfileSchema();
    const int completed = UpgradeConnectorModule() && RunPhases();
    if (completed)
        Log("End Synchronization: %.200s", m_profile.m_merchantName.c_str());
    m_switchedMaintenance = false;
    if (maintenance && !m_store->EndMaintenance())
        Log("Unable to switch Kestrine maintenance mode off: %s", m_store->ErrorText());
    if (!completed)
        return 0;
    if (IsAttended())
        ShowCompletion();
    Settings().SaveStatistics();
    return 1;
}

int CSyncEngine::RunPhases()
{
    // The definitions may exist already; either way the run goes on.
    m_session->EnsureDataExtDefs(m_syncIdName, m_syncIvName, m_syncCiName);
    if (IsAttended())
        m_window->ResetProgress(300);
    // Before any phase can add a record a lost add may have made already.
    if (!Cancelled() && !SettlePendingAdds())
        return 0;
    return SyncOrders() && SyncProducts() && SyncCustomers();
}

int RunAndStamp(CSyncEngine& engine)
{
    struct tm started;
    LocalNow(&started);
    const int result = engine.Run();
    if (result == 1 && !engine.WasCancelled()) {
        CStoreProfile& profile = engine.Profile();
        profile.StampLastSynchronization(started);
        profile.SaveSyncState();
    }
    return result;
}

bool CSyncEngine::WasCancelled() const
{
    return m_cancelled || (IsAttended() && m_window->IsCancelled());
}

int CSyncEngine::CheckConfiguration()
{
    std::string errors;
    if (m_profile.Validate(errors))
        return 1;
    if (!IsAttended()) {
        // The whole error list, however long: the log is all an unattended
        // run leaves for the user.
        WriteLogLine(("Unable to perform unattended synchronization: Configuration Error: " + errors).c_str());
        return 0;
    }
    const std::string question = "One or more configuration errors may prevent proper synchronization:\n\n" + errors +
                                 "\nPress OK to continue, or Cancel to abort synchronization";
    return m_window->AskConfigurationError(question.c_str()) ? 1 : 0;
}

namespace {

// A custom field that a store customer's password goes to, or comes from,
// holds that password in every request and response about the customer;
// so does an ordinary field of the customer, in whichever record element
// QuickBooks is sent it or answers it. The trace masks them all.
void MaskPasswordFields(CQBSession& session, CFieldMappingList& customers)
{
    for (CFieldMapping* mapping = customers.GetFirst(); mapping != nullptr; mapping = customers.GetNext()) {
        if (!TextEqualsNoCase(mapping->GetStoreField(), "password"))
            continue;
        std::string parent, element;
        if ((mapping->m_flags & MAP_QB_CUSTOM) != 0) {
            session.AddSecretCustomField(mapping->GetQBName());
        } else if (CQBCustomer::FieldElement(mapping->GetQBField(), &parent, &element)) {
            if (!parent.empty()) {
                session.AddSecretElement(parent, element);
            } else {
                for (const char* record : {"CustomerAdd", "CustomerMod", "CustomerRet"})
                    session.AddSecretElement(record, element);
            }
        }
    }
}

}  // namespace

int CSyncEngine::ConnectQuickBooks()
{
    if (m_session)
        return 1;
    const std::string& trace = Settings().m_qbXmlLog;
    auto session = std::make_unique<CQBSession>(nullptr, "Kestrine", trace.empty() ? nullptr : trace.c_str(),
                                                m_qbFactory);
    MaskPasswordFields(*session, m_profile.GetFieldMappings(MAPPINGS_CUSTOMERS));
    session->UseTraceSecrets(m_traceSecrets);
    if (!session->BeginSession(m_profile.m_qbFile.c_str(), 2)) {
        ReportError("%s", session->GetLastError());
        return 0;
    }
    m_session = std::move(session);
    return 1;
}

int CSyncEngine::ConnectStore()
{
    if (m_store)
        return 1;
    const std::string& trace = Settings().m_storeXmlLog;
    m_store = std::make_unique<CStoreClient>(m_profile.m_merchantUrl.c_str(), m_profile.m_merchantCode.c_str(),
                                             m_profile.m_merchantLogin.c_str(), m_profile.m_merchantPassword.c_str(),
                                             trace.empty() ? nullptr : trace.c_str());
    if (m_httpFactory != nullptr)
        m_store->HttpClient()->SetRequestFactory(m_httpFactory);
    m_store->UseTraceSecrets(m_traceSecrets);
    TellStoreQuickBooksLimits();
    return 1;
}

int CSyncEngine::UpgradeProfileSchema()
{
    const double stored = m_profile.m_version;
    double version = stored;
    // Each request's result is ignored: a definition renamed or assigned by
    // an earlier, interrupted upgrade refuses the second time.
    if (version < 1.1) {
        m_session->RenameDataExtDef("Kestrine ID", m_syncIdName);
        m_session->RenameDataExtDef("Kestrine Inventory", m_syncIvName);
        m_session->RenameDataExtDef("Kestrine Company ID", m_syncCiName);
        version = 1.1;
    }
    if (version < 1.11) {
        m_session->AssignDataExtDef(m_syncIdName, "Invoice");
        m_session->AssignDataExtDef(m_syncIdName, "SalesReceipt");
        version = 1.11;
    }
    if (version < 1.69)
        version = 1.69;
    if (stored < 1.69) {
        m_profile.m_version = version;
        m_profile.SaveVersion();
    }
    return 1;
}

int CSyncEngine::UpgradeConnectorModule()
{
    if (m_profile.m_merchantUrl.find(".vnx") == std::string::npos)
        return 1;
    double platform = 0;
    if (!m_store->GetStoreVersion(&platform)) {
        Log("Unable to determine Kestrine version.  Please manually upgrade the Vant Tandrel Connector module");
        return 1;
    }
    if (platform < 5.0)
        return 1;
    const CProgramSettings& settings = Settings();
    if (settings.m_moduleFile.empty())
        return 1;
    const int required = settings.m_moduleVersion;
    double installed = 0;
    int installId = 0;
    const int installedUnits = m_store->GetModuleVersion(&installed, &installId) ? ModuleVersionUnits(installed) : 0;
    if (installedUnits >= required)
        return 1;
    Log("Attempting to upgrade Vant Tandrel Connector module from v%.02f to v%.02f", installedUnits ? installed : 0.0,
        required / 10000.0);
    m_store->UpgradeModule(settings.m_moduleFile.c_str());
    double upgraded = 0;
    const int upgradedUnits = m_store->GetModuleVersion(&upgraded, &installId) ? ModuleVersionUnits(upgraded) : 0;
    if (upgradedUnits < required) {
        // The run fails here without a completion dialog: the user of an
        // attended run is told why (ReportError logs the same line).
        ReportError("Upgrade failed.  Please manually upgrade or install the Vant Tandrel Connector module");
        return 0;
    }
    Log("Upgrade successful");
    return 1;
}

// ---- the drivers ----

namespace {

struct DriverValues {
    const char* name;
    int CStoreProfile::*flags;
    int CStoreProfile::*direction;
    std::vector<int> CStoreProfile::*retry;
    int (CSyncEngine::*fromQB)(int64_t, int);
    int (CSyncEngine::*fromStore)(int64_t, int);
};

const DriverValues kProductDriver = {"Product", &CStoreProfile::m_productSyncFlags,
                                     &CStoreProfile::m_productSyncDirection, &CStoreProfile::m_productRetry,
                                     &CSyncEngine::SyncProductsFromQB, &CSyncEngine::SyncProductsFromStore};
const DriverValues kCustomerDriver = {"Customer", &CStoreProfile::m_customerSyncFlags,
                                      &CStoreProfile::m_customerSyncDirection, &CStoreProfile::m_customerRetry,
                                      &CSyncEngine::SyncCustomersFromQB, &CSyncEngine::SyncCustomersFromStore};

}  // namespace

// Products and customers are driven alike, each by its own profile values.
static int RunDriver(CSyncEngine& engine, const DriverValues& driver)
{
    if (engine.Cancelled())
        return 1;
    engine.Log("%s Synchronization: Begin", driver.name);
    if (!engine.ConnectQuickBooks() || !engine.ConnectStore())
        return 0;
    CStoreProfile& profile = engine.Profile();
    const int64_t cutoff = ParseIsoTime(profile.m_lastSynchronization.c_str());
    // Cleared in memory only: the caller saves the flags after a run that
    // succeeded, so a failed run asks for the full scan again.
    const int fullScan = (profile.*driver.flags & kFullScanFlag) != 0;
    if (fullScan)
        profile.*driver.flags &= ~kFullScanFlag;
    if (engine.PhaseTakesFlags(driver.flags == &CStoreProfile::m_customerSyncFlags))
        profile.*driver.flags |= kFullScanFlag;
    const int direction = profile.*driver.direction;
    // The retry list holds store edits a store-to-QuickBooks pass still owes
    // QuickBooks, and keeps QuickBooks' values off them until then. Where no
    // such pass runs (the direction changed since the run that listed them),
    // nothing would ever empty it, and QuickBooks' edits of those records
    // would never reach the store.
    std::vector<int>& retry = profile.*driver.retry;
    if (direction != 0 && direction != 1 && !retry.empty()) {
        retry.clear();
        profile.SaveRetryLists();
    }
    if ((direction == 0 || direction == 2) && !(engine.*driver.fromQB)(cutoff, fullScan))
        return 0;
    if ((direction == 0 || direction == 1) && !(engine.*driver.fromStore)(cutoff, fullScan))
        return 0;
    engine.Log("%s Synchronization: Normal Completion", driver.name);
    return 1;
}

int CSyncEngine::SyncProducts()
{
    return RunDriver(*this, kProductDriver);
}

int CSyncEngine::SyncCustomers()
{
    return RunDriver(*this, kCustomerDriver);
}

// ---- completion and notification ----

void CSyncEngine::ShowCompletion()
{
    if (!IsAttended())
        return;
    // Shown with or without a log: without one the user would not learn
    // that records were skipped at all.
    m_window->ShowCompletion(m_counters, m_orderTotal, m_nonFatalError != 0);
}

void CSyncEngine::NotifyOwner()
{
    if (m_window == nullptr || !m_window->HasOwner())
        return;
    if (m_notifyCode & REFRESH_RELOAD_COUNTERS)
        Settings().SaveStatistics();
    m_window->PostRefresh(m_notifyCode);
}

void CSyncEngine::Count(SyncCounter counter)
{
    static int CProgramSettings::* const kSettingsCounters[SYNC_COUNTER_COUNT] = {
        &CProgramSettings::m_productsAddedToQB,     &CProgramSettings::m_productsUpdatedInQB,
        &CProgramSettings::m_productsAddedToStore,  &CProgramSettings::m_productsUpdatedInStore,
        &CProgramSettings::m_customersAddedToQB,    &CProgramSettings::m_customersUpdatedInQB,
        &CProgramSettings::m_customersAddedToStore, &CProgramSettings::m_customersUpdatedInStore,
        &CProgramSettings::m_ordersDownloaded,
    };
    if (counter < 0 || counter >= SYNC_COUNTER_COUNT)
        return;
    ++m_counters[counter];
    ++(Settings().*kSettingsCounters[counter]);
}

void CSyncEngine::CountOrder(double total)
{
    Count(COUNT_ORDERS);
    m_orderTotal += total;
    Settings().m_orderTotal += total;
}

// ---- the log and errors ----

void CSyncEngine::OpenLog()
{
    m_logFile.Open(m_profile.m_logFile.c_str());
}

void CSyncEngine::CloseLog()
{
    m_logFile.Close();
}

void CSyncEngine::WriteLogLine(const char* text)
{
    if (!m_logFile.IsOpen())
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    if (const std::tm* converted = std::localtime(&now))
        local = *converted;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%02d/%02d/%04d %02d:%02d:%02d] ", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    m_logFile.WriteLine((stamp + std::string(text)).c_str());
}

void CSyncEngine::Log(const char* format, ...)
{
    if (!m_logFile.IsOpen())
        return;
    char text[kTextSize];
    va_list args;
    va_start(args, format);
    FormatBounded(text, kTextSize, format, args);
    va_end(args);
    WriteLogLine(text);
}

void CSyncEngine::ReportError(const char* format, ...)
{
    char text[kTextSize];
    va_list args;
    va_start(args, format);
    FormatBounded(text, kTextSize, format, args);
    va_end(args);
    Log("%.8000s", text);
    if (IsAttended())
        m_window->ShowError(text);
}

int CSyncEngine::QuickBooksError()
{
    ReportError("QuickBooks Error: %.7000s", m_session ? m_session->GetLastError() : "");
    return 0;
}

int CSyncEngine::StoreError()
{
    const char* error = m_store ? m_store->ErrorText() : "";
    // The store refuses the empty password that an unreadable one reads
    // as; its refusal alone would not tell the user why.
    if (m_profile.IsPasswordUnreadable() && std::strcmp(error, "Access Denied") == 0) {
        ReportError("Kestrine Error: Access Denied (the saved password of this store cannot be read on this "
                    "computer: please type it again in the store's Properties)");
        return 0;
    }
    ReportError("Kestrine Error: %.7000s", error);
    return 0;
}

// ---- what the phases share ----

bool CSyncEngine::DeletionReaches(const CQBDataExt* link, int storeId, const std::map<int, std::string>& refused,
                                  const char* listID)
{
    if (link != nullptr)
        return link->m_dataExtValue[0] != '\0' && std::atoi(link->m_dataExtValue) == storeId;
    const auto lost = refused.find(storeId);
    return lost != refused.end() && TextEqualsNoCase(lost->second.c_str(), listID);
}

void CSyncEngine::DropRefusedLink(std::map<int, RefusedLink>& refused, int storeId, RefusedLink link,
                                  bool storePassFollows, const char* listType)
{
    if (storePassFollows) {
        refused[storeId] = std::move(link);
        return;
    }
    // The pair is no longer one: what it agreed on goes with its link.
    m_pairs.Forget(listType[0] == 'C' ? AddKind::Customer : AddKind::Item, storeId);
    if (link.quantity)
        m_session->DeleteListDataExt(QB_OWNER_ID, m_syncIvName, link.listID.c_str(), listType);
    m_session->DeleteListDataExt(QB_OWNER_ID, m_syncIdName, link.listID.c_str(), listType);
}

void CSyncEngine::DropRefusedLinks(std::map<int, RefusedLink>& refused, const char* listType)
{
    std::map<int, RefusedLink> kept;
    kept.swap(refused);
    for (auto& link : kept)
        DropRefusedLink(refused, link.first, std::move(link.second), false, listType);
}

void CSyncEngine::KeepMark(std::map<int, RefusedLink>& refused, int storeId, const char* listID)
{
    const auto kept = refused.find(storeId);
    if (kept != refused.end() && TextEqualsNoCase(kept->second.listID.c_str(), listID))
        refused.erase(kept);
}

bool CSyncEngine::StoreEditWins(const std::vector<int>& retry, int resolution, int storeId, bool changedInQB)
{
    return (!QuickBooksWins(resolution) || !changedInQB) && RetryListHas(retry, storeId);
}

bool CSyncEngine::RetryListHas(const std::vector<int>& retry, int storeId)
{
    return std::find(retry.begin(), retry.end(), storeId) != retry.end();
}

bool CSyncEngine::IsAttended() const
{
    return m_window != nullptr && m_window->IsAttended();
}

bool CSyncEngine::Cancelled()
{
    if (IsAttended() && m_window->IsCancelled())
        m_cancelled = true;
    return m_cancelled;
}

void CSyncEngine::Status(const char* format, ...)
{
    if (!IsAttended())
        return;
    char text[kTextSize];
    va_list args;
    va_start(args, format);
    FormatBounded(text, kTextSize, format, args);
    va_end(args);
    m_window->SetStatus(text);
}

void CSyncEngine::Step(double units)
{
    if (IsAttended())
        m_window->Step(units);
}

void CSyncEngine::Pump()
{
    if (IsAttended())
        m_window->PumpMessages();
}

double CSyncEngine::PassStep(int count, int direction)
{
    return (direction == 0 ? 50.0 : 100.0) / (count + 1);
}

Lookup CSyncEngine::Queried(int result, int count)
{
    if (result)
        return count > 0 ? Lookup::Found : Lookup::None;
    return m_session && !m_session->LastRequestFailed() ? Lookup::None : Lookup::Failed;
}

StoreRefusal CSyncEngine::ClassifyStoreFailure(const char* prefix)
{
    // Only the connector's own refusal of this record may drop an
    // association: a network failure, a login page or a wrong store code
    // ("Store ... not found") would otherwise unlink every record of a run.
    const CStoreStatus* status = m_store ? m_store->Root().GetStatus() : nullptr;
    if (status == nullptr || status->m_success)
        return StoreRefusal::Failed;
    if (status->m_field[0] != '\0') {
        const std::string id = std::string(prefix) + "_ID";
        const std::string listId = std::string(prefix) + "_List_ID";
        if (!TextEqualsNoCase(status->m_field, id.c_str()) && !TextEqualsNoCase(status->m_field, listId.c_str()))
            return StoreRefusal::Failed;
    }
    if (std::strstr(status->m_error, "not found") != nullptr)
        return StoreRefusal::NotFound;
    if (std::strstr(status->m_error, "List ID mismatch") != nullptr)
        return StoreRefusal::ListIdMismatch;
    return StoreRefusal::Failed;
}
