/*
 * Exercises CJsonQuery, which walks a parsed tree along a path of names and returns the node at
 * its end only if that node has the requested type. Otherwise it returns null and leaves a reason
 * in GetError. The fixture parses one store-list reply before each test, and queries start from
 * its root. A path is a null-terminated argument list. Its first step starts with ':' to name a
 * member, later plain names step into the value reached so far, and member names match regardless
 * of case.
 */
#include "common/JsonParser.h"
#include "common/JsonQuery.h"
#include "common/TextCopy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kStoreList[] =
    R"({"success":1,"data":{"total":2,"data":[{"code":"a","name":"A"},{"Code":"b"}]},)"
    R"("list":[1],"s":"x","o":{"i":{"j":"k"}}})";

class JsonQueryOnStoreList : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_parser.Feed(kStoreList);
        ASSERT_TRUE(m_parser.Parse(&m_root));
    }

    CJsonParser m_parser;
    CJsonNode* m_root = nullptr;
};

std::string TextOf(CJsonNode* node)
{
    int length = 0;
    const char* text = static_cast<CJsonString*>(node)->GetText(&length);
    return std::string(text, length);
}

struct QueryCase {
    int type;
    const char* path[3];  // unused elements stay null and end the path
    int foundType;        // -1: nothing found
    const char* text;     // for a text found
    const char* error;    // for nothing found; null: any text
};

// A text reached before the path ends stays the result, so :s followed by whatever still yields
// "x". A type mismatch at the end, a "[" step, or a ":" step through a text each produce their own
// message. For a missing member, only the null result is checked.
const QueryCase kQueryCases[] = {
    {JSON_ARRAY, {":data", "data"}, JSON_ARRAY, nullptr, nullptr},
    {JSON_STRING, {":success"}, JSON_STRING, "1", nullptr},
    {JSON_STRING, {":SUCCESS"}, JSON_STRING, "1", nullptr},
    {JSON_STRING, {":data", "TOTAL"}, JSON_STRING, "2", nullptr},
    {JSON_HOLDER, {":data"}, JSON_HOLDER, nullptr, nullptr},
    {JSON_STRING, {":o", "i", "j"}, JSON_STRING, "k", nullptr},
    {JSON_STRING, {":s", "whatever"}, JSON_STRING, "x", nullptr},  // a text stays the current node
    {JSON_OBJECT, {":data"}, -1, nullptr, "Leaf node not expected type"},
    {JSON_STRING, {":data", "data"}, -1, nullptr, "Leaf node not expected type"},
    {JSON_STRING, {"[0]"}, -1, nullptr, "Direct array references are not implemented"},
    {JSON_STRING, {":data", "[0]"}, -1, nullptr, "Direct array references are not implemented"},
    {JSON_STRING, {":s", ":b"}, -1, nullptr, "node at \"b\" is not a hash\n"},
    {JSON_STRING, {"data"}, -1, nullptr, "member request without ':' or '[' prefix needs a nvp"},
    {JSON_STRING, {":list", "x"}, -1, nullptr, "Unknown value type 4"},
    {JSON_STRING, {":missing"}, -1, nullptr, nullptr},
    {JSON_STRING, {":data", "missing"}, -1, nullptr, nullptr},
};

TEST_F(JsonQueryOnStoreList, WalksPathsAndExplainsFailures)
{
    for (const QueryCase& c : kQueryCases) {
        SCOPED_TRACE(std::string(c.path[0]) + " " + (c.path[1] ? c.path[1] : "") + " " + (c.path[2] ? c.path[2] : ""));
        CJsonQuery query;
        query.SetRoot(m_root);
        // The trailing nullptr ends the path; unused path slots are already null, so shorter paths
        // stop at their first null.
        CJsonNode* node = query.Get(c.type, c.path[0], c.path[1], c.path[2], nullptr);
        if (c.foundType < 0) {
            EXPECT_EQ(nullptr, node);
            if (c.error != nullptr) {
                EXPECT_STREQ(c.error, query.GetError());
            }
            continue;
        }
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(c.foundType, node->Type());
        if (c.text != nullptr) {
            EXPECT_EQ(c.text, TextOf(node));
        }
    }
}

TEST_F(JsonQueryOnStoreList, ReadsTheStoreListTheWayTheStoreConnectionDoes)
{
    CJsonQuery query(m_root);
    CJsonNode* entries = query.Get(JSON_ARRAY, ":data", "data", nullptr);
    ASSERT_NE(nullptr, entries);
    std::string seen;
    CJsonArray* array = static_cast<CJsonArray*>(entries);
    for (CJsonNode* e = array->GetFirst(); e != nullptr; e = array->GetNext()) {
        // A fresh query rooted at each entry; the second entry has no name member, so it shows as
        // "-".
        CJsonQuery entry(e);
        CJsonNode* code = entry.Get(JSON_STRING, ":code", nullptr);
        CJsonNode* name = entry.Get(JSON_STRING, ":name", nullptr);
        seen += (code ? TextOf(code) : "-") + "/" + (name ? TextOf(name) : "-") + " ";
    }
    EXPECT_EQ("a/A b/- ", seen);  // "Code" answers to code
}

TEST(JsonQuery, HolderOfSomethingElseThanAnObjectIsRefused)
{
    CJsonObject root;
    CJsonPair* pair = new CJsonPair(DuplicateText("a", 1), 1);
    pair->SetValue(new CJsonHolder(new CJsonArray));
    root.Add(pair);
    CJsonQuery query(&root);
    // The holder wraps an array, not an object, so stepping into it by name fails and the message
    // reports the node type found.
    EXPECT_EQ(nullptr, query.Get(JSON_STRING, ":a", "b", nullptr));
    EXPECT_STREQ("Invalid node type for retrieving value: 4", query.GetError());
}

}  // namespace
