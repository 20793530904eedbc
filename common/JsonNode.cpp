/*
 * Owns the parts of the JSON tree. Pairs free their malloc'd name and delete their value, strings
 * free their text, and holders delete the node they hold. Objects hand name look-ups to their
 * member index.
 */
#include "common/JsonNode.h"

#include <cstdlib>
#include <cstring>
#include <new>

CJsonPair::CJsonPair(char* name, int length) : m_name(name), m_nameLength(length), m_value(nullptr) {}

CJsonPair::~CJsonPair()
{
    std::free(m_name);
    delete m_value;
}

const char* CJsonPair::GetName(int* length) const
{
    if (length != nullptr)
        *length = m_nameLength;
    return m_name;
}

void CJsonPair::SetValue(CJsonNode* value)
{
    // Setting the value already held keeps it alive, rather than deleting it and then storing a
    // freed pointer.
    if (value != m_value)
        delete m_value;
    m_value = value;
}

CJsonString::CJsonString(char* text, int length) : m_text(text), m_length(length) {}

CJsonString::~CJsonString()
{
    std::free(m_text);
}

const char* CJsonString::GetText(int* length) const
{
    if (length != nullptr)
        *length = m_length;
    return m_text;
}

CJsonHolder::~CJsonHolder()
{
    delete m_node;
}

void CJsonHolder::SetNode(CJsonNode* node)
{
    if (node != m_node)
        delete m_node;
    m_node = node;
}

CJsonPair* CJsonObject::Find(const char* name, int length) const
{
    if (name == nullptr)
        return nullptr;
    if (length < 0)
        length = static_cast<int>(std::strlen(name));
    return m_members.Find(name, length);
}
