/*
 * Takes ownership of each match it receives, freeing any earlier one with std::free and the last
 * one in the destructor, so match texts must be malloc-allocated.
 */
#include "common/FirstMatchScanner.h"

#include <cstdlib>

CFirstMatchScanner::CFirstMatchScanner(const char* startMarker, const char* endMarker)
    : CTextScanner(startMarker, endMarker), m_match(nullptr), m_matchLength(0)
{
}

CFirstMatchScanner::~CFirstMatchScanner()
{
    std::free(m_match);
}

void CFirstMatchScanner::OnMatch(char* text, int length)
{
    std::free(m_match);
    m_match = text;
    m_matchLength = length;
    m_done = true;
}

const char* CFirstMatchScanner::GetMatch(int* length) const
{
    if (m_match != nullptr && length != nullptr)
        *length = m_matchLength;
    return m_match;
}
