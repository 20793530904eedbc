/*
 * Keeps an object's members in a growing pointer array. Once there are more than eight, it also
 * keeps them in an open-addressed hash table whose size stays a power of two, so a mask picks the
 * slot. Add grows the array and the table before storing; Find walks the array or probes the
 * table; First and Next walk the array through one shared position. Names are matched by FoldAscii
 * of each byte, both when hashing and when comparing.
 */
#include "common/JsonMemberIndex.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "common/JsonNode.h"
#include "common/TextCompare.h"

namespace {

// Objects up to this size are searched by a walk of their members.
const int kWalkLimit = 8;

bool SameName(const char* a, int aLength, const char* b, int bLength)
{
    // Names of different lengths never match, so the byte loop only compares equal lengths.
    if (aLength != bLength)
        return false;
    for (int i = 0; i < aLength; ++i) {
        if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// FNV-1a over the case-folded bytes, so names that differ only in case meet.
uint32_t HashName(const char* name, int length)
{
    uint32_t hash = 2166136261u;
    for (int i = 0; i < length; ++i) {
        hash ^= static_cast<uint32_t>(FoldAscii(static_cast<unsigned char>(name[i])));
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

CJsonMemberIndex::CJsonMemberIndex()
    : m_pairs(nullptr), m_count(0), m_capacity(0), m_position(0), m_slots(nullptr), m_slotCount(0), m_slotsUsed(0)
{
}

CJsonMemberIndex::~CJsonMemberIndex()
{
    for (int i = 0; i < m_count; ++i)
        delete m_pairs[i];
    delete[] m_pairs;
    delete[] m_slots;
}

void CJsonMemberIndex::Add(CJsonPair* pair)
{
    // Whatever can throw comes before the pair is stored: a caller whose
    // Add throws still owns the pair and frees it.
    if (m_count == m_capacity)
        Grow();
    if (m_slots != nullptr) {
        // At most half full, so a probe always ends at an empty slot.
        if ((m_slotsUsed + 1) * 2 > m_slotCount)
            Rebuild(m_slotCount * 2);
    } else if (m_count + 1 > kWalkLimit) {
        // The ninth member starts the index at 32 slots. After that the half-full rule doubles it:
        // adding the seventeenth distinct name finds (16 + 1) * 2 > 32 and rebuilds at 64.
        Rebuild(kWalkLimit * 4);
    }
    m_pairs[m_count++] = pair;
    if (m_slots != nullptr)
        Index(pair);
}

CJsonPair* CJsonMemberIndex::Find(const char* name, int length) const
{
    int pairLength;
    // Without an index, a walk in insertion order returns the first of equal names.
    if (m_slots == nullptr) {
        for (int i = 0; i < m_count; ++i) {
            const char* pairName = m_pairs[i]->GetName(&pairLength);
            if (SameName(pairName, pairLength, name, length))
                return m_pairs[i];
        }
        return nullptr;
    }
    // Usable as a mask only because the slot count starts at 32 and only ever doubles.
    uint32_t mask = static_cast<uint32_t>(m_slotCount - 1);
    for (uint32_t i = HashName(name, length) & mask;; i = (i + 1) & mask) {
        CJsonPair* pair = m_slots[i];
        if (pair == nullptr)
            return nullptr;
        const char* pairName = pair->GetName(&pairLength);
        if (SameName(pairName, pairLength, name, length))
            return pair;
    }
}

CJsonPair* CJsonMemberIndex::First()
{
    m_position = 0;
    return m_count > 0 ? m_pairs[0] : nullptr;
}

CJsonPair* CJsonMemberIndex::Next()
{
    // Once past the end, further calls keep returning null without moving the position.
    if (m_position >= m_count)
        return nullptr;
    ++m_position;
    return m_position < m_count ? m_pairs[m_position] : nullptr;
}

void CJsonMemberIndex::Grow()
{
    if (m_capacity > INT_MAX / 2)
        throw std::bad_alloc();
    // Capacities run 4, 8, 16 and so on; the INT_MAX / 2 test keeps the doubling from overflowing.
    int capacity = m_capacity == 0 ? 4 : m_capacity * 2;
    CJsonPair** pairs = new CJsonPair*[capacity];
    for (int i = 0; i < m_count; ++i)
        pairs[i] = m_pairs[i];
    delete[] m_pairs;
    m_pairs = pairs;
    m_capacity = capacity;
}

void CJsonMemberIndex::Rebuild(int slotCount)
{
    if (slotCount <= 0)
        throw std::bad_alloc();
    // Value-initialized, so every slot starts null, and a null slot is what ends a probe.
    CJsonPair** slots = new CJsonPair*[slotCount]();
    delete[] m_slots;
    m_slots = slots;
    m_slotCount = slotCount;
    m_slotsUsed = 0;
    // In insertion order, so the first of equal names takes the slot.
    for (int i = 0; i < m_count; ++i)
        Index(m_pairs[i]);
}

void CJsonMemberIndex::Index(CJsonPair* pair)
{
    int length;
    const char* name = pair->GetName(&length);
    uint32_t mask = static_cast<uint32_t>(m_slotCount - 1);
    for (uint32_t i = HashName(name, length) & mask;; i = (i + 1) & mask) {
        CJsonPair* held = m_slots[i];
        if (held == nullptr) {
            m_slots[i] = pair;
            ++m_slotsUsed;
            return;
        }
        int heldLength;
        const char* heldName = held->GetName(&heldLength);
        // A later duplicate name is not stored and m_slotsUsed does not grow, so the table reaches
        // only the first pair of each name.
        if (SameName(heldName, heldLength, name, length))
            return;
    }
}
