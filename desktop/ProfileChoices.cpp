#include "desktop/ProfileChoices.h"

#include <memory>

int SyncFlagsFromChecks(int fromStore, int fromQB, int fullScan, int recreate)
{
    return (fromStore ? SYNC_FROM_STORE : 0) | (fromQB ? SYNC_FROM_QB : 0) | (fullScan ? SYNC_FULL_SCAN : 0) |
           (recreate ? SYNC_RECREATE_DELETED : 0);
}

void StoreChosenIds(CIntKeyedList& stored, bool listLoaded, const std::vector<int>& chosen)
{
    if (!listLoaded)
        return;
    stored.RemoveAll();
    for (int id : chosen) {
        if (stored.FindKey(id) == nullptr)
            stored.AddOwned(std::unique_ptr<int>(new int(id)));
    }
}

std::string StaticText(const char* text)
{
    std::string shown;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        if (*c == '&')
            shown += '&';
        shown += *c;
    }
    return shown;
}

std::string NotLoadedText(const char* what, const char* error)
{
    std::string text = "The ";
    text += what;
    text += " could not be loaded";
    if (error != nullptr && *error != '\0') {
        text += ": ";
        text += error;
    }
    text += ". The stored choices are kept.";
    return text;
}
