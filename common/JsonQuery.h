// Picks a node out of a JSON tree along a short path:
//   Get(JSON_ARRAY, ":data", "data", nullptr)
// ":name" takes the member called name of the current object; "name"
// without prefix looks into the value of the current member.
#pragma once

#include "common/ErrorText.h"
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

    const char* GetError() const { return m_error.Text(); }

private:
    CJsonNode* Fail(const char* format, ...) TANDREL_PRINTF(2, 3);

    CJsonNode* m_root;  // not owned
    CErrorText<8192> m_error;
};
