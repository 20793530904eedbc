#include "common/HttpRequest.h"

#include <cstdarg>
#include <cstdio>

CHttpRequest::CHttpRequest()
{
    m_errorText[0] = '\0';
}

CHttpRequest::~CHttpRequest()
{
}

const char* CHttpRequest::ErrorText()
{
    return m_errorText;
}

void CHttpRequest::SetError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(m_errorText, sizeof m_errorText, format, args);
    va_end(args);
}

std::string FormatRequestHeaders(const char* contentType, int bodyLength)
{
    char length[40];
    snprintf(length, sizeof length, "Content-Length: %d\r\n", bodyLength);
    return std::string(length) + "Content-Type: " + (contentType ? contentType : "") + "\r\n";
}
