// One store (or module) of a store administration listing: its code and
// name. A plain record in a plain heap block, so a list frees it with
// free(); a new store profile keeps the list the Add Store Wizard
// downloaded.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>

#include "common/LinkedList.h"
#include "common/TextCopy.h"

struct CStoreEntry {
    char code[101];
    char name[255];

    // A heap entry with both texts cut to their fields; free it with free().
    // Throws std::bad_alloc like the rest of the system.
    static CStoreEntry* Create(const char* code, const char* name)
    {
        CStoreEntry* entry = static_cast<CStoreEntry*>(std::calloc(1, sizeof(CStoreEntry)));
        if (entry == nullptr)
            throw std::bad_alloc();
        CopyTextBounded(entry->code, sizeof entry->code, code);
        CopyTextBounded(entry->name, sizeof entry->name, name);
        return entry;
    }
};

typedef CLinkedList<CStoreEntry, ListFreeBlock<CStoreEntry>> CStoreEntryList;
// Holds an entry until a list has it.
typedef std::unique_ptr<CStoreEntry, ListFreeBlock<CStoreEntry>> CStoreEntryHolder;
