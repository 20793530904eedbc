// The one XML reader of the system: an incremental push parser. The caller
// feeds text in chunks split anywhere; the parser keeps its whole state
// between calls and drives the current element handler through four
// callbacks. It builds no tree, does not check nesting and decodes nothing.
#pragma once

#include <cstddef>

class CXmlElementHandler;

class CXmlParser {
public:
    CXmlParser();
    virtual ~CXmlParser();

    CXmlParser(const CXmlParser&) = delete;
    CXmlParser& operator=(const CXmlParser&) = delete;

    // Feeds length bytes (-1: up to the NUL). With restart set, or before
    // the first document, the current handler becomes CreateRootHandler().
    void Parse(const char* text, int length, int restart);

protected:
    // The handler that receives the top-level tags of a new document; the
    // derived class owns it.
    virtual CXmlElementHandler* CreateRootHandler() = 0;

private:
    enum State {
        STATE_TEXT = 0,
        STATE_TAG_NAME = 1,
        STATE_SKIP_SPACE = 2,
        STATE_ATTRIBUTE_NAME = 3,
        STATE_AFTER_NAME = 4,
        STATE_ATTRIBUTE_VALUE = 5,
    };

    void ResetTokenizer();
    void Reserve(size_t needed);
    void AppendRun(const char* bytes, size_t count);
    void AppendNameByte(char byte);
    void ClearToken() { m_tokenLength = 0; }
    const char* Token();
    void DeliverAttribute(const char* value);
    void EndTag();
    void TakeHandler(CXmlElementHandler* next);

    int m_quoted;
    char m_quoteChar;
    // Text runs and attribute values reach the handlers whole, so the token
    // grows as needed; tag and attribute names stay bounded.
    char* m_token;
    size_t m_tokenLength;
    size_t m_tokenCapacity;
    char m_attributeName[512];
    CXmlElementHandler* m_current;
    int m_selfClosing;
    int m_state;
    int m_resumeState;
};
