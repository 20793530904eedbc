// The system's sequence container: a doubly linked list of element pointers
// with a built-in cursor. Callers walk it with GetFirst/GetNext; whether the
// list deletes its elements is fixed when it is created.
#pragma once

#include <cstdlib>
#include <memory>

#include "common/TextCompare.h"

enum ListPosition {
    LIST_HEAD = 0,
    LIST_CURSOR = 1,
    LIST_TAIL = 2,
};

// Element deletion is a template parameter: a base destructor cannot reach a
// derived class's deleting operation, so the list type itself carries it.
template <class T>
struct ListDeleteObject {
    void operator()(T* element) const { delete element; }
};

// Plain heap blocks (texts from strdup/malloc).
template <class T>
struct ListFreeBlock {
    void operator()(T* element) const { std::free(element); }
};

template <class T>
struct CListNode {
    CListNode* prev;
    CListNode* next;
    T* element;
};

template <class T, class Deleter = ListDeleteObject<T>>
class CLinkedList {
public:
    typedef CListNode<T> Node;

    explicit CLinkedList(int owns) : m_owns(owns), m_count(0), m_head(nullptr), m_cursor(nullptr), m_tail(nullptr) {}
    virtual ~CLinkedList()
    {
        if (m_count != 0 || m_head != nullptr)
            RemoveAll();
    }

    CLinkedList(const CLinkedList&) = delete;
    CLinkedList& operator=(const CLinkedList&) = delete;

    Node* Add(T* element, int position = LIST_TAIL)
    {
        Node* node = new Node{nullptr, nullptr, element};
        ++m_count;
        if (m_head == nullptr) {
            m_head = m_tail = node;
        } else if (position == LIST_HEAD || (position == LIST_CURSOR && m_cursor == m_head)) {
            node->next = m_head;
            m_head->prev = node;
            m_head = node;
        } else if (position == LIST_CURSOR && m_cursor != nullptr) {
            node->prev = m_cursor->prev;
            node->next = m_cursor;
            m_cursor->prev->next = node;
            m_cursor->prev = node;
        } else {
            // LIST_TAIL, and the cases the system never asks for (an unknown
            // code, or LIST_CURSOR with no current node): append.
            node->prev = m_tail;
            m_tail->next = node;
            m_tail = node;
        }
        m_cursor = node;
        return node;
    }

    // Add for an element the caller still holds: an owning list takes it
    // over once its node exists; when Add throws, the holder frees it.
    // Returns the element.
    template <class Holder>
    T* AddOwned(Holder element, int position = LIST_TAIL)
    {
        Add(element.get(), position);
        return element.release();
    }

    T* Remove(int position)
    {
        if (m_head == nullptr)
            return nullptr;
        Node* node;
        Node* cursorAfter = m_cursor;
        if (position == LIST_HEAD) {
            node = m_head;
            if (m_cursor == node)
                cursorAfter = node->next;
        } else if (position == LIST_TAIL) {
            node = m_tail;
            if (m_cursor == node)
                cursorAfter = node->prev;
        } else if (position == LIST_CURSOR && m_cursor != nullptr) {
            node = m_cursor;
            cursorAfter = node->next;
        } else {
            return nullptr;
        }
        Unlink(node);
        m_cursor = cursorAfter;
        T* element = node->element;
        delete node;
        return element;
    }

    int GetCount() const { return m_count; }

    T* Find(const T* element)
    {
        for (Node* n = m_head; n != nullptr; n = n->next) {
            if (n->element == element) {
                m_cursor = n;
                return n->element;
            }
        }
        m_cursor = nullptr;
        return nullptr;
    }

    T* GetFirst()
    {
        m_cursor = m_head;
        return m_cursor ? m_cursor->element : nullptr;
    }
    T* GetLast()
    {
        m_cursor = m_tail;
        return m_cursor ? m_cursor->element : nullptr;
    }
    T* GetCurrent() const { return m_cursor ? m_cursor->element : nullptr; }
    T* GetNext()
    {
        if (m_cursor == nullptr)
            return nullptr;
        m_cursor = m_cursor->next;
        return m_cursor ? m_cursor->element : nullptr;
    }
    T* GetPrev()
    {
        if (m_cursor == nullptr)
            return nullptr;
        m_cursor = m_cursor->prev;
        return m_cursor ? m_cursor->element : nullptr;
    }

    void RemoveAll() { FreeNodes(m_owns != 0); }
    void DetachAll() { FreeNodes(false); }
    void DeleteElement(T* element) { Deleter()(element); }
    int OwnsElements() const { return m_owns; }

protected:
    Node* CursorNode() const { return m_cursor; }
    void SetCursorNode(Node* node) { m_cursor = node; }
    Node* HeadNode() const { return m_head; }

private:
    void Unlink(Node* node)
    {
        if (node->prev)
            node->prev->next = node->next;
        else
            m_head = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            m_tail = node->prev;
        --m_count;
    }

    void FreeNodes(bool deleteElements)
    {
        m_count = 0;
        Node* n = m_head;
        m_head = m_cursor = m_tail = nullptr;
        while (n != nullptr) {
            Node* next = n->next;
            if (deleteElements)
                DeleteElement(n->element);
            delete n;
            n = next;
        }
    }

    int m_owns;
    int m_count;
    Node* m_head;
    Node* m_cursor;
    Node* m_tail;
};

// A list with a linear search by key. Compare is a policy with
// `static int Compare(Key key, const T* element)` returning 0 on a match.
template <class T, class Key, class Compare, class Deleter = ListDeleteObject<T>>
class CKeyedList : public CLinkedList<T, Deleter> {
public:
    typedef CLinkedList<T, Deleter> Base;
    explicit CKeyedList(int owns) : Base(owns) {}

    T* FindKey(Key key)
    {
        for (typename Base::Node* n = this->HeadNode(); n != nullptr; n = n->next) {
            if (CompareKey(key, n->element) == 0) {
                this->SetCursorNode(n);
                return n->element;
            }
        }
        this->SetCursorNode(nullptr);
        return nullptr;
    }

    int CompareKey(Key key, const T* element) const { return Compare::Compare(key, element); }
};

struct IntKeyCompare {
    static int Compare(int key, const int* element)
    {
        if (key < *element)
            return -1;
        return key == *element ? 0 : 1;
    }
};

struct TextKeyCompare {
    static int Compare(const char* key, const char* element) { return TextCompareNoCase(key, element); }
};

// Heap integers are allocated with new and texts with strdup/malloc.
typedef CLinkedList<int> CIntList;
typedef CKeyedList<int, int, IntKeyCompare> CIntKeyedList;
typedef CLinkedList<char, ListFreeBlock<char>> CTextList;
typedef CKeyedList<char, const char*, TextKeyCompare, ListFreeBlock<char>> CTextKeyedList;
typedef CLinkedList<char, ListFreeBlock<char>> CMatchList;
