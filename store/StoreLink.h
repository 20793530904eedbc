// A link ("A" element) of a store administration HTML page: the store
// listing of older platforms is read from the navigation page's links.
#pragma once

#include <cstddef>

#include "common/LinkedList.h"
#include "common/StoreEntry.h"
#include "store/StoreRecord.h"

struct StoreLinkData {
    char m_name[129];
    // As it stands in the page, references undecoded.
    char m_href[1025];
};

class CStoreLink : public StoreLinkData, public CStoreRecord {
public:
    explicit CStoreLink(CXmlElementHandler* parent);

    // Tags inside the link are ignored; their text counts as link text.
    CXmlElementHandler* OnTag(const char* name) override;
    CXmlElementHandler* OnStartTagEnd(int selfClosing) override;
    void OnText(const char* text, size_t length) override;

    // The character data of the link, raw, at most 1024 characters.
    char m_text[1025];
    size_t m_textLength;
};

typedef CLinkedList<CStoreLink> CStoreLinkList;

// The store entry a navigation link stands for: the code is the href's text
// after "Edit_Store=" up to the next '&', the name the link text. A heap
// entry for a CStoreEntryList (free it with free()).
CStoreEntry* CreateStoreEntry(const CStoreLink& link);
