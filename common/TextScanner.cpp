#include "common/TextScanner.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const int kFirstCaptureSize = 512;

char* CopyMarker(const char* marker, int* length)
{
    *length = marker ? static_cast<int>(std::strlen(marker)) : 0;
    char* copy = new char[*length + 1];
    std::memcpy(copy, marker ? marker : "", *length + 1);
    return copy;
}

// fallback[i]: the length of the longest proper prefix of marker[0..i] that
// is also a suffix of it.
int* BuildFallback(const char* marker, int length)
{
    if (length == 0)
        return nullptr;
    int* fallback = new int[length];
    fallback[0] = 0;
    int k = 0;
    for (int i = 1; i < length; ++i) {
        while (k > 0 && marker[i] != marker[k])
            k = fallback[k - 1];
        if (marker[i] == marker[k])
            ++k;
        fallback[i] = k;
    }
    return fallback;
}

// One byte further into the stream: how many characters of the marker the
// stream's tail now matches. matched is below the marker's length.
int Advance(const char* marker, const int* fallback, int matched, char c)
{
    while (matched > 0 && marker[matched] != c)
        matched = fallback[matched - 1];
    if (marker[matched] == c)
        ++matched;
    return matched;
}

}  // namespace

CTextScanner::CTextScanner(const char* startMarker, const char* endMarker)
    : m_done(false), m_startMarker(nullptr), m_startLength(0), m_startMatched(0), m_endMarker(nullptr),
      m_endLength(0), m_endMatched(0), m_position(0), m_capture(nullptr), m_captured(0), m_captureCapacity(0),
      m_state(SEEKING), m_startFallback(nullptr), m_endFallback(nullptr)
{
    m_startMarker = CopyMarker(startMarker, &m_startLength);
    m_endMarker = CopyMarker(endMarker, &m_endLength);
    m_startFallback = BuildFallback(m_startMarker, m_startLength);
    m_endFallback = BuildFallback(m_endMarker, m_endLength);
}

CTextScanner::CTextScanner()
    : m_done(false), m_startMarker(nullptr), m_startLength(0), m_startMatched(0), m_endMarker(nullptr),
      m_endLength(0), m_endMatched(0), m_position(0), m_capture(nullptr), m_captured(0), m_captureCapacity(0),
      m_state(SEEKING), m_startFallback(nullptr), m_endFallback(nullptr)
{
}

CTextScanner::~CTextScanner()
{
    delete[] m_startMarker;
    delete[] m_endMarker;
    delete[] m_startFallback;
    delete[] m_endFallback;
    std::free(m_capture);
}

void CTextScanner::Feed(const char* block, int length)
{
    if (m_done || block == nullptr || m_endLength == 0)
        return;
    if (length < 0)
        length = static_cast<int>(std::strlen(block));
    for (m_position = 0; m_position < length && !m_done; ++m_position) {
        char c = block[m_position];
        if (m_state == SEEKING) {
            if (m_startLength != 0) {
                m_startMatched = Advance(m_startMarker, m_startFallback, m_startMatched, c);
                if (m_startMatched == m_startLength) {
                    m_startMatched = 0;
                    m_endMatched = 0;
                    m_state = CAPTURING;
                }
                continue;
            }
            m_state = CAPTURING;
        }
        // The end marker's own bytes go into the capture too and are taken
        // off again when it is complete: bytes that only began like it stay
        // where they were read, whatever the block boundaries.
        AppendToCapture(c);
        m_endMatched = Advance(m_endMarker, m_endFallback, m_endMatched, c);
        if (m_endMatched == m_endLength) {
            m_state = REPORTING;
            Report();
        }
    }
}

void CTextScanner::AppendToCapture(char c)
{
    // Always one byte spare for the terminating NUL. The buffer doubles: a
    // long capture read in small blocks must not be copied once per 512 bytes.
    if (m_captured + 1 >= m_captureCapacity) {
        if (m_captureCapacity > INT_MAX / 2)
            throw std::bad_alloc();
        int capacity = m_captureCapacity == 0 ? kFirstCaptureSize : m_captureCapacity * 2;
        char* grown = static_cast<char*>(std::realloc(m_capture, capacity));
        if (grown == nullptr)
            throw std::bad_alloc();
        m_capture = grown;
        m_captureCapacity = capacity;
    }
    m_capture[m_captured++] = c;
}

void CTextScanner::Report()
{
    int length = m_captured - m_endLength;
    char* text = m_capture;
    text[length] = '\0';
    m_capture = nullptr;
    m_captured = 0;
    m_captureCapacity = 0;
    m_endMatched = 0;
    m_state = SEEKING;
    OnMatch(text, length);
}
