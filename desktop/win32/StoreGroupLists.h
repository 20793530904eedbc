// The store's groups and lists that new customers or products join, as the
// Customers and Products dialogs offer them: one multiple-selection list box
// each, read live from the store, whose chosen ids the profile keeps.
#pragma once

#include <string>
#include <vector>

#include "common/StoreProfile.h"
#include "framework/win32/Window.h"
#include "store/StoreClient.h"
#include "store/StoreListItem.h"

struct StoreGroupList {
    int listId;
    int labelId;
    // The profile's stored ids of this list.
    CIntKeyedList CStoreProfile::*ids;
    // How the store is asked for it.
    int (CStoreClient::*load)(CStoreListItemList* items);
    // Its name in the text of the lists that could not be loaded.
    const char* what;
};

// Asks the store for the list and fills its list box with the profile's
// stored ids selected. Returns whether the list was loaded; one that was not
// stays empty, its name goes into failed and, the first one's, the store's
// error text into firstError.
bool LoadStoreGroupList(const CWindow& dialog, CStoreClient& store, const StoreGroupList& group,
                        CStoreProfile& profile, std::vector<std::string>& failed, std::string& firstError);

// Keeps the ids chosen in the list box in the profile; a list that was not
// loaded keeps the profile's stored ids.
void SaveStoreGroupList(const CWindow& dialog, const StoreGroupList& group, bool loaded, CStoreProfile& profile);
