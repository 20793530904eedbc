// The tree that the JSON reader builds. Scalars are texts; a member whose
// value is an object holds it through a CJsonHolder. Deleting a node
// deletes everything below it.
#pragma once

#include "common/JsonMemberIndex.h"
#include "common/LinkedList.h"

enum JsonNodeType {
    JSON_PAIR = 0,
    JSON_STRING = 1,
    JSON_HOLDER = 2,
    JSON_OBJECT = 3,
    JSON_ARRAY = 4,
};

class CJsonNode {
public:
    CJsonNode() {}
    virtual ~CJsonNode() {}
    virtual int Type() const = 0;

    CJsonNode(const CJsonNode&) = delete;
    CJsonNode& operator=(const CJsonNode&) = delete;
};

typedef CLinkedList<CJsonNode> CJsonNodeList;

// Texts of pairs and strings are malloc blocks with a NUL after their
// length; the node takes over the block it is given.

class CJsonPair : public CJsonNode {
public:
    CJsonPair(char* name, int length);
    ~CJsonPair() override;
    int Type() const override { return JSON_PAIR; }

    const char* GetName(int* length) const;
    CJsonNode* GetValue() const { return m_value; }
    void SetValue(CJsonNode* value);  // deletes the previous value

private:
    char* m_name;
    int m_nameLength;
    CJsonNode* m_value;
};

class CJsonString : public CJsonNode {
public:
    CJsonString(char* text, int length);
    ~CJsonString() override;
    int Type() const override { return JSON_STRING; }

    const char* GetText(int* length) const;

private:
    char* m_text;
    int m_length;
};

class CJsonHolder : public CJsonNode {
public:
    explicit CJsonHolder(CJsonNode* node = nullptr) : m_node(node) {}
    ~CJsonHolder() override;
    int Type() const override { return JSON_HOLDER; }

    CJsonNode* GetNode() const { return m_node; }
    void SetNode(CJsonNode* node);  // deletes the previous one

private:
    CJsonNode* m_node;
};

class CJsonObject : public CJsonNode {
public:
    int Type() const override { return JSON_OBJECT; }

    void Add(CJsonPair* pair) { m_members.Add(pair); }
    // length -1: up to the name's NUL. The first member of that name, or null.
    CJsonPair* Find(const char* name, int length = -1) const;
    int GetCount() const { return m_members.GetCount(); }

    // The members in the order they were added.
    CJsonPair* First() { return m_members.First(); }
    CJsonPair* Next() { return m_members.Next(); }

    const CJsonMemberIndex& GetMembers() const { return m_members; }

private:
    CJsonMemberIndex m_members;
};

class CJsonArray : public CJsonNode {
public:
    CJsonArray() : m_elements(1) {}
    int Type() const override { return JSON_ARRAY; }

    void Add(CJsonNode* node) { m_elements.Add(node, LIST_TAIL); }
    int GetCount() const { return m_elements.GetCount(); }
    CJsonNode* GetFirst() { return m_elements.GetFirst(); }
    CJsonNode* GetNext() { return m_elements.GetNext(); }
    CJsonNodeList& GetElements() { return m_elements; }

private:
    CJsonNodeList m_elements;
};
