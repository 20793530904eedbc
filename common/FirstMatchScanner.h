// Keeps the first text found between the markers and ignores the rest of
// the stream.
#pragma once

#include "common/TextScanner.h"

class CFirstMatchScanner : public CTextScanner {
public:
    CFirstMatchScanner(const char* startMarker, const char* endMarker);
    ~CFirstMatchScanner() override;

    void OnMatch(char* text, int length) override;

    // Null when nothing was found; the length is written only for a match.
    const char* GetMatch(int* length) const;

private:
    char* m_match;
    int m_matchLength;
};
