// A reply sink that picks the text between a start and an end marker out of
// a stream that arrives block by block. The store connection hands every
// block it reads to Feed; derived classes decide what to do with each
// match in OnMatch.
#pragma once

class CTextScanner {
public:
    // Both markers are copied. An empty start marker begins capturing at the
    // start of the stream (and again after each match); an empty end marker
    // can never be found, so such a scanner keeps nothing of what it is fed.
    CTextScanner(const char* startMarker, const char* endMarker);
    virtual ~CTextScanner();

    CTextScanner(const CTextScanner&) = delete;
    CTextScanner& operator=(const CTextScanner&) = delete;

    // length -1: the block's own length up to its NUL.
    virtual void Feed(const char* block, int length = -1);

    // text: NUL-terminated malloc block holding the bytes between the
    // markers; the receiver takes it over and frees it with free().
    virtual void OnMatch(char* text, int length) = 0;

protected:
    // For sinks that replace Feed and use no markers.
    CTextScanner();

    // Set by OnMatch to ignore the rest of the stream.
    bool m_done;

private:
    enum State { SEEKING, CAPTURING, REPORTING };

    void AppendToCapture(char c);
    void Report();

    char* m_startMarker;
    int m_startLength;
    int m_startMatched;
    char* m_endMarker;
    int m_endLength;
    int m_endMatched;
    int m_position;
    char* m_capture;
    int m_captured;
    int m_captureCapacity;
    State m_state;
    // Prefix tables of the two markers: after a mismatch, how much of the
    // marker the bytes read so far still match, so that a marker overlapping
    // a failed partial match ("aab" in "aaab") is not missed.
    int* m_startFallback;
    int* m_endFallback;
};
