/*
 * Sends one HTTP request through WinInet and reads its response. Send closes any handles left from
 * an earlier exchange, then opens the library handle, a direct connection to the host and port,
 * and a request handle (secure when asked), and sends the body with its headers or sends nothing.
 * Read then pulls response bytes through the request handle. Failures are recorded with SetError
 * and reported as 0 from Send and Close, or -1 from Read; the destructor runs Close.
 */
#include "common/win32/WinInetRequest.h"

#include <windows.h>
#include <wininet.h>

#include <string>

#include "common/ErrorCodeText.h"

CWinInetRequest::CWinInetRequest()
    : m_internet(nullptr), m_connection(nullptr), m_request(nullptr)
{
}

CWinInetRequest::~CWinInetRequest()
{
    Close();
}

int CWinInetRequest::Close()
{
    // Every open handle is closed even when an earlier close fails; leaving
    // the rest open would leak them for the life of the process.
    struct Slot { void** handle; const char* name; };
    // The order matters: the request handle closes before the connection it was opened on, and the
    // connection before the library handle.
    const Slot slots[] = {
        {&m_request, "hInternet"},
        {&m_connection, "hInternetConnect"},
        {&m_internet, "hInternetOpen"},
    };
    // Once result drops to 0, later failures skip SetError, so the text of the first failure is
    // the one kept.
    int result = 1;
    for (const Slot& slot : slots) {
        if (*slot.handle == nullptr)
            continue;
        // The slot is cleared whether or not the close succeeded, so no later Close or Send closes
        // the same handle twice.
        const BOOL closed = InternetCloseHandle(static_cast<HINTERNET>(*slot.handle));
        *slot.handle = nullptr;
        if (!closed && result) {
            SetError("InternetCloseHandle( %s ) Failure: %.200s", slot.name, GetLastErrorText());
            result = 0;
        }
    }
    return result;
}

int CWinInetRequest::Send(const char* host, int port, int secure, const char* verb,
                          const char* objectName, const char* body, const char* contentType,
                          int bodyLength)
{
    // If the old handles cannot be closed, the new exchange is not started.
    if (!Close())
        return 0;

    m_internet = InternetOpenA("Vant Tandrel", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (m_internet == nullptr) {
        SetError("InternetOpen() Failure: %.200s", GetLastErrorText());
        return 0;
    }

    // Reload from the server, write nothing to the cache, and skip automatic authentication; the
    // same flags go to the connection and the request.
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTH;
    m_connection = InternetConnectA(static_cast<HINTERNET>(m_internet), host,
                                    static_cast<INTERNET_PORT>(port), nullptr, nullptr,
                                    INTERNET_SERVICE_HTTP, flags, 0);
    // Handles already opened stay in their fields; the next Send or the destructor closes them.
    if (m_connection == nullptr) {
        SetError("InternetConnect() Failure: %.200s", GetLastErrorText());
        return 0;
    }

    m_request = HttpOpenRequestA(static_cast<HINTERNET>(m_connection), verb, objectName, nullptr,
                                 nullptr, nullptr, secure ? flags | INTERNET_FLAG_SECURE : flags, 0);
    if (m_request == nullptr) {
        SetError("HttpOpenRequest() Failure: %.200s", GetLastErrorText());
        return 0;
    }

    BOOL sent;
    if (body != nullptr) {
        const std::string headers = FormatRequestHeaders(contentType, bodyLength);
        // A header length of -1 makes WinInet measure the null-terminated header string; the body
        // pointer loses const only because the call takes a non-const pointer.
        sent = HttpSendRequestA(static_cast<HINTERNET>(m_request), headers.c_str(),
                                static_cast<DWORD>(-1), const_cast<char*>(body),
                                static_cast<DWORD>(bodyLength));
    } else {
        sent = HttpSendRequestA(static_cast<HINTERNET>(m_request), nullptr, 0, nullptr, 0);
    }
    if (!sent) {
        SetError("HttpSendRequest() Failure: %.200s", GetLastErrorText());
        return 0;
    }
    return 1;
}

int CWinInetRequest::Read(char* buffer, int size)
{
    if (m_request == nullptr) {
        SetError("%s", "The request has not been sent.");
        return -1;
    }
    DWORD count = 0;
    // A size that is not positive asks for 0 bytes; a successful read returning 0 means the
    // response has ended.
    if (InternetReadFile(static_cast<HINTERNET>(m_request), buffer,
                         size > 0 ? static_cast<DWORD>(size) : 0, &count))
        return static_cast<int>(count);

    // The last error is read before the response information call, which
    // sets its own; the server's text is data, never a format.
    const std::string lastError = GetLastErrorText();
    char info[512];
    DWORD infoLength = sizeof info;
    DWORD infoCode = 0;
    // The server's own last response text is preferred when there is any.
    if (InternetGetLastResponseInfoA(&infoCode, info, &infoLength) && infoLength > 0) {
        // When the text fills the buffer, the terminator overwrites the last byte: a length of 512
        // puts it at index 511.
        info[infoLength < sizeof info ? infoLength : sizeof info - 1] = '\0';
        SetError("%s", info);
    } else {
        SetError("%s", lastError.c_str());
    }
    return -1;
}
