// The HTTP client: splits a URL, picks the scheme and port, and hands back
// a sent request from which the caller reads the reply. One client serves
// any number of requests one after the other.
#pragma once

#include "common/HttpRequest.h"

class CHttpClient {
public:
    CHttpClient();
    virtual ~CHttpClient();

    // 1 when the text holds only digits and '.', the empty text included.
    virtual int IsDottedNumber(const char* text);
    // Resolves a host name into the first address in dotted form: 0, or -1
    // with the error text set.
    virtual int LookupHost(const char* name, char* address, int addressSize);
    // A new request on which the request has been sent, owned by the caller;
    // null with the error text set.
    virtual CHttpRequest* OpenUrl(const char* verb, const char* url, const char* body,
                                  const char* contentType, int bodyLength);
    // Splits scheme "://" host [":" port] ["/" path]; the outputs point into
    // the URL. A length of -1 means up to the terminating NUL.
    virtual int SplitUrl(const char* url, int length, const char** scheme, int* schemeLength,
                         const char** host, int* hostLength, const char** port, int* portLength,
                         const char** path, int* pathLength);
    virtual const char* ErrorText();
    virtual void SetError(const char* format, ...) TANDREL_PRINTF(2, 3);

    // Requests come from this factory when one is set (not owned); otherwise
    // they go over the platform's own transport.
    void SetRequestFactory(CHttpRequestFactory* factory) { m_factory = factory; }

private:
    CHttpRequest* NewPlatformRequest();

    CErrorText<512> m_errorText;
    CHttpRequestFactory* m_factory;
};
