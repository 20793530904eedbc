/*
 * Splits a URL into pieces and hands back a sent request. SplitUrl marks the pieces as pointers
 * and lengths without copying. OpenUrl picks plain or secure transport from the scheme and a port
 * from the text or the scheme's default, then sends a request made by the factory, or by the
 * platform when none is set. Failures leave a message in the client's error text and yield null or
 * -1. Outside Windows the platform side offers no transport or host look-up, so requests there
 * work only through a factory.
 */
#include "common/HttpClient.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/TextCompare.h"

// No factory at first, so OpenUrl uses the platform transport until SetRequestFactory is called.
CHttpClient::CHttpClient()
    : m_factory(nullptr)
{
}

CHttpClient::~CHttpClient()
{
}

int CHttpClient::IsDottedNumber(const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        if ((*p < '0' || *p > '9') && *p != '.')
            return 0;
    }
    return 1;
}

int CHttpClient::SplitUrl(const char* url, int length, const char** scheme, int* schemeLength,
                          const char** host, int* hostLength, const char** port, int* portLength,
                          const char** path, int* pathLength)
{
    const int end = length < 0 ? static_cast<int>(strlen(url)) : length;
    int pos = 0;
    while (pos < end && url[pos] != ':' && url[pos] != '\0')
        ++pos;
    if (pos >= end || url[pos] != ':')
        return 0;
    *scheme = url;
    *schemeLength = pos;
    if (end - pos < 3 || url[pos + 1] != '/' || url[pos + 2] != '/')
        return 0;
    pos += 3;

    const int hostStart = pos;
    while (pos < end && url[pos] != ':' && url[pos] != '/' && url[pos] != '\0')
        ++pos;
    *host = url + hostStart;
    *hostLength = pos - hostStart;
    *port = nullptr;
    *portLength = 0;
    // An empty port, as in "host:/x", leaves port non-null with length 0.
    if (pos < end && url[pos] == ':') {
        const int portStart = ++pos;
        while (pos < end && url[pos] != '/' && url[pos] != '\0')
            ++pos;
        *port = url + portStart;
        *portLength = pos - portStart;
    }

    // A URL ending right after the host or port gives an empty path pointing at its end.
    if (pos >= end || url[pos] == '\0') {
        *path = url + pos;
        *pathLength = 0;
        return 1;
    }
    if (url[pos] != '/')
        return 0;
    *path = url + pos + 1;
    *pathLength = end - (pos + 1);
    return 1;
}

CHttpRequest* CHttpClient::OpenUrl(const char* verb, const char* url, const char* body,
                                   const char* contentType, int bodyLength)
{
    const char *scheme, *host, *port, *path;
    int schemeLength, hostLength, portLength, pathLength;
    if (!SplitUrl(url, -1, &scheme, &schemeLength, &host, &hostLength, &port, &portLength,
                  &path, &pathLength)) {
        SetError("Malformed URL");
        return nullptr;
    }
    // Copied because the host is not NUL-terminated inside the URL; the path needs no copy, since
    // with length -1 it runs to the URL's own NUL.
    const std::string hostText(host, hostLength);

    int secure;
    // Compared without case, so "HTTPS" is accepted.
    if (schemeLength == 4 && TextCompareNoCaseN(scheme, "http", 4) == 0) {
        secure = 0;
    } else if (schemeLength == 5 && TextCompareNoCaseN(scheme, "https", 5) == 0) {
        secure = 1;
    } else {
        SetError("Unsupported protocol '%.*s'", schemeLength, scheme);
        return nullptr;
    }

    int portNumber = secure ? 443 : 80;
    if (port != nullptr) {
        // Leading digits only; a port text too long to be a number stops
        // growing instead of overflowing.
        portNumber = 0;
        // Example: "8080" gives 8080, "80x" gives 80, an empty port text gives 0.
        for (int i = 0; i < portLength && port[i] >= '0' && port[i] <= '9'; ++i)
            portNumber = portNumber > (INT_MAX - 9) / 10 ? INT_MAX : portNumber * 10 + (port[i] - '0');
    }

    // The unique_ptr deletes the request if Send fails; release passes it to the caller only after
    // success.
    std::unique_ptr<CHttpRequest> request(m_factory ? m_factory->CreateRequest() : NewPlatformRequest());
    if (!request) {
        SetError("No HTTP transport is available");
        return nullptr;
    }
    if (!request->Send(hostText.c_str(), portNumber, secure, verb, path, body, contentType,
                       bodyLength)) {
        // Passed through "%s" so that a '%' in the transport's message is not read as a format.
        SetError("%s", request->ErrorText());
        return nullptr;
    }
    return request.release();
}

const char* CHttpClient::ErrorText()
{
    return m_errorText.Text();
}

void CHttpClient::SetError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_errorText.FormatV(format, args);
    va_end(args);
}

#ifndef _WIN32
// The native build has no network transport of its own: its users set a
// request factory. The Windows definitions live in win32/.
CHttpRequest* CHttpClient::NewPlatformRequest()
{
    return nullptr;
}

int CHttpClient::LookupHost(const char* name, char* address, int addressSize)
{
    if (addressSize > 0)
        address[0] = '\0';
    SetError("Error looking up '%.100s': %s", name, "Host look-up is not available");
    return -1;
}
#endif
