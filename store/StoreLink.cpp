/*
 * Reads one HTML link. The field table takes the name and href attributes, OnTag keeps the link
 * current through nested tags until "/A", and OnText gathers the text. CreateStoreEntry then turns
 * a finished link into a store entry.
 */
#include "store/StoreLink.h"

#include <cstring>
#include <string>

#include "common/TextCompare.h"

namespace {

#define FIELD(member) offsetof(StoreLinkData, member), sizeof(StoreLinkData::member)
const StoreField kLinkFields[] = {
    {"name", nullptr, FIELD_TEXT, FIELD(m_name), 0, 0},
    {"href", nullptr, FIELD_TEXT, FIELD(m_href), 0, FIELD_RAW},
};
#undef FIELD

}  // namespace

CStoreLink::CStoreLink(CXmlElementHandler* parent)
    : StoreLinkData(), CStoreRecord(parent), m_text{}, m_textLength(0)
{
    AddFields(MakeStoreFieldTable(kLinkFields), static_cast<StoreLinkData*>(this), sizeof(StoreLinkData));
}

CXmlElementHandler* CStoreLink::OnTag(const char* name)
{
    if (TextEqualsNoCase(name, "/A"))
        return Parent();
    return this;
}

CXmlElementHandler* CStoreLink::OnStartTagEnd(int selfClosing)
{
    // "<a .../>" has no text; staying current would swallow the page up to
    // the next link's end and lose that link.
    return EndOwnStartTag(selfClosing);
}

void CStoreLink::OnText(const char* text, size_t length)
{
    // Room excludes the NUL. With 1020 characters stored and 10 arriving, room is 4 and the rest
    // is dropped.
    size_t room = sizeof(m_text) - 1 - m_textLength;
    if (length > room)
        length = room;
    std::memcpy(m_text + m_textLength, text, length);
    m_textLength += length;
    m_text[m_textLength] = 0;
}

CStoreEntry* CreateStoreEntry(const CStoreLink& link)
{
    const char* marker = "Edit_Store=";
    std::string code;
    if (const char* start = std::strstr(link.m_href, marker)) {
        start += std::strlen(marker);
        // For "...?Edit_Store=AB12&x=1" the code is "AB12"; without the marker it stays empty.
        code.assign(start, std::strcspn(start, "&"));
    }
    return CStoreEntry::Create(code.c_str(), link.m_text);
}
