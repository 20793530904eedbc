/*
 * Plain conversions behind the profile dialogs: sync flag bits to and from check box values,
 * refilling a stored id list from list box choices, and building the texts that controls show.
 */
#include "desktop/ProfileChoices.h"

#include <memory>

int SyncFlagsFromChecks(int fromStore, int fromQB, int fullScan, int recreate)
{
    return (fromStore ? SYNC_FROM_STORE : 0) | (fromQB ? SYNC_FROM_QB : 0) | (fullScan ? SYNC_FULL_SCAN : 0) |
           (recreate ? SYNC_RECREATE_DELETED : 0);
}

void ChecksFromSyncFlags(int flags, int& fromStore, int& fromQB, int& fullScan, int& recreate)
{
    fromStore = (flags & SYNC_FROM_STORE) ? 1 : 0;
    fromQB = (flags & SYNC_FROM_QB) ? 1 : 0;
    fullScan = (flags & SYNC_FULL_SCAN) ? 1 : 0;
    recreate = (flags & SYNC_RECREATE_DELETED) ? 1 : 0;
}

void StoreChosenIds(CIntKeyedList& stored, bool listLoaded, const std::vector<int>& chosen)
{
    if (!listLoaded)
        return;
    stored.RemoveAll();
    // A duplicate chosen id is stored once, and the list is rebuilt in the order the ids were
    // chosen.
    for (int id : chosen) {
        if (stored.FindKey(id) == nullptr)
            stored.AddOwned(std::unique_ptr<int>(new int(id)));
    }
}

std::string StaticText(const char* text)
{
    std::string shown;
    // A null text gives an empty string.
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        if (*c == '&')
            shown += '&';
        shown += *c;
    }
    return shown;
}

std::string NotLoadedText(const std::vector<std::string>& what, const char* error)
{
    if (what.empty())
        return std::string();
    // Three names give "The A, B and C could not be loaded: reason." followed by the kept-choices
    // sentence.
    std::string text = "The ";
    for (size_t i = 0; i < what.size(); ++i) {
        if (i > 0)
            text += i + 1 == what.size() ? " and " : ", ";
        text += what[i];
    }
    text += " could not be loaded";
    if (error != nullptr && *error != '\0') {
        text += ": ";
        text += error;
    }
    // The reason may end with its own full stop.
    if (text.back() != '.')
        text += '.';
    text += " The stored choices are kept.";
    return text;
}
