// The automatic worker against both simulators that the ctest fixtures
// start for this executable: QuickBooks (tools/qbsim, through the COM proxy
// registered in the Wine prefix) and the store (tools/storesim, WinInet).
// The worker's thread opens its own COM apartment and reaches both the way
// the program does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AutoSyncWorkerTest.h"
#include "desktop/DesktopResource.h"
#include "support/StoreSimControl.h"
#include "desktop/win32/MainDlg.h"
#include "desktop/win32/TrayWnd.h"
#include "quickbooks/QBSession.h"
#include "support/QBSim.h"
#include "support/win32/Press.h"
#include "sync/SyncResource.h"

namespace {

// The base setup runs first. The fixture then selects the real transports, requires both
// simulators to be running, and resets them so that no faults or state carry over from another
// test. Each test writes a store profile, loads a matching company and store, and runs the worker.
class WorkerSimulators : public AutoSyncWorkerTest {
protected:
    void SetUp() override
    {
        AutoSyncWorkerTest::SetUp();
        // The real transports: the registered proxy and WinInet.
        SetSyncTransports(nullptr, nullptr);
        ASSERT_TRUE(qbsim::UseInThisProcess()) << "the QuickBooks simulator is not running (QBSIM_DIR)";
        ASSERT_NE(0, storesim::Port()) << "the store simulator is not running (STORESIM_DIR)";
        // Faults are cleared and the store is reset before every test so that each one starts from
        // a known state.
        ASSERT_TRUE(qbsim::ClearFaults());
        ASSERT_TRUE(storesim::Reset());
    }

    // A store whose customers go from QuickBooks to the store: every
    // QuickBooks customer becomes a store customer with its name as login.
    void WriteSimulatedStore(const std::string& key)
    {
        CProgramSettings settings;
        CStoreProfile profile(&settings, key.c_str(), 0);
        profile.SetDefaultFieldMappings();
        CFieldMappingList& list = profile.GetFieldMappings(MAPPINGS_CUSTOMERS);
        list.RemoveAll();
        // The customer mappings are cleared and replaced by one: store login to QuickBooks name,
        // in both directions and on create.
        list.Add(new CFieldMapping("login", "name", MAP_STORE_TO_QB | MAP_QB_TO_STORE | MAP_ON_CREATE), LIST_TAIL);
        profile.m_merchantName = "Main Store";
        profile.m_qbFile = "C:\\Company\\Sample.qbw";
        // The merchant URL points at the running store simulator.
        profile.m_merchantUrl = storesim::AdminUrl();
        profile.m_merchantCode = "S1";
        profile.m_merchantLogin = "admin";
        profile.m_merchantPassword = "Secret 1!";
        // These account and tax code ids must equal the ListIDs that LoadCompany gives the
        // simulated company.
        profile.m_productAccountCogs = "80000011-1600000000";
        profile.m_productAccountIncome = "80000010-1600000000";
        profile.m_productTaxableTaxCode = "80000001-1600000000";
        profile.m_productNonTaxableTaxCode = "80000002-1600000000";
        profile.m_orderSyncFlags = 0;
        profile.m_productSyncDirection = 3;
        profile.m_customerSyncDirection = 2;
        profile.m_customerSyncFlags = 0x12;
        profile.m_autoSyncEnabled = 1;
        profile.m_autoSyncType = 2;
        profile.m_autoSyncInterval = 1;
        // Each save returns 0 on success. All three must succeed before the worker can read the
        // store.
        ASSERT_EQ(profile.Save(), 0);
        ASSERT_EQ(profile.SaveVersion(), 0);
        ASSERT_EQ(profile.SaveSyncState(), 0);
        // The store code names the data extension definitions that LoadCompany creates.
        m_storeCode = profile.GetStoreCode();
    }

    // Builds one JSON data extension definition owned by QB_OWNER_ID. The name and objects are
    // inserted raw, so objects must already be JSON array text and the name must contain no
    // quotes.
    std::string Definition(const std::string& name, const std::string& objects) const
    {
        return "{\"OwnerID\": \"" + std::string(QB_OWNER_ID) + "\", \"DataExtName\": \"" + name +
               "\", \"DataExtType\": \"STR255TYPE\", \"AssignToObject\": " + objects + "}";
    }

    // Definition names carry the store code: SyncID covers five object types, SyncIV covers items
    // and SyncCI covers customers. The customers argument is a comma-separated list of JSON
    // objects placed inside the array.
    void LoadCompany(const std::string& customers)
    {
        const std::string state =
            "{\"state\": {\"utc_offset\": \"+00:00\", \"host\": {\"SupportedQBXMLVersion\": [\"1.0\", \"2.0\", "
            "\"2.1\", \"3.0\", \"8.0\", \"12.0\", \"13.0\"]},"
            "\"accounts\": [{\"ListID\": \"80000010-1600000000\", \"Name\": \"Merchandise Sales\", \"AccountType\": "
            "\"Income\"}, {\"ListID\": \"80000011-1600000000\", \"Name\": \"Cost of Goods Sold\", \"AccountType\": "
            "\"CostOfGoodsSold\"}],"
            "\"sales_tax_codes\": [{\"ListID\": \"80000001-1600000000\", \"Name\": \"Tax\", \"IsTaxable\": true}, "
            "{\"ListID\": \"80000002-1600000000\", \"Name\": \"Non\", \"IsTaxable\": false}],"
            "\"data_ext_defs\": [" +
            Definition("SyncID-" + m_storeCode, "[\"Customer\", \"Item\", \"Invoice\", \"SalesReceipt\", \"SalesOrder\"]") +
            ", " + Definition("SyncIV-" + m_storeCode, "[\"Item\"]") + ", " +
            Definition("SyncCI-" + m_storeCode, "[\"Customer\"]") + "], \"customers\": [" + customers + "]}}";
        qbsim::Reply reply = qbsim::Control("load", state);
        // On failure the reply's error and result are printed.
        ASSERT_TRUE(reply.ok) << reply.error << reply.result;
    }

    void LoadStore()
    {
        // The login, password, store code and name match the profile written above. The store
        // starts with no customers, so any customer found afterwards was written by the worker.
        const std::string state =
            "{\"login\": \"admin\", \"password\": \"Secret 1!\", \"platform\": {\"version\": \"9.07.00\"}, "
            "\"module\": {\"installed\": true, \"version\": \"5.0200\", \"install_id\": 17}, "
            "\"stores\": [{\"code\": \"S1\", \"name\": \"Main Store\", \"module_assigned\": true, "
            "\"customers\": [], \"products\": [], \"orders\": []}]}";
        ASSERT_TRUE(storesim::Load(state));
    }

    std::string m_storeCode;
};

// Counts the exact matches of event; each comparison adds 1 or 0.
size_t Count(const std::vector<std::string>& events, const std::string& event)
{
    size_t count = 0;
    for (const std::string& e : events)
        count += e == event;
    return count;
}

}  // namespace

TEST_F(WorkerSimulators, ADueStoreRunsThroughBothSimulatorsAndItsCountersAreSavedPerRecord)
{
    WriteSimulatedStore(KeyOf('A'));
    WriteProgramSettings(1, 0);
    LoadCompany("{\"ListID\": \"80000005-1\", \"Name\": \"Baker\"}, "
                "{\"ListID\": \"80000007-1\", \"Name\": \"Carver\"}");
    LoadStore();
    // The statistics are loaded before the run so the check compares an increase rather than
    // stored totals.
    CProgramSettings before;
    before.LoadStatistics();

    CWorkerRecorder dialog;
    RunWorker(&dialog);

    const std::string store = storesim::State();
    // Both company customers reach the store, with their names as logins.
    EXPECT_NE(store.find("\"login\": \"Baker\""), std::string::npos) << store;
    EXPECT_NE(store.find("\"login\": \"Carver\""), std::string::npos) << store;
    // One refresh with 6 per record written (the counters saved before
    // each), the store framed, and one final refresh with 7.
    EXPECT_EQ(Count(dialog.m_events, "started"), 1u);
    EXPECT_EQ(Count(dialog.m_events, "finished"), 1u);
    EXPECT_EQ(Count(dialog.m_events, "refresh 6"), 2u);
    ASSERT_FALSE(dialog.m_events.empty());
    EXPECT_EQ(dialog.m_events.front(), "started");
    EXPECT_EQ(dialog.m_events.back(), "refresh 7");
    CProgramSettings after;
    after.LoadStatistics();
    // Two customers were added, so the saved counter rose by 2.
    EXPECT_EQ(after.m_customersAddedToStore, before.m_customersAddedToStore + 2);
    EXPECT_NE(StoredLastSync(KeyOf('A')), "");

    // The next worker finds it synchronized a moment ago: not due.
    dialog.m_events.clear();
    RunWorker(&dialog);
    // The second run is not due, so it records no event at all.
    EXPECT_TRUE(dialog.m_events.empty());
    dialog.Destroy();
}

TEST_F(WorkerSimulators, SynchronizeFromTheStoreListRunsAttendedThroughBothSimulators)
{
    // The user-interface thread's apartment, as the program's OLE start.
    qbsim::CApartmentScope apartment;
    WriteSimulatedStore(KeyOf('A'));
    WriteProgramSettings(1, 1);
    LoadCompany("{\"ListID\": \"80000005-1\", \"Name\": \"Baker\"}");
    LoadStore();

    // The tray is started as the program does. Its timers are then killed so that no automatic run
    // interferes with the attended one.
    CTrayWnd* tray = new CTrayWnd();
    ASSERT_TRUE(tray->Initialize());
    HWND trayHwnd = tray->GetHwnd();
    ::KillTimer(trayHwnd, TIMER_AUTOSYNC);
    ::KillTimer(trayHwnd, TIMER_TRAY_ANIMATION);
    HWND dialog = tray->GetMainDlg()->GetHwnd();
    HWND list = ::GetDlgItem(dialog, IDC_STORE_LIST);
    // Selecting and focusing row 0 makes Synchronize act on that store.
    LVITEMA item = LVITEMA();
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    const int before = tray->GetMainDlg()->Settings().m_customersAddedToStore;

    std::string completeCount, listCount;
    // The driver is called with the completion dialog while it is shown. It reads both counts and
    // presses OK to close it.
    SetModalDriver([&](HWND complete) {
        completeCount = ItemText(complete, IDC_STORE_CUSTOMERS_ADDED);
        // The refresh the engine posted after the record has been shown.
        listCount = ItemText(dialog, IDC_COUNT_STORE_CUSTOMERS_ADDED);
        Press(complete, IDOK);
    });
    // Pressing Synchronize runs the whole attended pass, including the completion dialog, before
    // Press returns.
    ASSERT_TRUE(Press(dialog, IDC_SYNCHRONIZE));
    EXPECT_EQ(completeCount, "1");
    EXPECT_EQ(listCount, std::to_string(before + 1));
    const std::string store = storesim::State();
    EXPECT_NE(store.find("\"login\": \"Baker\""), std::string::npos) << store;
    EXPECT_NE(StoredLastSync(KeyOf('A')), "");
    char stamp[64] = "";
    // The zeroed LVITEMA asks for row 0, column 0, and the text is written into stamp.
    LVITEMA cell = LVITEMA();
    cell.pszText = stamp;
    cell.cchTextMax = sizeof stamp;
    ::SendMessageA(list, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&cell));
    // The PC's clock at the run's start: the stamp without its UTC offset,
    // the zone being the one it was taken in.
    EXPECT_EQ(stamp, StoredLastSync(KeyOf('A')).substr(0, 19));
    ::DestroyWindow(trayHwnd);
}
