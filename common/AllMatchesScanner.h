// Keeps every text found between the markers, in stream order.
#pragma once

#include "common/LinkedList.h"
#include "common/TextScanner.h"

class CAllMatchesScanner : public CTextScanner {
public:
    CAllMatchesScanner(const char* startMarker, const char* endMarker);

    void OnMatch(char* text, int length) override;

    CMatchList& GetMatches() { return m_matches; }

private:
    CMatchList m_matches;
};
