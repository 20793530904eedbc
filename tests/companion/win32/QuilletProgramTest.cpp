// Quillet.exe itself, as QuickBooks and COM start it: registration from the
// command line, and menu events fired through tools/qbsim ("fire_event"),
// which runs tools/qbevent under Wine to create the subscribed class as a
// local server and call it. The program reads the store profiles from
// Wine's registry, so these tests write theirs there and remove it after.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "companion/win32/CompanionHarness.h"
#include "desktop/DesktopMessages.h"
#include "desktop/win32/AutoSync.h"
#include "framework/win32/Thread.h"
#include "framework/win32/Wnd.h"
#include "quickbooks/QBSession.h"

#ifndef TANDREL_QUILLET_EXE
#error "tests/CMakeLists.txt gives the program's path"
#endif

using namespace companion_test;


namespace {

const char kClassKey[] = "CLSID\\{DC1C18C3-F987-4AAB-8286-BCC6BAA1834D}";
const char kProgIdKey[] = "Quillet.Application";
const char kTypeLibKey[] = "TypeLib\\{96459E35-4B95-493C-8835-0F218E60B5B6}";
const char kInterfaceKey[] = "Interface\\{A3A4E33E-E747-48CF-947B-93FDE67FF72F}";

std::string ProgramPath()
{
    std::string path = std::string("Z:") + TANDREL_QUILLET_EXE;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

bool KeyExists(const char* path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

std::string DefaultValue(const std::string& path)
{
    char value[1024] = "";
    LONG size = sizeof value;
    if (::RegQueryValueA(HKEY_CLASSES_ROOT, path.c_str(), value, &size) != ERROR_SUCCESS)
        return std::string("<none>");
    return value;
}

void SetDefaultValue(const std::string& path, const char* name, const std::string& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
    ::RegCloseKey(key);
}

// Starts the program with arguments; the process handle, or null.
HANDLE Start(const std::string& arguments)
{
    std::string line = "\"" + ProgramPath() + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

bool Ended(HANDLE process, int milliseconds)
{
    return ::WaitForSingleObject(process, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
}

// A top-level window with this caption, waited for.
HWND WaitForWindow(const char* caption, int milliseconds = 15000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        HWND found = ::FindWindowA(nullptr, caption);
        if (found != nullptr && ::IsWindowVisible(found))
            return found;
        if (std::chrono::steady_clock::now() > end)
            return nullptr;
        ::Sleep(50);
    }
}

HANDLE ProcessOf(HWND window)
{
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    return ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, id);
}

struct ProcessWindows {
    DWORD process;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data)
{
    ProcessWindows* found = reinterpret_cast<ProcessWindows*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == found->process && ::IsWindowVisible(window))
        found->windows.push_back(window);
    return TRUE;
}

// The visible top-level windows of a process.
std::vector<HWND> WindowsOf(HANDLE process)
{
    ProcessWindows found = {::GetProcessId(process), {}};
    ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&found));
    return found.windows;
}

// What a process shows, for a failure message.
std::string DescribeWindows(HANDLE process)
{
    std::string text;
    for (HWND window : WindowsOf(process)) {
        char caption[256] = "";
        ::GetWindowTextA(window, caption, sizeof caption);
        text += std::string("[") + caption + "] " + WindowTexts(window) + "\n";
    }
    return text;
}

class QuilletProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Registered once, as an installation would; the registration test
        // leaves it registered too.
        HANDLE process = Start("/RegServer");
        ASSERT_NE(nullptr, process);
        ASSERT_TRUE(Ended(process, 30000));
        ::CloseHandle(process);
    }

    void SetUp() override
    {
        ASSERT_TRUE(qbsim::UseInThisProcess());
        m_storePort = ReadSimNumber("STORESIM_DIR", "port");
        ASSERT_NE(0, m_storePort);
        ASSERT_TRUE(qbsim::Reset());
        ASSERT_TRUE(storesim::Load(StoreState("")));
        FillProfile(m_profile, m_storePort, ::testing::TempDir() + "quillet-program.log");
        ASSERT_EQ(0, m_profile.Save());
        ASSERT_TRUE(DefineAssociationFields(m_profile.GetStoreCode()));
        // The program COM starts finds the simulator through the registry,
        // which every simulator fixture of the prefix writes: this one's.
        const std::string address = qbsim::Address();
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tandrel Simulators\\qbsim", 0,
                                                   nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
        ::RegSetValueExA(key, "Address", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                         static_cast<DWORD>(address.size() + 1));
        ::RegCloseKey(key);
        // QuickBooks learns the callback class from the subscription.
        CQBSession session(nullptr, "Kestrine", nullptr);
        session.DeleteUIExtension();
        ASSERT_EQ(1, session.AddUIExtension()) << session.GetLastError();
    }

    void TearDown() override
    {
        for (HANDLE process : m_processes) {
            if (!Ended(process, 0)) {
                ADD_FAILURE() << "Quillet was still running, showing:\n" << DescribeWindows(process);
                // Closed rather than killed: a server that dies keeps its
                // class registered with COM, and the next activation fails.
                for (int round = 0; round < 5 && !Ended(process, 0); ++round) {
                    for (HWND window : WindowsOf(process))
                        ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                    Ended(process, 1000);
                }
                if (!Ended(process, 0))
                    ::TerminateProcess(process, 1);
            }
            ::CloseHandle(process);
        }
        m_profile.DeleteFromRegistry();
    }

    qbsim::Reply Fire(const std::string& tag, const std::string& companyFile)
    {
        std::string escaped;
        for (char c : companyFile) {
            if (c == '\\')
                escaped += '\\';
            escaped += c;
        }
        return qbsim::Control("fire_event", "{\"tag\": \"" + tag + "\", \"company_file\": \"" + escaped + "\"}");
    }

    HANDLE Track(HANDLE process)
    {
        if (process != nullptr)
            m_processes.push_back(process);
        return process;
    }

    qbsim::CApartmentScope m_apartment;
    CProgramSettings m_settings;
    CStoreProfile m_profile{&m_settings};
    int m_storePort = 0;
    std::vector<HANDLE> m_processes;
};

TEST_F(QuilletProgramTest, RegServerAndUnregServerWriteAndRemoveExactlyTheirKeys)
{
    HANDLE process = Start("/UnregServer");
    ASSERT_NE(nullptr, process);
    ASSERT_TRUE(Ended(process, 30000));
    ::CloseHandle(process);
    for (const char* key : {kClassKey, kProgIdKey, kTypeLibKey, kInterfaceKey})
        EXPECT_FALSE(KeyExists(key)) << key;

    // Switches are compared without regard to case, after '-' or '/'.
    process = Start("-regserver");
    ASSERT_NE(nullptr, process);
    ASSERT_TRUE(Ended(process, 30000)) << "registration shows no window and ends";
    ::CloseHandle(process);
    EXPECT_EQ("Quillet Class", DefaultValue(kClassKey));
    EXPECT_EQ("\"" + ProgramPath() + "\"", DefaultValue(std::string(kClassKey) + "\\LocalServer32"));
    EXPECT_EQ("Quillet.Application", DefaultValue(std::string(kClassKey) + "\\ProgID"));
    EXPECT_EQ("{96459E35-4B95-493C-8835-0F218E60B5B6}", DefaultValue(std::string(kClassKey) + "\\TypeLib"));
    EXPECT_EQ("Quillet Class", DefaultValue(kProgIdKey));
    EXPECT_EQ("{DC1C18C3-F987-4AAB-8286-BCC6BAA1834D}", DefaultValue(std::string(kProgIdKey) + "\\CLSID"));
    EXPECT_EQ("Quillet", DefaultValue(std::string(kTypeLibKey) + "\\1.0"));
    // The type library's marshaller carries the callback across processes.
    EXPECT_EQ("{00020424-0000-0000-C000-000000000046}",
              DefaultValue(std::string(kInterfaceKey) + "\\ProxyStubClsid32"));
}

TEST_F(QuilletProgramTest, DownloadOrdersFromTheMenuRunsInTheProgramThatComStarts)
{
    qbsim::Reply fired = Fire("DownloadOrders", kCompanyFile);
    ASSERT_TRUE(fired.ok) << fired.error << fired.result;
    HWND dialog = WaitForWindow("Vant Tandrel: Download Orders");
    ASSERT_NE(nullptr, dialog);
    HANDLE process = Track(ProcessOf(dialog));
    ASSERT_NE(nullptr, process);
    // QuickBooks has let go of the callback by now; the dialog keeps the
    // program.
    EXPECT_FALSE(Ended(process, 500));

    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    HWND complete = WaitForWindow("Synchronization Complete", 60000);
    ASSERT_NE(nullptr, complete) << DescribeWindows(process);
    ::PostMessageA(complete, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // The last window closed ends the program.
    EXPECT_TRUE(Ended(process, 15000));
    const std::string state = qbsim::State();
    for (const char* ref : {"\"RefNumber\": \"11\"", "\"RefNumber\": \"12\"", "\"RefNumber\": \"13\""})
        EXPECT_NE(std::string::npos, state.find(ref)) << ref;
}

// The third order fails in QuickBooks: the program reports it and ends,
// and the registry holds the second order's number as "Last Order".
TEST_F(QuilletProgramTest, DownloadOrdersSavesLastOrderAfterEachOrder)
{
    ASSERT_TRUE(qbsim::AddFault("{\"kind\": \"status\", \"request\": \"InvoiceAddRq\", \"nth\": 3, "
                                "\"statusCode\": 3000, \"statusMessage\": \"The given object ID is invalid.\"}"));
    qbsim::Reply fired = Fire("DownloadOrders", kCompanyFile);
    ASSERT_TRUE(fired.ok) << fired.error << fired.result;
    HWND dialog = WaitForWindow("Vant Tandrel: Download Orders");
    ASSERT_NE(nullptr, dialog);
    HANDLE process = Track(ProcessOf(dialog));
    ASSERT_NE(nullptr, process);
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    HWND error = WaitForWindow("Error", 60000);
    ASSERT_NE(nullptr, error) << DescribeWindows(process);
    ::PostMessageA(error, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(Ended(process, 15000)) << DescribeWindows(process);

    CProgramSettings settings;
    CStoreProfileList profiles(1);
    LoadStoreProfiles(&settings, profiles);
    const CStoreProfile* stored = nullptr;
    for (CStoreProfile* profile = profiles.GetFirst(); profile != nullptr; profile = profiles.GetNext())
        if (profile->GetStoreKey() == m_profile.GetStoreKey())
            stored = profile;
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(12, stored->m_lastOrder);
    ASSERT_TRUE(qbsim::ClearFaults());
}

TEST_F(QuilletProgramTest, AnEventForAnUnknownCompanyFileSaysSoAndEnds)
{
    qbsim::Reply fired = Fire("Synchronize", "D:\\Elsewhere\\Other Company.QBW");
    ASSERT_TRUE(fired.ok) << fired.error << fired.result;
    HWND box = WaitForWindow("Error");
    ASSERT_NE(nullptr, box);
    HANDLE process = Track(ProcessOf(box));
    EXPECT_NE(std::string::npos,
              WindowTexts(box).find(
                  "Unable to locate Synchronization Settings for Company File 'D:\\Elsewhere\\Other Company.QBW'"))
        << WindowTexts(box);
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(Ended(process, 15000));
}

// Stands in for Tandrel's store list dialog: notes when the worker has
// begun a store's run.
class CRunWatcher : public CWnd {
public:
    CRunWatcher()
    {
        RegisterWindowClass("Tandrel.Test.RunWatcher", 0, nullptr, nullptr, nullptr);
        CreateEx(0, "Tandrel.Test.RunWatcher", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
    }
    bool m_started = false;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_AUTOSYNC_STARTED) {
            m_started = true;
            return 0;
        }
        if (message == WM_AUTOSYNC_FINISHED)
            return 0;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The most QuickBooks sessions that were open at once, from the request
// processor's journal (its entries are in the order the calls ran).
int MostSessionsAtOnce(const std::string& journal)
{
    int open = 0, most = 0;
    size_t at = 0;
    for (;;) {
        size_t begin = journal.find("\"op\": \"BeginSession\"", at);
        size_t end = journal.find("\"op\": \"EndSession\"", at);
        if (begin == std::string::npos && end == std::string::npos)
            return most;
        if (begin < end) {
            most = std::max(most, ++open);
            at = begin + 1;
        } else {
            --open;
            at = end + 1;
        }
    }
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Tandrel's automatic worker (in this process) and Quillet's Synchronize
// (the program COM starts) on one store at once: the second waits for the
// first or is refused, their QuickBooks sessions never overlap, and no
// order becomes two transactions.
TEST_F(QuilletProgramTest, TandrelsWorkerAndQuilletsSynchronizeOfOneStoreNeverRunAtOnce)
{
    m_profile.m_autoSyncEnabled = 1;
    m_profile.m_autoSyncType = 2;
    m_profile.m_autoSyncInterval = 1;
    ASSERT_EQ(0, m_profile.Save());
    // Each invoice takes QuickBooks a second: the worker's run lasts a few.
    ASSERT_TRUE(qbsim::AddFault(
        "{\"kind\": \"delay\", \"seconds\": 1, \"request\": \"InvoiceAddRq\", \"repeat\": \"always\"}"));

    CRunWatcher watcher;
    HANDLE worker = ::CreateThread(nullptr, 0, AutoSyncThreadProc, &watcher, 0, nullptr);
    ASSERT_NE(nullptr, worker);
    ASSERT_TRUE(PumpUntil([&] { return watcher.m_started; }, 30000)) << "the worker did not run the store";
    qbsim::Reply fired = Fire("Synchronize", kCompanyFile);
    ASSERT_TRUE(fired.ok) << fired.error << fired.result;
    while (!WaitForHandleOrInput(worker)) {
    }
    ::CloseHandle(worker);

    // Quillet either ran after the worker (nothing new to download) or
    // gave up waiting and said so.
    HWND complete = nullptr, refused = nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (complete == nullptr && refused == nullptr && std::chrono::steady_clock::now() < end) {
        complete = ::FindWindowA(nullptr, "Synchronization Complete");
        refused = ::FindWindowA(nullptr, "Synchronization Already Running");
        ::Sleep(50);
    }
    HWND shown = complete != nullptr ? complete : refused;
    ASSERT_NE(nullptr, shown) << "Quillet showed neither a completion nor a refusal";
    HANDLE process = Track(ProcessOf(shown));
    if (refused != nullptr) {
        EXPECT_NE(std::string::npos, WindowTexts(refused).find("is already running. It will finish by itself;"))
            << WindowTexts(refused);
    }
    ::PostMessageA(shown, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(Ended(process, 30000)) << DescribeWindows(process);
    qbsim::ClearFaults();

    EXPECT_EQ(1, MostSessionsAtOnce(qbsim::Journal())) << "both programs had the company open for the store at once";
    const std::string state = qbsim::State();
    for (const char* ref : {"\"RefNumber\": \"11\"", "\"RefNumber\": \"12\"", "\"RefNumber\": \"13\""})
        EXPECT_EQ(1u, Occurrences(state, ref)) << ref;
    watcher.Destroy();
}

TEST_F(QuilletProgramTest, TheRetrievePaymentSwitchOpensTheDialogWithCaseCounting)
{
    HANDLE process = Track(Start("/RetrievePayment"));
    ASSERT_NE(nullptr, process);
    HWND dialog = WaitForWindow("Vant Tandrel: Retrieve Payment");
    ASSERT_NE(nullptr, dialog);
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(Ended(process, 15000)) << "the dialog held the only reference";

    // In lower case the switch is not this one: no dialog, and nothing ends
    // the program but the outside.
    HANDLE other = Start("-retrievepayment");
    ASSERT_NE(nullptr, other);
    EXPECT_FALSE(Ended(other, 1500));
    EXPECT_EQ(nullptr, ::FindWindowA(nullptr, "Vant Tandrel: Retrieve Payment"));
    ::TerminateProcess(other, 0);
    ::WaitForSingleObject(other, 5000);
    ::CloseHandle(other);
}

// Runs the program with a switch that ends it (registration).
void RunToEnd(const std::string& arguments)
{
    HANDLE process = Start(arguments);
    ASSERT_NE(nullptr, process);
    ASSERT_TRUE(Ended(process, 30000)) << arguments;
    ::CloseHandle(process);
}

TEST_F(QuilletProgramTest, AnotherLibrarysRegistrationOfTheCallbackInterfaceIsNeverTouched)
{
    // QuickBooks' own event library (or another add-on's) owns the key.
    const std::string typeLib = std::string(kInterfaceKey) + "\\TypeLib";
    const char kOtherLibrary[] = "{11111111-2222-3333-4444-555555555555}";
    RunToEnd("/UnregServer");
    SetDefaultValue(kInterfaceKey, nullptr, "IQBEventCallback");
    SetDefaultValue(typeLib, nullptr, kOtherLibrary);
    SetDefaultValue(typeLib, "Version", "1.0");
    SetDefaultValue(std::string(kInterfaceKey) + "\\ProxyStubClsid32", nullptr, "{00020424-0000-0000-C000-000000000046}");

    RunToEnd("/RegServer");
    EXPECT_EQ(kOtherLibrary, DefaultValue(typeLib));
    EXPECT_EQ("Quillet", DefaultValue(std::string(kTypeLibKey) + "\\1.0"));
    RunToEnd("/UnregServer");
    EXPECT_TRUE(KeyExists(kInterfaceKey)) << "the other programs' menu events travel through it";
    EXPECT_EQ(kOtherLibrary, DefaultValue(typeLib));
    for (const char* key : {kClassKey, kProgIdKey, kTypeLibKey})
        EXPECT_FALSE(KeyExists(key)) << key;

    // Without another owner the key is Quillet's own: written and removed.
    ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteTreeA(HKEY_CLASSES_ROOT, kInterfaceKey));
    RunToEnd("/RegServer");
    EXPECT_EQ("{96459E35-4B95-493C-8835-0F218E60B5B6}", DefaultValue(typeLib));
    RunToEnd("/UnregServer");
    EXPECT_FALSE(KeyExists(kInterfaceKey));
    RunToEnd("/RegServer");
}

TEST_F(QuilletProgramTest, AnOrdinaryStartRewritesOnlyARegistrationOfItsOwnPath)
{
    const std::string server = std::string(kClassKey) + "\\LocalServer32";
    const std::string own = "\"" + ProgramPath() + "\"";
    // Another copy's registration: an ordinary start leaves all of it alone.
    const std::string elsewhere = "\"C:\\Shared Folder\\Quillet.exe\"";
    SetDefaultValue(server, nullptr, elsewhere);
    ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteTreeA(HKEY_CLASSES_ROOT, kProgIdKey));
    HANDLE process = Track(Start("/RetrievePayment"));
    ASSERT_NE(nullptr, process);
    HWND dialog = WaitForWindow("Vant Tandrel: Retrieve Payment");
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(elsewhere, DefaultValue(server));
    EXPECT_FALSE(KeyExists(kProgIdKey));
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(Ended(process, 15000));

    // /RegServer is the administrator's word: it takes the class over.
    RunToEnd("/RegServer");
    EXPECT_EQ(own, DefaultValue(server));
    EXPECT_EQ("Quillet Class", DefaultValue(kProgIdKey));

    // Its own registration (any letter case of the path) is refreshed.
    std::string lower = own;
    for (char& c : lower)
        c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
    SetDefaultValue(server, nullptr, lower);
    ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteTreeA(HKEY_CLASSES_ROOT, kProgIdKey));
    process = Track(Start("/RetrievePayment"));
    ASSERT_NE(nullptr, process);
    dialog = WaitForWindow("Vant Tandrel: Retrieve Payment");
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(own, DefaultValue(server));
    EXPECT_EQ("Quillet Class", DefaultValue(kProgIdKey));
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(Ended(process, 15000));
}

}  // namespace
