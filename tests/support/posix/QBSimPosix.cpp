// The simulator's socket and process environment in the native build.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/QBSim.h"

namespace qbsim {

void SetProcessVariable(const char* name, const char* value)
{
    setenv(name, value, 1);
}

// One factory serves the whole process. It is built on first use and the same object is returned
// to every caller.
CQBProcessorFactory* PlatformProcessorFactory()
{
    static CQBSimProcessorFactory factory;
    return &factory;
}

namespace {

// The HRESULT Windows would give for the same socket failure.
int32_t Failure(const std::string& what, const std::string& address, std::string& error)
{
    const int code = errno;
    error = "qbsim at " + address + ": " + what + " failed (" + std::strerror(code) + ")";
    if (code == ECONNREFUSED)
        return static_cast<int32_t>(0x8007274Du);  // WSAECONNREFUSED
    if (code == ECONNRESET || code == EPIPE)
        return static_cast<int32_t>(0x80072746u);  // WSAECONNRESET
    return static_cast<int32_t>(0x80004005u);  // E_FAIL
}

}  // namespace

// Sends one line over a new TCP connection and returns the answer up to the first newline, without
// the newline. It returns 0 on success; otherwise it fills error and returns an HRESULT-style
// code.
int32_t Exchange(const std::string& address, const std::string& line, std::string& reply, std::string& error)
{
    std::string host;
    int port = 0;
    if (!qbsimwire::SplitAddress(address, host, port)) {
        error = "qbsim address \"" + address + "\" is not host:port";
        return static_cast<int32_t>(0x80070057u);  // E_INVALIDARG
    }
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    // Only "localhost" is translated; any other host must already be a dotted IPv4 address.
    if (inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &to.sin_addr) != 1) {
        error = "qbsim address \"" + address + "\" is not a dotted IPv4 address";
        return static_cast<int32_t>(0x80070057u);
    }
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return Failure("socket", address, error);
    int32_t result = 0;
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        result = Failure("connect", address, error);
    } else {
        // Sending retries after a signal. Once result is set, the receive loop below is skipped.
        for (size_t sent = 0; result == 0 && sent < line.size();) {
            ssize_t n = send(s, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                result = Failure("send", address, error);
            else
                sent += static_cast<size_t>(n);
        }
        reply.clear();
        char buffer[16384];
        while (result == 0) {
            ssize_t n = recv(s, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = Failure("recv", address, error);
                break;
            }
            // If the peer closes before sending a newline, the answer is whatever arrived.
            if (n == 0)
                break;
            // Only the new bytes: a long answer arrives in thousands of pieces.
            const size_t from = reply.size();
            reply.append(buffer, static_cast<size_t>(n));
            size_t end = reply.find('\n', from);
            if (end != std::string::npos) {
                reply.resize(end);
                break;
            }
        }
        // An empty answer is reported with the same code as a reset, whether the peer closed at
        // once or sent a bare newline.
        if (result == 0 && reply.empty()) {
            error = "qbsim at " + address + " closed the connection without an answer";
            result = static_cast<int32_t>(0x80072746u);
        }
    }
    close(s);
    return result;
}

}  // namespace qbsim

#include "support/posix/PosixHttpRequest.h"

// Nothing is set up here, so the scope records that nothing was initialized and its destructor has
// nothing to undo.
qbsim::CApartmentScope::CApartmentScope() : m_initialized(false)
{
}

qbsim::CApartmentScope::~CApartmentScope()
{
}

// Every CHttpClient that takes its factory from here uses the socket transport, including the
// storesim control calls.
CHttpRequestFactory* qbsim::HttpRequestFactory()
{
    static CPosixHttpRequestFactory factory;
    return &factory;
}
