// Plain HTTP over POSIX sockets for the native build's tests, so the store
// connection can talk to tools/storesim without WinInet: one request per
// connection ("Connection: close"), the reply's body read as WinInet hands
// it over (any status; a reply cut short simply ends). No HTTPS. Never part
// of the programs.
//
//     CPosixHttpRequestFactory http;
//     client.SetRequestFactory(&http);   // CHttpClient, e.g. a store connection's
#pragma once

#include <string>

#include "common/HttpRequest.h"

class CPosixHttpRequest : public CHttpRequest {
public:
    CPosixHttpRequest();
    ~CPosixHttpRequest() override;

    int Send(const char* host, int port, int secure, const char* verb, const char* objectName, const char* body,
             const char* contentType, int bodyLength) override;
    int Read(char* buffer, int size) override;

    // The reply's status code and header block (after Send).
    int StatusCode() const { return m_status; }
    const std::string& Headers() const { return m_headers; }

private:
    void Close();

    int m_socket;
    int m_status;
    std::string m_headers;
    std::string m_pending;  // body bytes read with the head
    long long m_remaining;  // body bytes still to come; -1: until the server closes
    bool m_sent;
};

class CPosixHttpRequestFactory : public CHttpRequestFactory {
public:
    CHttpRequest* CreateRequest() override { return new CPosixHttpRequest; }
};
