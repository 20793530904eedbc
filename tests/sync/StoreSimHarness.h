// The store simulator (tools/storesim) for the native phase tests: started
// by the test itself in a folder of its own, reached over a loopback socket
// through a request factory the store connection takes, and read back
// through its control requests. POSIX only.
#pragma once

#ifndef _WIN32

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/HttpRequest.h"

namespace storesim {

// Finds the repository root by cutting this header's own path at "/tests/sync/". For example,
// "/src/proj/tests/sync/StoreSimHarness.h" gives "/src/proj". When the marker is absent, rfind
// gives npos and the whole path comes back unchanged.
inline std::string SourceDir()
{
    std::string file = __FILE__;
    return file.substr(0, file.rfind("/tests/sync/"));
}

// One exchange with 127.0.0.1:port; the reply's body, or false.
inline bool Exchange(int port, const std::string& request, std::string* status, std::string* body)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    size_t sent = 0;
    // send may write only part of the buffer, so the loop continues from the offset until every
    // byte of the request is out.
    while (sent < request.size()) {
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, 0);
        if (n <= 0) {
            close(fd);
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    char buffer[65536];
    ssize_t n;
    // Reads until the peer closes or recv fails. Every request built here asks for "Connection:
    // close", so the close marks the end of the reply; Content-Length is never parsed.
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        reply.append(buffer, static_cast<size_t>(n));
    close(fd);
    size_t end = reply.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    *status = reply.substr(0, reply.find("\r\n"));
    *body = reply.substr(end + 4);
    return true;
}

// A request that sends to the simulator whatever host the URL names.
class CSocketHttpRequest : public CHttpRequest {
public:
    // The URL's host only reaches the Host header; every request goes to the simulator's loopback
    // port. m_at is the read cursor into the stored body.
    explicit CSocketHttpRequest(int port) : m_port(port), m_at(0) {}

    // The two unnamed ints are ignored. Content-Type and Content-Length go out only when there is
    // a non-empty body. The HTTP status is never checked, so an error reply still returns 1 with
    // its body stored for Read; 0 means only that no reply came.
    int Send(const char* host, int, int, const char* verb, const char* objectName, const char* body,
             const char* contentType, int bodyLength) override
    {
        std::string request = std::string(verb) + " " + objectName + " HTTP/1.1\r\nHost: " + host +
                              "\r\nConnection: close\r\n";
        if (body != nullptr && bodyLength > 0) {
            request += "Content-Type: " + std::string(contentType ? contentType : "") + "\r\n";
            request += "Content-Length: " + std::to_string(bodyLength) + "\r\n";
        }
        request += "\r\n";
        if (body != nullptr && bodyLength > 0)
            request.append(body, static_cast<size_t>(bodyLength));
        std::string status;
        if (!Exchange(m_port, request, &status, &m_body)) {
            SetError("The store simulator did not answer");
            return 0;
        }
        return 1;
    }
    int Read(char* buffer, int size) override
    {
        // Hands out the stored body in pieces of at most size bytes. For example, a 100-byte body
        // read with size 64 yields 64, then 36, then 0 once it is exhausted.
        size_t n = std::min(static_cast<size_t>(size), m_body.size() - m_at);
        std::memcpy(buffer, m_body.data() + m_at, n);
        m_at += n;
        return static_cast<int>(n);
    }

private:
    int m_port;
    std::string m_body;
    size_t m_at;
};

class CSocketHttpFactory : public CHttpRequestFactory {
public:
    explicit CSocketHttpFactory(int port) : m_port(port) {}
    // Each call returns a new heap object bound to the same port.
    CHttpRequest* CreateRequest() override { return new CSocketHttpRequest(m_port); }

private:
    int m_port;
};

// One running simulator with a fixture file (JSON text) of the test's own.
class Simulator {
public:
    Simulator(const std::string& name, const std::string& fixtureJson) : m_port(0)
    {
        // The folder and the fixture file next to it carry the name and the process id, so
        // concurrent test processes do not collide.
        m_dir = "/tmp/tandrel-storesim-" + name + "-" + std::to_string(getpid());
        std::string fixture = m_dir + ".json";
        std::ofstream(fixture) << fixtureJson;
        std::string command = "PYTHONDONTWRITEBYTECODE=1 python3 " + SourceDir() +
                              "/tools/storesim/storesim.py start --dir " + m_dir + " --fixture " + fixture +
                              " --owner " + std::to_string(getpid()) + " > /dev/null";
        // The port is read from the folder's "port" file only when the start command exits with 0.
        // Otherwise m_port stays 0, and that is how a failed start shows to the test.
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(m_dir + "/port");
            in >> m_port;
        }
    }
    ~Simulator()
    {
        std::string command = "python3 " + SourceDir() + "/tools/storesim/storesim.py stop --dir " + m_dir +
                              " > /dev/null";
        // A failed stop is only reported on stderr; a destructor cannot fail the test.
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "the store simulator in %s did not stop\n", m_dir.c_str());
    }

    int Port() const { return m_port; }
    // Stops a simulator started elsewhere, by its port.
    static void ShutDown(int port)
    {
        std::string status, reply;
        // The reply and any failure are ignored.
        Exchange(port, "POST /_storesim/shutdown HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                       "Content-Length: 0\r\n\r\n", &status, &reply);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/mm5/admin.vnx"; }

    // A control request (GET without body, POST with one); the reply body.
    std::string Control(const std::string& path, const std::string& body = std::string()) const
    {
        // An empty body selects GET, so Reset sends "{}" to get a POST. When Exchange fails, reply
        // stays empty and "" is returned.
        std::string request = (body.empty() ? "GET " : "POST ") + ("/_storesim/" + path) +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (!body.empty())
            request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        request += "\r\n" + body;
        std::string status, reply;
        Exchange(m_port, request, &status, &reply);
        return reply;
    }
    std::string State() const { return Control("state"); }
    // The rule text is posted as the body, so an empty rule turns into a GET of "faults".
    void Fault(const std::string& rule) const { Control("faults", rule); }
    void Reset() const { Control("reset", "{}"); }
    std::string Journal() const { return Control("journal"); }

private:
    std::string m_dir;
    int m_port;
};

}  // namespace storesim

#endif
