/*
 * Maps a menu event's tag to the private message it asks for, and tells which messages carry the
 * company file path in lParam.
 */
#include "companion/CompanionMessages.h"

#include "common/TextCompare.h"

unsigned MessageForEventTag(const char* eventTag)
{
    if (eventTag == nullptr)
        return 0;
    if (TextEqualsNoCase(eventTag, "RetrievePayment"))
        return WM_QB_RETRIEVE_PAYMENT;
    if (TextEqualsNoCase(eventTag, "Synchronize"))
        return WM_QB_SYNCHRONIZE;
    if (TextEqualsNoCase(eventTag, "DownloadOrders"))
        return WM_QB_DOWNLOAD_ORDERS;
    // Null and unknown tags both give 0.
    return 0;
}

bool MessageCarriesPath(unsigned message)
{
    return message == WM_QB_SYNCHRONIZE || message == WM_QB_DOWNLOAD_ORDERS;
}
