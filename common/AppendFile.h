// A text file that is only ever appended to: the qbXML and store traces
// (opened around each request) and the synchronization log (open for a
// run). Best effort: a path that is empty or cannot be opened leaves the
// writer closed and every write does nothing; tracing never fails the
// operation it traces. Every write is flushed, so the file shows what
// happened up to a crash.
#pragma once

#include <cstddef>
#include <cstdio>

class CAppendFile {
public:
    CAppendFile() : m_file(nullptr) {}
    // Opens at once; see Open.
    explicit CAppendFile(const char* path) : m_file(nullptr) { Open(path); }
    ~CAppendFile() { Close(); }
    CAppendFile(const CAppendFile&) = delete;
    CAppendFile& operator=(const CAppendFile&) = delete;

    // Closes what is open, then opens path for appending in text mode
    // (null or empty: stays closed). Returns whether a file is open.
    bool Open(const char* path);
    // The same, except that a file it creates can be read and written by
    // the current user alone (a trace of secrets).
    bool OpenPrivate(const char* path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    void Write(const char* bytes, size_t length);
    void Write(const char* text);
    // The text and a line break.
    void WriteLine(const char* text);

private:
    std::FILE* m_file;
};

// fopen(path, "a"), except that a new file gets an owner-only security
// descriptor (Windows) or mode 0600 (elsewhere); null on failure.
std::FILE* OpenPrivateAppendStream(const char* path);
