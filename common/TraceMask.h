// What the traces ("Kestrine XML Log", "QB XML Log") must not keep: every
// value the programs hold as a password or a payment secret (the store
// login and password, the payment passphrase, a customer account's
// password, the payment data of an order) and the QuickBooks custom fields
// that carry a customer's password. One table of their names serves every
// place they stand: a field of a store request, and in any XML text (store
// replies, qbXML requests and responses) an attribute or an element of
// that name, in any letter case. Each such value is written as one fixed
// mask, whatever its length.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

extern const char kTraceMask[];

// A store request's body as it goes to the trace: the secret fields'
// values masked, in a url-encoded form or in a multipart one (by the
// content type); every other byte as sent.
std::string MaskTraceBody(const char* body, size_t length, const char* contentType);

// An XML document as it goes to the trace, piece by piece as it arrives:
// the value of every secret attribute and the text of every secret element
// masked, however the pieces split them; every other byte as received.
class CTraceMask {
public:
    CTraceMask() { Reset(); }
    // A custom field (DataExtName) whose value (the DataExtValue beside it)
    // is a secret too: one that carries a store customer's password.
    void AddSecretCustomField(const std::string& name);
    // An element whose text is a secret too, inside the element named
    // within: a QuickBooks field that carries a store customer's password.
    void AddSecretElement(const std::string& within, const std::string& name);
    // A new document starts; the secret custom fields stay.
    void Reset();
    // The bytes to write for this piece (a masked value is written as the
    // mask when it ends, so a value split across pieces never shows).
    std::string Feed(const char* bytes, size_t length);

private:
    enum State {
        TEXT, TAG_NAME, END_TAG, ATTRIBUTES, ATTRIBUTE_NAME, BEFORE_EQUALS, BEFORE_VALUE, VALUE,
        COMMENT, CDATA, MASKED_TEXT, MASKED_TEXT_LT, MASKED_CDATA
    };
    void Step(char c, std::string& out);
    void StartTagEnds(bool empty);
    void EndTag();
    bool IsSecretElement(const std::string& name) const;
    bool IsSecretCustomField(const std::string& text) const;

    State m_state;
    std::string m_name;                 // the tag or attribute name being read
    std::string m_element;              // the name of the start tag being read
    std::vector<std::string> m_open;    // the elements open around the text
    bool m_emptyTag;                    // a '/' seen last in a start tag
    bool m_masking;                     // inside a secret attribute value
    bool m_dropped;                     // masked text has lost bytes
    char m_quote;
    int m_marks;                        // '-' or ']' in a row, for "-->" and "]]>"
    std::string m_pending;              // a '<' in masked text, maybe a CDATA section's
    bool m_capturing;                   // reading a DataExtName's text
    std::string m_captured;
    size_t m_secretLevel;               // the DataExtValue at this depth is secret; npos: none
    std::vector<std::string> m_customFields;
    std::vector<std::pair<std::string, std::string>> m_secretElements;  // (within, name)
};
