// One store (or module) of a store administration listing: its code and
// name. A plain record in a plain heap block, so a list frees it with
// free(); a new store profile keeps the list the Add Store Wizard
// downloaded.
#pragma once

#include <cstdlib>
#include <cstring>

#include "common/LinkedList.h"

struct CStoreEntry {
    char code[101];
    char name[255];

    // A heap entry with both texts cut to their fields; free it with free().
    static CStoreEntry* Create(const char* code, const char* name)
    {
        CStoreEntry* entry = static_cast<CStoreEntry*>(std::calloc(1, sizeof(CStoreEntry)));
        if (entry == nullptr)
            return nullptr;
        Copy(entry->code, sizeof entry->code, code);
        Copy(entry->name, sizeof entry->name, name);
        return entry;
    }

    static void Copy(char* field, size_t size, const char* text)
    {
        size_t length = text != nullptr ? std::strlen(text) : 0;
        if (length > size - 1)
            length = size - 1;
        if (length != 0)
            std::memcpy(field, text, length);
        field[length] = 0;
    }
};

typedef CLinkedList<CStoreEntry, ListFreeBlock<CStoreEntry>> CStoreEntryList;
