// A small XML reader of the tests' own, independent of the product's push
// parser: it reads a whole document into a tree so that a test can compare
// what the records took from a response with what the response says.
// Enough for qbXML responses: elements, attributes, text, the five named
// entities and character references below 128, comments, processing
// instructions and an XML declaration.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// Holds one element: its name, its attributes in source order, its own decoded text (its
// children's text is not included) and its children in document order. Nodes are held by value,
// and TestXmlParse returns the document element as a copy.
struct TestXmlNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;  // decoded, of this element only
    std::vector<TestXmlNode> children;

    // Returns the first child with exactly this name, or null. Later siblings with the same name
    // are reached only through children or Walk.
    const TestXmlNode* Child(const std::string& childName) const
    {
        for (const TestXmlNode& child : children)
            if (child.name == childName)
                return &child;
        return nullptr;
    }
    // "BillAddress/Addr1"
    const TestXmlNode* Path(const std::string& path) const
    {
        // Resolves one slash-separated segment at a time, each time taking the first matching
        // child. For "BillAddress/Addr1" it finds the first BillAddress child, then that node's
        // first Addr1. A null at any step ends the loop and is the result.
        const TestXmlNode* node = this;
        size_t at = 0;
        while (node != nullptr && at <= path.size()) {
            size_t slash = path.find('/', at);
            node = node->Child(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
            // The last segment has been resolved, so no further slash is searched for.
            if (slash == std::string::npos)
                break;
            at = slash + 1;
        }
        return node;
    }
    const char* Attribute(const std::string& attributeName) const
    {
        for (const auto& attribute : attributes)
            if (attribute.first == attributeName)
                return attribute.second.c_str();
        return nullptr;
    }
    // Every element below this one, in document order.
    template <class Visit>
    void Walk(Visit visit) const
    {
        // Walks depth-first in pre-order: each child is visited before its own descendants, and
        // the node Walk is called on is never visited.
        for (const TestXmlNode& child : children) {
            visit(child);
            child.Walk(visit);
        }
    }
};

// Copies the text and replaces each "&...;" run. The five named entities become their character. A
// decimal or "x"-hex numeric reference is cast to a single char, so only codes below 128 keep
// their meaning. An unknown name adds nothing. For example, "a&amp;b&#65;" becomes "a&bA".
inline std::string TestXmlDecode(const std::string& raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        size_t end = raw.find(';', i);
        std::string entity = raw.substr(i + 1, end - i - 1);
        if (entity == "amp") out += '&';
        else if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else if (!entity.empty() && entity[0] == '#')
            out += static_cast<char>(entity[1] == 'x' ? std::strtol(entity.c_str() + 2, nullptr, 16)
                                                      : std::strtol(entity.c_str() + 1, nullptr, 10));
        // Moves i onto the ';' so that the loop's increment resumes just after the reference.
        i = end;
    }
    return out;
}

// The document element; an element named "#error" when the text is not
// what this reader understands.
inline TestXmlNode TestXmlParse(const std::string& doc)
{
    // This root is never returned itself; the document element must end up as its only child. The
    // open stack holds every element not yet closed, and text is added to the top one.
    TestXmlNode document;
    // These pointers point into children vectors. They stay valid because a node gains a child
    // only while it is the top of the stack, and at that point none of its children is on the
    // stack.
    std::vector<TestXmlNode*> open{&document};
    size_t i = 0;
    auto fail = [] {
        TestXmlNode error;
        error.name = "#error";
        return error;
    };
    while (i < doc.size()) {
        // Text between tags, including whitespace between elements, is decoded and appended to the
        // innermost open element.
        if (doc[i] != '<') {
            size_t next = doc.find('<', i);
            if (next == std::string::npos)
                next = doc.size();
            open.back()->text += TestXmlDecode(doc.substr(i, next - i));
            i = next;
            continue;
        }
        // Comments and processing instructions, including the XML declaration, are skipped whole
        // and keep no trace in the tree.
        if (doc.compare(i, 4, "<!--") == 0) {
            i = doc.find("-->", i) + 3;
        } else if (doc.compare(i, 2, "<?") == 0) {
            i = doc.find("?>", i) + 2;
        } else if (doc.compare(i, 2, "</") == 0) {
            size_t end = doc.find('>', i);
            if (end == std::string::npos || open.size() < 2)
                return fail();
            open.pop_back();
            i = end + 1;
        } else {
            size_t end = doc.find('>', i);
            if (end == std::string::npos)
                return fail();
            // For "<a/>" or "<a x='1'/>", the '/' is cut from the tag text and the element is
            // added but not pushed, so it takes no children or text.
            bool selfClosing = doc[end - 1] == '/';
            std::string tag = doc.substr(i + 1, end - i - 1 - (selfClosing ? 1 : 0));
            TestXmlNode node;
            // The name runs up to the first whitespace. The rest is read as name=value pairs; for
            // `Addr a = "1" b='2'` this gives ("a", "1") and ("b", "2").
            size_t at = tag.find_first_of(" \t\r\n");
            node.name = tag.substr(0, at);
            while (at != std::string::npos) {
                size_t nameStart = tag.find_first_not_of(" \t\r\n", at);
                if (nameStart == std::string::npos)
                    break;
                size_t eq = tag.find('=', nameStart);
                if (eq == std::string::npos)
                    return fail();
                // The name ends at the last non-whitespace before '=', so spaces around '=' are
                // allowed.
                std::string attributeName = tag.substr(nameStart, tag.find_last_not_of(" \t\r\n", eq - 1) + 1 - nameStart);
                size_t quote = tag.find_first_of("\"'", eq);
                // The value ends at the next quote of the same kind, so the other kind of quote
                // may appear inside it.
                size_t close = tag.find(tag[quote], quote + 1);
                node.attributes.emplace_back(attributeName, TestXmlDecode(tag.substr(quote + 1, close - quote - 1)));
                at = close + 1;
            }
            open.back()->children.push_back(node);
            if (!selfClosing)
                open.push_back(&open.back()->children.back());
            i = end + 1;
        }
    }
    // The parse succeeds only when every element has been closed and there is exactly one
    // top-level element. Text outside that element sits on the root and is dropped.
    if (open.size() != 1 || document.children.size() != 1)
        return fail();
    return document.children[0];
}
