// The system's associative container: entry pointers found by a text key.
// Keys hash into 2^bits bucket chains kept sorted by key, so a miss stops at
// the first greater key; entries live in slot arrays that grow 512 at a time
// and are handed out in insertion order, which is also the iteration order.
// A removed entry leaves its slot empty; slots are never reused.
#pragma once

#include <cstdlib>
#include <cstring>

#include "common/TextCompare.h"

// The lookup2 hash (Bob Jenkins, 1996) over length bytes, with initValue as
// the third state word.
unsigned int HashBytes(const void* bytes, int length, unsigned int initValue);
// The same over the bytes with ASCII capitals lowered.
unsigned int HashBytesNoCase(const void* bytes, int length, unsigned int initValue);
// Two byte strings of the same length, ASCII capitals lowered: -1, 0 or 1.
int CompareNoCase(const void* a, const void* b, int length);

// An instance policy tells the table where an entry's key lies and how an
// owned entry is deleted:
//   static const char* Key(const T* entry, int* length);
//   static void Delete(T* entry);
template <class T, class Policy>
class CHashTable {
public:
    enum { kGrowth = 512 };

    CHashTable(int owns, int foldCase, int bits, int capacity)
        : m_owns(owns), m_foldCase(foldCase), m_bits(bits), m_bucketCount(1 << bits),
          m_capacity(capacity > 0 ? capacity : kGrowth), m_count(0), m_position(0)
    {
        m_heads = new int[m_bucketCount];
        m_next = new int[m_capacity];
        m_entries = new T*[m_capacity];
        for (int i = 0; i < m_bucketCount; ++i)
            m_heads[i] = -1;
        for (int i = 0; i < m_capacity; ++i) {
            m_next[i] = -1;
            m_entries[i] = nullptr;
        }
    }

    ~CHashTable()
    {
        if (m_owns) {
            for (int i = 0; i < m_count; ++i) {
                if (m_entries[i] != nullptr)
                    Policy::Delete(m_entries[i]);
            }
        }
        delete[] m_heads;
        delete[] m_next;
        delete[] m_entries;
    }

    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;

    int Add(T* entry)
    {
        if (m_count == m_capacity)
            Grow();
        int slot = m_count;
        m_entries[slot] = entry;
        m_next[slot] = -1;
        int bucket = Bucket(entry);
        // Equal keys go after the ones already there, so Find returns the
        // entry added first.
        int* link = &m_heads[bucket];
        while (*link != -1 && Compare(entry, m_entries[*link]) >= 0)
            link = &m_next[*link];
        m_next[slot] = *link;
        *link = slot;
        ++m_count;
        return slot;
    }

    T* Find(const char* key, int length = -1)
    {
        int* link = FindLink(key, length);
        return link ? m_entries[*link] : nullptr;
    }

    // Hands the entry to the caller, whether or not the table owns it.
    T* Remove(const char* key, int length = -1)
    {
        int* link = FindLink(key, length);
        if (link == nullptr)
            return nullptr;
        int slot = *link;
        T* entry = m_entries[slot];
        *link = m_next[slot];
        m_next[slot] = -1;
        m_entries[slot] = nullptr;
        return entry;
    }

    T* First()
    {
        m_position = -1;
        return Next();
    }

    T* Next()
    {
        while (m_position + 1 < m_count) {
            ++m_position;
            if (m_entries[m_position] != nullptr)
                return m_entries[m_position];
        }
        m_position = m_count;
        return nullptr;
    }

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }

    int Bucket(const T* entry) const
    {
        int length;
        const char* key = Policy::Key(entry, &length);
        return BucketOf(key, length);
    }

    int CompareKey(const T* entry, const char* key, int length) const
    {
        int entryLength;
        const char* entryKey = Policy::Key(entry, &entryLength);
        return CompareKeys(entryKey, entryLength, key, length);
    }

    int Compare(const T* a, const T* b) const
    {
        int lengthA, lengthB;
        const char* keyA = Policy::Key(a, &lengthA);
        const char* keyB = Policy::Key(b, &lengthB);
        return CompareKeys(keyA, lengthA, keyB, lengthB);
    }

private:
    int BucketOf(const char* key, int length) const
    {
        unsigned int hash = m_foldCase ? HashBytesNoCase(key, length, 0) : HashBytes(key, length, 0);
        return static_cast<int>(hash & static_cast<unsigned int>(m_bucketCount - 1));
    }

    // The shorter key is less; keys of one length compare bytewise.
    int CompareKeys(const char* a, int lengthA, const char* b, int lengthB) const
    {
        if (lengthA != lengthB)
            return lengthA < lengthB ? -1 : 1;
        if (m_foldCase)
            return CompareNoCase(a, b, lengthA);
        int d = lengthA > 0 ? std::memcmp(a, b, static_cast<size_t>(lengthA)) : 0;
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }

    // The link (bucket head or next slot) that holds the first entry with
    // the key, or null.
    int* FindLink(const char* key, int length)
    {
        if (key == nullptr)
            key = "";
        if (length < 0)
            length = static_cast<int>(std::strlen(key));
        int* link = &m_heads[BucketOf(key, length)];
        for (; *link != -1; link = &m_next[*link]) {
            int order = CompareKey(m_entries[*link], key, length);
            if (order == 0)
                return link;
            if (order > 0)
                break;
        }
        return nullptr;
    }

    void Grow()
    {
        int capacity = m_capacity + kGrowth;
        int* next = new int[capacity];
        T** entries = new T*[capacity];
        for (int i = 0; i < capacity; ++i) {
            next[i] = i < m_capacity ? m_next[i] : -1;
            entries[i] = i < m_capacity ? m_entries[i] : nullptr;
        }
        delete[] m_next;
        delete[] m_entries;
        m_next = next;
        m_entries = entries;
        m_capacity = capacity;
    }

    int m_owns;
    int m_foldCase;
    int* m_heads;
    int m_bits;
    int m_bucketCount;
    int* m_next;
    T** m_entries;
    int m_capacity;
    int m_count;
    int m_position;
};

