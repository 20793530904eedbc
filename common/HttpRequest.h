// One HTTP request, from sending it to reading the last byte of its reply.
// The client creates requests through a factory, so that everything above
// it can run against a request that replays canned replies instead of the
// network (WinInet exists only in the Windows build).
#pragma once

#include <string>

#include "common/ErrorText.h"

class CHttpRequest {
public:
    CHttpRequest();
    virtual ~CHttpRequest();

    // Returns 1 when the request has been sent, 0 with the error text set.
    virtual int Send(const char* host, int port, int secure, const char* verb,
                     const char* objectName, const char* body, const char* contentType,
                     int bodyLength) = 0;
    // Bytes placed into the buffer (at most size), 0 at the end of the reply,
    // -1 on failure with the error text set.
    virtual int Read(char* buffer, int size) = 0;
    virtual const char* ErrorText();
    virtual void SetError(const char* format, ...) TANDREL_PRINTF(2, 3);

protected:
    CErrorText<512> m_errorText;
};

class CHttpRequestFactory {
public:
    virtual ~CHttpRequestFactory() {}
    virtual CHttpRequest* CreateRequest() = 0;
};

// The header block sent with a request that has a body.
std::string FormatRequestHeaders(const char* contentType, int bodyLength);
