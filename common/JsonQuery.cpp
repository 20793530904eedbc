/*
 * Walks a JSON tree from a root node along a list of path elements ended by a null, and returns
 * the node at the end only when its type matches the one asked for. Each failure fills m_error
 * through Fail and returns null, so a caller can tell "not found" from "wrong type" by reading
 * GetError(). A path alternates between two steps. A ":name" step picks a member pair out of the
 * current object. A bare "name" step looks inside the current pair's value, which must hold an
 * object. For example, ":data", "data" finds the root's member data, then the member data of the
 * object held in that member's value.
 */
#include "common/JsonQuery.h"

#include <cstdarg>
#include <cstdio>

CJsonQuery::CJsonQuery(CJsonNode* root) : m_root(root)
{
}

CJsonNode* CJsonQuery::Fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Fail formats into m_error and returns null, so every error path can end with a single return
    // Fail(...).
    m_error.FormatV(format, args);
    va_end(args);
    return nullptr;
}

CJsonNode* CJsonQuery::Get(int expectedType, const char* element, ...)
{
    // An error left from an earlier call is cleared, so GetError() only ever describes this call.
    m_error.Clear();
    CJsonNode* current = m_root;
    if (current == nullptr)
        return Fail("no root node to query");

    va_list path;
    va_start(path, element);
    for (const char* e = element; e != nullptr; e = va_arg(path, const char*)) {
        CJsonPair* found;
        if (e[0] == ':') {
            if (current->Type() != JSON_OBJECT) {
                // Each early return ends the va_list first, because every va_start must be matched
                // by a va_end.
                va_end(path);
                return Fail("node at \"%.200s\" is not a hash\n", e + 1);
            }
            // Find returns the member pair, not its value, so the next step or the final check can
            // still tell a pair from a value.
            found = static_cast<CJsonObject*>(current)->Find(e + 1);
        } else if (e[0] == '[') {
            va_end(path);
            return Fail("Direct array references are not implemented");
        } else {
            // A bare name is only valid right after a ":" step has landed on a pair.
            if (current->Type() != JSON_PAIR) {
                va_end(path);
                return Fail("member request without ':' or '[' prefix needs a nvp");
            }
            CJsonNode* value = static_cast<CJsonPair*>(current)->GetValue();
            int valueType = value ? value->Type() : -1;
            if (valueType == JSON_STRING) {
                // A text has no members: the walk stays on it.
                current = value;
                continue;
            }
            if (valueType != JSON_HOLDER) {
                va_end(path);
                return Fail("Unknown value type %d", valueType);
            }
            CJsonNode* held = static_cast<CJsonHolder*>(value)->GetNode();
            int heldType = held ? held->Type() : -1;
            if (heldType != JSON_OBJECT) {
                va_end(path);
                return Fail("Invalid node type for retrieving value: %d", heldType);
            }
            found = static_cast<CJsonObject*>(held)->Find(e);
        }
        if (found == nullptr) {
            va_end(path);
            return Fail("no member \"%.200s\"", e[0] == ':' ? e + 1 : e);
        }
        current = found;
    }
    va_end(path);

    // A path that ends on a pair yields that pair's value, so Get(JSON_ARRAY, ":list", nullptr)
    // returns the array and not its member.
    if (current->Type() == JSON_PAIR)
        current = static_cast<CJsonPair*>(current)->GetValue();
    if (current == nullptr || current->Type() != expectedType)
        return Fail("Leaf node not expected type");
    return current;
}
