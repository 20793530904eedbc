/*
 * Appends each match the scanner reports to the tail of a list, so the list keeps stream order.
 */
#include "common/AllMatchesScanner.h"

CAllMatchesScanner::CAllMatchesScanner(const char* startMarker, const char* endMarker)
    : CTextScanner(startMarker, endMarker), m_matches(1)
{
}

void CAllMatchesScanner::OnMatch(char* text, int /*length*/)
{
    m_matches.Add(text, LIST_TAIL);
}
