// What the profile editors compute from their controls, apart from the
// controls: the sync flags of a record kind, the group assignments that a
// list box gives back, and the texts shown for store and QuickBooks names.
#pragma once

#include <string>
#include <vector>

#include "common/LinkedList.h"

// The sync flag bits that the Customers and Products dialogs edit.
enum ProfileSyncFlag {
    SYNC_FROM_STORE = 0x1,
    SYNC_FROM_QB = 0x2,
    SYNC_FULL_SCAN = 0x10,
    SYNC_RECREATE_DELETED = 0x20,
};

// The whole flags value rebuilt from the four check boxes: every other bit
// is cleared.
int SyncFlagsFromChecks(int fromStore, int fromQB, int fullScan, int recreate);

// The four check boxes as the flags value sets them (1 or 0); the other
// bits show in none of them.
void ChecksFromSyncFlags(int flags, int& fromStore, int& fromQB, int& fullScan, int& recreate);

// Refills a stored id list from the ids chosen in its list box. A list that
// could not be loaded offered nothing to choose from: its stored ids stay,
// so a failed request never erases the assignments.
void StoreChosenIds(CIntKeyedList& stored, bool listLoaded, const std::vector<int>& chosen);

// A name as a static control shows it: "&" doubled, so that a store or
// QuickBooks name is shown as it is and never turned into an accelerator.
std::string StaticText(const char* text);

// The text that says which lists could not be loaded and why (the first
// failure's text); the stored choices of those lists are kept.
std::string NotLoadedText(const std::vector<std::string>& what, const char* error);
