// Picks a node out of a JSON tree along a short path:
//   Get(JSON_ARRAY, ":data", "data", nullptr)
// ":name" takes the member called name of the current object; "name"
// without prefix looks into the value of the current member.
#pragma once

#include "common/JsonNode.h"

class CJsonQuery {
public:
    explicit CJsonQuery(CJsonNode* root = nullptr);
    virtual ~CJsonQuery() {}

    void SetRoot(CJsonNode* root) { m_root = root; }
    CJsonNode* GetRoot() const { return m_root; }

    // The path ends with a null. Returns the node found when its type is
    // the expected one, else null with the reason in GetError().
    CJsonNode* Get(int expectedType, const char* element, ...);

    const char* GetError() const { return m_error; }

private:
    CJsonNode* Fail(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    CJsonNode* m_root;  // not owned
    char m_error[8192];
};
