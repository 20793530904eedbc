// One store (or module) of an administration listing: its code and name.
// A plain record, not a handler.
#pragma once

#include "common/LinkedList.h"

class CStoreLink;

struct CStoreEntry {
    // From a navigation link: the code is the href's text after
    // "Edit_Store=" up to the next '&', the name the link text.
    explicit CStoreEntry(const CStoreLink& link);
    // From the JSON store list.
    CStoreEntry(const char* code, const char* name);

    char m_code[101];
    char m_name[255];
};

typedef CLinkedList<CStoreEntry> CStoreEntryList;
