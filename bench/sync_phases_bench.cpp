// One whole synchronization run against both simulators (tools/qbsim and
// tools/storesim, started here without added latency and without state
// files): a company of N mixed items (inventory, non-inventory, groups,
// assemblies), a store of N products and N/20 new orders, products in both
// directions as a full scan. Each scale runs in a child process of its own,
// so its peak memory is its own. Reported: the engine's CPU time (this
// process, user and system; the simulators are other processes) per
// record, the engine's share of the run's wall time, and peak memory. The
// system time is mostly the test transports' one connection per call.
//
//   sync_phases_bench [N ...]      (default: 2000 20000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/MemoryRegistry.h"
#include "common/PaymentMethodMapping.h"
#include "common/ProgramSettings.h"
#include "common/StoreProfile.h"
#include "support/QBSim.h"
#include "sync/StoreSimHarness.h"
#include "sync/SyncEngine.h"

namespace {

// ListIDs of the accounts and tax codes. They are written into the company state and also set in
// the profile, so every account the profile names exists in the simulator.
const char kIncome[] = "80000010-1600000000";
const char kCogs[] = "80000011-1600000000";
const char kAsset[] = "80000012-1600000000";
const char kReceivable[] = "80000020-1600000000";
const char kTax[] = "80000001-1600000000";
const char kNonTax[] = "80000002-1600000000";

// Builds a one-key JSON object such as `{"ListID": "…"}`; nothing is escaped, so keys and values
// must already be JSON-safe.
std::string Ref(const std::string& key, const std::string& value)
{
    return "{\"" + key + "\": \"" + value + "\"}";
}

// Company of n items chosen by i % 10: 0–3 inventory, 4–7 non-inventory, 8 group and 9 assembly.
std::string CompanyState(int n)
{
    std::ostringstream s;
    s << "{\"accounts\": [{\"ListID\": \"" << kIncome << "\", \"Name\": \"Sales\", \"AccountType\": \"Income\"}, "
      << "{\"ListID\": \"" << kCogs << "\", \"Name\": \"COGS\", \"AccountType\": \"CostOfGoodsSold\"}, "
      << "{\"ListID\": \"" << kAsset << "\", \"Name\": \"Inventory Asset\", \"AccountType\": \"OtherCurrentAsset\"}, "
      << "{\"ListID\": \"" << kReceivable << "\", \"Name\": \"A/R\", \"AccountType\": \"AccountsReceivable\"}], "
      << "\"sales_tax_codes\": [{\"ListID\": \"" << kTax << "\", \"Name\": \"Tax\", \"Taxable\": \"true\"}, "
      << "{\"ListID\": \"" << kNonTax << "\", \"Name\": \"Non\", \"Taxable\": \"false\"}], \"items\": [";
    for (int i = 0; i < n; ++i) {
        if (i)
            s << ", ";
        const int kind = i % 10;
        // The income, COGS and asset refs shared by inventory and assembly items.
        const std::string accounts = "\"IncomeAccountRef\": " + Ref("ListID", kIncome) + ", \"COGSAccountRef\": " +
                                     Ref("ListID", kCogs) + ", \"AssetAccountRef\": " + Ref("ListID", kAsset);
        if (kind < 4) {
            s << "{\"_kind\": \"ItemInventory\", \"Name\": \"INV-" << i << "\", \"SalesPrice\": \"5.00\", "
              << "\"PurchaseCost\": \"3.00\", \"QuantityOnHand\": \"10\", \"SalesTaxCodeRef\": " << Ref("ListID", kTax)
              << ", " << accounts << "}";
        } else if (kind < 8) {
            s << "{\"_kind\": \"ItemNonInventory\", \"Name\": \"NON-" << i << "\", \"SalesTaxCodeRef\": "
              << Ref("ListID", kNonTax) << ", \"SalesOrPurchase\": {\"Price\": \"1.00\", \"AccountRef\": "
              << Ref("ListID", kIncome) << "}}";
        } else if (kind == 8) {
            // A group at i names INV-(i − 8) and NON-(i − 4). Since i % 10 is 8, those have
            // remainders 0 and 4, always an inventory and a non-inventory item. For example, i =
            // 18 names INV-10 and NON-14.
            s << "{\"_kind\": \"ItemGroup\", \"Name\": \"GRP-" << i << "\", \"ItemGroupLine\": [{\"ItemRef\": "
              << Ref("FullName", "INV-" + std::to_string(i - 8)) << ", \"Quantity\": \"2\"}, {\"ItemRef\": "
              << Ref("FullName", "NON-" + std::to_string(i - 4)) << ", \"Quantity\": \"3\"}]}";
        } else {
            // An assembly at i uses INV-(i − 9), whose remainder is 0; for example, i = 9 uses
            // INV-0.
            s << "{\"_kind\": \"ItemInventoryAssembly\", \"Name\": \"ASM-" << i << "\", \"SalesPrice\": \"9.00\", "
              << accounts << ", \"ItemInventoryAssemblyLine\": [{\"ItemInventoryRef\": "
              << Ref("FullName", "INV-" + std::to_string(i - 9)) << ", \"Quantity\": \"1\"}]}";
        }
    }
    s << "]}";
    return s.str();
}

// Store of products 1..n, each flagged modified so the full scan visits every one. Odd ids are
// taxable with inventory tracking on, and even ids have both off.
std::string StoreState(int n, int orders)
{
    std::ostringstream s;
    s << "{\"login\": \"admin\", \"password\": \"admin\", \"stores\": [{\"code\": \"S1\", \"products\": [";
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            s << ", ";
        s << "{\"id\": " << i << ", \"code\": \"WEB-" << i << "\", \"name\": \"Product " << i
          << "\", \"price\": 4.5, \"taxable\": " << (i % 2) << ", \"inventory_active\": " << (i % 2)
          << ", \"inventory_stock\": 20, \"modified\": true}";
    }
    s << "], \"orders\": [";
    for (int k = 1; k <= orders; ++k) {
        if (k > 1)
            s << ", ";
        // Two order lines per order spread over the catalogue. For n = 2000 and k = 1, a = 8 and b
        // = 14; n must be positive for the modulus.
        const int a = 1 + (k * 7) % n, b = 1 + (k * 13) % n;
        s << "{\"id\": " << k << ", \"date\": 1700000000, \"bill_fname\": \"Buyer\", \"bill_lname\": \"" << k % 50
          << "\", \"ship_fname\": \"Buyer\", \"ship_lname\": \"" << k % 50 << "\", \"pay_method\": \"Check\", "
          << "\"items\": [{\"product_id\": " << a << ", \"code\": \"WEB-" << a << "\", \"name\": \"Product " << a
          << "\", \"price\": 4.5, \"quantity\": 2}, {\"product_id\": " << b << ", \"code\": \"WEB-" << b
          << "\", \"name\": \"Product " << b << "\", \"price\": 4.5, \"quantity\": 1}], "
          << "\"charges\": [{\"type\": \"SHIPPING\", \"desc\": \"Shipping: Ground\", \"amount\": 5}]}";
    }
    s << "]}]}";
    return s.str();
}

// Starts a simulator in the background; its port, or 0.
int Serve(const std::string& tool, const std::string& stateOption, const std::string& statePath, const std::string& portFile)
{
    // Removes any leftover port file first, so the poll below cannot pick up a port from an
    // earlier run.
    std::remove(portFile.c_str());
    const std::string command = "PYTHONDONTWRITEBYTECODE=1 python3 " + storesim::SourceDir() + "/tools/" + tool +
                                "/" + tool + ".py serve " + stateOption + " " + statePath + " --port-file " +
                                portFile + " > /dev/null 2>&1 &";
    // The trailing `&` makes the shell return as soon as the job is launched, so a nonzero result
    // means the shell failed, not the simulator.
    if (std::system(command.c_str()) != 0)
        return 0;
    // Polls the port file every 100 ms, 600 times, which gives the simulator up to 60 seconds to
    // write a positive port.
    for (int i = 0; i < 600; ++i) {
        std::ifstream in(portFile);
        int port = 0;
        if (in >> port && port > 0)
            return port;
        usleep(100000);
    }
    return 0;
}

double Seconds(const timeval& t)
{
    // Seconds plus microseconds as one double; for example, 2 s and 500,000 µs gives 2.5.
    return t.tv_sec + t.tv_usec / 1e6;
}

// User and system CPU time of this process so far.
void CpuSeconds(double& user, double& system)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    user = Seconds(usage.ru_utime);
    system = Seconds(usage.ru_stime);
}

// Runs in a child of its own. The process id in `base` keeps the files of concurrent runs apart.
// The orders are one in twenty of n, so 2000 gives 100.
int RunScale(int n)
{
    const int orders = n / 20;
    const std::string base = "/tmp/tandrel-bench-" + std::to_string(getpid());
    std::ofstream(base + "-qb.json") << CompanyState(n);
    std::ofstream(base + "-store.json") << StoreState(n, orders);
    const int qbPort = Serve("qbsim", "--state", base + "-qb.json", base + "-qb.port");
    const int storePort = Serve("storesim", "--fixture", base + "-store.json", base + "-store.port");
    if (qbPort == 0 || storePort == 0) {
        std::fprintf(stderr, "a simulator did not start\n");
        return 1;
    }
    const std::string qbAddress = "127.0.0.1:" + std::to_string(qbPort);
    // The address is exported in QBSIM_ADDRESS before the engine is built or run.
    setenv("QBSIM_ADDRESS", qbAddress.c_str(), 1);

    CMemoryRegistry registry;
    // The in-memory registry is installed before the settings and profile are constructed.
    SetRegistryApi(&registry);
    CProgramSettings settings;
    CStoreProfile profile(&settings);
    profile.m_merchantName = "Bench Store";
    profile.m_merchantUrl = "http://127.0.0.1:" + std::to_string(storePort) + "/mm5/admin.vnx";
    profile.m_merchantCode = "S1";
    profile.m_merchantLogin = "admin";
    profile.m_merchantPassword = "admin";
    profile.m_qbFile = "C:\\Bench.qbw";
    profile.m_productAccountIncome = kIncome;
    profile.m_productAccountCogs = kCogs;
    profile.m_productAccountAsset = kAsset;
    profile.m_productTaxableTaxCode = kTax;
    profile.m_productNonTaxableTaxCode = kNonTax;
    profile.m_productSyncFlags = 0x1 | 0x2 | 0x10;
    profile.m_productSyncDirection = 0;
    profile.m_customerSyncDirection = 3;
    profile.m_orderSyncFlags = 1;
    profile.m_orderDetectOutOfSequence = 0;
    profile.m_lastOrder = 0;
    profile.m_paymentMappings.RemoveAll();
    profile.m_paymentMappings.Add(new CPaymentMethodMapping("*", ORDER_INVOICE, kReceivable));
    profile.m_invoiceSettings.m_syncShipping = 1;
    profile.m_version = 1.69;
    std::string errors;
    // A failed validation is only reported; the run goes ahead with the profile as it is.
    if (!profile.Validate(errors))
        std::fprintf(stderr, "configuration: %s", errors.c_str());

    CQBSimProcessorFactory qb(qbAddress);
    storesim::CSocketHttpFactory http(storePort);
    int result;
    double user, system, wall;
    {
        CSyncEngine engine(profile, nullptr, REFRESH_SHOW_COUNTERS);
        engine.SetTransports(&qb, &http);
        double userBefore, systemBefore;
        // The CPU clock is read just around Run, so generating the states and starting the
        // simulators stay out of the engine's time.
        CpuSeconds(userBefore, systemBefore);
        const auto start = std::chrono::steady_clock::now();
        result = engine.Run();
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        CpuSeconds(user, system);
        user -= userBefore;
        system -= systemBefore;
        std::printf("N=%d: result %d; QB items added %d updated %d; store products added %d updated %d; orders %d\n",
                    n, result, engine.GetCounter(COUNT_QB_PRODUCTS_ADDED), engine.GetCounter(COUNT_QB_PRODUCTS_UPDATED),
                    engine.GetCounter(COUNT_STORE_PRODUCTS_ADDED), engine.GetCounter(COUNT_STORE_PRODUCTS_UPDATED),
                    engine.GetCounter(COUNT_ORDERS));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Company items plus store products plus orders; for n = 2000 that is 2000 + 2000 + 100 =
    // 4100.
    const int records = 2 * n + orders;
    const double cpu = user + system;
    // The engine share is CPU time over wall time; the rest is time spent waiting on the
    // simulators. On Linux `ru_maxrss` is in kilobytes, hence the division by 1024.
    std::printf("N=%d: %d records; engine CPU %.2f s (user %.2f s, system %.2f s; %.1f us per record); wall %.1f s; "
                "engine share %.1f%%; peak memory %.1f MB\n",
                n, records, cpu, user, system, cpu * 1e6 / records, wall, 100.0 * cpu / wall,
                usage.ru_maxrss / 1024.0);
    std::fflush(stdout);

    // Stops both simulators and deletes the four temporary files. Only a Run result of 1 counts as
    // success.
    qbsim::Control("shutdown");
    storesim::Simulator::ShutDown(storePort);
    for (const char* suffix : {"-qb.json", "-store.json", "-qb.port", "-store.port"})
        std::remove((base + suffix).c_str());
    return result == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Scales come from the arguments as given; with none, 2000 and 20000 are run.
    std::vector<int> scales;
    for (int i = 1; i < argc; ++i)
        scales.push_back(std::atoi(argv[i]));
    if (scales.empty())
        scales = {2000, 20000};
    int failures = 0;
    for (int n : scales) {
        // Flushed before each fork so buffered output is not printed a second time by the child.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0)
            return RunScale(n);
        int status = 0;
        waitpid(child, &status, 0);
        // A child that is killed by a signal, or that exits nonzero, counts as one failure.
        failures += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    return failures ? 1 : 0;
}
