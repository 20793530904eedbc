/*
 * Fills a store entry either from a navigation link, cutting the code out of its href, or from a
 * given code and name. Both fields start zeroed, so a link without the marker leaves the code
 * empty.
 */
#include "sync/StoreEntry.h"

#include <cstring>

#include "sync/StoreLink.h"
#include "sync/StoreRecord.h"

CStoreEntry::CStoreEntry(const CStoreLink& link) : m_code{}, m_name{}
{
    const char* marker = "Edit_Store=";
    const char* code = std::strstr(link.m_href, marker);
    if (code != nullptr) {
        code += std::strlen(marker);
        size_t length = std::strcspn(code, "&");
        // A longer code is cut to 100 characters, leaving room for the terminator.
        if (length > sizeof(m_code) - 1)
            length = sizeof(m_code) - 1;
        std::memcpy(m_code, code, length);
        m_code[length] = 0;
    }
    CStoreRecord::CopyText(m_name, sizeof(m_name), link.m_text);
}

CStoreEntry::CStoreEntry(const char* code, const char* name) : m_code{}, m_name{}
{
    CStoreRecord::CopyText(m_code, sizeof(m_code), code);
    CStoreRecord::CopyText(m_name, sizeof(m_name), name);
}
