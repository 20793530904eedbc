// One request over WinInet: the library, connection and request handles of
// a single exchange. No <windows.h> here: the handles are HINTERNET values,
// which are plain pointers.
#pragma once

#include "common/HttpRequest.h"

class CWinInetRequest : public CHttpRequest {
public:
    CWinInetRequest();
    ~CWinInetRequest() override;

    int Send(const char* host, int port, int secure, const char* verb, const char* objectName,
             const char* body, const char* contentType, int bodyLength) override;
    int Read(char* buffer, int size) override;
    // Closes whatever handles are open; 1, or 0 with the error text of the
    // first close that failed.
    int Close();

private:
    void* m_internet;    // InternetOpenA
    void* m_connection;  // InternetConnectA
    void* m_request;     // HttpOpenRequestA
};
