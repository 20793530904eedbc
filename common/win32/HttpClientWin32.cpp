// The Windows parts of CHttpClient: its transport and the host look-up.
#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "common/ErrorCodeText.h"
#include "common/HttpClient.h"
#include "common/TextCopy.h"
#include "common/win32/WinInetRequest.h"

CHttpRequest* CHttpClient::NewPlatformRequest()
{
    return new CWinInetRequest;
}

// Copies the first address in dotted form into address, cut to addressSize. On failure it sets the
// error text and returns -1; a non-positive addressSize skips the copy but still returns 0.
int CHttpClient::LookupHost(const char* name, char* address, int addressSize)
{
    hostent* entry = gethostbyname(name);
    if (entry == nullptr || entry->h_addr_list[0] == nullptr) {
        SetError("Error looking up '%.100s': %s", name, GetLastErrorText());
        return -1;
    }
    in_addr first;
    memcpy(&first, entry->h_addr_list[0], sizeof first);
    const char* dotted = inet_ntoa(first);
    if (addressSize > 0)
        CopyTextBounded(address, static_cast<size_t>(addressSize), dotted);
    return 0;
}
