// The members of one JSON object: kept in the order they were added, found
// by name without regard to the case of ASCII letters, the first of equal
// names winning. Objects of a store reply are mostly small, and a reply may
// hold a great many of them, so an object with few members costs nothing
// beyond its member array; a name index is built only once an object has
// grown past a handful of members.
#pragma once

class CJsonPair;

class CJsonMemberIndex {
public:
    CJsonMemberIndex();
    ~CJsonMemberIndex();  // deletes every member

    CJsonMemberIndex(const CJsonMemberIndex&) = delete;
    CJsonMemberIndex& operator=(const CJsonMemberIndex&) = delete;

    void Add(CJsonPair* pair);
    CJsonPair* Find(const char* name, int length) const;
    int GetCount() const { return m_count; }

    // Insertion order; Find does not disturb a walk.
    CJsonPair* First();
    CJsonPair* Next();

    // Slots of the name index; 0 while the object is small.
    int GetIndexSize() const { return m_slotCount; }

private:
    void Grow();
    void Rebuild(int slotCount);
    void Index(CJsonPair* pair);

    CJsonPair** m_pairs;
    int m_count;
    int m_capacity;
    int m_position;
    // Open addressing with linear probing; holds the first pair of each
    // distinct name, so later duplicates are found only by a walk.
    CJsonPair** m_slots;
    int m_slotCount;
    int m_slotsUsed;
};
