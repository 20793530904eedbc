// The QuickBooks company simulator (tools/qbsim) from a test: where the
// running one is, its control calls, and the request processor factory
// that reaches it. A ctest fixture (tandrel_qbsim_fixture) starts one per
// test executable and names its folder in QBSIM_DIR.
//
// In the Windows build the session reaches the simulator the way the
// programs reach QuickBooks: through COM, where the fixture registered the
// qbproxy DLL under the request processor's class ids. In the native build
// it goes through CQBSimProcessorFactory over a loopback socket.
#pragma once

#include <cstdint>
#include <string>

#include "common/HttpRequest.h"
#include "quickbooks/QBRequestProcessor.h"
#include "tools/qbproxy/QBSimWire.h"

namespace qbsim {

// "127.0.0.1:PORT" of the simulator: QBSIM_ADDRESS when it holds an
// address, else the port file in QBSIM_DIR; empty when there is none.
std::string Address();

// Points this process's request processor at the fixture's simulator (sets
// QBSIM_ADDRESS, which the proxy DLL reads in-process). False when no
// simulator runs. Call it in SetUp before creating a session.
bool UseInThisProcess();

// COM for the calling thread in the Windows build (a single-threaded
// apartment, as the programs use; nothing in the native build). Hold one
// for the life of every session a test makes.
class CApartmentScope {
public:
    CApartmentScope();
    ~CApartmentScope();
    CApartmentScope(const CApartmentScope&) = delete;
    CApartmentScope& operator=(const CApartmentScope&) = delete;

private:
    bool m_initialized;
};

// The factory a session gets to reach the simulator: null in the Windows
// build (the registered proxy, as for QuickBooks), the socket factory in
// the native build.
CQBProcessorFactory* ProcessorFactory();

// The HTTP transport for tools/storesim: null in the Windows build (the
// client's own WinInet), CPosixHttpRequestFactory in the native build.
CHttpRequestFactory* HttpRequestFactory();

struct Reply {
    bool ok = false;       // sent, answered and the answer says ok
    std::string error;     // transport or simulator text when not ok
    std::string result;    // the result as raw JSON text
};

// One control call: command "fault", "clear_faults", "reset", "state",
// "save" or "journal" with its arguments as a JSON object text.
Reply Control(const std::string& command, const std::string& argsJson = "{}");

// Shortcuts. A fault rule is the JSON object of the simulator's README, e.g.
// {"call": "ProcessRequest", "kind": "hresult", "hresult": 2147746836}.
bool Reset();
bool AddFault(const std::string& ruleJson);
bool ClearFaults();
std::string State();    // the whole state as JSON, empty on failure
std::string Journal();  // the journal entries as JSON, empty on failure

// One line to the simulator and one line back; platform sockets. 0 on
// success, else a failing HRESULT with the error text set.
int32_t Exchange(const std::string& address, const std::string& line, std::string& reply, std::string& error);

// The cp1252 texts of the programs to and from the protocol's UTF-8
// (a character cp1252 cannot hold becomes '?').
std::string Cp1252ToUtf8(const std::string& text);
std::string Utf8ToCp1252(const std::string& text);

}  // namespace qbsim

// A request processor factory that speaks the simulator's protocol itself:
// no COM, so it works in the native build (and anywhere). Each processor is
// one simulator object; a failure's code is what the simulator chose, the
// creation failure's description lands in *errorDescription.
class CQBSimProcessorFactory : public CQBProcessorFactory {
public:
    // An empty address means qbsim::Address() at each creation.
    explicit CQBSimProcessorFactory(const std::string& address = std::string()) : m_address(address) {}
    CQBRequestProcessor* Create(QBProcessorKind kind, std::string* errorDescription) override;

private:
    std::string m_address;
};
