/*
 * Sends one HTTP/1.1 request over a new TCP connection and returns the reply's body in pieces.
 * Send clears all state, then resolves the host, connects and writes the whole request. It then
 * reads up to the blank line that ends the head, keeps any body bytes that came with it in
 * m_pending, and records the declared body length in m_remaining. Read serves m_pending first,
 * then reads the socket, never past a given Content-Length. Every failure in Send closes the
 * socket and sets one of the texts above.
 */
#include "support/posix/PosixHttpRequest.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The texts of the Windows errors that WinInet reports in the same cases.
const char kCannotConnect[] = "A connection with the server could not be established";
const char kBadResponse[] = "The server returned an invalid or unrecognized response";
const char kReset[] = "The connection with the server was reset";

}  // namespace

CPosixHttpRequest::CPosixHttpRequest() : m_socket(-1), m_status(0), m_remaining(0), m_sent(false)
{
}

CPosixHttpRequest::~CPosixHttpRequest()
{
    Close();
}

void CPosixHttpRequest::Close()
{
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
}

int CPosixHttpRequest::Send(const char* host, int port, int secure, const char* verb, const char* objectName,
                            const char* body, const char* contentType, int bodyLength)
{
    // A request object can be reused, so everything from an earlier exchange is dropped before any
    // step can fail, and a failed Send leaves Read reporting that nothing was sent.
    Close();
    m_sent = false;
    m_status = 0;
    m_headers.clear();
    m_pending.clear();
    if (secure) {
        SetError("HttpSendRequest() Failure: %s", "HTTPS is not available in the test transport");
        return 0;
    }
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (host == nullptr || getaddrinfo(host, service.c_str(), &hints, &found) != 0 || found == nullptr) {
        SetError("HttpSendRequest() Failure: %s", "The server name or address could not be resolved");
        return 0;
    }
    m_socket = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    const bool connected = m_socket >= 0 && connect(m_socket, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    if (!connected) {
        Close();
        SetError("HttpSendRequest() Failure: %s", kCannotConnect);
        return 0;
    }

    // The client hands over the path without its leading slash, which
    // WinInet puts back.
    std::string target = objectName ? objectName : "";
    // For example, "_storesim/reset" becomes "/_storesim/reset", and an empty name becomes "/".
    if (target.empty() || target[0] != '/')
        target = "/" + target;
    std::string request = std::string(verb ? verb : "GET") + " " + target + " HTTP/1.1\r\nHost: " + host + ":" + service + "\r\nConnection: close\r\n";
    // Any body pointer, even one of length 0, gets the headers that FormatRequestHeaders builds. A
    // negative length sends no body bytes.
    if (body != nullptr) {
        request += FormatRequestHeaders(contentType, bodyLength);
        request += "\r\n";
        request.append(body, static_cast<size_t>(bodyLength > 0 ? bodyLength : 0));
    } else {
        request += "\r\n";
    }
    for (size_t sent = 0; sent < request.size();) {
        // With MSG_NOSIGNAL, a peer that closed early makes send fail instead of raising SIGPIPE.
        ssize_t n = send(m_socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Close();
            SetError("HttpSendRequest() Failure: %s", kReset);
            return 0;
        }
        sent += static_cast<size_t>(n);
    }

    // The head, up to the empty line; what follows is the body's start.
    std::string data;
    size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        char buffer[8192];
        ssize_t n = recv(m_socket, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // The head is refused if the connection ends before the blank line or if it grows past
        // about 1 MiB. Only a recv error is reported as a reset.
        if (n <= 0 || data.size() > (1u << 20)) {
            Close();
            SetError("HttpSendRequest() Failure: %s", n < 0 ? kReset : kBadResponse);
            return 0;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    m_headers = data.substr(0, end + 4);
    m_pending = data.substr(end + 4);
    if (m_headers.compare(0, 5, "HTTP/") != 0 || m_headers.find(' ') == std::string::npos) {
        Close();
        SetError("HttpSendRequest() Failure: %s", kBadResponse);
        return 0;
    }
    // The status is the number after the first space, so "HTTP/1.1 404 Not Found" gives 404.
    m_status = std::atoi(m_headers.c_str() + m_headers.find(' ') + 1);
    // -1 means the body runs until the server closes. A Content-Length header replaces it.
    m_remaining = -1;
    size_t at = 0;
    // The loop visits each line after the status line. The final empty line has no colon and is
    // skipped, and the loop stops once a CRLF is the last two bytes of the head.
    while ((at = m_headers.find("\r\n", at)) != std::string::npos && at + 2 < m_headers.size()) {
        at += 2;
        const size_t lineEnd = m_headers.find("\r\n", at);
        const std::string line = m_headers.substr(at, lineEnd - at);
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = line.substr(0, colon);
        const char* value = line.c_str() + colon + 1;
        while (*value == ' ' || *value == '\t')
            ++value;
        if (strcasecmp(name.c_str(), "Content-Length") == 0) {
            m_remaining = std::atoll(value);
        } else if (strcasecmp(name.c_str(), "Transfer-Encoding") == 0 && strcasecmp(value, "identity") != 0) {
            Close();
            SetError("HttpSendRequest() Failure: %s", "The test transport reads no chunked replies");
            return 0;
        }
    }
    // Bytes past the declared length are dropped. With Content-Length: 5 and 8 body bytes read
    // with the head, 5 are kept.
    if (m_remaining >= 0 && static_cast<long long>(m_pending.size()) > m_remaining)
        m_pending.resize(static_cast<size_t>(m_remaining));
    m_sent = true;
    return 1;
}

int CPosixHttpRequest::Read(char* buffer, int size)
{
    if (!m_sent) {
        SetError("%s", "The request has not been sent.");
        return -1;
    }
    if (size <= 0)
        return 0;
    if (!m_pending.empty()) {
        const size_t count = m_pending.size() < static_cast<size_t>(size) ? m_pending.size() : static_cast<size_t>(size);
        std::memcpy(buffer, m_pending.data(), count);
        m_pending.erase(0, count);
        // The count goes down as pending bytes are handed over, so it tells what the socket still
        // owes. A value of -1 stays -1.
        if (m_remaining >= 0)
            m_remaining -= static_cast<long long>(count);
        return static_cast<int>(count);
    }
    // 0 means the declared body is complete. A closed socket means the body already ended.
    if (m_remaining == 0 || m_socket < 0)
        return 0;
    size_t want = static_cast<size_t>(size);
    // With Content-Length: 100 and 60 bytes already handed over, an 8192-byte request asks recv
    // for only 40.
    if (m_remaining > 0 && static_cast<long long>(want) > m_remaining)
        want = static_cast<size_t>(m_remaining);
    for (;;) {
        ssize_t n = recv(m_socket, buffer, want, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Like WinInet (under Wine), a reply cut short or reset ends as if
            // it were complete; the reader must see what is missing.
            Close();
            m_remaining = 0;
            return 0;
        }
        if (m_remaining > 0)
            m_remaining -= n;
        return static_cast<int>(n);
    }
}
