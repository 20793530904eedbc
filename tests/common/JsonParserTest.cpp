/*
 * Checks that CJsonParser builds the same tree however its input is cut into Feed calls, and that
 * it reports each syntax error with the line where it occurred. It also checks the nesting cap,
 * that small objects stay cheap, and that members are found by name in the order they were added.
 * Each test feeds text and calls Parse once. It then either walks the tree through Dump or takes
 * the error with DetachError, which hands over a string the caller releases with free. Dump
 * flattens a tree to one line so trees compare as strings, with every scalar shown as quoted text.
 */
#include "common/JsonParser.h"
#include "common/TextCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the AddressSanitizer runtime (its header does not ship with every
// compiler): bytes the program holds on the heap right now.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

// Split modes for FeedBlocks: 0 feeds the text in one call, 1 feeds one byte at a time, and 2 to 8
// seed pseudo-random block sizes.
const int kWhole = 0;
const int kBytewise = 1;
const int kLastSplit = 8;

void FeedBlocks(CTextScanner& sink, const std::string& text, int split)
{
    if (split == kWhole) {
        sink.Feed(text.data(), static_cast<int>(text.size()));
        return;
    }
    // Seeding with the split number makes each mode cut the text at the same places on every run,
    // so a failing split can be reproduced. Blocks are 1 to 9 bytes long.
    std::mt19937 rng(static_cast<uint32_t>(split));
    size_t at = 0;
    while (at < text.size()) {
        size_t n = split == kBytewise ? 1 : 1 + rng() % 9;
        // The last block is shortened to what remains, so no feed reaches past the end of the
        // text.
        if (n > text.size() - at)
            n = text.size() - at;
        sink.Feed(text.data() + at, static_cast<int>(n));
        at += n;
    }
}

std::string Text(const char* text, int length)
{
    return std::string(text, length);
}

// One line per tree: texts quoted, holders marked h, pairs as name:value.
std::string Dump(CJsonNode* node)
{
    // An absent node prints as null, so a missing child still shows in the dump.
    if (node == nullptr)
        return "null";
    int length;
    switch (node->Type()) {
    case JSON_STRING: {
        const char* text = static_cast<CJsonString*>(node)->GetText(&length);
        return "\"" + Text(text, length) + "\"";
    }
    case JSON_PAIR: {
        CJsonPair* pair = static_cast<CJsonPair*>(node);
        const char* name = pair->GetName(&length);
        return Text(name, length) + ":" + Dump(pair->GetValue());
    }
    case JSON_HOLDER:
        // Holders print as h before the node they wrap; an object that is a member's value appears
        // wrapped this way, one inside an array does not.
        return "h" + Dump(static_cast<CJsonHolder*>(node)->GetNode());
    case JSON_OBJECT: {
        CJsonObject* object = static_cast<CJsonObject*>(node);
        std::string out = "{";
        for (CJsonPair* p = object->First(); p != nullptr; p = object->Next())
            out += (out.size() > 1 ? "," : "") + Dump(p);
        return out + "}";
    }
    case JSON_ARRAY: {
        CJsonArray* array = static_cast<CJsonArray*>(node);
        std::string out = "[";
        for (CJsonNode* e = array->GetFirst(); e != nullptr; e = array->GetNext())
            out += (out.size() > 1 ? "," : "") + Dump(e);
        return out + "]";
    }
    }
    return "?";
}

// The tree's dump, or "error: " and the parser's error text.
std::string ParseToText(const std::string& json, int split)
{
    CJsonParser parser;
    FeedBlocks(parser, json, split);
    CJsonNode* root = nullptr;
    // On success the parser must hold no error. On failure root must be cleared to null, and the
    // error is handed over exactly once, after which DetachError returns null.
    if (parser.Parse(&root)) {
        EXPECT_EQ(nullptr, parser.DetachError());
        return Dump(root);
    }
    EXPECT_EQ(nullptr, root);
    char* error = parser.DetachError();
    std::string out = "error: " + std::string(error ? error : "(none)");
    std::free(error);
    EXPECT_EQ(nullptr, parser.DetachError());
    return out;
}

struct JsonCase {
    std::string json;
    std::string result;
};

const JsonCase kTreeCases[] = {
    {"{}", "{}"},
    {"[]", "[]"},
    {R"([1,"a",[2],{"b":3}])", R"(["1","a",["2"],{b:"3"}])"},
    {R"({"o":{"p":[],"q":{}},"a":[{}]})", R"({o:h{p:[],q:h{}},a:[{}]})"},
    {R"({"n":-1.50e+3,"m":[0,-0,0.5,1E5,2e-3,10]})", R"({n:"-1.50e+3",m:["0","-0","0.5","1E5","2e-3","10"]})"},
    {R"({"t":true,"f":false,"z":null})", R"({t:"1",f:"0",z:""})"},
    {" \t\r\n\v\f{ \"a\" :\n[ ] } \n", "{a:[]}"},
    {R"({"a":1,"A":2,"a":3})", R"({a:"1",A:"2",a:"3"})"},  // duplicates are all kept
    {R"(["\"\\\/\b\f\n\r\t"])", "[\"\"\\/\b\f\n\r\t\"]"},
    {R"(["\u0041\u00e9\u00E9"])", "[\"A\xC3\xA9\xC3\xA9\"]"},
    {R"(["\u007f\u0080\u07ff\u0800\u20AC\uffff"])", "[\"\x7f\xC2\x80\xDF\xBF\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF\"]"},
    {R"(["\ud83d\ude00\uDBFF\uDFFF"])", "[\"\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"]"},
    {R"({"\u0041b":"x"})", R"({Ab:"x"})"},
    {"[\"a\tb\x01\xff\"]", "[\"a\tb\x01\xff\"]"},  // other bytes are taken as they are
    {std::string("[\"a\\u0000b\"]"), std::string("[\"a\0b\"]", 7)},
    {std::string("[\"a\0b\"]", 7), std::string("[\"a\0b\"]", 7)},
};

TEST(JsonParser, BuildsTheSameTreeHoweverTheReplyIsCut)
{
    for (const JsonCase& c : kTreeCases) {
        // Each case is parsed in all nine split modes, so tokens, escapes and numbers cut across
        // Feed calls must give the same result as one feed.
        for (int split = kWhole; split <= kLastSplit; ++split) {
            SCOPED_TRACE(c.json + " split " + std::to_string(split));
            EXPECT_EQ(c.result, ParseToText(c.json, split));
        }
    }
}

const JsonCase kErrorCases[] = {
    {"", "Line #1 - Syntax error: Expected { or ["},
    {"\"str\"", "Line #1 - Syntax error: Expected { or ["},
    {"12", "Line #1 - Syntax error: Expected { or ["},
    {"]", "Line #1 - Syntax error: Expected { or ["},
    {R"({"a":1}x)", "Line #1 - Syntax error: Expected end of file"},
    {R"({"a":1}{})", "Line #1 - Syntax error: Expected end of file"},
    {R"({"a" 1})", "Line #1 - Syntax error: Expected COLON"},
    {R"({"a":1 "b":2})", "Line #1 - Syntax error: Expected COMMA or }"},
    {R"({"a":01})", "Line #1 - Syntax error: Expected COMMA or }"},  // the number ends after the 0
    {R"({"a":1])", "Line #1 - Syntax error: Expected COMMA or }"},
    {R"({"a":1)", "Line #1 - Syntax error: Expected COMMA or }"},
    {"[1 2]", "Line #1 - Syntax error: Expected COMMA or ]"},
    {"[1}", "Line #1 - Syntax error: Expected COMMA or ]"},
    {R"({"a":True})", "Line #1 - Syntax error: Expected TRUE, FALSE, or NULL"},
    {R"({"a":nul})", "Line #1 - Syntax error: Expected TRUE, FALSE, or NULL"},
    {R"({"a":1,})", "Line #1 - Syntax error: Expected STRING"},
    {"{,}", "Line #1 - Syntax error: Expected STRING"},
    {"{x:1}", "Line #1 - Syntax error: Expected STRING"},
    {R"({"a)", "Line #1 - Syntax error: Expected STRING"},  // the text ends inside the name
    {"[1,]", "Line #1 - Syntax error: Expected STRING, NUMBER, {, [, TRUE, FALSE, or NULL"},
    {"[", "Line #1 - Syntax error: Expected STRING, NUMBER, {, [, TRUE, FALSE, or NULL"},
    {"[}", "Line #1 - Syntax error: Expected STRING, NUMBER, {, [, TRUE, FALSE, or NULL"},
    {R"(["a\)", "Line #1 - Syntax error: Expected STRING, NUMBER, {, [, TRUE, FALSE, or NULL"},
    {R"({"a":-})", "Line #1 - Syntax error: Expected 0-9 after the negative sign"},
    {R"({"a":1.})", "Line #1 - Syntax error: Expected a number after the period"},
    {R"({"a":1e})", "Line #1 - Syntax error: Expected +/- or 0-9 after the exponent"},
    {R"({"a":1e+})", "Line #1 - Syntax error: Expected 0-9 after the exponent"},
    {"[@]", "Line #1 - Syntax error: Unexpected character '@'"},
    {R"(["\x"])", "Line #1 - Syntax error: Unexpected escape character 'x'"},
    {R"(["\u12"])", "Line #1 - Syntax error: Invalid hex sequence"},
    {R"({"\u12":1})", "Line #1 - Syntax error: Invalid hex sequence"},
    {R"(["\u12zz"])", "Line #1 - Syntax error: Invalid hex sequence '12zz'"},
    {R"(["\ud83d"])", "Line #1 - Syntax error: Invalid multi-byte hex sequence"},
    {R"(["\ud83dx"])", "Line #1 - Syntax error: Invalid multi-byte hex sequence"},
    {R"(["\ud83d\u12"])", "Line #1 - Syntax error: Invalid multi-byte hex sequence"},
    {R"(["\ud83d\n"])", "Line #1 - Syntax error: Invalid multi-byte hex sequence"},
    {R"(["\ud83d\uzzzz"])", "Line #1 - Syntax error: Invalid multi-byte hex sequence 'zzzz'"},
    // Any surrogate needs a second escape after it; a high one needs a low
    // one there, and a low one cannot stand first.
    {R"(["\ud83d\u0041"])", "Line #1 - Syntax error: Invalid multi-byte hex sequence '0041'"},
    {R"(["\ud83d\ud83d"])", "Line #1 - Syntax error: Invalid multi-byte hex sequence 'd83d'"},
    {R"(["\ude00"])", "Line #1 - Syntax error: Invalid multi-byte hex sequence"},
    {R"(["\ude00x"])", "Line #1 - Syntax error: Invalid multi-byte hex sequence"},
    {R"(["\ude00\uzzzz"])", "Line #1 - Syntax error: Invalid multi-byte hex sequence 'zzzz'"},
    {R"(["ok\ude00\ud83d"])", "Line #1 - Syntax error: Invalid multi-byte hex sequence 'de00'"},
    // Line feeds between tokens count; those inside strings do not.
    {"{\n\"a\":\n1 2}", "Line #3 - Syntax error: Expected COMMA or }"},
    {"{\r\n\"a\":1,\r\n\"b\" 2}", "Line #3 - Syntax error: Expected COLON"},
    {"[\"a\nb\nc\", x]", "Line #1 - Syntax error: Expected TRUE, FALSE, or NULL"},
    {"\n\n\n", "Line #4 - Syntax error: Expected { or ["},
    {"[\n1,\n\"\\q\"]", "Line #3 - Syntax error: Unexpected escape character 'q'"},
};

TEST(JsonParser, ReportsSyntaxErrorsWithTheirLine)
{
    for (const JsonCase& c : kErrorCases) {
        for (int split = kWhole; split <= kLastSplit; ++split) {
            SCOPED_TRACE(c.json + " split " + std::to_string(split));
            // ParseToText prefixes failures with "error: ", so the table holds only the parser's
            // own text.
            EXPECT_EQ("error: " + c.result, ParseToText(c.json, split));
        }
    }
}

// n containers, one inside the other: arrays, or objects whose member "a"
// holds the next object.
std::string Nested(int n, bool objects)
{
    // Nested(3, false) gives [[[]]] and Nested(2, true) gives {"a":{}}: the n - 1 openers come
    // first, then the innermost container whole, then the n - 1 closers.
    std::string json;
    for (int i = 1; i < n; ++i)
        json += objects ? "{\"a\":" : "[";
    json += objects ? "{}" : "[]";
    json += std::string(n - 1, objects ? '}' : ']');
    return json;
}

TEST(JsonParser, RefusesNestingBeyondTheLimitInsteadOfOverflowingTheStack)
{
    const std::string tooDeep = "error: Line #1 - Syntax error: Nesting deeper than 512 levels";
    // Exactly 512 levels parse; the 513th opener is refused with an error instead of recursing
    // deeper.
    ASSERT_EQ(512, CJsonParser::kMaxDepth);
    for (bool objects : {false, true}) {
        SCOPED_TRACE(objects ? "objects" : "arrays");
        std::string deepest = ParseToText(Nested(512, objects), kWhole);
        // The start of the dump shows the deepest tree was really built; nested objects dump as
        // a:h{ because each is a member's value.
        EXPECT_EQ(0u, deepest.find(objects ? "{a:h{a:h{" : "[[["));
        EXPECT_EQ(tooDeep, ParseToText(Nested(513, objects), kWhole));
    }
    // A hostile reply of nothing but openers, the error on its second line.
    EXPECT_EQ("error: Line #2 - Syntax error: Nesting deeper than 512 levels",
              ParseToText("[\n" + std::string(1000000, '['), kWhole));
}

TEST(JsonParser, ManySmallObjectsCostLittleEach)
{
    // 100000 empty objects plus one with a member, so the array holds 100001 elements.
    const int count = 100000;
    std::string json = "[";
    for (int i = 0; i < count; ++i)
        json += i ? ",{}" : "{}";
    json += ",{\"a\":1}]";

    CJsonParser parser;
    // Feeding happens before the heap count is taken, so the count covers Parse alone.
    parser.Feed(json.c_str());
#if defined(__SANITIZE_ADDRESS__)
    size_t before = __sanitizer_get_current_allocated_bytes();
#endif
    CJsonNode* root = nullptr;
    ASSERT_TRUE(parser.Parse(&root));
#if defined(__SANITIZE_ADDRESS__)
    // An object, its list node and room for the pointers: far below a
    // kilobyte each.
    size_t used = __sanitizer_get_current_allocated_bytes() - before;
    // Stays under an average of 256 bytes for each of the 100000 empty objects.
    EXPECT_LT(used, static_cast<size_t>(count) * 256);
#endif
    ASSERT_EQ(JSON_ARRAY, root->Type());
    CJsonArray* array = static_cast<CJsonArray*>(root);
    EXPECT_EQ(count + 1, array->GetCount());
    int empty = 0;
    for (CJsonNode* e = array->GetFirst(); e != nullptr; e = array->GetNext()) {
        ASSERT_EQ(JSON_OBJECT, e->Type());
        CJsonObject* object = static_cast<CJsonObject*>(e);
        // Every element, including the last one with a member, has a zero-size name index, so
        // small objects build none.
        EXPECT_EQ(0, object->GetMembers().GetIndexSize());
        empty += object->GetCount() == 0;
    }
    EXPECT_EQ(count, empty);
}

TEST(JsonParser, LargeObjectsKeepTheFirstOfEqualNamesAndTheirOrder)
{
    // Enough members that look-ups go through the name index, with
    // case variants and repeats of earlier names among them.
    std::string json = "{";
    // Names repeat every 200 members and every third name is upper-case. i = 5 writes K5 and i =
    // 205 writes k5, so the dump keeps both in order while Find("K5") must return the first one,
    // with text "5".
    std::string expected = "{";
    for (int i = 0; i < 300; ++i) {
        std::string name = (i % 3 == 2 ? "K" : "k") + std::to_string(i % 200);
        std::string member = "\"" + name + "\":\"" + std::to_string(i) + "\"";
        json += (i ? "," : "") + member;
        expected += (i ? "," : "") + name + ":\"" + std::to_string(i) + "\"";
    }
    json += "}";
    expected += "}";

    for (int split : {kWhole, 3}) {
        CJsonParser parser;
        FeedBlocks(parser, json, split);
        CJsonNode* root = nullptr;
        ASSERT_TRUE(parser.Parse(&root));
        ASSERT_EQ(JSON_OBJECT, root->Type());
        CJsonObject* object = static_cast<CJsonObject*>(root);
        // All 300 pairs are kept, duplicates included, and an object this size does build a name
        // index.
        EXPECT_EQ(300, object->GetCount());
        EXPECT_NE(0, object->GetMembers().GetIndexSize());
        EXPECT_EQ(expected, Dump(object));
        for (int i = 0; i < 200; ++i) {
            SCOPED_TRACE(i);
            std::string name = "K" + std::to_string(i);
            CJsonPair* pair = object->Find(name.c_str());
            ASSERT_NE(nullptr, pair);
            int length;
            const char* text = static_cast<CJsonString*>(pair->GetValue())->GetText(&length);
            EXPECT_EQ(std::to_string(i), Text(text, length));  // the first one added
        }
        // Names only run to k199; a length argument limits the name used, so ("k1", 1) looks for k
        // alone, which no member has.
        EXPECT_EQ(nullptr, object->Find("k200"));
        EXPECT_EQ(nullptr, object->Find("k1", 1));
        EXPECT_NE(nullptr, object->Find("k10", 2));  // k1 by its length
    }
}

TEST(JsonParser, FindDoesNotDisturbAWalkOverTheMembers)
{
    for (int members : {3, 40}) {
        CJsonObject object;
        for (int i = 0; i < members; ++i) {
            std::string name = "m" + std::to_string(i);
            object.Add(new CJsonPair(DuplicateText(name.data(), name.size()),
                                     static_cast<int>(name.size())));
        }
        int seen = 0;
        // Find is called during the First/Next walk, both as a hit (M0 matches m0 regardless of
        // case) and as a miss, and the walk must still visit every member, in a small object and a
        // larger one.
        for (CJsonPair* p = object.First(); p != nullptr; p = object.Next()) {
            EXPECT_NE(nullptr, object.Find("M0"));
            EXPECT_EQ(nullptr, object.Find("none"));
            ++seen;
        }
        EXPECT_EQ(members, seen);
    }
}

TEST(JsonParser, ParsesOnceAndHandsTheErrorOverOnce)
{
    CJsonParser failing;
    // The closing brace arrives in a second feed right after the colon, so the member has no value
    // and Parse fails.
    failing.Feed("{\"a\":");
    failing.Feed("}", -1);
    CJsonArray stale;
    CJsonNode* root = &stale;  // a failure clears it
    EXPECT_EQ(0, failing.Parse(&root));
    EXPECT_EQ(nullptr, root);
    char* error = failing.DetachError();
    ASSERT_NE(nullptr, error);
    EXPECT_STREQ("Line #1 - Syntax error: Expected STRING, NUMBER, {, [, TRUE, FALSE, or NULL", error);
    std::free(error);
    EXPECT_EQ(nullptr, failing.DetachError());

    CJsonParser parser;
    parser.Feed("[1]");
    CJsonNode* first = nullptr;
    CJsonNode* second = nullptr;
    ASSERT_EQ(1, parser.Parse(&first));
    // Feeding after a successful Parse changes nothing: the second Parse returns the same root
    // pointer, and the tree still holds only 1.
    parser.Feed(",2]");  // too late: the tree is built
    ASSERT_EQ(1, parser.Parse(&second));
    EXPECT_EQ(first, second);
    EXPECT_EQ("[\"1\"]", Dump(second));
}

TEST(JsonParser, NodeSettersReplaceAndDeleteTheOldNode)
{
    // Each setter call replaces the child set before it, so the dump shows only the final array
    // inside the holder.
    CJsonPair pair(DuplicateText("a", 1), 1);
    pair.SetValue(new CJsonString(DuplicateText("x", 1), 1));
    pair.SetValue(new CJsonHolder(new CJsonObject));
    CJsonHolder* holder = static_cast<CJsonHolder*>(pair.GetValue());
    holder->SetNode(new CJsonArray);
    EXPECT_EQ("a:h[]", Dump(&pair));
}

}  // namespace
