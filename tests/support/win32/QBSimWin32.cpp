// The simulator's socket and process environment in the Windows build.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "support/QBSim.h"

namespace qbsim {

// Sets the variable in both the process environment block and the C runtime's copy, so getenv in
// this process sees the same value.
void SetProcessVariable(const char* name, const char* value)
{
    // The proxy DLL reads the process environment block, not the C runtime's copy.
    SetEnvironmentVariableA(name, value);
    _putenv_s(name, value);
}

CQBProcessorFactory* PlatformProcessorFactory()
{
    return nullptr;  // COM, through the registered proxy
}

namespace {

// Takes the Winsock error before building the message; a zero error still yields a failing result
// (E_FAIL) rather than 0.
int32_t Failure(const std::string& what, const std::string& address, std::string& error)
{
    const int code = WSAGetLastError();
    error = "qbsim at " + address + ": " + what + " failed (Winsock error " + std::to_string(code) + ")";
    return code != 0 ? static_cast<int32_t>(HRESULT_FROM_WIN32(code)) : static_cast<int32_t>(E_FAIL);
}

}  // namespace

// Each call opens one connection, sends the whole line and returns in reply the answer up to, not
// including, its first newline; 0 means success.
int32_t Exchange(const std::string& address, const std::string& line, std::string& reply, std::string& error)
{
    // Winsock is started once per process and left running.
    static bool started = false;
    if (!started) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            error = "WSAStartup failed";
            return static_cast<int32_t>(E_FAIL);
        }
        started = true;
    }
    std::string host;
    int port = 0;
    if (!qbsimwire::SplitAddress(address, host, port)) {
        error = "qbsim address \"" + address + "\" is not host:port";
        return static_cast<int32_t>(E_INVALIDARG);
    }
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = inet_addr(host == "localhost" ? "127.0.0.1" : host.c_str());
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return Failure("socket", address, error);
    int32_t result = 0;
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        result = Failure("connect", address, error);
    } else {
        // send may take fewer bytes than asked, so the loop goes on from where it stopped until
        // the line is sent or a send fails.
        for (size_t sent = 0; result == 0 && sent < line.size();) {
            int n = send(s, line.data() + sent, static_cast<int>(line.size() - sent), 0);
            if (n <= 0)
                result = Failure("send", address, error);
            else
                sent += static_cast<size_t>(n);
        }
        reply.clear();
        char buffer[16384];
        while (result == 0) {
            int n = recv(s, buffer, sizeof buffer, 0);
            if (n < 0) {
                result = Failure("recv", address, error);
                break;
            }
            // The peer closed: whatever arrived without a newline stays as the reply.
            if (n == 0)
                break;
            // Only the new bytes: a long answer arrives in thousands of pieces.
            const size_t from = reply.size();
            reply.append(buffer, static_cast<size_t>(n));
            // Searching from the old size: with reply "ab" and a new chunk "c\nd", from is 2, the
            // newline is found at 3 and reply becomes "abc".
            size_t end = reply.find('\n', from);
            if (end != std::string::npos) {
                reply.resize(end);
                break;
            }
        }
        // An answer that is only a newline also ends empty and counts as no answer.
        if (result == 0 && reply.empty()) {
            error = "qbsim at " + address + " closed the connection without an answer";
            result = static_cast<int32_t>(HRESULT_FROM_WIN32(WSAECONNRESET));
        }
    }
    closesocket(s);
    return result;
}

}  // namespace qbsim

#include <ole2.h>

// OleUninitialize is called later only when this initialization succeeded, keeping the calls
// balanced.
qbsim::CApartmentScope::CApartmentScope() : m_initialized(SUCCEEDED(OleInitialize(nullptr)))
{
}

qbsim::CApartmentScope::~CApartmentScope()
{
    if (m_initialized)
        OleUninitialize();
}

CHttpRequestFactory* qbsim::HttpRequestFactory()
{
    return nullptr;
}
