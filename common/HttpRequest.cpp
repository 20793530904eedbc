/*
 * Base of the transports: it keeps a request's error text and builds the header block that goes
 * with a request body.
 */
#include "common/HttpRequest.h"

#include <cstdio>

CHttpRequest::CHttpRequest()
{
}

CHttpRequest::~CHttpRequest()
{
}

const char* CHttpRequest::ErrorText()
{
    return m_errorText.Text();
}

void CHttpRequest::SetError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_errorText.FormatV(format, args);
    va_end(args);
}

std::string FormatRequestHeaders(const char* contentType, int bodyLength)
{
    char length[40];
    snprintf(length, sizeof length, "Content-Length: %d\r\n", bodyLength);
    // Example: "text/xml" and 12 give "Content-Length: 12\r\nContent-Type: text/xml\r\n"; a null
    // type leaves the value empty.
    return std::string(length) + "Content-Type: " + (contentType ? contentType : "") + "\r\n";
}
