/*
 * Tests the cursor-based linked list templates CIntList, CIntKeyedList, CTextKeyedList and
 * CLinkedList<Tracked>. Each list keeps one cursor. GetFirst, GetLast, GetNext and GetPrev move it
 * and return the element under it, Add puts it on the new element, Remove shifts it according to
 * the position removed, and Find or FindKey set it to the match or to null. The constructor
 * argument chooses ownership: with 1, RemoveAll and the destructor delete the elements, and with 0
 * they do not. Remove and DetachAll hand elements back without deleting them. Walk and WalkBack
 * turn a list into a string so that order in both directions can be compared.
 */
#include "common/LinkedList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An element that records its deletion, so a test can see who deleted what
// and in which order.
struct Tracked {
    // The log must outlive every Tracked, since the destructor appends to it through the pointer.
    Tracked(int v, std::vector<int>* log) : value(v), deletions(log) {}
    virtual ~Tracked() { deletions->push_back(value); }
    int value;
    std::vector<int>* deletions;
};
// Uses a class type with a destructor, so the tests can observe which list operations delete
// elements and in what order.
typedef CLinkedList<Tracked> CTrackedList;

// Each value is followed by a space, so {1, 2} gives "1 2 ". The walk moves the list's own cursor
// and leaves it past the tail.
std::string Walk(CIntList& list)
{
    std::string out;
    for (int* p = list.GetFirst(); p != nullptr; p = list.GetNext())
        out += std::to_string(*p) + " ";
    return out;
}

// Same as Walk from the tail through GetPrev; comparing both walks checks the links in each
// direction.
std::string WalkBack(CIntList& list)
{
    std::string out;
    for (int* p = list.GetLast(); p != nullptr; p = list.GetPrev())
        out += std::to_string(*p) + " ";
    return out;
}

// Builds an owning list of the given values, added at the tail.
void Fill(CIntList& list, std::initializer_list<int> values)
{
    // The list must own its elements (constructed with 1), because each value is a fresh heap int.
    for (int v : values)
        list.Add(new int(v), LIST_TAIL);
}

TEST(LinkedList, EmptyListAnswersNullEverywhere)
{
    // A keyed list is used so that FindKey can be probed along with the plain list calls.
    CIntKeyedList list(1);
    int probe = 0;
    EXPECT_EQ(nullptr, list.GetFirst());
    EXPECT_EQ(nullptr, list.GetLast());
    EXPECT_EQ(nullptr, list.GetCurrent());
    EXPECT_EQ(nullptr, list.GetNext());
    EXPECT_EQ(nullptr, list.GetPrev());
    EXPECT_EQ(nullptr, list.Find(&probe));
    EXPECT_EQ(nullptr, list.FindKey(0));
    // Removing from an empty list at any position returns null and leaves the count at 0 rather
    // than going negative.
    for (int pos : {LIST_HEAD, LIST_CURSOR, LIST_TAIL}) {
        EXPECT_EQ(nullptr, list.Remove(pos));
        EXPECT_EQ(0, list.GetCount());
    }
}

TEST(LinkedList, AddAtAnyPositionOnEmptyListMakesTheOnlyCurrentElement)
{
    for (int pos : {LIST_HEAD, LIST_CURSOR, LIST_TAIL}) {
        SCOPED_TRACE(pos);
        CIntList list(1);
        int* e = new int(7);
        ASSERT_NE(nullptr, list.Add(e, pos));
        EXPECT_EQ(1, list.GetCount());
        EXPECT_EQ(e, list.GetCurrent());
        EXPECT_EQ(e, list.GetFirst());
        EXPECT_EQ(e, list.GetLast());
        // With a single element there is no follower, so GetNext goes straight to null.
        EXPECT_EQ(nullptr, list.GetNext());
    }
}

TEST(LinkedList, AddPlacesElementsAndCursor)
{
    CIntList list(1);
    Fill(list, {1, 2, 3});
    // LIST_HEAD inserts before 1, giving 0 1 2 3, and the cursor follows the new element.
    list.Add(new int(0), LIST_HEAD);
    EXPECT_EQ(0, *list.GetCurrent());
    list.GetFirst();
    list.GetNext();  // cursor on 1
    // LIST_CURSOR inserts before the cursor, so 9 lands between 0 and 1 and becomes current.
    list.Add(new int(9), LIST_CURSOR);
    EXPECT_EQ(9, *list.GetCurrent());
    list.GetFirst();  // cursor on the head: inserting before it makes a new head
    list.Add(new int(-1), LIST_CURSOR);
    EXPECT_EQ("-1 0 9 1 2 3 ", Walk(list));
    EXPECT_EQ("3 2 1 9 0 -1 ", WalkBack(list));
    EXPECT_EQ(6, list.GetCount());
}

struct RemoveCase {
    const char* name;
    int cursorAt;  // index placed with GetFirst/GetNext; -1 leaves it null
    int position;
    int removed;
    // -100 is not one of the list values, so it can mark the null case.
    int currentAfter;  // -100: null
    const char* remaining;
};

// Every case starts from 10 20 30 40. For example, with cursorAt 0 and LIST_TAIL, 40 goes and the
// cursor stays on 10, so 10 is current and "10 20 30 " remains.
const RemoveCase kRemoveCases[] = {
    {"head, cursor elsewhere stays", 1, LIST_HEAD, 10, 20, "20 30 40 "},
    {"head, cursor on head moves to new head", 0, LIST_HEAD, 10, 20, "20 30 40 "},
    {"tail, cursor on tail moves back", 3, LIST_TAIL, 40, 30, "10 20 30 "},
    {"tail, cursor elsewhere stays", 0, LIST_TAIL, 40, 10, "10 20 30 "},
    {"cursor in the middle moves to the next", 1, LIST_CURSOR, 20, 30, "10 30 40 "},
    {"cursor on the tail becomes null", 3, LIST_CURSOR, 40, -100, "10 20 30 "},
    {"cursor on the head", 0, LIST_CURSOR, 10, 20, "20 30 40 "},
};

TEST(LinkedList, RemoveMovesTheCursorAsSpecified)
{
    for (const auto& c : kRemoveCases) {
        SCOPED_TRACE(c.name);
        CIntList list(1);
        Fill(list, {10, 20, 30, 40});
        list.GetFirst();
        for (int i = 0; i < c.cursorAt; ++i)
            list.GetNext();
        int* removed = list.Remove(c.position);
        ASSERT_NE(nullptr, removed);
        EXPECT_EQ(c.removed, *removed);
        delete removed;  // Remove never deletes; the caller does
        int* current = list.GetCurrent();
        if (c.currentAfter == -100)
            EXPECT_EQ(nullptr, current);
        else
            ASSERT_TRUE(current != nullptr && *current == c.currentAfter);
        // Each case removes exactly one of the four elements.
        EXPECT_EQ(3, list.GetCount());
        EXPECT_EQ(c.remaining, Walk(list));
    }
}

TEST(LinkedList, NextAfterRemovingAtCursorSkipsTheFollower)
{
    CIntList list(1);
    Fill(list, {1, 2, 3, 4});
    list.GetFirst();
    list.GetNext();
    // A loop that removes at the cursor and then calls GetNext would skip 3: after Remove the
    // cursor already sits on 3, so GetNext yields 4.
    delete list.Remove(LIST_CURSOR);  // removes 2; current is 3
    EXPECT_EQ(3, *list.GetCurrent());
    EXPECT_EQ(4, *list.GetNext());
}

TEST(LinkedList, RemovingTheLastElementEmptiesTheList)
{
    for (int pos : {LIST_HEAD, LIST_CURSOR, LIST_TAIL}) {
        CIntList list(1);
        Fill(list, {5});
        delete list.Remove(pos);
        EXPECT_EQ(0, list.GetCount());
        EXPECT_EQ(nullptr, list.GetCurrent());
        EXPECT_EQ(nullptr, list.GetFirst());
        EXPECT_EQ(nullptr, list.GetLast());
        // Removing the only element must reset head, tail and cursor fully, or this Add would link
        // onto freed state.
        Fill(list, {6});  // still usable
        EXPECT_EQ("6 ", Walk(list));
    }
}

TEST(LinkedList, WalkPastTheEndStaysNullUntilRepositioned)
{
    CIntList list(1);
    Fill(list, {1, 2});
    // Once GetNext has left the tail, GetPrev does not bring the cursor back; only GetFirst or
    // GetLast repositions it.
    list.GetLast();
    EXPECT_EQ(nullptr, list.GetNext());
    EXPECT_EQ(nullptr, list.GetPrev());
    EXPECT_EQ(nullptr, list.GetNext());
    EXPECT_EQ(1, *list.GetFirst());
}

TEST(LinkedList, FindUsesIdentityAndLeavesTheCursor)
{
    CIntList list(1);
    // a and b hold equal values at different addresses, so a match on b shows that Find compares
    // pointers, not values.
    int* a = new int(1);
    int* b = new int(1);
    list.Add(a, LIST_TAIL);
    list.Add(b, LIST_TAIL);
    EXPECT_EQ(b, list.Find(b));
    EXPECT_EQ(b, list.GetCurrent());
    int outside = 1;
    // A miss clears the cursor rather than leaving it on the last element found.
    EXPECT_EQ(nullptr, list.Find(&outside));
    EXPECT_EQ(nullptr, list.GetCurrent());
    EXPECT_EQ(nullptr, list.GetNext());
}

TEST(LinkedList, SamePointerTwiceIsFoundAtItsFirstPosition)
{
    // Not owning, because the elements are stack variables and one pointer appears twice.
    CIntList list(0);
    int shared = 3, other = 4;
    list.Add(&other, LIST_TAIL);
    list.Add(&shared, LIST_TAIL);
    list.Add(&shared, LIST_TAIL);
    ASSERT_EQ(&shared, list.Find(&shared));
    // Find leaves the cursor on the match, so GetPrev reveals its neighbour: &other means the
    // second node matched.
    EXPECT_EQ(&other, list.GetPrev());  // the match was the second node, not the third
}

TEST(LinkedList, OwnershipDecidesWhatClearingDeletes)
{
    std::vector<int> deleted;
    Tracked* elements[3];
    {
        CTrackedList owning(1);
        for (int i = 0; i < 3; ++i)
            owning.Add(new Tracked(i, &deleted), LIST_TAIL);
        owning.RemoveAll();
        // RemoveAll deletes in head-to-tail order.
        EXPECT_EQ((std::vector<int>{0, 1, 2}), deleted);
        EXPECT_EQ(0, owning.GetCount());
        EXPECT_EQ(nullptr, owning.GetCurrent());
        for (int i = 3; i < 5; ++i)
            owning.Add(new Tracked(i, &deleted), LIST_TAIL);
    }  // destructor deletes the rest, head to tail, once each
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), deleted);

    deleted.clear();
    {
        // The elements are kept in an array because the next two lists reuse the same objects.
        CTrackedList borrowing(0);
        for (int i = 0; i < 3; ++i)
            borrowing.Add(elements[i] = new Tracked(i, &deleted), LIST_TAIL);
        borrowing.RemoveAll();
        // Refilling after RemoveAll does not change ownership, so the destructor still deletes
        // nothing.
        borrowing.Add(elements[0], LIST_TAIL);
    }
    EXPECT_TRUE(deleted.empty());

    {
        CTrackedList owning(1);
        for (int i = 0; i < 3; ++i)
            owning.Add(elements[i], LIST_TAIL);
        // Even an owning list only unlinks on Remove; deleting elements[0] is left to the caller.
        Tracked* removed = owning.Remove(LIST_HEAD);
        EXPECT_TRUE(deleted.empty());
        delete removed;
        // DetachAll unlinks the remaining two without deleting them, so the destructor finds
        // nothing to free and the test deletes them itself.
        owning.DetachAll();
        EXPECT_EQ(0, owning.GetCount());
        EXPECT_EQ(nullptr, owning.GetFirst());
    }
    EXPECT_EQ((std::vector<int>{0}), deleted);  // only the one the caller freed
    delete elements[1];
    delete elements[2];
}

TEST(KeyedList, IntKeysCompareSigned)
{
    CIntKeyedList list(1);
    Fill(list, {5, -1, 7});
    // FindKey also moves the cursor to the match.
    int* found = list.FindKey(-1);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(-1, *found);
    EXPECT_EQ(found, list.GetCurrent());
    int five = 5;
    EXPECT_EQ(-1, list.CompareKey(4, &five));
    EXPECT_EQ(0, list.CompareKey(5, &five));
    EXPECT_EQ(1, list.CompareKey(6, &five));
    // Compares 0 against -1 and expects 1, which holds only for signed comparison; an unsigned -1
    // would be the larger value.
    EXPECT_EQ(1, list.CompareKey(0, found));
    // A failed FindKey clears the cursor, just as Find does.
    EXPECT_EQ(nullptr, list.FindKey(8));
    EXPECT_EQ(nullptr, list.GetCurrent());
}

TEST(KeyedList, TextKeysIgnoreCase)
{
    CTextKeyedList list(1);
    list.Add(strdup("Sales"), LIST_TAIL);
    list.Add(strdup("Shipping Income"), LIST_TAIL);
    // The key match ignores case but covers the whole text, so the prefix "Shipping" finds
    // nothing.
    char* found = list.FindKey("SHIPPING income");
    ASSERT_NE(nullptr, found);
    EXPECT_STREQ("Shipping Income", found);
    EXPECT_EQ(nullptr, list.FindKey("Shipping"));
}

}  // namespace
