// Reads the JSON replies of the store's administration functions. A reply
// sink: the store connection feeds it the reply block by block, then the
// caller calls Parse once and walks the tree, usually with CJsonQuery.
// Scalars become texts: strings unescaped into UTF-8, numbers as written,
// true, false and null as "1", "0" and the empty text.
#pragma once

#include "common/ErrorText.h"
#include "common/JsonNode.h"
#include "common/TextScanner.h"

class CJsonParser : public CTextScanner {
public:
    CJsonParser();
    ~CJsonParser() override;

    // Appends the block to the reply text; length -1: up to its NUL.
    void Feed(const char* block, int length = -1) override;
    void OnMatch(char* text, int length) override;

    // Builds the tree of the text fed so far. On success stores the root (a
    // CJsonObject or a CJsonArray) at *root and returns 1; the tree belongs
    // to the parser. On failure returns 0 and keeps an error text. A second
    // call returns the first one's outcome.
    int Parse(CJsonNode** root);

    // The last error, handed over to the caller (free() it); null when none.
    char* DetachError();

    // Objects and arrays nested deeper than this are refused as a syntax
    // error rather than recursed into.
    static constexpr int kMaxDepth = 512;

private:
    enum TokenKind {
        TOKEN_NONE,  // the text ends inside a token
        TOKEN_ERROR,  // the tokenizer has set the error
        TOKEN_END,
        TOKEN_OPEN_BRACE,
        TOKEN_CLOSE_BRACE,
        TOKEN_OPEN_BRACKET,
        TOKEN_CLOSE_BRACKET,
        TOKEN_COLON,
        TOKEN_COMMA,
        TOKEN_STRING,
        TOKEN_NUMBER,
        TOKEN_LITERAL,
    };

    struct Token {
        TokenKind kind;
        const char* text;
        int length;
        bool escaped;
    };

    Token NextToken();
    void PushBack(const Token& token);
    Token ReadString();
    Token ReadNumber();

    int ParseObject(CJsonObject* object, int depth);
    int ParseMembers(CJsonObject* object, int depth);
    int ParseArray(CJsonArray* array, int depth);
    int ParseElements(CJsonArray* array, int depth);
    // The node of a value token; an object or array comes back empty, to be
    // filled by FillValue once it hangs in the tree.
    CJsonNode* NewValue(const Token& token, bool asMember, int depth);
    int FillValue(CJsonNode* node, int depth);

    char* TokenText(const Token& token, int* length);
    char* Unescape(const char* text, int length, int* outLength);

    int Fail(const char* format, ...) TANDREL_PRINTF(2, 3);

    char* m_error;
    char* m_buffer;
    int m_length;
    int m_capacity;
    int m_readPosition;
    int m_line;
    bool m_pushedBack;
    Token m_pushed;
    CJsonNode* m_root;
    int m_parsed;  // 0 before Parse, else 1 + its result
};
